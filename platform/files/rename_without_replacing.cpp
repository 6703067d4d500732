#include "platform/files/rename_without_replacing.h"

#include <fcntl.h>
#include <stdio.h>  // renameat2
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/files/held_entry.h"

namespace kx {

namespace {

// Whether a hard link failed for the folder's file system, which makes
// none (a vfat stick, some network shares), or for a file the user may not
// link (protected hard links): not for what lies at the name.
bool noHardLink(int error) { return error == EPERM || error == EOPNOTSUPP || error == ENOSYS; }

// The entry at `name` (a link there not followed) in `info`; false with
// errno when there is none.
bool entryAt(int folder, const std::string& name, struct stat& info) {
  return ::fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0;
}

// Once the entry has its new name as well, the old name is removed while
// it still names that entry. Another entry that took the old name
// meanwhile is left there: the entry lies at its new name. Where the old
// name cannot be removed, the new one goes again.
int dropOldName(int fromFolder, const std::string& from, int toFolder, const std::string& to) {
  struct stat linked {};
  if (!entryAt(toFolder, to, linked)) return -1;
  struct stat left {};
  if (!entryAt(fromFolder, from, left)) return errno == ENOENT ? 0 : -1;
  if (!sameFile(linked, left) || ::unlinkat(fromFolder, from.c_str(), 0) == 0) return 0;
  const int error = errno;
  struct stat made {};
  if (entryAt(toFolder, to, made) && sameFile(made, linked)) ::unlinkat(toFolder, to.c_str(), 0);
  errno = error;
  return -1;
}

}  // namespace

bool renameFlagRefused(int error) { return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP; }

int renameWithoutReplacing(int fromFolder, const std::string& from, int toFolder, const std::string& to) {
  if (::renameat2(fromFolder, from.c_str(), toFolder, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (!renameFlagRefused(errno)) return -1;
  if (::linkat(fromFolder, from.c_str(), toFolder, to.c_str(), 0) == 0)
    return dropOldName(fromFolder, from, toFolder, to);
  if (!noHardLink(errno)) return -1;
  struct stat there {};
  if (entryAt(toFolder, to, there)) {
    errno = EEXIST;
    return -1;
  }
  if (errno != ENOENT) return -1;
  return ::renameat(fromFolder, from.c_str(), toFolder, to.c_str());
}

}  // namespace kx
