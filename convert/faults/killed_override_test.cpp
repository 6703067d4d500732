// A desktop run into an existing target (Override) killed once it has taken
// groups out of grp, then run again: the rerun finishes what the killed run
// began. The source lost a group of a selected notice, with every row of it,
// since the target was converted; the killed run took the group out of grp
// before it came to every table that holds the group's rows. After the rerun
// no table holds a row of a group grp lacks, and every table holds what one
// undisturbed run of the same Override gives.
//
// The runs are the program's dialog, transfer windows and engines in a
// process of their own (kestrin_desktop_override), answered as a person
// answers them; the kill comes from die_after_commits.cpp, loaded with
// LD_PRELOAD, a number of commits after the one that rewrote grp.

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <iterator>
#include <set>

#include "batch_run.h"
#include "layout/fixture_builder.h"

namespace kx::test {
namespace {

namespace fs = std::filesystem;

struct KilledOverride {
  const char* name;
  const char* version;     // the source's layout
  bool withCondition;      // the runs select some notices, or take the whole source
  int commitsAfterGroups;  // commits made after the one that rewrote grp
};

void PrintTo(const KilledOverride& c, std::ostream* out) { *out << c.name; }

std::vector<std::string> columnsOf(const fs::path& db, const std::string& table) {
  return sqliteRows(db, "select name from pragma_table_info('" + table + "')");
}

// The columns that name a group: its own key and the keys of the
// multi-group tables.
bool namesAGroup(const std::string& column) {
  return column == "grp_id" || column.rfind("grp_id_", 0) == 0 || column == "multi_grp_id";
}

// Removes a group and every row that names it from a database file.
void removeGroup(const fs::path& db, std::int64_t group) {
  std::string sql;
  for (const auto& table : sqliteRows(db, "select name from sqlite_master where type = 'table'")) {
    std::string where;
    for (const auto& column : columnsOf(db, table))
      if (namesAGroup(column))
        where += (where.empty() ? "" : " or ") + ("\"" + column + "\" = ") + std::to_string(group);
    if (!where.empty()) sql += "delete from \"" + table + "\" where " + where + ";";
  }
  sqliteExec(db, sql);
}

// Each table with a grp_id column (grp and the run's key lists aside) that
// holds rows of groups grp lacks, with their number; empty when none does.
std::string rowsOfGroupsNotInGrp(const fs::path& db) {
  static const std::set<std::string> kLists = {"grp", "grp_del", "grp_upd", "ntc_upd", "ntc_del"};
  std::string found;
  for (const auto& table :
       sqliteRows(db, "select name from sqlite_master where type = 'table' order by name")) {
    const auto columns = columnsOf(db, table);
    if (kLists.count(table) || std::find(columns.begin(), columns.end(), "grp_id") == columns.end()) continue;
    if (const auto rows = sqliteScalar(
            db, "select count(*) from \"" + table + "\" where grp_id not in (select grp_id from grp)"))
      found += table + " " + std::to_string(rows) + " ";
  }
  return found;
}

// The tables whose rows differ, each with a few rows of either side; empty
// when every table holds the same rows.
std::string differences(const std::map<std::string, std::vector<std::string>>& rerun,
                        const std::map<std::string, std::vector<std::string>>& undisturbed) {
  std::set<std::string> tables;
  for (const auto& [table, rows] : rerun) tables.insert(table);
  for (const auto& [table, rows] : undisturbed) tables.insert(table);
  const std::vector<std::string> none;
  std::string out;
  for (const auto& table : tables) {
    const auto& a = rerun.count(table) ? rerun.at(table) : none;
    const auto& b = undisturbed.count(table) ? undisturbed.at(table) : none;
    if (a == b) continue;
    std::vector<std::string> onlyA, onlyB;
    std::set_difference(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(onlyA));
    std::set_difference(b.begin(), b.end(), a.begin(), a.end(), std::back_inserter(onlyB));
    out += table + ": " + std::to_string(a.size()) + " rows after the rerun, " + std::to_string(b.size()) +
           " after one undisturbed run\n";
    for (std::size_t i = 0; i < onlyA.size() && i < 2; ++i) out += "  rerun only:       " + onlyA[i] + "\n";
    for (std::size_t i = 0; i < onlyB.size() && i < 2; ++i) out += "  undisturbed only: " + onlyB[i] + "\n";
  }
  return out;
}

class KilledOverrideTest : public ::testing::TestWithParam<KilledOverride> {};

TEST_P(KilledOverrideTest, TheRerunEqualsOneUndisturbedRun) {
  const KilledOverride& c = GetParam();
  BatchScratch scratch;
  const auto first = scratch.generated("first.mdb", c.version, 20, 7);
  const auto target = scratch.data("target.mdb");
  ASSERT_EQ(scratch.convert(first, target).status, 0);
  const auto untouched = scratch.data("untouched.mdb");
  fs::copy_file(target, untouched);

  // The mended source: the last group of the first selected notice with
  // several groups is gone, with every row of it.
  const std::string last = std::to_string(layout::FixtureBuilder::noticeId(9));
  const std::string condition = c.withCondition ? "select * from com_el where ntc_id <= " + last : "";
  const auto mended = scratch.data("mended.mdb");
  fs::copy_file(first, mended);
  const auto owner = sqliteRows(mended, "select ntc_id from grp where ntc_id <= " + last +
                                            " group by ntc_id having count(*) > 1 order by ntc_id limit 1");
  ASSERT_EQ(owner.size(), 1u);
  const std::int64_t removed = sqliteScalar(mended, "select max(grp_id) from grp where ntc_id = " + owner[0]);
  removeGroup(mended, removed);

  scratch.useProgram(KX_DESKTOP_OVERRIDE);
  scratch.preload({KX_DIE_AFTER_COMMITS});
  scratch.setEnv("KX_DIE_AFTER_COMMITS_OF", target.filename().string());
  scratch.setEnv("KX_DIE_AFTER_COMMITS_FROM", "insert into main.grp ");
  scratch.setEnv("KX_DIE_AFTER_COMMITS", std::to_string(c.commitsAfterGroups));
  const auto killed = scratch.convert(mended, target, condition);
  scratch.preload({});
  ASSERT_EQ(killed.status, -SIGKILL) << killed.errors;
  ASSERT_EQ(sqliteScalar(target, "select count(*) from grp where grp_id = " + std::to_string(removed)), 0)
      << "the run was killed before it took the group out of grp";
  ASSERT_NE(rowsOfGroupsNotInGrp(target), "") << "the run was killed after it deleted every row of the group";
  EXPECT_EQ(historyFlags(target), "YN");

  const auto rerun = scratch.convert(mended, target, condition);
  EXPECT_EQ(rerun.status, 0) << rerun.errors;
  EXPECT_NE(rerun.errors.find("The database has been successfully converted."), std::string::npos)
      << rerun.errors;
  const auto undisturbed = scratch.convert(mended, untouched, condition);
  ASSERT_EQ(undisturbed.status, 0) << undisturbed.errors;
  EXPECT_EQ(historyFlags(target), "YNY");

  EXPECT_EQ(rowsOfGroupsNotInGrp(target), "");
  auto converted = tableContents(target);
  auto expected = tableContents(untouched);
  ASSERT_EQ(converted.erase("krv_ooak"), 1u);  // the time of the run
  ASSERT_EQ(expected.erase("krv_ooak"), 1u);
  EXPECT_EQ(differences(converted, expected), "");
}

INSTANTIATE_TEST_SUITE_P(Desktop, KilledOverrideTest,
                         ::testing::Values(KilledOverride{"SixToSevenRightAfterGrp", "6", true, 1},
                                           KilledOverride{"SixToSevenWholeSourceLater", "6", false, 8},
                                           KilledOverride{"SevenToSevenRightAfterGrp", "7", true, 1},
                                           KilledOverride{"SevenToSevenWholeSourceLater", "7", false, 8}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kx::test
