#include "platform/files/folder_writers.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

namespace kx {

namespace {

// The uid of the user of that name; false when no user bears it or it
// cannot be looked up.
bool uidOf(const char* name, uid_t& uid) {
  std::vector<char> buffer(16384);
  for (;;) {
    struct passwd entry {};
    struct passwd* found = nullptr;
    const int error = ::getpwnam_r(name, &entry, buffer.data(), buffer.size(), &found);
    if (error == ERANGE && buffer.size() < (1u << 20)) {
      buffer.resize(buffer.size() * 2);
      continue;
    }
    if (error != 0 || !found) return false;
    uid = found->pw_uid;
    return true;
  }
}

// Whether a member listed in the group is a user other than the two; true
// when the group cannot be looked up.
bool memberBesides(gid_t group, uid_t one, uid_t other) {
  std::vector<char> buffer(16384);
  for (;;) {
    struct group entry {};
    struct group* found = nullptr;
    const int error = ::getgrgid_r(group, &entry, buffer.data(), buffer.size(), &found);
    if (error == ERANGE && buffer.size() < (1u << 20)) {
      buffer.resize(buffer.size() * 2);
      continue;
    }
    if (error != 0 || !found) return true;
    for (char** member = found->gr_mem; member && *member; ++member) {
      uid_t uid = 0;
      if (!uidOf(*member, uid) || (uid != one && uid != other)) return true;
    }
    return false;
  }
}

// Whether a user other than the two has the group as their primary group;
// true when the users cannot be walked. The walk of the users' entries is
// one per process at a time (its place in the list is the system's own).
bool primaryBesides(gid_t group, uid_t one, uid_t other) {
  static std::mutex walking;
  const std::lock_guard<std::mutex> held(walking);
  std::vector<char> buffer(16384);
  bool besides = false;
  ::setpwent();
  for (;;) {
    struct passwd entry {};
    struct passwd* found = nullptr;
    const int error = ::getpwent_r(&entry, buffer.data(), buffer.size(), &found);
    if (error == ENOENT) break;
    if (error == ERANGE && buffer.size() < (1u << 20)) {
      // The same entry again, with room for it.
      buffer.resize(buffer.size() * 2);
      continue;
    }
    if (error != 0 || !found) {
      besides = true;
      break;
    }
    if (found->pw_gid == group && found->pw_uid != one && found->pw_uid != other) {
      besides = true;
      break;
    }
  }
  ::endpwent();
  return besides;
}

// Whether the access list of the file held by `fd` (as fstat told it) lets a
// further user or group write it: the list's mask, which the mode shows in
// its group bits, lets write. True when the list cannot be read.
bool accessListLetsWrite(int fd, const struct stat& info) {
  if ((info.st_mode & S_IWGRP) == 0) return false;
  // Through the handle's own name, which an O_PATH handle allows.
  const std::string through = "/proc/self/fd/" + std::to_string(fd);
  if (::getxattr(through.c_str(), "system.posix_acl_access", nullptr, 0) >= 0) return true;
  return errno != ENODATA && errno != ENOTSUP;
}

}  // namespace

bool groupHoldsUserBesides(gid_t group, uid_t one, uid_t other) {
  return memberBesides(group, one, other) || primaryBesides(group, one, other);
}

bool othersMayPutFilesIn(const struct stat& folder) {
  const uid_t self = ::geteuid();
  if (!S_ISDIR(folder.st_mode) || folder.st_uid != self || (folder.st_mode & S_IWOTH) != 0) return true;
  return (folder.st_mode & S_IWGRP) != 0 && groupHoldsUserBesides(folder.st_gid, self, self);
}

bool usersBesideOwnerMayPutFilesIn(const struct stat& folder) {
  if (!S_ISDIR(folder.st_mode) || (folder.st_mode & S_IWOTH) != 0) return true;
  return (folder.st_mode & S_IWGRP) != 0 && groupHoldsUserBesides(folder.st_gid, ::geteuid(), folder.st_uid);
}

bool othersMayPutFilesInFolder(int folder) {
  struct stat info {};
  if (::fstat(folder, &info) != 0) return true;
  return othersMayPutFilesIn(info) || accessListLetsWrite(folder, info);
}

bool usersBesideOwnerMayPutFilesInFolder(int folder) {
  struct stat info {};
  if (::fstat(folder, &info) != 0) return true;
  return usersBesideOwnerMayPutFilesIn(info) || accessListLetsWrite(folder, info);
}

bool othersMayRenameInFolder(int folder) {
  struct stat info {};
  if (::fstat(folder, &info) != 0 || !S_ISDIR(info.st_mode)) return true;
  // The folder's owner renames anything in it, sticky or not; the superuser
  // renames anything anywhere, so a folder of the superuser's lets it do no
  // more than it may.
  const bool ownerRenames = info.st_uid != ::geteuid() && info.st_uid != 0;
  if ((info.st_mode & S_ISVTX) != 0) return ownerRenames;
  return ownerRenames || usersBesideOwnerMayPutFilesInFolder(folder);
}

bool onlyYouRenameYourEntriesIn(const struct stat& folder, bool othersMayPutFiles) {
  return S_ISDIR(folder.st_mode) && folder.st_uid == ::geteuid() &&
         (!othersMayPutFiles || (folder.st_mode & S_ISVTX) != 0);
}

bool othersMayWriteInto(int file) {
  struct stat info {};
  if (::fstat(file, &info) != 0) return true;
  if ((info.st_mode & S_IWOTH) != 0) return true;
  return (info.st_mode & S_IWGRP) != 0 &&
         (groupHoldsUserBesides(info.st_gid, info.st_uid, info.st_uid) || accessListLetsWrite(file, info));
}

bool othersMayWriteInFolderOf(const std::string& path) {
  const std::string folder = std::filesystem::path(path).parent_path().string();
  const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return true;
  const bool others = othersMayPutFilesInFolder(fd);
  ::close(fd);
  return others;
}

}  // namespace kx
