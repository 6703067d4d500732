// Whole version-6 runs without a screen: version-4 and version-5 databases
// converted into a fresh version-6 container, a 6.1 database into a 6.0
// target, a cancel during the propagation steps and the dispatcher.

#include <gmock/gmock.h>

#include <set>

#include "v6_fixture.h"

namespace kx::test {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::SizeIs;

// Every table the run copies holds as many rows in the target as in the
// source, except the ones the steps change afterwards.
void expectReconciled(const V6Pair& engine, const fs::path& sourcePath, const fs::path& targetPath,
                      const std::set<std::string>& except) {
  using When = KRVDatabasePair::SequenceRow::When;
  // Pairs of source and target table names. grp is checked too, alongside every row of both
  // sequences.
  std::vector<std::pair<std::string, std::string>> tables = {{"grp", "grp"}};
  for (const auto* rows : {&engine.networkSequence(), &engine.groupSequence()}) {
    for (const auto& row : *rows) {
      // Rows marked Linked are not counted.
      if (row.when == When::Linked) continue;
      // A row without a target table keeps its source name.
      tables.emplace_back(row.table, row.targetTable ? row.targetTable : row.table);
    }
  }
  const auto sourceCounts = layout::countRows(sourcePath);
  const auto targetCounts = layout::countRows(targetPath);
  for (const auto& [from, to] : tables) {
    // A table the older layout does not have is passed over.
    if (except.count(to) || !sourceCounts.count(from)) continue;
    // Only a table the source has must also exist in the target.
    ASSERT_TRUE(targetCounts.count(to)) << to;
    EXPECT_EQ(targetCounts.at(to), sourceCounts.at(from)) << from << " > " << to;
  }
}

std::vector<std::string> stepLines(const std::vector<std::string>& log) {
  std::vector<std::string> out;
  for (const auto& line : log)
    if (line.rfind("Special processing for table ", 0) == 0) out.push_back(line.substr(29, 11));
  return out;
}

TEST_F(V6EngineTest, VersionFourDatabaseIsConvertedIntoAFreshContainer) {
  makeSource("4", 60);
  makeV6Target();
  connect();
  auto engine = pair6();
  ASSERT_FALSE(engine->InitializationError());
  ASSERT_TRUE(engine->ConvertingDatabase());
  EXPECT_TRUE(engine->DownLoad(false, true, false));
  EXPECT_EQ(engine->FailedTableList(), "");
  settle();

  // gpub gets the propagated publications, orbit the planes of notices
  // without any; the rest matches the source row for row.
  expectReconciled(*engine, sourcePath, targetPath, {"gpub", "orbit"});
  // The source's c_aggr_pfd rows arrive as c_pfd rows.
  EXPECT_EQ(targetCount("select count(*) from c_pfd"), sourceCount("select count(*) from c_aggr_pfd"));
  EXPECT_GT(targetCount("select count(*) from gpub where pub_ref like 'QOLT%' and ssn_type = 'B'"), 0);
  // Each non_geo row gives orbit rows to exactly one notice.
  EXPECT_EQ(targetCount("select count(distinct ntc_id) from orbit"),
            sourceCount("select count(*) from non_geo"));

  // Every step ran and completed, in order, Resolution 49 last.
  EXPECT_THAT(stepLines(window.log),
              ElementsAre("e_ant      ", "orbit      ", "s_beam     ", "e_as_stn   ", "grp1       ",
                          "grp2       ", "gpub_ssn   ", "provn      ", "beam_tr    ", "cmr_syst   "));
  EXPECT_GT(targetCount("select count(*) from cmr_syst"), 0);
  EXPECT_GT(targetCount("select count(*) from e_ant where pattern_id > 0"), 0);
  // None of the temporary tables the steps build outlive the run.
  EXPECT_EQ(targetCount("select count(*) from sqlite_master where name in ('ant_convert', 'tempgrp', "
                        "'tempnongeo', 'tempbeamTr', 'convert_d_rcv')"),
            0);
  // What stays in the work tables is exactly what the log lists.
  EXPECT_EQ(targetCount("select count(*) from convert_e_ant where pattern_id > 0"), 0);
  EXPECT_EQ(targetCount("select count(*) from ntc_upd") + targetCount("select count(*) from grp_upd"), 0);

  // A finished run writes one history row marked Y, and the database comment gains the user.
  EXPECT_THAT(targetRows("select f_success from upd_hist"), ElementsAre("Y"));
  EXPECT_THAT(targetRows("select comment from krv_ooak"), ElementsAre(HasSubstr("user:")));
  ASSERT_THAT(window.wrapUps, SizeIs(1));
  EXPECT_EQ(window.wrapUps[0].title, "KRV Conversion Completed");
  EXPECT_EQ(window.wrapUps[0].message,
            "The data associated with the current query has been successfully converted to the database: "
            "target.mdb");
  // The fixture has plan notices (reasons F and P): one trilingual box.
  const auto titles = boxTitles();
  EXPECT_EQ(std::count(titles.begin(), titles.end(), "Appendix 30B Conversion Info!"), 1);
}

// Version 5 needs no exceptions in the row counts. Only two steps run, cmr_grp_lnk then mod_char.
TEST_F(V6EngineTest, VersionFiveDatabaseGetsItsLinksAndCharacteristics) {
  makeSource("5", 30);
  makeV6Target();
  connect();
  auto engine = pair6();
  ASSERT_TRUE(engine->ConvertingDatabase());
  EXPECT_TRUE(engine->DownLoad(false, true, false));
  EXPECT_EQ(engine->FailedTableList(), "");
  settle();
  expectReconciled(*engine, sourcePath, targetPath, {});
  for (const char* table : {"cmr_syst", "orbit_lnk", "beam_tr"})
    EXPECT_EQ(targetCount(std::string("select count(*) from ") + table),
              sourceCount(std::string("select count(*) from ") + table))
        << table;
  EXPECT_THAT(stepLines(window.log), ElementsAre("cmr_grp_lnk", "mod_char   "));
  // Each row with a dispersal type in the source gets type flag 1 in the target.
  EXPECT_EQ(targetCount("select count(*) from mod_char where i_nrgy_dsp_typ = 1"),
            sourceCount("select count(*) from mod_char where nrg_dsp_type is not null"));
}

// A 6.1 source copies without conversion. The target is first upgraded to sub-version 1, and the
// upgrade's history row comes before the run's own.
TEST_F(V6EngineTest, SixOneDatabaseUpgradesASixZeroTargetFirst) {
  makeSource("6", 20);
  makeV6Target("6.0");
  connect();
  auto engine = pair6();
  ASSERT_FALSE(engine->ConvertingDatabase());
  EXPECT_TRUE(engine->DownLoad(false, true, false));
  EXPECT_EQ(engine->FailedTableList(), "");
  EXPECT_THAT(targetRows("select version_no_sub from krv_ooak"), ElementsAre("1"));
  EXPECT_THAT(targetRows("select f_success, comments from upd_hist order by d_update"),
              ElementsAre("Y|Successful upgrade to version 6.1", HasSubstr("Y|Successfully created")));
  // The new plan-strap columns arrive with the rows.
  EXPECT_EQ(targetCount("select count(*) from pl_strap where pbeam_name is not null"),
            sourceCount("select count(*) from pl_strap where pbeam_name is not null"));
  EXPECT_THAT(boxTitles(), Not(Contains("Appendix 30B Conversion Info!")));
}

// A 6.0 source does not lower a target already at sub-version 1, and the run writes one history
// row.
TEST_F(V6EngineTest, SixZeroDatabaseLeavesASixOneTarget) {
  makeSource("6.0", 10);
  makeV6Target("6");
  connect();
  auto engine = pair6();
  EXPECT_TRUE(engine->DownLoad(false, true, false));
  EXPECT_THAT(targetRows("select version_no_sub from krv_ooak"), ElementsAre("1"));
  EXPECT_THAT(targetRows("select f_success from upd_hist"), ElementsAre("Y"));
}

// Answers are queued before the engine is built. The 80 No answers cover every per-table question,
// so no table is updated, yet the target still reaches sub-version 1.
TEST_F(V6EngineTest, KeptKeyListsStillUpgradeTheTarget) {
  makeSource("6", 5);
  makeV6Target("6.0");
  connect();
  setting("KXInternal", "ManualUpdate", "Yes");
  prompter.answer(kAnswerYes);                              // continue in manual mode
  prompter.answer(kAnswerNo);                               // keep the update lists
  for (int i = 0; i < 80; ++i) prompter.answer(kAnswerNo);  // no table is updated
  auto engine = pair6("", 1);
  engine->DownLoad(false, true, false);
  EXPECT_THAT(targetRows("select version_no_sub from krv_ooak"), ElementsAre("1"));
}

// The hook cancels as soon as the earth antenna step reports. The steps still run through to
// beam_tr, but DownLoad returns false, the history row is marked X and the wrap-up says not
// completed.
TEST_F(V6EngineTest, CancelDuringThePropagationStepsLetsThemEndButFailsTheRun) {
  makeSource("4", 20);
  makeV6Target();
  connect();
  auto engine = pair6();
  window.onMessage = [&](const std::string& text) {
    if (text == "Performing Earth Antenna propagation ...") {
      prompter.answer(kAnswerYes);  // "Request to Cancel"
      engine->DoCancelBreak();
      prompter.answer(kAnswerNo);  // "Full update failure!": empty the lists
    }
  };
  EXPECT_FALSE(engine->DownLoad(false, true, false));
  EXPECT_THAT(stepLines(window.log), Contains("beam_tr    "));
  EXPECT_THAT(targetRows("select f_success from upd_hist"), ElementsAre("X"));
  ASSERT_THAT(window.wrapUps, SizeIs(1));
  EXPECT_EQ(window.wrapUps[0].title, "KRV Conversion NOT Completed");
  EXPECT_THAT(boxTitles(), Contains("Full update failure!"));
}

// An unknown step word returns false after one box. The progress message gains " ..." and the log
// gets only a line of 60 dashes.
TEST_F(V6EngineTest, UnknownStepWordIsAProgrammingError) {
  crafted({}, {});
  auto engine = pair6();
  EXPECT_FALSE(engine->AdditionalStuff("xyz", "Doing xyz"));
  ASSERT_EQ(prompter.boxes().size(), 1u);
  EXPECT_EQ(prompter.boxes()[0].title, "Programming Error: AdditionalStuff");
  EXPECT_EQ(prompter.boxes()[0].text, "No propagation coding for table: xyz");
  EXPECT_THAT(window.messages, ElementsAre("Doing xyz ..."));
  EXPECT_THAT(window.log, ElementsAre(std::string(60, '-')));
}

}  // namespace
}  // namespace kx::test

