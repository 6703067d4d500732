// The statistics window on generated and crafted databases: counts against
// counts taken directly from the file, notice mode, stopping, printing and the
// network finder.

#include "tools/krv_statistics.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPrinter>
#include <QPushButton>
#include <QStyle>
#include <QTest>
#include <QTimer>
#include <functional>
#include <set>

#include "common/better_controls.h"
#include "common/message_pump.h"
#include "connect_trace.h"
#include "inspection_env.h"
#include "kx/small_disk.h"
#include "kx/text_fit.h"
#include "layout/fixture_builder.h"
#include "platform/sql/driver_setup.h"
#include "tools/popup_list.h"
#include "tools/stats_items.h"
#include "tools/table_formatting.h"

namespace kx {
namespace {

using test::sqliteExec;
using test::sqliteHasTable;
using test::sqliteScalar;

// Stands in for the shell window as the window's owner and hands over whatever printer it holds.
// The pointer starts null; a test that prints points it at a QPrinter of its own, which must
// outlive every print the window makes.
struct PrintingHost final : QWidget, Owner, ShellPrinterRole {
  QPrinter* ShellPrinter() override { return printer; }
  QPrinter* printer = nullptr;
};

// Turns a label's text into a std::string, so counters and the status line can be compared with
// plain string literals.
std::string text(const QLabel* label) { return label->text().toStdString(); }

// A crafted notice database: notices with and without groups, satellites for
// the finder.
std::string craftedSql() {
  // Seven com_el rows (123456, 123457, 200, 300, 400, 1501, 1502), so a whole-database COM_EL
  // count is 7. grp holds groups 10, 11 and 12, plus 1503 groups for 1502 and 1501 for 1501: 3 +
  // 1503 + 1501 = 3007. Notice 123456 owns groups 10 and 11, which carry 2 + 1 = 3 assignments and
  // one emission. Notice 300 owns no group. sat_name compares without case, and the version row's
  // comment has spaces around it and mixed case.
  std::string sql =
      "create table com_el (ntc_id integer, sat_name text collate nocase, ntf_rsn text, ntc_type text,"
      " stn_name text, long_nom real, plan_id text);"
      "create table grp (grp_id integer, ntc_id integer);"
      "create table assgn (grp_id integer, freq real);"
      "create table emiss (grp_id integer);"
      "create table krv_ooak (version_no integer, version_no_sub integer, d_version timestamp, d_update "
      "timestamp,"
      " comment text);"
      "insert into krv_ooak values (7, 0, '2024-03-01 00:00:00', '2025-06-30 10:11:12', '  user:Operator ');"
      "insert into com_el values (123456, 'ASTRA', 'N', 'G', '', 19.2, '');"
      "insert into com_el values (123457, 'ASTRA', 'X', 'S', '  GOONHILLY  ', null, '');"
      "insert into com_el values (200, 'O''NEIL', 'B', 'N', '', null, '30_2');"
      "insert into com_el values (300, 'EMPTY', 'F', 'Q', 'Q1', null, '30B1');"
      "insert into com_el values (400, '', 'U', 'T', 'x', null, '');"
      "insert into grp values (10, 123456); insert into grp values (11, 123456); insert into grp values (12, "
      "200);"
      "insert into assgn values (10, 1.0); insert into assgn values (10, 2.0); insert into assgn values (11, "
      "3.0);"
      "insert into assgn values (12, 4.0); insert into emiss values (11);";
  // Notice 1501 with exactly 1501 groups, notice 1502 with 1503 groups; one
  // assignment per group.
  sql +=
      "with recursive n(i) as (select 1 union all select i + 1 from n where i < 1503)"
      " insert into grp select 100000 + i, 1502 from n;"
      "with recursive n(i) as (select 1 union all select i + 1 from n where i < 1501)"
      " insert into grp select 200000 + i, 1501 from n;"
      "insert into assgn select grp_id, 0 from grp where ntc_id in (1501, 1502);"
      "insert into com_el values (1501, 'MANY', 'N', 'N', '', null, '');"
      "insert into com_el values (1502, 'MANY', 'N', 'N', '', null, '');";
  // The whole script goes to sqliteExec in one call, so the tables and rows have to come in the
  // order above.
  return sql;
}

// One database per fixture. database() deletes stats.mdb in the shared root before it writes, so
// every StatsEnv starts from only the given SQL, even though every fixture uses the same file and
// data source name.
struct StatsEnv : test::InspectionEnv {
  PrintingHost host;
  // The host's own connection. Windows built from it get it by pointer, and several tests check
  // that it is still open after the window is stopped or closed.
  sql::Connection connection;
  std::filesystem::path file;

