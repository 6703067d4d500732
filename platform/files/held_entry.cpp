#include "platform/files/held_entry.h"

#include <fcntl.h>
#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <utility>
#include <vector>

namespace kx {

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

HeldEntry::HeldEntry(HeldEntry&& other) noexcept
    : m_fd(std::exchange(other.m_fd, -1)), m_error(other.m_error), m_info(other.m_info) {}

HeldEntry& HeldEntry::operator=(HeldEntry&& other) noexcept {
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

HeldEntry HeldEntry::entry(const std::string& name, int flags) const {
  if (!held()) return HeldEntry(-1, m_error);
  return at(m_fd, name, flags);
}

std::string HeldEntry::identity() const {
  if (!held()) return {};
  return std::to_string(m_info.st_dev) + ":" + std::to_string(m_info.st_ino);
}

bool HeldEntry::sameAs(const HeldEntry& other) const {
  return held() && other.held() && m_info.st_dev == other.m_info.st_dev &&
         m_info.st_ino == other.m_info.st_ino;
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
  const std::string self = "/proc/self/fd/" + std::to_string(m_fd);
  return ::open(self.c_str(), flags & ~(O_CREAT | O_EXCL | O_TRUNC | O_PATH | O_NOFOLLOW));
}

std::string HeldEntry::describe() const {
  if (!held()) return {};
  const mode_t mode = m_info.st_mode;
  std::string kind = "a file";
  if (S_ISDIR(mode)) kind = "a folder";
  if (S_ISFIFO(mode)) kind = "a named pipe";
  if (S_ISSOCK(mode)) kind = "a socket";
  if (S_ISCHR(mode) || S_ISBLK(mode)) kind = "a device";
  if (S_ISLNK(mode)) kind = "a symbolic link";
  const std::string whose = owner() == ::geteuid() ? " of yours (the user " + userName(owner()) + ")"
                                                   : " of the user " + userName(owner());
  if (S_ISLNK(mode)) {
    std::vector<char> to(static_cast<std::size_t>(m_info.st_size > 0 ? m_info.st_size : 4095) + 1);
    const ssize_t got = ::readlinkat(m_fd, "", to.data(), to.size());
    return kind + whose + (got > 0 ? " to " + std::string(to.data(), static_cast<std::size_t>(got)) : "");
  }
  if (!S_ISDIR(mode) && links() > 1) return kind + whose + " with " + std::to_string(links()) + " names";
  return kind + whose;
}

bool othersMayRenameIn(const struct stat& folder) {
  return S_ISDIR(folder.st_mode) && (folder.st_mode & S_IWOTH) != 0 && (folder.st_mode & S_ISVTX) == 0;
}

std::string userName(uid_t uid) {
  std::vector<char> buffer(16384);
  struct passwd entry {};
  struct passwd* found = nullptr;
  if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_name &&
      *found->pw_name)
    return found->pw_name;
  return "number " + std::to_string(uid);
}

}  // namespace kx
