// Whole runs of the network download through the ODBC driver: a version-3
// fixture into the version-4 container, selections by notice kind, the
// Resolution 49 tables, update, purge, duplicates and the end of the
// processing, missing tables, options and a failed basis.

#include <gmock/gmock.h>

#include <algorithm>
#include <set>

#include "download_fixture.h"

namespace kx::test {
namespace {

using NetworkDownload = DownloadTest;

bool contains(const std::vector<std::string>& list, const std::string& item) {
  return std::find(list.begin(), list.end(), item) != list.end();
}

const std::set<std::string> kWorkTables = {"krv_ooak", "ntc_upd", "grp_upd", "ntc_del", "grp_del"};

TEST_F(NetworkDownload, Version3SourceIntoFreshVersion4ContainerReconcilesEveryTable) {
  prepare();
  auto p = pair();
  ASSERT_FALSE(p->InitializationError());
  ASSERT_FALSE(p->ConvertingDatabase());
  EXPECT_TRUE(p->DownLoad(false, true));
  EXPECT_EQ(p->FailedTableList(), "");

  settle();
  const auto sourceCounts = layout::countRows(sourcePath);
  const auto targetCounts = layout::countRows(targetPath);
  for (const auto& [table, rows] : sourceCounts) {
    if (kWorkTables.count(table)) continue;
    // gen_char only between equal layouts, overlap only with XferOverlap.
    const std::int64_t expected = (table == "gen_char" || table == "overlap") ? 0 : rows;
    ASSERT_TRUE(targetCounts.count(table)) << table;
    EXPECT_EQ(targetCounts.at(table), expected) << table;
  }
  // The rows themselves, on the columns both layouts share; the version-4
  // columns stay empty.
  EXPECT_EQ(targetRows("select * from com_el order by ntc_id"),
            sourceRows("select * from com_el order by ntc_id"));
  EXPECT_EQ(targetRows("select ntc_id, emi_rcp, beam_name from s_beam order by 1,2,3"),
            sourceRows("select ntc_id, emi_rcp, beam_name from s_beam order by 1,2,3"));
  EXPECT_EQ(targetCount("select count(*) from notice where f_rs46 is not null"), 0);
  EXPECT_EQ(targetRows("select version_no from krv_ooak"), std::vector<std::string>{"4"});
  // The key lists stay in the target, empty.
  EXPECT_EQ(targetCount("select count(*) from ntc_upd"), 0);
  EXPECT_EQ(targetCount("select count(*) from grp_upd"), 0);

  // What the window was told.
  EXPECT_EQ(window.notices, std::vector<std::int64_t>{12});
  const std::vector<std::string> counted = {"e_ant", "strap", "ngma",  "pl_strap", "orbit",    "s_beam",
                                            "grp",   "assgn", "emiss", "provn",    "e_as_stn", "s_as_stn"};
  EXPECT_EQ(window.countedTables(), counted);
  for (const auto& [table, value] : window.counts)
    EXPECT_EQ(value, std::to_string(sourceCounts.at(table))) << table;
  ASSERT_EQ(window.wrapUps.size(), 1u);
  EXPECT_EQ(window.wrapUps[0].title, "KRV Data Export Completed");
  EXPECT_EQ(window.wrapUps[0].message,
            "The data associated with the current query has been successfully extracted to the database: "
            "target.mdb");
  EXPECT_EQ(window.pointers, (std::vector<std::optional<int>>{5, std::nullopt}));
  EXPECT_TRUE(contains(window.messages, "Copying  Comel Table..."));
  EXPECT_TRUE(contains(window.messages, "Copying Earth Station data ..."));
  EXPECT_TRUE(prompter.boxes().empty());
}

TEST_F(NetworkDownload, KeyListsFollowTheNoticeKindsOfTheBasis) {
  prepare();
  auto p = pair("select * from com_el where ntc_type = 'G'");
  EXPECT_TRUE(p->DownLoad());
  EXPECT_TRUE(p->geostationary());
  EXPECT_FALSE(p->earthStations());
  EXPECT_FALSE(p->nonGeostationary());

  const std::string geoIds = "(select ntc_id from com_el where ntc_type = 'G')";
  EXPECT_EQ(targetRows("select ntc_id from com_el order by 1"),
            sourceRows("select ntc_id from com_el where ntc_type = 'G' order by 1"));
  EXPECT_EQ(targetCount("select count(*) from grp"),
            sourceCount("select count(*) from grp where ntc_id in " + geoIds));
  EXPECT_EQ(targetCount("select count(*) from s_beam"),
            sourceCount("select count(*) from s_beam where ntc_id in " + geoIds));
  // Tables of other kinds are not even considered.
  for (const char* table : {"e_stn", "e_ant", "hor_elev", "non_geo", "orbit"})
    EXPECT_EQ(targetCount(std::string("select count(*) from ") + table), 0) << table;
  EXPECT_FALSE(contains(window.messages, "Copying Earth Station data ..."));
  EXPECT_TRUE(contains(window.messages, "Copying Vivuv Beam data ..."));
  EXPECT_EQ(window.notices,
            std::vector<std::int64_t>{sourceCount("select count(*) from com_el where ntc_type='G'")});
  EXPECT_EQ(p->FailedTableList(), "");
}

TEST_F(NetworkDownload, Resolution49TablesCarryTheDistinctKeysOfReasonU) {
  makeSource();
  makeTarget();
  // Three notices with reason U (one written in lower case) and the keys
  // 7000001, 7000009, 7000001; a network the run must not take.
  sqliteExec(sourcePath,
             "insert into ntwk_syst (rs49ntc_id, ntwk_name) values (7000009, 'NET-9'), (7000005, 'NET-5');"
             "update com_el set ntf_rsn = 'U', rs49ntc_id = 7000001 where ntc_id = 90000003;"
             "update com_el set ntf_rsn = 'u', rs49ntc_id = 7000009 where ntc_id = 90000007;"
             "update com_el set ntf_rsn = 'U', rs49ntc_id = 7000001 where ntc_id = 90000009;");
  connect();
  auto p = pair("select * from com_el where ntc_type = 'G'");
  EXPECT_TRUE(p->DownLoad());
  EXPECT_EQ(targetRows("select rs49ntc_id from ntwk_syst order by 1"),
            (std::vector<std::string>{"7000001", "7000009"}));
  EXPECT_EQ(targetCount("select count(*) from provider"),
            sourceCount("select count(*) from provider where rs49ntc_id = 7000001"));
  EXPECT_EQ(targetCount("select count(*) from ntc_upd"), 0);
}

TEST_F(NetworkDownload, UpdateReplacesTheRowsOfTheSelectedNotices) {
  prepare();
  ASSERT_TRUE(pair()->DownLoad(false, true));
  source.disconnect();
  sqliteExec(sourcePath,
             "update com_el set adm = 'XYZ' where ntc_id = 90000003;"
             "delete from grp where ntc_id = 90000003 and grp_id = (select min(grp_id) from grp where ntc_id "
             "= 90000003);");
  connect();
  const auto before = targetRows("select ntc_id, adm from com_el where ntc_id <> 90000003 order by 1");

  RecordingDownloadWindow second;
  auto p = pair("select * from com_el where ntc_id = 90000003", 1, &second);
  EXPECT_TRUE(p->DownLoad());
  EXPECT_EQ(p->FailedTableList(), "");
  EXPECT_EQ(targetRows("select adm from com_el where ntc_id = 90000003"), std::vector<std::string>{"XYZ"});
  EXPECT_EQ(targetRows("select ntc_id, adm from com_el where ntc_id <> 90000003 order by 1"), before);
  EXPECT_EQ(targetCount("select count(*) from grp where ntc_id = 90000003"),
            sourceCount("select count(*) from grp where ntc_id = 90000003"));
  EXPECT_EQ(second.wrapUps.at(0).title, "Network / Station List Update");
  EXPECT_TRUE(contains(second.messages, "Deleting old data from com_el table ..."));
}

TEST_F(NetworkDownload, FailedInsertOfAnUpdateKeepsTheRowsItWasToReplace) {
  prepare();
  ASSERT_TRUE(pair()->DownLoad(false, true));
  const auto before = targetRows("select * from notice where ntc_id = 90000003");
  ASSERT_EQ(before.size(), 1u);
  settle();
  sqliteExec(
      targetPath,
      "create trigger refuse_notice before insert on notice begin select raise(abort, 'refused'); end");
  prompter.answer(kAnswerNo);  // do not terminate
  RecordingDownloadWindow second;
  auto p = pair("select * from com_el where ntc_id = 90000003", 1, &second);
  EXPECT_TRUE(p->DownLoad());
  // This engine keeps no log: the entry carries the database's message.
  EXPECT_EQ(p->FailedTableList(), "=> notice: update failed: refused (19);\n");
  EXPECT_TRUE(contains(boxTitles(), "SQL Execution Error on Insert into table: notice"));
  EXPECT_EQ(targetRows("select * from notice where ntc_id = 90000003"), before);
  // The other tables of the notice were replaced as usual.
  EXPECT_EQ(targetCount("select count(*) from com_el where ntc_id = 90000003"), 1);
  EXPECT_EQ(targetCount("select count(*) from grp where ntc_id = 90000003"),
            sourceCount("select count(*) from grp where ntc_id = 90000003"));
}

TEST_F(NetworkDownload, PurgeRemovesTheSelectedNoticesAndShowsOk) {
  prepare();
  ASSERT_TRUE(pair()->DownLoad(false, true));
  RecordingDownloadWindow purge;
  auto p = pair("select * from com_el where ntc_type = 'G'", 3, &purge);
  EXPECT_TRUE(p->DownLoad());
  EXPECT_EQ(targetCount("select count(*) from com_el where ntc_type = 'G'"), 0);
  EXPECT_EQ(targetCount("select count(*) from com_el"),
            sourceCount("select count(*) from com_el where ntc_type <> 'G'"));
  EXPECT_EQ(targetCount("select count(*) from strap"), 0);
  EXPECT_EQ(targetCount("select count(*) from e_stn"), sourceCount("select count(*) from e_stn"));
  for (const auto& [table, value] : purge.counts) EXPECT_EQ(value, "ok") << table;
  EXPECT_TRUE(contains(purge.countedTables(), "strap"));
  EXPECT_EQ(purge.wrapUps.at(0).title, "KRV List Purgee");
  EXPECT_NE(purge.wrapUps.at(0).message.find("purged from the database: target.mdb"), std::string::npos);
}

TEST_F(NetworkDownload, DuplicateKeysAreRecordedAndTerminatingEndsTheRun) {
  prepare();
  // The target already holds a notice that the run neither selects nor
  // deletes; copying the whole table collides with it.
  sqliteExec(targetPath, "insert into notice (ntc_id) values (90000005)");
  prompter.answer(kAnswerYes);  // terminate the processing
  prompter.answer(kAnswerNo);   // do not keep the update lists
  auto p = pair("select * from com_el where ntc_id = 90000002", 2);
  EXPECT_FALSE(p->DownLoad(false, true));
  EXPECT_EQ(
      p->FailedTableList(),
      "=> notice: update failed: UNIQUE constraint failed: notice.ntc_id (19); the row ntc_id=90000005 was "
      "refused;\n=> All tables after notice were bypassed\n");
  EXPECT_EQ(targetRows("select ntc_id from duplicates_notice"), std::vector<std::string>{"90000005"});
  const auto titles = boxTitles();
  EXPECT_TRUE(contains(titles, "SQL Execution Error on Insert into table: notice"));
  EXPECT_TRUE(contains(titles, "Full update failure!"));
  for (const auto& box : prompter.boxes()) {
    if (box.title == "SQL Execution Error on Insert into table: notice") {
      EXPECT_EQ(box.text,
                "A duplicate-keys problem has occurred while attempting to insert rows into the notice table."
                "\n\nProblem key values have been inserted into target database table: duplicates_notice"
                "\n\nDo you wish to terminate the processing?");
    }
  }
  // Nothing after notice was copied.
  EXPECT_EQ(targetCount("select count(*) from grp"), 0);
  EXPECT_EQ(window.wrapUps.at(0).title, "KRV Data Export NOT Completed");
  EXPECT_EQ(window.wrapUps.at(0).message,
            "The data associated with the current query has NOT been successfully appended to the database: "
            "target.mdb");
  EXPECT_EQ(targetCount("select count(*) from ntc_upd"), 0);
}

TEST_F(NetworkDownload, MissingTablesAreListedAndTheRunGoesOn) {
  makeSource();
  makeTarget();
  sqliteExec(sourcePath, "drop table e_stn");
  sqliteExec(targetPath, "drop table provn");
  connect();
  auto p = pair();
  EXPECT_TRUE(p->DownLoad(false, true));
  EXPECT_EQ(p->FailedTableList(), "=> e_stn: table absent;\n=> provn: table absent;\n");
  EXPECT_TRUE(prompter.boxes().empty());
  EXPECT_EQ(targetCount("select count(*) from s_as_stn"), sourceCount("select count(*) from s_as_stn"));
  // The run went on, but tables were left out: the end words say so.
  EXPECT_EQ(window.wrapUps.at(0).title, "KRV Data Export NOT Completed");
  EXPECT_THAT(window.wrapUps.at(0).message, ::testing::HasSubstr("has NOT been successfully"));
}

TEST_F(NetworkDownload, OverlapAndFrequencyRangeFollowTheirSettings) {
  struct Case {
    std::string overlap, minMax;
    bool overlapCopied, freqCopied;
  };
  const Case cases[] = {
      {"", "", false, true},
      {"Yes", "No", true, false},
  };
  for (const Case& c : cases) {
    prepare();
    setting("KXInternal", "XferOverlap", c.overlap);
    setting("KXInternal", "XferFreqMinMax", c.minMax);
    EXPECT_TRUE(pair()->DownLoad(false, true));
    EXPECT_EQ(targetCount("select count(*) from overlap") > 0, c.overlapCopied) << c.overlap;
    EXPECT_EQ(targetCount("select count(*) from freq") > 0, c.freqCopied) << c.minMax;
    source.disconnect();
    target.disconnect();
  }
}

TEST_F(NetworkDownload, ManualModeWithoutKeptListsConsidersOnlyTheKindFreeTables) {
  prepare();
  setting("KXInternal", "ManualUpdate", "Yes");
  prompter.answer(kAnswerYes);  // continue in manual mode
  prompter.answer(kAnswerNo);   // do not regenerate the lists
  for (int i = 0; i < 40; ++i) prompter.answer(kAnswerNo);
  auto p = pair();
  EXPECT_TRUE(p->DownLoad(false, true));
  std::vector<std::string> asked;
  for (const auto& box : prompter.boxes()) {
    if (box.title == "Manual Update Active!")
      asked.push_back(box.text.substr(std::string("Do you wish to update table: ").size()));
  }
  const std::vector<std::string> expected = {"com_el?",  "notice?",   "pub_ssn?",   "tr_provn?",   "history?",
                                             "attch?",   "ntc_memo?", "adm_assoc?", "tr_aff_ntw?", "grp?",
                                             "assgn?",   "crdn_cnt?", "crdn_area?", "emiss?",      "provn?",
                                             "fdg_ref?", "gpub_ssn?", "srv_cls?",   "freq?"};
  EXPECT_EQ(asked, expected);
  EXPECT_TRUE(window.notices.empty());
  EXPECT_EQ(p->noticeCount(), 0);
}

TEST_F(NetworkDownload, KeptListsStillDecideTheNoticeKindsAndResolution49Tables) {
  makeSource();
  makeTarget();
  sqliteExec(sourcePath, "update com_el set ntf_rsn = 'U', rs49ntc_id = 7000001 where ntc_id = 90000003");
  // The lists an earlier run kept: two geostationary notices and their groups.
  std::string groups;
  for (const auto& id : sourceRows("select grp_id from grp where ntc_id in (90000003, 90000007)"))
    groups += (groups.empty() ? "(" : "),(") + id;
  sqliteExec(targetPath,
             "create table ntc_upd (ntc_id integer not null);"
             "insert into ntc_upd values (90000003), (90000007);"
             "create table grp_upd (grp_id integer not null);"
             "insert into grp_upd values " +
                 groups + ");");
  connect();
  setting("KXInternal", "ManualUpdate", "Yes");
  prompter.answer(kAnswerYes);  // continue in manual mode
  prompter.answer(kAnswerNo);   // keep the lists
  for (int i = 0; i < 60; ++i) prompter.answer(kAnswerYes);
  auto p = pair("select * from com_el where ntc_type = 'G'");
  EXPECT_TRUE(p->DownLoad());
  EXPECT_TRUE(p->geostationary());
  EXPECT_FALSE(p->earthStations());

  std::vector<std::string> asked;
  for (const auto& box : prompter.boxes())
    if (box.title == "Manual Update Active!") asked.push_back(box.text);
  for (const char* table : {"geo", "strap", "s_beam", "srv_area", "s_as_stn", "ntwk_syst"})
    EXPECT_TRUE(contains(asked, std::string("Do you wish to update table: ") + table + "?")) << table;
  EXPECT_FALSE(contains(asked, "Do you wish to update table: e_stn?"));

  EXPECT_EQ(targetCount("select count(*) from com_el"), 2);
  EXPECT_EQ(targetCount("select count(*) from strap"),
            sourceCount("select count(*) from strap where ntc_id in (90000003, 90000007)"));
  EXPECT_EQ(targetRows("select rs49ntc_id from ntwk_syst"), std::vector<std::string>{"7000001"});
}

TEST_F(NetworkDownload, FailedBasisEndsTheRunWithItsOutcome) {
  prepare();
  auto p = pair("select * from com_el where no_such_column = 1");
  EXPECT_FALSE(p->DownLoad());
  ASSERT_FALSE(prompter.boxes().empty());
  EXPECT_EQ(prompter.boxes()[0].title, "SQL Statement Failed!?!");
  EXPECT_EQ(prompter.boxes()[0].text.rfind("SQL = <select * from com_el where no_such_column = 1 order by "
                                           "com_el.ntc_id>\nError : ",
                                           0),
            0u);
  EXPECT_EQ(targetCount("select count(*) from com_el"), 0);
  // The window is not left running: it hears the run did not complete.
  ASSERT_EQ(window.wrapUps.size(), 1u);
  EXPECT_EQ(window.wrapUps[0].title, "KRV Data Export NOT Completed");
}

// A basis that fails at a later row as it is fetched (CInt overflows past
// the eighth notice; the read-only source steps through the result): the
// notices read before it are no list of the run. The run fails naming the
// row and the database's message, and carries no notice.
TEST_F(NetworkDownload, ABasisWhoseFetchFailsAtALaterRowFailsTheRun) {
  prepare(20);
  const auto eighth = std::to_string(layout::FixtureBuilder::noticeId(7));
  auto p = pair("select * from com_el where CInt(ntc_id - " + eighth + " + 32767) > 0");
  EXPECT_FALSE(p->DownLoad());
  // The statement started: the list was being filled when the fetch failed.
  EXPECT_NE(std::find_if(window.messages.begin(), window.messages.end(),
                         [](const std::string& m) { return m.find("Comel Table...") != std::string::npos; }),
            window.messages.end());
  EXPECT_NE(p->FailedTableList().find("=> ntc_upd: the list could not be read from the source ("),
            std::string::npos)
      << p->FailedTableList();
  EXPECT_NE(p->FailedTableList().find(") at its row 9: "), std::string::npos) << p->FailedTableList();
  EXPECT_NE(p->FailedTableList().find("Overflow"), std::string::npos) << p->FailedTableList();
  EXPECT_EQ(targetCount("select count(*) from com_el"), 0);
  EXPECT_EQ(targetCount("select count(*) from ntc_upd"), 0);
  ASSERT_EQ(window.wrapUps.size(), 1u);
  EXPECT_EQ(window.wrapUps[0].title, "KRV Data Export NOT Completed");
}

}  // namespace
}  // namespace kx::test

