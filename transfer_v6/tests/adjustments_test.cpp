// The adjustments of converted rows: minimum elevation of groups without a
// plan, provision organisations that are really countries, and the
// energy-dispersal indicator.

#include <gmock/gmock.h>

#include "v6_fixture.h"

namespace kx::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Notice 1 has no plan and notice 2 is AP30, so only group 10 should change.
TEST_F(V6EngineTest, GroupsOfNoticesWithoutPlanLoseTheirMinimumElevation) {
  crafted({}, {"insert into notice (ntc_id, plan_id) values (1, null), (2, 'AP30')",
               "insert into grp (grp_id, ntc_id, elev_min) values (10, 1, 5), (20, 2, 6)"});
  // pair6() with no arguments builds an engine; lWholeTables set to true makes the step run over
  // every row of the target tables.
  auto engine = pair6();
  engine->lWholeTables = true;
  EXPECT_TRUE(engine->Adjustment2Groups(""));
  // Group 10 belongs to the planless notice, so its elev_min 5 becomes null (~). Group 20 keeps 6,
  // which reads back as 6.0.
  EXPECT_THAT(targetRows("select grp_id, elev_min from grp order by grp_id"), ElementsAre("10|~", "20|6.0"));
}

// A run into a target that already holds notices adjusts the rows of its
// own notices (ntc_upd) only: the others are version-6 rows already, and
// keep their minimum elevation, organisations, countries, publications and
// receipt dates.
TEST_F(V6EngineTest, ARunIntoAnExistingTargetAdjustsOnlyItsOwnNotices) {
  crafted(
      {"insert into grp (grp_id, ntc_id, pux_no_1a, d_pux_1a, pux_no) values "
       "(10, 1, 7, '2001-01-01 00:00:00', 0), (20, 2, 8, '2002-02-02 00:00:00', 0)",
       "insert into com_el (ntc_id, rs49ntc_id) values (1, 501), (2, 502)",
       "insert into ntwk_syst (rs49ntc_id, d_rs49rcv) values (501, '2003-04-05 00:00:00'), "
       "(502, '2004-05-06 00:00:00')"},
      {"insert into satsys (org_sym) values ('EUT')",
       "insert into notice (ntc_id, plan_id, d_rcv) values (1, null, null), (2, null, null)",
       "insert into com_el (ntc_id, d_rcv) values (1, null), (2, null)",
       "insert into grp (grp_id, ntc_id, elev_min, pux_no) values (10, 1, 5, 0), (20, 2, 6, 0)",
       "insert into provn (grp_id, coord_prov, agree_st, seq_no, ntwk_org, ctry) values "
       "(10, 'P', 'A', 1, 'INT', 'F'), (20, 'P', 'A', 1, 'INT', 'CAN')",
       "insert into tr_provn (ntc_id, coord_prov, seq_no, ntwk_org, ctry) values (1, 'P', 1, 'INT', 'F'), "
       "(2, 'P', 1, 'INT', 'CAN')",
       "create table ntc_upd (ntc_id integer not null)", "insert into ntc_upd values (1)"});
  // Both modes run against the same target. The second pass therefore works on rows the first pass
  // already adjusted, so every expectation must also hold for a repeated run.
  for (const std::int16_t mode : {0, 2}) {
    SCOPED_TRACE(mode);
    // The query selects notice 1 only, and ntc_upd holds only notice 1.
    auto engine = pair6("select * from com_el where ntc_id = 1", mode);
    engine->lWholeTables = false;
    EXPECT_TRUE(engine->Adjustment2Groups(""));
    EXPECT_TRUE(engine->Adjustment2Provns(""));
    EXPECT_TRUE(engine->ResetPux1AValues(""));
    engine->RS49Adjustment2Notices();
    // Group 10 loses elev_min and takes pux_no 7 from the source pux_no_1a. Group 20 keeps 6.0 and
    // 0 even though the source has 8 for it.
    EXPECT_THAT(targetRows("select grp_id, elev_min, pux_no from grp order by grp_id"),
                ElementsAre("10|~|7", "20|6.0|0"));
    // INT is not in satsys, so it moves to the country column and overwrites F. Group 20's row
    // keeps INT and CAN untouched.
    EXPECT_THAT(targetRows("select ntwk_org, ctry from provn order by grp_id"),
                ElementsAre("~|INT", "INT|CAN"));
    EXPECT_THAT(targetRows("select ntwk_org, ctry from tr_provn order by ntc_id"),
                ElementsAre("~|INT", "INT|CAN"));
    // Notice 1's d_rcv is the d_rs49rcv of ntwk_syst row 501, reached through com_el.rs49ntc_id.
    // Notice 2 stays null.
    EXPECT_THAT(targetRows("select ntc_id, d_rcv from com_el order by ntc_id"),
                ElementsAre("1|2003-04-05 00:00:00", "2|~"));
    EXPECT_THAT(prompter.boxes(), IsEmpty());
  }
}

