#pragma once
// What kind of database file a source is, judged by its first bytes: an
// Access file (Jet 3, Jet 4 or ACE header), a SQLite file, or anything else.
// No library behind it: every place that opens a source can ask it first.

#include <filesystem>
#include <string>

namespace kx::access {

enum class FileKind { Missing, Unreadable, Sqlite, Jet3, Jet4, Ace, Other };

FileKind fileKind(const std::filesystem::path& path);

inline bool isAccess(FileKind kind) {
  return kind == FileKind::Jet3 || kind == FileKind::Jet4 || kind == FileKind::Ace;
}
inline bool isDatabase(FileKind kind) { return kind == FileKind::Sqlite || isAccess(kind); }

// "Access (Jet 3)", "Access (Jet 4)", "Access (ACE)", "SQLite", ...
std::string kindName(FileKind kind);

// Why a file is not taken as a database (empty for a database file):
// "<path> is not a database file: it is neither an Access database (Jet or
// ACE) nor a SQLite database."
std::string refusalReason(const std::filesystem::path& path, FileKind kind);

}  // namespace kx::access
