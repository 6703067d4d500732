// The upgrade of a 6.0 target to 6.1: a complete upgrade, one without the
// tables to remove, and one that an earlier run left half done.

#include <gmock/gmock.h>

#include "v6_fixture.h"

namespace kx::test {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Not;

// targetSql runs on the 6.0 target before connecting. subVersion and history are the expected
// outcome. Each entry of failures must appear as a log line.
struct UpgradeCase {
  const char* name;
  std::vector<std::string> targetSql;
  int subVersion;
  const char* history;  // f_success|comments of the upgrade's row
  std::vector<std::string> failures;
};

void PrintTo(const UpgradeCase& c, std::ostream* os) { *os << c.name; }

class Upgrade61 : public V6EngineTest, public ::testing::WithParamInterface<UpgradeCase> {};

TEST_P(Upgrade61, BringsTheTargetToSixOneWhenTheStructureSteps) {
  const UpgradeCase& c = GetParam();
  makeSource("6", 3);
  makeV6Target("6.0");
  for (const auto& sql : c.targetSql) sqliteExec(targetPath, sql);
  connect();
  auto engine = pair6();
  // The engine must not see a conversion here, so the upgrade runs on an existing target.
  ASSERT_FALSE(engine->ConvertingDatabase());
  engine->AutoUpdateTo61();
  // No table is reported as failed, even when the upgrade stops half done.
  EXPECT_EQ(engine->FailedTableList(), "");
  EXPECT_EQ(engine->subVersion(target), c.subVersion);
  EXPECT_THAT(targetRows("select f_success, comments from upd_hist"), ElementsAre(c.history));
  for (const auto& line : c.failures) EXPECT_THAT(window.log, Contains(line));
  // substr(2) drops the "Y|" or "X|" flag, so the log must hold the comment text itself, for
  // example "Successful upgrade to version 6.1".
  EXPECT_THAT(window.log, Contains(std::string(c.history).substr(2)));
  // Only a finished upgrade adds the five pl_strap columns and copies ap30b_ref_se from the
  // source.
  if (c.subVersion == 1) {
    EXPECT_THAT(window.log, Contains("krv_ooak table updated with sub version =1"));
    EXPECT_EQ(targetCount("select count(*) from pragma_table_info('pl_strap') where name in ('pbeam_name', "
                          "'multibeam_set', 'exop_set', 'f_victim_op', 'agg_tolerance')"),
              5);
    EXPECT_EQ(targetCount("select count(*) from ap30b_ref_se"),
              sourceCount("select count(*) from ap30b_ref_se"));
  }
}

// Missing tables to remove are only logged as failures, and the upgrade still succeeds. An
// existing ap30b_ref_se makes its creation fail, which leaves sub version 0 and history flag X.
INSTANTIATE_TEST_SUITE_P(
    Targets, Upgrade61,
    ::testing::Values(
        UpgradeCase{"complete", {}, 1, "Y|Successful upgrade to version 6.1", {"c2i_se table removed"}},
        UpgradeCase{"without_removed_tables",
                    {"drop table c2i_se", "drop table c2i_aggr", "drop table sps_a30b_results"},
                    1,
                    "Y|Successful upgrade to version 6.1",
                    {"c2i_se table removal failed", "c2i_aggr table removal failed",
                     "sps_a30b_results table removal failed"}},
        UpgradeCase{"half_done",
                    {"create table ap30b_ref_se (x integer)"},
                    0,
                    "X|Attempted upgrade to version 6.1",
                    {"ap30b_ref_se table creation failed."}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kx::test
