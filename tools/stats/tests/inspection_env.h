#pragma once
// What the inspection tools' tests share: the application object, one scratch
// environment per test program (the driver manager keeps the first ODBC
// folders of a process), scripted boxes and recorded sounds, and small SQLite
// databases reached through the real driver.

#include <sqlite3.h>

#include <QApplication>
#include <QWidget>
#include <filesystem>
#include <string>

#include "common/prompt.h"
#include "common/roles.h"
#include "kx/sqlite_file.h"
#include "kx/temp_env.h"
#include "platform/sql/driver_setup.h"
#include "platform/sql/odbc.h"
#include "platform/win/sound.h"

namespace kx::test {

inline QApplication& inspectionApp() {
  static int argc = 1;
  static char name[] = "inspection_test";
  static char* argv[] = {name, nullptr};
  static auto* a = new QApplication(argc, argv);
  return *a;
}

inline TempEnv& sharedEnv() { return processTempEnv(); }

inline bool sqliteHasTable(const std::filesystem::path& file, const std::string& table) {
  return sqliteScalar(file,
                      "select count(*) from sqlite_master where type='table' and name='" + table + "'") > 0;
}

// The host shell window: its printer and its pointer.
struct Host final : QWidget, Owner, SetPointerRole {
  void SetPointer(std::optional<int> p) override { pointerCalls.push_back(p); }
  std::vector<std::optional<int>> pointerCalls;
};

struct InspectionEnv {
  struct AppFirst {
    AppFirst() { inspectionApp(); }
  } appFirst;
  TempEnv& env = sharedEnv();
  ScriptedPrompter prompter;
  win::RecordingSound sound;

  InspectionEnv() { sql::ensureDriverRegistered(); }

  // A fresh database file with the given SQL, registered under a data source.
  std::filesystem::path database(const std::string& name, const std::string& sql) {
    const auto file = env.root() / name;
    std::filesystem::remove(file);
    if (!sql.empty()) sqliteExec(file, sql);
    return file;
  }
  void registerSource(const std::string& dsn, const std::filesystem::path& file) {
    sql::registerSqliteDataSource(dsn, file.string(), false);
  }

  std::vector<std::string> titles() const {
    std::vector<std::string> out;
    for (const auto& box : prompter.boxes()) out.push_back(box.title);
    return out;
  }
};

}  // namespace kx::test
