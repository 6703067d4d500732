// The adjustments of a converted database, run through the real ODBC driver on
// small crafted databases: a version-6 source, a version-7 target and a
// reference database with QOLT dates.

#include "transfer_v7/v7_adjustments.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/prompt.h"
#include "kx/temp_env.h"
#include "layout/catalogue.h"
#include "layout/database.h"
#include "platform/sql/driver_setup.h"
#include "platform/sql/odbc.h"

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::MatchesRegex;
using ::testing::StartsWith;

namespace {

// Runs SQLite statements directly on a file (building fixtures, reading results).
class SqliteFile {
 public:
  explicit SqliteFile(const fs::path& path) {
    if (sqlite3_open(path.c_str(), &m_db) != SQLITE_OK)
      throw std::runtime_error("cannot open " + path.string());
  }
  ~SqliteFile() { sqlite3_close(m_db); }
  void exec(const std::string& sql) {
    char* error = nullptr;
    if (sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
      std::string text = error ? error : "?";
      sqlite3_free(error);
      throw std::runtime_error(text + " in: " + sql);
    }
  }
  // Rows of a query, each row's fields joined by "|" (NULL as "~").
  std::vector<std::string> rows(const std::string& sql) {
    std::vector<std::string> result;
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(m_db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK)
      throw std::runtime_error(sqlite3_errmsg(m_db));
    while (sqlite3_step(statement) == SQLITE_ROW) {
      std::string row;
      for (int i = 0; i < sqlite3_column_count(statement); ++i) {
        if (i) row += "|";
        const unsigned char* text = sqlite3_column_text(statement, i);
        row += text ? reinterpret_cast<const char*>(text) : "~";
      }
      result.push_back(row);
    }
    sqlite3_finalize(statement);
    return result;
  }

 private:
  sqlite3* m_db = nullptr;
};

// Records what the adjustments send to their window.
class RecordingWindow : public kx::TransferWindow {
 public:
  std::vector<std::string> log;
  std::vector<std::string> messages;
  void WriteLine2Log(const std::string& text, bool blankAfter) override {
    log.push_back(text);
    if (blankAfter) log.push_back(" ");
  }
  void ResetMessage(const std::string& text, bool) override { messages.push_back(text); }
  void ResetDbugMsg(const std::string&) override {}
  void RecordTableCount(const std::string&, std::int64_t, const std::string&) override {}
  void NotifyUpdateInterrupt(const std::string&) override {}
  void WrapUp(const std::string&, const std::string&, const std::string&) override {}
  bool lCancelled() const override { return false; }
  bool lNormalPause() const override { return true; }
  bool debugTurnedOn() const override { return false; }
  void OwnerSetPointer(std::optional<int>) override {}
  std::optional<std::string> OwnerMnemonic() const override { return std::nullopt; }
};

class AdjustmentsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_source = env.root() / "data" / "Source_v6.mdb";
    m_target = env.root() / "data" / "ap4_v7.mdb";
    m_reference = env.root() / "data" / "brellowick.mdb";
    fs::create_directories(m_source.parent_path());
    // The real layouts: a version-6 source, a fresh version-7 container and
    // the reference database, its QOLT dates emptied for the crafted rows.
    kx::layout::createDatabase(kx::layout::Catalogue::builtIn().at("6"), m_source);
    kx::layout::writeContainer("7", m_target);
    kx::layout::writeReferenceDatabase(m_reference);
    SqliteFile(m_reference).exec("delete from rf_qoltdates;");
  }

  // Connects to the target through a data source on the project's driver,
  // as the engine's connections are made; the caller commits.
  kx::sql::Connection& connect() {
    kx::sql::ensureDriverRegistered();
    kx::sql::registerSqliteDataSource("KRV-ADJ-TEST", m_target.string());
    if (!m_conn.connect("KRV-ADJ-TEST", "", "", false))
      throw std::runtime_error("connect failed: " + m_conn.status().describe());
    return m_conn;
  }
  kx::V7Adjustments adjustments(const std::string& source,
                                kx::V7Adjustments::Rows rows = kx::V7Adjustments::Rows::WholeTables) {
    return kx::V7Adjustments(connect(), source, m_reference.string(), &window, false, rows);
  }
  kx::V7Adjustments adjustments() { return adjustments(m_source.string()); }
  // Adjustments of a run that lists its notices in ntc_upd.
  kx::V7Adjustments adjustmentsOfThisRun() {
    return adjustments(m_source.string(), kx::V7Adjustments::Rows::ThisRun);
  }
  // The run's notice list as the driver keeps it in the target.
  void listNotices(const std::string& ids) {
    SqliteFile(m_target).exec(
        "create table ntc_upd (ntc_id integer not null);"
        "create unique index ntc_upd_PrimaryKey on ntc_upd (ntc_id);"
        "insert into ntc_upd select value from json_each('[" +
        ids +
        "]');"
        // The run's deletion list of groups, as the engine keeps it.
        "create table if not exists grp_del (grp_id integer not null);");
  }
  std::vector<std::string> target(const std::string& sql) {
    // Whatever the adjustments did not commit is lost here, as it would be.
    if (m_conn.isConnected()) {
      m_conn.rollback();
      m_conn.disconnect();
    }
    return SqliteFile(m_target).rows(sql);
  }

  kx::test::TempEnv env;
  kx::ScriptedPrompter prompter;
  RecordingWindow window;
  fs::path m_source, m_target, m_reference;
  kx::sql::Connection m_conn;
};