namespace kx::test {
namespace {

// Points the reference database at a file that does not exist, so the pattern list cannot be
// refilled, and the target's own row 999 must survive.
TEST_F(V6EngineTest, MissingReferenceDatabaseKeepsTheTargetsPatternList) {
  makeSource("4", 10);
  makeV6Target();
  sqliteExec(
      targetPath,
      "insert into ant_type (pattern_id, f_ant_type, emi_rcp, pattern) values (999, 'E', 'E', 'KEPT')");
  win::writeProfileString("Global", "Brellowick", (data / "nowhere" / "brellowick.mdb").string(),
                          "kx_soft.ini");
  connect();
  auto engine = pair6();
  engine->DownLoad(false, true, false);
  // The failed insert is reported and the old list stays.
  EXPECT_THAT(boxTitles(), Contains("Download: possible SQL problem"));
  EXPECT_THAT(targetRows("select pattern from ant_type where pattern_id = 999"), ElementsAre("KEPT"));
}

}  // namespace
}  // namespace kx::test

namespace kx::test {
namespace {

TEST_F(V6EngineTest, VersionFourWithoutResolutionFortyNineNoticesBuildsNoSystems) {
  makeSource("4", 20);
  // With every notification reason U changed to N, the Resolution 49 step is not reached, while
  // beam translations are still filled.
  sqliteExec(sourcePath, "update com_el set ntf_rsn = 'N' where ntf_rsn = 'U'");
  makeV6Target();
  connect();
  auto engine = pair6();
  EXPECT_TRUE(engine->DownLoad(false, true, false));
  EXPECT_EQ(targetCount("select count(*) from cmr_syst"), 0);
  EXPECT_EQ(targetCount("select count(*) from orbit_lnk"), 0);
  EXPECT_GT(targetCount("select count(*) from beam_tr"), 0);
  EXPECT_THAT(window.messages, Not(Contains("Performing RS49 propagation ...")));
}

}  // namespace
}  // namespace kx::test

