// The propagation steps on crafted rows: orbital planes from non_geo,
// group publications numbered after the special sections, beam
// translations with their pattern, Resolution 49 systems and their links.

#include <gmock/gmock.h>

#include "v6_fixture.h"

namespace kx::test {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

TEST_F(V6EngineTest, OrbitPlanesTakeTheNoticeParametersAndMissingPlanIsAdded) {
  // Orbit planes take inclin_ang and apog from non_geo. Notice 1 keeps its two planes with
  // nbr_sat_pl 4, while notice 2, which has none, gets plane 1 with nbr_sat 3 as its satellite
  // count.
  crafted({"insert into non_geo (ntc_id, inclin_ang, apog, perig, nbr_sat) values (1, 55.5, 1200, 1100, 8), "
           "(2, 98.0, 700, 690, 3)"},
          {"insert into notice (ntc_id) values (1), (2)",
           "insert into orbit (ntc_id, orb_id, nbr_sat_pl, inclin_ang) values (1, 1, 4, 0), (1, 2, 4, 0)"});
  auto engine = pair6();
  engine->lWholeTables = true;
  EXPECT_TRUE(engine->Propagate2Orbit(""));
  EXPECT_THAT(
      targetRows("select ntc_id, orb_id, nbr_sat_pl, inclin_ang, apog from orbit order by ntc_id, orb_id"),
      ElementsAre("1|1|4|55.5|1200.0", "1|2|4|55.5|1200.0", "2|1|3|98.0|700.0"));
  EXPECT_EQ(targetCount("select count(*) from sqlite_master where name='tempnongeo'"), 0);
}

TEST_F(V6EngineTest, GroupPublicationsAreNumberedAfterTheSpecialSections) {
  // Groups 10, 20 and 30 have 3, 1 and 1 special sections, so their new publications are numbered
  // from 4, 2 and 2.
  crafted({"insert into grp (grp_id, pux_no_1a, pux_part, pux_no) values (10, 111, '2', 222), "
           "(20, 0, null, 333), (30, 5, null, 0), (40, 7, '3', 8)",
           "insert into gpub_ssn (grp_id, seq_no) values (10, 1), (10, 2), (10, 3), (20, 1), (30, 1)"},
          {"insert into grp (grp_id) values (10), (20), (30), (40)"});
  auto engine = pair6();
  engine->lWholeTables = true;
  EXPECT_TRUE(engine->Propagate2GPub(""));
  // Group 10: part 1A as number 4, part 2 as number 5. Group 20: no part,
  // reference QOLT. Group 30: publication number 0 gives no second row.
  // Group 40 has no special sections in the source: nothing.
  EXPECT_THAT(
      targetRows("select grp_id, seq_no, pub_ref, pub_no, ssn_type from gpub order by grp_id, seq_no"),
      ElementsAre("10|4|QOLT1|111|B", "10|5|QOLT2|222|B", "20|2|QOLT|333|B", "30|2|QOLT1|5|B"));
  EXPECT_EQ(targetCount("select count(*) from sqlite_master where name='tempgrp'"), 0);
}

TEST_F(V6EngineTest, BeamTranslationsTakeThePatternOfTheirGroupsStation) {
  // Beam A's ant_type matches the pattern name of row 7, so A takes pattern_id 7. Beam B's type
  // matches no pattern and gets 0.
  crafted({"insert into beam_tr (ntc_id, emi_rcp, beam_name, grp_id, ant_type, ant_diam) values "
           "(1, 'E', 'A', 10, 'ES-REF', 1.5), (1, 'E', 'B', 10, 'ES-OTHER', 2)"},
          {"insert into grp (grp_id, ntc_id) values (10, 1)",
           "insert into ant_type (pattern_id, pattern) values (7, 'ES-REF')",
           "insert into e_as_stn (grp_id, seq_no, pattern_id) values (10, 1, 7)"});
  auto engine = pair6();
  engine->lWholeTables = true;
  EXPECT_TRUE(engine->Propagate2BeamTR(""));
  EXPECT_THAT(targetRows("select beam_name, pattern_id, ant_diam from beam_tr order by beam_name"),
              ElementsAre("A|7|1.5", "B|0|2.0"));
  EXPECT_EQ(targetCount("select count(*) from sqlite_master where name='tempbeamTr'"), 0);
}

// Notice 1 has a complete Resolution 49 notice (two providers); notice 2 has
// no provider row; notice 3 is not in the key list.
const std::vector<std::string> kRs49Source = {
    "insert into com_el (ntc_id, rs49ntc_id) values (1, 501), (2, 502), (3, 503)",
    "insert into ntwk_syst (rs49ntc_id, ntwk_name) values (501, 'NET-A'), (502, 'NET-B'), (503, 'NET-C')",
    "insert into provider (rs49ntc_id, seq_no, lsp_name) values (501, 1, 'LSP-1'), (501, 2, 'LSP-2'), "
    "(503, 1, 'LSP-3')",
    "insert into manufact (rs49ntc_id, seq_no, mfct_name, nbr_sat) values (501, 1, 'MFCT', 4), (502, 1, "
    "'M2', 1), "
    "(503, 1, 'M3', 1)",
};
// Only notices 1 and 2 are in the key list ntc_upd. Notice 1's groups start on pages 3 and none.
const std::vector<std::string> kRs49Target = {
    "create table ntc_upd (ntc_id integer not null)", "insert into ntc_upd values (1), (2)",
    "insert into grp (grp_id, ntc_id, page_no) values (10, 1, 3), (11, 1, null), (20, 2, 2)"};

// Only notice 1 yields a system: notice 2 has no provider and notice 3 is not listed. The new
// system takes seq_no 1, and notice 1's groups move to page 1.
TEST_F(V6EngineTest, ResolutionFortyNineSystemsAreBuiltForListedNotices) {
  crafted(kRs49Source, kRs49Target);
  auto engine = pair6();
  EXPECT_TRUE(engine->PropagateRS49Data());
  const auto rows = targetRows("select ntc_id, seq_no, ntwk_name, mfct_name, nbr_sat from cmr_syst");
  ASSERT_THAT(rows, ElementsAre("1|1|NET-A|MFCT|4"));
  // Every group of notice 1 is linked to system 1; notice 2 keeps its page.
  EXPECT_THAT(targetRows("select grp_id, page_no from grp order by grp_id"),
              ElementsAre("10|1", "11|1", "20|2"));
  EXPECT_EQ(engine->FailedTableList(), "");
}

TEST_F(V6EngineTest, ResolutionFortyNineFailureAsksWhetherToEndTheProcessing) {
  // The row already in cmr_syst for notice 1 makes the system insert fail.
  crafted(kRs49Source, {"create table ntc_upd (ntc_id integer not null)", "insert into ntc_upd values (1)",
                        "insert into cmr_syst (ntc_id, seq_no) values (1, 1)"});
  auto engine = pair6();
  prompter.answer(kAnswerYes);
  // Answering Yes to the error box ends the processing by throwing TransferBreak, after the table
  // is listed as failed.
  EXPECT_THROW(engine->PropagateRS49Data(), TransferBreak);
  EXPECT_EQ(engine->FailedTableList(), "=> cmr_syst: generation failed;\n");
  EXPECT_EQ(prompter.boxes().back().title, "SQL Execution Error on Insert");
}

TEST_F(V6EngineTest, ResolutionFortyNineFailureWithoutWindowOnlyListsTheTable) {
  crafted(kRs49Source, {"create table ntc_upd (ntc_id integer not null)", "insert into ntc_upd values (1)",
                        "insert into cmr_syst (ntc_id, seq_no) values (1, 1)"});
  // Built with no window and no settings, the same failure returns false and shows no box.
  auto engine = std::make_unique<V6Pair>(nullptr, &source, &target, "select * from com_el", 0,
                                         targetPath.string(), nullptr);
  ASSERT_FALSE(engine->InitializationError());
  EXPECT_FALSE(engine->PropagateRS49Data());
  EXPECT_EQ(engine->FailedTableList(), "=> cmr_syst: generation failed;\n");
  EXPECT_THAT(prompter.boxes(), IsEmpty());
}

TEST_F(V6EngineTest, CommercialSystemLinksFollowTheGroupsPage) {
  // A group is linked to the system whose seq_no equals its page. Group 10, page 2, links to
  // system 2. Page 5 has no system and a null page links nothing.
  crafted({},
          {"insert into cmr_syst (ntc_id, seq_no) values (1, 1), (1, 2)",
           "insert into grp (grp_id, ntc_id, page_no) values (10, 1, 2), (11, 1, 5), (12, 1, null)"},
          "5");
  auto engine = pair6();
  engine->lWholeTables = true;
  EXPECT_TRUE(engine->PropagateCmrGrpLnk());
  EXPECT_THAT(targetRows("select ntc_id, seq_cmr, grp_id from cmr_grp_lnk"), ElementsAre("1|2|10"));
}

// A run into a target that holds notices of earlier runs links the groups
// of its own notices only: the earlier links stay as they are.
TEST_F(V6EngineTest, CommercialSystemLinksOfARunAreThoseOfItsNotices) {
  // Notice 3's link already exists. Only notice 1 is in ntc_upd, so only group 10 gains a link.
  crafted({},
          {"create table ntc_upd (ntc_id integer not null)", "insert into ntc_upd values (1)",
           "insert into cmr_syst (ntc_id, seq_no) values (1, 1), (3, 1)",
           "insert into grp (grp_id, ntc_id, page_no) values (10, 1, 1), (30, 3, 1)",
           "insert into cmr_grp_lnk (ntc_id, seq_cmr, grp_id) values (3, 1, 30)"},
          "5");
  auto engine = pair6("select * from com_el where ntc_id = 1", 2);
  EXPECT_TRUE(engine->PropagateCmrGrpLnk());
  EXPECT_THAT(targetRows("select ntc_id, seq_cmr, grp_id from cmr_grp_lnk order by grp_id"),
              ElementsAre("1|1|10", "3|1|30"));
}

}  // namespace
}  // namespace kx::test
