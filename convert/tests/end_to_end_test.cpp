// The Convert button's road with the real pieces: data sources and
// connections through the driver manager, the version-7 transfer window and
// its engine, on the generated sample version-6 database.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "access/sqlite_source.h"
#include "convert/conversion_log.h"
#include "convert/odbc_databases.h"
#include "harness.h"
#include "kx/held_program.h"
#include "kx/safety_stop.h"
#include "kx/sqlite_file.h"
#include "kx/unwritable_file.h"
#include "kx/verdict_to_come.h"
#include "layout/fixture_builder.h"
#include "platform/sql/driver_setup.h"
#include "platform/sql/odbc.h"
#include "platform/win/document.h"
#include "platform/win/paths.h"
#include "platform/win/profile.h"
#include "tools/adhoc_sql_window.h"
#include "transfer_v7/xfer_window_v7.h"

namespace kx {
void registerXferWindowV7(TransferWindowRegistry& registry);
void registerNewXferWindow(TransferWindowRegistry& registry);
void registerAdHocSQLWindow(TransferWindowRegistry& registry);
}  // namespace kx

namespace kx::test {
namespace {

namespace fs = std::filesystem;

const fs::path kRefData = fs::path(KX_BINARY_DIR) / "refdata";

struct RealRoad {
  TempEnv env;
  ScriptedPrompter prompter;
  OdbcDatabases databases;
  TransferWindowRegistry registry;
  std::vector<int> exitCodes;
  fs::path source, target;
  std::unique_ptr<MySDIWindow> dlg;

  // `adjust` changes the program's services before the dialog takes them.
  explicit RealRoad(const std::function<void(KestrinServices&)>& adjust = {}) {
    application();
    sql::ensureDriverRegistered();
    registerXferWindowV7(registry);
    registerNewXferWindow(registry);
    registerAdHocSQLWindow(registry);
    env.writeFile("windows/kx_soft.ini",
                  "[Global]\nRefDir=" + kRefData.string() +
                      "\nBrellowick=" + (kRefData / "Brellowick.mdb").string() +
                      "\n[TELVARIS70]\nININame=" + (env.root() / "telvaris.ini").string() + "\n");
    env.writeFile("telvaris.ini", "[KXInternal]\nVersionOverride=Yes\nManualUpdate=No\n");
    source = env.root() / "data" / "v6.mdb";
    target = env.root() / "data" / "v7.mdb";
    fs::create_directories(source.parent_path());
    fs::copy_file(kRefData / "sample_v6.mdb", source);

    KestrinServices services;
    services.resolvePath = [](const std::string& p) { return win::resolvePath(p); };
    services.databases = &databases;
    services.windows = &registry;
    services.beep = [](Beep) {};
    services.endProgram = [this](int code) { exitCodes.push_back(code); };
    services.report = [](const std::string&) {};
    if (adjust) adjust(services);
    dlg = std::make_unique<MySDIWindow>(services, true);
    dlg->SetupParams(source.string(), target.string(), "");
  }

