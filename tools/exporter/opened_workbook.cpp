/*
 * Opens the workbook at its name once, through a HeldEntry, and answers every later question from
 * that one handle. A failure other than a missing file, or a link found at the name, becomes
 * error() with nothing held. state, identity, mode and named then give empty or unchanged answers,
 * the same as when no file is there.
 */
#include "opened_workbook.h"

#include <fcntl.h>

#include <cerrno>
#include <cstring>

#include "file_replace.h"
#include "tools/exporter_files.h"

namespace kx::exporter {

namespace fs = std::filesystem;

OpenedWorkbook::OpenedWorkbook(const fs::path& book)
    : m_name(book), m_book(HeldEntry::at(AT_FDCWD, book.string())) {
  // A missing file (ENOENT) leaves error() empty and exists() false: the workbook is then a new
  // one.
  if (!m_book.held()) {
    if (m_book.error() != ENOENT)
      m_error = "cannot open " + book.string() + ": " + std::strerror(m_book.error());
    return;
  }
  if (m_book.isLink()) {
    m_error = book.string() + " is now " + m_book.describe() +
              ", which the export did not choose; nothing is written";
    // Dropping the held entry makes exists() false, so nothing is later read through the link.
    m_book = HeldEntry();
  }
}

FileState OpenedWorkbook::state() const { return exists() ? fileStateOf(status()) : FileState{}; }

std::string OpenedWorkbook::identity() const { return exists() ? fileIdentity(status()) : std::string(); }

std::optional<fs::perms> OpenedWorkbook::mode() const {
  struct stat now {};
  if (!exists() || ::fstat(m_book.fd(), &now) != 0) return std::nullopt;
  // fstat on the held descriptor gives the mode now, and 07777 keeps the permission, setuid,
  // setgid and sticky bits while dropping the file-type bits.
  return static_cast<fs::perms>(now.st_mode & 07777);
}

std::string OpenedWorkbook::named(std::string text) const {
  return exists() ? namedThrough(std::move(text), path(), m_name) : text;
}

}  // namespace kx::exporter
