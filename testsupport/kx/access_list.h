#pragma once
// Gives a file or folder an access list that lets one further user read,
// write and search it beside its owner, group and others, as the system's
// own tools write it (the list's stored form, version 2): the file's mode
// then shows the list's mask in its group bits. Header only.

#include <sys/stat.h>
#include <sys/types.h>
#include <sys/xattr.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>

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

}  // namespace kx::test
