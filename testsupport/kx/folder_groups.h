#pragma once
// The groups of the system the suite runs on, told by whom they hold, for
// tests of folders a group may write: a user's private group (their
// primary group, bearing their name, which many systems give each user),
// a group that holds given users, one that holds another user too, and an
// ordinary user whose private group holds them alone. Read
// from the system's lists here on their own, never through the judgement
// under test; no user or group is made (header only).

#include <grp.h>
#include <pwd.h>
#include <sys/types.h>
#include <unistd.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

namespace kx::test {

// The users a group holds: its members and those whose primary group it is.
inline std::set<uid_t> usersOfGroup(gid_t group) {
  std::set<uid_t> users;
  if (const struct group* entry = ::getgrgid(group))
    for (char** member = entry->gr_mem; member && *member; ++member)
      if (const struct passwd* user = ::getpwnam(*member)) users.insert(user->pw_uid);
  ::setpwent();
  while (const struct passwd* user = ::getpwent())
    if (user->pw_gid == group) users.insert(user->pw_uid);
  ::endpwent();
  return users;
}

inline std::vector<gid_t> everyGroup() {
  std::vector<gid_t> groups;
  ::setgrent();
  while (const struct group* entry = ::getgrent()) groups.push_back(entry->gr_gid);
  ::endgrent();
  return groups;
}

// A group that holds exactly the users given, or none.
inline std::optional<gid_t> groupHolding(const std::set<uid_t>& wanted) {
  for (const gid_t group : everyGroup())
    if (usersOfGroup(group) == wanted) return group;
  return std::nullopt;
}

// A group that holds a user other than `user` (and may hold `user` too), or
// none.
inline std::optional<gid_t> groupWithUserBesides(uid_t user) {
  for (const gid_t group : everyGroup()) {
    const std::set<uid_t> users = usersOfGroup(group);
    if (users.size() > (users.count(user) ? 1u : 0u)) return group;
  }
  return std::nullopt;
}

// The private group of the user: their primary group, bearing their name,
// whose listed members besides them are exactly `listed`; none when the
// user has no such group.
inline std::optional<gid_t> privateGroupOf(uid_t uid, const std::set<uid_t>& listed = {}) {
  const struct passwd* user = ::getpwuid(uid);
  if (!user) return std::nullopt;
  const gid_t primary = user->pw_gid;
  const std::string name = user->pw_name;
  const struct group* group = ::getgrgid(primary);
  if (!group || name != group->gr_name) return std::nullopt;
  std::set<uid_t> members;
  for (char** member = group->gr_mem; member && *member; ++member) {
    const struct passwd* listedUser = ::getpwnam(*member);
    if (!listedUser) return std::nullopt;
    if (listedUser->pw_uid != uid) members.insert(listedUser->pw_uid);
  }
  if (members != listed) return std::nullopt;
  return primary;
}

// An ordinary user (not the superuser) whose primary group holds them
// alone and is their private group: their uid and that group; none when
// the system has no such user.
struct PrivateGroupUser {
  uid_t uid;
  gid_t gid;
};
inline std::optional<PrivateGroupUser> privateGroupUser() {
  std::vector<PrivateGroupUser> users;
  ::setpwent();
  while (const struct passwd* user = ::getpwent())
    if (user->pw_uid != 0) users.push_back({user->pw_uid, user->pw_gid});
  ::endpwent();
  for (const PrivateGroupUser& user : users)
    if (privateGroupOf(user.uid) == user.gid && usersOfGroup(user.gid) == std::set<uid_t>{user.uid})
      return user;
  return std::nullopt;
}

}  // namespace kx::test