TEST_F(AdjustmentsTest, NoticeProvisionsSplitAndRs46FlagSetsDescription) {
  SqliteFile(m_source).exec(
      "insert into notice (ntc_id, prov, f_rs46) values (1,'x','Y'),(2,'x','N'),(3,'x','y'),(4,'x',null);");
  SqliteFile(m_target).exec(
      "insert into notice (ntc_id, prov) values (1,'9.6-RES553'),(2,'9.6-21.4-22G'),(3,'11.2-RES553'),"
      "(4,'9.7'),(5,'9.6');");

  EXPECT_TRUE(adjustments().AdjustNotice("Provision ajustment"));

  // Other codes stay; f_rs46 'Y' (in any case, as Jet compares) gives 9.11A.
  EXPECT_THAT(target("select ntc_id, prov, prov_desc from notice order by ntc_id"),
              ElementsAre("1|9.6|9.11A", "2|9.6|21.4-22G", "3|11.2|9.11A", "4|9.7|~", "5|9.6|~"));
  EXPECT_TRUE(prompter.boxes().empty());
  EXPECT_TRUE(target("select name from sqlite_master where type='view'").empty());
}

TEST_F(AdjustmentsTest, GroupPublicationsFoldQoltRowsAndTakeReferenceDates) {
  SqliteFile(m_reference)
      .exec("insert into rf_qoltdates values (101,'2001-02-03 00:00:00'),(300,'2003-03-03 00:00:00');");
  SqliteFile(m_target).exec(
      "insert into gpub (grp_id, seq_no, ssn_type, pub_ref, pub_no, d_pux) values "
      // QOLT1 followed by a plain QOLT of the same group, both section B: folded.
      "(1,1,'B','QOLT1',101,null),(1,2,'B','QOLT',300,null),"
      // QOLT2 without a reference date keeps its d_pux.
      "(2,1,'A','QOLT2',202,'1999-01-01 00:00:00'),"
      // A plain QOLT after a row of section A stays.
      "(3,1,'A','QOLT3',303,null),(3,2,'B','QOLT',304,null),"
      // A plain QOLT that does not directly follow stays.
      "(4,1,'B','X',401,null),(4,3,'B','QOLT',403,null),"
      "(5,1,'B','OTHER',500,null);");

  EXPECT_TRUE(adjustments().AdjustPubs4GPub("Expanding Group Publication"));

  EXPECT_THAT(
      target("select grp_id, seq_no, pub_ref, pub_no, pux_no, d_pux from gpub order by grp_id, seq_no"),
      ElementsAre("1|1|QOLT1|~|300|2003-03-03 00:00:00", "2|1|QOLT2|~|202|1999-01-01 00:00:00",
                  "3|1|QOLT3|~|303|~", "3|2|QOLT|304|~|~", "4|1|X|401|~|~", "4|3|QOLT|403|~|~",
                  "5|1|OTHER|500|~|~"));
  EXPECT_TRUE(target("select name from sqlite_master where type='view'").empty());
}

