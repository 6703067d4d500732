// Whole transfers without a screen: a version-6 database converted into a
// fresh container, a version-7 copy, a limiting condition, a run into an
// existing target, a purge, a cancelled run, and the runs that must not look
// like a success (a failed basis, a pause for the size limit).

#include <gmock/gmock.h>

#include <set>

#include "common/krv_connection.h"
#include "engine_fixture.h"
#include "kx/content_check.h"

namespace kx::test {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::MatchesRegex;
using ::testing::Not;
using ::testing::StartsWith;

// The tables the conversion's adjustments change after the copy.
const std::set<std::string> kAdjusted = {"gpub", "fdg_ref", "diag_grp"};

// Every table of the engine's sequences that the run copies must hold as many
// rows in the target as in the source, except the given ones.
void expectReconciled(const TestPair& engine, const fs::path& sourcePath, const fs::path& targetPath,
                      const std::set<std::string>& except) {
  std::vector<std::string> tables = {"grp"};
  if (!engine.ConvertingDatabase()) tables.push_back("scraft_cmr_syst");
  using When = KRVDatabasePair::SequenceRow::When;
  for (const auto* rows : {&engine.networkSequence(), &engine.groupSequence()}) {
    for (const auto& row : *rows) {
      if (row.when == When::Linked) continue;
      if (row.when == When::Converting && !engine.ConvertingDatabase()) continue;
      if (row.when == When::NotConverting && engine.ConvertingDatabase()) continue;
      tables.push_back(row.table);
    }
  }
  const auto sourceCounts = layout::countRows(sourcePath);
  const auto targetCounts = layout::countRows(targetPath);
  for (const std::string& table : tables) {
    if (except.count(table)) continue;
    ASSERT_TRUE(sourceCounts.count(table) && targetCounts.count(table)) << table;
    EXPECT_EQ(targetCounts.at(table), sourceCounts.at(table)) << table;
  }
}

TEST_F(EngineTest, VersionSixDatabaseIsConvertedIntoAFreshContainer) {
  makeSource("6", 300);
  makeTarget();
  connect();
  auto engine = pair("", 0);
  ASSERT_TRUE(engine->ConvertingDatabase());
  EXPECT_TRUE(engine->DownLoad(false, true, false));
  EXPECT_EQ(engine->FailedTableList(), "");

  // The engine's own connection after grp is closed again: the file is free.
  source.disconnect();
  target.disconnect();
  expectReconciled(*engine, sourcePath, targetPath, kAdjusted);
  EXPECT_THAT(sqliteRows(targetPath, "select comment from krv_ooak"),
              ElementsAre("user:" + win::loginName()));
  EXPECT_THAT(sqliteRows(targetPath, "select d_update from krv_ooak"),
              ElementsAre(StartsWith("2026-12-12 10:00:")));
  EXPECT_THAT(sqliteRows(targetPath, "select f_success, comments, prog_mne from upd_hist"),
              ElementsAre(MatchesRegex("Y\\|Successfully created @ [0-9:]{8}\\|KESTRIN")));
  for (const char* list : {"ntc_upd", "grp_upd", "ntc_del", "grp_del"})
    EXPECT_EQ(sqliteCount(targetPath, std::string("select count(*) from ") + list), 0) << list;
  // Not copied when converting.
  for (const char* table : {"scraft_cmr_syst", "cmr_notice", "cmr_history", "carrier_fr"})
    EXPECT_EQ(sqliteCount(targetPath, std::string("select count(*) from ") + table), 0) << table;
  EXPECT_GT(sqliteCount(targetPath, "select count(*) from diag_grp"), 0);

  ASSERT_EQ(window.wrapUps.size(), 1u);
  EXPECT_EQ(window.wrapUps[0].title, "KRV Conversion Completed");
  EXPECT_EQ(window.wrapUps[0].message,
            "The data associated with the current query has been successfully converted to the database: "
            "target.mdb");
  EXPECT_EQ(window.log.front(), "fnx = Copying ");
  EXPECT_THAT(window.log,
              Contains(MatchesRegex("Update History record inserted into database: 2026/12/12 .*")));
  EXPECT_EQ(window.countsByTable().at("com_el"), "300");
  EXPECT_THAT(window.pointers, ElementsAre(std::optional<int>(5), std::nullopt));
  EXPECT_THAT(boxTitles(), IsEmpty());
}

TEST_F(EngineTest, VersionSevenDatabaseIsCopiedWithoutConverting) {
  makeSource("7", 120);
  makeTarget();
  connect();
  auto engine = pair("", 0);
  ASSERT_FALSE(engine->ConvertingDatabase());
  EXPECT_TRUE(engine->DownLoad(false, true, false));
  EXPECT_EQ(engine->FailedTableList(), "");
  source.disconnect();
  target.disconnect();
  expectReconciled(*engine, sourcePath, targetPath, {});
  EXPECT_EQ(window.wrapUps.at(0).title, "KRV Data Export Completed");
  const std::vector<std::string> head(window.log.begin(), window.log.begin() + 8);
  EXPECT_THAT(
      head, ElementsAre("fnx = Copying ", " ", "Date/time stamp inserted into database: 2026/12/12 10:00:01",
                        " ", "Updated by user: " + win::loginName(), " ",
                        "Update History record inserted into database: 2026/12/12 10:00:02", " "));
  EXPECT_EQ(window.counts.front(),
            std::make_pair(std::string("scraft_cmr_syst"),
                           std::to_string(sourceCount("select count(*) from scraft_cmr_syst"))));
  // spacecraft, network tables (with the Resolution 49 systems, the AP30B
  // results and the overlaps), grp, group tables (with the AP30B reference
  // tables, the station diagrams, coordination contours and areas and
  // channels): every table of the layout that holds the networks' data
  EXPECT_EQ(window.counts.size(), 1u + 36u + 1u + 28u);
  for (const char* table :
       {"ntwk_syst", "provider", "manufact", "ap30b_tr_res", "ap30b_ref_agg", "ap30b_ref_se", "overlap",
        "diag_e_as_stn", "crdn_cnt", "crdn_area", "channels"}) {
    const std::string count = "select count(*) from " + std::string(table);
    EXPECT_GT(sourceCount(count), 0) << table;
    EXPECT_EQ(sqliteCount(targetPath, count), sourceCount(count)) << table;
  }
}

// Another database system reached through ODBC: the tables come whole rows
// through the data source named in the statement, with its login.
TEST_F(EngineTest, AttachedSourceIsReadThroughItsDataSource) {
  makeSource("7", 15);
  makeTarget();
  connect();
  setting("ODBCSource", "OpenDBMSLit", "ORA");
  setting("ORA", "UserID", "scott");
  setting("ORA", "Password", "tiger");
  sql::registerSqliteDataSource("KRV-REMOTE", sourcePath.string(), true);
  KRVConnection remote;
  remote.DBMS(2);
  ASSERT_TRUE(remote.Connect("KRV-REMOTE", "", ""));
  {
    TestPair engine(&window, &remote, &target, "select * from com_el where ntc_id in " + noticeIds(0, 4), 2,
                    targetPath.string(), settings.get());
    ASSERT_TRUE(engine.attachedSource());
    EXPECT_TRUE(engine.DownLoad(false, false, false));
    EXPECT_EQ(engine.FailedTableList(), "");
  }
  remote.disconnect();
  source.disconnect();
  target.disconnect();
  for (const char* table : {"com_el", "notice", "grp"}) {
    EXPECT_EQ(sqliteCount(targetPath, std::string("select count(*) from ") + table),
              sqliteCount(sourcePath, std::string("select count(*) from ") + table + " where ntc_id in " +
                                          noticeIds(0, 4)))
        << table;
  }
  EXPECT_THAT(boxTitles(), IsEmpty());
}

TEST_F(EngineTest, LimitingConditionBringsOnlyTheSelectedNetworksAndTheirGroups) {
  makeSource("6", 60);
  makeTarget();
  connect();
  const std::string selected = noticeIds(10, 7);
  auto engine = pair("select * from com_el where ntc_id in " + selected, 0);
  EXPECT_TRUE(engine->DownLoad(false, false, false));
  EXPECT_EQ(engine->FailedTableList(), "");
  source.disconnect();
  target.disconnect();
  for (const char* table : {"com_el", "notice", "e_stn", "s_beam", "grp"}) {
    EXPECT_EQ(sqliteCount(targetPath, std::string("select count(*) from ") + table),
              sqliteCount(sourcePath,
                          std::string("select count(*) from ") + table + " where ntc_id in " + selected))
        << table;
  }
  const std::string groups = "(select grp_id from grp where ntc_id in " + selected + ")";
  for (const char* table : {"assgn", "emiss", "provn", "srv_cls"}) {
    EXPECT_EQ(
        sqliteCount(targetPath, std::string("select count(*) from ") + table),
        sqliteCount(sourcePath, std::string("select count(*) from ") + table + " where grp_id in " + groups))
        << table;
  }
}

// Into an existing target: with a condition (the selected networks are
// replaced) and with whole tables (every network of the source is).
TEST_F(EngineTest, RunIntoAnExistingTargetReplacesTheSelectedNetworks) {
  struct Case {
    std::string condition;
    bool wholeTables;
    std::int64_t changed;
  } cases[] = {
      {"select * from com_el where ntc_id in " + noticeIds(0, 5), false, 5},
      {"", true, 40},
  };
  for (const Case& c : cases) {
    makeSource("7", 40);
    fs::copy_file(sourcePath, targetPath, fs::copy_options::overwrite_existing);
    sqliteExec(sourcePath, "update notice set ntf_rsn = 'Z' where ntc_id in " + noticeIds(0, c.changed));
    connect();
    window.wrapUps.clear();
    {
      auto engine = pair(c.condition, 2);
      EXPECT_TRUE(engine->DownLoad(false, c.wholeTables, false));
      EXPECT_EQ(engine->FailedTableList(), "");
      source.disconnect();
      target.disconnect();
      expectReconciled(*engine, sourcePath, targetPath, {});
    }
    EXPECT_EQ(sqliteCount(targetPath, "select count(*) from notice where ntf_rsn = 'Z'"), c.changed);
    EXPECT_THAT(
        sqliteRows(targetPath, "select f_success from upd_hist where d_update like '2026-12-12 10:%'"),
        ElementsAre("Y"));
    EXPECT_EQ(window.wrapUps.at(0).title, "KRV Data Export Completed");
    EXPECT_THAT(window.wrapUps.at(0).message, HasSubstr("appended to"));
  }
  EXPECT_THAT(boxTitles(), IsEmpty());
}

TEST_F(EngineTest, PurgeRemovesTheSelectedNetworksOnly) {
  makeSource("7", 30);
  // A spacecraft whose own key happens to be the number of a purged network
  // is not one of its rows.
  sqliteExec(sourcePath, "update scraft_cmr_syst set qel_scraft_id = " +
                             std::to_string(layout::FixtureBuilder::noticeId(3)) +
                             " where qel_scraft_id = (select min(qel_scraft_id) from scraft_cmr_syst)");
  fs::copy_file(sourcePath, targetPath);
  connect();
  const std::string selected = noticeIds(3, 4);
  auto engine = pair("select * from com_el where ntc_id in " + selected, 3);
  EXPECT_TRUE(engine->DownLoad(false, false, false));
  source.disconnect();
  target.disconnect();
  for (const char* table : {"com_el", "notice", "grp"}) {
    EXPECT_EQ(sqliteCount(targetPath,
                          std::string("select count(*) from ") + table + " where ntc_id in " + selected),
              0);
    EXPECT_EQ(sqliteCount(targetPath, std::string("select count(*) from ") + table),
              sqliteCount(sourcePath,
                          std::string("select count(*) from ") + table + " where ntc_id not in " + selected))
        << table;
  }
  EXPECT_EQ(window.countsByTable().at("notice"), "ok");
  // Spacecraft rows belong to no network: the purge leaves them.
  EXPECT_EQ(sqliteCount(targetPath, "select count(*) from scraft_cmr_syst"),
            sqliteCount(sourcePath, "select count(*) from scraft_cmr_syst"));
  EXPECT_EQ(window.wrapUps.at(0).title, "KRV List Purgee");
}

TEST_F(EngineTest, CancelConfirmedDuringATableBypassesAllLaterTables) {
  makeSource("6", 20);
  makeTarget();
  connect();
  auto engine = pair("", 0);
  window.onMessage = [&](const std::string& text) {
    if (text == "Copying Orbital Plane data ...") {
      prompter.answer(kAnswerYes);  // "Request to Cancel"
      engine->DoCancelBreak();
      prompter.answer(kAnswerNo);  // "Full update failure!": do not keep the lists
    }
  };
  EXPECT_FALSE(engine->DownLoad(false, true, false));
  EXPECT_EQ(engine->FailedTableList(), "=> All tables after orbit were bypassed\n");
  source.disconnect();
  target.disconnect();
  EXPECT_EQ(sqliteCount(targetPath, "select count(*) from orbit"),
            sqliteCount(sourcePath, "select count(*) from orbit"));
  EXPECT_EQ(sqliteCount(targetPath, "select count(*) from phase"), 0);
  EXPECT_THAT(sqliteRows(targetPath, "select f_success, comments from upd_hist"),
              ElementsAre("X|=> All tables after orbit were bypassed"));
  EXPECT_EQ(window.wrapUps.at(0).title, "KRV Conversion NOT Completed");
  EXPECT_THAT(boxTitles(), ElementsAre("Request to Cancel", "Full update failure!"));
}

TEST_F(EngineTest, CancelConfirmedDuringTheLastTableEndsAsACancel) {
  makeSource("7", 10);
  makeTarget();
  connect();
  auto engine = pair("", 0);
  window.onMessage = [&](const std::string& text) {
    if (text == "Copying Group Diagrams data ...") {
      prompter.answer(kAnswerYes);
      engine->DoCancelBreak();
      prompter.answer(kAnswerYes);  // keep the lists
    }
  };
  EXPECT_FALSE(engine->DownLoad(false, true, false));
  EXPECT_EQ(engine->FailedTableList(), "=> All tables after diag_grp were bypassed\n");
  source.disconnect();
  target.disconnect();
  EXPECT_THAT(sqliteRows(targetPath, "select f_success from upd_hist"), ElementsAre("X"));
  EXPECT_EQ(window.wrapUps.at(0).title, "KRV Data Export NOT Completed");
}

// A cancel confirmed while the last group table of a conversion is inserted
// finds no later table to stop: the adjustments still run, so the target
// holds exactly what an uncancelled conversion gives, and the run ends as a
// cancel (history 'X', not completed) that names what it ran last.
TEST_F(EngineTest, CancelDuringTheLastGroupTableOfAConversionStillRunsTheAdjustments) {
  makeSource("6", 20);
  makeTarget();
  connect();
  {
    auto engine = pair("", 0);
    ASSERT_TRUE(engine->DownLoad(false, true, false));
  }
  source.disconnect();
  target.disconnect();
  const fs::path uncancelled = data / "uncancelled.mdb";
  fs::copy_file(targetPath, uncancelled);

  makeTarget();
  connect();
  auto engine = pair("", 0);
  std::string lastGroupTable;
  for (const auto& row : engine->groupSequence())
    if (row.when != KRVDatabasePair::SequenceRow::When::NotConverting) lastGroupTable = row.table;
  window.onMessage = [&](const std::string& text) {
    if (text == "Copying AP30B reference situation (single) data ...") {
      prompter.answer(kAnswerYes);  // "Request to Cancel"
      engine->DoCancelBreak();
      prompter.answer(kAnswerNo);  // "Full update failure!": do not keep the lists
    }
  };
  ASSERT_EQ(lastGroupTable, "ap30b_ref_se");
  EXPECT_FALSE(engine->DownLoad(false, true, false));
  const std::string line = "=> Cancelled after fdg_ref (Adjusting Group date info); nothing was bypassed";
  EXPECT_EQ(engine->FailedTableList(), line + "\n");
  EXPECT_THAT(boxTitles(), ElementsAre("Request to Cancel", "Full update failure!"));
  EXPECT_EQ(window.wrapUps.back().title, "KRV Conversion NOT Completed");
  source.disconnect();
  target.disconnect();
  // The comment holds what the column takes of the line.
  EXPECT_THAT(sqliteRows(targetPath, "select f_success, comments from upd_hist"),
              ElementsAre(StartsWith("X|=> Cancelled after fdg_ref")));
  EXPECT_THAT(contentDifferences(uncancelled, targetPath,
                                 sharedTables(uncancelled, targetPath, {"upd_hist", "krv_ooak"})),
              IsEmpty());
  EXPECT_GT(sqliteCount(targetPath, "select count(*) from diag_grp"), 0);
}

TEST_F(EngineTest, ManualUpdateModeIsConfirmedAndCanReuseTheListsOfAnEarlierRun) {
  makeSource("7", 20);
  fs::copy_file(sourcePath, targetPath);
  connect();
  setting("KXInternal", "ManualUpdate", "Yes");
  {
    // No to the manual mode: the switch is turned off in the settings.
    prompter.answer(kAnswerNo);
    auto engine = pair("select * from com_el where ntc_id in " + noticeIds(0, 2), 2);
    EXPECT_TRUE(engine->DownLoad(false, false, false));
    EXPECT_EQ(settings->GetString("KXInternal", "ManualUpdate", ""), "No");
    EXPECT_EQ(boxTitles(), std::vector<std::string>{"Manual Update Confirmation"});
  }
  // A run whose lists were kept, then a manual run that reuses them: its
  // own condition selects nothing, the kept lists select two networks.
  setting("KXInternal", "ManualUpdate", "Yes");
  ASSERT_TRUE(target.isConnected() || target.connect("KRV-UPD-TO", "Admin", "", false));
  ASSERT_TRUE(
      target.execute("insert into ntc_upd select ntc_id from com_el where ntc_id in " + noticeIds(5, 2)));
  target.commit();
  source.rollback();  // the caller's read transaction on the source
  sqliteExec(sourcePath, "update notice set ntf_rsn = 'Z'");
  prompter.answer(kAnswerYes).answer(kAnswerNo);             // manual mode; keep the lists
  for (int i = 0; i < 70; ++i) prompter.answer(kAnswerYes);  // "Do you wish to update table: ...?"
  auto engine = pair("select * from com_el where ntc_id < 0", 2);
  EXPECT_TRUE(engine->DownLoad(false, false, false));
  EXPECT_EQ(engine->FailedTableList(), "");
  source.disconnect();
  target.disconnect();
  EXPECT_THAT(sqliteRows(targetPath, "select ntc_id from notice where ntf_rsn = 'Z' order by ntc_id"),
              ElementsAre(std::to_string(layout::FixtureBuilder::noticeId(5)),
                          std::to_string(layout::FixtureBuilder::noticeId(6))));
  EXPECT_THAT(boxTitles(), Contains("Manual Update Active!"));
}

// Kept lists and a limiting condition: the groups of the kept networks are
// replaced, not added a second time (grp_del comes from the kept notice list).
TEST_F(EngineTest, KeptListsWithAConditionReplaceTheGroupsOfTheirNetworks) {
  makeSource("7", 10);
  fs::copy_file(sourcePath, targetPath);
  const std::string kept = noticeIds(5, 2);
  sqliteExec(targetPath,
             "create table ntc_upd (ntc_id integer not null);"
             "insert into ntc_upd select ntc_id from com_el where ntc_id in " +
                 kept +
                 ";"
                 "create table grp_upd (grp_id integer not null);"
                 "insert into grp_upd select grp_id from grp where ntc_id in " +
                 kept + ";");
  sqliteExec(sourcePath, "update grp set f_biu = 'Z' where ntc_id in " + kept);
  ASSERT_GT(sourceCount("select count(*) from grp where f_biu = 'Z'"), 0);
  connect();
  setting("KXInternal", "ManualUpdate", "Yes");
  prompter.answer(kAnswerYes).answer(kAnswerNo);             // manual mode; keep the lists
  for (int i = 0; i < 70; ++i) prompter.answer(kAnswerYes);  // "Do you wish to update table: ...?"
  auto engine = pair("select * from com_el where ntc_id < 0", 2);
  EXPECT_TRUE(engine->DownLoad(false, false, false));
  EXPECT_EQ(engine->FailedTableList(), "");
  EXPECT_THAT(boxTitles(), Not(Contains(HasSubstr("SQL Execution Error"))));
  source.disconnect();
  target.disconnect();
  EXPECT_EQ(sqliteRows(targetPath, "select grp_id, f_biu from grp order by grp_id"),
            sqliteRows(sourcePath, "select grp_id, f_biu from grp order by grp_id"));
}

// The whole com_el fills the notice list with one statement; a condition
// fills it notice by notice. Both warn about the same networks, in order,
// and transfer them.
TEST_F(EngineTest, ConvertedNetworkWithoutNotificationReasonIsWarnedAboutAndTransferred) {
  for (const std::string condition : {"", "select * from com_el where ntc_id > 0"}) {
    SCOPED_TRACE(condition);
    const std::size_t before = prompter.boxes().size();
    makeSource("6", 6, 0, 2);
    makeTarget();
    connect();
    auto engine = pair(condition, 0);
    EXPECT_TRUE(engine->DownLoad(false, condition.empty(), false));
    ASSERT_EQ(prompter.boxes().size(), before + 2);
    for (int i = 0; i < 2; ++i) {
      EXPECT_EQ(prompter.boxes()[before + i].title, "Warning! Missing Data");
      EXPECT_EQ(prompter.boxes()[before + i].text, "Network " +
                                                       std::to_string(layout::FixtureBuilder::noticeId(i)) +
                                                       " does not have a value for notification reason!");
    }
    EXPECT_EQ(window.countsByTable().at("com_el"), "6");
    EXPECT_EQ(window.countsByTable().at("grp"), std::to_string(sourceCount("select count(*) from grp")));
    engine.reset();
    source.disconnect();
    target.disconnect();
  }
}

TEST_F(EngineTest, FailedBasisEndsTheRunThroughWrapUp) {
  makeSource("7", 5);
  makeTarget();
  connect();
  auto engine = pair("select * from com_el where no_such_column = 1", 0);
  EXPECT_FALSE(engine->DownLoad(false, false, false));
  EXPECT_EQ(boxTitles(), std::vector<std::string>{"SQL Statement Failed!?!"});
  ASSERT_EQ(window.wrapUps.size(), 1u);
  EXPECT_EQ(window.wrapUps[0].title, "KRV Data Export NOT Completed");
  EXPECT_THAT(window.pointers, ElementsAre(std::optional<int>(5), std::nullopt));
}

// A basis whose condition cannot compute a value of a later row (CInt
// overflows past the eighth notice): the run fails naming the database's
// message and carries no notice.
TEST_F(EngineTest, ABasisThatFailsAtALaterRowFailsTheRun) {
  makeSource("6", 20);
  makeTarget();
  connect();
  const auto eighth = std::to_string(layout::FixtureBuilder::noticeId(7));
  auto engine = pair("select ntc_id from com_el where CInt(ntc_id - " + eighth + " + 32767) > 0", 0);
  EXPECT_FALSE(engine->DownLoad(false, false, false));
  EXPECT_THAT(engine->FailedTableList(), HasSubstr("ntc_upd: the list could not be read from the source"));
  EXPECT_THAT(engine->FailedTableList(), HasSubstr("Overflow"));
  ASSERT_EQ(window.wrapUps.size(), 1u);
  EXPECT_EQ(window.wrapUps[0].title, "KRV Conversion NOT Completed");
  engine.reset();
  source.disconnect();
  target.disconnect();
  EXPECT_EQ(sqliteCount(targetPath, "select count(*) from notice"), 0);
}

// The same basis on a source connected as the program connects it (read-only
// and in automatic commit, so that the driver steps through the result as it
// is fetched): the first eight rows come, and the fetch of the ninth fails. The
// list read so far is no list of the run: the run fails naming the row and the
// database's message, and carries no notice.
TEST_F(EngineTest, ABasisWhoseFetchFailsAtALaterRowFailsTheRun) {
  makeSource("6", 20);
  makeTarget();
  connect();
  source.disconnect();
  ASSERT_TRUE(source.connect("KRV-UPD-FROM", "Admin", "", true)) << source.status().describe();
  const auto eighth = std::to_string(layout::FixtureBuilder::noticeId(7));
  const std::string basis = "select ntc_id from com_el where CInt(ntc_id - " + eighth + " + 32767) > 0";
  auto engine = pair(basis, 0);
  EXPECT_FALSE(engine->DownLoad(false, false, false));
  // The statement started: the list was being filled when the fetch failed.
  EXPECT_THAT(window.messages, Contains(HasSubstr("Comel Table...")));
  EXPECT_THAT(engine->FailedTableList(),
              HasSubstr("=> ntc_upd: the list could not be read from the source ("));
  EXPECT_THAT(engine->FailedTableList(), HasSubstr(") at its row 9: "));
  EXPECT_THAT(engine->FailedTableList(), HasSubstr("Overflow"));
  ASSERT_EQ(window.wrapUps.size(), 1u);
  EXPECT_EQ(window.wrapUps[0].title, "KRV Conversion NOT Completed");
  engine.reset();
  source.disconnect();
  target.disconnect();
  EXPECT_EQ(sqliteCount(targetPath, "select count(*) from notice"), 0);
  EXPECT_EQ(sqliteCount(targetPath, "select count(*) from ntc_upd"), 0);
}

TEST_F(EngineTest, PauseForTheSizeLimitIsNotReportedAsSuccess) {
  makeSource("6", 10);
  makeTarget();
  connect();
  setting("Update", "CriticalDBSize", "1");
  auto engine = pair("", 0);
  prompter.answer(kAnswerYes);  // pause after com_el
  EXPECT_FALSE(engine->DownLoad(false, true, false));
  EXPECT_EQ(window.interrupts, std::vector<std::string>{"com_el"});
  EXPECT_EQ(engine->FailedTableList(), "=> All tables after com_el were bypassed\n");
  source.disconnect();
  target.disconnect();
  EXPECT_EQ(sqliteCount(targetPath, "select count(*) from notice"), 0);
  EXPECT_EQ(sqliteCount(targetPath, "select count(*) from diag_grp"), 0);  // no adjustments
  EXPECT_THAT(sqliteRows(targetPath, "select f_success from upd_hist"), ElementsAre("P"));
  EXPECT_EQ(window.wrapUps.at(0).title, "KRV Conversion NOT Completed");
}

}  // namespace
}  // namespace kx::test
