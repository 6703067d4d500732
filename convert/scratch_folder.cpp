#include "convert/scratch_folder.h"

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/sql/odbc.h"

namespace kx {

namespace {

std::string whoseScratchFolder() {
  const char* named = std::getenv("TMPDIR");
  return named && *named ? "that TMPDIR names" : "(TMPDIR is not set)";
}

}  // namespace

std::string scratchFolder() {
  const char* named = std::getenv("TMPDIR");
  return named && *named ? std::string(named) : std::string("/tmp");
}

std::string whyScratchFolderUnusable() {
  const std::string folder = scratchFolder();
  const std::string whose = whoseScratchFolder();
  std::string why;
  struct stat info {};
  if (::stat(folder.c_str(), &info) != 0)
    why = errno == ENOENT ? "it does not exist"
                          : std::string("it cannot be looked at: ") + std::strerror(errno);
  else if (!S_ISDIR(info.st_mode))
    why = "it is no folder";
  else if (::access(folder.c_str(), W_OK | X_OK) != 0)
    why = std::string("this user cannot write into it: ") + std::strerror(errno);
  if (why.empty()) return {};
  return "The scratch folder " + sql::escapeControls(folder) + " " + whose + " cannot be used: " + why +
         ". The run keeps the rows it works out ahead and the database's sort files there. Point TMPDIR at "
         "a folder you can write into (or leave it unset for /tmp) and run the conversion again.";
}

std::string whyScratchFolderTooSmall(std::uintmax_t needed) {
  const std::string folder = scratchFolder();
  struct statvfs room {};
  if (::statvfs(folder.c_str(), &room) != 0) return {};
  const std::uintmax_t free = static_cast<std::uintmax_t>(room.f_bavail) * room.f_frsize;
  if (free >= needed) return {};
  return "The scratch folder " + sql::escapeControls(folder) + " " + whoseScratchFolder() + " has " +
         std::to_string(free) +
         " bytes free, and this run needs room of the order of the target database's "
         "size there, about the source's " +
         std::to_string(needed) +
         " bytes: the run keeps the rows it works out ahead and the database's sort files there. Make room "
         "there, or point TMPDIR at a folder on a disk with that much room, and run the conversion again; "
         "nothing was converted and the target was left as it was.";
}

}  // namespace kx
