/*
 * Classifies a path by its first 24 bytes as missing, unreadable, SQLite, Jet 3, Jet 4, ACE or
 * other. It also gives each kind a display name and, for the kinds that are not databases, a
 * refusal message.
 */
#include "access/source_kind.h"

#include <cstring>
#include <fstream>
#include <system_error>

namespace kx::access {

namespace {

// The Jet and ACE header: a 4-byte page-0 mark, the format name, and at 0x14
// the file format version (0 Jet 3, 1 Jet 4, 2 and later ACE).
constexpr unsigned char kPageZero[4] = {0x00, 0x01, 0x00, 0x00};
constexpr char kJetName[] = "Standard Jet DB";
constexpr char kAceName[] = "Standard ACE DB";
constexpr std::size_t kVersionAt = 0x14;
constexpr char kSqliteMagic[] = "SQLite format 3";  // with its terminating zero: 16 bytes

}  // namespace

FileKind fileKind(const std::filesystem::path& path) {
  std::error_code ec;
  // An error while checking existence counts as missing.
  if (!std::filesystem::exists(path, ec)) return FileKind::Missing;
  if (std::filesystem::is_directory(path, ec)) return FileKind::Other;
  std::ifstream in(path, std::ios::binary);
  if (!in) return FileKind::Unreadable;
  // Zero-filled, so bytes past a short read compare as zeros.
  unsigned char header[kVersionAt + 4] = {};
  in.read(reinterpret_cast<char*>(header), sizeof header);
  const auto got = static_cast<std::size_t>(in.gcount());
  // SQLite needs only 16 bytes, so a file shorter than 24 bytes can still qualify.
  if (got >= 16 && std::memcmp(header, kSqliteMagic, 16) == 0) return FileKind::Sqlite;
  // An Access file must supply all 24 bytes and start with the page-zero mark.
  if (got < sizeof header || std::memcmp(header, kPageZero, 4) != 0) return FileKind::Other;
  const char* name = reinterpret_cast<const char*>(header + 4);
  const unsigned version = header[kVersionAt];
  // sizeof includes the terminating zero, so the name must be followed by a zero byte at offset
  // 19.
  if (std::memcmp(name, kJetName, sizeof kJetName) == 0) {
    if (version == 0) return FileKind::Jet3;
    if (version == 1) return FileKind::Jet4;
    return FileKind::Other;
  }
  if (std::memcmp(name, kAceName, sizeof kAceName) == 0 && version >= 2) return FileKind::Ace;
  return FileKind::Other;
}

std::string kindName(FileKind kind) {
  switch (kind) {
    case FileKind::Missing:
      return "missing";
    case FileKind::Unreadable:
      return "unreadable";
    case FileKind::Sqlite:
      return "SQLite";
    case FileKind::Jet3:
      return "Access (Jet 3)";
    case FileKind::Jet4:
      return "Access (Jet 4)";
    case FileKind::Ace:
      return "Access (ACE)";
    case FileKind::Other:
      break;
  }
  return "unknown";
}

std::string refusalReason(const std::filesystem::path& path, FileKind kind) {
  switch (kind) {
    case FileKind::Missing:
      return path.string() + " does not exist.";
    case FileKind::Unreadable:
      return path.string() + " cannot be read.";
    case FileKind::Other:
      return path.string() +
             " is not a database file: it is neither an Access database (Jet or ACE) nor a SQLite database.";
    default:
      // Database kinds have no refusal, so the message is empty.
      return {};
  }
}

}  // namespace kx::access
