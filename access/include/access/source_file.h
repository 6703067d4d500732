#pragma once
// A database path given as a source, made ready to connect to: a SQLite file
// as it is, an Access file through its working copy, anything else refused.
// Every place that opens a source by path goes through here.

#include <filesystem>
#include <memory>
#include <string>

#include "access/table_source.h"
#include "access/working_copy.h"

namespace kx::access {

class SourceFile {
 public:
  // Judges `path` by its header; an Access file is read into a working copy
  // beside `target` (when given) or in the user's temporary folder; a
  // missing file is taken as it is (the connection tells). Throws ReadError:
  // NotDatabase for a file that is neither kind, or the Access file's fault;
  // std::runtime_error when no working copy can be made.
  static SourceFile open(const std::filesystem::path& path, const std::filesystem::path& target = {});
  // A source whose tables come from `tables` instead of an Access file at
  // `path` (a notice database presented as one, see WorkingCopy), read into a
  // working copy as open reads an Access file.
  static SourceFile read(const std::filesystem::path& path, TableSource& tables,
                         const std::filesystem::path& target = {});

  SourceFile() = default;
  // The file to connect to: the path itself or the working copy.
  const std::filesystem::path& file() const { return m_file; }
  // The working copy of an Access source; null for a SQLite source.
  const WorkingCopy* workingCopy() const { return m_copy.get(); }
  // Lines for the log about an Access source: what was read, what was not.
  std::vector<std::string> logLines() const;

 private:
  std::filesystem::path m_path;
  std::filesystem::path m_file;
  std::shared_ptr<WorkingCopy> m_copy;
};

// The reason of a read error as the user reads it, one or two sentences.
std::string describe(const ReadError& error);

}  // namespace kx::access
