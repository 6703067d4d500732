// The program binary as a batch job starts it: offscreen, with the boxes on
// standard error; exit status, target database and transfer log.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QProcess>
#include <QStringList>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "harness.h"
#include "kx/comma_locale.h"
#include "kx/sqlite_file.h"
#include "kx/unwritable_file.h"
#include "kx/x_session.h"
#include "platform/win/profile.h"

namespace kx::test {
namespace {

namespace fs = std::filesystem;

const fs::path kProgram = fs::path(KX_BINARY_DIR) / "convert" / "kestrin";
const fs::path kRefData = fs::path(KX_BINARY_DIR) / "refdata";

// The system's words for an error number as the program gives them: in the
// messages locale of the environment it starts in, which is this one's.
std::string systemReason(int error) {
  const locale_t messages = ::newlocale(LC_MESSAGES_MASK, "", static_cast<locale_t>(nullptr));
  if (messages == static_cast<locale_t>(nullptr)) return std::strerror(error);
  std::string reason = ::strerror_l(error, messages);
  ::freelocale(messages);
  return reason;
}

struct Batch {
  TempEnv env;
  fs::path data = env.root() / "data";
  int status = -1;
  std::string errors;

  Batch() {
    env.setEnv("QT_QPA_PLATFORM", "offscreen");
    env.setEnv("XDG_RUNTIME_DIR", env.root().string());
    env.writeFile("windows/kx_soft.ini",
                  "[Global]\nRefDir=" + kRefData.string() +
                      "\nBrellowick=" + (kRefData / "Brellowick.mdb").string() +
                      "\n[TELVARIS70]\nININame=" + (env.root() / "telvaris.ini").string() + "\n");
    env.writeFile("telvaris.ini", "[KXInternal]\nVersionOverride=Yes\n");
    fs::create_directories(data);
    fs::copy_file(kRefData / "sample_v6.mdb", data / "v6.mdb");
    fs::copy_file(kRefData / "ap4_v7.mdb", data / "v7.mdb");
  }