namespace kx::test {
namespace {

TEST_F(NetworkDownload, SourceOfAnotherSystemIsReadThroughItsDataSource) {
  makeSource(12, "4");
  makeTarget();
  connect("OTHER-SRC");
  source.DBMS(2);
  auto p = pair("select * from com_el where ntc_type = 'G'");
  ASSERT_TRUE(p->attachedSource());
  EXPECT_TRUE(p->DownLoad());
  EXPECT_EQ(p->FailedTableList(), "");
  const std::string geoIds = "(select ntc_id from com_el where ntc_type = 'G')";
  for (const char* table : {"com_el", "notice", "s_beam", "grp"})
    EXPECT_EQ(targetCount(std::string("select count(*) from ") + table),
              sourceCount(std::string("select count(*) from ") + table + " where ntc_id in " + geoIds))
        << table;
  // Equal layouts above version 3 also take the characteristics.
  EXPECT_GT(targetCount("select count(*) from gen_char"), 0);
}

}  // namespace
}  // namespace kx::test

namespace kx::test {
namespace {

TEST_F(NetworkDownload, IngresSourceIsCopiedRowByRowThroughItsSessionLists) {
  makeSource();
  makeTarget();
  sqliteExec(sourcePath, "update com_el set ntf_rsn = 'U', rs49ntc_id = 7000001 where ntc_id = 90000003");
  connect("INGRES-SRC", true, 1);
  const std::string geoIds = "(select ntc_id from com_el where ntc_type = 'G')";
  {
    auto p = pair("select * from com_el where ntc_type = 'G'");
    ASSERT_TRUE(p->ingresSource());
    ASSERT_TRUE(p->rowByRow());
    EXPECT_TRUE(p->DownLoad());
    EXPECT_EQ(p->FailedTableList(), "");
  }
  for (const char* table : {"com_el", "notice", "geo", "strap", "s_beam", "grp"})
    EXPECT_EQ(targetCount(std::string("select count(*) from ") + table),
              sourceCount(std::string("select count(*) from ") + table + " where ntc_id in " + geoIds))
        << table;
  // The columns that version 4 added stay empty.
  EXPECT_EQ(targetCount("select count(*) from notice where f_rs46 is not null"), 0);
  EXPECT_EQ(targetRows("select rs49ntc_id from ntwk_syst"), std::vector<std::string>{"7000001"});
  // The counts come from the source's session lists.
  const auto strap = std::find_if(window.counts.begin(), window.counts.end(),
                                  [](const auto& count) { return count.first == "strap"; });
  ASSERT_NE(strap, window.counts.end());
  EXPECT_EQ(strap->second,
            std::to_string(sourceCount("select count(*) from strap where ntc_id in " + geoIds)));
  EXPECT_TRUE(prompter.boxes().empty());
}

}  // namespace
}  // namespace kx::test