  // The person closes the transfer window after reading its outcome; the
  // follow-up runs on the dialog's timer.
  void closeTransferWindowAndWait() {
    auto* window = dlg->findChild<XferWindowV7*>();
    ASSERT_NE(window, nullptr);
    window->OKButton();
    QElapsedTimer clock;
    clock.start();
    while (dlg->isWaitingForFollowUp() && clock.elapsed() < test::kSafetyStopMs)
      QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    ASSERT_FALSE(dlg->isWaitingForFollowUp()) << test::safetyStopped("the follow-up did not happen");
  }
};

TEST(EndToEnd, FreshTargetFromTheConvertButton) {
  RealRoad r;
  r.dlg->ConvertBtn();
  EXPECT_EQ(sqliteScalar(r.target, "select version_no from krv_ooak"), 7);
  EXPECT_EQ(sqliteScalar(r.target, "select count(*) from com_el"),
            sqliteScalar(r.source, "select count(*) from com_el"));
  EXPECT_EQ(sqliteScalar(r.target, "select count(*) from upd_hist where f_success = 'Y'"), 1);
  EXPECT_TRUE(fs::exists(r.env.root() / "data" / "v7.log"));
  // Every copied table holds the source's rows (shared columns, values and
  // types), except what the conversion changes on purpose.
  const auto copied = loggedCopiedTables(r.env.root() / "data" / "v7.log", r.target);
  EXPECT_GT(copied.size(), 40u);
  EXPECT_THAT(contentDifferences(r.source, r.target, copied, reshapedByVersionSeven()), testing::IsEmpty());
  r.closeTransferWindowAndWait();
  // Values came from the command line: the success box, then the end.
  ASSERT_NE(r.prompter.boxes().size(), 0u);
  EXPECT_EQ(r.prompter.boxes().back().title, "KRV Database Conversion");
  EXPECT_EQ(r.prompter.boxes().back().text, "The database has been successfully converted.");
  EXPECT_EQ(r.exitCodes, std::vector<int>{0});
}

// One run per process: the driver manager keeps the ODBC folders it saw first.
class ExistingTarget : public testing::TestWithParam<int> {};

TEST_P(ExistingTarget, ReplacedOrConvertedInto) {
  const int answer = GetParam();  // 1 Replace, 3 Override
  RealRoad r;
  fs::copy_file(kRefData / "ap4_v7.mdb", r.target);
  r.prompter.answer(answer);
  r.dlg->ConvertBtn();
  EXPECT_EQ(r.prompter.boxes().at(0).title, "Conversion Warning!!!");
  EXPECT_EQ(sqliteScalar(r.target, "select count(*) from com_el"),
            sqliteScalar(r.source, "select count(*) from com_el"));
  r.closeTransferWindowAndWait();
  EXPECT_EQ(r.exitCodes, std::vector<int>{0});
  EXPECT_EQ(
      win::getProfileString("KXInternal", "VersionOverride", "", (r.env.root() / "telvaris.ini").string()),
      "No");
}

INSTANTIATE_TEST_SUITE_P(EndToEnd, ExistingTarget, testing::Values(1, 3));

TEST(EndToEnd, CancelledQuestionLeavesTheTargetAlone) {
  RealRoad r;
  fs::copy_file(kRefData / "ap4_v6.mdb", r.target);
  r.prompter.answer(2);
  r.dlg->ConvertBtn();
  EXPECT_EQ(sqliteScalar(r.target, "select version_no from krv_ooak"), 6);
  EXPECT_EQ(r.dlg->findChild<XferWindowV7*>(), nullptr);
}

// The dialog's fill-in routines and column listing on the converted target,
// through the real connection and the Access SQL layer.
TEST(EndToEnd, DialogRoutinesWorkOnTheConvertedTarget) {
  RealRoad r;
  r.dlg->ConvertBtn();
  ASSERT_NE(r.dlg->targetConnection(), nullptr);
  // The run let go of the target; the routines work on the dialog's target
  // connection, so it is opened again on its data source.
  sql::Connection* target = r.dlg->targetConnection()->connection();
  if (!target->isConnected()) {
    ASSERT_TRUE(target->connect("KRV-UPD-TO", "Admin", "", false));
  }
  const auto differing = [&] {
    return sqliteScalar(
        r.target,
        "select count(*) from com_el c join e_stn e on e.ntc_id = c.ntc_id where c.ctry is not e.ctry");
  };
  sqliteExec(r.target, "update com_el set ctry = 'ZZZ'");
  ASSERT_GT(differing(), 0);
  EXPECT_TRUE(r.dlg->SupplimentComEl());
  EXPECT_EQ(differing(), 0);
  EXPECT_EQ(
      sqliteScalar(r.target, "select count(*) from com_el where ctry = 'ZZZ'"),
      sqliteScalar(r.target, "select count(*) from com_el where ntc_id not in (select ntc_id from e_stn)"));

  // The frequency table of this layout lacks the filled columns: both phases
  // fail and say so; with the columns both fill them.
  const std::size_t before = r.prompter.boxes().size();
  EXPECT_FALSE(r.dlg->SupplimentFreq());
  EXPECT_EQ(r.prompter.boxes().size(), before + 4);
  EXPECT_EQ(r.prompter.boxes().at(before).title, "COM_EL Update Error");
  EXPECT_EQ(r.dlg->message(), "Frequency Overlap Table has not been updated.");
  sqliteExec(r.target,
             "alter table freq add column pux_no integer; alter table freq add column d_prot_eff timestamp;"
             "alter table freq add column ntc_id integer; alter table freq add column ntc_type text;"
             "update freq set ntc_id = (select ntc_id from grp where grp.grp_id = freq.grp_id)");
  EXPECT_TRUE(r.dlg->SupplimentFreq());
  EXPECT_EQ(r.dlg->message(), "Frequency Overlap Table has been updated.");
  EXPECT_EQ(sqliteScalar(r.target,
                         "select count(*) from freq f join grp g on g.grp_id = f.grp_id"
                         " where f.pux_no is not g.pux_no or f.d_prot_eff is not g.d_prot_eff"),
            0);
  EXPECT_EQ(sqliteScalar(r.target,
                         "select count(*) from freq f join notice n on n.ntc_id = f.ntc_id"
                         " where f.ntc_type is not n.ntc_type"),
            0);

  EXPECT_EQ(r.dlg->GetFieldList("KRV_OOAK", *r.dlg->targetConnection()),
            "version_no,version_no_sub,d_version,d_update,comment");
  r.closeTransferWindowAndWait();
}

TEST(EndToEnd, FailedRunIsReportedAsFailed) {
  RealRoad r;
  // A value longer than the target's column takes: the target refuses it.
  sqliteExec(r.source,
             "PRAGMA ignore_check_constraints=1; update notice set prov = 'ABCDEFGHIJKLMNOPQRS' where ntc_id "
             "= (select min(ntc_id) from notice)");
  r.dlg->SetupParams(r.source.string(), r.target.string(), "");
  r.prompter.answer(kAnswerNo);  // "Do you wish to terminate the processing?"
  r.dlg->ConvertBtn();
  r.closeTransferWindowAndWait();
  EXPECT_EQ(r.prompter.boxes().back().title, "KRV Database Conversion");
  EXPECT_EQ(r.prompter.boxes().back().text.rfind("The database has not been converted successfully.", 0), 0u);
  EXPECT_EQ(r.exitCodes, std::vector<int>{1});
}

// A version-3 source converted into an existing version-4 target
// (Override). The step keeps no history: while it runs, the target's version
// table says the conversion into it is unfinished. After a run that wrote no
// table (its window could not start the transfer, or the transfer ended
// before its first table) the comment the user gave the target is there
// again; a run that had begun the tables and failed leaves the mark, with
// the user's comment kept in the database for the run that finishes the
// target; a run that converted every table leaves the user's comment.
TEST(EndToEnd, OverrideIntoAVersionFourTargetKeepsTheUsersComment) {
  const std::string users = "Reg. copy 2026-11 (do not edit)";
  const std::string mark = "Unfinished conversion: do not use this database";
  struct Case {
    const char* what;
    bool windowStarts;
    bool tablesBegun;
    bool converted;
    std::string comment;            // what the version table says afterwards
    std::vector<std::string> kept;  // the comment kept beside the mark
  };
  const Case cases[] = {
      {"the window cannot start", false, false, false, users, {}},
      {"the transfer ends before its tables", true, false, false, users, {}},
      {"the transfer fails a table", true, true, false, mark, {users}},
      {"the transfer converts every table", true, true, true, users, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeWindowLog windows;
    RealRoad r;
    r.registry.registerClass("XferWindow", [&windows, &c](const TransferWindowArgs& args) {
      windows.created.push_back("XferWindow");
      const TransferOutcome outcome(c.converted, c.converted ? "" : "=> assgn: update failed;\n");
      return std::make_unique<FakeTransferWindow>(windows, !c.windowStarts, outcome, true, args.owner);
    });
    const fs::path source = r.env.root() / "data" / "v3 source.mdb";
    const fs::path target = r.env.root() / "data" / "v4 target.mdb";
    layout::FixtureOptions options;
    options.version = "3";
    options.notices = 4;
    layout::FixtureBuilder(options).build(source);
    fs::copy_file(kRefData / "zor4_v4.mdb", target);
    sqliteExec(target, "update krv_ooak set comment = '" + users + "'");
    r.dlg->SetupParams(source.string(), target.string(), "");
    r.prompter.answer(kAnswerYes);  // convert a version-3 database
    r.prompter.answer(3);           // Override
    r.dlg->ConvertBtn();
    ASSERT_EQ(windows.created, std::vector<std::string>{"XferWindow"})
        << r.prompter.boxes().back().title << ": " << r.prompter.boxes().back().text;
    EXPECT_EQ(windows.starts, c.windowStarts ? 1 : 0);
    if (c.tablesBegun) r.dlg->TablesBegun();
    QElapsedTimer clock;
    clock.start();
    while (r.dlg->isWaitingForFollowUp() && clock.elapsed() < test::kSafetyStopMs)
      QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    ASSERT_FALSE(r.dlg->isWaitingForFollowUp()) << test::safetyStopped("the follow-up did not happen");
    EXPECT_EQ(r.prompter.pending(), 0u);
    // A run that never started leaves the dialog open for the next one.
    EXPECT_EQ(r.exitCodes, c.windowStarts ? std::vector<int>{c.converted ? 0 : 1} : std::vector<int>{});
    EXPECT_EQ(sqliteRows(target, "select comment from krv_ooak"), std::vector<std::string>{c.comment});
    const bool keptTable =
        sqliteCount(target, "select count(*) from sqlite_master where name = 'krv_ooak_kept'") > 0;
    EXPECT_EQ(keptTable, !c.kept.empty());
    if (keptTable) {
      EXPECT_EQ(sqliteRows(target, "select comment from krv_ooak_kept"), c.kept);
    }
  }
}

TEST(EndToEnd, LimitingConditionBuiltInTheSqlWindow) {
  RealRoad r;
  // Before any Convert the window works on its own data source, which the
  // utility defines: a fresh set-up has none.
  ASSERT_FALSE(sql::dataSourceExists("KRV-CD32"));
  const auto first = sqliteScalar(r.source, "select min(ntc_id) from com_el");
  const auto condition = "select * from com_el where ntc_id < " + std::to_string(first + 5);
  QTimer::singleShot(0, [&] {
    auto* window = dynamic_cast<AdHocSQLWindow*>(QApplication::activeModalWidget());
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->statementText(), "select * \nfrom com_el \nwhere");
    window->statementArea()->setPlainText(QString::fromStdString(condition));
    window->ExecuteButton();
  });
  r.dlg->ConstructSQL();
  EXPECT_EQ(r.dlg->cSQL(), condition);
  EXPECT_EQ(r.prompter.boxes().at(0).title, "AdHocSQL Request");

  r.dlg->ConvertBtn();
  EXPECT_EQ(
      sqliteScalar(r.target, "select count(*) from com_el"),
      sqliteScalar(r.source, "select count(*) from com_el where ntc_id < " + std::to_string(first + 5)));
  r.closeTransferWindowAndWait();
  EXPECT_EQ(r.exitCodes, std::vector<int>{0});
}

// The set-up the README describes, before a first conversion and before any
// database is chosen: settings, the reference folder and empty ODBC files,
// and no data source of the SQL limitation window. The window opens (with no
// table to list), takes a condition and gives it back to the dialog, which
// uses it for the next Convert.
TEST(EndToEnd, SqlWindowOnAFreshSetUpOpensAndComesBack) {
  TempEnv env;
  ScriptedPrompter prompter;
  OdbcDatabases databases;
  TransferWindowRegistry registry;
  application();
  registerXferWindowV7(registry);
  registerAdHocSQLWindow(registry);
  const fs::path refdata = env.driveC() / "kx_soft" / "refdata";
  fs::create_directories(refdata);
  for (const auto& entry : fs::directory_iterator(kRefData))
    if (entry.path().extension() == ".mdb" && entry.path().filename().string().rfind("sample_", 0) != 0)
      fs::copy_file(entry.path(), refdata / entry.path().filename());
  env.writeFile(
      "windows/kx_soft.ini",
      "[Global]\nRootDir=c:\\kx_soft\nRefDir=c:\\kx_soft\\refdata\n"
      "Brellowick=c:\\kx_soft\\refdata\\Brellowick.mdb\nEmptyDBV5=c:\\kx_soft\\refdata\\ap4_v5.mdb\n"
      "EmptyDBV6=c:\\kx_soft\\refdata\\ap4_v6.mdb\nEmptyDBV7=c:\\kx_soft\\refdata\\ap4_v7.mdb\n"
      "[TELVARIS70]\nININame=c:\\kx_soft\\telvaris\\telvaris.ini\n");
  env.writeFile("c/kx_soft/telvaris/telvaris.ini", "[KXInternal]\nVersionOverride=No\nManualUpdate=No\n");
  ASSERT_EQ(TempEnv::readFile(env.odbcDir() / "odbc.ini"), "");

  KestrinServices services;
  services.resolvePath = [](const std::string& p) { return win::resolvePath(p); };
  services.databases = &databases;
  services.windows = &registry;
  services.beep = [](Beep) {};
  services.endProgram = [](int) {};
  services.report = [](const std::string&) {};
  MySDIWindow dlg(services, true);
  dlg.show();

  const std::string condition = "select * from com_el where adm = 'F'";
  bool shown = false;
  QStringList tables;
  QTimer::singleShot(0, [&] {
    auto* window = dynamic_cast<AdHocSQLWindow*>(QApplication::activeModalWidget());
    ASSERT_NE(window, nullptr);
    shown = window->isVisible();
    for (int i = 0; i < window->tableList()->count(); ++i) tables << window->tableList()->item(i)->text();
    window->statementArea()->setPlainText(QString::fromStdString(condition));
    window->ExecuteButton();  // "OK": keeps the statement
  });
  dlg.menuAction(MySDIWindow::kConstructSql)->trigger();
  for (const auto& box : prompter.boxes()) EXPECT_NE(box.title, "ODBC Connect Error!") << box.text;
  EXPECT_TRUE(shown);
  EXPECT_TRUE(tables.isEmpty()) << tables.join(", ").toStdString();
  EXPECT_EQ(dlg.cSQL(), condition);
  // Back at the dialog.
  EXPECT_EQ(dynamic_cast<AdHocSQLWindow*>(QApplication::activeModalWidget()), nullptr);
  EXPECT_TRUE(dlg.isVisible());
  EXPECT_TRUE(sql::dataSourceExists("KRV-CD32"));
  EXPECT_TRUE(sql::dataSourceReadOnly("KRV-CD32"));

  // Once a source is chosen, the window lists its tables.
  const fs::path source = env.root() / "data" / "v6.mdb";
  fs::create_directories(source.parent_path());
  fs::copy_file(kRefData / "sample_v6.mdb", source);
  dlg.SetupParams(source.string(), "", "");
  tables.clear();
  QTimer::singleShot(0, [&] {
    auto* window = dynamic_cast<AdHocSQLWindow*>(QApplication::activeModalWidget());
    ASSERT_NE(window, nullptr);
    for (int i = 0; i < window->tableList()->count(); ++i) tables << window->tableList()->item(i)->text();
    window->CancelButton();
  });
  dlg.menuAction(MySDIWindow::kConstructSql)->trigger();
  EXPECT_TRUE(tables.contains("com_el")) << tables.join(", ").toStdString();
  EXPECT_EQ(sql::dataSourceDatabase("KRV-CD32"), source.string());
  for (const auto& box : prompter.boxes()) EXPECT_NE(box.title, "ODBC Connect Error!") << box.text;
}

// Before any Convert the utility points the window's own data source at the
// chosen source database, whatever it named before.
TEST(EndToEnd, SqlWindowBeforeAConversionWorksOnTheChosenSource) {
  RealRoad r;
  sql::registerSqliteDataSource("KRV-CD32", (r.env.root() / "nowhere" / "none.mdb").string(), true);
  const auto first = sqliteScalar(r.source, "select min(ntc_id) from com_el");
  const auto condition = "select * from com_el where ntc_id < " + std::to_string(first + 3);
  QTimer::singleShot(0, [&] {
    auto* window = dynamic_cast<AdHocSQLWindow*>(QApplication::activeModalWidget());
    ASSERT_NE(window, nullptr);
    window->statementArea()->setPlainText(QString::fromStdString(condition));
    window->ExecuteButton();
  });
  r.dlg->ConstructSQL();
  EXPECT_EQ(r.dlg->cSQL(), condition);
  for (const auto& box : r.prompter.boxes()) EXPECT_NE(box.title, "ODBC Connect Error!") << box.text;
  EXPECT_TRUE(sql::dataSourceReadOnly("KRV-CD32"));
}

// An odbc.ini that cannot be written: the SQL limitation window is not
// opened on a data source it would not find, or that names another database,
// and the box names the file and the cause, as Convert's box does for its own
// data source.
TEST(EndToEnd, AnUnwritableDataSourceFileIsToldWithItsCause) {
  RealRoad r;
  const fs::path file = r.env.odbcDir() / "odbc.ini";
  UnwritableFile readOnly(file);
  if (!readOnly.made()) GTEST_SKIP() << readOnly.why();
  // A read-only file is refused as such for root, by its mode for a user.
  const std::string cause =
      "cannot write " + file.string() + ": " + std::strerror(::geteuid() == 0 ? EROFS : EACCES);
  // A window that opens all the same is closed at once.
  bool opened = false;
  QTimer closer;
  closer.setSingleShot(true);
  QObject::connect(&closer, &QTimer::timeout, [&] {
    if (auto* window = dynamic_cast<AdHocSQLWindow*>(QApplication::activeModalWidget())) {
      opened = true;
      window->CancelButton();
    }
  });
  const auto construct = [&] {
    closer.start(0);
    r.dlg->ConstructSQL();
    closer.stop();
  };

  // A source is chosen: the window's data source would be pointed at it.
  construct();
  EXPECT_FALSE(opened);
  ASSERT_FALSE(r.prompter.boxes().empty());
  EXPECT_EQ(r.prompter.boxes().back().title, "KRV Update Error");
  EXPECT_EQ(r.prompter.boxes().back().text, "Can't point ODBC source [ KRV-CD32 ] at the source database " +
                                                r.source.string() + ": " + cause + ".");

  // None is: the data source would be defined without a database.
  r.dlg->ResetEverything();
  construct();
  EXPECT_FALSE(opened);
  EXPECT_EQ(r.prompter.boxes().back().title, "ODBC Connect Error!");
  EXPECT_EQ(r.prompter.boxes().back().text,
            "Cannot connect to ODBC source [ KRV-CD32 (MDB) ].  Please check your ODBC setup!\n\nThe data "
            "source KRV-CD32 cannot be defined: " +
                cause + ".");
  for (const auto& box : r.prompter.boxes()) EXPECT_NE(box.title, "AdHocSQL Request");

  r.dlg->SetupParams(r.source.string(), r.target.string(), "");
  r.dlg->ConvertBtn();
  EXPECT_EQ(r.prompter.boxes().back().title, "KRV Update Error");
  EXPECT_EQ(r.prompter.boxes().back().text,
            "Can't point ODBC source [ KRV-UPD-FROM ] at the source database " + r.source.string() + ": " +
                cause + ".");
  EXPECT_FALSE(fs::exists(r.target));
}

// An odbc.ini that cannot be written for a while, from before the dialog
// opens or only after: once it can be written again, the next Convert
// defines its data sources anew and converts, without a restart.
class DataSourceFileWritableAgain : public testing::TestWithParam<bool> {};

TEST_P(DataSourceFileWritableAgain, TheNextConvertConverts) {
  const bool beforeTheDialog = GetParam();
  std::optional<UnwritableFile> readOnly;
  const auto makeUnwritable = [&] { readOnly.emplace(std::getenv("ODBCINI")); };
  RealRoad r([&](KestrinServices&) {
    if (beforeTheDialog) makeUnwritable();
  });
  if (!beforeTheDialog) makeUnwritable();
  if (!readOnly->made()) GTEST_SKIP() << readOnly->why();
  const fs::path file = r.env.odbcDir() / "odbc.ini";
  const std::string cause =
      "cannot write " + file.string() + ": " + std::strerror(::geteuid() == 0 ? EROFS : EACCES);

  r.dlg->ConvertBtn();
  ASSERT_FALSE(r.prompter.boxes().empty());
  EXPECT_EQ(r.prompter.boxes().back().title, "KRV Update Error");
  EXPECT_EQ(r.prompter.boxes().back().text,
            "Can't point ODBC source [ KRV-UPD-FROM ] at the source database " + r.source.string() + ": " +
                cause + ".");
  EXPECT_FALSE(fs::exists(r.target));

  readOnly.reset();
  const auto boxesBefore = r.prompter.boxes().size();
  r.dlg->SetupParams(r.source.string(), r.target.string(), "");
  r.dlg->ConvertBtn();
  for (auto box = r.prompter.boxes().begin() + boxesBefore; box != r.prompter.boxes().end(); ++box)
    ADD_FAILURE() << box->title << ": " << box->text;
  EXPECT_EQ(sql::dataSourceDatabase("KRV-UPD-TO"), r.target.string());
  EXPECT_TRUE(sql::dataSourceReadOnly("KRV-UPD-FROM"));
  ASSERT_TRUE(fs::exists(r.target));
  EXPECT_EQ(sqliteScalar(r.target, "select version_no from krv_ooak"), 7);
  EXPECT_EQ(sqliteScalar(r.target, "select count(*) from com_el"),
            sqliteScalar(r.source, "select count(*) from com_el"));
  r.closeTransferWindowAndWait();
  EXPECT_EQ(r.exitCodes, std::vector<int>{0});
}

INSTANTIATE_TEST_SUITE_P(EndToEnd, DataSourceFileWritableAgain, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                           return info.param ? "BeforeTheDialogOpens" : "AfterTheDialogOpened";
                         });

// "Copy Delete Tables" with the installed reference folder: the container of a
// version-6 source is zor4_v7.mdb, which holds the deletion lists, so the
// source's lists arrive without a box.
TEST(EndToEnd, CopyDeleteTablesIntoTheInstalledContainer) {
  RealRoad r;
  sqliteExec(r.source,
             "create table ntc_del (ntc_id integer not null); create table grp_del (grp_id integer not null);"
             "insert into ntc_del values (90000001); insert into ntc_del values (90000002);"
             "insert into grp_del values (110000001);");
  r.dlg->OnlyUpdateDeletes();
  for (const auto& box : r.prompter.boxes()) ADD_FAILURE() << box.title << ": " << box.text;
  EXPECT_EQ(sqliteScalar(r.target, "select version_no from krv_ooak"), 7);
  EXPECT_EQ(sqliteScalar(r.target, "select count(*) from ntc_del"), 2);
  EXPECT_EQ(sqliteScalar(r.target, "select count(*) from grp_del"), 1);
  EXPECT_EQ(r.dlg->message(), "Delete Tables have been updated.");
}

// An Access source, as a user names it: a real Access file at the source's
// path whose tables the reader gives as those of a notice database, the
// generated one at `notices` (no Access file can be written here). The
// dialog's working copy is made from them as from the file itself.
struct AccessRoad {
  fs::path notices;  // the notice database the "Access file" holds
  std::ostringstream logFallback;
  std::unique_ptr<RealRoad> road;

