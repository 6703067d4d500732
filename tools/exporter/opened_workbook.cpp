#include "opened_workbook.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "file_replace.h"
#include "tools/exporter_files.h"

namespace kx::exporter {

namespace fs = std::filesystem;

OpenedFolder::OpenedFolder(const fs::path& folder) {
  m_fd = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (m_fd < 0) {
    m_error =
        "cannot open the folder " + folder.string() + ": " + std::strerror(errno) + "; nothing is written";
    return;
  }
  struct stat made {};
  struct stat reached {};
  if (::fstat(m_fd, &made) != 0 || ::stat(path().c_str(), &reached) != 0 || reached.st_dev != made.st_dev ||
      reached.st_ino != made.st_ino)
    m_error = "cannot reach the folder " + folder.string() + " through its descriptor (" + path().string() +
              "): the system's /proc is needed";
  else
    m_identity = kx::folderIdentity(made);
}

OpenedFolder::~OpenedFolder() {
  if (m_fd >= 0) ::close(m_fd);
}

fs::path OpenedFolder::path() const { return "/proc/self/fd/" + std::to_string(m_fd); }

OpenedWorkbook::OpenedWorkbook(const fs::path& book) : m_book(book) {
  m_fd = ::open(book.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
  if (m_fd < 0) {
    if (errno != ENOENT) m_error = "cannot open " + book.string() + ": " + std::strerror(errno);
    return;
  }
  if (::fstat(m_fd, &m_opened) != 0) {
    m_error = "cannot open " + book.string() + ": " + std::strerror(errno);
  } else if (S_ISLNK(m_opened.st_mode)) {
    m_error = book.string() + " is now " + entryOf(m_opened, book) +
              ", which the export did not choose; nothing is written";
  } else {
    return;
  }
  ::close(m_fd);
  m_fd = -1;
}

OpenedWorkbook::~OpenedWorkbook() {
  if (m_fd >= 0) ::close(m_fd);
}

FileState OpenedWorkbook::state() const { return exists() ? fileStateOf(m_opened) : FileState{}; }

std::string OpenedWorkbook::identity() const { return exists() ? fileIdentity(m_opened) : std::string(); }

std::optional<fs::perms> OpenedWorkbook::mode() const {
  struct stat now {};
  if (!exists() || ::fstat(m_fd, &now) != 0) return std::nullopt;
  return static_cast<fs::perms>(now.st_mode & 07777);
}

fs::path OpenedWorkbook::path() const { return "/proc/self/fd/" + std::to_string(m_fd); }

std::string OpenedWorkbook::named(std::string text) const {
  return exists() ? namedThrough(std::move(text), path(), m_book) : text;
}

}  // namespace kx::exporter
