/*
 * Wraps the sqlite3 C interface. SqliteDb owns one connection, and SqliteStatement owns one
 * prepared statement on a connection it does not own; each is released in its destructor. Every
 * failing call becomes a runtime_error carrying sqlite's message. Statements must be destroyed
 * before their connection, as sqlite3_close refuses a connection that still has unfinalized
 * statements.
 */
#include "sqlite_db.h"

#include <stdexcept>

namespace kx::layout::detail {

// Only the first statement of sql is prepared; any text after it is ignored.
SqliteStatement::SqliteStatement(sqlite3* db, std::string_view sql) : m_db(db) {
  int rc = sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &m_stmt, nullptr);
  if (rc != SQLITE_OK) {
    throw std::runtime_error("cannot prepare \"" + std::string(sql) + "\": " + sqlite3_errmsg(db));
  }
}

SqliteStatement::~SqliteStatement() { sqlite3_finalize(m_stmt); }

void SqliteStatement::check(int rc, const char* what) const {
  if (rc != SQLITE_OK) {
    throw std::runtime_error(std::string(what) + " failed in \"" + sqlite3_sql(m_stmt) +
                             "\": " + sqlite3_errmsg(m_db));
  }
}

void SqliteStatement::bindNull(int index) { check(sqlite3_bind_null(m_stmt, index), "bind"); }
void SqliteStatement::bindInt(int index, std::int64_t value) {
  check(sqlite3_bind_int64(m_stmt, index, value), "bind");
}
void SqliteStatement::bindDouble(int index, double value) {
  check(sqlite3_bind_double(m_stmt, index, value), "bind");
}
void SqliteStatement::bindText(int index, std::string_view value) {
  // SQLITE_TRANSIENT makes sqlite copy the text, so the view need not outlive the call.
  check(sqlite3_bind_text(m_stmt, index, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT),
        "bind");
}

void SqliteStatement::run() {
  int rc = sqlite3_step(m_stmt);
  // A row result counts as success, so a query stops after its first row; the reset keeps the
  // bindings.
  if (rc != SQLITE_DONE && rc != SQLITE_ROW) check(rc, "step");
  sqlite3_reset(m_stmt);
}

bool SqliteStatement::step() {
  int rc = sqlite3_step(m_stmt);
  if (rc == SQLITE_ROW) return true;
  if (rc != SQLITE_DONE) check(rc, "step");
  return false;
}

std::int64_t SqliteStatement::columnInt(int index) const { return sqlite3_column_int64(m_stmt, index); }

std::string SqliteStatement::columnText(int index) const {
  const unsigned char* text = sqlite3_column_text(m_stmt, index);
  // A NULL column reads as an empty string, the same as stored empty text.
  return text ? reinterpret_cast<const char*>(text) : "";
}

SqliteDb::SqliteDb(const std::filesystem::path& path, Mode mode) {
  // One thread per connection: no locking inside the library.
  int flags = SQLITE_OPEN_NOMUTEX |
              (mode == Mode::ReadOnly ? SQLITE_OPEN_READONLY : (SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE));
  int rc = sqlite3_open_v2(path.c_str(), &m_db, flags, nullptr);
  if (rc != SQLITE_OK) {
    // The handle can be set even when opening fails and must still be closed; a null handle means
    // sqlite could not allocate one.
    std::string why = m_db ? sqlite3_errmsg(m_db) : "out of memory";
    sqlite3_close(m_db);
    throw std::runtime_error("cannot open " + path.string() + ": " + why);
  }
}

SqliteDb::~SqliteDb() { sqlite3_close(m_db); }

void SqliteDb::exec(std::string_view sql) {
  char* err = nullptr;
  std::string text(sql);
  if (sqlite3_exec(m_db, text.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
    std::string why = err ? err : "unknown error";
    sqlite3_free(err);
    throw std::runtime_error("\"" + text + "\" failed: " + why);
  }
}

}  // namespace kx::layout::detail