TEST_F(AdjustmentsTest, SpaceBeamsTakeTheSourceDiagramColumns) {
  SqliteFile(m_source).exec(
      "insert into s_beam (ntc_id, emi_rcp, beam_name, diag_e, diag_e_x, diag_elev, diag_gain, diag_gainx,"
      " diag_orb_e) values (1,'E','B1',11,12,13,14,15,16),(1,'R','B1',21,22,23,24,25,26);");
  SqliteFile(m_target).exec(
      "insert into s_beam (ntc_id, emi_rcp, beam_name, attch_e, attch_e_x, attch_elev, attch_gain, "
      "attch_gain_x,"
      " attch_orb_e) values (1,'E','B1',null,null,null,null,null,null),(1,'E','B2',9,9,9,9,9,9);");

  EXPECT_TRUE(adjustments().AdjustAntennas4SBeam("Antenna types for space beams"));

  EXPECT_THAT(target("select ntc_id, emi_rcp, beam_name, attch_e, attch_e_x, attch_elev, attch_gain,"
                     " attch_gain_x, attch_orb_e from s_beam order by beam_name"),
              ElementsAre("1|E|B1|11|12|13|14|15|16", "1|E|B2|9|9|9|9|9|9"));
}

TEST_F(AdjustmentsTest, GroupDiagramsOneRowPerPositiveColumn) {
  SqliteFile(m_source).exec(
      "insert into grp (grp_id, ntc_id, area_no, diag_area, diag_spect, attch_mux, attch_reg) values "
      "(1,1,0,0,0,0,0),(2,1,5,0,7,8,9),(3,1,0,4,null,0,0),(4,1,null,null,null,null,null);");

  EXPECT_TRUE(adjustments().Propagate2DiagGrp("Building Group diagram info"));

  EXPECT_THAT(target("select grp_id, diag_type, diag_no, attch_no, change_ts from diag_grp"
                     " order by grp_id, diag_type"),
              ElementsAre("2|AFRGN|~|9|~", "2|MOTYP|~|8|~", "2|SA|5|0|~", "2|SMK|~|7|~", "3|SA|0|4|~"));
}

TEST_F(AdjustmentsTest, StationDiagramsOneRowPerPositiveColumn) {
  SqliteFile(m_source).exec(
      "insert into e_as_stn (grp_id, seq_no, diag_e, diag_e_x) values (1,1,3,0),(1,2,0,0),(2,1,5,6);");

  EXPECT_TRUE(adjustments().Propagate2DiagEAsStn("caption"));

  EXPECT_THAT(target("select grp_id, seq_e_as, diag_type, diag_no, attch_no, change_ts from diag_e_as_stn"
                     " order by grp_id, seq_e_as, diag_type"),
              ElementsAre("1|1|ESPAT|3|~|~", "2|1|ESPAT|5|~|~", "2|1|ESPATX|6|~|~"));
}

// The renumbering reads the rows on a reader of its own; a target whose name
// a connection string cannot hold is read on the target's own connection.
TEST_F(AdjustmentsTest, GroupDatesMoveAndFdgRefIsRenumbered) {
  for (const char* name : {"ap4_v7.mdb", "ap4;v7.mdb"}) {
    SCOPED_TRACE(name);
    m_target = m_target.parent_path() / name;
    kx::layout::writeContainer("7", m_target);
    SqliteFile(m_target).exec(
        "insert into notice (ntc_id, ntf_rsn) values (1,'N'),(2,'M');"
        "insert into grp (grp_id, ntc_id) values (10,1),(20,2),(30,2);"
        "insert into fdg_ref (grp_id, seq_no, d_type, d_fdg_rev) values "
        // Group 10 (notice 'N'): the Q and G dates move, the J row flags the group and goes.
        "(10,1,'Q','2001-01-01 00:00:00'),(10,2,'A','2001-01-02 00:00:00'),(10,5,'G','2001-01-05 00:00:00'),"
        "(10,7,'J','2001-01-07 00:00:00'),(10,9,'B','2001-01-09 00:00:00'),"
        // Group 20 (notice 'M'): the J row stays; 1,2,5,9 becomes 1,2,3,4.
        "(20,1,'A',null),(20,2,'J',null),(20,5,'B',null),(20,9,'C',null),"
        // Group 30: 3,4 becomes 1,2.
        "(30,3,'A',null),(30,4,'B',null);");

    EXPECT_TRUE(adjustments().AdjustGrpAndFdgRef("Adjusting Group date info"));

    EXPECT_THAT(target("select grp_id, d_rcv_start, d_reg_limit, f_biu from grp order by grp_id"),
                ElementsAre("10|2001-01-01 00:00:00|2001-01-05 00:00:00|C", "20|~|~|~", "30|~|~|~"));
    EXPECT_THAT(target("select grp_id, seq_no, d_type from fdg_ref order by grp_id, seq_no"),
                ElementsAre("10|1|A", "10|2|B", "20|1|A", "20|2|J", "20|3|B", "20|4|C", "30|1|A", "30|2|B"));
  }
}