  // By default this is the crafted notice database. Tests that need a broken or empty schema pass
  // a smaller script instead.
  explicit StatsEnv(const std::string& sql = craftedSql()) {
    file = database("stats.mdb", sql);
    registerSource("KRV-TEST-STATS", file);
    // The file has to exist and be registered under the data source before this connect. The user
    // is Admin and the password is empty.
    connection.connect("KRV-TEST-STATS", "Admin", "");
  }
};

// Finds an item by its box name with a linear search. An unknown name throws out_of_range carrying
// that name, so a misspelt name fails the test instead of indexing past kStatsItems.
std::size_t itemIndex(std::string_view name) {
  for (std::size_t i = 0; i < kStatsItems.size(); ++i)
    if (kStatsItems[i].name == name) return i;
  throw std::out_of_range(std::string(name));
}

// SetupNtcID toggles the notice controls, so it is called only while they are hidden. Showing them
// raises an explanation box titled "Statistics for a single network", which is why notice-mode
// tests expect one box even when nothing goes wrong.
void setNotice(KRVStatistics& w, test::InspectionEnv& e, const std::string& id) {
  if (w.noticeEdit()->isHidden()) {
    w.SetupNtcID();
    EXPECT_EQ(e.prompter.boxes().back().title, "Statistics for a single network");
  }
  // The text is set directly, so it does not pass through the edit's digits-only key filter
  // (checked by NoticeEditTakesDigitsOnly).
  w.noticeEdit()->setText(QString::fromStdString(id));
}

// The table must hold 68 entries, each with its own box name and its own counter name.
TEST(StatsItems, FormTableHoldsEveryItemOnce) {
  EXPECT_EQ(kStatsItems.size(), 68u);
  std::set<std::string_view> boxes, counters;
  for (const auto& item : kStatsItems) {
    boxes.insert(item.name);
    counters.insert(item.counterName);
    // This works both ways: an item has the T rule exactly when it sits in the NetworksByType
    // group.
    EXPECT_EQ(item.rule == CountRule::T, item.group == StatsGroup::NetworksByType) << item.name;
  }
  EXPECT_EQ(boxes.size(), 68u);
  EXPECT_EQ(counters.size(), 68u);
  // CB_AP302 counts com_el rows under a condition on both ntf_rsn and plan_id. Only notice 200 of
  // the crafted data matches it.
  EXPECT_EQ(countedTable(kStatsItems[itemIndex("CB_AP302")]), "com_el");
  EXPECT_EQ(kStatsItems[itemIndex("CB_AP302")].condition, "ntf_rsn='B' and plan_id='30_2'");
  EXPECT_EQ(kStatsItems[itemIndex("CB_MASK_INFO")].rule, CountRule::W);
}

// Handed a path, the window registers its own read-only data source, KRV-STATS, for that file.
// Cancel then closes the connection it opened.
TEST(KRVStatistics, FromAPathOpensItsOwnReadOnlySourceAndClosesIt) {
  StatsEnv e;
  KRVStatistics w(&e.host, e.file.string());
  ASSERT_FALSE(w.InitError);
  EXPECT_TRUE(sql::dataSourceReadOnly("KRV-STATS"));
  EXPECT_EQ(sql::dataSourceDatabase("KRV-STATS"), e.file.string());
  EXPECT_EQ(w.windowTitle().toStdString(), "KRV Database Statistics:  " + e.file.string() + " (SQLite)");
  EXPECT_EQ(w.versionField("VERSIONNO")->text(), "7");
  // A sub-version of 0 is shown as blanks, not as "0".
  EXPECT_EQ(w.versionField("VERSIONSUBNO")->text(), "");  // 0 shows as blanks
  // Both dates in the process's one date format.
  const std::string format = processDateFormat();
  // The date format belongs to the whole process and the fields are filled when a window is built.
  // So the format is switched before the second window (which shares w's connection) is built, and
  // put back afterwards, so later tests see what they expect.
  setProcessDateFormat("dd/mm/yyyy");
  {
    KRVStatistics dated(&e.host, w.connection());
    EXPECT_EQ(dated.versionField("VERSIONDATE")->text(), "01/03/2024");
    EXPECT_EQ(dated.versionField("MODDATE")->text(), "30/06/2025");
  }
  setProcessDateFormat(format);
  // The stored comment "  user:Operator " comes out trimmed and in lower case.
  EXPECT_EQ(w.versionField("COMMENTS")->text(), "user:operator");
  // execute returns false because the data source refuses the delete.
  EXPECT_FALSE(w.connection()->execute("delete from com_el"));  // read-only for real

  // Straight after opening, exactly seven boxes are checked and every counter is blank.
  std::vector<std::string> checked;
  for (const auto& item : kStatsItems) {
    if (w.checkBox(std::string(item.name))->isChecked()) checked.emplace_back(item.name);
    EXPECT_EQ(text(w.counter(std::string(item.counterName))), "");
  }
  EXPECT_THAT(checked, ::testing::ElementsAre("CB_COM_EL", "CB_GEO", "CB_NON_GEO", "CB_E_STN", "CB_GRP",
                                              "CB_ASSGN", "CB_EMISS"));
  EXPECT_TRUE(e.prompter.boxes().empty());
  // The connection() pointer may be null once the window has closed its own source; the && guard
  // allows for that.
  w.CancelButton();
  EXPECT_FALSE(w.connection() && w.connection()->isConnected());
}

// The login in kx_soft.ini is used for the window's own source. The trace is made after StatsEnv
// connected as Admin, so it records only the window's connect: user viewer, and 4 for the four
// characters of pw32.
TEST(KRVStatistics, ItsOwnSourceIsOpenedWithTheLoginOfKxSoftIni) {
  StatsEnv e;
  e.env.writeFile("windows/kx_soft.ini", "[Global]\nCD32UserID=viewer\nCD32Password=pw32\n");
  {
    test::ConnectTrace trace;
    KRVStatistics w(&e.host, e.file.string());
    EXPECT_FALSE(w.InitError);
    EXPECT_EQ(trace.logins(), (std::vector<test::ConnectTrace::Login>{{"viewer", 4}}));
  }
  // The scratch environment lasts for the whole program, so the ini file is deleted to keep later
  // windows from taking this login.
  std::filesystem::remove(e.env.windir() / "kx_soft.ini");
}

TEST(KRVStatistics, RefusesWhatIsNeitherConnectionNorPathAndReportsAFailedConnect) {
  StatsEnv e;
  // An empty Database is neither a connection nor a path. The result is one error box, the bare
  // caption, counters showing their "00000000" placeholder and the initial status text.
  KRVStatistics none(&e.host, KRVStatistics::Database{});
  EXPECT_TRUE(none.InitError);
  ASSERT_EQ(e.titles(), std::vector<std::string>{"KRVStatistics Utility Error"});
  EXPECT_EQ(none.windowTitle(), "KRV Database Statistics");
  EXPECT_EQ(text(none.counter("CNT_COM_EL")), "00000000");
  EXPECT_EQ(text(none.statusLine()), "  Status info");
  none.CancelButton();  // closing without a connection is harmless

  // The path lies in a folder that does not exist. The failed connect sets InitError but adds no
  // box, so the count stays at the one box from above.
  KRVStatistics missing(&e.host, (e.env.root() / "no" / "such.mdb").string());
  EXPECT_TRUE(missing.InitError);
  EXPECT_EQ(e.prompter.boxes().size(), 1u);  // no box of its own for a failed connection
}

// Each file is refused with a box whose text names why. The sample Access file is tried only when
// KX_ACCESS_TESTDATA names a folder that holds nwind.mdb.
TEST(KRVStatistics, AFileThatIsNoNoticeDatabaseIsRefusedWithTheReason) {
  StatsEnv e;
  struct Case {
    std::string name;
    std::string bytes;
    const char* reason;
  };
  std::vector<Case> cases = {{"notes.mdb", "These are notes.\n", "neither an Access database"}};
  const std::filesystem::path data = KX_ACCESS_TESTDATA;
  if (!data.empty() && std::filesystem::exists(data / "nwind.mdb"))
    cases.push_back({"nwind.mdb", test::TempEnv::readFile(data / "nwind.mdb"), "not a KRV database"});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto file = e.env.writeFile(c.name, c.bytes);
    KRVStatistics w(&e.host, file.string());
    EXPECT_TRUE(w.InitError);
    ASSERT_FALSE(e.prompter.boxes().empty());
    EXPECT_EQ(e.prompter.boxes().back().title, "KRVStatistics Utility Error");
    EXPECT_NE(e.prompter.boxes().back().text.find(c.reason), std::string::npos)
        << e.prompter.boxes().back().text;
    // A refused file must be left byte for byte as it was written.
    EXPECT_EQ(test::TempEnv::readFile(file), c.bytes);
  }
}

// A generated version-7 database with 12 notices is counted in full. Each counter is then compared
// with a count run straight through sqlite, built from the same table and the same condition as
// the item.
TEST(KRVStatistics, WholeDatabaseCountsMatchTheFile) {
  test::InspectionEnv env;
  const auto file = env.env.root() / "fixture7.mdb";
  layout::FixtureOptions options;
  options.version = "7";
  options.notices = 12;
  layout::FixtureBuilder(options).build(file);
  PrintingHost host;
  KRVStatistics w(&host, file.string());
  ASSERT_FALSE(w.InitError);
  w.SelectAllButton();
  w.AnalyzeButton();

  int missing = 0;
  for (const auto& item : kStatsItems) {
    const std::string table(countedTable(item));
    const auto shown = text(w.counter(std::string(item.counterName)));
    // A table that is missing from the file should show "?" in its counter and add one box with
    // code -1305.
    if (!sqliteHasTable(file, table)) {
      EXPECT_EQ(shown, "?") << table;
      ++missing;
      continue;
    }
    std::string sql = "select count(*) from " + table;
    if (!item.condition.empty()) sql += " where " + std::string(item.condition);
    EXPECT_EQ(shown, std::to_string(sqliteScalar(file, sql))) << item.name;
  }
  // A version-7 database holds every table the window counts.
  EXPECT_EQ(missing, 0);
  // With no table missing, no box is expected, and the loop below checks nothing. It only matters
  // if the builder leaves a table out.
  ASSERT_EQ(env.prompter.boxes().size(), static_cast<std::size_t>(missing));
  for (const auto& box : env.prompter.boxes()) {
    EXPECT_EQ(box.title, "SQL Count Execution Error: -1305");
    EXPECT_THAT(box.text,
                ::testing::MatchesRegex("FYI: the table \\[.*\\] is not present in this database!"));
  }
  EXPECT_GT(std::stoll(text(w.counter("CNT_COM_EL"))), 0);
  // After a run, Analyze turns into Print and Cancel into Close, Select All is disabled, the
  // status line gives the finishing time, and an exclamation beep sounds.
  EXPECT_EQ(w.analyzeButton()->text(), "&Print");
  EXPECT_EQ(w.analyzeButton()->hyperLabel()->description, "Print the results of the statistics analysis");
  EXPECT_EQ(w.cancelButton()->text(), "&Close");
  EXPECT_EQ(w.cancelButton()->hyperLabel()->name, "CancelButton");
  EXPECT_FALSE(w.selectAllButton()->isEnabled());
  EXPECT_THAT(text(w.statusLine()), ::testing::MatchesRegex("  Statistics analysis completed at "
                                                            "[0-9][0-9]:[0-9][0-9]:[0-9][0-9]\\."));
  ASSERT_FALSE(env.sound.calls().empty());
  EXPECT_EQ(env.sound.calls().back().type, win::kBeepExclamation);
}

// Here com_el has no plan_id column, so the condition of CB_AP302 fails. Its counter shows "?" and
// one error box names the table, while CB_BSS is still counted after it.
TEST(KRVStatistics, AFailedCountShowsTheErrorAndGoesOn) {
  StatsEnv e("create table com_el (ntc_id integer, ntf_rsn text); insert into com_el values (1, 'B');");
  KRVStatistics w(&e.host, &e.connection);
  w.SelectNoneButton();
  w.checkBox("CB_AP302")->setChecked(true);  // com_el has no plan_id here
  w.checkBox("CB_BSS")->setChecked(true);
  w.AnalyzeButton();
  EXPECT_EQ(text(w.counter("CNT_AP302")), "?");
  EXPECT_EQ(text(w.counter("CNT_BSS")), "1");
  ASSERT_EQ(e.prompter.boxes().size(), 1u);
  EXPECT_THAT(e.prompter.boxes()[0].title, ::testing::StartsWith("SQL Count Execution Error: "));
  EXPECT_THAT(e.prompter.boxes()[0].text,
              ::testing::StartsWith(
                  "Unable to execute the count request for table: com_el.  Error info follows...\n\n"));
  EXPECT_EQ(w.analyzeButton()->text(), "&Print");
}

// With nothing checked the run ends at once: no counter is touched, no box appears, and the button
// still turns into Print.
TEST(KRVStatistics, NothingCheckedCompletesAtOnce) {
  StatsEnv e;
  KRVStatistics w(&e.host, &e.connection);
  w.SelectNoneButton();
  w.AnalyzeButton();
  EXPECT_EQ(w.analyzeButton()->text(), "&Print");
  EXPECT_EQ(text(w.counter("CNT_COM_EL")), "");
  EXPECT_TRUE(e.prompter.boxes().empty());
}

// Notice 123456 owns groups 10 and 11. GRP counts 2, ASSGN counts 2 + 1 = 3 and EMISS counts the
// one row for group 11. The by-type item BSS still counts the whole of com_el. The single box is
// the explanation from setNotice.
TEST(KRVStatistics, NoticeModeCountsTheNoticeAndItsGroups) {
  StatsEnv e;
  KRVStatistics w(&e.host, &e.connection);
  w.SelectNoneButton();
  for (const char* name : {"CB_ASSGN", "CB_EMISS", "CB_GRP", "CB_ADVPUB", "CB_BSS"})
    w.checkBox(name)->setChecked(true);
  setNotice(w, e, "123456");
  w.AnalyzeButton();
  EXPECT_EQ(text(w.counter("CNT_COM_EL")), "");  // the check count is cleared and not redone
  EXPECT_EQ(text(w.counter("CNT_GRP")), "2");
  EXPECT_EQ(text(w.counter("CNT_ASSGN")), "3");
  EXPECT_EQ(text(w.counter("CNT_EMISS")), "1");
  EXPECT_EQ(text(w.counter("CNT_BSS")), "1");  // by-type items count the whole com_el
  EXPECT_EQ(text(w.counter("CNT_ADVPUB")), "0");
  EXPECT_EQ(e.prompter.boxes().size(), 1u);

  // Close after a notice run resets the window for another notice; the next closes it.
  w.CancelButton();
  EXPECT_EQ(w.analyzeButton()->text(), "&Analyze");
  EXPECT_EQ(w.cancelButton()->text(), "&Cancel");
  EXPECT_TRUE(w.selectNoneButton()->isEnabled());
  EXPECT_EQ(text(w.counter("CNT_ASSGN")), "");
  EXPECT_EQ(w.noticeEdit()->text(), "123456");
  w.CancelButton();
  EXPECT_TRUE(w.isHidden());
  EXPECT_TRUE(e.connection.isConnected());  // the host's connection stays open
}

// Each group of a notice carries one assignment, so ASSGN shows how many groups made it into the
// list. 1501 groups fit whole. 1503 groups raise "Grouplist Error" and the list is cut to 1502. A
// notice with no group counts 0 without an error.
TEST(KRVStatistics, GroupListLimitsAndNoticesWithoutGroups) {
  struct Case {
    const char* notice;
    const char* assignments;
    bool box;
  };
  const Case cases[] = {
      {"1501", "1501", false},  // exactly 1501 groups: all listed, no box
      {"1502", "1502", true},   // 1503 groups: the box and a list of 1502
      {"200", "1", false},
      {"300", "0", false},  // no group: every group item counts 0, without error boxes
  };
  for (const auto& c : cases) {
    // A fresh environment for each case rebuilds the database and starts the list of boxes empty,
    // so the box counts are per case.
    StatsEnv e;
    KRVStatistics w(&e.host, &e.connection);
    w.SelectNoneButton();
    w.checkBox("CB_ASSGN")->setChecked(true);
    setNotice(w, e, c.notice);
    w.AnalyzeButton();
    EXPECT_EQ(text(w.counter("CNT_ASSGN")), c.assignments) << c.notice;
    const auto titles = e.titles();
    EXPECT_EQ(std::count(titles.begin(), titles.end(), "Grouplist Error"), c.box ? 1 : 0) << c.notice;
    // One box is always the notice explanation from setNotice, plus one more when the list is cut.
    EXPECT_EQ(titles.size(), c.box ? 2u : 1u) << c.notice;
  }
}

// An unknown notice stops the run before any group item is counted. COM_EL shows the 0 from the
// existence check, GRP stays blank, and Cancel keeps its label because no run began.
TEST(KRVStatistics, UnknownNoticeStopsBeforeTheRun) {
  StatsEnv e;
  KRVStatistics w(&e.host, &e.connection);
  setNotice(w, e, "999");
  w.AnalyzeButton();
  EXPECT_EQ(e.titles().back(), "Statistics Error!");
  EXPECT_EQ(e.prompter.boxes().back().text,
            "The specified network/Notice ID does not exist in this database!");
  EXPECT_EQ(text(w.counter("CNT_COM_EL")), "0");
  EXPECT_EQ(text(w.counter("CNT_GRP")), "");
  EXPECT_EQ(w.cancelButton()->text(), "&Cancel");
  EXPECT_EQ(e.sound.calls().back().type, win::kBeepExclamation);
  // Hiding the notice controls leaves notice mode: the whole database is counted.
  w.SetupNtcID();
  EXPECT_TRUE(w.noticeEdit()->isHidden());
  EXPECT_EQ(w.noticeEdit()->text(), "");
  w.AnalyzeButton();
  EXPECT_EQ(text(w.counter("CNT_COM_EL")), "7");
}

// Only digits get into the edit: typing "12 or 1=1" keeps 1, 2, 1 and 1, giving "1211".
TEST(KRVStatistics, NoticeEditTakesDigitsOnly) {
  StatsEnv e;
  KRVStatistics w(&e.host, &e.connection);
  w.SetupNtcID();
  QTest::keyClicks(w.noticeEdit(), "12 or 1=1");
  EXPECT_EQ(w.noticeEdit()->text(), "1211");
}

// The pump callback runs at each drain of the message queue. On the second drain the Cancel
// button, labelled Stop during a run, is clicked. COM_EL (7) and GRP (3007) are already counted;
// ASSGN and EMISS never are.
TEST(KRVStatistics, StopBetweenCountsKeepsEarlierCounts) {
  StatsEnv e;
  KRVStatistics w(&e.host, &e.connection);
  w.SelectNoneButton();
  for (const char* name : {"CB_COM_EL", "CB_GRP", "CB_ASSGN", "CB_EMISS"}) w.checkBox(name)->setChecked(true);
  int drains = 0;
  ScopedMessagePump pump([&](QObject*) {
    if (++drains == 2) w.cancelButton()->click();  // the button now reads Stop
  });
  w.AnalyzeButton();
  EXPECT_EQ(text(w.counter("CNT_COM_EL")), "7");
  EXPECT_EQ(text(w.counter("CNT_GRP")), "3007");
  EXPECT_EQ(text(w.counter("CNT_ASSGN")), "");
  // A stop adds exactly one box, titled with the window's caption, and it resets the buttons as if
  // no run had taken place.
  EXPECT_EQ(e.titles(), std::vector<std::string>{"KRV Database Statistics"});
  EXPECT_EQ(e.prompter.boxes().back().text, "Analysis activity terminated.");
  EXPECT_EQ(w.analyzeButton()->text(), "&Analyze");
  EXPECT_EQ(w.cancelButton()->hyperLabel()->name, "CancelButton");
  EXPECT_TRUE(w.selectAllButton()->isEnabled());
  EXPECT_FALSE(w.analyzing());
}

// Escape and the close box during a count stop the run as Stop does: the
// window stays, its connection stays open, the earlier counts stay.
TEST(KRVStatistics, EscapeOrCloseDuringARunActsAsStop) {
  // Pairs a name for SCOPED_TRACE with the action that interrupts the run, so both ways go through
  // the same checks.
  const std::pair<const char*, std::function<void(KRVStatistics&)>> ways[] = {
      {"Escape", [](KRVStatistics& w) { QTest::keyClick(&w, Qt::Key_Escape); }},
      {"close box", [](KRVStatistics& w) { w.close(); }},
  };
  for (const auto& [way, act] : ways) {
    SCOPED_TRACE(way);
    StatsEnv e;
    KRVStatistics w(&e.host, &e.connection);
    // The window is shown so that isVisible means something and the Escape key reaches it.
    w.show();
    w.SelectNoneButton();
    for (const char* name : {"CB_COM_EL", "CB_GRP", "CB_ASSGN", "CB_EMISS"})
      w.checkBox(name)->setChecked(true);
    int drains = 0;
    ScopedMessagePump pump([&](QObject*) {
      if (++drains == 2) act(w);
    });
    w.AnalyzeButton();
    EXPECT_TRUE(w.isVisible());
    EXPECT_TRUE(e.connection.isConnected());
    EXPECT_EQ(text(w.counter("CNT_COM_EL")), "7");
    EXPECT_EQ(text(w.counter("CNT_GRP")), "3007");
    EXPECT_EQ(text(w.counter("CNT_ASSGN")), "");
    EXPECT_EQ(e.titles(), std::vector<std::string>{"KRV Database Statistics"});
    EXPECT_EQ(e.prompter.boxes().back().text, "Analysis activity terminated.");
    EXPECT_EQ(w.cancelButton()->hyperLabel()->name, "CancelButton");
    EXPECT_FALSE(w.analyzing());
    // After the run, Escape closes the window as Cancel does.
    QTest::keyClick(&w, Qt::Key_Escape);
    EXPECT_FALSE(w.isVisible());
  }
}

// The Analyze click comes on the first drain, while a run is going. Seven drains means one per
// default-checked item, so the click started no second run.
TEST(KRVStatistics, AClickOnAnalyzeDuringARunStartsNoSecondRun) {
  StatsEnv e;
  KRVStatistics w(&e.host, &e.connection);
  int drains = 0;
  ScopedMessagePump pump([&](QObject*) {
    if (++drains == 1) w.analyzeButton()->click();
  });
  w.AnalyzeButton();
  // Seven is the number of boxes checked by default, as listed in
  // FromAPathOpensItsOwnReadOnlySourceAndClosesIt.
  EXPECT_EQ(drains, 7);  // one drain per checked item: the run counted once
  EXPECT_EQ(w.analyzeButton()->text(), "&Print");
}

// The host's printer writes a PDF to a named file. The first Analyze counts and turns the button
// into Print; the second Analyze prints.
TEST(KRVStatistics, PrintsTheWindowOnTheHostsPrinter) {
  StatsEnv e;
  QPrinter printer;
  printer.setOutputFormat(QPrinter::PdfFormat);
  const auto pdf = e.env.root() / "stats.pdf";
  // The root folder is shared by the whole program, so a PDF left over from an earlier test is
  // deleted before this one prints.
  std::filesystem::remove(pdf);
  printer.setOutputFileName(QString::fromStdString(pdf.string()));
  e.host.printer = &printer;
  KRVStatistics w(&e.host, &e.connection);
  w.AnalyzeButton();
  // The status is set to something else first, so the check below shows that a print replaces it
  // and does not leave it frozen.
  w.UpdateStatus(std::string("before"));
  w.AnalyzeButton();  // now Print
  // A file of more than 1000 bytes is taken as a sign that the page carries content.
  EXPECT_GT(std::filesystem::file_size(pdf), 1000u);
  EXPECT_EQ(text(w.statusLine()), "  Print completed.");
  EXPECT_FALSE(w.StatusMessageFrozen());
}

// On a PDF printer of the host without a file name of its own, each print
// of the window goes to a file of its own in the documents folder, and says
// where it went.
TEST(KRVStatistics, EachPrintOnTheHostsPdfPrinterSaysWhereItWent) {
  // The two target names are deleted first, so the first print gets the plain name and the second
  // gets " (2)". Neither print may store a file name in the host's printer.
  StatsEnv e;
  const auto documents = e.env.root() / "home" / "Documents";
  std::filesystem::create_directories(documents);
  for (const char* name : {"KRV Database Statistics.pdf", "KRV Database Statistics (2).pdf"})
    std::filesystem::remove(documents / name);
  QPrinter printer;
  printer.setOutputFormat(QPrinter::PdfFormat);
  e.host.printer = &printer;
  KRVStatistics w(&e.host, &e.connection);
  w.AnalyzeButton();
  for (const char* name : {"KRV Database Statistics.pdf", "KRV Database Statistics (2).pdf"}) {
    w.AnalyzeButton();  // Print
    EXPECT_EQ(text(w.statusLine()), "  Print completed.");
    EXPECT_EQ(e.prompter.boxes().back().title, "Print Request");
    EXPECT_EQ(
        e.prompter.boxes().back().text,
        "The print job \"KRV Database Statistics\" was written to the file\n" + (documents / name).string());
    EXPECT_GT(std::filesystem::file_size(documents / name), 1000u);
  }
  EXPECT_TRUE(printer.outputFileName().isEmpty()) << "the host's printer keeps its own setting";
}

// At its default size every version field shows its whole text.
TEST(KRVStatistics, DefaultSizeShowsTheVersionFieldsWhole) {
  StatsEnv e;
  const std::string format = processDateFormat();
  setProcessDateFormat("dd/mm/yyyy");
  // The date format is switched only while the window is built, since that is when the fields are
  // filled.
  KRVStatistics w(&e.host, &e.connection);
  setProcessDateFormat(format);
  w.show();
  QApplication::processEvents();
  for (const char* name : {"VERSIONNO", "VERSIONSUBNO", "VERSIONDATE", "MODDATE", "COMMENTS"}) {
    SCOPED_TRACE(name);
    QLineEdit* field = w.versionField(name);
    const int needed = field->fontMetrics().horizontalAdvance(field->text());
    // The space left for the text is the field width less two frame widths and 4 more pixels.
    EXPECT_GE(field->width() - 2 * field->style()->pixelMetric(QStyle::PM_DefaultFrameWidth) - 4, needed)
        << field->text().toStdString();
  }
  EXPECT_GE(w.width(), w.sizeHint().width());
}

// The caption names the file as it is on disk (its case, whatever spelling
// was handed in) and what kind of file it is; a connection handed in is
// named by its database and its database system.
TEST(KRVStatistics, TheCaptionNamesTheFileAsOnDiskAndItsKind) {
  // The file is copied to a mixed-case name in a folder with a space. Both spellings handed in
  // must give a caption that shows the name as it is on disk. A window handed a connection names
  // that connection's database and database system instead.
  StatsEnv e;
  std::filesystem::create_directories(e.env.root() / "Stats Data");
  const auto file = e.env.root() / "Stats Data" / "Notices.MDB";
  std::filesystem::copy_file(e.file, file, std::filesystem::copy_options::overwrite_existing);
  for (const auto& spelling : {file, e.env.root() / "stats data" / "." / "notices.mdb"}) {
    KRVStatistics w(&e.host, spelling.string());
    ASSERT_FALSE(w.InitError) << spelling;
    EXPECT_EQ(w.windowTitle().toStdString(), "KRV Database Statistics:  " + file.string() + " (SQLite)");
    w.CancelButton();
  }
  KRVStatistics handed(&e.host, &e.connection);
  EXPECT_EQ(handed.windowTitle().toStdString(), "KRV Database Statistics:  " + e.connection.databaseName() +
                                                    " (" + e.connection.dbmsName() + ")");

  using access::FileKind;
  const std::pair<FileKind, std::string> kinds[] = {{FileKind::Jet3, "/d/N.mdb (Access, Jet 3)"},
                                                    {FileKind::Jet4, "/d/N.mdb (Access, Jet 4)"},
                                                    {FileKind::Ace, "/d/N.mdb (Access, ACE)"},
                                                    {FileKind::Sqlite, "/d/N.mdb (SQLite)"}};
  // statisticsDatabaseLabel puts the kind of file in parentheses after the path, as each pair
  // above shows.
  for (const auto& [kind, label] : kinds) EXPECT_EQ(statisticsDatabaseLabel("/d/N.mdb", kind), label);
}

// A box set in stands one and the same indent to the right of the boxes
// that are not, in every group, whatever the length of its caption.
TEST(KRVStatistics, SetInBoxesShareOneIndent) {
  // Collects the horizontal offset of each set-in box from every box that is not set in within the
  // same group. A single value means one shared indent. It must be positive and less than half the
  // width of CB_GEO.
  StatsEnv e;
  KRVStatistics w(&e.host, &e.connection);
  w.show();
  QApplication::processEvents();
  std::set<int> indents;
  for (const auto& item : kStatsItems) {
    if (!item.setIn) continue;
    const QWidget* box = w.checkBox(std::string(item.name));
    for (const auto& other : kStatsItems) {
      if (other.setIn || other.group != item.group) continue;
      indents.insert(box->x() - w.checkBox(std::string(other.name))->x());
    }
  }
  ASSERT_EQ(indents.size(), 1u);
  EXPECT_GT(*indents.begin(), 0);
  EXPECT_LT(*indents.begin(), w.checkBox("CB_GEO")->width() / 2);
}

// The window at its default size, before and after an analysis: every text
// fits its control and no two buttons answer the same Alt key.
TEST(KRVStatistics, EveryTextFitsAndEveryKeyIsOneButtons) {
  // Texts and Alt keys are checked again after an analysis, because the run renames buttons and
  // fills the counters.
  StatsEnv e;
  KRVStatistics w(&e.host, &e.connection);
  w.show();
  QApplication::processEvents();
  EXPECT_THAT(test::textThatDoesNotFit(w), ::testing::IsEmpty());
  EXPECT_THAT(test::sharedMnemonics(w), ::testing::IsEmpty());
  w.SelectAllButton();
  w.AnalyzeButton();
  EXPECT_THAT(test::textThatDoesNotFit(w), ::testing::IsEmpty());
  EXPECT_THAT(test::sharedMnemonics(w), ::testing::IsEmpty());
}

// A print job that cannot begin (here a PDF file in a folder that does not
// exist) is reported, never called completed.
TEST(KRVStatistics, APrintThatCannotBeginIsReported) {
  // The output file lies in a folder that does not exist. The status line and a box report the
  // failure, and the box names the path and says the job could not be started.
  StatsEnv e;
  QPrinter printer;
  printer.setOutputFormat(QPrinter::PdfFormat);
  const auto pdf = e.env.root() / "no-such-folder" / "stats.pdf";
  printer.setOutputFileName(QString::fromStdString(pdf.string()));
  e.host.printer = &printer;
  KRVStatistics w(&e.host, &e.connection);
  w.AnalyzeButton();
  w.AnalyzeButton();  // now Print
  EXPECT_FALSE(std::filesystem::exists(pdf));
  EXPECT_EQ(text(w.statusLine()), "  Print failed.");
  EXPECT_EQ(e.titles().back(), "KRV Database Statistics");
  EXPECT_NE(e.prompter.boxes().back().text.find("could not be started"), std::string::npos);
  EXPECT_NE(e.prompter.boxes().back().text.find(pdf.string()), std::string::npos);
  EXPECT_FALSE(w.StatusMessageFrozen());
}

// A print whose file the disk cannot hold is reported with the reason and
// never called completed, and leaves no empty or cut file behind.
TEST(KRVStatistics, APrintOnAFullDiskIsReportedNeverCompleted) {
  // SmallDisk mounts a tiny file system. Where that cannot be done, the test is skipped with the
  // reason. The print must fail with a box that names the full disk, and leave no file behind.
  StatsEnv e;
  test::SmallDisk disk(e.env.root() / "full");
  if (!disk.mounted()) GTEST_SKIP() << disk.why();
  QPrinter printer;
  printer.setOutputFormat(QPrinter::PdfFormat);
  const auto pdf = disk.folder() / "stats.pdf";
  printer.setOutputFileName(QString::fromStdString(pdf.string()));
  e.host.printer = &printer;
  KRVStatistics w(&e.host, &e.connection);
  w.AnalyzeButton();
  w.AnalyzeButton();  // now Print
  EXPECT_EQ(text(w.statusLine()), "  Print failed.");
  EXPECT_EQ(e.titles().back(), "KRV Database Statistics");
  const std::string box = e.prompter.boxes().back().text;
  EXPECT_NE(box.find("the disk holding " + disk.folder().string() + " is full"), std::string::npos) << box;
  EXPECT_NE(box.find("Nothing was printed."), std::string::npos) << box;
  EXPECT_FALSE(std::filesystem::exists(pdf));
  EXPECT_FALSE(w.StatusMessageFrozen());
}

// Every status text is shown after two spaces. CB_ORBIT_LNK has empty help, so its help shows as
// just the two spaces. While a message is frozen, help text does not replace it; after unfreezing,
// the frozen text stays until the next update.
TEST(KRVStatistics, StatusLineShowsHelpUnlessFrozen) {
  StatsEnv e;
  KRVStatistics w(&e.host, &e.connection);
  w.UpdateStatus(*w.checkBox("CB_ORBIT_LNK")->hyperLabel());
  EXPECT_EQ(text(w.statusLine()), "  ");
  w.UpdateStatus(*w.checkBox("CB_GEO")->hyperLabel());
  EXPECT_EQ(text(w.statusLine()), "  Geostationary satellite table");
  w.FreezeStatusMessage("printing");
  w.UpdateStatus(*w.checkBox("CB_NGMA")->hyperLabel());
  EXPECT_EQ(text(w.statusLine()), "  printing");
  w.UnfreezeStatusMessage();
  EXPECT_EQ(text(w.statusLine()), "  printing");
  // The tooltip of a box is its help text, except where the tooltip has been switched off, as for
  // CB_S_BEAM.
  EXPECT_EQ(w.checkBox("CB_S_BEAM")->toolTip(), "");  // tooltip switched off for this box
  EXPECT_EQ(w.checkBox("CB_GEO")->toolTip(), "Geostationary satellite table");
}

// The window is given a fixed size and shown so the picture has a real position on screen. A click
// at its centre toggles the notice controls; a click at (1,1) lies outside it and changes nothing.
TEST(KRVStatistics, PictureClickTogglesTheNoticeControls) {
  StatsEnv e;
  KRVStatistics w(&e.host, &e.connection);
  w.resize(900, 600);
  w.show();
  const QPoint centre = w.picture()->geometry().center();
  w.MouseButtonDown(centre);
  EXPECT_FALSE(w.noticeEdit()->isHidden());
  EXPECT_FALSE(w.findButton()->isHidden());
  w.MouseButtonDown(QPoint(1, 1));
  EXPECT_FALSE(w.noticeEdit()->isHidden());  // outside the picture
  w.MouseButtonDown(centre);
  EXPECT_TRUE(w.noticeEdit()->isHidden());
  // Moving the mouse over the picture puts some help text after the two-space prefix.
  w.MouseMove(centre);
  EXPECT_EQ(text(w.statusLine()).substr(0, 2), "  ");
  EXPECT_GT(text(w.statusLine()).size(), 2u);
  w.hide();
}

// Satellite names come back once each and sorted, without the empty name of notice 400, so MANY
// appears once. Each notice entry is the ID right-aligned in nine places, then text from ntf_rsn
// and ntc_type: 123456 with N, G and 19.2 gives "Notif  Geo (19.20°)".
TEST(NetworkFinder, NoticeEntriesOfASatellite) {
  StatsEnv e;
  KRVStatistics w(&e.host, &e.connection);
  EXPECT_EQ(w.GetList("sat_name"), (std::vector<std::string>{"ASTRA", "EMPTY", "MANY", "O'NEIL"}));
  EXPECT_EQ(w.GetList("ntc_id", "ASTRA"), (std::vector<std::string>{"   123456 Notif  Geo (19.20\u00b0)",
                                                                    "   123457 Coord  Specific:GOONHILLY"}));
  EXPECT_EQ(w.GetList("ntc_id", "EMPTY"), std::vector<std::string>{"      300 FSS    Q:Q1"});
  // A name with a quote stays a literal.
  EXPECT_EQ(w.GetList("ntc_id", "O'NEIL"), std::vector<std::string>{"      200 BSS    NonGeo"});
  // The quote in this value is taken as part of the name, so it matches no satellite, returns
  // nothing and raises no box.
  EXPECT_TRUE(w.GetList("ntc_id", "x' or '1'='1").empty());
  EXPECT_TRUE(e.prompter.boxes().empty());
}

// Chooses an entry in the next modal pick list.
void chooseInNextList(const std::string& entry, std::vector<std::string>* captions) {
  // With a delay of 0 the callback runs only once the pick list's modal loop is handling events.
  // An empty entry closes the list without a choice. The list's caption is recorded either way.
  QTimer::singleShot(0, [entry, captions] {
    auto* list = dynamic_cast<PopUpList*>(QApplication::activeModalWidget());
    // A failed ASSERT here ends only the lambda, not the test, which then fails on the captions it
    // expected.
    ASSERT_NE(list, nullptr);
    captions->push_back(list->windowTitle().toStdString());
    if (entry.empty()) {
      list->CloseButton();
      return;
    }
    EXPECT_TRUE(list->choose(entry));
    list->SelectButton();
  });
}

// O'NEIL has a single notice, so its ID goes straight into the edit and no second list opens.
// ASTRA has two notices. The 50 ms timer fires while the first list is open and queues the choice
// for the notice list that follows it.
TEST(NetworkFinder, PicksASatelliteThenANotice) {
  StatsEnv e;
  KRVStatistics w(&e.host, &e.connection);
  w.SetupNtcID();
  w.noticeEdit()->setText("42");
  std::vector<std::string> captions;

  chooseInNextList("O'NEIL", &captions);  // one notice: no second list
  w.FindNetworkBtn();
  EXPECT_EQ(w.noticeEdit()->text(), "200");
  EXPECT_EQ(captions, std::vector<std::string>{"List of Satellites"});
  EXPECT_TRUE(w.findButton()->isEnabled());

  chooseInNextList("ASTRA", &captions);
  QTimer::singleShot(50, [&captions] { chooseInNextList("   123457 Coord  Specific:GOONHILLY", &captions); });
  w.FindNetworkBtn();
  EXPECT_EQ(w.noticeEdit()->text(), "123457");
  ASSERT_EQ(captions.size(), 3u);
  EXPECT_EQ(captions[2], "List of Notice IDs for a Satellite Name");

  // Closing the satellite list without a choice clears the notice ID. The only box so far is the
  // explanation raised by SetupNtcID.
  chooseInNextList("", &captions);  // closed without a choice
  w.FindNetworkBtn();
  EXPECT_EQ(w.noticeEdit()->text(), "");
  EXPECT_EQ(e.titles().size(), 1u);  // only the notice-ID explanation
}

// With com_el empty there is no satellite to list. FindNetworkBtn shows a "Selection Criteria" box
// instead of opening a pick list.
TEST(NetworkFinder, NoSatellitesOrNoNotices) {
  StatsEnv e(
      "create table com_el (ntc_id integer, sat_name text, ntf_rsn text, ntc_type text, stn_name text,"
      " long_nom real);");
  KRVStatistics w(&e.host, &e.connection);
  w.FindNetworkBtn();
  ASSERT_EQ(e.titles(), std::vector<std::string>{"Selection Criteria"});
  EXPECT_EQ(e.prompter.boxes()[0].text, "There are no values for this sat_name in the current database");
}

}  // namespace
}  // namespace kx
