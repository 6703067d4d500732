#pragma once
// The SQLite working copy of an Access source: the file read into a new
// SQLite file laid out as the catalogue's layout for its version, in a folder
// of its own that goes away with this object. A folder left by a run that
// was killed is removed by the next working copy made beside it on the same
// computer: the folder, "kx-access-<process>-<random>", holds beside the copy
// a file "kx-access.host" with two lines, the computer's name and the copy's
// file name, and is removed only while its process is gone and it holds
// nothing but that file, the copy and the copy's journals, all of this user.

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "access/import.h"

namespace kx::access {

// Reads an Access file into a SQLite file (see importTables) in a process of
// its own, watched: a file so damaged that the reading library stops making
// progress (no rows for `stall`) or fails hard is reported as damaged
// (ReadError) instead of holding or ending the caller.
ImportReport importAccessFile(const std::filesystem::path& accessFile, const std::filesystem::path& target,
                              ImportLayout layout, std::chrono::seconds stall = std::chrono::seconds(60));

class WorkingCopy {
 public:
  // Reads `accessFile` (opened read-only) into a working copy made in the
  // first of `folders` where a folder can be made, through
  // importAccessFile. Throws ReadError for the file's faults and std::runtime_error when no folder can be
  // made; nothing is left behind then.
  WorkingCopy(const std::filesystem::path& accessFile, const std::vector<std::filesystem::path>& folders,
              std::chrono::seconds stall = std::chrono::seconds(60));
  // The same of a table source that is no Access file (a notice database
  // presented with Jet's types, as tests and the benchmark have it, since no
  // Access file can be written here), read in this process into `name`.
  WorkingCopy(TableSource& source, const std::string& name,
              const std::vector<std::filesystem::path>& folders);
  ~WorkingCopy();
  WorkingCopy(const WorkingCopy&) = delete;
  WorkingCopy& operator=(const WorkingCopy&) = delete;

  // The SQLite file the engines read.
  const std::filesystem::path& file() const { return m_file; }
  const std::filesystem::path& folder() const { return m_folder; }
  const ImportReport& report() const { return m_report; }

  // The folders to try for a source read on the way to `target`: beside the
  // target (when one is named), then the user's temporary folder.
  static std::vector<std::filesystem::path> foldersFor(const std::filesystem::path& target);

 private:
  // Makes the folder and writes the copy there through `import`; nothing is
  // left behind when it throws.
  void make(const std::vector<std::filesystem::path>& folders, const std::filesystem::path& name,
            const std::function<ImportReport(const std::filesystem::path& file)>& import);

  std::filesystem::path m_folder;
  std::filesystem::path m_file;
  ImportReport m_report;
};

}  // namespace kx::access