TEST_F(AdjustmentsTest, DispatcherRunsByExactNameAndLogsCompletion) {
  SqliteFile(m_target).exec("insert into notice (ntc_id, prov) values (1,'9.6-RES553');");
  auto adjust = adjustments();

  EXPECT_TRUE(adjust.AdditionalStuff("notice", "Provision ajustment"));
  EXPECT_THAT(window.messages, ElementsAre("Provision ajustment ..."));
  ASSERT_EQ(window.log.size(), 3u);
  EXPECT_EQ(window.log[0], std::string(60, '-'));
  EXPECT_THAT(window.log[1],
              MatchesRegex("Special processing for table notice      completed @[0-9]{2}:[0-9]{2}:[0-9]{2}"));
  EXPECT_EQ(window.log[2], " ");

  // Another case or an unknown name: the programming-error box, no completion line.
  window.log.clear();
  EXPECT_FALSE(adjust.AdditionalStuff("Notice", "x"));
  EXPECT_FALSE(adjust.AdditionalStuff("diag_e_as_stn", "x"));
  ASSERT_EQ(prompter.boxes().size(), 2u);
  EXPECT_EQ(prompter.boxes()[0].title, "Programming Error: AdditionalStuff");
  EXPECT_EQ(prompter.boxes()[0].text, "No adjustment/propagation coding for table: Notice");
  EXPECT_THAT(window.log, ElementsAre(std::string(60, '-'), std::string(60, '-')));
}

TEST_F(AdjustmentsTest, FailedStatementShowsBoxWritesTwoLogLinesAndStops) {
  // A source file that is not there: the view over it cannot be created.
  const std::string missing = (env.root() / "data" / "gone.mdb").string();
  SqliteFile(m_target).exec("insert into notice (ntc_id, prov) values (1,'9.6-RES553');");

  EXPECT_FALSE(adjustments(missing).AdditionalStuff("notice", "Provision ajustment"));

  const std::string view =
      "create view rs46FlagSet as select ntc_id, f_rs46 from notice in '" + missing + "' where f_rs46='Y'";
  ASSERT_EQ(prompter.boxes().size(), 1u);
  EXPECT_EQ(prompter.boxes()[0].title, "AdjustNotice Error");
  // The database's message follows: the source cannot be attached.
  const std::string said = "Cannot attach " + missing + ": ";
  EXPECT_THAT(prompter.boxes()[0].text,
              StartsWith("Cannot create view for f_rs46  SQL= " + view + "\n\n" + said));
  EXPECT_THAT(window.log,
              ElementsAre(std::string(60, '-'),
                          StartsWith("AdjustNotice Error: Cannot create view for f_rs46: " + said), " ",
                          "SQL= " + view, " "));
  // The statements before the failure stay committed; no file was created.
  EXPECT_THAT(target("select prov, prov_desc from notice"), ElementsAre("9.6|RS553"));
  EXPECT_FALSE(fs::exists(missing));
}

