// Transfers from an Ingres source: a SQLite file reached through a
// connection in the Ingres dialect stands in for the server. The session key
// lists live on that connection, every table comes row by row (with an
// attach string: by inserts on the target, selected by the id lists read),
// and the target gets its history row as from any other source.

#include <gmock/gmock.h>

#include <algorithm>
#include <functional>
#include <sstream>
#include <utility>

#include "common/krv_connection.h"
#include "engine_fixture.h"

namespace kx::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Runs an action when a box of the given title comes (once), then lets the
// scripted prompter answer and record it: something that happens while the
// engine waits at that box.
class BoxHook final : public PromptService {
 public:
  BoxHook(std::string title, std::function<void()> action)
      : m_title(std::move(title)), m_action(std::move(action)), m_previous(setPrompts(this)) {}
  ~BoxHook() override { setPrompts(m_previous); }
  BoxHook(const BoxHook&) = delete;
  BoxHook& operator=(const BoxHook&) = delete;

  BoxAnswer ask(const BoxRequest& request) override {
    if (request.title == m_title && m_action) std::exchange(m_action, nullptr)();
    return m_previous->ask(request);
  }

 private:
  std::string m_title;
  std::function<void()> m_action;
  PromptService* m_previous;
};

class IngresSourceTest : public EngineTest {
 protected:
  KRVConnection ingres;

  void TearDown() override {
    if (ingres.isConnected()) ingres.disconnect();
    EngineTest::TearDown();
  }

  // The source as an outside caller opens it: a data source on the file, a
  // connection that says its database is an Ingres one.
  void connectIngres() {
    sql::ensureDriverRegistered();
    sql::registerSqliteDataSource("INGRES-SRC", sourcePath.string());
    sql::registerSqliteDataSource("KRV-UPD-TO", targetPath.string());
    ASSERT_TRUE(ingres.Connect("INGRES-SRC", "", "")) << ingres.status().describe();
    ingres.DBMS(1);
    ASSERT_TRUE(target.connect("KRV-UPD-TO", "Admin", "", false)) << target.status().describe();
  }

  std::unique_ptr<TestPair> ingresPair(const std::string& condition, std::int16_t mode = 0) {
    return std::make_unique<TestPair>(&window, &ingres, &target, condition, mode, targetPath.string(),
                                      settings.get());
  }

  // The first step of a run: the key lists on both sides and the notice list.
  void prepareLists(TestPair& engine) {
    ASSERT_TRUE(engine.SetupUpdateTables());
    ASSERT_EQ(engine.runBasis(), TestPair::BasisOutcome::Filled);
  }

  bool sessionTableExists(const std::string& name) {
    sql::Select sel(ingres, "select count(*) from session." + name);
    const bool ok = sel.execute();
    sel.close();
    return ok;
  }
};

TEST_F(IngresSourceTest, WholeRunCopiesTheSelectedNetworksRowByRowAndDropsTheSessionLists) {
  makeSource("7", 40);
  makeTarget();
  connectIngres();
  const std::string selected = noticeIds(5, 6);
  {
    auto engine = ingresPair("select * from com_el where ntc_id in " + selected);
    ASSERT_FALSE(engine->InitializationError());
    ASSERT_TRUE(engine->ingresSource());
    ASSERT_TRUE(engine->rowByRow());
    EXPECT_TRUE(engine->DownLoad(false, false, false));
    EXPECT_EQ(engine->FailedTableList(), "");
  }
  EXPECT_FALSE(sessionTableExists("ntc_upd"));
  EXPECT_FALSE(sessionTableExists("grp_upd"));

  // Every network table and group table holds exactly the selected rows.
  const std::string groups = "(select grp_id from grp where ntc_id in " + selected + ")";
  for (const char* table : {"com_el", "notice", "e_stn", "e_ant", "geo", "orbit", "history"}) {
    const std::string rows =
        std::string("select * from ") + table + " where ntc_id in " + selected + " order by 1, 2, 3";
    EXPECT_EQ(targetRows(std::string("select * from ") + table + " order by 1, 2, 3"), sourceRows(rows))
        << table;
  }
  for (const char* table : {"assgn", "emiss", "provn", "freq"}) {
    EXPECT_EQ(targetRows(std::string("select * from ") + table + " order by 1, 2, 3"),
              sourceRows(std::string("select * from ") + table + " where grp_id in " + groups +
                         " order by 1, 2, 3"))
        << table;
  }
  EXPECT_GT(targetCount("select count(*) from grp"), 0);
  EXPECT_EQ(targetCount("select count(*) from grp"),
            sourceCount("select count(*) from grp where ntc_id in " + selected));

  // The counts come from the source's session lists while they exist.
  const auto counts = window.countsByTable();
  EXPECT_EQ(counts.at("notice"), "6");
  EXPECT_EQ(counts.at("grp"), std::to_string(targetCount("select count(*) from grp")));

  // The history row names the source database and a completed transfer; the
  // target's key lists are left empty, the deletion lists made at the end.
  EXPECT_THAT(targetRows("select f_success, comments like 'Successfully created @ %', upd_db from upd_hist"),
              ElementsAre("Y|1|" + ingres.databaseName()));
  EXPECT_EQ(targetCount("select count(*) from ntc_upd"), 0);
  EXPECT_EQ(targetCount("select count(*) from grp_upd"), 0);
  EXPECT_EQ(targetCount("select count(*) from sqlite_master where name in ('ntc_del', 'grp_del')"), 2);
  EXPECT_THAT(boxTitles(), IsEmpty());
}

