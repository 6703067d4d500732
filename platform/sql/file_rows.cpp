/*
 * Counts a table's rows by opening the database file alone and read-only through a URI; failure to
 * open, prepare or step yields an empty optional.
 */
#include "platform/sql/file_rows.h"

#include <sqlite3.h>

#include "jet/translator.h"

namespace kx::sql {

std::optional<long long> rowsInFileItself(const std::string& file, const std::string& table) {
  // Read-only and immutable: the engine opens the file alone, and nothing
  // beside it.
  const std::string uri = jet::attachUri(jet::Attachment{"", file, false}) + "&immutable=1";
  std::string quoted = "\"";
  // Doubles embedded quotes so the name stays one identifier, e.g. a"b becomes "a""b".
  for (const char c : table) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
  quoted += "\"";
  std::optional<long long> rows;
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(uri.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr) == SQLITE_OK) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, ("SELECT count(*) FROM " + quoted).c_str(), -1, &st, nullptr) == SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW)
      rows = sqlite3_column_int64(st, 0);
    sqlite3_finalize(st);
  }
  // Runs even when the open fails, since SQLite may still return a handle then.
  sqlite3_close_v2(db);
  return rows;
}

}  // namespace kx::sql