TEST_F(AdjustmentsTest, PathsWithAnApostropheNameTheirFile) {
  const fs::path source = env.root() / "data" / "o'brien.mdb";
  const fs::path reference = env.root() / "data" / "ref o'data.mdb";
  fs::copy_file(m_source, source);
  fs::copy_file(m_reference, reference);
  SqliteFile(source).exec("insert into notice (ntc_id, f_rs46) values (1,'Y');");
  SqliteFile(reference).exec("insert into rf_qoltdates values (7,'2007-07-07 00:00:00');");
  SqliteFile(m_target).exec(
      "insert into notice (ntc_id, prov) values (1,'9.7');"
      "insert into gpub (grp_id, seq_no, ssn_type, pub_ref, pub_no) values (1,1,'B','QOLT1',7);");

  kx::V7Adjustments adjust(connect(), source.string(), reference.string(), &window);
  EXPECT_TRUE(adjust.AdjustNotice("Provision ajustment"));
  EXPECT_TRUE(adjust.AdjustPubs4GPub("Expanding Group Publication"));

  EXPECT_TRUE(prompter.boxes().empty());
  EXPECT_THAT(target("select prov_desc from notice"), ElementsAre("9.11A"));
  EXPECT_THAT(target("select pux_no, d_pux from gpub"), ElementsAre("7|2007-07-07 00:00:00"));
}

TEST_F(AdjustmentsTest, FailedBeamUpdateShowsStatementErrorFirst) {
  // A target whose s_beam lacks the version-7 attachment columns.
  SqliteFile(m_target).exec(
      "drop table s_beam; create table s_beam (ntc_id integer, emi_rcp varchar(1), beam_name varchar(4));");

  EXPECT_FALSE(adjustments().AdjustAntennas4SBeam("Antenna types for space beams"));

  ASSERT_EQ(prompter.boxes().size(), 2u);
  EXPECT_THAT(prompter.boxes()[0].text, HasSubstr("SQL = <update s_beam s, MyBeams v "));
  EXPECT_EQ(prompter.boxes()[1].title, "AdjustAntennas4SBeam Error");
  EXPECT_THAT(prompter.boxes()[1].text,
              HasSubstr("Cannot update space beam.  SQL= update s_beam s, MyBeams v "));
  ASSERT_EQ(window.log.size(), 4u);
  EXPECT_EQ(window.log[0],
            "AdjustAntennas4SBeam Error: Cannot update space beam: [SQLite]no such column: attch_e (1)");
  EXPECT_EQ(window.log[1], " ");
}

TEST(AdjustmentRows, WholeTablesOnlyForANewTargetWithoutCondition) {
  using Rows = kx::V7Adjustments::Rows;
  struct Case {
    int activity;
    bool wholeTables;
    Rows rows;
  } cases[] = {
      {0, true, Rows::WholeTables}, {0, false, Rows::ThisRun}, {1, true, Rows::ThisRun},
      {1, false, Rows::ThisRun},    {2, true, Rows::ThisRun},  {2, false, Rows::ThisRun},
      {3, true, Rows::ThisRun},
  };
  for (const Case& c : cases)
    EXPECT_EQ(kx::V7Adjustments::rowsFor(c.activity, c.wholeTables), c.rows) << c.activity << c.wholeTables;
}