TEST_F(IngresSourceTest, SessionListsHoldTheBasisNoticesAndTheirGroups) {
  makeSource("7", 30);
  makeTarget();
  connectIngres();
  const std::string selected = noticeIds(2, 4);
  auto engine = ingresPair("select * from com_el where ntc_id in " + selected);
  prepareLists(*engine);

  auto ids = [&](const std::string& query) {
    std::vector<std::string> out;
    sql::Select sel(ingres, query);
    EXPECT_TRUE(sel.execute()) << sel.status().describe();
    while (sel.fetch()) out.push_back(std::to_string(sel.field(1).asInteger()));
    sel.close();
    return out;
  };
  EXPECT_EQ(ids("select ntc_id from session.ntc_upd order by ntc_id"),
            sourceRows("select ntc_id from com_el where ntc_id in " + selected + " order by ntc_id"));
  EXPECT_EQ(ids("select grp_id from session.grp_upd order by grp_id"),
            sourceRows("select grp_id from grp where ntc_id in " + selected + " order by grp_id"));
  // Nothing of them reaches the source file.
  EXPECT_EQ(sourceCount("select count(*) from sqlite_master where name like '%_upd'"), 0);

  // A second set-up declares them again over the same basis; the clean-up
  // drops both.
  ASSERT_TRUE(engine->SetupUpdateTables4Ingres());
  EXPECT_EQ(ids("select count(*) from session.ntc_upd"), std::vector<std::string>{"4"});
  engine->SetupUpdateTables(true);
  EXPECT_FALSE(sessionTableExists("ntc_upd"));
  EXPECT_FALSE(sessionTableExists("grp_upd"));
}

// One selected network with far more rows than any cap would let through:
// the source table's columns in another order, with a column the target
// lacks; doubles with seven decimals (one wider than thirteen digits), all
// kept, and a NULL among the values; texts of blanks.
TEST_F(IngresSourceTest, RowByRowCopyTakesEveryRowByColumnNameWithItsType) {
  makeSource("7", 10);
  makeTarget();
  const std::int64_t id = layout::FixtureBuilder::noticeId(3);
  const std::string idText = std::to_string(id);
  sqliteExec(sourcePath,
             "drop table phase;"
             "create table phase (d_ref timestamp, phase_ang double, orb_sat_id integer, extra text,"
             " orb_id integer not null, ntc_id integer not null);"
             "with recursive n(k) as (select 1 union all select k + 1 from n where k < 10500)"
             " insert into phase select '2020-01-02 03:04:05', k * 0.5, k, 'x', 1, " +
                 idText +
                 " from n;"
                 "update phase set phase_ang = 0.1234567 where orb_sat_id = 7;"
                 "update phase set phase_ang = 12345678.1234567 where orb_sat_id = 9;"
                 "update phase set phase_ang = null, d_ref = null where orb_sat_id = 8;"
                 "insert into phase values ('2021-01-01 00:00:00', 1.0, 1, 'x', 1, " +
                 std::to_string(layout::FixtureBuilder::noticeId(4)) +
                 ");"
                 "insert into history (ntc_id, seq_no, oper_id, hist_text) values (" +
                 idText + ", 9001, 'op', '   '), (" + idText + ", 9002, ' op ', '');");
  connectIngres();
  auto engine = ingresPair("select * from com_el where ntc_id = " + idText);
  prepareLists(*engine);
  EXPECT_TRUE(engine->UpdateTable("phase", "Copying ", "Phase Angle"));
  EXPECT_EQ(engine->FailedTableList(), "");

  EXPECT_EQ(targetCount("select count(*) from phase"), 10500);
  EXPECT_EQ(targetCount("select count(*) from phase where ntc_id <> " + idText), 0);
  EXPECT_EQ(
      targetRows("select ntc_id, orb_id, orb_sat_id, phase_ang, typeof(phase_ang), d_ref from phase"
                 " where orb_sat_id in (7, 8, 9, 10500) order by orb_sat_id"),
      (std::vector<std::string>{idText + "|1|7|0.1234567|real|2020-01-02 03:04:05", idText + "|1|8|~|null|~",
                                idText + "|1|9|12345678.1234567|real|2020-01-02 03:04:05",
                                idText + "|1|10500|5250.0|real|2020-01-02 03:04:05"}));
  EXPECT_EQ(window.countsByTable().at("phase"), "10500");

  // A text of blanks only, or empty, arrives as NULL; other texts as they are.
  EXPECT_TRUE(engine->UpdateTable("history", "Copying ", "History"));
  EXPECT_EQ(targetRows("select seq_no, oper_id, hist_text from history where seq_no > 9000 order by seq_no"),
            (std::vector<std::string>{"9001|op|~", "9002| op |~"}));
  EXPECT_EQ(engine->FailedTableList(), "");
  EXPECT_THAT(boxTitles(), IsEmpty());
}

