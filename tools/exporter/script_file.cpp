/*
 * Reads a script whole into a string and returns an error text, or empty on success. When an
 * identity is given, the file must be a plain file of the effective user with exactly one name,
 * and fileIdentity of the opened file must equal that identity. When no identity is given, any
 * readable file or pipe is read.
 */
#include "script_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/files/held_entry.h"
#include "tools/exporter_files.h"

namespace kx::exporter {

namespace fs = std::filesystem;

namespace {

// Why the file opened is not the script the export wrote; empty when it is.
std::string notTheScriptWritten(const struct stat& opened, const std::string& identity) {
  if (!S_ISREG(opened.st_mode)) return "it is no plain file";
  if (opened.st_uid != ::geteuid())
    return "it is a file of the user " + userName(opened.st_uid) + ", not of the user " +
           userName(::geteuid()) + " who exports";
  if (opened.st_nlink != 1)
    return "it has " + std::to_string(opened.st_nlink) + " names, where the export's script has one";
  if (fileIdentity(opened) != identity)
    return "another file was put at its name, or the file was changed, since the export wrote it";
  return {};
}

}  // namespace

std::string readScriptFile(const fs::path& script, const std::string& identity, std::string& text) {
  // Cleared first so that no earlier text remains on any error; after a failed read it may still
  // hold the part already read.
  text.clear();
  // The export's script is never reached through a link, nor waited for (a
  // FIFO put at its name); a script named by hand may come through a pipe.
  const int fd =
      ::open(script.c_str(), O_RDONLY | O_CLOEXEC | (identity.empty() ? 0 : O_NOFOLLOW | O_NONBLOCK));
  if (fd < 0) {
    const int openError = errno;
    // With O_NOFOLLOW, ELOOP means the final path component is a symbolic link, so it is reported
    // as a link put at the name.
    if (openError == ELOOP && !identity.empty())
      return script.string() +
             " is not the script the export wrote: a link was put at its name since; it is not run, and "
             "nothing is written";
    return "cannot read the script " + script.string() + ": " + std::strerror(openError);
  }
  struct stat opened {};
  std::string wrong;
  // The checks use fstat on the open descriptor, so they apply to the very file that is then read,
  // not to whatever the name points to later.
  if (::fstat(fd, &opened) != 0)
    wrong = std::strerror(errno);
  else if (!identity.empty())
    wrong = notTheScriptWritten(opened, identity);
  if (!wrong.empty()) {
    ::close(fd);
    return script.string() +
           (identity.empty() ? " cannot be read as a script: " : " is not the script the export wrote: ") +
           wrong + "; it is not run, and nothing is written";
  }
  char buffer[1 << 16];
  // Reads in chunks until end of file, retrying a read that a signal interrupted; errno is kept
  // before close, which may change it.
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      const int readError = errno;
      ::close(fd);
      return "cannot read the script " + script.string() + ": " + std::strerror(readError);
    }
    if (got == 0) break;
    text.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(fd);
  return {};
}

}  // namespace kx::exporter