namespace kx::test {
namespace {

// Selecting notices 0 to 10 puts exactly 10 notices in the target. Every table the steps fill must
// refer only to those notices or their groups.
TEST_F(V6EngineTest, LimitedVersionFourConversionTouchesOnlyTheSelectedNetworks) {
  makeSource("4", 30);
  makeV6Target();
  connect();
  auto engine = pair6("select * from com_el where ntc_id in " + noticeIds(0, 10));
  EXPECT_TRUE(engine->DownLoad(false, false, false));
  EXPECT_EQ(engine->FailedTableList(), "");
  EXPECT_EQ(targetCount("select count(*) from notice"), 10);
  // Every propagated row belongs to a selected network or group.
  EXPECT_EQ(targetCount("select count(*) from orbit where ntc_id not in (select ntc_id from notice)"), 0);
  EXPECT_EQ(targetCount("select count(*) from gpub where grp_id not in (select grp_id from grp)"), 0);
  EXPECT_EQ(targetCount("select count(*) from beam_tr where grp_id not in (select grp_id from grp)"), 0);
  EXPECT_EQ(targetCount("select count(*) from cmr_syst where ntc_id not in (select ntc_id from notice)"), 0);
  // A work table is checked only if the run left it in the target.
  for (const char* work : {"convert_e_ant", "convert_s_beam"}) {
    if (targetCount(std::string("select count(*) from sqlite_master where name = '") + work + "'") == 0)
      continue;
    EXPECT_EQ(targetCount(std::string("select count(*) from ") + work +
                          " where ntc_id not in (select ntc_id from notice)"),
              0)
        << work;
  }
  EXPECT_THAT(targetRows("select f_success from upd_hist"), ElementsAre("Y"));
}

}  // namespace
}  // namespace kx::test
