#pragma once
// A scratch ODBC set-up for the tests: the project's driver entry in the
// program's temporary odbcinst.ini (shared by its tests, see TempEnv), a
// data-source file of the test's own and SQLite files made with the SQLite
// library.

#include <sqlite3.h>

#include <filesystem>
#include <stdexcept>
#include <string>

#include "kx/sqlite_file.h"
#include "kx/temp_env.h"
#include "platform/sql/driver_setup.h"

namespace kx::sql::test {

// Runs SQL on a SQLite file directly (creates the file).
using kx::test::sqliteExec;

// Reads one integer from a SQLite file directly.
using kx::test::sqliteScalar;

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
