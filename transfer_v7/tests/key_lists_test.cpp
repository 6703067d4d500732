// The key lists in the target: created on first use with their unique index,
// emptied by the next run, and the deletion list grp_del loaded in each of
// its forms.

#include <gmock/gmock.h>

#include <algorithm>
#include <tuple>

#include "engine_fixture.h"

namespace kx::test {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAreArray;

TEST_F(EngineTest, KeyListsAreCreatedOnFirstUseAndEmptiedByTheNextRun) {
  makeSource("7", 5);
  makeTarget();
  // The target already holds the networks' groups: the run lists them for
  // deletion.
  sqliteExec(targetPath,
             "attach '" + sourcePath.string() + "' as src; insert into grp select * from src.grp");
  const auto groups = sqliteCount(targetPath, "select count(*) from grp");
  ASSERT_GT(groups, 0);
  connect();
  auto engine = pair();
  engine->SetupDeleteTables();
  ASSERT_TRUE(engine->SetupUpdateTables());
  settle();
  EXPECT_THAT(
      targetRows("select name from sqlite_master where type='index' and tbl_name in "
                 "('ntc_upd','grp_upd','ntc_del','grp_del') and sql like 'CREATE UNIQUE%' order by name"),
      ElementsAre("grp_del_PrimaryKey", "grp_upd_PrimaryKey", "ntc_del_PrimaryKey", "ntc_upd_PrimaryKey"));

  ASSERT_EQ(engine->runBasis(), TestPair::BasisOutcome::Filled);
  EXPECT_EQ(targetCount("select count(*) from ntc_upd"), 5);
  EXPECT_EQ(targetCount("select count(*) from grp_del"), groups);

  auto second = pair();
  second->SetupDeleteTables(true);
  second->SetupUpdateTables(true);
  for (const char* list : {"ntc_upd", "grp_upd", "ntc_del", "grp_del"})
    EXPECT_EQ(targetCount(std::string("select count(*) from ") + list), 0) << list;
}

// grp_del as each combination of the run's switches loads it. The target is
// a version-7 database holding the same networks as the source.
TEST_F(EngineTest, GroupDeletionListFollowsTheRunSwitches) {
  makeSource("7", 12, 4);
  fs::copy_file(sourcePath, targetPath);
  connect();
  const auto groupsOf = [&](const std::string& noticeQuery) {
    return targetRows("select grp_id from grp where ntc_id in (" + noticeQuery + ") order by grp_id");
  };
  const std::string deletedIds = [&] {
    std::string ids;
    for (const auto& id : sourceRows("select ntc_id from ntc_del")) ids += (ids.empty() ? "" : ",") + id;
    return ids;
  }();
  ASSERT_FALSE(deletedIds.empty());
  // Make a deleted notice's groups exist in the target.
  const std::string someGroups = noticeIds(0, 3);

  struct Case {
    const char* what;
    bool lookForDeletes;
    const char* generate;
    std::string condition;
    std::vector<std::string> expected;
  };
  const std::vector<Case> cases = {
      {"generated from ntc_del", true, "Yes", "", groupsOf(deletedIds)},
      {"copied from the source", true, "No", "", sourceRows("select grp_id from grp_del order by grp_id")},
      {"every source network", false, "Yes", "", groupsOf("select ntc_id from com_el")},
      {"selected networks, upper-case WHERE", false, "Yes",
       "SELECT * FROM com_el WHERE ntc_id IN " + noticeIds(0, 3),
       groupsOf(someGroups.substr(1, someGroups.size() - 2))},
      {"selected networks, a value holding 'where'", false, "Yes",
       "select * from com_el where ntc_id in " + noticeIds(0, 3) + " and sat_name <> 'somewhere'",
       groupsOf(someGroups.substr(1, someGroups.size() - 2))},
  };
  for (const Case& c : cases) {
    setting("Update", "GenerateGroupDeletes", c.generate);
    auto engine = pair(c.condition, 2);
    engine->lLookForDeletes = c.lookForDeletes;
    engine->SetupDeleteTables();
    engine->SetupUpdateTables();
    ASSERT_EQ(engine->runBasis(), TestPair::BasisOutcome::Filled) << c.what;
    EXPECT_THAT(targetRows("select grp_id from grp_del order by grp_id"), ElementsAreArray(c.expected))
        << c.what;
  }
  EXPECT_THAT(prompter.boxes(), IsEmpty());
}

// A run killed after it took groups out of grp left its grp_del, and its
// history row as it writes it before its first table. The next run keeps
// the groups of that list that grp no longer holds (their rows in the tables
// after grp may still be there), whichever way it loads its own list, a
// group the source lists as well among them; the groups grp holds are listed
// anew. After a run that completed its history row the list is made afresh.
TEST_F(EngineTest, TheGroupsAKilledRunTookOutOfGrpStayOnTheDeletionList) {
  makeSource("7", 12, 4);
  fs::copy_file(sourcePath, targetPath);
  const auto listedBySource = sourceRows("select grp_id from grp_del order by grp_id");
  ASSERT_FALSE(listedBySource.empty());
  const std::string gone = "990000001";
  const std::string goneAndListed = listedBySource.front();
  sqliteExec(targetPath, "delete from grp where grp_id = " + goneAndListed);
  const std::string held = targetRows("select min(grp_id) from grp").front();
  const auto killedRunLeft = [&](const char* flag, const char* comment, const char* program = "Kestrin") {
    sqliteExec(targetPath,
               "delete from grp_del; insert into grp_del values (" + gone + "), (" + goneAndListed + "), (" +
                   held +
                   "); delete from upd_hist; insert into upd_hist (d_update, prog_mne, "
                   "f_success, comments) values ('2026-12-01 10:00:00', 'Kestrin', 'Y', 'Successfully "
                   "updated'), ('2026-12-02 10:00:00', '" +
                   program + "', '" + flag + "', '" + comment + "')");
  };
  const auto groupsOf = [&](const std::string& noticeQuery) {
    return targetRows("select grp_id from grp where ntc_id in (" + noticeQuery + ")");
  };
  const auto sorted = [](std::vector<std::string> ids) {
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    return ids;
  };
  const auto with = [&](std::vector<std::string> ids) {
    ids.push_back(gone);
    ids.push_back(goneAndListed);
    return sorted(ids);
  };

  struct Case {
    const char* what;
    bool lookForDeletes;
    const char* generate;
    std::string condition;
    std::vector<std::string> expected;
  };
  const std::vector<Case> cases = {
      {"copied from the source", true, "No", "", with(listedBySource)},
      {"every source network", false, "Yes", "", with(groupsOf("select ntc_id from com_el"))},
      {"selected networks", false, "Yes", "select * from com_el where ntc_id in " + noticeIds(0, 3),
       with(groupsOf("select ntc_id from com_el where ntc_id in " + noticeIds(0, 3)))},
  };
  connect();
  for (const Case& c : cases) {
    killedRunLeft("N", "Update aborted");
    setting("Update", "GenerateGroupDeletes", c.generate);
    auto engine = pair(c.condition, 2);
    engine->lLookForDeletes = c.lookForDeletes;
    engine->SetupDeleteTables();
    engine->SetupUpdateTables();
    ASSERT_EQ(engine->runBasis(), TestPair::BasisOutcome::Filled) << c.what;
    EXPECT_EQ(sorted(targetRows("select grp_id from grp_del")), c.expected) << c.what;
  }
  // After a completed run, and after another program's run that did not
  // complete its row, the list is made afresh.
  for (const auto& [flag, comment, program] :
       {std::tuple{"Y", "Successfully updated", "Kestrin"}, std::tuple{"N", "Update aborted", "OTHERPROG"}}) {
    killedRunLeft(flag, comment, program);
    auto engine = pair("", 2);
    engine->SetupDeleteTables();
    EXPECT_EQ(sorted(targetRows("select grp_id from grp_del")), sorted(groupsOf("select ntc_id from com_el")))
        << program << " " << flag;
  }
  EXPECT_THAT(prompter.boxes(), IsEmpty());
}

TEST_F(EngineTest, GroupUpdateListHoldsTheSourceGroupsOfTheNoticeList) {
  makeSource("7", 10);
  makeTarget();
  connect();
  auto engine = pair("select * from com_el where ntc_id in " + noticeIds(2, 4), 2);
  engine->SetupDeleteTables();
  engine->SetupUpdateTables();
  ASSERT_EQ(engine->runBasis(), TestPair::BasisOutcome::Filled);
  EXPECT_TRUE(engine->XferGroups("Appending ", false, false, false));
  EXPECT_THAT(targetRows("select grp_id from grp_upd order by grp_id"),
              ElementsAreArray(sourceRows("select grp_id from grp where ntc_id in " + noticeIds(2, 4) +
                                          " order by grp_id")));
}

}  // namespace
}  // namespace kx::test
