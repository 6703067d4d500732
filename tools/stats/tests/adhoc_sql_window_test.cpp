// The ad-hoc SQL window offscreen, on a SQLite database reached through the
// driver manager.

#include "tools/adhoc_sql_window.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QApplication>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <filesystem>

#include "common/prompt.h"
#include "common/roles.h"
#include "connect_trace.h"
#include "kx/plain_folder.h"
#include "kx/save_dialog.h"
#include "kx/temp_env.h"
#include "kx/text_fit.h"
#include "platform/sql/driver_setup.h"
#include "platform/sql/odbc.h"
#include "platform/win/sound.h"

namespace kx {
namespace {

QApplication& app() {
  static int argc = 1;
  static char name[] = "adhoc_test";
  static char* argv[] = {name, nullptr};
  static auto* a = new QApplication(argc, argv);
  return *a;
}

struct PointerOwner final : QWidget, Owner, SetPointerRole {
  void SetPointer(std::optional<int> p) override { calls.push_back(p); }
  std::vector<std::optional<int>> calls;
};

struct Env {
  struct AppFirst {
    AppFirst() { app(); }
  } appFirst;  // widgets need the application object
  // The driver manager keeps the first ODBC folders of a process: one
  // scratch environment serves every test of this program.
  static test::TempEnv& sharedEnv() { return test::processTempEnv(); }
  test::TempEnv& env = sharedEnv();
  ScriptedPrompter prompter;
  win::RecordingSound sound;
  PointerOwner owner;
  sql::Connection connection;