// A run into a target that holds an earlier network (notice 1, group 10),
// already adjusted, with the source's notice 1 not selected: only the
// notices 2 and 3 of the run and their groups are adjusted, and group 30,
// which the target had from an earlier run, gets its diagram rows rebuilt
// instead of added again.
TEST_F(AdjustmentsTest, RunIntoAnExistingTargetAdjustsOnlyItsOwnNetworks) {
  SqliteFile(m_reference)
      .exec("insert into rf_qoltdates values (101,'2001-01-01 00:00:00'),(202,'2002-02-02 00:00:00');");
  SqliteFile(m_source).exec(
      "insert into notice (ntc_id, f_rs46) values (1,'Y'),(2,'Y'),(3,'N'),(4,'Y');"
      "insert into s_beam (ntc_id, emi_rcp, beam_name, diag_e, diag_e_x, diag_elev, diag_gain, diag_gainx,"
      " diag_orb_e) values (1,'E','B1',99,99,99,99,99,99),(2,'E','B1',21,22,23,24,25,26);"
      "insert into grp (grp_id, ntc_id, area_no, diag_area, diag_spect, attch_mux, attch_reg) values "
      "(10,1,0,0,6,0,0),(20,2,0,0,0,8,0),(30,3,5,0,7,0,0),(40,4,3,0,0,0,0);");
  SqliteFile(m_target).exec(
      // The earlier network, as its own run left it.
      "insert into notice (ntc_id, ntf_rsn, prov, prov_desc) values (1,'N','9.6-RES553','RS553');"
      "insert into grp (grp_id, ntc_id) values (10,1);"
      "insert into gpub (grp_id, seq_no, ssn_type, pub_ref, pub_no, pux_no, d_pux) values "
      "(10,1,'B','QOLT1',null,101,'1999-09-09 00:00:00');"
      "insert into fdg_ref (grp_id, seq_no, d_type) values (10,2,'J'),(10,5,'Q');"
      "insert into diag_grp (grp_id, diag_type, diag_no, attch_no) values (10,'SA',1,2),(30,'SA',9,9);"
      "insert into s_beam (ntc_id, emi_rcp, beam_name, attch_e) values (1,'E','B1',7);"
      // The networks of this run, as the table copy brought them.
      "insert into notice (ntc_id, ntf_rsn, prov) values (2,'N','9.6-RES553'),(3,'M','9.1');"
      "insert into grp (grp_id, ntc_id) values (20,2),(30,3);"
      "insert into gpub (grp_id, seq_no, ssn_type, pub_ref, pub_no) values "
      "(20,1,'B','QOLT1',201),(20,2,'B','QOLT',202);"
      "insert into fdg_ref (grp_id, seq_no, d_type, d_fdg_rev) values "
      "(20,1,'Q','2020-01-01 00:00:00'),(20,2,'A',null),(20,4,'J',null),(30,3,'A',null),(30,5,'J',null);"
      "insert into s_beam (ntc_id, emi_rcp, beam_name) values (2,'E','B1');");
  listNotices("2,3");

  auto adjust = adjustmentsOfThisRun();
  for (const auto& [table, caption] :
       std::vector<std::pair<std::string, std::string>>{{"notice", "Provision ajustment"},
                                                        {"gpub", "Expanding Group Publication"},
                                                        {"s_beam", "Antenna types for space beams"},
                                                        {"diag_grp", "Building Group diagram info"},
                                                        {"fdg_ref", "Adjusting Group date info"}})
    EXPECT_TRUE(adjust.AdditionalStuff(table, caption)) << table;
  EXPECT_TRUE(prompter.boxes().empty());

  EXPECT_THAT(target("select ntc_id, prov, prov_desc from notice order by ntc_id"),
              ElementsAre("1|9.6-RES553|RS553", "2|9.6|9.11A", "3|9.1|~"));
  EXPECT_THAT(
      target("select grp_id, seq_no, pub_ref, pub_no, pux_no, d_pux from gpub order by grp_id, seq_no"),
      ElementsAre("10|1|QOLT1|~|101|1999-09-09 00:00:00", "20|1|QOLT1|~|202|2002-02-02 00:00:00"));
  EXPECT_THAT(target("select ntc_id, attch_e, attch_orb_e from s_beam order by ntc_id"),
              ElementsAre("1|7|~", "2|21|26"));
  // No row for group 10 (not in the run) or 40 (not transferred); group 30
  // has the source's rows only.
  EXPECT_THAT(target("select grp_id, diag_type, diag_no, attch_no from diag_grp order by grp_id, diag_type"),
              ElementsAre("10|SA|1|2", "20|MOTYP|~|8", "30|SA|5|0", "30|SMK|~|7"));
  EXPECT_THAT(target("select grp_id, d_rcv_start, f_biu from grp order by grp_id"),
              ElementsAre("10|~|~", "20|2020-01-01 00:00:00|C", "30|~|~"));
  EXPECT_THAT(target("select grp_id, seq_no, d_type from fdg_ref order by grp_id, seq_no"),
              ElementsAre("10|2|J", "10|5|Q", "20|1|A", "30|1|A", "30|2|J"));
}

