/*
 * Checks the scratch folder the SQL layer names and returns words for the user on why it cannot
 * serve the run, or an empty string when it can. Each check asks the file system afresh, so a
 * caller may run them in either order.
 */
#include "convert/scratch_folder.h"

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/sql/scratch_folder.h"

namespace kx {

std::string whyScratchFolderUnusable() {
  const std::string folder = sql::scratchFolder();
  std::string why;
  struct stat info {};
  // ENOENT gets plain words, and any other stat failure passes the system's own reason on.
  if (::stat(folder.c_str(), &info) != 0)
    why = errno == ENOENT ? "it does not exist"
                          : std::string("it cannot be looked at: ") + std::strerror(errno);
  else if (!S_ISDIR(info.st_mode))
    why = "it is no folder";
  else if (::access(folder.c_str(), W_OK | X_OK) != 0)
    why = std::string("this user cannot write into it: ") + std::strerror(errno);
  if (why.empty()) return {};
  return "The scratch folder " + sql::scratchFolderDescribed() + " cannot be used: " + why +
         ". The run keeps the rows it works out ahead and the database's temporary files there. Point " +
         sql::scratchFolderToPoint() +
         " at a folder you can write into (or leave it unset) and run the conversion again.";
}

std::string whyScratchFolderTooSmall(std::uintmax_t sourceSize) {
  const std::string folder = sql::scratchFolder();
  struct statvfs room {};
  // When the free space cannot be learned, nothing is reported and the run goes on.
  if (::statvfs(folder.c_str(), &room) != 0) return {};
  // Blocks free to an unprivileged user times the fragment size: 1000 blocks of 4096 bytes give
  // 4096000 bytes.
  const std::uintmax_t free = static_cast<std::uintmax_t>(room.f_bavail) * room.f_frsize;
  const std::uintmax_t needed = sql::scratchRoomNeeded(sourceSize);
  // Exactly the needed room is enough.
  if (free >= needed) return {};
  return "The scratch folder " + sql::scratchFolderDescribed() + " has " + std::to_string(free) +
         " bytes free, and this run asks for " + std::to_string(needed) +
         " bytes there, an eighth of the source database's " + std::to_string(sourceSize) +
         " bytes: the run keeps the rows it works out ahead and the database's temporary files there. Make "
         "room there, or point " +
         sql::scratchFolderToPoint() +
         " at a folder on a disk with that much room, and run the conversion again; nothing was "
         "converted and the target was left as it was.";
}

}  // namespace kx
