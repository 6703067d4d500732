#pragma once
// The folder of the workbook, opened once (a link on its path is followed as
// it is opened): the run reaches every file beside the workbook through it.

#include <filesystem>
#include <string>

#include "platform/files/held_entry.h"

namespace kx::exporter {

class OpenedFolder {
 public:
  explicit OpenedFolder(const std::filesystem::path& folder);

  // Why it cannot be opened; empty when it is.
  const std::string& error() const { return m_error; }
  // The folder, through its handle ("/proc/self/fd/<descriptor>").
  std::filesystem::path path() const { return m_folder.path(); }
  // Which folder was opened ("<device>:<inode>"), or empty.
  const std::string& identity() const { return m_identity; }

 private:
  HeldEntry m_folder;
  std::string m_identity;
  std::string m_error;
};

}  // namespace kx::exporter
