#pragma once
// The set-up every engine test shares: a scratch environment, a version-6 or
// version-7 fixture as source, a version-7 container as target, both reached
// through data sources on the project's driver, a settings file, scripted
// boxes and recorded sounds.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/ini_file_spec.h"
#include "common/prompt.h"
#include "kx/sqlite_file.h"
#include "kx/temp_env.h"
#include "kx/text.h"
#include "layout/database.h"
#include "layout/fixture_builder.h"
#include "platform/sql/driver_setup.h"
#include "platform/sql/odbc.h"
#include "platform/win/profile.h"
#include "platform/win/sound.h"
#include "platform/win/system_info.h"
#include "recording_window.h"
#include "transfer_v7/krv_database_pair.h"

namespace kx::test {

namespace fs = std::filesystem;

// The engine with a clock that moves one second per stamp and without the
// pauses, so a test runs fast and every history row has its own stamp.
class TestPair final : public KRVDatabasePair {
 public:
  using KRVDatabasePair::KRVDatabasePair;
  // Steps and switches the tests drive one at a time.
  using KRVDatabasePair::BasisOutcome;
  using KRVDatabasePair::groupSequence;
  using KRVDatabasePair::lDeleteOverride;
  using KRVDatabasePair::lLookForDeletes;
  using KRVDatabasePair::lManualUpdate;
  using KRVDatabasePair::lWholeTables;
  using KRVDatabasePair::m_adjustedCopies;
  using KRVDatabasePair::networkSequence;
  using KRVDatabasePair::runBasis;
  using KRVDatabasePair::sFailedTables;

  // Each test starts the clock again, whichever test ran before it.
  static void restartClock() { s_tick = 0; }

  // The tables are copied plainly and adjusted afterwards, as where no copy
  // can take its adjustment's work.
  bool plainCopies = false;
  // Those copies work out what they read of the source themselves instead
  // of finding it worked out ahead.
  bool nothingAhead = false;

 protected:
  bool copiesTakeAdjustments() const override {
    return !plainCopies && KRVDatabasePair::copiesTakeAdjustments();
  }
  bool copiesPreparedAhead() const override { return !nothingAhead; }
  // One clock for every engine of a test: a second run into the same target
  // gets a history key of its own, as the real clock's second apart gives.
  std::string nowStamp() const override {
    const int n = ++s_tick;
    char buf[32];
    std::snprintf(buf, sizeof buf, "2026/12/12 10:%02d:%02d", n / 60 % 60, n % 60);
    return buf;
  }
  void pause(int) const override {}

 private:
  static inline int s_tick = 0;
};

class EngineTest : public ::testing::Test {
 protected:
  TempEnv env;
  ScriptedPrompter prompter;
  win::RecordingSound sound;
  RecordingWindow window;
  fs::path data = env.root() / "data";
  fs::path sourcePath = data / "source.mdb";
  fs::path targetPath = data / "target.mdb";
  fs::path containerPath = data / "refdata" / "ap4_v7.mdb";
  fs::path referencePath = data / "refdata" / "brellowick.mdb";
  fs::path settingsPath = data / "kxquery.ini";
  std::unique_ptr<IniFileSpec> settings;
  sql::Connection source;
  sql::Connection target;

  void SetUp() override {
    TestPair::restartClock();
    fs::create_directories(containerPath.parent_path());
    layout::writeContainer("7", containerPath);
    layout::writeReferenceDatabase(referencePath);
    win::writeProfileString("GLOBAL", "Brellowick", referencePath.string(), "KX_SOFT.INI");
    win::writeProfileString("GLOBAL", "EmptyDBV7", containerPath.string(), "KX_SOFT.INI");
    win::writeProfileString("Update", "CriticalDBSize", "", settingsPath.string());
    settings = std::make_unique<IniFileSpec>(settingsPath.string());
  }

  void TearDown() override {
    if (source.isConnected()) {
      source.rollback();
      source.disconnect();
    }
    if (target.isConnected()) {
      target.commit();
      target.disconnect();
    }
  }

