#include "transfer_v7/transfer_log.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <filesystem>

#include "kx/text.h"
#include "platform/sql/odbc.h"
#include "platform/win/paths.h"

namespace kx {

namespace {
constexpr int kOpenAttempts = 100;

// What a file that is not a regular one is; empty for a regular file.
std::string kindOtherThanFile(mode_t mode) {
  if (S_ISREG(mode)) return {};
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISFIFO(mode)) return "a named pipe (FIFO)";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  return "no regular file";
}

std::string notAFileRefusal(const std::string& kind) {
  return "it is " + kind + ", not a file; the log is written only into a file of its own";
}

// Opens without waiting (a named pipe put in place meanwhile would wait for
// a reader for ever) and keeps the descriptor only for a regular file. A
// file made here gets `mode` (less what the umask takes).
int openRegular(const std::string& path, int flags, std::string& refusal, mode_t mode) {
  const int fd = ::open(path.c_str(), flags | O_NONBLOCK, mode);
  if (fd < 0) return fd;
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    refusal = notAFileRefusal(kindOtherThanFile(info.st_mode));
    ::close(fd);
    return -1;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}
}  // namespace

TransferLog::~TransferLog() {
  if (m_fd >= 0) ::close(m_fd);
}

std::string TransferLog::pathFor(const std::string& targetPath) {
  if (targetPath.empty()) return {};
  // The name keeps its case, so that the log is found beside the target
  // as it is spelled on disk.
  // Only the file's own name changes: a folder named "x.mdb.d" stays.
  std::string path = targetPath;
  const auto separator = path.find_last_of("\\/");
  const std::size_t nameStart = separator == std::string::npos ? 0 : separator + 1;
  const std::string lowered = kx::text::lower(path);
  bool replaced = false;
  for (std::size_t at = lowered.find(".mdb", nameStart); at != std::string::npos;
       at = lowered.find(".mdb", at + 4)) {
    path.replace(at, 4, ".log");
    replaced = true;
  }
  if (!replaced) path += ".log";
  return path;
}

bool TransferLog::open(const std::string& path, const std::string& database) {
  m_path = path;
  m_state = State::None;
  m_refusal.clear();
  if (path.empty()) return false;
  // The folder is looked up without regard to case; the file's name is kept
  // as given (the target's, as it is on disk): a lookup would take another
  // log of that name in another case.
  const std::filesystem::path found = win::resolvePath(path);
  const auto slash = path.find_last_of("\\/");
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const std::string local = (found.parent_path() / name).string();
  // A link at the log's name is never followed: the log would be appended to
  // whatever file it points at.
  std::error_code ec;
  if (std::filesystem::is_symlink(local, ec)) {
    m_refusal = "it is a symbolic link; the log is written only into a file of its own";
    return false;
  }
  // Nor is a name that other names share: appending would write into the
  // file behind them too. Nor anything but a file: a named pipe would hold
  // the run until something reads it, a device take the lines elsewhere.
  if (struct stat info{}; ::lstat(local.c_str(), &info) == 0) {
    if (!S_ISREG(info.st_mode)) {
      m_refusal = notAFileRefusal(kindOtherThanFile(info.st_mode));
      return false;
    }
    if (info.st_nlink > 1) {
      m_refusal = "it has " + std::to_string(info.st_nlink - 1) +
                  " other name(s) (a hard link); the log is written only into a file of its own";
      return false;
    }
  }
  // The log holds row keys, refused values and the condition: it gives no
  // one access the database (the file behind a link at its name) does not.
  mode_t access = 0777;
  if (struct stat info{}; !database.empty() && ::stat(win::resolvePath(database).c_str(), &info) == 0)
    access = info.st_mode & 0777;
  if (std::filesystem::exists(local, ec)) {
    for (int attempt = 0; attempt < kOpenAttempts && m_fd < 0 && m_refusal.empty(); ++attempt) {
      int fd = openRegular(local, O_WRONLY | O_APPEND | O_CLOEXEC | O_NOFOLLOW, m_refusal, 0644 & access);
      if (fd < 0 && errno == ELOOP) break;
      if (fd < 0) continue;
      if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        m_fd = fd;
      } else {
        ::close(fd);
      }
    }
  } else {
    int fd =
        openRegular(local, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, m_refusal, 0644 & access);
    if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
      m_fd = fd;
    } else if (fd >= 0) {
      ::close(fd);
    }
  }
  if (m_fd < 0) return false;
  // A log made before gives up what the database does not give.
  if (struct stat info{}; ::fstat(m_fd, &info) == 0 && (info.st_mode & 0777 & ~access) != 0 &&
                          ::fchmod(m_fd, info.st_mode & access) != 0) {
    m_refusal =
        "it gives others access the database does not give, and that access could not be taken "
        "from it (" +
        std::error_code(errno, std::generic_category()).message() + ")";
    ::close(m_fd);
    m_fd = -1;
    return false;
  }
  m_state = State::Open;
  return true;
}

void TransferLog::writeLine(const std::string& line, bool blankAfter) {
  if (m_state != State::Open) return;
  // Text from outside (a condition, a path) cannot begin a line of its own.
  std::string text = sql::escapeControls(line) + "\r\n";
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