// A group the source no longer holds has left grp with the group copy; its
// diagram rows go with the run's deletion list, the others are rebuilt.
TEST_F(AdjustmentsTest, DiagramRowsOfADeletedGroupGo) {
  SqliteFile(m_source).exec(
      "insert into grp (grp_id, ntc_id, area_no, diag_area, diag_spect, attch_mux, attch_reg) values "
      "(20,2,0,0,0,8,0);");
  SqliteFile(m_target).exec(
      "insert into grp (grp_id, ntc_id) values (10,1),(20,2);"
      "insert into diag_grp (grp_id, diag_type, diag_no, attch_no) values "
      "(10,'SA',1,2),(20,'MOTYP',null,3),(25,'SA',4,4),(25,'SMK',null,5);");
  listNotices("2");
  SqliteFile(m_target).exec("insert into grp_del values (20),(25);");

  EXPECT_TRUE(adjustmentsOfThisRun().Propagate2DiagGrp("Building Group diagram info"));
  EXPECT_THAT(target("select grp_id, diag_type, diag_no, attch_no from diag_grp order by grp_id, diag_type"),
              ElementsAre("10|SA|1|2", "20|MOTYP|~|8"));
}

// A limiting condition into a new container: the diagram rows of the source
// groups whose notices were not selected stay out.
TEST_F(AdjustmentsTest, RunWithAConditionAddsDiagramsOnlyForItsGroups) {
  SqliteFile(m_source).exec(
      "insert into grp (grp_id, ntc_id, area_no, diag_area, diag_spect, attch_mux, attch_reg) values "
      "(1,1,5,0,0,0,0),(2,2,6,0,0,0,0);"
      "insert into e_as_stn (grp_id, seq_no, diag_e, diag_e_x) values (1,1,3,4),(2,1,5,6);");
  SqliteFile(m_target).exec("insert into grp (grp_id, ntc_id) values (1,1);");
  listNotices("1");

  auto adjust = adjustmentsOfThisRun();
  EXPECT_TRUE(adjust.Propagate2DiagGrp("Building Group diagram info"));
  EXPECT_TRUE(adjust.Propagate2DiagEAsStn("caption"));

  EXPECT_THAT(target("select grp_id, diag_type, diag_no from diag_grp"), ElementsAre("1|SA|5"));
  EXPECT_THAT(target("select grp_id, diag_type, diag_no from diag_e_as_stn order by diag_type"),
              ElementsAre("1|ESPAT|3", "1|ESPATX|4"));
}

// The box and the log carry the statement as it ran, with the run's limit.
TEST_F(AdjustmentsTest, FailedStatementOfARunIsReportedAsItRan) {
  // No notice list in the target: the first statement cannot run.
  EXPECT_FALSE(adjustmentsOfThisRun().AdjustNotice("Provision ajustment"));

  const std::string statement =
      "update notice set prov = '9.6', prov_desc='RS553' where prov='9.6-RES553' and ntc_id in "
      "(select ntc_id from ntc_upd) ";
  ASSERT_EQ(prompter.boxes().size(), 1u);
  const std::string said = "[SQLite]no such table: main.ntc_upd (1)";
  EXPECT_EQ(prompter.boxes()[0].text,
            "Cannot execute 1st provision 9.6 re-assignment.  SQL= " + statement + "\n\n" + said);
  EXPECT_THAT(window.log,
              ElementsAre("AdjustNotice Error: Cannot execute 1st provision 9.6 re-assignment: " + said, " ",
                          "SQL= " + statement, " "));
}

// 100,000 displaced rows take the result of the row-by-row rule (each group
// 1..10). How the renumbering's time grows with the rows is the benchmark's
// (bench/: the adjustment's line per size and its growth).
TEST_F(AdjustmentsTest, RenumberingOfManyRowsFollowsTheRowByRowRule) {
  SqliteFile(m_target).exec(
      "with recursive n(i) as (select 0 union all select i + 1 from n where i < 99999) "
      "insert into fdg_ref (grp_id, seq_no, d_type) select i / 10, (i % 10) * 2 + 2, 'A' from n;");

  EXPECT_TRUE(adjustments().AdjustGrpAndFdgRef("Adjusting Group date info"));
  EXPECT_THAT(target("select count(*), sum(seq_no), max(seq_no), min(seq_no) from fdg_ref"),
              ElementsAre("100000|550000|10|1"));
}

}  // namespace