  void setting(const std::string& section, const std::string& key, const std::string& value) {
    win::writeProfileString(section, key, value, settingsPath.string());
  }

  // A fixture database of a layout version as source; a fresh container (or
  // a copy of another file) as target.
  void makeSource(const std::string& version = "6", int notices = 20, int deleted = 0,
                  int withoutReason = 0) {
    layout::FixtureOptions options;
    options.noticesWithoutReason = withoutReason;
    options.version = version;
    options.notices = notices;
    options.deletedNotices = deleted;
    layout::FixtureBuilder(options).build(sourcePath);
  }
  void makeTarget() { fs::copy_file(containerPath, targetPath, fs::copy_options::overwrite_existing); }

  // Connects as the conversion road does: the source read-only on
  // "KRV-UPD-FROM", the target on the given data source.
  void connect(const std::string& targetDsn = "KRV-UPD-TO") {
    sql::ensureDriverRegistered();
    sql::registerSqliteDataSource("KRV-UPD-FROM", sourcePath.string(), true);
    sql::registerSqliteDataSource(targetDsn, targetPath.string());
    if (!source.connect("KRV-UPD-FROM", "Admin", "", false))
      throw std::runtime_error("source: " + source.status().describe());
    source.setReadOnly();
    if (!target.connect(targetDsn, "Admin", "", false))
      throw std::runtime_error("target: " + target.status().describe());
  }

  std::unique_ptr<TestPair> pair(const std::string& condition = "", std::int16_t mode = 0,
                                 TransferWindow* w = nullptr) {
    return std::make_unique<TestPair>(w ? w : &window, &source, &target, condition, mode, targetPath.string(),
                                      settings.get());
  }

  // Makes what the run wrote visible to direct reads of the file.
  void settle() {
    if (target.isConnected()) target.commit();
  }

  std::int64_t targetCount(const std::string& sql) {
    settle();
    return sqliteCount(targetPath, sql);
  }
  std::vector<std::string> targetRows(const std::string& sql) {
    settle();
    return sqliteRows(targetPath, sql);
  }
  std::int64_t sourceCount(const std::string& sql) { return sqliteCount(sourcePath, sql); }
  std::vector<std::string> sourceRows(const std::string& sql) { return sqliteRows(sourcePath, sql); }

  // Every table of a database as its sorted rows, each value with its
  // storage type and every bit of it; the history and version stamps (the
  // runs' clocks differ) are left out.
  static std::map<std::string, std::vector<std::string>> storedContents(const fs::path& database) {
    std::map<std::string, std::vector<std::string>> out;
    for (const std::string& table :
         sqliteRows(database, "select name from sqlite_master where type = 'table' order by name")) {
      if (table == "upd_hist" || table == "krv_ooak") continue;
      std::vector<std::string> rows = sqliteStoredRows(database, "select * from \"" + table + "\"");
      std::sort(rows.begin(), rows.end());
      out[table] = std::move(rows);
    }
    return out;
  }

  // Both databases hold the same tables with the same contents (see
  // storedContents), each table that differs named.
  static void expectSameContents(const fs::path& expected, const fs::path& actual) {
    const auto want = storedContents(expected);
    const auto got = storedContents(actual);
    for (const auto& [table, rows] : want) {
      ASSERT_TRUE(got.count(table)) << table;
      EXPECT_EQ(got.at(table), rows) << table;
    }
    EXPECT_EQ(got.size(), want.size());
  }

  // "(id,id,...)" of the first n notices of a fixture, from the given index.
  static std::string noticeIds(int from, int n) {
    std::string out = "(";
    for (int i = from; i < from + n; ++i)
      out += (i > from ? "," : "") + std::to_string(layout::FixtureBuilder::noticeId(i));
    return out + ")";
  }

  // Titles of the boxes shown so far.
  std::vector<std::string> boxTitles() const {
    std::vector<std::string> out;
    for (const auto& box : prompter.boxes()) out.push_back(box.title);
    return out;
  }
};

}  // namespace kx::test
