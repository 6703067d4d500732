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
  EXPECT_EQ(p->FailedTableList(), "=> notice: update failed;\n");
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
  EXPECT_EQ(p->FailedTableList(), "=> notice: update failed;\n=> All tables after notice were bypassed\n");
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
