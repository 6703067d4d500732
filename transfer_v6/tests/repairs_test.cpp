// The repairs carried over from version 6: first publications, provision
// sets, the unconverted-antenna report and the receipt dates.

#include <gmock/gmock.h>

#include "v6_fixture.h"

namespace kx::test {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Pair;

// Only group 10 gets the source's first publication: its target number is 0, so it takes 111, the
// source date and part 1. Group 20 has no first publication in the source (0) and stays as it was.
// Group 30 already holds number 9 in the target and keeps it and its part '2'.
TEST_F(V6EngineTest, FirstPublicationGoesToGroupsWithoutPublicationNumber) {
  crafted(
      {"insert into grp (grp_id, pux_no_1a, d_pux_1a, pux_no) values (10, 111, '2001-02-03 00:00:00', 0), "
       "(20, 0, null, null), (30, 333, '2001-02-03 00:00:00', 9)"},
      {"insert into grp (grp_id, pux_no, pux_part) values (10, 0, null), (20, null, null), (30, 9, '2')"});
  auto engine = pair6();
  engine->lWholeTables = true;
  EXPECT_TRUE(engine->ResetPux1AValues(""));
  EXPECT_THAT(targetRows("select grp_id, pux_no, d_pux, pux_part from grp order by grp_id"),
              ElementsAre("10|111|2001-02-03 00:00:00|1", "20|~|~|~", "30|9|~|2"));
}

// Only notice 1 is listed in ntc_upd, so only its set (AP'30, P1) is replaced: OLD becomes NEW-A.
// The set of notice 2 keeps KEEP, and the source's NEW-C is never copied.
TEST_F(V6EngineTest, ProvisionSetsOfTransferredNoticesAreReplacedFromTheSource) {
  // A quote in a plan name stays part of the value.
  crafted({"insert into notice (ntc_id, plan_id, ntwk_pack) values (1, 'AP''30', 'P1'), (2, 'AP30B', 'P2')",
           "insert into sat_sys_provn (plan_id, ntwk_pack, prov) values ('AP''30', 'P1', 'NEW-A'), "
           "('AP30B', 'P2', 'NEW-C')"},
          {"create table ntc_upd (ntc_id integer not null)", "insert into ntc_upd values (1)",
           "insert into sat_sys_provn (plan_id, ntwk_pack, prov) values ('AP''30', 'P1', 'OLD'), "
           "('AP30B', 'P2', 'KEEP')"});
  auto engine = pair6();
  engine->DoSatSysProvns();
  EXPECT_THAT(targetRows("select plan_id, prov from sat_sys_provn order by prov"),
              ElementsAre("AP30B|KEEP", "AP'30|NEW-A"));
  // One count row is recorded for the table, with the number of sets replaced (here 1).
  EXPECT_THAT(window.counts, ElementsAre(Pair("sat_sys_provn", "1")));
}

// With no source sets and an empty ntc_upd, a count row is still recorded, with "0".
TEST_F(V6EngineTest, NoProvisionSetCountsZero) {
  crafted({}, {"create table ntc_upd (ntc_id integer not null)"});
  auto engine = pair6();
  engine->DoSatSysProvns();
  EXPECT_THAT(window.counts, ElementsAre(Pair("sat_sys_provn", "0")));
}

// rows is the number of unconverted rows added. pause chooses between the pausing window and
// batchWindow. boxLines is checked as the count of '-' characters in the box text. etc says
// whether the text holds "... etc.".
struct AntCase {
  const char* name;
  int rows;
  bool pause;
  std::size_t boxLines;  // lines of the box listing; 0: no box
  bool etc;
};

// Lets gtest name each case by its name instead of dumping the struct's bytes.
void PrintTo(const AntCase& c, std::ostream* os) { *os << c.name; }

class AntTypeReport : public V6EngineTest, public ::testing::WithParamInterface<AntCase> {};

TEST_P(AntTypeReport, ListsAllRowsInTheLogAndTenInTheBox) {
  const AntCase c = GetParam();
  // Row 99 has a pattern number listed in ant_type, so it counts as converted and must not appear
  // among the listed rows.
  std::vector<std::string> target = {
      "create table convert_e_ant (ntc_id integer, emi_rcp varchar(1), beam_name varchar(8), ant_type "
      "varchar(12), pattern_id integer)",
      "insert into convert_e_ant values (99, 'E', 'OK', 'FINE', 5)",
      // The converted row's number is an entry of the reference list.
      "insert into ant_type (pattern_id) values (5)"};
  // Odd rows get pattern 0 and even rows get null, so both forms count as unconverted. For
  // example, i=1 gives (1, 'E', 'B', 'X1', 0) and i=2 gives (2, 'E', 'B', 'X2', null).
  for (int i = 1; i <= c.rows; ++i)
    target.push_back("insert into convert_e_ant values (" + std::to_string(i) + ", 'E', 'B', 'X" +
                     std::to_string(i) + "', " + (i % 2 ? "0" : "null") + ")");
  crafted({}, target);
  // batchWindow reports lNormalPause as false, and in that case no box is expected.
  auto engine = pair6("", 0, c.pause ? nullptr : &batchWindow);
  EXPECT_FALSE(engine->CheckAntTypeProblem("convert_e_ant", "Earth Beams", "NTC_ID"));
  // The log lists every unconverted row, even when there are more than ten.
  EXPECT_THAT(logLinesStarting("   - X"), ::testing::SizeIs(c.rows));
  EXPECT_THAT(window.log, Contains("   - X1          (1, E, B)"));
  if (c.boxLines == 0) {
    EXPECT_THAT(prompter.boxes(), IsEmpty());
    return;
  }
  ASSERT_EQ(prompter.boxes().size(), 1u);
  const std::string& text = prompter.boxes()[0].text;
  EXPECT_EQ(prompter.boxes()[0].title, "FYI: Antenna Conversion Problem");
  // Each listed line carries one '-', so ten rows give 10, and eleven rows still give 10.
  EXPECT_EQ(std::count(text.begin(), text.end(), '-'), static_cast<long>(c.boxLines));
  EXPECT_EQ(text.find("... etc.") != std::string::npos, c.etc);
  EXPECT_THAT(text, ::testing::EndsWith("\n\nPlease check conversion log after completion."));
}

// "ten" fills the box exactly. "eleven" is cut at ten lines and adds "... etc.". "batch" lists
// eleven rows in the log but shows no box.
INSTANTIATE_TEST_SUITE_P(Rows, AntTypeReport,
                         ::testing::Values(AntCase{"ten", 10, true, 10, false},
                                           AntCase{"eleven", 11, true, 10, true},
                                           AntCase{"batch", 11, false, 0, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// The first two rows are identical. Listing stops after the repeat, so group 2's row Y is never
// listed, yet the closing count still reads 3.
TEST_F(V6EngineTest, AntTypeReportStopsOnARepeatedLine) {
  crafted(
      {},
      {"create table convert_e_as_stn (grp_id integer, seq_no integer, stn_name varchar(8), ant_type "
       "varchar(12), pattern_id integer)",
       "insert into convert_e_as_stn values (1, 1, 'S', 'X', 0), (1, 1, 'S', 'X', 0), (2, 1, 'S', 'Y', 0)"});
  auto engine = pair6("", 0, &batchWindow);
  EXPECT_FALSE(engine->CheckAntTypeProblem("convert_e_as_stn", "Associated Earth Stns", "grp_id"));
  EXPECT_THAT(
      window.log,
      ElementsAre("*** Unable to convert the following antenna types for Associated Earth Stns:",
                  "   - X           (1, 1, S)", "   - X           (1, 1, S)",
                  "Possible runaway loop on previous entry!",
                  // The count is the table's, not the lines'.
                  "*** 3 Associated Earth Stns keep no pattern id; they stay listed in convert_e_as_stn.",
                  " "));
}

// convert_s_beam was never created. The check shows an error box, logs nothing and still returns
// false.
TEST_F(V6EngineTest, AntTypeReportWithoutWorkTableClaimsNoSuccess) {
  crafted({}, {});
  auto engine = pair6("", 0, &batchWindow);
  EXPECT_FALSE(engine->CheckAntTypeProblem("convert_s_beam", "Vivuv Beams"));
  ASSERT_EQ(prompter.boxes().size(), 1u);
  EXPECT_EQ(prompter.boxes()[0].title, "CheckAntTypeProblem Error");
  EXPECT_THAT(window.log, IsEmpty());
}

// Notice 1 links to network system 501 and takes its receipt date, both in com_el and in notice.
// Notice 2 has no link, so it keeps its 1999 date.
TEST_F(V6EngineTest, ReceiptDatesComeFromTheNetworkSystem) {
  crafted({"insert into com_el (ntc_id, rs49ntc_id) values (1, 501), (2, null)",
           "insert into ntwk_syst (rs49ntc_id, d_rs49rcv) values (501, '2003-04-05 00:00:00')"},
          {"insert into com_el (ntc_id, d_rcv) values (1, null), (2, '1999-01-01 00:00:00')",
           "insert into notice (ntc_id, d_rcv) values (1, null)"});
  auto engine = pair6();
  engine->lWholeTables = true;
  engine->RS49Adjustment2Notices();
  EXPECT_THAT(targetRows("select ntc_id, d_rcv from com_el order by ntc_id"),
              ElementsAre("1|2003-04-05 00:00:00", "2|1999-01-01 00:00:00"));
  EXPECT_THAT(targetRows("select d_rcv from notice"), ElementsAre("2003-04-05 00:00:00"));
  // No convert_d_rcv table is left in the target after the step.
  EXPECT_EQ(targetCount("select count(*) from sqlite_master where name='convert_d_rcv'"), 0);
  EXPECT_THAT(prompter.boxes(), IsEmpty());
}

}  // namespace
}  // namespace kx::test
