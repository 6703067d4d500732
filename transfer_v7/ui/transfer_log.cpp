#include "transfer_v7/transfer_log.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "platform/win/paths.h"

namespace kx {

namespace {
constexpr int kOpenAttempts = 100;
}

TransferLog::~TransferLog() {
  if (m_fd >= 0) ::close(m_fd);
}

std::string TransferLog::pathFor(const std::string& targetPath) {
  if (targetPath.empty()) return {};
  std::string path = targetPath;
  std::transform(path.begin(), path.end(), path.begin(), [](unsigned char c) { return std::tolower(c); });
  bool replaced = false;
  for (std::size_t at = path.find(".mdb"); at != std::string::npos; at = path.find(".mdb", at + 4)) {
    path.replace(at, 4, ".log");
    replaced = true;
  }
  if (!replaced) path += ".log";
  return path;
}

bool TransferLog::open(const std::string& path) {
  m_path = path;
  m_state = State::None;
  if (path.empty()) return false;
  const std::string local = win::resolvePath(path);
  if (std::filesystem::exists(local)) {
    for (int attempt = 0; attempt < kOpenAttempts && m_fd < 0; ++attempt) {
      int fd = ::open(local.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
      if (fd < 0) continue;
      if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        m_fd = fd;
      } else {
        ::close(fd);
      }
    }
  } else {
    int fd = ::open(local.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
      m_fd = fd;
    } else if (fd >= 0) {
      ::close(fd);
    }
  }
  if (m_fd < 0) return false;
  m_state = State::Open;
  return true;
}

void TransferLog::writeLine(const std::string& line, bool blankAfter) {
  if (m_state != State::Open) return;
  std::string text = line + "\r\n";
  if (blankAfter) text += " \r\n";
  const char* data = text.data();
  std::size_t left = text.size();
  while (left > 0) {
    const ssize_t written = ::write(m_fd, data, left);
    if (written <= 0) return;
    data += written;
    left -= static_cast<std::size_t>(written);
  }
}

void TransferLog::closeWithRule() {
  if (m_state != State::Open) return;
  writeLine(std::string(60, '-'), true);
  ::close(m_fd);
  m_fd = -1;
  m_state = State::Closed;
}

}  // namespace kx
