/*
 * Maps each descriptor this process holds open to the identity of the file it holds, read from
 * /proc/self/fd. Descriptors opened with O_PATH are left out, because they only reach a file. If
 * the listing cannot be opened, the map is empty.
 */
#include "platform/files/open_descriptors.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cstdlib>

#include "platform/files/held_entry.h"

namespace kx {

std::map<int, std::string> openDescriptors() {
  std::map<int, std::string> open;
  DIR* fds = ::opendir("/proc/self/fd");
  if (!fds) return open;
  const int listing = ::dirfd(fds);
  for (const dirent* name = ::readdir(fds); name; name = ::readdir(fds)) {
    if (name->d_name[0] < '0' || name->d_name[0] > '9') continue;
    const int fd = std::atoi(name->d_name);
    // The listing's own descriptor is open only while the loop reads it, so it is skipped.
    if (fd == listing) continue;
    const int flags = ::fcntl(fd, F_GETFL);
    struct stat info {};
    if (flags >= 0 && (flags & O_PATH) == 0 && ::fstat(fd, &info) == 0) open[fd] = entryIdentity(info);
  }
  ::closedir(fds);
  return open;
}

}  // namespace kx
