#pragma once
// A file or folder held by a descriptor, opened without following a link at
// its last name and without opening what it refers to (O_PATH): what it is,
// whose, and how many names it has are told by that descriptor, and the
// names in a folder held are reached through it. Opening the file for
// reading or writing (`reopen`) opens the very file judged.

#include <sys/stat.h>
#include <sys/types.h>

#include <string>

#include "platform/files/folder_writers.h"

namespace kx {

// The path that reaches what the descriptor `fd` holds
// ("/proc/self/fd/<fd>"): through it a name in a folder held, or the file
// held itself, is handed to what reads or writes by a path.
std::string descriptorPath(int fd);

// Which file or folder a status tells: "<device>:<inode>", the one spelling
// of that identity.
std::string entryIdentity(const struct stat& info);
// Whether two statuses tell the same file or folder (device and inode).
bool sameFile(const struct stat& a, const struct stat& b);
// Whether the entry at `name` (a link there not followed) is the file open
// as `fd` now.
bool namesDescriptor(const std::string& name, int fd);

class HeldEntry {
 public:
  HeldEntry() = default;  // holds nothing
  ~HeldEntry();
  HeldEntry(HeldEntry&& other) noexcept;
  HeldEntry& operator=(HeldEntry&& other) noexcept;
  HeldEntry(const HeldEntry&) = delete;
  HeldEntry& operator=(const HeldEntry&) = delete;

  // The entry at `name`, relative to the folder `folder` holds (AT_FDCWD:
  // the process's current folder, or `name` is absolute). A link at the
  // last name is held as the link. `flags` adds to O_PATH | O_NOFOLLOW
  // (O_DIRECTORY, for example).
  static HeldEntry at(int folder, const std::string& name, int flags = 0);
  // The same, a link at the last name followed: what it leads to is held.
  static HeldEntry following(int folder, const std::string& name, int flags = 0);
  // Holds the descriptor `fd` (one opened with O_PATH, say), which it then
  // owns; -1 holds nothing, with `error` as the reason.
  static HeldEntry adopt(int fd, int error = 0);
  // The entry at `name` in this folder, reached through its descriptor.
  HeldEntry entry(const std::string& name, int flags = 0) const;

  bool held() const { return m_fd >= 0; }
  // Why nothing is held (errno of the failed open or check), 0 when held.
  int error() const { return m_error; }
  int fd() const { return m_fd; }
  // What the descriptor told when the entry was opened.
  const struct stat& info() const { return m_info; }
  // "<device>:<inode>" (entryIdentity).
  std::string identity() const;
  uid_t owner() const { return m_info.st_uid; }
  nlink_t links() const { return m_info.st_nlink; }
  bool isLink() const { return held() && S_ISLNK(m_info.st_mode); }
  bool isFolder() const { return held() && S_ISDIR(m_info.st_mode); }
  bool isPlainFile() const { return held() && S_ISREG(m_info.st_mode); }
  // A plain file no other name in any folder reaches.
  bool isPlainFileWithOneName() const { return isPlainFile() && links() == 1; }
  // Whether this is the same file or folder as `other`.
  bool sameAs(const HeldEntry& other) const;
  // Whether `name` reaches what is held now: the entry at it (`follow`:
  // what a link there leads to) is this file or folder.
  bool isAt(const std::string& name, bool follow) const;
  // Whether path() reaches what is held: the system's /proc shows the
  // descriptor.
  bool reachableByPath() const;
  // What is held, through its descriptor (descriptorPath): a name in a
  // folder held is path() + "/" + name.
  std::string path() const { return descriptorPath(m_fd); }
  // Where the link held leads; empty when no link is held or it cannot be
  // read.
  std::string linkTarget() const;
  // Gives what is held the mode's permission bits: 0, or the error number.
  int changeMode(mode_t mode) const;

  // The file held, opened with `flags` (O_RDWR, O_RDONLY, O_CLOEXEC, ...):
  // a new descriptor of the caller's, -1 with errno set when it cannot be.
  int reopen(int flags) const;

  // What is held and whose, in words: "a file of the user nobody",
  // "a file of yours (the user root) with 2 names", "a named pipe of the
  // user nobody", "a symbolic link of the user nobody to /x".
  std::string describe() const;

 private:
  explicit HeldEntry(int fd, int error);

  int m_fd = -1;
  int m_error = 0;
  struct stat m_info {};
};

// The name of the user, or "number <uid>" for a number no user bears.
std::string userName(uid_t uid);

// What a status tells and whose, in words ("a folder of the user nobody",
// "a file of yours (the user root)"); a link's words end with where it
// leads (`linkTarget`), when that is known.
std::string entryWords(const struct stat& info, const std::string& linkTarget);

}  // namespace kx
