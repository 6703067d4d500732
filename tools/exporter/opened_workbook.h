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

namespace kx::exporter {

// The folder of the workbook, opened once (a link on its path is followed as
// it is opened): the run reaches every file beside the workbook through it.
class OpenedFolder {
 public:
  explicit OpenedFolder(const std::filesystem::path& folder);
  ~OpenedFolder();
  OpenedFolder(const OpenedFolder&) = delete;
  OpenedFolder& operator=(const OpenedFolder&) = delete;

  // Why it cannot be opened; empty when it is.
  const std::string& error() const { return m_error; }
  // The folder, through its handle ("/proc/self/fd/<descriptor>").
  std::filesystem::path path() const;
  // Which folder was opened (folderIdentity), or empty.
  const std::string& identity() const { return m_identity; }

 private:
  int m_fd = -1;
  std::string m_identity;
  std::string m_error;
};

class OpenedWorkbook {
 public:
  explicit OpenedWorkbook(const std::filesystem::path& book);
  ~OpenedWorkbook();
  OpenedWorkbook(const OpenedWorkbook&) = delete;
  OpenedWorkbook& operator=(const OpenedWorkbook&) = delete;

  // Why the name cannot be opened (a link is there, ...); empty when a
  // file was opened or none is there.
  const std::string& error() const { return m_error; }
  bool exists() const { return m_fd >= 0; }
  bool regular() const { return exists() && S_ISREG(m_opened.st_mode); }
  // The user it belonged to when it was opened, and how many names it had.
  uid_t owner() const { return m_opened.st_uid; }
  nlink_t names() const { return m_opened.st_nlink; }
  // What was opened, as it was then.
  const struct stat& status() const { return m_opened; }
  // What the file was when it was opened (none when it does not exist).
  FileState state() const;
  // Its identity as the export gives it (workbookIdentity), when opened.
  std::string identity() const;
  // Its mode now (nothing when none was opened or it cannot be told).
  std::optional<std::filesystem::perms> mode() const;
  // The file, through its handle ("/proc/self/fd/<descriptor>"), for what
  // reads it by a path.
  std::filesystem::path path() const;
  // The text with the workbook's name in place of path().
  std::string named(std::string text) const;

 private:
  std::filesystem::path m_book;
  int m_fd = -1;
  struct stat m_opened {};
  std::string m_error;
};

}  // namespace kx::exporter
