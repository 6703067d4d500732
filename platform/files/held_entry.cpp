/*
 * Wraps an O_PATH descriptor together with the status fstat gave when it was opened. The factories
 * open a name relative to a folder's descriptor, either holding a final link as itself or
 * following it. Later checks compare that stored device and inode with a fresh stat or lstat of a
 * name or of the descriptor's /proc path. changeMode and reopen work through that path, so they
 * reach the held file and not whatever sits at its old name.
 */
#include "platform/files/held_entry.h"

#include <fcntl.h>
#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <utility>
#include <vector>

namespace kx {

std::string descriptorPath(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

// Device 8 and inode 1234 give "8:1234".
std::string entryIdentity(const struct stat& info) {
  return std::to_string(info.st_dev) + ":" + std::to_string(info.st_ino);
}

bool sameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool namesDescriptor(const std::string& name, int fd) {
  struct stat held {};
  struct stat named {};
  // lstat compares a link at the name as the link itself, matching a descriptor opened with
  // O_NOFOLLOW.
  return ::fstat(fd, &held) == 0 && ::lstat(name.c_str(), &named) == 0 && sameFile(held, named);
}

// A descriptor that fstat fails on is closed and held as nothing, with fstat's errno as the
// reason, so held() always comes with a filled m_info.
HeldEntry::HeldEntry(int fd, int error) : m_fd(fd), m_error(error) {
  if (m_fd < 0) return;
  if (::fstat(m_fd, &m_info) != 0) {
    m_error = errno;
    ::close(m_fd);
    m_fd = -1;
  }
}

HeldEntry::~HeldEntry() {
  if (m_fd >= 0) ::close(m_fd);
}

// The source is left holding -1, so only one object ever closes the descriptor.
HeldEntry::HeldEntry(HeldEntry&& other) noexcept
    : m_fd(std::exchange(other.m_fd, -1)), m_error(other.m_error), m_info(other.m_info) {}

HeldEntry& HeldEntry::operator=(HeldEntry&& other) noexcept {
  // Without this test, moving an entry into itself would close the descriptor it keeps.
  if (this != &other) {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = std::exchange(other.m_fd, -1);
    m_error = other.m_error;
    m_info = other.m_info;
  }
  return *this;
}

HeldEntry HeldEntry::at(int folder, const std::string& name, int flags) {
  const int fd = ::openat(folder, name.c_str(), flags | O_PATH | O_NOFOLLOW | O_CLOEXEC);
  return HeldEntry(fd, fd < 0 ? errno : 0);
}

HeldEntry HeldEntry::following(int folder, const std::string& name, int flags) {
  const int fd = ::openat(folder, name.c_str(), flags | O_PATH | O_CLOEXEC);
  return HeldEntry(fd, fd < 0 ? errno : 0);
}

// The error is kept only when nothing is held, so a held entry always reports 0.
HeldEntry HeldEntry::adopt(int fd, int error) { return HeldEntry(fd, fd < 0 ? error : 0); }

HeldEntry HeldEntry::entry(const std::string& name, int flags) const {
  // Asking a folder that holds nothing passes on that folder's reason instead of opening relative
  // to -1.
  if (!held()) return HeldEntry(-1, m_error);
  return at(m_fd, name, flags);
}

std::string HeldEntry::identity() const { return held() ? entryIdentity(m_info) : std::string(); }

bool HeldEntry::sameAs(const HeldEntry& other) const {
  return held() && other.held() && sameFile(m_info, other.m_info);
}

bool HeldEntry::isAt(const std::string& name, bool follow) const {
  struct stat now {};
  return held() && (follow ? ::stat(name.c_str(), &now) : ::lstat(name.c_str(), &now)) == 0 &&
         sameFile(m_info, now);
}

bool HeldEntry::reachableByPath() const {
  struct stat reached {};
  return held() && ::stat(path().c_str(), &reached) == 0 && sameFile(m_info, reached);
}

std::string HeldEntry::linkTarget() const {
  if (!isLink()) return {};
  // A link's st_size is its target's length, so a 4-byte target gets a 5-byte buffer; a size of 0
  // uses 4096 bytes.
  std::vector<char> to(static_cast<std::size_t>(m_info.st_size > 0 ? m_info.st_size : 4095) + 1);
  const ssize_t got = ::readlinkat(m_fd, "", to.data(), to.size());
  return got > 0 ? std::string(to.data(), static_cast<std::size_t>(got)) : std::string();
}

int HeldEntry::changeMode(mode_t mode) const {
  // Failures come back as error numbers rather than -1; when nothing is held, the open's error is
  // returned, or EBADF without one.
  if (!held()) return m_error ? m_error : EBADF;
  // chmod through the /proc path would act on what a link leads to, so links are refused.
  if (isLink()) return ELOOP;
  // The descriptor's own entry leads to what is held, whatever is at its
  // name now.
  return ::chmod(path().c_str(), mode & 07777) == 0 ? 0 : errno;
}

int HeldEntry::reopen(int flags) const {
  if (!held()) {
    errno = m_error ? m_error : EBADF;
    return -1;
  }
  if (isLink()) {
    errno = ELOOP;
    return -1;
  }
  // The descriptor's own entry opens the file it holds, whatever is at its
  // name now (it is followed, being no link of anyone's); a file is never
  // made here.
  return ::open(path().c_str(), flags & ~(O_CREAT | O_EXCL | O_TRUNC | O_PATH | O_NOFOLLOW));
}

std::string HeldEntry::describe() const {
  if (!held()) return {};
  const std::string words = entryWords(m_info, linkTarget());
  // Folders and links are left out; a file with links() of 2 reads "... with 2 names".
  if (!S_ISDIR(m_info.st_mode) && !S_ISLNK(m_info.st_mode) && links() > 1)
    return words + " with " + std::to_string(links()) + " names";
  return words;
}

std::string entryWords(const struct stat& info, const std::string& linkTarget) {
  const mode_t mode = info.st_mode;
  std::string kind = "a file";
  if (S_ISDIR(mode)) kind = "a folder";
  if (S_ISFIFO(mode)) kind = "a named pipe";
  if (S_ISSOCK(mode)) kind = "a socket";
  if (S_ISCHR(mode) || S_ISBLK(mode)) kind = "a device";
  if (S_ISLNK(mode)) kind = "a symbolic link";
  const std::string whose = info.st_uid == ::geteuid() ? " of yours (the user " + userName(info.st_uid) + ")"
                                                       : " of the user " + userName(info.st_uid);
  if (S_ISLNK(mode) && !linkTarget.empty()) return kind + whose + " to " + linkTarget;
  return kind + whose;
}

std::string userName(uid_t uid) {
  std::vector<char> buffer(16384);
  struct passwd entry {};
  struct passwd* found = nullptr;
  if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_name &&
      *found->pw_name)
    return found->pw_name;
  // uid 1234 with no entry gives "number 1234".
  return "number " + std::to_string(uid);
}

}  // namespace kx
