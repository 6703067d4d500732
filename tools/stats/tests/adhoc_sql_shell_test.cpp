// The shell's ad-hoc SQL window: what it runs, what it refuses, its answers
// to the host and its statement templates.

#include "tools/adhoc_sql_shell.h"

#include <gtest/gtest.h>

#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTextBlock>
#include <functional>

#include "inspection_env.h"

namespace kx {
namespace {

// Each test gets a fresh "shell.mdb" with two grp rows, both with intorg 0, registered as a data
// source and connected as Admin with an empty password. Row counts read from the file therefore
// start at 2.
struct ShellEnv : test::InspectionEnv {
  test::Host host;
  sql::Connection connection;
  std::filesystem::path file;

  ShellEnv() {
    file = database("shell.mdb",
                    "create table grp (grp_id integer, intorg integer); insert into grp values (1, 0);"
                    "insert into grp values (2, 0);");
    registerSource("KRV-TEST-SHELL", file);
    connection.connect("KRV-TEST-SHELL", "Admin", "");
  }
};

// A yes to viewing the results gives Result 1 and a no gives 0. ResultSQLString holds the two-line
// statement folded onto one line.
TEST(AdHocSQL4Shell, PlainSelectRunsAndOffersTheResults) {
  ShellEnv e;
  AdHocSQL4Shell w(&e.host, &e.host, &e.connection, "SELECT *\nFROM grp", true);
  e.prompter.answer(kAnswerYes);
  w.ExecuteButton();
  EXPECT_EQ(w.Result(), 1);
  EXPECT_EQ(w.ResultSQLString(), "SELECT * FROM grp");
  ASSERT_EQ(e.prompter.boxes().size(), 1u);
  EXPECT_EQ(e.prompter.boxes()[0].title, "Ad Hoc SQL");
  EXPECT_EQ(e.prompter.boxes()[0].text,
            "Statement successfully executed.\nWould you like to view the results?");
  EXPECT_TRUE(e.connection.isConnected());  // Execute leaves the host's connection open

  AdHocSQL4Shell no(&e.host, &e.host, &e.connection, "select grp_id from grp", true);
  e.prompter.answer(kAnswerNo);
  no.ExecuteButton();
  EXPECT_EQ(no.Result(), 0);
}

// All three statements, two of which begin with select, get the same warning. The file's count
// staying at 2 shows that nothing ran.
TEST(AdHocSQL4Shell, OnlySelectsUntilUpdatesAreEnabled) {
  const char* const refused[] = {"DELETE FROM grp", "select * into t2 from grp", "select intorg from grp"};
  for (const char* statement : refused) {
    ShellEnv e;
    AdHocSQL4Shell w(&e.host, &e.host, &e.connection, statement, true);
    w.ExecuteButton();
    ASSERT_EQ(e.prompter.boxes().size(), 1u) << statement;
    EXPECT_EQ(e.prompter.boxes()[0].kind, BoxKind::Warning);
    EXPECT_EQ(e.prompter.boxes()[0].title, "Adhoc Query Error");
    EXPECT_EQ(e.prompter.boxes()[0].text,
              "Sorry, you can only process SELECT statements with the Telvaris Adhoc Query facility.");
    EXPECT_EQ(w.Result(), 0);
    EXPECT_EQ(test::sqliteScalar(e.file, "select count(*) from grp"), 2);
  }
}

// UpdateButton changes the title and builds the template menu. After the delete runs, a yes to
// another query gives Result 2, and one of the two rows is gone.
TEST(AdHocSQL4Shell, IconEnablesUpdatesAndTheTemplateMenu) {
  ShellEnv e;
  AdHocSQL4Shell w(&e.host, &e.host, &e.connection, "DELETE FROM grp where grp_id = 1", true);
  w.UpdateButton();
  EXPECT_EQ(w.windowTitle(), "Ad Hoc SQL Query Statement Processor (Update SQL enabled)");
  ASSERT_NE(w.updateMenu(), nullptr);
  e.prompter.answer(kAnswerYes);
  w.ExecuteButton();
  EXPECT_EQ(w.Result(), 2);
  EXPECT_EQ(e.prompter.boxes().back().text,
            "Statement was successfully executed.\nWould you like to do another query?");
  EXPECT_EQ(test::sqliteScalar(e.file, "select count(*) from grp"), 1);
}

// Enabling from the host keeps the plain caption with its two leading blanks. With auto-commit
// off, both rows still read intorg 5 after the disconnect, so the window committed the update
// itself.
TEST(AdHocSQL4Shell, HostEnablingKeepsCaptionAndCommitsOnAManualTransaction) {
  ShellEnv e;
  e.connection.setAutoCommit(false);
  AdHocSQL4Shell w(&e.host, &e.host, &e.connection, "update grp set intorg = 5", true);
  w.EnableUpdateMenu();
  EXPECT_EQ(w.windowTitle(), "  Ad Hoc SQL Query Statement Processor");
  e.prompter.answer(kAnswerNo);
  w.ExecuteButton();
  EXPECT_EQ(w.Result(), 0);
  e.connection.disconnect();  // the change survives the end of the connection
  EXPECT_EQ(test::sqliteScalar(e.file, "select count(*) from grp where intorg = 5"), 2);
}

// A failing statement gives two boxes: the driver's error, titled by its SQLSTATE, then the
// statement itself. The text stays in the editor and the pointer returns to an arrow.
TEST(AdHocSQL4Shell, FailedStatementKeepsTheWindowOpen) {
  ShellEnv e;
  AdHocSQL4Shell w(&e.host, &e.host, &e.connection, "select * from nosuch", true);
  w.ExecuteButton();
  ASSERT_EQ(e.prompter.boxes().size(), 2u);
  EXPECT_EQ(e.prompter.boxes()[0].title.substr(0, 5), "S0002");
  EXPECT_EQ(e.prompter.boxes()[1].title, "Problem With the following SQL...");
  EXPECT_EQ(e.prompter.boxes()[1].text, "select * from nosuch");
  EXPECT_EQ(w.statementText(), "select * from nosuch");
  EXPECT_TRUE(e.host.cursor().shape() == Qt::ArrowCursor);

  w.CancelButton();  // Cancel ends the host's connection as well
  EXPECT_EQ(w.Result(), 0);
  EXPECT_FALSE(e.connection.isConnected());
}

// Access SQL as a person types it runs from the window: joins in
// parentheses, a date joined to text, UNION and ^.
TEST(AdHocSQL4Shell, AccessSqlAsTypedRuns) {
  ShellEnv e;
  const auto file =
      e.database("typed.mdb",
                 "create table notice (ntc_id integer, d_rcv timestamp);"
                 "insert into notice values (1, '2024-01-15 00:00:00'), (2, '2024-01-15 10:30:00');"
                 "create table grp (grp_id integer, ntc_id integer); insert into grp values (10, 1);"
                 "create table gpub (grp_id integer, pub_no integer); insert into gpub values (10, 100);");
  e.registerSource("KRV-TEST-TYPED", file);
  sql::Connection typed;
  ASSERT_TRUE(typed.connect("KRV-TEST-TYPED", "Admin", ""));
  // Each case pairs a statement with its expected rows, with fields joined by "|" and a null shown
  // as "<null>". A date at midnight prints without its time.
  const std::pair<const char*, std::vector<std::string>> cases[] = {
      {"SELECT n.ntc_id, p.pub_no\nFROM (notice n LEFT JOIN grp g ON n.ntc_id = g.ntc_id)\n"
       "LEFT JOIN gpub p ON g.grp_id = p.grp_id ORDER BY n.ntc_id",
       {"1|100", "2|<null>"}},
      {"select 'Rcv ' & d_rcv from notice order by ntc_id", {"Rcv 1/15/2024", "Rcv 1/15/2024 10:30:00 AM"}},
      {"select ntc_id from notice where d_rcv like '*2024 *AM'\nunion select 2^3 from grp order by 1",
       {"2", "8"}},
  };
  for (const auto& [text, expected] : cases) {
    SCOPED_TRACE(text);
    AdHocSQL4Shell w(&e.host, &e.host, &typed, text, true);
    e.prompter.answer(kAnswerYes);
    w.ExecuteButton();
    EXPECT_EQ(w.Result(), 1);
    ASSERT_FALSE(e.prompter.boxes().empty());
    EXPECT_EQ(e.prompter.boxes().back().text,
              "Statement successfully executed.\nWould you like to view the results?");
    // The statement the window hands back gives Jet's rows.
    sql::Select s(typed, w.ResultSQLString());
    ASSERT_TRUE(s.execute()) << s.status().describe();
    std::vector<std::string> rows;
    while (s.fetch()) {
      std::string row;
      for (std::size_t i = 1; i <= s.fieldCount(); ++i)
        row += (i > 1 ? "|" : "") + (s.field(i).isNull() ? std::string("<null>") : s.field(i).asText());
      rows.push_back(row);
    }
    EXPECT_EQ(rows, expected);
  }
}

// Escape and the close box end the window as Cancel does: result 0 and the
// host's connection disconnected.
TEST(AdHocSQL4Shell, EscapeAndTheCloseBoxAreCancel) {
  const std::pair<const char*, std::function<void(AdHocSQL4Shell&)>> ways[] = {
      {"Cancel", [](AdHocSQL4Shell& w) { w.findChild<QPushButton*>("CANCELBUTTON")->click(); }},
      {"Escape", [](AdHocSQL4Shell& w) { QTest::keyClick(&w, Qt::Key_Escape); }},
      {"close box", [](AdHocSQL4Shell& w) { w.close(); }},
  };
  // Each way gets a fresh environment, so the disconnect made by one cannot affect the next.
  for (const auto& [way, act] : ways) {
    SCOPED_TRACE(way);
    ShellEnv e;
    AdHocSQL4Shell w(&e.host, &e.host, &e.connection, "select * from grp", true);
    // The window is shown first so that the click, the key and close act on a visible window.
    w.show();
    act(w);
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(w.Result(), 0);
    EXPECT_FALSE(e.connection.isConnected());
  }
}

// Each template replaces the whole text. After the drop template the caret sits at 22, the end of
// its text. The create-table template has five lines, the fourth empty.
TEST(AdHocSQL4Shell, TemplatesReplaceTheText) {
  ShellEnv e;
  AdHocSQL4Shell w(&e.host, &e.host, &e.connection, "select 1", true);
  w.UpdateButton();
  w.updateMenu()->item("Drop Template")->trigger();
  EXPECT_EQ(w.statementText(), "DROP TABLE/INDEX  name");
  EXPECT_EQ(w.statementArea()->textCursor().position(), 22);
  w.updateMenu()->item("Create Table Template")->trigger();
  const auto* document = w.statementArea()->document();
  ASSERT_EQ(document->blockCount(), 5);
  EXPECT_EQ(document->findBlockByNumber(3).text(), "");
  EXPECT_EQ(w.statementArea()->textCursor().position(), 13);  // after "CREATE TABLE "
  w.updateMenu()->item("Insert Template")->trigger();
  EXPECT_EQ(w.statementText(), "INSERT INTO \n(SELECT \nFROM \nWHERE \nORDER BY   )");
  // sqlTemplate returns the raw template with CRLF line ends, while the editor's text reads with
  // plain newlines.
  EXPECT_EQ(sqlTemplate(2), "SELECT \r\nFROM \r\nWHERE \r\nGROUP BY \r\nHAVING \r\nORDER BY ");
  EXPECT_EQ(w.updateMenu()->actions().size(), 11);  // nine items, two separators
}

}  // namespace
}  // namespace kx
