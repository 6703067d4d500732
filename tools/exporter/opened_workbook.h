#pragma once
// The workbook at its name as a run finds it once it holds the lock:
// opened once, never through a link (a handle that reads nothing itself,
// so that neither a FIFO nor a file this user may not read stops the run).
// What the run reads of the workbook, which file it compares before the
// rename, the identity it compares with the one the user chose to replace,
// and the mode the new workbook takes all come from that handle: a link
// put at the name meanwhile leads nowhere else.

#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <string>

#include "file_replace.h"
#include "platform/files/held_entry.h"

namespace kx::exporter {

class OpenedWorkbook {
 public:
  explicit OpenedWorkbook(const std::filesystem::path& book);
  OpenedWorkbook(const OpenedWorkbook&) = delete;
  OpenedWorkbook& operator=(const OpenedWorkbook&) = delete;

  // Why the name cannot be opened (a link is there, ...); empty when a
  // file was opened or none is there.
  const std::string& error() const { return m_error; }
  bool exists() const { return m_book.held(); }
  bool regular() const { return m_book.isPlainFile(); }
  // The user it belonged to when it was opened, and how many names it had.
  uid_t owner() const { return m_book.owner(); }
  nlink_t names() const { return m_book.links(); }
  // What was opened, as it was then.
  const struct stat& status() const { return m_book.info(); }
  // What the file was when it was opened (none when it does not exist).
  FileState state() const;
  // Its identity as the export gives it (workbookIdentity), when opened.
  std::string identity() const;
  // Its mode now (nothing when none was opened or it cannot be told).
  std::optional<std::filesystem::perms> mode() const;
  // The file, through its handle ("/proc/self/fd/<descriptor>"), for what
  // reads it by a path.
  std::filesystem::path path() const { return m_book.path(); }
  // The text with the workbook's name in place of path().
  std::string named(std::string text) const;

 private:
  std::filesystem::path m_name;
  HeldEntry m_book;
  std::string m_error;
};

}  // namespace kx::exporter