  explicit AccessRoad(const std::function<void(const fs::path& notices)>& change = {}) {
    road = std::make_unique<RealRoad>([this](KestrinServices& services) {
      services.openSource = [this](const std::string& path, const std::string& target) {
        access::SqliteSource tables(notices);
        return access::SourceFile::read(path, tables, target);
      };
      // The program's own writer of the conversion log.
      plugConversionLog(services, logFallback);
    });
    notices = road->env.root() / "notices.mdb";
    fs::rename(road->source, notices);
    if (change) change(notices);
    fs::copy_file(fs::path(KX_ACCESS_TESTDATA) / "DateTestDatabase.mdb", road->source);
  }
  static bool available() {
    return !std::string(KX_ACCESS_TESTDATA).empty() &&
           fs::exists(fs::path(KX_ACCESS_TESTDATA) / "DateTestDatabase.mdb");
  }
};

// What the reader did not take from an Access source goes into the target's
// conversion log, the log the transfer writes, through the program's writer.
TEST(EndToEnd, AccessSourceNotesReachTheConversionLog) {
  if (!AccessRoad::available()) GTEST_SKIP() << "no Access test data here";
  AccessRoad a([](const fs::path& notices) {
    sqliteExec(notices,
               "alter table notice add column remark varchar(20); alter table com_el drop column d_rcv");
  });
  RealRoad& r = *a.road;
  r.dlg->ConvertBtn();
  r.closeTransferWindowAndWait();
  EXPECT_EQ(r.exitCodes, std::vector<int>{0});
  EXPECT_EQ(sqliteScalar(r.target, "select count(*) from com_el"),
            sqliteScalar(a.notices, "select count(*) from com_el"));

  const auto log = TempEnv::readFile(r.env.root() / "data" / "v7.log");
  const std::vector<std::string> lines = {
      "Access source " + r.source.string() + " (Access (Jet 4)): read as layout 6.1, 65 tables, ",
      "Access source: column notice.remark of the Access file is not part of layout 6.1: not read\r\n",
      "Access source: column com_el.d_rcv of layout 6.1 is not in the Access file: left empty (NULL)\r\n"};
  for (const auto& line : lines) EXPECT_NE(log.find(line), std::string::npos) << line << "\n---\n" << log;
  // Written before the transfer's own lines, in the same file.
  EXPECT_LT(log.find("Access source "), log.find("KRV Database update on"));
  EXPECT_EQ(a.logFallback.str(), "");
}

// "Copy Delete Tables" from an Access source reads the deletion lists from
// its working copy: the Access file itself cannot be attached.
TEST(EndToEnd, CopyDeleteTablesFromAnAccessSource) {
  if (!AccessRoad::available()) GTEST_SKIP() << "no Access test data here";
  AccessRoad a([](const fs::path& notices) {
    sqliteExec(
        notices,
        "create table ntc_del (ntc_id integer not null); create table grp_del (grp_id integer not null);"
        "insert into ntc_del values (90000001); insert into ntc_del values (90000002);"
        "insert into ntc_del values (90000007); insert into grp_del values (110000001);");
  });
  RealRoad& r = *a.road;
  r.dlg->OnlyUpdateDeletes();
  for (const auto& box : r.prompter.boxes()) ADD_FAILURE() << box.title << ": " << box.text;
  EXPECT_EQ(r.dlg->message(), "Delete Tables have been updated.");
  EXPECT_EQ(sqliteRows(r.target, "select ntc_id from ntc_del order by ntc_id"),
            (std::vector<std::string>{"90000001", "90000002", "90000007"}));
  EXPECT_EQ(sqliteRows(r.target, "select grp_id from grp_del"), std::vector<std::string>{"110000001"});
}

// While the transfer runs (and until its window is closed) no command of the
// dialog starts another conversion or lets go of the connections under it:
// the menu's commands are off, Exit, Escape and a direct call are refused.
TEST(EndToEnd, NoCommandReachesTheConnectionsOfARunningTransfer) {
  RealRoad r;
  const std::vector<MySDIWindow::Command> guarded = {
      MySDIWindow::kSetSource, MySDIWindow::kSetTarget,   MySDIWindow::kConstructSql,
      MySDIWindow::kClearAll,  MySDIWindow::kConvertFull, MySDIWindow::kCopyDeleteTables};
  int tries = 0;
  const auto tryEverything = [&] {
    ASSERT_TRUE(r.dlg->TransferRunning());
    Database* source = r.dlg->sourceConnection();
    Database* target = r.dlg->targetConnection();
    for (const auto command : guarded) {
      EXPECT_FALSE(r.dlg->menuAction(command)->isEnabled()) << command;
      r.dlg->menuAction(command)->trigger();
    }
    r.dlg->ConvertBtn();
    r.dlg->ResetEverything();
    r.dlg->OnlyUpdateDeletes();
    r.dlg->ExitBtn();
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(r.dlg.get(), &escape);
    r.dlg->close();  // the close box
    EXPECT_EQ(r.dlg->sourceConnection(), source);
    EXPECT_EQ(r.dlg->targetConnection(), target);
    EXPECT_TRUE(r.dlg->isVisible());
    ++tries;
  };
  r.dlg->show();
  // Once while the engine copies (its message pump runs the timer), once
  // while the finished transfer's window waits to be closed.
  QTimer::singleShot(0, r.dlg.get(), tryEverything);
  r.dlg->ConvertBtn();
  tryEverything();
  EXPECT_EQ(tries, 2);
  EXPECT_EQ(r.prompter.boxes().size(), 0u) << r.prompter.boxes().front().title;

  r.closeTransferWindowAndWait();
  EXPECT_EQ(r.exitCodes, std::vector<int>{0});
  EXPECT_EQ(sqliteScalar(r.target, "select count(*) from upd_hist where f_success = 'Y'"), 1);
  EXPECT_EQ(sqliteScalar(r.target, "select count(*) from com_el"),
            sqliteScalar(r.source, "select count(*) from com_el"));
}

// A person closes a transfer window (Alt+F4) while its View button waits for
// the opener's verdict. The dialog's follow-up runs during the wait: the
// window goes and the program is told to end. Nothing touches the window
// after that: no box comes for it, neither at the end of the wait nor with a
// verdict that was still to come; the version-7 window (a version-6 source)
// and the version-6 window (a version-4 source) alike.
TEST(EndToEnd, ATransferWindowClosedWhileViewWaitsGoesQuietly) {
  struct Case {
    int version;         // of the source
    const char* opener;  // what the opener does once let go
    bool withinTheWait;  // its verdict comes within the wait, else only after it
  };
  const Case cases[] = {
      {6, "exit 3", true},   // a failure within the wait
      {6, "exit 3", false},  // a failure still to come when the wait ends
      {4, "exit 0", false},  // a success still to come
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.version) + ": " + c.opener + (c.withinTheWait ? ", within the wait" : ""));
    RealRoad r;
    if (c.version != 6) {
      fs::remove(r.source);
      layout::FixtureOptions options;
      options.version = std::to_string(c.version);
      options.notices = 20;
      layout::FixtureBuilder(options).build(r.source);
    }
    r.dlg->ConvertBtn();
    ASSERT_EQ(sqliteScalar(r.target, "select count(*) from com_el"),
              sqliteScalar(r.source, "select count(*) from com_el"));
    QDialog* window = r.dlg->findChild<XferWindowV7*>();
    ASSERT_NE(window, nullptr);
    const QPointer<QDialog> alive(window);
    HeldProgram xdgOpen(r.env, "xdg-open", c.opener);
    // Waited for as long as the opener runs, or until the window is gone:
    // the opener, held, gives its verdict only after such a wait.
    win::XdgDocumentOpener waitingOn{std::chrono::milliseconds(kSafetyStop)};
    VerdictToCome waitingUntilGone([&] { return alive.isNull(); });
    win::DocumentOpener* previous = win::setDocumentOpener(
        c.withinTheWait ? static_cast<win::DocumentOpener*>(&waitingOn) : &waitingUntilGone);
    const std::size_t boxes = r.prompter.boxes().size();
    // The window is closed once its opener runs; within the wait, the
    // opener is let go once the window is gone.
    bool closed = false;
    xdgOpen.whenStarted(r.dlg.get(), [&] {
      window->close();
      closed = true;
    });
    QTimer gone;
    QObject::connect(&gone, &QTimer::timeout, [&] {
      if (!alive.isNull()) return;
      gone.stop();
      if (c.withinTheWait) xdgOpen.release();
    });
    gone.start(10);
    window->findChild<QPushButton*>("ViewButton")->click();
    gone.stop();
    EXPECT_TRUE(closed) << "the wait ended before the opener started";
    EXPECT_TRUE(alive.isNull());  // gone during the wait
    EXPECT_FALSE(waitingUntilGone.safetyStopped()) << safetyStopped("the window did not go");
    EXPECT_EQ(xdgOpen.ends(), c.withinTheWait ? 1 : 0);
    EXPECT_EQ(r.exitCodes, std::vector<int>{0});
    xdgOpen.release();
    QDeadlineTimer stop(kSafetyStop);
    while (xdgOpen.ends() == 0 && !stop.hasExpired()) QTest::qWait(10);
    EXPECT_EQ(xdgOpen.ends(), 1) << safetyStopped("the opener did not end");
    QTest::qWait(800);  // the verdict to come, should anything take it, is told meanwhile
    win::setDocumentOpener(previous);
    for (std::size_t i = boxes; i < r.prompter.boxes().size(); ++i)
      EXPECT_NE(r.prompter.boxes()[i].title, "Request to View Log File") << r.prompter.boxes()[i].text;
  }
}

