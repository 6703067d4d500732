/*
 * Gives each network download test a scratch environment holding a version-4 container, a settings
 * file and recorders for windows, boxes and sounds. A test builds a source and a target, connects
 * them (prepare does all three), then calls pair to get a SpaceDatabasePair bound to a window,
 * both connections, the target path and the settings. Tests check results by reading the database
 * files directly. Reads of the target commit the target connection first. TearDown rolls back the
 * source, commits the target and switches the connect error box back on.
 */
#pragma once
// The set-up the network download tests share: a scratch environment, a
// version-3 fixture as source, the version-4 container as target, both
// reached through data sources on the project's driver, a settings file,
// scripted boxes and a window that records what the engine sends.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/ini_file_spec.h"
#include "common/krv_connection.h"
#include "common/prompt.h"
#include "kx/sqlite_file.h"
#include "kx/temp_env.h"
#include "layout/database.h"
#include "layout/fixture_builder.h"
#include "netdownload/download_window.h"
#include "netdownload/space_database_pair.h"
#include "platform/sql/driver_setup.h"
#include "platform/sql/odbc.h"
#include "platform/win/profile.h"
#include "platform/win/sound.h"

namespace kx::test {

namespace fs = std::filesystem;

// Records, in call order, everything the engine sends a download window; EndCancelled sets
// cancelled and endResult to 0, so later lCancelled calls return true.
class RecordingDownloadWindow final : public DownloadWindow {
 public:
  struct WrapUpCall {
    std::string title, message;
  };
  std::vector<std::string> messages;
  std::vector<std::string> debugLines;
  std::vector<std::int64_t> notices;
  std::vector<std::pair<std::string, std::string>> counts;  // table, rows or text
  std::vector<std::optional<int>> pointers;
  std::vector<WrapUpCall> wrapUps;
  bool cancelled = false;
  std::optional<int> endResult;  // the dialog's result once ended
  bool debug = false;

  void ResetMessage(const std::string& text, bool) override { messages.push_back(text); }
  void ResetDbugMsg(const std::string& text) override { debugLines.push_back(text); }
  void nbrNotices(std::int64_t count) override { notices.push_back(count); }
  void UpdateTableCount(const std::string& table, std::int64_t rows, const std::string& text) override {
    // Keeps the text when the engine gives one, else the row count in decimal: ("grp", 7, "") is
    // stored as "7" and ("strap", 0, "ok") as "ok".
    counts.emplace_back(table, text.empty() ? std::to_string(rows) : text);
  }
  void WrapUp(const std::string& title, const std::string& message) override {
    wrapUps.push_back({title, message});
  }
  void EndCancelled() override {
    cancelled = true;
    endResult = 0;
  }
  bool lCancelled() const override { return cancelled; }
  bool debugTurnedOn() const override { return debug; }
  void OwnerSetPointer(std::optional<int> pointer) override { pointers.push_back(pointer); }

  // Table names in the order they were reported, with any repeats kept.
  std::vector<std::string> countedTables() const {
    std::vector<std::string> out;
    for (const auto& [table, value] : counts) out.push_back(table);
    return out;
  }
};

class DownloadTest : public ::testing::Test {
 protected:
  TempEnv env;
  ScriptedPrompter prompter;
  win::RecordingSound sound;
  RecordingDownloadWindow window;
  // Members are initialised in declaration order, so env must stay declared above these paths,
  // which call env.root().
  fs::path data = env.root() / "data";
  fs::path sourcePath = data / "source.mdb";
  fs::path targetPath = data / "target.mdb";
  fs::path containerPath = data / "refdata" / "zor4_v4.mdb";
  fs::path settingsPath = data / "kxquery.ini";
  // Made in SetUp only after the settings file has been written.
  std::unique_ptr<IniFileSpec> settings;
  KRVConnection source;
  sql::Connection target;

  void SetUp() override {
    fs::create_directories(containerPath.parent_path());
    // The container is written before EmptyDB in KX_SOFT.INI is set to its path, and before
    // makeTarget copies it.
    layout::writeContainer("4", containerPath);
    win::writeProfileString("GLOBAL", "EmptyDB", containerPath.string(), "KX_SOFT.INI");
    // ManualUpdate is set to No before the IniFileSpec is made on this file; tests that want
    // manual mode overwrite it through setting.
    win::writeProfileString("KXInternal", "ManualUpdate", "No", settingsPath.string());
    settings = std::make_unique<IniFileSpec>(settingsPath.string());
    SetConnectErrorBox(false);
  }

  void TearDown() override {
    if (source.isConnected()) {
      // The source's work is rolled back, while the target's work is committed.
      source.rollback();
      source.disconnect();
    }
    if (target.isConnected()) {
      target.commit();
      target.disconnect();
    }
    SetConnectErrorBox(true);
  }

  void setting(const std::string& section, const std::string& key, const std::string& value) {
    win::writeProfileString(section, key, value, settingsPath.string());
  }

  void makeSource(int notices = 12, const std::string& version = "3") {
    layout::FixtureOptions options;
    options.version = version;
    options.notices = notices;
    layout::FixtureBuilder(options).build(sourcePath);
  }
  // Overwrites any earlier target, so a test can rebuild the target on each pass of its loop.
  void makeTarget() { fs::copy_file(containerPath, targetPath, fs::copy_options::overwrite_existing); }

  // Connects as the conversion road does: the source read-only, the target
  // on "KRV-UPD-TO".
  // An Ingres source (dbms 1) keeps its session key lists on the source
  // connection, which therefore stays writable.
  void connect(const std::string& sourceDsn = "KRV-UPD-FROM", bool withTarget = true, int dbms = 0) {
    sql::ensureDriverRegistered();
    sql::registerSqliteDataSource(sourceDsn, sourcePath.string(), dbms != 1);
    if (!source.Connect(sourceDsn, "Admin", ""))
      throw std::runtime_error("source: " + source.status().describe());
    source.DBMS(dbms);
    if (dbms != 1) source.setReadOnly();
    // With withTarget false, target stays unconnected, and settle then commits nothing.
    if (!withTarget) return;
    sql::registerSqliteDataSource("KRV-UPD-TO", targetPath.string());
    if (!target.connect("KRV-UPD-TO", "Admin", "", false))
      throw std::runtime_error("target: " + target.status().describe());
  }

  // The usual set-up: a version-3 source, a fresh version-4 target, connected.
  void prepare(int notices = 12) {
    makeSource(notices);
    makeTarget();
    connect();
  }

  std::unique_ptr<SpaceDatabasePair> pair(const std::string& condition = "", std::int16_t activity = 0,
                                          DownloadWindow* w = nullptr) {
    // A null w falls back to the fixture's window; a second run can pass its own window, so its
    // records stay apart from the first run's.
    return std::make_unique<SpaceDatabasePair>(w ? w : &window, &source, &target, condition, activity,
                                               targetPath.string(), settings.get());
  }

  void settle() {
    // Commits pending target work so the separate file reads below see it; also needed before a
    // test writes to the target file directly.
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
  // Reads the source file directly, with no commit on the source connection first.
  std::int64_t sourceCount(const std::string& sql) { return sqliteCount(sourcePath, sql); }
  std::vector<std::string> sourceRows(const std::string& sql) { return sqliteRows(sourcePath, sql); }

  std::vector<std::string> boxTitles() const {
    std::vector<std::string> out;
    // Titles in the order the prompter recorded its boxes.
    for (const auto& box : prompter.boxes()) out.push_back(box.title);
    return out;
  }
};

}  // namespace kx::test