namespace kx::test {
namespace {

// Runs from an Ingres source, row by row and read through its data source:
// the Resolution 49 tables bring the systems the selected notices name and
// no other, with every value as stored, and leave the target's other
// systems as they were.
class IngresSystemsTest : public DownloadTest {
 protected:
  static constexpr const char* kTables[] = {"ntwk_syst", "manufact", "provider"};
  static constexpr const char* kSelected = "rs49ntc_id = 7000001";

  // Three systems in a source of the target's layout (read through its
  // data source, a table comes whole with its columns), one of them named by
  // a notice of reason U; its provider rows hold values the driver alone
  // would change.
  void makeSystemsSource() {
    makeSource(12, "4");
    sqliteExec(sourcePath,
               "delete from ntwk_syst; delete from manufact; delete from provider;"
               "insert into ntwk_syst values (7000001, 'NET-1', 'A', 1, '2001-02-03 04:05:06.789'),"
               " (7000005, 'NET-5', 'B', 5, '2002-01-01 00:00:00'), (7000009, 'NET-9', 'C', 9, NULL);"
               "insert into manufact (rs49ntc_id, seq_no, mfct_name, nbr_sat) values (7000001, 1, 'M-1', 3),"
               " (7000001, 2, 'M-2', 4), (7000005, 1, 'M-5', 1), (7000009, 1, 'M-9', 2);"
               "insert into provider (rs49ntc_id, seq_no, lsp_name, vehicle, facility, d_exe, d_deliv_fr,"
               " long_dec, lat_dec, long_deg) values"
               " (7000001, 1, 'L-1', 'ab' || char(0) || 'cd', x'00ff10', '2001-02-03 04:05:06.789',"
               " 'not a date', 0.30000000000000004, -1.0e-300, 179),"
               " (7000001, 2, 'L-2', 'van', NULL, '2003-03-03 00:00:00', NULL, 2.5, 1e300, -1),"
               " (7000005, 1, 'L-5', 'cart', NULL, NULL, NULL, 1.1, 2.2, 5),"
               " (7000009, 1, 'L-9', 'ship', NULL, NULL, NULL, 3.3, 4.4, 9);"
               "update com_el set ntf_rsn = 'U', rs49ntc_id = 7000001 where ntc_id = 90000003;");
  }

