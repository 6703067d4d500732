#pragma once
// A file or folder held by a descriptor, opened without following a link at
// its last name and without opening what it refers to (O_PATH): what it is,
// whose, and how many names it has are told by that descriptor, and the
// names in a folder held are reached through it. Opening the file for
// reading or writing (`reopen`) opens the very file judged.

#include <sys/stat.h>
#include <sys/types.h>

#include <string>

namespace kx {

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
  // The entry at `name` in this folder, reached through its descriptor.
  HeldEntry entry(const std::string& name, int flags = 0) const;

  bool held() const { return m_fd >= 0; }
  // Why nothing is held (errno of the failed open or check), 0 when held.
  int error() const { return m_error; }
  int fd() const { return m_fd; }
  // What the descriptor told when the entry was opened.
  const struct stat& info() const { return m_info; }
  // "<device>:<inode>".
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

// Whether a folder (as fstat told it) lets every user rename or remove what
// is in it: writable by all, without the sticky bit. What is found at a name
// there may be any file of anyone's moved to it.
bool othersMayRenameIn(const struct stat& folder);

// The name of the user, or "number <uid>" for a number no user bears.
std::string userName(uid_t uid);

}  // namespace kx
