/*
 * Decides how a source path is read. A SQLite or missing path is used directly, while an Access
 * file or a TableSource is turned into a WorkingCopy placed in folders derived from the target.
 * m_file is the path to read from; m_copy is shared, is set only through a WorkingCopy, and feeds
 * logLines.
 */
#include "access/source_file.h"

#include "access/source_kind.h"

namespace kx::access {

namespace fs = std::filesystem;

SourceFile SourceFile::open(const fs::path& path, const fs::path& target) {
  SourceFile source;
  source.m_path = path;
  const FileKind kind = fileKind(path);
  if (kind == FileKind::Sqlite || kind == FileKind::Missing) {
    source.m_file = path;
  } else if (isAccess(kind)) {
    source.m_copy = std::make_shared<WorkingCopy>(path, WorkingCopy::foldersFor(target));
    source.m_file = source.m_copy->file();
  } else {
    // Any other kind is refused as a NotDatabase error, carrying refusalReason's message.
    throw ReadError(ReadError::Reason::NotDatabase, refusalReason(path, kind));
  }
  return source;
}

SourceFile SourceFile::read(const fs::path& path, TableSource& tables, const fs::path& target) {
  SourceFile source;
  source.m_path = path;
  source.m_copy =
      std::make_shared<WorkingCopy>(tables, path.filename().string(), WorkingCopy::foldersFor(target));
  source.m_file = source.m_copy->file();
  return source;
}

std::vector<std::string> SourceFile::logLines() const {
  // Sources read directly have no copy and log nothing.
  if (!m_copy) return {};
  const auto& report = m_copy->report();
  std::vector<std::string> lines;
  // The file kind is probed again from m_path at the time of this call.
  lines.push_back("Access source " + m_path.string() + " (" + kindName(fileKind(m_path)) +
                  "): read as layout " + (report.layoutVersion.empty() ? "none" : report.layoutVersion) +
                  ", " + std::to_string(report.rows.size()) + " tables, " +
                  std::to_string(report.totalRows()) + " rows");
  for (const auto& note : report.notes) lines.push_back("Access source: " + note);
  return lines;
}

std::string describe(const ReadError& error) {
  switch (error.reason()) {
    case ReadError::Reason::Protected:
      return std::string("The Access file cannot be read: ") + error.what() +
             " (remove the protection in Access, then convert again).";
    case ReadError::Reason::Damaged:
      return std::string("The Access file cannot be read, it is damaged: ") + error.what() + ".";
    case ReadError::Reason::NotKrv:
      return std::string("The Access file is not a KRV database: ") + error.what() + ".";
    case ReadError::Reason::NotDatabase:
      // NotDatabase gets no prefix: the error's message is returned as it stands.
      break;
  }
  return error.what();
}

}  // namespace kx::access
