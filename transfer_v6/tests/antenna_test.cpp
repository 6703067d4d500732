// The antenna-type conversion on crafted rows: recoding through
// ant_convert, the lookups in ant_type by kind and sub-type, the write-back,
// the cross-polar pattern and what stays in the work tables.

#include <gmock/gmock.h>

#include "v6_fixture.h"

namespace kx::test {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// A small reference list: earth entries of both emission kinds and a
// receiving-only entry, space entries by sub-type, and one recode.
const std::vector<std::string> kReference = {
    "insert into ant_type (pattern_id, f_ant_type, f_sub_type, emi_rcp, pattern, coefa, coefb) values "
    "(1, 'E', null, 'E', 'ES-REF', 29, 25), (2, 'R', null, 'R', 'ES-REF', 29, 25), "
    "(3, 'E', 'O', 'E', 'ES-GEN', 32, null), (4, 'E', 'B', 'R', 'ES-BSS', 29, 25), "
    "(10, 'S', 'B', 'E', 'SB-PLAN', 1, null), (11, 'S', 'F', 'E', 'SB-PLAN', 1, null), "
    "(12, 'S', 'C', 'E', 'CB_A', null, null), (13, 'S', null, 'R', 'SB-ANY', 2, null)",
    "create table ant_convert (i_ant_type varchar(1), i_emi_rcp varchar(1), i_pattern varchar(12), i_coefa "
    "double, i_coefb double, i_coefc double, i_coefd double, i_phi1 double, pattern varchar(12), coefa "
    "double, "
    "coefb double, coefc double, coefd double, phi1 double)",
    "insert into ant_convert values ('E', 'E', 'ES-OLD', 29, 25, null, null, null, 'ES-REF', 29, 25, null, "
    "null, "
    "null)",
};

std::vector<std::string> withReference(std::vector<std::string> rows) {
  rows.insert(rows.end(), kReference.begin(), kReference.end());
  return rows;
}

TEST_F(V6EngineTest, EarthAntennasGetTheirPatternByKindAndRecode) {
  crafted(
      {
          "insert into com_el (ntc_id, ntc_type) values (1, 'E'), (2, 'R'), (3, 'S')",
          "insert into e_ant (ntc_id, emi_rcp, beam_name, ant_type, coefa, coefb) values "
          "(1, 'E', 'A', 'ES-OLD', 29, 25), (2, 'R', 'B', 'ES-REF', 29, 25), (3, 'E', 'C', 'ES-ODD', 1, 1), "
          "(3, 'E', 'D', null, null, null)",
      },
      withReference({"insert into notice (ntc_id) values (1), (2), (3)",
                     "insert into e_ant (ntc_id, emi_rcp, beam_name, pattern_id) values (1, 'E', 'A', null), "
                     "(2, 'R', 'B', null), (3, 'E', 'C', 77), (3, 'E', 'D', null)"}));
  auto engine = pair6();
  engine->lWholeTables = true;
  // The run pauses at its end: the unconverted rows are shown in a box.
  EXPECT_TRUE(engine->Propagate2EAnt(""));
  // Recoded ES-OLD finds entry 1; the receiving-only antenna keeps kind R
  // and finds entry 2; the unknown code keeps the number the copy gave it.
  EXPECT_THAT(targetRows("select ntc_id, beam_name, pattern_id from e_ant order by ntc_id, beam_name"),
              ElementsAre("1|A|1", "2|B|2", "3|C|77", "3|D|~"));
  EXPECT_THAT(targetRows("select ntc_id, beam_name, ant_type, pattern_id from convert_e_ant"),
              ElementsAre("3|C|ES-ODD|0"));
  ASSERT_EQ(prompter.boxes().size(), 1u);
  EXPECT_EQ(prompter.boxes()[0].title, "FYI: Antenna Conversion Problem");
  EXPECT_THAT(window.log, Contains("   - ES-ODD      (3, E, C)"));
}

TEST_F(V6EngineTest, EarthAntennaWorkTableIsDroppedWhenAllConverted) {
  crafted({"insert into com_el (ntc_id, ntc_type) values (1, 'E')",
           "insert into e_ant (ntc_id, emi_rcp, beam_name, ant_type, coefa, coefb) values (1, 'E', 'A', "
           "'ES-REF', "
           "29, 25)"},
          withReference({"insert into notice (ntc_id) values (1)",
                         "insert into e_ant (ntc_id, emi_rcp, beam_name) values (1, 'E', 'A')"}));
  auto engine = pair6();
  engine->lWholeTables = true;
  EXPECT_TRUE(engine->Propagate2EAnt(""));
  EXPECT_EQ(targetCount("select count(*) from sqlite_master where name='convert_e_ant'"), 0);
  EXPECT_THAT(window.log, Contains("Earth Beams antenna-type conversions were successful."));
  EXPECT_THAT(prompter.boxes(), IsEmpty());
}

TEST_F(V6EngineTest, LimitedRunConvertsOnlyTransferredNotices) {
  crafted(
      {"insert into com_el (ntc_id, ntc_type) values (1, 'E'), (2, 'E')",
       "insert into e_ant (ntc_id, emi_rcp, beam_name, ant_type, coefa, coefb) values (1, 'E', 'A', "
       "'ES-REF', "
       "29, 25), (2, 'E', 'A', 'ES-ODD', 1, 1)"},
      withReference({"insert into notice (ntc_id) values (1)",
                     "insert into e_ant (ntc_id, emi_rcp, beam_name) values (1, 'E', 'A')",
                     "create table ntc_upd (ntc_id integer not null)", "insert into ntc_upd values (1)"}));
  auto engine = pair6("select * from com_el where ntc_id = 1");
  engine->lWholeTables = false;
  EXPECT_TRUE(engine->Propagate2EAnt(""));
  // Notice 2 was not transferred: its unknown antenna is not even looked at.
  EXPECT_EQ(targetCount("select count(*) from sqlite_master where name='convert_e_ant'"), 0);
  EXPECT_THAT(targetRows("select pattern_id from e_ant"), ElementsAre("1"));
}

TEST_F(V6EngineTest, SpaceBeamsBySubTypeWithCrossPolarPatternForPlanNotices) {
  setting("Queries", "FSSCode", "P");
  crafted(
      {"insert into s_beam (ntc_id, emi_rcp, beam_name, ant_type, coefa, f_cmp_str, diag_tcmd) values "
       "(1, 'E', 'A', 'SB-PLAN', 1, 'X', null), (2, 'E', 'B', 'SB-PLAN', 1, null, null), "
       "(3, 'E', 'C', 'CB_A', null, null, null), (4, 'R', 'D', 'SB-ANY', 2, null, null), "
       "(4, 'R', 'E', 'SB-NONE', 9, null, 55)"},
      withReference({"insert into notice (ntc_id, ntf_rsn) values (1, 'B'), (2, 'P'), (3, 'P'), (4, 'N')",
                     "insert into com_el (ntc_id, ntf_rsn) values (1, 'B'), (2, 'P'), (3, 'P'), (4, 'N')",
                     "insert into s_beam (ntc_id, emi_rcp, beam_name) values (1, 'E', 'A'), (2, 'E', 'B'), "
                     "(3, 'E', 'C'), (4, 'R', 'D'), (4, 'R', 'E')"}));
  window.cancelled = false;
  auto engine = pair6();
  engine->lWholeTables = true;
  EXPECT_TRUE(engine->Propagate2SBeam(""));
  // B finds the plan entry of sub-type B and copies it to the cross-polar
  // column; the "P" notice counts as fixed-satellite (F); a CB_ beam is
  // co-polar (C) whatever its notice; a null sub-type matches any entry. The
  // unknown beam gets no number: the value its work row was seeded with (55)
  // is no number a lookup found, so the work table keeps the row without one.
  EXPECT_THAT(
      targetRows("select ntc_id, beam_name, pattern_id, pattern_id_x from s_beam order by ntc_id, beam_name"),
      ElementsAre("1|A|10|10", "2|B|11|~", "3|C|12|~", "4|D|13|~", "4|E|~|~"));
  EXPECT_THAT(targetRows("select ntc_id, beam_name, pattern_id from convert_s_beam"), ElementsAre("4|E|~"));
}

TEST_F(V6EngineTest, AssociatedStationsSecondPassWinsAndPlanStationsGetCrossPolar) {
  crafted({"insert into grp (grp_id, ntc_id, emi_rcp) values (10, 1, 'E'), (20, 2, 'R')",
           "insert into e_as_stn (grp_id, seq_no, stn_name, ant_type, coefa, coefb) values "
           "(10, 1, 'S1', 'ES-GEN', 32, null), (20, 1, 'S2', 'ES-BSS', 29, 25)"},
          withReference({"insert into notice (ntc_id, ntf_rsn) values (1, 'N'), (2, 'B')",
                         "insert into grp (grp_id, ntc_id) values (10, 1), (20, 2)",
                         "insert into ant_type (pattern_id, f_ant_type, f_sub_type, emi_rcp, pattern, coefa) "
                         "values (5, 'E', null, 'E', 'ES-GEN', 32)",
                         "insert into e_as_stn (grp_id, seq_no) values (10, 1), (20, 1)"}));
  auto engine = pair6();
  engine->lWholeTables = true;
  EXPECT_TRUE(engine->Propagate2EAsStn(""));
  // Station 1 matches entry 5 in the first pass and the "O" entry 3 in the
  // second, which wins; the broadcasting-plan station finds its B entry and
  // gets the cross-polar pattern.
  EXPECT_THAT(targetRows("select grp_id, pattern_id, pattern_id_x from e_as_stn order by grp_id"),
              ElementsAre("10|3|~", "20|4|4"));
  EXPECT_EQ(targetCount("select count(*) from sqlite_master where name='convert_e_as_stn'"), 0);
}

TEST_F(V6EngineTest, FailedCopyStopsTheStepWithBoxAndLogLines) {
  crafted({}, withReference({"create table convert_e_ant (x integer)"}));
  auto engine = pair6();
  engine->lWholeTables = true;
  EXPECT_FALSE(engine->Propagate2EAnt(""));
  ASSERT_EQ(prompter.boxes().size(), 1u);
  EXPECT_EQ(prompter.boxes()[0].title, "Propagate2EAnt Error");
  EXPECT_THAT(prompter.boxes()[0].text,
              ::testing::StartsWith("Cannot execute e_ant copy.  SQL= select e.ntc_id"));
  EXPECT_THAT(window.log, Contains(::testing::StartsWith("Propagate2EAnt Error: Cannot execute e_ant copy: "
                                                         "[SQLite]table \"convert_e_ant\" already exists")));
  EXPECT_THAT(logLinesStarting("SQL= select e.ntc_id, emi_rcp"), ::testing::SizeIs(1));
}

}  // namespace
}  // namespace kx::test
