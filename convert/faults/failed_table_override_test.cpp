// A desktop run into an existing target (Override) that failed a table and
// ended by itself, then a run of the same step and condition from another
// file: the run finishes what the failed one began only when it selects
// every notice the failed run selected. One that lacks a notice is refused
// before it writes anything, naming how many notices it lacks and which;
// another file that selects them all (the source mended) finishes the run,
// and the target then holds what one good run leaves.
//
// The runs are the program's dialog, transfer windows and engines in a
// process of their own (kestrin_desktop_override), answered as a person
// answers them; the table fails through a trigger of the target that
// refuses its rows, dropped once the failed run ended.

#include <gtest/gtest.h>

#include <set>

#include "batch_run.h"
#include "layout/fixture_builder.h"

namespace kx::test {
namespace {

namespace fs = std::filesystem;

struct FailedStep {
  const char* name;
  const char* version;  // the source's layout
  const char* table;    // the target's table whose rows the failed run cannot write
};

void PrintTo(const FailedStep& c, std::ostream* out) { *out << c.name; }

// Every table but the version table, whose comment holds the time of the run.
std::map<std::string, std::vector<std::string>> contentsOf(const fs::path& db) {
  auto contents = tableContents(db);
  contents.erase("krv_ooak");
  return contents;
}

// The tables whose rows differ, each with a row of either side; empty when
// every table holds the same rows, value by value and type by type.
std::string differences(const fs::path& a, const fs::path& b) {
  const auto rowsA = contentsOf(a);
  const auto rowsB = contentsOf(b);
  std::set<std::string> tables;
  for (const auto& [table, rows] : rowsA) tables.insert(table);
  for (const auto& [table, rows] : rowsB) tables.insert(table);
  const std::vector<std::string> none;
  std::string out;
  for (const auto& table : tables) {
    const auto& x = rowsA.count(table) ? rowsA.at(table) : none;
    const auto& y = rowsB.count(table) ? rowsB.at(table) : none;
    if (x == y) continue;
    std::vector<std::string> onlyX, onlyY;
    std::set_difference(x.begin(), x.end(), y.begin(), y.end(), std::back_inserter(onlyX));
    std::set_difference(y.begin(), y.end(), x.begin(), x.end(), std::back_inserter(onlyY));
    out += table + ": " + std::to_string(x.size()) + " rows against " + std::to_string(y.size()) + "\n";
    if (!onlyX.empty()) out += "  only in " + a.filename().string() + ": " + onlyX.front() + "\n";
    if (!onlyY.empty()) out += "  only in " + b.filename().string() + ": " + onlyY.front() + "\n";
  }
  return out;
}

class FailedTableOverrideTest : public ::testing::TestWithParam<FailedStep> {};

// An Override of `source` into `target` that failed the step's table and
// ended by itself, and the same run, undisturbed, over a copy of the target
// as it was (`good`).
struct FailedRun {
  fs::path source, target, good;
  std::string condition;
  std::int64_t selected = 0;  // the notices the run selected
};

FailedRun failRun(BatchScratch& scratch, const FailedStep& c) {
  FailedRun run;
  const auto first = scratch.generated("first.mdb", c.version, 12, 5);
  run.target = scratch.data("target.mdb");
  EXPECT_EQ(scratch.convert(first, run.target).status, 0);

  // The source of the Override lost a group of a selected notice since the
  // target was converted: the run takes it out of grp.
  const std::string last = std::to_string(layout::FixtureBuilder::noticeId(9));
  run.condition = "select * from com_el where ntc_id <= " + last;
  run.source = scratch.data("source.mdb");
  fs::copy_file(first, run.source);
  const auto owner =
      sqliteRows(run.source, "select ntc_id from grp where ntc_id <= " + last +
                                 " group by ntc_id having count(*) > 1 order by ntc_id limit 1");
  EXPECT_EQ(owner.size(), 1u);
  if (owner.size() == 1)
    removeGroup(run.source,
                sqliteScalar(run.source, "select max(grp_id) from grp where ntc_id = " + owner[0]));
  run.selected = sqliteScalar(run.source, "select count(*) from com_el where ntc_id <= " + last);

  scratch.useProgram(KX_DESKTOP_OVERRIDE);
  run.good = scratch.data("good.mdb");
  fs::copy_file(run.target, run.good);
  const auto goodRun = scratch.convert(run.source, run.good, run.condition);
  EXPECT_EQ(goodRun.status, 0) << goodRun.errors;

  sqliteExec(run.target, std::string("create trigger refused before insert on ") + c.table +
                             " begin select raise(abort, 'refused'); end;");
  const auto failed = scratch.convert(run.source, run.target, run.condition);
  sqliteExec(run.target, "drop trigger refused");
  EXPECT_EQ(failed.status, 1) << failed.errors;
  EXPECT_TRUE(hasTable(run.target, "krv_ooak_run"));
  EXPECT_EQ(historyFlags(run.target), "YX");
  EXPECT_NE(failed.errors.find("from this source once mended, or from another source that selects every one "
                               "of the " +
                               std::to_string(run.selected) + " notices this run selected"),
            std::string::npos)
      << failed.errors;
  return run;
}

TEST_P(FailedTableOverrideTest, AnotherSourceFinishesItOnlyWhenItSelectsEveryNoticeOfThatRun) {
  BatchScratch scratch;
  const FailedRun run = failRun(scratch, GetParam());
  ASSERT_FALSE(::testing::Test::HasFailure());
  const auto& [source, target, good, condition, selected] = run;

  // A source without one of the notices the failed run selected.
  const auto lacking = scratch.data("lacking.mdb");
  fs::copy_file(source, lacking);
  const std::int64_t gone = sqliteScalar(lacking, "select min(ntc_id) from com_el");
  removeNotice(lacking, gone);
  const auto before = fileHash(target);
  const auto refused = scratch.convert(lacking, target, condition);
  EXPECT_EQ(refused.status, 2) << refused.errors;
  for (const std::string& words :
       {std::string("did not run to its end"),
        "The source <" + lacking.string() + "> does not select 1 of the " + std::to_string(selected) +
            " notices that run selected (ntc_id " + std::to_string(gone) + ")",
        std::string("from a source that selects every notice it selected"),
        std::string("This run leaves the target untouched")})
    EXPECT_NE(refused.errors.find(words), std::string::npos) << words << "\n" << refused.errors;
  EXPECT_EQ(fileHash(target), before) << "the refused run wrote into the target";

  // The source mended: another file that selects every one of them.
  const auto mended = scratch.data("mended.mdb");
  fs::copy_file(source, mended);
  const auto rerun = scratch.convert(mended, target, condition);
  EXPECT_EQ(rerun.status, 0) << rerun.errors;
  EXPECT_NE(rerun.errors.find("The database has been successfully converted."), std::string::npos)
      << rerun.errors;
  EXPECT_EQ(historyFlags(target), "YXY");
  EXPECT_FALSE(hasTable(target, "krv_ooak_run"));
  EXPECT_EQ(differences(target, good), "");
}

// A record kept by an earlier build of the program, which did not keep the
// notices its run selected: only the very file that run read, mended in
// place, finishes it; another file, a copy that selects them all, is
// refused in words that say so.
TEST_P(FailedTableOverrideTest, ARecordWithoutItsNoticesIsFinishedByItsOwnFileMendedInPlace) {
  BatchScratch scratch;
  const FailedRun run = failRun(scratch, GetParam());
  ASSERT_FALSE(::testing::Test::HasFailure());
  sqliteExec(run.target, "alter table krv_ooak_run drop column selected_notices");

  const auto copy = scratch.data("copy.mdb");
  fs::copy_file(run.source, copy);
  const auto before = fileHash(run.target);
  const auto refused = scratch.convert(copy, run.target, run.condition);
  EXPECT_EQ(refused.status, 2) << refused.errors;
  EXPECT_NE(refused.errors.find("from the very file that run read, mended in place or as it was"),
            std::string::npos)
      << refused.errors;
  EXPECT_EQ(fileHash(run.target), before) << "the refused run wrote into the target";

  // Mended in place: the file changes, its identity stays.
  sqliteExec(run.source, "pragma user_version = 7;");
  const auto rerun = scratch.convert(run.source, run.target, run.condition);
  EXPECT_EQ(rerun.status, 0) << rerun.errors;
  EXPECT_EQ(historyFlags(run.target), "YXY");
  EXPECT_FALSE(hasTable(run.target, "krv_ooak_run"));
  EXPECT_EQ(differences(run.target, run.good), "");
}

INSTANTIATE_TEST_SUITE_P(Desktop, FailedTableOverrideTest,
                         ::testing::Values(FailedStep{"SixToSeven", "6", "gpub"},
                                           FailedStep{"FourToSix", "4", "emiss"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kx::test