// With AutoShowDownloadStats on, the version-7 window opens its log by itself
// at the end of the run, while the engine's run is still under way. Closed
// during that wait, it goes as quietly, and the follow-up ends the program.
TEST(EndToEnd, ATransferWindowClosedWhileItsLogOpensByItselfGoesQuietly) {
  RealRoad r;
  r.env.writeFile("c/kx_soft/telvaris/telvaris.ini", "[Defaults]\nAutoShowDownloadStats=Yes\n");
  const fs::path runs = r.env.root() / "opener-runs";
  r.env.setEnv("KX_RUNS", runs.string());  // reaches the fake opener whole, never as part of its text
  r.env.fakeProgram("xdg-open", "echo run >> \"$KX_RUNS\"\nsleep 1.5\nexit 3");
  win::XdgDocumentOpener opener(std::chrono::seconds(3));
  win::DocumentOpener* previous = win::setDocumentOpener(&opener);
  // The window is closed once its opener runs.
  QPointer<XferWindowV7> window;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (!window) window = r.dlg->findChild<XferWindowV7*>();
    if (!window || !fs::exists(runs)) return;
    poll.stop();
    window->close();
  });
  poll.start(20);
  r.dlg->ConvertBtn();
  win::setDocumentOpener(previous);
  EXPECT_EQ(TempEnv::readFile(runs), "run\n");
  EXPECT_TRUE(window.isNull());
  EXPECT_EQ(r.exitCodes, std::vector<int>{0});
  for (const auto& box : r.prompter.boxes()) EXPECT_NE(box.title, "Request to View Log File") << box.text;
}