// Only EUT is in satsys, yet INM, IT and SYM are kept as organisations too. F moves to the
// country, and a null organisation leaves the country X as it is.
TEST_F(V6EngineTest, ProvisionOrganisationsThatAreNoOrganisationMoveToTheCountry) {
  crafted(
      {},
      {"insert into satsys (org_sym) values ('EUT')",
       "insert into provn (grp_id, coord_prov, agree_st, seq_no, ntwk_org, ctry) values "
       "(1, 'P', 'A', 1, 'INM', 'X'), (1, 'P', 'A', 2, 'IT', 'X'), (1, 'P', 'A', 3, 'SYM', 'X'), "
       "(1, 'P', 'A', 4, 'EUT', 'X'), (1, 'P', 'A', 5, 'F', 'X'), (1, 'P', 'A', 6, null, 'X')",
       "insert into tr_provn (ntc_id, coord_prov, seq_no, ntwk_org, ctry) values (1, 'P', 1, 'USA', null), "
       "(1, 'P', 2, 'eut', 'Y')"});
  auto engine = pair6();
  engine->lWholeTables = true;
  EXPECT_TRUE(engine->Adjustment2Provns(""));
  // The sixth row shows that a null organisation never overwrites the country.
  EXPECT_THAT(targetRows("select ntwk_org, ctry from provn order by seq_no"),
              ElementsAre("INM|X", "IT|X", "SYM|X", "EUT|X", "~|F", "~|X"));
  // USA fills the null country. The lower-case eut is kept, so the satsys match does not depend on
  // case.
  EXPECT_THAT(targetRows("select ntwk_org, ctry from tr_provn order by seq_no"),
              ElementsAre("~|USA", "eut|Y"));
}

// With provn dropped, its update fails and the step returns false with one error box. The tr_provn
// update still runs afterwards.
TEST_F(V6EngineTest, FailedProvisionUpdateStillAdjustsTransmissionProvisions) {
  crafted({}, {"drop table provn", "insert into satsys (org_sym) values ('EUT')",
               "insert into tr_provn (ntc_id, coord_prov, seq_no, ntwk_org) values (1, 'P', 1, 'USA')"});
  auto engine = pair6();
  engine->lWholeTables = true;
  EXPECT_FALSE(engine->Adjustment2Provns(""));
  ASSERT_EQ(prompter.boxes().size(), 1u);
  EXPECT_EQ(prompter.boxes()[0].title, "Adjustment2provns Error");
  EXPECT_THAT(prompter.boxes()[0].text,
              ::testing::StartsWith("Cannot execute provn update.  SQL= UPDATE provn"));
  // USA has moved into ctry, which shows that the second update was not skipped.
  EXPECT_THAT(targetRows("select ntwk_org, ctry from tr_provn"), ElementsAre("~|USA"));
}

// Without satellite systems every organisation would move to the country:
// the step fails where it can be seen and changes nothing.
TEST_F(V6EngineTest, EmptySatelliteSystemTableFailsTheProvisionStepWithoutChanges) {
  // The source is empty and satsys in the target has no rows.
  crafted(
      {},
      {"insert into provn (grp_id, coord_prov, agree_st, seq_no, ntwk_org, ctry) values "
       "(1, 'P', 'A', 1, 'EUT', 'F'), (1, 'P', 'A', 2, 'USA', null)",
       "insert into tr_provn (ntc_id, coord_prov, seq_no, ntwk_org, ctry) values (1, 'P', 1, 'SES', 'D')"});
  auto engine = pair6();
  engine->lWholeTables = true;
  // The step fails before any update: one box and one log line, and both tables keep their rows
  // exactly.
  EXPECT_FALSE(engine->Adjustment2Provns(""));
  ASSERT_EQ(prompter.boxes().size(), 1u);
  EXPECT_EQ(prompter.boxes()[0].title, "Adjustment2provns Error");
  EXPECT_THAT(prompter.boxes()[0].text, ::testing::HasSubstr("satsys of the target is empty"));
  EXPECT_THAT(logLinesStarting("Adjustment2Provns Error:"), ::testing::SizeIs(1));
  EXPECT_THAT(targetRows("select ntwk_org, ctry from provn order by seq_no"), ElementsAre("EUT|F", "USA|~"));
  EXPECT_THAT(targetRows("select ntwk_org, ctry from tr_provn"), ElementsAre("SES|D"));
}

TEST_F(V6EngineTest, EnergyDispersalIndicatorFollowsTheSourceType) {
  // The source type 'T' on (10,1) becomes indicator 1. The null on (10,2) leaves 0. Group 20 has
  // no source row and keeps 3.
  crafted(
      {"insert into mod_char (grp_id, seq_emiss, nrg_dsp_type) values (10, 1, 'T'), (10, 2, null)"},
      {"insert into mod_char (grp_id, seq_emiss, i_nrgy_dsp_typ) values (10, 1, 0), (10, 2, 0), (20, 1, 3)"},
      "5");
  auto engine = pair6();
  engine->lWholeTables = true;
  EXPECT_TRUE(engine->Adjustment2ModChars());
  EXPECT_THAT(targetRows("select grp_id, seq_emiss, i_nrgy_dsp_typ from mod_char order by grp_id, seq_emiss"),
              ElementsAre("10|1|1", "10|2|0", "20|1|3"));
  // The tempmodchar work table must be gone once the step ends.
  EXPECT_EQ(targetCount("select count(*) from sqlite_master where name='tempmodchar'"), 0);
  EXPECT_THAT(prompter.boxes(), IsEmpty());
}

}  // namespace
}  // namespace kx::test
