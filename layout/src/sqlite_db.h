#pragma once
// A small owner of a sqlite3 connection and its prepared statements, used by
// the generators of this library only.

#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace kx::layout::detail {

class SqliteStatement {
 public:
  SqliteStatement(sqlite3* db, std::string_view sql);
  ~SqliteStatement();
  SqliteStatement(const SqliteStatement&) = delete;
  SqliteStatement& operator=(const SqliteStatement&) = delete;

  void bindNull(int index);
  void bindInt(int index, std::int64_t value);
  void bindDouble(int index, double value);
  void bindText(int index, std::string_view value);
  // Runs to completion (inserts) and resets for the next row; the bindings
  // stay until bound anew.
  void run();
  // Steps once; true while a row is available.
  bool step();
  std::int64_t columnInt(int index) const;
  std::string columnText(int index) const;

 private:
  void check(int rc, const char* what) const;
  sqlite3* m_db;
  sqlite3_stmt* m_stmt = nullptr;
};

class SqliteDb {
 public:
  enum class Mode { ReadOnly, Create };
  SqliteDb(const std::filesystem::path& path, Mode mode);
  ~SqliteDb();
  SqliteDb(const SqliteDb&) = delete;
  SqliteDb& operator=(const SqliteDb&) = delete;

  void exec(std::string_view sql);
  sqlite3* handle() const { return m_db; }

 private:
  sqlite3* m_db = nullptr;
};

}  // namespace kx::layout::detail