// A limiting condition comparing a date's year with text holding a number
// converts the notices of those years, each as the source holds it, and the
// run says it succeeded.
TEST(EndToEnd, AConditionComparingAYearWithTextConvertsThoseYearsNotices) {
  RealRoad r;
  const auto years = sqliteRows(
      r.source, "select distinct strftime('%Y', d_rcv) from com_el where d_rcv is not null order by 1");
  ASSERT_GE(years.size(), 3u);
  const std::string year = years[years.size() / 2];
  const std::string sameYears = "strftime('%Y', d_rcv) >= '" + year + "'";
  const auto expected =
      sqliteRows(r.source, "select ntc_id from com_el where " + sameYears + " order by ntc_id");
  ASSERT_FALSE(expected.empty());
  ASSERT_LT(expected.size(), sqliteRows(r.source, "select ntc_id from com_el").size());
  r.dlg->SetupParams(r.source.string(), r.target.string(),
                     "select * from com_el where Year(d_rcv) >= '" + year + "' and Month(d_rcv) > '0'");

  r.dlg->ConvertBtn();

  EXPECT_EQ(sqliteRows(r.target, "select ntc_id from com_el order by ntc_id"), expected);
  EXPECT_EQ(contentDifference(r.source, r.target, {"com_el", "", {}, sameYears}), "");
  EXPECT_EQ(sqliteScalar(r.target, "select count(*) from upd_hist where f_success = 'Y'"), 1);
  r.closeTransferWindowAndWait();
  EXPECT_EQ(r.prompter.boxes().back().text, "The database has been successfully converted.");
  EXPECT_EQ(r.exitCodes, std::vector<int>{0});
}

}  // namespace
}  // namespace kx::test
