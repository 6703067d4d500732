/*
 * Presents a SQLite file as a table source with Jet column types. The constructor opens the file
 * read-only, lists its user tables in rowid order and reads each table's columns with their
 * declared types mapped to Jet types. readRows selects those columns in the same order and hands
 * each row to the caller's function as a vector of fields. The Handle closes the database when the
 * source is destroyed.
 */
#include "access/sqlite_source.h"

#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <string_view>

#include "access/jet_values.h"
#include "kx/text.h"
#include "sql_name.h"

namespace kx::access {

namespace {

using kx::text::upper;

// Matches on the upper-cased prefix only, so "varchar(20)" gives Text, "DATETIME" gives DateTime,
// "BIGINT" gives Text, and an empty type also gives Text.
JetType jetTypeOf(const std::string& declared) {
  const std::string t = upper(declared);
  if (t.rfind("SMALLINT", 0) == 0) return JetType::Integer;
  if (t.rfind("INT", 0) == 0) return JetType::Long;
  if (t.rfind("DOUBLE", 0) == 0 || t.rfind("REAL", 0) == 0 || t.rfind("FLOAT", 0) == 0)
    return JetType::Double;
  if (t.rfind("TIMESTAMP", 0) == 0 || t.rfind("DATE", 0) == 0) return JetType::DateTime;
  if (t.rfind("LONGVARCHAR", 0) == 0) return JetType::Memo;
  return JetType::Text;
}

}  // namespace

struct SqliteSource::Handle {
  sqlite3* db = nullptr;
  // Also runs when opening failed, because sqlite3_open_v2 can leave a handle that must still be
  // closed.
  ~Handle() { sqlite3_close(db); }
  // The caller owns the returned statement and must finalize it. A failure to prepare is reported
  // as damage, with the SQL included.
  sqlite3_stmt* prepare(const std::string& sql) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK)
      throw ReadError(ReadError::Reason::Damaged, std::string(sqlite3_errmsg(db)) + " in: " + sql);
    return st;
  }
};

SqliteSource::SqliteSource(const std::filesystem::path& path) : m_handle(std::make_unique<Handle>()) {
  if (sqlite3_open_v2(path.c_str(), &m_handle->db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) !=
      SQLITE_OK)
    throw ReadError(ReadError::Reason::Damaged, "cannot open " + path.string());
  sqlite3_stmt* names = m_handle->prepare(
      "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%' ORDER BY rowid");
  while (sqlite3_step(names) == SQLITE_ROW)
    m_tables.push_back({reinterpret_cast<const char*>(sqlite3_column_text(names, 0)), {}});
  sqlite3_finalize(names);
  for (auto& table : m_tables) {
    sqlite3_stmt* info = m_handle->prepare("PRAGMA table_info(" + sqlName(table.name) + ")");
    while (sqlite3_step(info) == SQLITE_ROW) {
      SourceColumn c;
      c.name = reinterpret_cast<const char*>(sqlite3_column_text(info, 1));
      // A column declared without a type has a null type text here, so it is read as Text.
      const auto* declared = sqlite3_column_text(info, 2);
      c.type = jetTypeOf(declared ? reinterpret_cast<const char*>(declared) : "");
      table.columns.push_back(c);
    }
    sqlite3_finalize(info);
  }
}

SqliteSource::~SqliteSource() = default;

void SqliteSource::readRows(const SourceTable& table,
                            const std::function<void(const std::vector<Field>&)>& row) {
  std::string columns;
  // Listing the columns in the order of table.columns keeps result index i matched to columns[i]
  // and values[i].
  for (const auto& c : table.columns) columns += (columns.empty() ? "" : ", ") + sqlName(c.name);
  // Finalized however the reading ends (the caller's function may throw).
  const std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> statement(
      m_handle->prepare("SELECT " + columns + " FROM " + sqlName(table.name) + " ORDER BY rowid"),
      sqlite3_finalize);
  sqlite3_stmt* st = statement.get();
  // The fields are filled in place row after row, so that their text
  // buffers are reused.
  std::vector<Field> values(table.columns.size());
  int rc;
  while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
    for (std::size_t i = 0; i < values.size(); ++i) {
      const int at = static_cast<int>(i);
      Field& value = values[i];
      // NULL is checked before the type, so it never becomes 0 or empty text. A null field keeps
      // the data of an earlier row, but its kind marks it Null.
      if (sqlite3_column_type(st, at) == SQLITE_NULL) {
        value.kind = Field::Kind::Null;
        continue;
      }
      // The byte count is taken after the text is fetched, so text with an embedded NUL keeps its
      // full length.
      const auto text = [&] {
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st, at));
        return std::string_view(p, static_cast<std::size_t>(sqlite3_column_bytes(st, at)));
      };
      switch (table.columns[i].type) {
        case JetType::Integer:
        case JetType::Long:
          value.kind = Field::Kind::Integer;
          value.integer = sqlite3_column_int64(st, at);
          break;
        case JetType::Double:
          value.kind = Field::Kind::Real;
          value.real = sqlite3_column_double(st, at);
          break;
        case JetType::DateTime: {
          const auto days = jetDateFromText(text());
          // A date column whose text cannot be parsed stops the whole read instead of becoming
          // NULL.
          if (!days)
            throw ReadError(ReadError::Reason::Damaged, "column " + table.columns[i].name + " of table " +
                                                            table.name + " holds a value that is not a date");
          value.kind = Field::Kind::Date;
          value.real = *days;
          break;
        }
        default:
          value.kind = Field::Kind::Text;
          value.bytes.assign(text());
          break;
      }
    }
    row(values);
  }
  // The loop ends on any step result other than a row. Only SQLITE_DONE means every row was
  // delivered.
  if (rc != SQLITE_DONE)
    throw ReadError(ReadError::Reason::Damaged, "table " + table.name + " cannot be read");
}

}  // namespace kx::access