  // The target's own systems: 7000005 with other values than the source's,
  // 7000007 that the source lacks; with old rows of the selected system
  // (one the source no longer has) when the run is an update.
  void makeSystemsTarget(bool withSelected) {
    makeTarget();
    std::string rows =
        "create table grp_del (grp_id integer not null);"
        "insert into ntwk_syst (rs49ntc_id, ntwk_name) values (7000005, 'OLD-5'), (7000007, 'OLD-7');"
        "insert into manufact (rs49ntc_id, seq_no, mfct_name) values (7000005, 1, 'OLD-5');"
        "insert into provider (rs49ntc_id, seq_no, lsp_name, long_dec) values (7000005, 1, 'OLD-5', 0.1);";
    if (withSelected)
      rows +=
          "insert into ntwk_syst (rs49ntc_id, ntwk_name) values (7000001, 'OLD-1');"
          "insert into manufact (rs49ntc_id, seq_no, mfct_name) values (7000001, 1, 'OLD-1'),"
          " (7000001, 3, 'GONE');"
          "insert into provider (rs49ntc_id, seq_no, lsp_name) values (7000001, 1, 'OLD-1');";
    sqliteExec(targetPath, rows);
  }

  std::vector<std::string> stored(const fs::path& file, const std::string& table, const std::string& where) {
    settle();
    return sqliteStoredRows(file, "select * from " + table + " where " + where + " order by 1, 2");
  }
};

TEST_F(IngresSystemsTest, SelectedSystemsArriveAsStoredBesideTheTargetsOwn) {
  struct Case {
    const char* name;
    bool rowByRow;
    std::int16_t activity;
  };
  const Case cases[] = {
      {"row by row, extract", true, 0},
      {"row by row, update", true, 1},
      {"through the data source, extract", false, 0},
      {"through the data source, update", false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    makeSystemsSource();
    makeSystemsTarget(c.activity == 1);
    setting("INGRES", "InsertRowByRow", c.rowByRow ? "Yes" : "No");
    connect("INGRES-SRC", true, 1);
    std::map<std::string, std::vector<std::string>> others;
    for (const char* table : kTables)
      others[table] = stored(targetPath, table, "not " + std::string(kSelected));
    {
      RecordingDownloadWindow run;
      auto p = pair("select * from com_el where ntc_id = 90000003", c.activity, &run);
      ASSERT_TRUE(p->ingresSource());
      ASSERT_EQ(p->rowByRow(), c.rowByRow);
      EXPECT_TRUE(p->DownLoad());
      EXPECT_EQ(p->FailedTableList(), "");
    }
    for (const char* table : kTables) {
      EXPECT_EQ(stored(targetPath, table, kSelected), stored(sourcePath, table, kSelected)) << table;
      EXPECT_EQ(stored(targetPath, table, "not " + std::string(kSelected)), others[table]) << table;
    }
    EXPECT_THAT(
        stored(targetPath, "provider", "seq_no = 1 and " + std::string(kSelected)),
        ::testing::ElementsAre(
            "integer:7000001|integer:1|text:L-1|text:ab\\x00cd|text:2001-02-03 04:05:06.789|text:not a "
            "date|null|blob:00ff10|null|integer:179|null|null|null|null|null|null|null|"
            "real:0x1.3333333333334p-2|real:-0x1.56e1fc2f8f359p-997"));
    EXPECT_TRUE(prompter.boxes().empty());
    source.disconnect();
    target.disconnect();
  }
}

// An extract into a target that holds the selected system already: the
// target refuses the system's rows it holds. This engine keeps no log, so
// each failed-table entry carries the database's message; row by row each
// refused row is known, and the entry names it, while the other rows arrive.
TEST_F(IngresSystemsTest, ARefusedCopyIsNamedWithTheDatabasesMessageAndTheRow) {
  struct Case {
    const char* name;
    bool rowByRow;
    const char* failed;
    const char* manufact;  // the selected system's rows in the target after the run
  };
  const Case cases[] = {
      {"row by row", true,
       "=> ntwk_syst: update failed: UNIQUE constraint failed: ntwk_syst.rs49ntc_id (19); the row "
       "rs49ntc_id=7000001 "
       "was refused;\n"
       "=> manufact: update failed: UNIQUE constraint failed: manufact.rs49ntc_id, manufact.seq_no (19); the "
       "row "
       "rs49ntc_id=7000001, seq_no=1 was refused;\n"
       "=> provider: update failed: UNIQUE constraint failed: provider.rs49ntc_id, provider.seq_no (19); the "
       "row "
       "rs49ntc_id=7000001, seq_no=1 was refused;\n",
       "1|OLD-1,2|M-2,3|GONE"},
      {"through the data source", false,
       "=> ntwk_syst: update failed: UNIQUE constraint failed: ntwk_syst.rs49ntc_id (19);\n"
       "=> manufact: update failed: UNIQUE constraint failed: manufact.rs49ntc_id, manufact.seq_no (19);\n"
       "=> provider: update failed: UNIQUE constraint failed: provider.rs49ntc_id, provider.seq_no (19);\n",
       "1|OLD-1,3|GONE"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    makeSystemsSource();
    makeSystemsTarget(true);
    setting("INGRES", "InsertRowByRow", c.rowByRow ? "Yes" : "No");
    connect("INGRES-SRC", true, 1);
    // Each refused insert asks whether to terminate: no.
    if (!c.rowByRow) prompter.answer(kAnswerNo).answer(kAnswerNo).answer(kAnswerNo);
    {
      RecordingDownloadWindow run;
      auto p = pair("select * from com_el where ntc_id = 90000003", 0, &run);
      ASSERT_EQ(p->rowByRow(), c.rowByRow);
      EXPECT_TRUE(p->DownLoad());
      EXPECT_EQ(p->FailedTableList(), c.failed);
    }
    std::string manufact;
    for (const std::string& row : targetRows("select seq_no, mfct_name from manufact where " +
                                             std::string(kSelected) + " order by seq_no"))
      manufact += (manufact.empty() ? "" : ",") + row;
    EXPECT_EQ(manufact, c.manufact);
    EXPECT_EQ(prompter.pending(), 0u);
    source.disconnect();
    target.disconnect();
  }
}

// An update from an Ingres source into a target without grp_del would fail
// every group table after deleting nothing: it does not start, and says
// what the target lacks. A run that deletes nothing needs no grp_del.
TEST_F(IngresSystemsTest, UpdateIntoATargetWithoutGroupDeletesDoesNotStart) {
  struct Case {
    const char* name;
    std::int16_t activity;
    bool starts;
  };
  const Case cases[] = {{"update", 1, false}, {"extract append", 2, false}, {"extract", 0, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    makeSystemsSource();
    makeTarget();
    ASSERT_EQ(sqliteCount(targetPath, "select count(*) from sqlite_master where name = 'grp_del'"), 0);
    connect("INGRES-SRC", true, 1);
    RecordingDownloadWindow run;
    auto p = pair("select * from com_el where ntc_type = 'G'", c.activity, &run);
    ASSERT_TRUE(p->ingresSource());
    const std::size_t boxesBefore = prompter.boxes().size();
    EXPECT_EQ(p->DownLoad(), c.starts);
    if (c.starts) {
      EXPECT_EQ(p->FailedTableList(), "");
      EXPECT_GT(targetCount("select count(*) from grp"), 0);
    } else {
      const std::string reason =
          "The target target.mdb has no table grp_del, by which a run from an Ingres "
          "source deletes the old rows of its group tables: nothing was " +
          std::string(c.activity == 1 ? "updated." : "appended.");
      EXPECT_EQ(p->FailedTableList(), "=> grp_del: table absent; " + reason + "\n");
      ASSERT_EQ(prompter.boxes().size(), boxesBefore + 1);
      EXPECT_EQ(prompter.boxes().back().text, reason);
      EXPECT_EQ(targetCount("select count(*) from com_el"), 0);
      EXPECT_EQ(targetCount("select count(*) from grp"), 0);
      EXPECT_EQ(run.endResult, std::nullopt);
      ASSERT_EQ(run.wrapUps.size(), 1u);
      EXPECT_NE(run.wrapUps[0].message.find("NOT"), std::string::npos);
    }
    source.disconnect();
    target.disconnect();
  }
}

}  // namespace
}  // namespace kx::test
