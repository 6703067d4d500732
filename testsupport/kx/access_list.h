#pragma once
// Gives a file or folder an access list that lets one further user read,
// write and search it beside its owner, group and others, as the system's
// own tools write it (the list's stored form, version 2): the file's mode
// then shows the list's mask in its group bits. Header only.

#include <sys/stat.h>
#include <sys/types.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

namespace kx::test {

// False (errno told) where the file system keeps no access lists.
inline bool letUserWrite(const std::filesystem::path& path, uid_t user) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return false;
  std::string list;
  auto put = [&](std::uint16_t tag, std::uint16_t perm, std::uint32_t id) {
    char entry[8];
    std::memcpy(entry, &tag, 2);
    std::memcpy(entry + 2, &perm, 2);
    std::memcpy(entry + 4, &id, 4);
    list.append(entry, sizeof entry);
  };
  const std::uint32_t version = 2;
  list.append(reinterpret_cast<const char*>(&version), 4);
  const std::uint32_t none = 0xffffffffu;
  put(0x01, (info.st_mode >> 6) & 7, none);  // the owner
  put(0x02, 7, user);                        // the further user
  put(0x04, (info.st_mode >> 3) & 7, none);  // the group
  put(0x10, 7, none);                        // the mask
  put(0x20, info.st_mode & 7, none);         // others
  return ::setxattr(path.c_str(), "system.posix_acl_access", list.data(), list.size(), 0) == 0;
}

// A folder whose owner, group, mode and access list decide who besides
// its owner may put or rename a file in it, and the words that tell who
// renames there (empty: no other user).
struct FolderOfUsers {
  std::string what;
  std::filesystem::perms mode;
  uid_t owner;
  gid_t group;
  bool listed;  // its access list lets the further user write
  std::string renames;
};

// The folder made at `path` as `folder` says, its access list letting
// `user` write it where listed (the superuser's). False when the folder
// cannot be made so; `noLists` tells that the file system keeps no access
// lists, the folder then made without one.
inline bool makeFolderOfUsers(const std::filesystem::path& path, const FolderOfUsers& folder, uid_t user,
                              bool& noLists) {
  noLists = false;
  std::error_code ec;
  if (!std::filesystem::create_directory(path, ec) || ::chown(path.c_str(), folder.owner, folder.group) != 0)
    return false;
  std::filesystem::permissions(path, folder.mode, std::filesystem::perm_options::replace, ec);
  if (ec) return false;
  noLists = folder.listed && !letUserWrite(path, user);
  return true;
}

}  // namespace kx::test
