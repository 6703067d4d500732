// The Convert button's road and the follow-up, with a recording transfer
// window, scripted answers and real files in a scratch folder.

#include <gtest/gtest.h>

#include <QClipboard>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTimerEvent>
#include <algorithm>

#include "harness.h"
#include "kx/safety_stop.h"
#include "platform/win/paths.h"

namespace kx::test {
namespace {

namespace fs = std::filesystem;

// Lets the event loop run until the follow-up has happened (or the safety stop).
bool waitForFollowUp(MySDIWindow& dlg) {
  QElapsedTimer clock;
  clock.start();
  while (dlg.isWaitingForFollowUp() && clock.elapsed() < test::kSafetyStopMs)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  EXPECT_FALSE(dlg.isWaitingForFollowUp()) << test::safetyStopped("the follow-up did not happen");
  return !dlg.isWaitingForFollowUp();
}

struct Road {
  Harness h;
  std::unique_ptr<MySDIWindow> dlg;
  fs::path source, target;

  explicit Road(bool pause = true, bool commandLine = false, const std::string& sql = "") {
    h.registerV7();
    source = h.path("src.mdb");
    target = h.path("dst.mdb");
    makeKrvDatabase(source, 6);
    dlg = h.dialog(pause);
    if (commandLine) {
      dlg->SetupParams(source.string(), target.string(), sql);
    } else {
      // As typed into the fields.
      dlg->findChild<QLineEdit*>("SourceSLE")->setText(QString::fromStdString(source.string()));
      dlg->EditFocusChange(dlg->findChild<QLineEdit*>("SourceSLE"));
      dlg->findChild<QLineEdit*>("TargetSLE")->setText(QString::fromStdString(target.string()));
      dlg->EditFocusChange(dlg->findChild<QLineEdit*>("TargetSLE"));
    }
  }
};

TEST(ConversionRun, FreshTargetInteractive) {
  Road r;
  r.dlg->ConvertBtn();
  ASSERT_EQ(r.h.windows.created, std::vector<std::string>{"XferWindowV7"});
  const auto& args = r.h.windows.args[0];
  EXPECT_EQ(args.owner, r.dlg.get());
  EXPECT_EQ(args.source, r.dlg->sourceConnection());
  EXPECT_EQ(args.target, r.dlg->targetConnection());
  EXPECT_EQ(args.sql, "");
  EXPECT_EQ(args.mode, 0);
  EXPECT_EQ(args.targetPath, r.target.string());
  EXPECT_FALSE(args.sound);
  EXPECT_EQ(args.subject, "KRV Conversion");
  ASSERT_NE(args.settings, nullptr);
  EXPECT_EQ(win::resolvePath(args.settings->FullPath()), r.h.queryIni.string());
  EXPECT_EQ(storedVersion(r.target), 7);  // the empty version-7 container
  EXPECT_EQ(r.h.windows.starts, 1);
  EXPECT_TRUE(r.h.windows.lastPause);
  EXPECT_TRUE(r.h.windows.lastNoCondition);
  EXPECT_EQ(r.h.windows.hides, 0);
  EXPECT_FALSE(r.dlg->findChild<QPushButton*>("ExitBtn")->isEnabled());
  EXPECT_TRUE(r.h.prompter.boxes().empty());

  ASSERT_TRUE(waitForFollowUp(*r.dlg));
  EXPECT_EQ(r.h.ini("kx_soft.ini", "Kestrin627", "LastDatabase"), r.target.string());
  EXPECT_EQ(r.h.ini(r.h.queryIni.string(), "KXInternal", "VersionOverride"), "No");
  EXPECT_EQ(r.h.ini(r.h.queryIni.string(), "KXInternal", "ManualUpdate"), "Yes");  // no Override: untouched
  EXPECT_EQ(
      r.dlg->message(),
      "The database has been successfully converted.\nPlease enter the next database to be converted and hit "
      "the 'Tab' key");
  EXPECT_EQ(r.dlg->cSourceDB(), "");
  EXPECT_TRUE(r.dlg->findChild<QPushButton*>("ExitBtn")->isEnabled());
  EXPECT_TRUE(r.h.exitCodes.empty());  // the program goes on
}

// The file a user names is the file made: the case typed is kept for a new
// target; a target that exists in another case is the one replaced.
TEST(ConversionRun, ANewTargetKeepsTheNameAsTyped) {
  struct Case {
    const char* typed;
    const char* existing;  // a file there before, or nothing
    const char* made;      // the one file of that name afterwards
  };
  const Case cases[] = {
      {"Upper_V7.mdb", nullptr, "Upper_V7.mdb"},
      {"NEW.MDB", nullptr, "NEW.MDB"},
      {"Upper_V7.mdb", "upper_v7.mdb", "upper_v7.mdb"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    Road r;
    const fs::path folder = r.h.path("typed");
    fs::create_directories(folder);
    if (c.existing) makeKrvDatabase(folder / c.existing, 6);
    r.h.prompter.answer(1);  // replace an existing target
    r.dlg->ChangeTargetDB();
    r.dlg->findChild<QLineEdit*>("TargetSLE")->setText(QString::fromStdString((folder / c.typed).string()));
    r.dlg->EditFocusChange(r.dlg->findChild<QLineEdit*>("TargetSLE"));
    r.dlg->ConvertBtn();
    std::vector<std::string> names;
    // Beside it only the run's lock while the run is on, and the target it
    // replaced, kept under a hidden name until the run begins its tables.
    const std::string kept = "." + std::string(c.made) + ".";
    for (const auto& entry : fs::directory_iterator(folder)) {
      const std::string name = entry.path().filename().string();
      if (entry.path().extension() != ".lock" && (!c.existing || name.rfind(kept, 0) != 0))
        names.push_back(name);
    }
    EXPECT_EQ(names, std::vector<std::string>{c.made});
    EXPECT_TRUE(fs::exists(folder / (std::string(c.made) + ".lock")));
    EXPECT_EQ(storedVersion(folder / c.made), 7);
    // Once the run begins its tables the replaced target is past keeping.
    r.dlg->TablesBegun();
    std::size_t files = 0;
    for (const auto& entry : fs::directory_iterator(folder)) files += entry.path().extension() != ".lock";
    EXPECT_EQ(files, 1u);
  }
}

TEST(ConversionRun, ExistingTargetReplaceOverrideCancel) {
  struct Case {
    int answer;
    bool windowCreated;
    int mode;
    int targetVersion;  // after Convert
  };
  // 1 Replace, 3 Override, 2 Cancel, 0 Escape or the close box.
  for (const auto& c :
       {Case{1, true, 0, 7}, Case{3, true, 2, 6}, Case{2, false, -1, 6}, Case{0, false, -1, 6}}) {
    Road r;
    makeKrvDatabase(r.target, 6);
    r.h.prompter.answer(c.answer);
    r.dlg->ConvertBtn();
    const auto* question = r.h.box("Conversion Warning!!!");
    ASSERT_NE(question, nullptr) << c.answer;
    EXPECT_EQ(question->kind, BoxKind::Option);
    EXPECT_EQ(
        question->text,
        "The target database already exists and will (normally) be replaced.\n\nDo you wish to continue by "
        "replacing the target database?");
    EXPECT_EQ(question->options, (std::vector<std::string>{"Replace", "Cancel", "Override"}));
    EXPECT_EQ(question->optionStatus[2], "Convert data into the existing target database");
    EXPECT_EQ(r.h.windows.created.size(), c.windowCreated ? 1u : 0u) << c.answer;
    EXPECT_EQ(storedVersion(r.target), c.targetVersion) << c.answer;
    if (c.windowCreated) {
      EXPECT_EQ(r.h.windows.args[0].mode, c.mode) << c.answer;
      ASSERT_TRUE(waitForFollowUp(*r.dlg));
      EXPECT_EQ(r.h.ini(r.h.queryIni.string(), "KXInternal", "ManualUpdate"), c.answer == 3 ? "No" : "Yes");
    }
  }
}

TEST(ConversionRun, SourceBearingTheTargetsNameIsRenamedFirst) {
  Road r;
  r.dlg->SetupParams(r.source.string(), r.source.string(), "");
  r.dlg->ConvertBtn();
  const auto renamed = r.h.path("src.v06");
  EXPECT_TRUE(r.h.box("Conversion Warning!!!") == nullptr);
  EXPECT_EQ(storedVersion(renamed), 6);
  EXPECT_EQ(storedVersion(r.source), 7);  // the fresh container took the old name
  EXPECT_EQ(r.dlg->cSourceDB(), renamed.string());
  // The source data source follows the file to its new name.
  EXPECT_EQ(r.h.databases.sources["KRV-UPD-FROM"].file, renamed.string());
  ASSERT_EQ(r.h.windows.created.size(), 1u);
  ASSERT_NE(r.dlg->sourceConnection(), nullptr);
  EXPECT_EQ(r.dlg->sourceConnection()->readVersion()->version, 6);
}

TEST(ConversionRun, SourceReconnectedAfterTheRenameKeepsTheConfiguredLogin) {
  Road r;
  r.h.env.writeFile("telvaris.ini", "[Update]\nSourceUserID=reader\nSourcePassword=pw-src\n");
  r.dlg->SetupParams(r.source.string(), r.source.string(), "");
  r.dlg->ConvertBtn();
  ASSERT_NE(r.dlg->sourceConnection(), nullptr);
  EXPECT_EQ(r.h.databases.sources["KRV-UPD-FROM"].file, r.h.path("src.v06").string());
  EXPECT_EQ(r.h.databases.sources["KRV-UPD-FROM"].userId, "reader");
  // The first connect checks the source, the second follows it to its new name.
  std::vector<FakeDatabases::Login> source;
  for (const auto& login : r.h.databases.logins)
    if (login.dsn == "KRV-UPD-FROM") source.push_back(login);
  EXPECT_EQ(source, std::vector<FakeDatabases::Login>(2, {"KRV-UPD-FROM", "reader", "pw-src"}));
}

TEST(ConversionRun, RenameNeverReplacesAFileOfTheNewName) {
  Road r;
  r.h.env.writeFile("src.v06", "someone's file");
  r.dlg->SetupParams(r.source.string(), r.source.string(), "");
  r.dlg->ConvertBtn();
  ASSERT_NE(r.h.box("Conversion Problem"), nullptr);
  EXPECT_EQ(r.h.box("Conversion Problem")->text, "Unable to rename source file to <" +
                                                     r.h.path("src.v06").string() +
                                                     ">.  Please delete this file, if it exists, or select a "
                                                     "different name for the converted database.");
  EXPECT_EQ(TempEnv::readFile(r.h.path("src.v06")), "someone's file");
  EXPECT_EQ(storedVersion(r.source), 6);
  EXPECT_TRUE(r.h.windows.created.empty());
  EXPECT_FALSE(r.dlg->findChild<QLineEdit*>("TargetSLE")->isReadOnly());
}

TEST(ConversionRun, MissingContainerStopsTheRun) {
  Road r;
  fs::remove(r.h.path("refdata/ap4_v7.mdb"));
  makeKrvDatabase(r.target, 6);
  r.h.prompter.answer(1);  // Replace
  r.dlg->ConvertBtn();
  const auto& last = r.h.prompter.boxes().back();
  EXPECT_EQ(last.title, "KRV Conversion Error");
  EXPECT_EQ(last.text.rfind("Unable to copy the empty container <", 0), 0u) << last.text;
  EXPECT_EQ(storedVersion(r.target), 6);  // never converted into the old target
  EXPECT_TRUE(r.h.windows.created.empty());
  EXPECT_EQ(r.dlg->message(), "Please enter a name for the converted database and hit the 'Tab' key");
}

TEST(ConversionRun, WindowThatFailedToStartClearsTheFields) {
  Road r;
  r.h.registerV7(true);
  r.dlg->ConvertBtn();
  EXPECT_EQ(r.h.windows.starts, 0);
  EXPECT_EQ(r.dlg->cSourceDB(), "");
  EXPECT_EQ(r.dlg->cTargetDB(), "");
  EXPECT_FALSE(r.dlg->findChild<QLineEdit*>("SourceSLE")->isReadOnly());
  EXPECT_TRUE(r.h.prompter.boxes().empty());
}

TEST(ConversionRun, CommandLineRunReportsTheRealOutcomeAndEnds) {
  struct Case {
    bool pause;
    TransferOutcome outcome;
    int exitCode;
  };
  // A history row that does not say 'Y' is no success, whatever else the
  // record holds; an engine that keeps no history is judged without it.
  for (const auto& c :
       {Case{true, {true, ""}, 0}, Case{true, {true, "=> grp: update failed;\n"}, 1},
        Case{false, {true, ""}, 0}, Case{false, {false, ""}, 1}, Case{false, {true, "", "Y"}, 0},
        Case{false, {true, "", "P"}, 1}, Case{false, {true, "", ""}, 1}}) {
    Road r(c.pause, true);
    r.h.registerV7(false, c.outcome);
    r.dlg->ConvertBtn();
    ASSERT_TRUE(waitForFollowUp(*r.dlg));
    EXPECT_EQ(r.h.exitCodes, std::vector<int>{c.exitCode});
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), r.target.string());
    EXPECT_EQ(r.h.ini(r.h.queryIni.string(), "KXInternal", "VersionOverride"), "No");
    EXPECT_EQ(r.dlg->sourceConnection(), nullptr);  // Exit closed both
    if (c.pause) {
      ASSERT_NE(r.h.box("KRV Database Conversion"), nullptr);
      const auto& text = r.h.box("KRV Database Conversion")->text;
      EXPECT_EQ(text, c.exitCode == 0
                          ? "The database has been successfully converted."
                          : "The database has not been converted successfully.\n\n=> grp: update failed;\n");
    } else {
      EXPECT_EQ(r.h.windows.hides, 1);  // the transfer window stays hidden
      EXPECT_FALSE(r.h.windows.lastPause);
      EXPECT_EQ(r.h.beeps.back(), c.exitCode == 0 ? Beep::Default : Beep::Hand);
      EXPECT_EQ(r.h.reports.size(), c.exitCode == 0 ? 0u : 1u);
      EXPECT_TRUE(r.h.prompter.boxes().empty());
    }
  }
}

TEST(ConversionRun, BatchReplacesWithoutAskingAndStopsInsteadOfWaiting) {
  {
    Road r(false, true);
    makeKrvDatabase(r.target, 6);
    r.dlg->ConvertBtn();
    EXPECT_EQ(r.h.box("Conversion Warning!!!"), nullptr);
    EXPECT_EQ(r.h.windows.args.at(0).mode, 0);
    EXPECT_EQ(storedVersion(r.target), 7);
  }
  {
    Road r(false, true);
    fs::remove(r.source);
    r.dlg->SetupParams(r.source.string(), r.target.string(), "");
    r.dlg->ConvertBtn();
    EXPECT_EQ(r.h.exitCodes, std::vector<int>{2});
    ASSERT_EQ(r.h.reports.size(), 1u);
    EXPECT_EQ(r.h.reports[0],
              "kestrin: conversion stopped: The source database <" + r.source.string() + "> does not exist.");
  }
}

TEST(ConversionRun, FollowUpActsOnlyOnItsOwnTimer) {
  Road r;
  r.h.registerV7(false, {true, ""}, false);
  r.dlg->ConvertBtn();
  QTimerEvent stray(987654);
  QCoreApplication::sendEvent(r.dlg.get(), &stray);
  EXPECT_EQ(r.h.ini("kx_soft.ini", "Kestrin627", "LastDatabase"), "<missing>");
  r.dlg->WakeUp(false);
  r.dlg->WakeUp(false);  // a second wake-up replaces the first timer
  ASSERT_TRUE(waitForFollowUp(*r.dlg));
  EXPECT_EQ(r.h.ini("kx_soft.ini", "Kestrin627", "LastDatabase"), r.target.string());
}

// The SQL limitation window of these tests: answers as told, records its text.
struct FakeSqlWindow final : SqlLimitationWindow {
  int result;
  std::string statement;
  void Show() override {}
  int Result() const override { return result; }
  std::string sSQLstatement() const override { return statement; }
};

TEST(ConversionRun, LimitingConditionFromTheSqlWindowReachesTheTransfer) {
  Road r;
  std::vector<std::string> texts;
  std::vector<Database*> connections;
  int result = 1;
  r.h.registry.registerSqlWindow("AdHocSQLWindow",
                                 [&](MySDIWindow&, Database* source, const std::string& text) {
                                   texts.push_back(text);
                                   connections.push_back(source);
                                   auto w = std::make_unique<FakeSqlWindow>();
                                   w->result = result;
                                   w->statement = "select * from com_el where adm='f'";
                                   return w;
                                 });
  r.dlg->ConstructSQL();
  EXPECT_EQ(texts.at(0), "select * from com_el where");
  EXPECT_EQ(connections.at(0), nullptr);  // no source opened yet
  EXPECT_EQ(r.dlg->cSQL(), "select * from com_el where adm='f'");
  r.dlg->ConvertBtn();
  EXPECT_EQ(r.h.windows.args.at(0).sql, "select * from com_el where adm='f'");
  EXPECT_FALSE(r.h.windows.lastNoCondition);

  // Not while the transfer runs on the source connection.
  r.dlg->ConstructSQL();
  EXPECT_EQ(texts.size(), 1u);
  QElapsedTimer clock;
  clock.start();
  while (r.dlg->isWaitingForFollowUp() && clock.elapsed() < test::kSafetyStopMs)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  ASSERT_FALSE(r.dlg->TransferRunning()) << test::safetyStopped("the run did not end");

  // After the run (which let go of its condition) on the open source.
  r.dlg->ConstructSQL();
  EXPECT_EQ(texts.at(1), "select * from com_el where");
  EXPECT_NE(connections.at(1), nullptr);
  result = 0;  // a cancelled window clears the condition
  r.dlg->ConstructSQL();
  EXPECT_EQ(texts.at(2), "select * from com_el where adm='f'");
  EXPECT_EQ(r.dlg->cSQL(), "");
}

TEST(ConversionRun, CopyDeleteTables) {
  Harness h("[Kestrin627]\nIncludeDeleteTables=Yes\n");
  makeKrvDatabase(h.path("src.mdb"), 6);
  makeKrvDatabase(h.path("refdata/zor4_v7.mdb"), 7);
  auto dlg = h.dialog();
  dlg->SetupParams(h.path("src.mdb").string(), h.path("dst.mdb").string(), "");
  dlg->OnlyUpdateDeletes();
  // The fake connections cannot reach across files: the failure path shows.
  ASSERT_NE(h.box("Delete Table Error"), nullptr);
  EXPECT_EQ(h.box("Delete Table Error")->text,
            "Cannot delete ntc_del table data; sql: delete * from ntc_del");
  EXPECT_EQ(dlg->message(), "Delete Tables have not been updated.");
  EXPECT_EQ(storedVersion(h.path("dst.mdb")), 7);  // the zor4_v7 container
}

// A container that cannot be copied (the reference folder lacks it) is
// reported, and the preparation goes on with the target as it is.
TEST(ConversionRun, CopyDeleteTablesGoesOnWhenTheContainerCannotBeCopied) {
  Harness h("[Kestrin627]\nIncludeDeleteTables=Yes\n");
  makeKrvDatabase(h.path("src.mdb"), 6);
  makeKrvDatabase(h.path("dst.mdb"), 6);
  auto dlg = h.dialog();
  dlg->SetupParams(h.path("src.mdb").string(), h.path("dst.mdb").string(), "");
  h.prompter.answer(1);  // Replace
  dlg->OnlyUpdateDeletes();
  const auto titles = h.titles();
  const auto copyBox = std::find(titles.begin(), titles.end(), "KRV Conversion Error");
  ASSERT_NE(copyBox, titles.end());
  EXPECT_NE(std::find(copyBox, titles.end(), "Delete Table Error"), titles.end());
  EXPECT_EQ(dlg->message(), "Delete Tables have not been updated.");
  EXPECT_EQ(storedVersion(h.path("dst.mdb")), 6);  // nothing was copied over it
}

}  // namespace
}  // namespace kx::test
