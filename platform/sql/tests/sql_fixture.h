#pragma once
// A scratch ODBC set-up for the tests: the project's driver entry in a
// temporary odbcinst.ini and SQLite files made with the SQLite library.
//
// The driver manager reads ODBCSYSINI once per process, so each test needs a
// process of its own (as ctest runs them); running the whole program at once
// leaves every test after the first on the first test's folder.

#include <sqlite3.h>

#include <filesystem>
#include <stdexcept>
#include <string>

#include "kx/temp_env.h"
#include "platform/sql/driver_setup.h"

namespace kx::sql::test {

// Runs SQL on a SQLite file directly (creates the file).
inline void sqliteExec(const std::filesystem::path& file, const std::string& sql) {
  sqlite3* db = nullptr;
  if (sqlite3_open(file.c_str(), &db) != SQLITE_OK) throw std::runtime_error("cannot open " + file.string());
  char* err = nullptr;
  const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err);
  std::string msg = err ? err : "";
  sqlite3_free(err);
  sqlite3_close(db);
  if (rc != SQLITE_OK) throw std::runtime_error(msg);
}

// Reads one integer from a SQLite file directly.
inline long long sqliteScalar(const std::filesystem::path& file, const std::string& sql) {
  sqlite3* db = nullptr;
  sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  sqlite3_stmt* st = nullptr;
  long long v = -1;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
    v = sqlite3_column_int64(st, 0);
  sqlite3_finalize(st);
  sqlite3_close(db);
  return v;
}

struct SqlEnv {
  kx::test::TempEnv env;
  SqlEnv() { ensureDriverRegistered(); }
  std::filesystem::path db(const std::string& name, const std::string& sql) {
    auto p = env.root() / name;
    sqliteExec(p, sql);
    return p;
  }
  std::string odbcIni() const { return kx::test::TempEnv::readFile(env.odbcDir() / "odbc.ini"); }
};

}  // namespace kx::sql::test
