#pragma once
// The mode of a file that an export writes beside its target and then puts
// in place: a file that replaces another keeps the mode of the one it
// replaces, a new file takes the mode the user's umask gives new files,
// whatever the mode of the file it was made from (a template copied, a
// library's own choice). Header only, so that the exporter program may use
// it as the list exports do.

#include <sys/stat.h>
#include <sys/types.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

namespace kx {

// The process's file mode creation mask, read without changing it where
// the system tells it.
inline mode_t currentUmask() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("Umask:", 0) == 0) {
      try {
        return static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8) & 0777);
      } catch (const std::exception&) {
        break;
      }
    }
  }
  const mode_t mask = ::umask(022);
  ::umask(mask);
  return mask;
}

// The permission bits of a file written at `target`: those of the file
// there now (through a link, the file it points to), or those of a new file.
inline mode_t modeFor(const std::filesystem::path& target) {
  struct stat info {};
  if (::stat(target.c_str(), &info) == 0) return info.st_mode & 0777;
  return 0666 & ~currentUmask();
}

// Gives `made`, a file about to take the place of `target`, the mode that
// `target` keeps (modeFor). Empty when done, else the reason.
inline std::string applyModeFor(const std::filesystem::path& made, const std::filesystem::path& target) {
  if (::chmod(made.c_str(), modeFor(target)) == 0) return {};
  return "cannot set the mode of " + made.string() + ": " + std::strerror(errno);
}

}  // namespace kx
