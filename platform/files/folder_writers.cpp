#include "platform/files/folder_writers.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <tuple>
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

// The primary group and the name of the user `uid`; false when the user
// cannot be looked up.
bool primaryGroupOf(uid_t uid, gid_t& group, std::string& name) {
  std::vector<char> buffer(16384);
  for (;;) {
    struct passwd entry {};
    struct passwd* found = nullptr;
    const int error = ::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found);
    if (error == ERANGE && buffer.size() < (1u << 20)) {
      buffer.resize(buffer.size() * 2);
      continue;
    }
    if (error != 0 || !found || !found->pw_name) return false;
    group = found->pw_gid;
    name = found->pw_name;
    return true;
  }
}

// What the system's lists tell of the group: that it holds a user other
// than the two, that it holds none, or nothing (the group, a user or a
// member listed cannot be looked up).
enum class Holds { Another, NoOther, Untold };

// A group holds no user other than the two only when it is the private
// group of one of them (that user's primary group, bearing that user's
// name) and lists no other member; any other group may be the primary
// group of a user the lists do not show (see groupHoldsUserBesides).
Holds groupHolds(gid_t group, uid_t one, uid_t other) {
  std::vector<char> buffer(16384);
  for (;;) {
    struct group entry {};
    struct group* found = nullptr;
    const int error = ::getgrgid_r(group, &entry, buffer.data(), buffer.size(), &found);
    if (error == ERANGE && buffer.size() < (1u << 20)) {
      buffer.resize(buffer.size() * 2);
      continue;
    }
    if (error != 0 || !found || !found->gr_name) return Holds::Untold;
    for (char** member = found->gr_mem; member && *member; ++member) {
      uid_t uid = 0;
      if (!uidOf(*member, uid)) return Holds::Untold;
      if (uid != one && uid != other) return Holds::Another;
    }
    const uid_t users[] = {one, other};
    for (std::size_t i = 0; i < (one == other ? 1u : 2u); ++i) {
      gid_t primary = 0;
      std::string name;
      if (!primaryGroupOf(users[i], primary, name)) return Holds::Untold;
      if (primary == group && name == found->gr_name) return Holds::NoOther;
    }
    return Holds::Another;
  }
}

// The state of the local lists of users and groups: an edit of either (a
// member added to a group, a user given another primary group) shows in it.
class ListsState {
 public:
  static ListsState now() {
    ListsState state;
    state.m_group = stamp("/etc/group");
    state.m_passwd = stamp("/etc/passwd");
    return state;
  }
  bool operator==(const ListsState&) const = default;

 private:
  using Stamp = std::tuple<dev_t, ino_t, off_t, long long, long long, long long, long long>;
  static Stamp stamp(const char* path) {
    struct stat info {};
    if (::stat(path, &info) != 0) return {};
    return {info.st_dev,          info.st_ino,         info.st_size,        info.st_mtim.tv_sec,
            info.st_mtim.tv_nsec, info.st_ctim.tv_sec, info.st_ctim.tv_nsec};
  }
  Stamp m_group{};
  Stamp m_passwd{};
};

// The answers the lists told, kept for the process while the local lists
// stand as they were read: every file and folder a run judges asks of the
// same few groups, and a lookup in a system of many users costs. An edit of
// the lists drops them (a window left open outlives a member added to the
// user's group); what could not be told counts as another user and is
// asked again.
class HeldAnswers {
 public:
  bool holdsBesides(gid_t group, uid_t one, uid_t other) {
    const Key key{group, std::min(one, other), std::max(one, other)};
    const ListsState state = ListsState::now();
    {
      const std::lock_guard<std::mutex> held(m_lock);
      if (!(state == m_state)) {
        m_answers.clear();
        m_state = state;
      }
      if (const auto known = m_answers.find(key); known != m_answers.end()) return known->second;
    }
    const Holds told = groupHolds(group, one, other);
    if (told == Holds::Untold) return true;
    const std::lock_guard<std::mutex> held(m_lock);
    // Kept only when read from the lists as they still stand.
    if (state == m_state) m_answers[key] = told == Holds::Another;
    return told == Holds::Another;
  }

 private:
  using Key = std::tuple<gid_t, uid_t, uid_t>;
  std::mutex m_lock;
  ListsState m_state;
  std::map<Key, bool> m_answers;
};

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
  static HeldAnswers answers;
  return answers.holdsBesides(group, one, other);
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

bool everyUserMayRenameIn(const struct stat& folder) {
  return S_ISDIR(folder.st_mode) && (folder.st_mode & S_IWOTH) != 0 && (folder.st_mode & S_ISVTX) == 0;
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
