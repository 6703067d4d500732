#include "convert/scratch_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/sql/odbc.h"

namespace kx {

std::string scratchFolder() {
  const char* named = std::getenv("TMPDIR");
  return named && *named ? std::string(named) : std::string("/tmp");
}

std::string whyScratchFolderUnusable() {
  const std::string folder = scratchFolder();
  const char* named = std::getenv("TMPDIR");
  const std::string whose = named && *named ? "that TMPDIR names" : "(TMPDIR is not set)";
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

}  // namespace kx