// Only a selection without rows is "nothing to copy"; a first row whose first
// column is empty or 0 is copied with the rest (it once made the whole table
// look empty).
TEST_F(IngresSourceTest, FirstRowWithEmptyOrZeroFirstColumnIsCopiedAndOnlyNoRowsIsNothing) {
  makeSource("7", 10);
  makeTarget();
  const std::string idText = std::to_string(layout::FixtureBuilder::noticeId(3));
  const std::string otherId = std::to_string(layout::FixtureBuilder::noticeId(5));
  sqliteExec(sourcePath,
             "drop table phase;"
             "create table phase (d_ref timestamp, phase_ang double, orb_sat_id integer,"
             " orb_id integer not null, ntc_id integer not null);"
             "insert into phase values (null, 0, 1, 1, " +
                 idText + "), ('2020-01-02 00:00:00', 1.5, 2, 1, " + idText + ");");
  sqliteExec(targetPath,
             "drop table phase; create table phase (phase_ang double, orb_sat_id integer,"
             " orb_id integer not null, ntc_id integer not null, d_ref timestamp)");
  connectIngres();
  window.debug = true;
  struct Case {
    std::string condition;
    std::int64_t rows;
    std::string box;
  };
  const Case cases[] = {
      // The target's first column, phase_ang, is 0 in the first row.
      {"select * from com_el where ntc_id = " + idText, 2, "Data found (?) for table: phase:  [0"},
      {"select * from com_el where ntc_id = " + otherId, 0, "No data found for table: phase"},
  };
  for (const Case& c : cases) {
    sqliteExec(targetPath, "delete from phase");
    const std::size_t before = prompter.boxes().size();
    auto engine = ingresPair(c.condition);
    prepareLists(*engine);
    EXPECT_TRUE(engine->UpdateTable("phase", "Copying ", "Phase Angle")) << c.condition;
    EXPECT_EQ(targetCount("select count(*) from phase"), c.rows) << c.condition;
    EXPECT_EQ(engine->FailedTableList(), "") << c.condition;
    const auto& boxes = prompter.boxes();
    EXPECT_TRUE(std::any_of(
        boxes.begin() + static_cast<std::ptrdiff_t>(before), boxes.end(),
        [&](const BoxRequest& b) { return b.title == "Xfer RowXRow Debug!" && b.text.rfind(c.box, 0) == 0; }))
        << c.condition;
  }
}

// The row-by-row copy reads no more rows than the source's selection held
// when the copy began: rows that appear while it reads (a source that keeps
// giving rows) stop it with the runaway box, and the table is a failed one.
// A target that cannot take rows at all, from the start or from some row on,
// is a failed table with its box.
TEST_F(IngresSourceTest, RowByRowCopyStopsAtTheSelectionsEndAndReportsATargetThatTakesNoRows) {
  makeSource("7", 10);
  makeTarget();
  const std::string idText = sourceRows("select min(ntc_id) from phase").at(0);
  connectIngres();
  auto engine = ingresPair("select * from com_el where ntc_id = " + idText);
  prepareLists(*engine);
  const std::int64_t selected = sourceCount("select count(*) from phase where ntc_id = " + idText);
  ASSERT_GT(selected, 0);
  const auto boxText = [&](const std::string& title) {
    for (const BoxRequest& box : prompter.boxes())
      if (box.title == title) return box.text;
    return std::string("(no box)");
  };

  {
    // More rows arrive in the source after its selection was counted.
    window.debug = true;
    BoxHook hook("Xfer RowxRow Debug", [&] {
      sqliteExec(sourcePath,
                 "insert into phase (d_ref, phase_ang, orb_sat_id, orb_id, ntc_id) select d_ref, phase_ang,"
                 " orb_sat_id + 1000, orb_id, ntc_id from phase where ntc_id = " +
                     idText);
    });
    EXPECT_TRUE(engine->InsertRowByRow("phase", "Copying ", "Phase Angle", "ntc_id", ""));
    window.debug = false;
  }
  EXPECT_EQ(targetCount("select count(*) from phase"), selected);
  EXPECT_EQ(engine->FailedTableList(), "=> phase: update failed;\n");
  EXPECT_EQ(boxText("InsertRowByRow Problem"),
            "Possible runaway loop.  Count for phase has exceeded " + std::to_string(selected));

  // A target table that cannot be written (a view): nothing is read into it.
  engine->sFailedTables.clear();
  sqliteExec(targetPath,
             "delete from phase; alter table phase rename to phase_rows;"
             " create view phase as select * from phase_rows");
  EXPECT_FALSE(engine->InsertRowByRow("phase", "Copying ", "Phase Angle", "ntc_id", ""));
  EXPECT_EQ(engine->FailedTableList(), "=> phase: update failed;\n");
  EXPECT_EQ(boxText("Can't open target phase").rfind("insert into phase (", 0), 0u);
  settle();
  sqliteExec(targetPath, "drop view phase; alter table phase_rows rename to phase");

  // The connection to the target is lost once the copy has begun.
  engine->sFailedTables.clear();
  window.onMessage = [&](const std::string& text) {
    if (text == "Copying Phase Angle data (Row X Row)...") target.disconnect();
  };
  EXPECT_TRUE(engine->InsertRowByRow("phase", "Copying ", "Phase Angle", "ntc_id", ""));
  window.onMessage = nullptr;
  EXPECT_EQ(engine->FailedTableList(), "=> phase: update failed;\n");
  EXPECT_EQ(boxText("Can't append to target? phase"), "08003\nConnection not open");
}