  // With cd32 the window's own data source "KRV-CD32" names the database,
  // else a file that does not exist.
  explicit Env(bool cd32 = false) {
    sql::ensureDriverRegistered();
    const auto file = env.root() / "krv.mdb";
    std::filesystem::remove(file);
    sql::registerSqliteDataSource("KRV-CD32", (cd32 ? file : env.root() / "missing" / "none.mdb").string(),
                                  true);
    sqlite3* db = nullptr;
    sqlite3_open(file.c_str(), &db);
    sqlite3_exec(db,
                 "create table com_el (ntc_id integer, adm text); create table MSysObjects (id integer);"
                 "create table msys (id integer); create table ant (ntc_id integer, ant_type text);",
                 nullptr, nullptr, nullptr);
    sqlite3_close(db);
    sql::registerSqliteDataSource("KRV-UPD-FROM", file.string(), true);
    connection.connect("KRV-UPD-FROM", "Admin", "");
  }
};

std::vector<std::string> items(QListWidget* list) {
  std::vector<std::string> out;
  for (int i = 0; i < list->count(); ++i) out.push_back(list->item(i)->text().toStdString());
  return out;
}

TEST(AdHocSQLWindow, ShowsTheUtilitysConditionAndHandsItBack) {
  Env e;
  ASSERT_TRUE(e.connection.isConnected());
  AdHocSQLWindow w(&e.owner, &e.owner, &e.connection, "select * from com_el where");
  EXPECT_EQ(w.windowTitle(), "  Ad Hoc SQL Query Statement Processor");
  EXPECT_EQ(w.EditStatus(), 0);
  EXPECT_EQ(items(w.tableList()), (std::vector<std::string>{"ant", "com_el"}));  // no system tables
  EXPECT_EQ(items(w.columnList()), (std::vector<std::string>{"ant_type", "ntc_id"}));
  const auto* document = w.statementArea()->document();
  ASSERT_EQ(document->blockCount(), 3);
  EXPECT_EQ(document->findBlockByNumber(0).text(), "select * ");
  EXPECT_EQ(document->findBlockByNumber(1).text(), "from com_el ");
  EXPECT_EQ(document->findBlockByNumber(2).text(), "where");
  EXPECT_EQ(w.statementArea()->textCursor().position(), 9);  // after "select * "
  EXPECT_EQ(e.owner.calls.size(), 1u);                       // the owner restores its own pointer
  EXPECT_TRUE(e.prompter.boxes().empty());

  w.ExecuteButton();
  EXPECT_EQ(w.Result(), 1);
  EXPECT_EQ(w.sSQLstatement(), "select * from com_el where");
  EXPECT_TRUE(e.connection.isConnected());  // the caller's connection stays open
}

// The window at its default size: every text fits its control and no two
// controls answer the same Alt key.
TEST(AdHocSQLWindow, EveryTextFitsItsControl) {
  Env e;
  AdHocSQLWindow w(&e.owner, &e.owner, &e.connection, "select * from com_el where");
  w.show();
  QApplication::processEvents();
  const auto faults = test::textThatDoesNotFit(w);
  EXPECT_TRUE(faults.empty()) << faults.front();
  const auto keys = test::sharedMnemonics(w);
  EXPECT_TRUE(keys.empty()) << keys.front();
}

TEST(AdHocSQLWindow, CancelGivesNothingBack) {
  Env e;
  AdHocSQLWindow w(&e.owner, &e.owner, &e.connection, "select * from com_el where");
  w.CancelButton();
  EXPECT_EQ(w.Result(), 0);
  EXPECT_EQ(w.sSQLstatement(), "");
}

TEST(AdHocSQLWindow, WithoutConnectionFallsBackToItsDataSource) {
  Env e;
  AdHocSQLWindow missing(&e.owner, &e.owner, nullptr, "");
  ASSERT_EQ(e.prompter.boxes().size(), 2u);
  EXPECT_EQ(e.prompter.boxes()[0].title, "AdHocSQL Request");
  EXPECT_EQ(e.prompter.boxes()[0].text, "No database is currently open; using last-accessed KRV database...");
  EXPECT_EQ(e.prompter.boxes()[1].title, "ODBC Connect Error!");
  EXPECT_EQ(e.prompter.boxes()[1].text,
            "Cannot connect to ODBC source [ KRV-CD32 (MDB) ].  Please check your ODBC setup!");
  EXPECT_EQ(missing.EditStatus(), 2);
  EXPECT_EQ(missing.Result(), 0);
  missing.Show();  // returns at once
  ASSERT_FALSE(e.sound.calls().empty());
  EXPECT_EQ(e.sound.calls().back().type, win::kBeepHand);
  EXPECT_EQ(e.owner.calls.size(), 1u);  // the owner's pointer is given back all the same
}

TEST(AdHocSQLWindow, WithoutConnectionOpensItsOwn) {
  Env e(true);
  AdHocSQLWindow own(&e.owner, &e.owner, nullptr, "");
  EXPECT_EQ(own.EditStatus(), 1);
  EXPECT_EQ(items(own.tableList()).size(), 2u);
  own.ExecuteButton();
  EXPECT_EQ(own.sSQLstatement(), "select from where order by ");
}

TEST(AdHocSQLWindow, ItsOwnConnectionUsesTheLoginOfKxSoftIni) {
  Env e(true);
  using Login = test::ConnectTrace::Login;
  const auto ini = e.env.windir() / "kx_soft.ini";
  for (const auto& [settings, expected] : std::vector<std::pair<std::string, Login>>{
           {"", {"Admin", 0}}, {"[Global]\nCD32UserID=viewer\nCD32Password=pw32\n", {"viewer", 4}}}) {
    SCOPED_TRACE(settings);
    e.env.writeFile("windows/kx_soft.ini", settings);
    test::ConnectTrace trace;
    AdHocSQLWindow own(&e.owner, &e.owner, nullptr, "");
    EXPECT_EQ(own.EditStatus(), 1);
    EXPECT_EQ(trace.logins(), std::vector<Login>{expected});
  }
  std::filesystem::remove(ini);
}

TEST(AdHocSQLWindow, DoubleClickInsertsWithTheLinesSeparator) {
  Env e;
  AdHocSQLWindow w(&e.owner, &e.owner, &e.connection, "select ntc_id from com_el where", true);
  auto* area = w.statementArea();
  const auto caretAt = [area](int position) {
    auto cursor = area->textCursor();
    cursor.setPosition(position);
    area->setTextCursor(cursor);
  };
  area->setPlainText("select ntc_id\nwhere ");
  caretAt(13);  // end of "select ntc_id": column 13 > 8
  w.columnList()->setCurrentRow(0);
  w.ListBoxClick(w.columnList());
  EXPECT_EQ(w.statementText(), "select ntc_id, ant_type\nwhere ");
  caretAt(static_cast<int>(w.statementText().size()));
  w.setQualified(true);
  w.ListBoxClick(w.columnList());
  EXPECT_EQ(w.statementText(), "select ntc_id, ant_type\nwhere ant.ant_type");
}

TEST(AdHocSQLWindow, SaveRecallClear) {
  Env e;
  AdHocSQLWindow w(&e.owner, &e.owner, &e.connection, "select  *   from com_el");
  const test::PlainFolder folder;  // a dot in the path would keep ".SQL" from being added
  const auto target = (folder.path() / "cond").string();
  e.prompter.answer(kAnswerOk, target);
  EXPECT_EQ(w.SaveButton(), target + ".SQL");
  EXPECT_EQ(test::TempEnv::readFile(target + ".SQL"), "select * \nfrom com_el");  // line breaks kept
  EXPECT_EQ(e.prompter.boxes().back().title, "SaveButton Method trace");

  w.ClearButton();
  EXPECT_EQ(w.statementText(), " ");
  e.prompter.answer(kAnswerOk, target + ".SQL");
  w.RecallButton();
  EXPECT_EQ(w.statementText(), "select * \nfrom com_el");

  // A file saved in the Windows code page keeps its accented letters; one in
  // UTF-8 (with or without a byte-order mark) stays as it is.
  const struct {
    const char* name;
    std::string bytes;
  } saved[] = {
      {"cp1252.sql", "select * from com_el where sat_name = 'Z\xDCRICH \x96 S\xE8TE'"},
      {"utf8.sql", "select * from com_el where sat_name = 'Z\u00dcRICH \u2013 S\u00e8TE'"},
      {"bom.sql", "\xEF\xBB\xBFselect * from com_el where sat_name = 'Z\u00dcRICH \u2013 S\u00e8TE'"},
  };
  for (const auto& file : saved) {
    e.prompter.answer(kAnswerOk, e.env.writeFile(file.name, file.bytes).string());
    EXPECT_EQ(w.RecallButton(), "select * from com_el where sat_name = 'Z\u00dcRICH \u2013 S\u00e8TE'")
        << file.name;
    EXPECT_EQ(w.statementText(), "select * from com_el where sat_name = 'Z\u00dcRICH \u2013 S\u00e8TE'")
        << file.name;
  }

  e.prompter.answer(kAnswerOk, (e.env.root() / "none.sql").string());
  w.RecallButton();  // an unreadable file keeps the statement
  EXPECT_EQ(w.statementText(), "select * from com_el where sat_name = 'Z\u00dcRICH \u2013 S\u00e8TE'");
  EXPECT_EQ(e.prompter.boxes().back().title, "File Open Error");
}

// Save asks before it replaces a file that exists: its save dialog does.
TEST(AdHocSQLWindow, SaveAsksBeforeReplacingAFile) {
  Env e;
  AdHocSQLWindow w(&e.owner, &e.owner, &e.connection, "select * from com_el");
  EXPECT_EQ(test::saveDialogConfirmsOverwrite([&] { w.SaveButton(); }), true);
}

}  // namespace
}  // namespace kx
