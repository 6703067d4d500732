/*
 * Pins a made file to its descriptor's device and inode; the name is later checked or removed only
 * while lstat finds that same entry there.
 */
#include "made_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <system_error>

namespace kx::exporter {

MadeFile MadeFile::of(const std::filesystem::path& path, int fd) {
  struct stat info {};
  // A negative or unstatable descriptor gives an empty MadeFile, which isAt and remove then pass
  // over.
  if (fd < 0 || ::fstat(fd, &info) != 0) return {};
  return {path, info.st_dev, info.st_ino};
}

bool MadeFile::isAt() const {
  struct stat info {};
  return !empty() && ::lstat(path.c_str(), &info) == 0 && info.st_dev == device && info.st_ino == inode;
}

void MadeFile::remove() const {
  struct stat info {};
  if (empty() || ::lstat(path.c_str(), &info) != 0 || info.st_dev != device || info.st_ino != inode) return;
  std::error_code ec;
  if (S_ISDIR(info.st_mode))
    std::filesystem::remove_all(path, ec);
  else
    ::unlink(path.c_str());
}

}  // namespace kx::exporter