// A row the target refuses (its key is there already, a value its column
// does not take) makes the table a failed one; the other rows still arrive.
// The log has the database's message and the refused row's key; where
// several rows were refused, how many, and the first's key.
TEST_F(IngresSourceTest, UnwritableRowMakesAFailedTableNamedInTheLog) {
  struct Case {
    const char* name;
    const char* table;
    const char* keys;  // the table's key columns, as the log names them
    int refused;       // the first rows of the selection that are refused
    bool collide;      // by a key the target holds; else by a value too long
    const char* message;
  };
  const Case cases[] = {
      {"a key the target holds", "history", "ntc_id, seq_no", 1, true,
       "UNIQUE constraint failed: history.ntc_id, history.seq_no (19)"},
      {"two keys the target holds", "history", "ntc_id, seq_no", 2, true,
       "UNIQUE constraint failed: history.ntc_id, history.seq_no (19)"},
      {"a value too long for its column", "notice", "ntc_id", 1, false,
       "CHECK constraint failed: length(\"prov\") <= 12 (19)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    makeSource("7", 10);
    makeTarget();
    const std::string table = c.table;
    const std::string selected = noticeIds(1, 3);
    const std::string ofSelection = " from " + table + " where ntc_id in " + selected;
    const std::vector<std::string> rows =
        sourceRows("select " + std::string(c.keys) + ofSelection + " order by " + c.keys + " limit " +
                   std::to_string(c.refused));
    ASSERT_EQ(rows.size(), static_cast<std::size_t>(c.refused));
    const std::int64_t selectedRows = sourceCount("select count(*)" + ofSelection);
    ASSERT_GT(selectedRows, c.refused);
    // The first refused row's key as the log names it.
    std::string first;
    {
      std::istringstream names(c.keys);
      std::istringstream values(rows.front());
      for (std::string name, value; std::getline(names, name, ',') && std::getline(values, value, '|');)
        first += (first.empty() ? "" : ", ") + name.substr(name.front() == ' ' ? 1 : 0) + "=" + value;
    }
    for (const std::string& row : rows) {
      const std::string ntc = row.substr(0, row.find('|'));
      if (c.collide) {
        sqliteExec(targetPath, "insert into history (ntc_id, seq_no, hist_text) values (" + ntc + ", " +
                                   row.substr(row.find('|') + 1) + ", 'already here')");
      } else {
        sqliteExec(sourcePath, "PRAGMA ignore_check_constraints=1; update " + table +
                                   " set prov = 'ABCDEFGHIJKLMNOPQRS' where ntc_id = " + ntc);
      }
    }
    connectIngres();
    {
      auto engine = ingresPair("select * from com_el where ntc_id in " + selected);
      prepareLists(*engine);
      window.log.clear();
      EXPECT_TRUE(engine->UpdateTable(table, "Copying ", "Table"));

      EXPECT_EQ(engine->FailedTableList(), "=> " + table + ": update failed;\n");
      const std::string named =
          c.refused == 1 ? "; the row " + first + " was refused"
                         : "; " + std::to_string(c.refused) + " rows were refused, the first " + first;
      EXPECT_THAT(window.log, ::testing::Contains(table + ": update failed: " + c.message + named));
    }
    // Every other row arrived; a row the target held stays as it was.
    EXPECT_EQ(targetCount("select count(*) from " + table), selectedRows - (c.collide ? 0 : c.refused));
    if (c.collide) {
      EXPECT_EQ(targetCount("select count(*) from history where hist_text = 'already here'"), c.refused);
    }
    ingres.disconnect();
    target.disconnect();
  }
}

// Without a limiting condition the basis is "select  * from com_el": the
// session list still holds the notice keys alone, so a whole-table run brings
// every row, the tables keyed by their own column included.
TEST_F(IngresSourceTest, WholeTableRunWithoutConditionBringsEveryTable) {
  makeSource("7", 25);
  makeTarget();
  connectIngres();
  {
    auto engine = ingresPair("");
    EXPECT_TRUE(engine->DownLoad(false, true, false));
    EXPECT_EQ(engine->FailedTableList(), "");
  }
  const auto sourceCounts = layout::countRows(sourcePath);
  settle();
  const auto targetCounts = layout::countRows(targetPath);
  for (const char* table : {"com_el", "notice", "e_ant", "history", "scraft_cmr_syst", "cmr_notice", "grp",
                            "assgn", "emiss", "ovrl_epm", "diag_grp", "ntwk_syst", "provider", "manufact"}) {
    EXPECT_GT(sourceCounts.at(table), 0) << table;
    EXPECT_EQ(targetCounts.at(table), sourceCounts.at(table)) << table;
  }
  EXPECT_THAT(targetRows("select f_success from upd_hist"), ElementsAre("Y"));
  EXPECT_THAT(boxTitles(), IsEmpty());
}

// What cannot be read from the source is a failed table, never a silent gap.
TEST_F(IngresSourceTest, TableTheSourceCannotGiveIsAFailedTable) {
  makeSource("7", 10);
  makeTarget();
  sqliteExec(sourcePath, "drop table orbit; alter table phase rename column ntc_id to ntc_ref;");
  connectIngres();
  auto engine = ingresPair("select * from com_el where ntc_id in " + noticeIds(0, 5));
  prepareLists(*engine);
  EXPECT_FALSE(engine->InsertRowByRow("orbit", "Copying ", "Orbital Plane", "ntc_id", ""));
  EXPECT_FALSE(engine->InsertRowByRow("phase", "Copying ", "Phase Angle", "ntc_id", ""));
  EXPECT_EQ(engine->FailedTableList(), "=> orbit: table absent;\n=> phase: update failed;\n");
  EXPECT_THAT(boxTitles(), ElementsAre("SQL Error on select!", "SQL Error on select!"));
}

// An update whose table cannot be read from the source brings nothing: the
// target keeps the rows the copy was to replace.
TEST_F(IngresSourceTest, UpdateOfATableTheSourceCannotGiveKeepsTheRowsItWasToReplace) {
  makeSource("7", 10);
  fs::copy_file(sourcePath, targetPath);
  const std::string selected = "(select distinct ntc_id from phase)";
  const auto before = sourceRows("select * from phase order by 1, 2, 3, 4, 5");
  ASSERT_FALSE(before.empty());
  sqliteExec(sourcePath, "alter table phase rename column ntc_id to ntc_ref");
  connectIngres();
  auto engine = ingresPair("select * from com_el where ntc_id in " + selected, 1);
  prepareLists(*engine);
  EXPECT_FALSE(engine->UpdateTable("phase", "Updating ", "Phase Angle"));
  EXPECT_EQ(engine->FailedTableList(), "=> phase: update failed;\n");
  EXPECT_EQ(targetRows("select * from phase order by 1, 2, 3, 4, 5"), before);
}

// With an attach string the tables come by cross-database inserts on the
// target, selected by the literal id lists read from the Ingres source: the
// target cannot see the source's session tables.
// The group list of an attach-string run is read from the source as it is
// fetched (the data source asks the driver to step through results): a
// group whose number the source cannot compute fails the read at that row.
// The groups read before it are no list of the run: no group table is
// copied, and the run fails naming the row and the database's message.
TEST_F(IngresSourceTest, AGroupListWhoseFetchFailsAtALaterRowFailsTheRun) {
  makeSource("7", 30);
  makeTarget();
  const std::string selected = noticeIds(3, 8);
  const auto groups = sourceRows("select grp_id from grp where ntc_id in " + selected + " order by rowid");
  ASSERT_GT(groups.size(), 4u);
  // From the fourth group of the list on, the number overflows as it is read.
  sqliteExec(
      sourcePath,
      "alter table grp rename to grp_rows; "
      "create view grp as select ntc_id, case when rowid >= (select rowid from grp_rows where grp_id = " +
          groups[3] +
          ") then abs(grp_id - grp_id - 9223372036854775807 - 1) else grp_id end as grp_id "
          "from grp_rows");
  setting("ODBCSource", "OpenDBMSLit", "INGLINK");
  setting("INGLINK", "OpenAttachV3", sourcePath.string());
  sql::ensureDriverRegistered();
  sql::registerSqliteDataSource("INGRES-SRC", sourcePath.string());
  sql::registerSqliteDataSource("KRV-UPD-TO", targetPath.string());
  ASSERT_TRUE(ingres.driverConnect("DSN=INGRES-SRC;StepAPI=1", true)) << ingres.status().describe();
  ingres.DBMS(1);
  ASSERT_TRUE(target.connect("KRV-UPD-TO", "Admin", "", false)) << target.status().describe();
  {
    auto engine = ingresPair("select * from com_el where ntc_id in " + selected);
    ASSERT_TRUE(engine->ingresSource());
    ASSERT_FALSE(engine->rowByRow());
    EXPECT_FALSE(engine->DownLoad(false, false, false));
    EXPECT_THAT(engine->FailedTableList(),
                ::testing::HasSubstr("=> grp_upd: the list could not be read from the source (select grp_id "
                                     "from grp where ntc_id in ("));
    EXPECT_THAT(engine->FailedTableList(), ::testing::HasSubstr(") at its row 4: "));
    EXPECT_THAT(engine->FailedTableList(), ::testing::HasSubstr("integer overflow"));
  }
  // The notices came; no group did.
  EXPECT_EQ(targetCount("select count(*) from notice"), 8);
  EXPECT_EQ(targetCount("select count(*) from grp"), 0);
  EXPECT_EQ(targetCount("select count(*) from assgn"), 0);
}

TEST_F(IngresSourceTest, AttachStringRunSelectsByTheIdListsRead) {
  makeSource("7", 30);
  makeTarget();
  setting("ODBCSource", "OpenDBMSLit", "INGLINK");
  setting("INGLINK", "OpenAttachV3", sourcePath.string());
  connectIngres();
  const std::string selected = noticeIds(3, 8);
  const std::string groups = "(select grp_id from grp where ntc_id in " + selected + ")";
  {
    auto engine = ingresPair("select * from com_el where ntc_id in " + selected);
    ASSERT_TRUE(engine->ingresSource());
    ASSERT_FALSE(engine->rowByRow());
    EXPECT_TRUE(engine->DownLoad(false, false, false));
    EXPECT_EQ(engine->FailedTableList(), "");
  }
  EXPECT_EQ(targetCount("select count(*) from notice"), 8);
  EXPECT_EQ(targetCount("select count(*) from assgn"),
            sourceCount("select count(*) from assgn where grp_id in " + groups));
  const std::int64_t overall =
      sourceCount("select count(*) from ovrl_epm where grp_id_up in " + groups + " or grp_id in " + groups);
  EXPECT_GT(overall, 0);
  EXPECT_EQ(targetCount("select count(*) from ovrl_epm"), overall);
  EXPECT_THAT(boxTitles(), IsEmpty());
}

// A table the target lacks, on the attached road that compares no columns:
// it is listed as not updated, and the user is asked whether to end the
// processing only when AskAboutMissingTable is set.
TEST_F(IngresSourceTest, TableTheTargetLacksIsListedAndAskedAboutOnlyWhenSet) {
  for (const bool ask : {false, true}) {
    SCOPED_TRACE(ask ? "asking" : "not asking");
    makeSource("7", 6);
    makeTarget();
    sqliteExec(targetPath, "drop table attch");
    setting("ODBCSource", "OpenDBMSLit", "INGLINK");
    setting("INGLINK", "OpenAttachV3", sourcePath.string());
    setting("KXInternal", "AskAboutMissingTable", ask ? "Yes" : "No");
    connectIngres();
    const std::size_t before = prompter.boxes().size();
    if (ask) prompter.answer(kAnswerNo);  // go on with the other tables
    {
      auto engine = ingresPair("select * from com_el where ntc_id in " + noticeIds(0, 3));
      engine->DownLoad(false, false, false);
      EXPECT_NE(engine->FailedTableList().find("=> attch: update failed;"), std::string::npos)
          << engine->FailedTableList();
    }
    std::vector<std::string> titles;
    for (std::size_t i = before; i < prompter.boxes().size(); ++i)
      titles.push_back(prompter.boxes()[i].title);
    const bool asked = std::find(titles.begin(), titles.end(),
                                 "SQL Execution Error on Insert into table: attch") != titles.end();
    EXPECT_EQ(asked, ask);
    EXPECT_EQ(prompter.pending(), 0u);
    EXPECT_EQ(targetCount("select count(*) from notice"), 3);  // the other tables arrived
    ingres.disconnect();
    target.disconnect();
  }
}

// The Resolution 49 tables of an update between two version-7 databases
// replace the systems that the selected notices name, on either road from
// an Ingres source: row by row from the session list, or by inserts on the
// target selected by the notice ids read. The target held every system with
// other values (and none of the notices).
TEST_F(IngresSourceTest, SystemsOfTheSelectedNoticesComeOnEitherRoad) {
  for (const bool attached : {false, true}) {
    SCOPED_TRACE(attached ? "attach string" : "row by row");
    makeSource("7", 40);
    makeTarget();
    // The deletion lists an earlier run leaves (an Ingres run does not make
    // them before its copies).
    std::string sql =
        "create table ntc_del (ntc_id integer not null); create table grp_del (grp_id integer not "
        "null); attach '" +
        sourcePath.string() + "' as src;";
    for (const std::string table : {"ntwk_syst", "provider", "manufact"})
      sql += "insert into main." + table + " select * from src." + table + ";";
    sqliteExec(targetPath, sql +
                               "update ntwk_syst set ntwk_name = 'OLD'; update provider set lsp_name = 'OLD';"
                               "update manufact set mfct_name = 'OLD';");
    setting("ODBCSource", "OpenDBMSLit", attached ? "INGLINK" : "");
    setting("INGLINK", "OpenAttachV3", attached ? sourcePath.string() : "");
    connectIngres();
    const std::string selected = noticeIds(12, 4);
    {
      auto engine = ingresPair("select * from com_el where ntc_id in " + selected, 1);
      ASSERT_EQ(engine->rowByRow(), !attached);
      EXPECT_TRUE(engine->DownLoad(false, false, false));
      EXPECT_EQ(engine->FailedTableList(), "");
    }
    const std::string systems =
        "(select rs49ntc_id from com_el where rs49ntc_id is not null and ntc_id in " + selected + ")";
    ASSERT_GT(sourceCount("select count(*) from ntwk_syst where rs49ntc_id not in " + systems), 0);
    for (const char* table : {"ntwk_syst", "manufact", "provider"}) {
      SCOPED_TRACE(table);
      const std::string rows = std::string("select * from ") + table + " where rs49ntc_id";
      const auto expected = sourceRows(rows + " in " + systems + " order by 1, 2");
      EXPECT_FALSE(expected.empty());
      EXPECT_EQ(targetRows(rows + " in " + systems + " order by 1, 2"), expected);
      // The other systems keep the target's values.
      EXPECT_EQ(
          targetCount(std::string("select count(*) from ") + table + " where rs49ntc_id not in " + systems),
          sourceCount(std::string("select count(*) from ") + table + " where rs49ntc_id not in " + systems));
    }
    EXPECT_EQ(targetCount("select count(*) from ntwk_syst where ntwk_name = 'OLD'"),
              sourceCount("select count(*) from ntwk_syst where rs49ntc_id not in " + systems));
    EXPECT_THAT(boxTitles(), IsEmpty());
    ingres.disconnect();
    target.disconnect();
  }
}

// The selection of a table keyed by several group columns: an Ingres
// source's session selection or id list stands as it is, the target's own
// key-list tables are selected from.
TEST_F(IngresSourceTest, SeveralGroupKeysSelectByTheListTheyAreGiven) {
  makeSource("7", 5);
  makeTarget();
  connectIngres();
  auto engine = ingresPair("select * from com_el");
  const struct {
    std::string keyList;
    std::string sub;
  } cases[] = {
      {"select * from session.grp_upd", "select * from session.grp_upd"},
      {"11,12,13", "11,12,13"},
      {"grp_del", "select grp_id from grp_del"},
      {"ntc_upd", "select ntc_id from ntc_upd"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(engine->MakeComplexKeyWhereClause("ovrl_epm", "ovrl_epm", c.keyList),
              "where ((grp_id_up in (" + c.sub + ")) or    (grp_id    in (" + c.sub + ")))")
        << c.keyList;
  }
}

// A version-6 source converted through the row-by-row road: every value
// arrives as the source stores it (all digits of a real, a text past a NUL,
// a blob in a text column, a date's fractional seconds, a text no date
// reads), a text empty after trimming as NULL, and the adjustments of the
// conversion run on the rows as copied.
TEST_F(IngresSourceTest, VersionSixSourceArrivesRowByRowAsStoredAndIsAdjusted) {
  makeSource("6", 20);
  makeTarget();
  const std::string selected = noticeIds(3, 4);
  const std::string first = std::to_string(layout::FixtureBuilder::noticeId(3));
  const std::string other = std::to_string(layout::FixtureBuilder::noticeId(4));
  const std::string left = std::to_string(layout::FixtureBuilder::noticeId(10));
  sqliteExec(sourcePath,
             "delete from phase;"
             "insert into phase values (" +
                 first +
                 ", 1, 1, 0.30000000000000004, '2001-02-03 04:05:06.789'),"
                 " (" +
                 first + ", 1, 2, -1.0e-300, 'not a date'), (" + other +
                 ", 2, 1, 1e300, x'00ff10'),"
                 " (" +
                 left +
                 ", 1, 1, 0.5, '2002-02-02 00:00:00');"
                 "insert into history (ntc_id, seq_no, oper_id, d_hist, hist_text) values"
                 " (" +
                 first +
                 ", 9001, 'a' || char(0) || 'b', '2001-02-03 04:05:06.5', x'00ff10'),"
                 " (" +
                 first + ", 9002, ' ', NULL, ''), (" + other +
                 ", 9003, 'op', 12.25, 'line' || char(10) || 'two'),"
                 " (" +
                 left + ", 9004, 'op', NULL, 'left behind');");
  connectIngres();
  {
    auto engine = ingresPair("select * from com_el where ntc_id in " + selected);
    ASSERT_TRUE(engine->rowByRow());
    EXPECT_TRUE(engine->DownLoad(false, false, false));
    EXPECT_EQ(engine->FailedTableList(), "");
  }
  EXPECT_THAT(boxTitles(), IsEmpty());
  settle();
  const auto stored = [](const fs::path& file, const std::string& sql) {
    return sqliteStoredRows(file, sql);
  };
  const std::string phase = "select * from phase order by ntc_id, orb_id, orb_sat_id";
  EXPECT_EQ(stored(targetPath, phase), stored(sourcePath, "select * from phase where ntc_id in " + selected +
                                                              " order by ntc_id, orb_id, orb_sat_id"));
  EXPECT_THAT(
      stored(targetPath, phase),
      ElementsAre("integer:" + first +
                      "|integer:1|integer:1|real:0x1.3333333333334p-2|text:2001-02-03 "
                      "04:05:06.789",
                  "integer:" + first + "|integer:1|integer:2|real:-0x1.56e1fc2f8f359p-997|text:not a date",
                  "integer:" + other + "|integer:2|integer:1|real:0x1.7e43c8800759cp+996|blob:00ff10"));
  // The blank and the empty text arrive as NULL, every other value as stored.
  EXPECT_THAT(
      stored(targetPath,
             "select seq_no, oper_id, d_hist, hist_text from history where seq_no > 9000 order by 1"),
      ElementsAre("integer:9001|text:a\\x00b|text:2001-02-03 04:05:06.5|blob:00ff10",
                  "integer:9002|null|null|null", "integer:9003|text:op|real:0x1.88p+3|text:line\\x0atwo"));
  // The diagram rows of the groups were made by the conversion's adjustment.
  EXPECT_GT(targetCount("select count(*) from diag_grp"), 0);
  EXPECT_EQ(targetCount("select count(*) from diag_grp where grp_id not in (select grp_id from grp)"), 0);
  EXPECT_THAT(window.log, ::testing::Not(::testing::Contains(::testing::HasSubstr("Cannot delete"))));
}

// One version-6 source converted on both roads, by one statement per table
// from the source file and row by row from an Ingres connection: every
// table of the two targets holds the same rows, values and storage types.
// The conversion's column rules hold on both: the version-7 attachment
// columns take the diagram columns' values (beside them in e_stn and e_ant,
// in their place in e_as_stn) and the orbit height is rounded to two
// decimals.
TEST_F(IngresSourceTest, VersionSixSourceConvertsAlikeOnBothRoads) {
  makeSource("6", 40);
  const std::string selected = noticeIds(4, 30);
  // Two orbital planes with heights of more than two decimals.
  const auto planes = sourceRows(
      "select 'ntc_id = ' || ntc_id || ' and orb_id = ' || orb_id from orbit where "
      "ntc_id in " +
      selected + " order by 1 limit 2");
  ASSERT_EQ(planes.size(), 2u);
  sqliteExec(sourcePath, "update orbit set op_ht = 2.675 where " + planes[0] +
                             "; update orbit set op_ht = -0.125 where " + planes[1]);
  const fs::path attachedPath = data / "attached.mdb";
  for (const bool rowByRow : {false, true}) {
    SCOPED_TRACE(rowByRow ? "row by row" : "one statement per table");
    makeTarget();
    std::unique_ptr<TestPair> engine;
    if (rowByRow) {
      connectIngres();
      engine = ingresPair("select * from com_el where ntc_id in " + selected);
    } else {
      connect();
      engine = pair("select * from com_el where ntc_id in " + selected);
    }
    ASSERT_EQ(engine->rowByRow(), rowByRow);
    EXPECT_TRUE(engine->DownLoad(false, false, false));
    EXPECT_EQ(engine->FailedTableList(), "");
    engine.reset();
    settle();
    target.disconnect();
    if (rowByRow) {
      ingres.disconnect();
    } else {
      source.disconnect();
      fs::copy_file(targetPath, attachedPath);
    }
  }
  EXPECT_THAT(boxTitles(), IsEmpty());

  // The rules' columns are filled on both roads.
  for (const fs::path& converted : {attachedPath, targetPath}) {
    SCOPED_TRACE(converted.filename().string());
    for (const char* filled :
         {"select count(*) from e_stn where attch_hor is not null and attch_hor is diag_hor",
          "select count(*) from e_ant where attch_e is not null and attch_e is diag_e",
          "select count(*) from e_ant where attch_e_x is not null and attch_e_x is diag_e_x",
          "select count(*) from e_ant where attch_crdn is not null and attch_crdn is diag_crdn",
          "select count(*) from e_as_stn where attch_e is not null and diag_e is null"})
      EXPECT_GT(sqliteCount(converted, filled), 0) << filled;
    // 2.68 and -0.12 (half to even).
    EXPECT_THAT(sqliteStoredRows(converted, "select op_ht from orbit where " + planes[0]),
                ElementsAre("real:0x1.570a3d70a3d71p+1"));
    EXPECT_THAT(sqliteStoredRows(converted, "select op_ht from orbit where " + planes[1]),
                ElementsAre("real:-0x1.eb851eb851eb8p-4"));
  }
  expectSameContents(attachedPath, targetPath);
}

// An orbit height that is no number (text, empty text, a blob) stops the
// row-by-row copy of its row with the type mismatch the one-statement copy
// meets: the table is a failed one, the row named by its key with the
// database's message, and the run does not end as a success.
TEST_F(IngresSourceTest, OrbitHeightThatIsNoNumberFailsTheTableRowByRow) {
  for (const char* value : {"'abc'", "''", "x'0102ff'"}) {
    SCOPED_TRACE(value);
    makeSource("6", 40);
    makeTarget();
    const std::string selected = noticeIds(4, 30);
    const auto plane =
        sourceRows("select ntc_id, orb_id from orbit where ntc_id in " + selected + " order by 1, 2 limit 1");
    ASSERT_EQ(plane.size(), 1u);
    const std::string ntcId = plane[0].substr(0, plane[0].find('|'));
    const std::string orbId = plane[0].substr(plane[0].find('|') + 1);
    sqliteExec(sourcePath, "update orbit set op_ht = " + std::string(value) + " where ntc_id = " + ntcId +
                               " and orb_id = " + orbId);
    connectIngres();
    window.log.clear();
    {
      auto engine = ingresPair("select * from com_el where ntc_id in " + selected);
      ASSERT_TRUE(engine->rowByRow());
      engine->DownLoad(false, false, false);
      EXPECT_EQ(engine->FailedTableList(), "=> orbit: update failed;\n");
    }
    EXPECT_THAT(
        window.log,
        ::testing::Contains(::testing::AllOf(
            ::testing::StartsWith("orbit: update failed: Type mismatch"),
            ::testing::EndsWith("; the row ntc_id=" + ntcId + ", orb_id=" + orbId + " was refused"))));
    EXPECT_THAT(targetRows("select f_success from upd_hist"), ::testing::Not(ElementsAre("Y")));
    // The other planes arrived.
    EXPECT_EQ(targetCount("select count(*) from orbit"),
              sourceCount("select count(*) from orbit where ntc_id in " + selected) - 1);
    ingres.disconnect();
    target.disconnect();
  }
}

}  // namespace
}  // namespace kx::test
