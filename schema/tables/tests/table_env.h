/*
 * Builds a fresh version-4 database in a temporary folder and registers that one file under three
 * data source names, so the code under test reaches the same rows through each of them. exec and
 * text write and read those rows straight through SQLite.
 */
#pragma once
// A scratch version-4 database (generated from the layout catalogue) behind
// the three default data sources, a recording information box, and direct
// SQLite access for setting up and checking rows.

#include <sqlite3.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "kx/sqlite_file.h"
#include "kx/temp_env.h"
#include "layout/catalogue.h"
#include "layout/database.h"
#include "platform/sql/driver_setup.h"
#include "schema/space_sql_table.h"

namespace kx::schema::test {

using kx::test::sqliteExec;

inline std::string sqliteText(const std::filesystem::path& file, const std::string& sql) {
  sqlite3* db = nullptr;
  sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  sqlite3_stmt* st = nullptr;
  std::string v = "<none>";
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
    v = sqlite3_column_text(st, 0) ? reinterpret_cast<const char*>(sqlite3_column_text(st, 0)) : "<null>";
  // Runs on every path, also after a failed prepare, where st is still null.
  sqlite3_finalize(st);
  sqlite3_close(db);
  return v;
}

struct RecordingBox final : InfoBox {
  // Every caption and text in the order they were shown.
  std::vector<std::pair<std::string, std::string>> shown;
  void show(const std::string& caption, const std::string& text) override {
    shown.emplace_back(caption, text);
  }
};

struct TableEnv {
  kx::test::TempEnv env;
  std::filesystem::path file;
  TableEnv() {
    file = env.root() / "zor4_v4.mdb";
    const layout::Catalogue catalogue = layout::Catalogue::builtIn();
    layout::createDatabase(catalogue.at("4"), file);
    // Registered after the file is created, so each name points at a finished database.
    for (const char* dsn : {"KRV-CD32", "KRV-STRUCTURE", "KRV-ZEZ32"})
      sql::registerSqliteDataSource(dsn, file.string());
  }
  void exec(const std::string& sql) const { sqliteExec(file, sql); }
  std::string text(const std::string& sql) const { return sqliteText(file, sql); }
};

}  // namespace kx::schema::test