  void run(const QStringList& arguments) {
    QProcess process;
    process.setWorkingDirectory(QString::fromStdString(env.root().string()));
    process.start(QString::fromStdString(kProgram.string()), arguments);
    ASSERT_TRUE(process.waitForFinished(120000)) << "the program did not end";
    status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    errors = process.readAllStandardError().toStdString();
  }
  std::string path(const std::string& name) const { return (data / name).string(); }
  QString arg(const std::string& text) const { return QString::fromStdString(text); }
};

// On a real X server with a window manager, a box over the main dialog is on
// the screen with its words: a source that is not there, typed and left with
// Tab as a person does, brings the source error box, painted (not an area of
// black) in the server's screen memory, what the screen shows.
TEST(ProgramOnAScreen, TheSourceErrorBoxIsPaintedOverTheMainDialog) {
  Batch b;
  const fs::path screen = b.env.root() / "screen";
  fs::create_directories(screen);
  XSession x(true, screen.string());
  if (!x.failure().empty()) GTEST_SKIP() << x.failure();
  if (std::system("command -v xdotool >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "xdotool is not installed (scripts/setup.sh installs it)";
  b.env.setEnv("QT_QPA_PLATFORM", "xcb");
  QProcess program;
  program.start(QString::fromStdString(kProgram.string()), {});
  std::uint32_t dialog = 0;
  ASSERT_TRUE(XSession::waitUntil([&] { return (dialog = x.windowTitled("KRV Conversion Utility")) != 0; }))
      << safetyStopped("the program showed no dialog");
  const std::string keys = "xdotool windowactivate --sync " + std::to_string(dialog) +
                           " && xdotool type --delay 20 missing.mdb && xdotool key Tab";
  ASSERT_EQ(std::system(keys.c_str()), 0);
  std::uint32_t box = 0;
  ASSERT_TRUE(XSession::waitUntil(
      [&] { return (box = x.windowTitled("Source Database Selection Error")) != 0 && x.viewable(box); }));
  // Painted: hardly any black, and the colours of a picture and its words.
  const auto painted = [&] {
    const auto pixels = x.screenPixels(x.area(box));
    std::size_t black = 0;
    std::set<std::uint32_t> colours;
    for (const auto pixel : pixels) {
      black += pixel == 0;
      colours.insert(pixel);
    }
    return !pixels.empty() && black * 10 < pixels.size() && colours.size() > 8;
  };
  EXPECT_TRUE(XSession::waitUntil(painted)) << safetyStopped("the box was not painted");
  program.kill();
  program.waitForFinished(10000);
}

// Started from a desktop menu, nobody reads the program's standard error: a
// set-up whose driver entry cannot be written says why in a box as well, and
// the program ends with status 2 once it is answered.
TEST(ProgramOnAScreen, AnUnwritableDriverEntryIsToldInABox) {
  Batch b;
  XSession x(true);
  if (!x.failure().empty()) GTEST_SKIP() << x.failure();
  b.env.setEnv("QT_QPA_PLATFORM", "xcb");
  b.env.setEnv("ODBCSYSINI", (b.env.root() / "gone").string());
  QProcess program;
  program.start(QString::fromStdString(kProgram.string()), {});
  std::uint32_t box = 0;
  const bool shown = XSession::waitUntil([&] {
    return ((box = x.windowTitled("KRV Conversion Error")) != 0 && x.viewable(box)) ||
           program.state() == QProcess::NotRunning || program.waitForFinished(0);
  });
  ASSERT_TRUE(shown && box != 0) << "no box (or the safety stop); the program said:\n"
                                 << program.readAllStandardError().toStdString();
  if (std::system("command -v xdotool >/dev/null 2>&1") == 0) {
    const std::string answer = "xdotool windowactivate --sync " + std::to_string(box) + " key Return";
    EXPECT_EQ(std::system(answer.c_str()), 0);
    ASSERT_TRUE(program.waitForFinished(10000));
    EXPECT_EQ(program.exitCode(), 2);
  } else {
    program.kill();
    program.waitForFinished(10000);
  }
  EXPECT_NE(program.readAllStandardError().toStdString().find(
                "kestrin: the ODBC driver entry cannot be registered in " + (b.env.root() / "gone").string() +
                "/odbcinst.ini: cannot write the driver entry \"KX SQLite3\" into odbcinst.ini: " +
                systemReason(ENOENT)),
            std::string::npos);
}

// ODBC files the program cannot write stop the run with the file named and
// the cause: the data sources' odbc.ini when Convert points its data source
// at the source, the driver entry's odbcinst.ini at the start.
TEST(ProgramBatch, AnUnwritableOdbcSetUpIsToldWithItsFileAndCause) {
  struct Case {
    const char* name;
    // Spoils the set-up; returns the words the run must say, or nothing
    // after a reason to skip.
    std::function<std::string(Batch&, std::unique_ptr<UnwritableFile>&, std::string&)> spoil;
  };
  // A read-only file is refused as such for root, by its mode for a user.
  const std::string readOnly = systemReason(::geteuid() == 0 ? EROFS : EACCES);
  const auto pointing = [](Batch& b, const fs::path& file, const std::string& why) {
    return "kestrin: conversion stopped: Can't point ODBC source [ KRV-UPD-FROM ] at the source database " +
           b.path("v6.mdb") + ": cannot write " + file.string() + ": " + why + ".";
  };
  const auto registering = [](const fs::path& file, const std::string& why) {
    return "kestrin: the ODBC driver entry cannot be registered in " + file.string() +
           ": cannot write the driver entry \"KX SQLite3\" into odbcinst.ini: " + why + "\n";
  };
  const Case cases[] = {
      {"read-only odbc.ini",
       [&](Batch& b, auto& hold, std::string& skip) {
         const auto file = b.env.odbcDir() / "odbc.ini";
         hold = std::make_unique<UnwritableFile>(file);
         skip = hold->why();
         return pointing(b, file, readOnly);
       }},
      {"odbc.ini in a missing folder",
       [&](Batch& b, auto&, std::string&) {
         const auto file = b.env.root() / "gone" / "odbc.ini";
         b.env.setEnv("ODBCINI", file.string());
         return pointing(b, file, systemReason(ENOENT));
       }},
      {"read-only odbcinst.ini",
       [&](Batch& b, auto& hold, std::string& skip) {
         const auto folder = b.env.root() / "odbc-system";
         b.env.writeFile("odbc-system/odbc.ini", "");
         b.env.writeFile("odbc-system/odbcinst.ini", "");
         b.env.setEnv("ODBCSYSINI", folder.string());
         hold = std::make_unique<UnwritableFile>(folder / "odbcinst.ini");
         skip = hold->why();
         return registering(folder / "odbcinst.ini", readOnly);
       }},
      {"missing ini folder",
       [&](Batch& b, auto&, std::string&) {
         b.env.setEnv("ODBCSYSINI", (b.env.root() / "gone").string());
         return registering(b.env.root() / "gone" / "odbcinst.ini", systemReason(ENOENT));
       }},
  };
  std::string skipped;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Batch b;
    std::unique_ptr<UnwritableFile> hold;
    std::string skip;
    const auto says = c.spoil(b, hold, skip);
    if (hold && !hold->made()) {
      skipped += std::string(c.name) + ": " + skip + "\n";
      continue;
    }
    b.run({b.arg("DBIN=" + b.path("v6.mdb") + ","), b.arg("DBOUT=" + b.path("out.mdb") + ","), "PAUSE=no"});
    EXPECT_EQ(b.status, 2) << b.errors;
    EXPECT_NE(b.errors.find(says), std::string::npos) << b.errors;
    EXPECT_FALSE(fs::exists(b.data / "out.mdb"));
  }
  if (!skipped.empty()) GTEST_SKIP() << skipped;
}

TEST(ProgramBatch, NamedValuesConvertAVersionSixDatabase) {
  Batch b;
  b.run({b.arg("DBIN=" + b.path("v6.mdb") + ","), b.arg("DBOUT=" + b.path("new.mdb") + ","), "PAUSE=no"});
  EXPECT_EQ(b.status, 0) << b.errors;
  const auto target = b.data / "new.mdb";
  EXPECT_EQ(sqliteScalar(target, "select version_no from krv_ooak"), 7);
  EXPECT_EQ(sqliteScalar(target, "select count(*) from com_el"),
            sqliteScalar(b.data / "v6.mdb", "select count(*) from com_el"));
  EXPECT_EQ(sqliteScalar(target, "select count(*) from upd_hist where prog_mne = 'Kestrin'"), 1);
  const auto log = TempEnv::readFile(b.data / "new.log");
  EXPECT_NE(log.find("DB  = " + target.string()), std::string::npos) << log;
  EXPECT_EQ(win::getProfileString("Kestrin627", "LastDatabase", "", "kx_soft.ini"), target.string());
  EXPECT_EQ(
      win::getProfileString("KXInternal", "VersionOverride", "", (b.env.root() / "telvaris.ini").string()),
      "No");
}

// The target named on the command line is the file made, in the case given.
TEST(ProgramBatch, TheTargetFileBearsTheNameAsGiven) {
  Batch b;
  b.run(
      {b.arg("DBIN=" + b.path("v6.mdb") + ","), b.arg("DBOUT=" + b.path("Upper_V7.mdb") + ","), "PAUSE=no"});
  EXPECT_EQ(b.status, 0) << b.errors;
  EXPECT_TRUE(std::filesystem::is_regular_file(b.data / "Upper_V7.mdb"));
  EXPECT_FALSE(std::filesystem::exists(b.data / "upper_v7.mdb"));
  EXPECT_EQ(sqliteScalar(b.data / "Upper_V7.mdb", "select version_no from krv_ooak"), 7);
}

TEST(ProgramBatch, PositionalValuesAndAVersionSevenSource) {
  Batch b;
  b.run({b.arg(b.path("v7.mdb") + "," + b.path("from7.mdb") + ",x,nopause")});
  EXPECT_EQ(b.status, 0) << b.errors;
  // The version question is answered with its default button, Yes.
  EXPECT_NE(b.errors.find("[Possible Version Conflict]\n" + b.path("v7.mdb") + " is a version 7.0 database."),
            std::string::npos)
      << b.errors;
  EXPECT_NE(b.errors.find("-> Yes"), std::string::npos);
  EXPECT_EQ(sqliteScalar(b.data / "from7.mdb", "select version_no from krv_ooak"), 7);
  EXPECT_TRUE(fs::exists(b.data / "from7.log"));
}

TEST(ProgramBatch, LimitingConditionSelectsTheNotices) {
  Batch b;
  const auto first = sqliteScalar(b.data / "v6.mdb", "select min(ntc_id) from com_el");
  const auto wanted = sqliteScalar(
      b.data / "v6.mdb", "select count(*) from com_el where ntc_id < " + std::to_string(first + 10));
  b.run({b.arg("DBIN=" + b.path("v6.mdb") + ","), b.arg("DBOUT=" + b.path("part.mdb") + ","),
         b.arg("SQL=select * from com_el where com_el.ntc_id < " + std::to_string(first + 10) + ","),
         "PAUSE=no"});
  EXPECT_EQ(b.status, 0) << b.errors;
  EXPECT_GT(wanted, 0);
  EXPECT_EQ(sqliteScalar(b.data / "part.mdb", "select count(*) from com_el"), wanted);
  EXPECT_NE(TempEnv::readFile(b.data / "part.log").find("where com_el.ntc_id < "), std::string::npos);
}

// A condition with the functions users type (null tests, conversions) runs
// as Jet runs it, instead of being refused.
TEST(ProgramBatch, LimitingConditionWithJetFunctions) {
  Batch b;
  const auto first = sqliteScalar(b.data / "v6.mdb", "select min(ntc_id) from com_el");
  const auto wanted = sqliteScalar(
      b.data / "v6.mdb", "select count(*) from com_el where ntc_id < " + std::to_string(first + 10));
  b.run(
      {b.arg("DBIN=" + b.path("v6.mdb") + ","), b.arg("DBOUT=" + b.path("part.mdb") + ","),
       b.arg(
           "SQL=select * from com_el where not IsNull(com_el.ntc_id) and Len(Trim(CStr(com_el.ntc_id))) > 0 "
           "and Val(CStr(com_el.ntc_id)) < " +
           std::to_string(first + 10) + ","),
       "PAUSE=no"});
  EXPECT_EQ(b.status, 0) << b.errors;
  EXPECT_GT(wanted, 0);
  EXPECT_EQ(sqliteScalar(b.data / "part.mdb", "select count(*) from com_el"), wanted);
}

// A version-3 database reaches version 7 in three runs, one step each: the
// network download, the version-6 engine and the version-7 engine.
TEST(ProgramBatch, VersionThreeClimbsStepByStepToSeven) {
  Batch b;
  QProcess generator;
  generator.start(QString::fromStdString((fs::path(KX_BINARY_DIR) / "layout" / "kx_layoutgen").string()),
                  {"fixture", "--version", "3", "--notices", "25", "--seed", "3", b.arg(b.path("v3.mdb"))});
  ASSERT_TRUE(generator.waitForFinished(60000));
  ASSERT_EQ(generator.exitCode(), 0);
  const auto notices = sqliteScalar(b.data / "v3.mdb", "select count(*) from com_el");
  const auto groups = sqliteScalar(b.data / "v3.mdb", "select count(*) from grp");
  ASSERT_GT(notices, 0);

  const std::vector<std::pair<std::string, std::string>> steps = {
      {"v3.mdb", "to4.mdb"}, {"to4.mdb", "to6.mdb"}, {"to6.mdb", "to7.mdb"}};
  const std::vector<int> versions = {4, 6, 7};
  for (std::size_t i = 0; i < steps.size(); ++i) {
    b.run({b.arg("DBIN=" + b.path(steps[i].first) + ","), b.arg("DBOUT=" + b.path(steps[i].second) + ","),
           "PAUSE=no"});
    EXPECT_EQ(b.status, 0) << steps[i].second << "\n" << b.errors;
    const auto target = b.data / steps[i].second;
    EXPECT_EQ(sqliteScalar(target, "select version_no from krv_ooak"), versions[i]) << steps[i].second;
    EXPECT_EQ(sqliteScalar(target, "select count(*) from com_el"), notices) << steps[i].second;
    EXPECT_EQ(sqliteScalar(target, "select count(*) from grp"), groups) << steps[i].second;
    // Every copied table holds the source's rows: each shared column, value
    // and type, except what the step changes on purpose.
    const auto source = b.data / steps[i].first;
    const auto copied = i == 0 ? sharedTables(source, target, leftByNetworkDownload())
                               : loggedCopiedTables(fs::path(target).replace_extension(".log"), target);
    EXPECT_GT(copied.size(), 20u) << steps[i].second;
    static const std::vector<Reshaped> asTheyAre;
    const auto& reshaped = i == 0 ? asTheyAre : i == 1 ? reshapedByVersionSix() : reshapedByVersionSeven();
    EXPECT_THAT(contentDifferences(source, target, copied, reshaped), testing::IsEmpty()) << steps[i].second;
    // A pattern id is a number of the reference list or nothing.
    for (const std::string table : {"e_ant", "s_beam", "e_as_stn"}) {
      if (i > 0) {
        EXPECT_EQ(
            sqliteCount(target, "select count(*) from " + table +
                                    " where pattern_id is not null and (typeof(pattern_id) <> 'integer' or "
                                    "pattern_id not in (select pattern_id from ant_type))"),
            0)
            << steps[i].second << " " << table;
      }
    }
  }
}

// One count over the target with the source attached as "src".
std::int64_t countWithSource(const fs::path& target, const fs::path& source, const std::string& sql) {
  sqlite3* db = nullptr;
  std::int64_t result = -1;
  if (sqlite3_open_v2(target.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    const std::string attach = "attach database '" + source.string() + "' as src";
    sqlite3_stmt* st = nullptr;
    if (sqlite3_exec(db, attach.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK &&
        sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
      result = sqlite3_column_int64(st, 0);
    if (!st) ADD_FAILURE() << sqlite3_errmsg(db) << "\n" << sql;
    sqlite3_finalize(st);
  }
  sqlite3_close(db);
  return result;
}

// A version-4 or version-5 database converted to 6 through the installed
// reference folder: a provision's network organisation stays when it is INM,
// IT, SYM or a satellite system of the container's satsys, otherwise (from a
// version-4 source) it moves to the country; a version-5 source's provisions
// arrive as they were.
TEST(ProgramBatch, ProvisionOrganisationsOnTheRoadToSixFollowTheSatelliteSystems) {
  struct Case {
    const char* version;
    bool adjusted;
  };
  for (const Case c : {Case{"4", true}, Case{"5", false}}) {
    SCOPED_TRACE(std::string("version ") + c.version);
    Batch b;
    const auto source = b.data / (std::string("v") + c.version + ".mdb");
    const auto target = b.data / (std::string("to6from") + c.version + ".mdb");
    QProcess generator;
    generator.start(
        QString::fromStdString((fs::path(KX_BINARY_DIR) / "layout" / "kx_layoutgen").string()),
        {"fixture", "--version", c.version, "--notices", "30", "--seed", "5", b.arg(source.string())});
    ASSERT_TRUE(generator.waitForFinished(60000));
    ASSERT_EQ(generator.exitCode(), 0);
    b.run({b.arg("DBIN=" + source.string() + ","), b.arg("DBOUT=" + target.string() + ","), "PAUSE=no"});
    ASSERT_EQ(b.status, 0) << b.errors;
    // The systems are those the installed container brought.
    EXPECT_EQ(sqliteScalar(target, "select count(*) from satsys"),
              sqliteScalar(kRefData / "ap4_v6.mdb", "select count(*) from satsys"));
    EXPECT_GT(sqliteScalar(target, "select count(*) from satsys"), 0);

    for (const std::string table : {"provn", "tr_provn"}) {
      SCOPED_TRACE(table);
      const std::string key =
          table == "provn" ? "grp_id, coord_prov, agree_st, seq_no" : "ntc_id, coord_prov, seq_no";
      const std::string kept =
          "(o.ntwk_org in ('INM','IT','SYM') or o.ntwk_org in (select org_sym from main.satsys))";
      const std::string pairs = " from main." + table + " t join src." + table + " o using (" + key + ") ";
      const auto rows = countWithSource(target, source, "select count(*) from src." + table);
      ASSERT_GT(rows, 0);
      EXPECT_EQ(countWithSource(target, source, "select count(*) from main." + table), rows);
      EXPECT_EQ(countWithSource(target, source, "select count(*)" + pairs), rows);
      // Rows whose organisation moves under the rule, and rows left alone.
      const std::string moves = "o.ntwk_org is not null and not " + kept;
      const std::string asBefore = "t.ntwk_org is o.ntwk_org and t.ctry is o.ctry";
      const std::string moved = "t.ntwk_org is null and t.ctry is o.ntwk_org";
      const auto moving = countWithSource(target, source, "select count(*)" + pairs + "where " + moves);
      EXPECT_GT(moving, 0);
      EXPECT_GT(countWithSource(
                    target, source,
                    "select count(*)" + pairs + "where o.ntwk_org in (select org_sym from main.satsys)"),
                0);
      const std::string rule =
          c.adjusted ? "case when " + moves + " then " + moved + " else " + asBefore + " end" : asBefore;
      EXPECT_EQ(countWithSource(target, source, "select count(*)" + pairs + "where " + rule), rows);
    }
  }
}

// An installation whose version-6 container lost its satellite systems: the
// provision step fails where it can be seen and moves nothing.
TEST(ProgramBatch, AnEmptySatelliteSystemTableLeavesTheProvisionsAlone) {
  Batch b;
  const auto refDir = b.env.root() / "refdata";
  fs::create_directories(refDir);
  fs::copy_file(kRefData / "ap4_v6.mdb", refDir / "ap4_v6.mdb");
  sqlite3* db = nullptr;
  sqlite3_open((refDir / "ap4_v6.mdb").c_str(), &db);
  sqlite3_exec(db, "delete from satsys", nullptr, nullptr, nullptr);
  sqlite3_close(db);
  b.env.writeFile("windows/kx_soft.ini",
                  "[Global]\nRefDir=" + refDir.string() +
                      "\nBrellowick=" + (kRefData / "Brellowick.mdb").string() +
                      "\n[TELVARIS70]\nININame=" + (b.env.root() / "telvaris.ini").string() + "\n");
  QProcess generator;
  generator.start(QString::fromStdString((fs::path(KX_BINARY_DIR) / "layout" / "kx_layoutgen").string()),
                  {"fixture", "--version", "4", "--notices", "20", "--seed", "5", b.arg(b.path("v4.mdb"))});
  ASSERT_TRUE(generator.waitForFinished(60000));
  ASSERT_EQ(generator.exitCode(), 0);
  b.run({b.arg("DBIN=" + b.path("v4.mdb") + ","), b.arg("DBOUT=" + b.path("to6.mdb") + ","), "PAUSE=no"});
  EXPECT_EQ(b.status, 1) << b.errors;  // a failed step fails the run
  EXPECT_NE(b.errors.find("[Adjustment2provns Error]"), std::string::npos) << b.errors;
  EXPECT_NE(b.errors.find("satsys of the target is empty"), std::string::npos) << b.errors;
  for (const std::string table : {"provn", "tr_provn"}) {
    const std::string key =
        table == "provn" ? "grp_id, coord_prov, agree_st, seq_no" : "ntc_id, coord_prov, seq_no";
    EXPECT_EQ(countWithSource(b.data / "to6.mdb", b.data / "v4.mdb",
                              "select count(*) from main." + table + " t join src." + table + " o using (" +
                                  key + ") where t.ntwk_org is o.ntwk_org and t.ctry is o.ctry"),
              countWithSource(b.data / "to6.mdb", b.data / "v4.mdb", "select count(*) from src." + table))
        << table;
  }
  EXPECT_NE(TempEnv::readFile(b.data / "to6.log").find("Adjustment2Provns Error:"), std::string::npos);
}

TEST(ProgramBatch, FailuresEndWithAReasonAndANonZeroStatus) {
  struct Case {
    const char* name;
    std::string arguments;
    int status;
    std::string reason;
  };
  Batch b;
  fs::copy_file(b.data / "v6.mdb", b.data / "v2.mdb");
  sqlite3* db = nullptr;
  sqlite3_open((b.data / "v2.mdb").c_str(), &db);
  sqlite3_exec(db, "update krv_ooak set version_no = 2", nullptr, nullptr, nullptr);
  sqlite3_close(db);
  // A value longer than the target's column takes: the target refuses it.
  fs::copy_file(b.data / "v6.mdb", b.data / "v6long.mdb");
  sqlite3_open((b.data / "v6long.mdb").c_str(), &db);
  sqlite3_exec(db,
               "PRAGMA ignore_check_constraints=1; update notice set prov = 'ABCDEFGHIJKLMNOPQRS' where "
               "ntc_id = (select min(ntc_id) from notice)",
               nullptr, nullptr, nullptr);
  sqlite3_close(db);

  const std::vector<Case> cases = {
      {"missing source", "DBIN=" + b.path("none.mdb") + ", DBOUT=" + b.path("t1.mdb") + ", PAUSE=no", 2,
       "kestrin: conversion stopped: The source database <" + b.path("none.mdb") + "> does not exist."},
      {"version 2", b.path("v2.mdb") + "," + b.path("t2.mdb") + ",x,nopause", 2,
       "kestrin: conversion stopped: The source database must be at least a version 3 database."},
      {"no databases", "PAUSE=no", 2, "kestrin: conversion stopped: a batch run needs a source and a target"},
      {"failed transfer", "DBIN=" + b.path("v6long.mdb") + ", DBOUT=" + b.path("t3.mdb") + ", PAUSE=no", 1,
       "kestrin: The database has not been converted successfully."},
      {"condition that cannot run",
       "DBIN=" + b.path("v6.mdb") + ", DBOUT=" + b.path("t5.mdb") + ", SQL=select * from nosuch, PAUSE=no", 2,
       "kestrin: conversion stopped: The limiting condition cannot be run on the source database"},
      {"pausing without a display", b.path("v6.mdb") + "," + b.path("t4.mdb"), 2,
       "kestrin: there is no display to show the dialog on"},
  };
  for (const auto& c : cases) {
    b.run(QString::fromStdString(c.arguments).split(' '));
    EXPECT_EQ(b.status, c.status) << c.name << "\n" << b.errors;
    EXPECT_NE(b.errors.find(c.reason), std::string::npos) << c.name << "\n" << b.errors;
  }
  EXPECT_FALSE(fs::exists(b.data / "t1.mdb"));
  EXPECT_FALSE(fs::exists(b.data / "t2.mdb"));
  EXPECT_FALSE(fs::exists(b.data / "t5.mdb"));
}

// A conversion limited by a condition on reals converts the same notices
// with the same values in a locale that writes a decimal comma (the toolkit
// sets the program's numeric locale from the environment) as in C: every
// table of the target, but the history and time of the run, row by row.
TEST(ProgramBatch, ALimitingConditionOnRealsConvertsTheSameInACommaDecimalLocale) {
  Batch b;
  // The reals compared as they are and as the text Jet makes of them.
  const std::string condition =
      "SQL=select * from com_el where com_el.long_nom > 13.5 and com_el.lat_dec < 200.25 and "
      "Val(com_el.long_dec & Space(0)) > Int(com_el.long_dec) + 0.25,";
  const auto wanted =
      sqliteScalar(b.data / "v6.mdb",
                   "select count(*) from com_el where long_nom > 13.5 and lat_dec < 200.25 and "
                   "long_dec - cast(long_dec as integer) > 0.25");
  auto converted = [&](const std::string& target) {
    b.run({b.arg("DBIN=" + b.path("v6.mdb") + ","), b.arg("DBOUT=" + b.path(target) + ","), b.arg(condition),
           "PAUSE=no"});
    EXPECT_EQ(b.status, 0) << b.errors;
    std::map<std::string, std::vector<std::string>> tables;
    for (const std::string& table : sqliteRows(b.data / target,
                                               "select name from sqlite_master where type = 'table' and name "
                                               "not in ('upd_hist', 'krv_ooak')")) {
      auto& rows = tables[table] = sqliteStoredRows(b.data / target, "select * from \"" + table + "\"");
      std::sort(rows.begin(), rows.end());
    }
    return tables;
  };
  const auto inC = converted("c.mdb");
  EXPECT_GT(wanted, 0);
  EXPECT_EQ(sqliteScalar(b.data / "c.mdb", "select count(*) from com_el"), wanted);

  // The program runs in the locale; this process reads the targets in C.
  std::vector<std::pair<std::string, std::string>> environment;
  {
    CommaDecimalLocale comma;
    ASSERT_TRUE(comma.active()) << comma.problem();
    environment = comma.environment();
  }
  for (const auto& [name, value] : environment) b.env.setEnv(name, value);
  // A program started now runs in that locale.
  FILE* printed = popen("/usr/bin/printf %.1f 3.5", "r");
  ASSERT_NE(printed, nullptr);
  char text[16] = {};
  EXPECT_NE(std::fgets(text, sizeof text, printed), nullptr);
  pclose(printed);
  EXPECT_STREQ(text, "3,5");
  const auto inComma = converted("comma.mdb");
  EXPECT_EQ(inComma.size(), inC.size());
  for (const auto& [table, rows] : inC) EXPECT_EQ(inComma.at(table), rows) << table;
}

}  // namespace
}  // namespace kx::test
