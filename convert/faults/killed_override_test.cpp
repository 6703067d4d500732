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
#include <chrono>
#include <csignal>
#include <fstream>
#include <functional>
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

// Every table but the version table, whose comment holds the time of the run.
std::map<std::string, std::vector<std::string>> contentsOf(const fs::path& db) {
  auto contents = tableContents(db);
  contents.erase("krv_ooak");
  return contents;
}

// A finished target of a step, and the mended source of the runs into it:
// the source it was converted from without the last group of a notice with
// several groups and without one whole notice, each with every row of it.
struct OverrideFixture {
  fs::path target;
  fs::path mended;
};

OverrideFixture finishedTargetAndMendedSource(BatchScratch& scratch, const std::string& version,
                                              int notices) {
  const auto first = scratch.generated("first.mdb", version, notices, 5);
  OverrideFixture fixture{scratch.data("target.mdb"), scratch.data("mended.mdb")};
  const auto converted = scratch.convert(first, fixture.target);
  EXPECT_EQ(converted.status, 0) << converted.errors;
  fs::copy_file(first, fixture.mended);
  const auto owner = sqliteRows(
      fixture.mended, "select ntc_id from grp group by ntc_id having count(*) > 1 order by ntc_id limit 1");
  EXPECT_EQ(owner.size(), 1u);
  if (owner.empty()) return fixture;
  removeGroup(fixture.mended,
              sqliteScalar(fixture.mended, "select max(grp_id) from grp where ntc_id = " + owner[0]));
  removeNotice(fixture.mended,
               sqliteScalar(fixture.mended, "select max(ntc_id) from grp where ntc_id <> " + owner[0]));
  return fixture;
}

// The number of commits a run into the target makes, from its first.
int commitsOfARun(BatchScratch& scratch, const fs::path& source, const fs::path& target) {
  const auto tally = scratch.data("tally.txt");
  scratch.preload({KX_DIE_AFTER_COMMITS});
  scratch.setEnv("KX_DIE_AFTER_COMMITS_OF", target.filename().string());
  scratch.unsetEnv("KX_DIE_AFTER_COMMITS_FROM");
  scratch.setEnv("KX_DIE_AFTER_COMMITS", "1000000");
  scratch.setEnv("KX_DIE_AFTER_COMMITS_TALLY", tally.string());
  const auto run = scratch.convert(source, target);
  scratch.unsetEnv("KX_DIE_AFTER_COMMITS_TALLY");
  scratch.preload({});
  EXPECT_EQ(run.status, 0) << run.errors;
  std::ifstream in(tally);
  int commits = 0;
  in >> commits;
  return commits;
}

// A desktop Override into a copy of the target killed after `commits`
// commits into it.
BatchResult killedOverride(BatchScratch& scratch, const fs::path& source, const fs::path& target, int commits,
                           const std::string& condition = {}) {
  scratch.preload({KX_DIE_AFTER_COMMITS});
  scratch.setEnv("KX_DIE_AFTER_COMMITS_OF", target.filename().string());
  scratch.unsetEnv("KX_DIE_AFTER_COMMITS_FROM");
  scratch.setEnv("KX_DIE_AFTER_COMMITS", std::to_string(commits));
  const auto run = scratch.convert(source, target, condition);
  scratch.preload({});
  return run;
}

// The narrower Override of the tests below: the first two notices.
std::string narrowerCondition() {
  return "select * from com_el where ntc_id <= " + std::to_string(layout::FixtureBuilder::noticeId(2));
}

// What undisturbed runs of the mended source give a copy of the finished
// target: one Override, and that Override followed by the narrower one.
struct Undisturbed {
  std::map<std::string, std::vector<std::string>> converted;
  std::map<std::string, std::vector<std::string>> narrowed;
};

Undisturbed undisturbedRuns(BatchScratch& scratch, const OverrideFixture& fixture,
                            const fs::path& converted) {
  const auto narrowed = scratch.data("narrowed.mdb");
  fs::copy_file(converted, narrowed);
  const auto run = scratch.convert(fixture.mended, narrowed, narrowerCondition());
  EXPECT_EQ(run.status, 0) << run.errors;
  return {contentsOf(converted), contentsOf(narrowed)};
}

// Whether the run into the target wrote its end: its own history row (a
// row more than the target held before it) completed 'Y' or 'P', or on the
// step that keeps no history the version table no longer marked unfinished.
bool ranToItsEnd(const fs::path& target, const std::string& historyBefore) {
  const auto flags = historyFlags(target);
  if (!historyBefore.empty() || flags.size() > historyBefore.size())
    return flags.size() > historyBefore.size() && (flags.back() == 'Y' || flags.back() == 'P');
  for (const auto& comment : sqliteRows(target, "select comment from krv_ooak"))
    if (comment.find("Unfinished conversion") != std::string::npos) return false;
  return true;
}

// The target after an Override of the mended source into it ended at some
// moment (killed, or terminated), its history before that run given. It
// holds the run's record, and the list of kept copies, exactly while the
// run has not written its end. Until then a narrower Override is refused,
// naming the run to repeat, and leaves the target as it is; that run again
// then finishes it. Once finished the target equals one undisturbed run,
// the narrower Override is accepted, and the target equals that pair of
// runs undisturbed.
void expectANarrowerRunOnlyOnceFinished(BatchScratch& scratch, const OverrideFixture& fixture,
                                        const fs::path& target, const std::string& historyBefore,
                                        const Undisturbed& undisturbed) {
  const bool finished = ranToItsEnd(target, historyBefore);
  SCOPED_TRACE(finished ? "the run had written its end" : "the run had not written its end");
  EXPECT_EQ(hasTable(target, "krv_ooak_run"), !finished) << "history " << historyFlags(target);
  if (!finished) {
    const auto before = fileHash(target);
    const auto refused = scratch.convert(fixture.mended, target, narrowerCondition());
    EXPECT_EQ(refused.status, 2) << refused.errors;
    EXPECT_NE(refused.errors.find("did not run to its end"), std::string::npos) << refused.errors;
    EXPECT_EQ(fileHash(target), before) << "the refused run wrote into the target";
    const auto rerun = scratch.convert(fixture.mended, target);
    EXPECT_EQ(rerun.status, 0) << rerun.errors;
    EXPECT_NE(rerun.errors.find("The database has been successfully converted."), std::string::npos)
        << rerun.errors;
    if (!historyBefore.empty()) {
      EXPECT_EQ(historyFlags(target).back(), 'Y');
    }
  }
  EXPECT_FALSE(hasTable(target, "krv_ooak_run"));
  EXPECT_FALSE(hasTable(target, "krv_kept_copy"));
  EXPECT_EQ(differences(contentsOf(target), undisturbed.converted), "");
  const auto narrower = scratch.convert(fixture.mended, target, narrowerCondition());
  EXPECT_EQ(narrower.status, 0) << narrower.errors;
  EXPECT_EQ(differences(contentsOf(target), undisturbed.narrowed), "");
}

struct StepKills {
  const char* name;
  const char* version;  // the source's layout
  int notices;
  std::string finished;  // the history flags of a target a run converted into, then the Override
};

void PrintTo(const StepKills& c, std::ostream* out) { *out << c.name; }

class KilledOverrideEveryStepTest : public ::testing::TestWithParam<StepKills> {};

// On every step, an Override killed at moments spread over the whole run
// (its first commits, after grp, after the work tables of the adjustments,
// each of its last two commits), then the same Override again: the rerun
// says it converted, and every table equals one undisturbed Override. A
// narrower Override between the two is refused, and one after the rerun is
// accepted.
TEST_P(KilledOverrideEveryStepTest, TheRerunEqualsOneUndisturbedRun) {
  const StepKills& c = GetParam();
  BatchScratch scratch;
  const auto fixture = finishedTargetAndMendedSource(scratch, c.version, c.notices);
  scratch.useProgram(KX_DESKTOP_OVERRIDE);
  const auto untouched = scratch.data("untouched.mdb");
  fs::copy_file(fixture.target, untouched);
  const int commits = commitsOfARun(scratch, fixture.mended, untouched);
  ASSERT_GE(commits, 16) << "too few commits to spread the kills";
  EXPECT_EQ(historyFlags(untouched), c.finished.empty() ? "" : c.finished + "Y");
  const auto undisturbed = undisturbedRuns(scratch, fixture, untouched);

  const std::vector<int> moments = {
      1, commits / 5, 2 * commits / 5, 3 * commits / 5, 4 * commits / 5, commits - 2, commits - 1};
  for (const int moment : moments) {
    SCOPED_TRACE("killed after commit " + std::to_string(moment) + " of " + std::to_string(commits));
    const auto target = scratch.data("killed-" + std::to_string(moment) + ".mdb");
    fs::copy_file(fixture.target, target);
    const auto killed = killedOverride(scratch, fixture.mended, target, moment);
    ASSERT_EQ(killed.status, -SIGKILL) << killed.errors;
    expectANarrowerRunOnlyOnceFinished(scratch, fixture, target, c.finished, undisturbed);
  }
}

INSTANTIATE_TEST_SUITE_P(Desktop, KilledOverrideEveryStepTest,
                         ::testing::Values(StepKills{"ThreeToFour", "3", 12, ""},
                                           StepKills{"FourToSix", "4", 12, "Y"},
                                           StepKills{"SixToSeven", "6", 12, "Y"},
                                           StepKills{"SevenToSeven", "7", 12, "Y"}),
                         [](const auto& info) { return std::string(info.param.name); });

struct EndedRun {
  const char* name;
  const char* version;  // the source's layout
  // A batch run, which replaces the target (keeping a copy of it while it
  // begins) and ends once it has closed its window and log; else the
  // desktop Override, its window left open on the outcome.
  bool batch;
};

void PrintTo(const EndedRun& c, std::ostream* out) { *out << c.name; }

class TerminatedAtItsEndTest : public ::testing::TestWithParam<EndedRun> {};

// A run that ran to its end, ended by a terminate signal (as a logout
// sends) before the program itself ended: the desktop Override with its
// window still open on the outcome, or a batch run once its log is closed.
// The target is finished and keeps no record of the run nor a list of kept
// copies, so a narrower Override is accepted, and the target equals the
// pair of runs undisturbed.
TEST_P(TerminatedAtItsEndTest, LeavesAFinishedTargetThatANarrowerRunIsAcceptedInto) {
  const EndedRun& c = GetParam();
  BatchScratch scratch;
  const auto fixture = finishedTargetAndMendedSource(scratch, c.version, 12);
  const auto untouched = scratch.data("untouched.mdb");
  fs::copy_file(fixture.target, untouched);
  if (!c.batch) scratch.useProgram(KX_DESKTOP_OVERRIDE);
  ASSERT_EQ(scratch.convert(fixture.mended, untouched).status, 0);
  scratch.useProgram(KX_DESKTOP_OVERRIDE);
  const auto undisturbed = undisturbedRuns(scratch, fixture, untouched);
  // A batch run puts a fresh container, with a history of its own, in the
  // target's place.
  const std::string historyBefore = c.batch ? "" : historyFlags(fixture.target);

  Disturbance logout;
  logout.call = [](pid_t program) { ::kill(program, SIGTERM); };
  if (c.batch) {
    scratch.useProgram(BatchScratch::builtProgram());
    logout.log = scratch.data("target.log");
    fs::remove(logout.log);
    logout.callOnLogText = std::string(60, '-') + "\r\n \r\n";  // the rule that closes the log
  } else {
    logout.log = scratch.nextErrorFile();
    logout.callOnLogText = "the transfer window shows the run's outcome";
    scratch.setEnv("KX_DESKTOP_OVERRIDE_HOLD", "1");
  }
  const auto terminated = scratch.convert(fixture.mended, fixture.target, {}, logout);
  scratch.unsetEnv("KX_DESKTOP_OVERRIDE_HOLD");
  scratch.useProgram(KX_DESKTOP_OVERRIDE);
  ASSERT_EQ(terminated.status, -SIGTERM) << terminated.errors;
  EXPECT_TRUE(ranToItsEnd(fixture.target, historyBefore)) << historyFlags(fixture.target);
  expectANarrowerRunOnlyOnceFinished(scratch, fixture, fixture.target, historyBefore, undisturbed);
}

INSTANTIATE_TEST_SUITE_P(Ended, TerminatedAtItsEndTest,
                         ::testing::Values(EndedRun{"ThreeToFour", "3", false},
                                           EndedRun{"SixToSeven", "6", false},
                                           EndedRun{"SixToSevenInBatch", "6", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// A run after a killed run that is not the same run (a narrower condition)
// is refused before it writes anything, naming the run to repeat; that run
// again finishes what it began, and the narrower one then converts: the
// target equals the two runs undisturbed.
TEST(KilledOverrideOtherRunTest, IsRefusedNamingTheRunToRepeat) {
  BatchScratch scratch;
  const auto fixture = finishedTargetAndMendedSource(scratch, "6", 12);
  scratch.useProgram(KX_DESKTOP_OVERRIDE);
  const auto untouched = scratch.data("untouched.mdb");
  fs::copy_file(fixture.target, untouched);
  const int commits = commitsOfARun(scratch, fixture.mended, untouched);
  const std::string narrower = narrowerCondition();
  ASSERT_EQ(scratch.convert(fixture.mended, untouched, narrower).status, 0);

  const auto killed = killedOverride(scratch, fixture.mended, fixture.target, 2 * commits / 3);
  ASSERT_EQ(killed.status, -SIGKILL) << killed.errors;
  const auto before = fileHash(fixture.target);
  const auto refused = scratch.convert(fixture.mended, fixture.target, narrower);
  EXPECT_EQ(refused.status, 2) << refused.errors;
  for (const std::string& words : std::vector<std::string>{
           "did not run to its end",
           "the conversion of the version-6 database <" + fixture.mended.string() +
               "> into the existing target (Override), without a condition",
           "with the condition \"select * from com_el where ntc_id", "Run that conversion again first"})
    EXPECT_NE(refused.errors.find(words), std::string::npos) << words << "\n" << refused.errors;
  EXPECT_EQ(fileHash(fixture.target), before) << "the refused run wrote into the target";

  const auto again = scratch.convert(fixture.mended, fixture.target);
  EXPECT_EQ(again.status, 0) << again.errors;
  const auto then = scratch.convert(fixture.mended, fixture.target, narrower);
  EXPECT_EQ(then.status, 0) << then.errors;
  EXPECT_EQ(historyFlags(fixture.target), "YNYY");
  EXPECT_EQ(differences(contentsOf(fixture.target), contentsOf(untouched)), "");
}

// A killed Override that deleted a notice its source lists in ntc_del and
// no longer holds: its own file, unchanged, finishes it only while the
// settings have the run look for deletions; without them the rerun would
// leave the rest of that notice behind, and is refused.
TEST(KilledOverrideDeletionTest, ItsOwnFileFinishesItOnlyWhileTheRunLooksForDeletions) {
  BatchScratch scratch;
  const auto fixture = finishedTargetAndMendedSource(scratch, "7", 12);
  // The notice the mended source lost, listed for deletion beside the
  // notices the run replaces.
  const auto before = sqliteRows(fixture.target, "select ntc_id from com_el order by ntc_id");
  const auto kept = sqliteRows(fixture.mended, "select ntc_id from com_el order by ntc_id");
  std::vector<std::string> gone;
  std::set_difference(before.begin(), before.end(), kept.begin(), kept.end(), std::back_inserter(gone));
  ASSERT_EQ(gone.size(), 1u);
  sqliteExec(fixture.mended,
             "create table if not exists ntc_del (ntc_id integer not null); delete from ntc_del; "
             "insert into ntc_del select ntc_id from com_el; insert into ntc_del values (" +
                 gone[0] + ")");
  scratch.internalSettings("LookForDeletes=Yes\n");
  scratch.useProgram(KX_DESKTOP_OVERRIDE);
  const auto untouched = scratch.data("untouched.mdb");
  fs::copy_file(fixture.target, untouched);
  const int commits = commitsOfARun(scratch, fixture.mended, untouched);
  EXPECT_EQ(sqliteScalar(untouched, "select count(*) from notice where ntc_id = " + gone[0]), 0);

  const auto killed = killedOverride(scratch, fixture.mended, fixture.target, commits / 2);
  ASSERT_EQ(killed.status, -SIGKILL) << killed.errors;

  scratch.internalSettings("LookForDeletes=No\n");
  const auto hash = fileHash(fixture.target);
  const auto refused = scratch.convert(fixture.mended, fixture.target);
  EXPECT_EQ(refused.status, 2) << refused.errors;
  for (const std::string& words :
       {"The source <" + fixture.mended.string() + "> neither selects nor deletes 1 of the " +
            std::to_string(kept.size() + 1) + " notices that run selected or deleted (ntc_id " + gone[0] +
            ")",
        std::string("It is the file that run read, unchanged: a run deletes the notices its source lists in "
                    "ntc_del only when the setting LookForDeletes"),
        std::string("This run leaves the target untouched")})
    EXPECT_NE(refused.errors.find(words), std::string::npos) << words << "\n" << refused.errors;
  EXPECT_EQ(fileHash(fixture.target), hash) << "the refused run wrote into the target";

  scratch.internalSettings("LookForDeletes=Yes\n");
  const auto rerun = scratch.convert(fixture.mended, fixture.target);
  EXPECT_EQ(rerun.status, 0) << rerun.errors;
  EXPECT_FALSE(hasTable(fixture.target, "krv_ooak_run"));
  EXPECT_EQ(differences(contentsOf(fixture.target), contentsOf(untouched)), "");
}

// Another program's unfinished history row says nothing of this program's
// deletion list: a group that list names and grp lacks keeps its rows when
// its notice lies outside what the Override transfers.
TEST(KilledOverrideOtherRunTest, AnotherProgramsUnfinishedRowKeepsTheListOutOfIt) {
  BatchScratch scratch;
  const auto first = scratch.generated("first.mdb", "7", 12, 5);
  const auto target = scratch.data("target.mdb");
  ASSERT_EQ(scratch.convert(first, target).status, 0);
  const std::string last = std::to_string(layout::FixtureBuilder::noticeId(2));
  const auto outside = sqliteRows(target, "select max(grp_id) from grp where ntc_id > " + last);
  ASSERT_EQ(outside.size(), 1u);
  const auto rowsOfGroup = [&target, &group = outside[0]] {
    std::string rows;
    for (const auto& table :
         sqliteRows(target, "select name from sqlite_master where type = 'table' order by name")) {
      const auto columns = columnsOf(target, table);
      if (table == "grp" || table == "grp_del" ||
          std::find(columns.begin(), columns.end(), "grp_id") == columns.end())
        continue;
      rows += table + " " +
              std::to_string(
                  sqliteScalar(target, "select count(*) from \"" + table + "\" where grp_id = " + group)) +
              " ";
    }
    return rows;
  };
  sqliteExec(target, "delete from grp where grp_id = " + outside[0] +
                         "; delete from grp_del; insert into grp_del values (" + outside[0] +
                         "); insert into upd_hist (d_update, prog_mne, f_success, comments) values "
                         "('2099-01-01 10:00:00', 'OTHERPROG', 'N', 'Update aborted')");
  const auto before = rowsOfGroup();
  ASSERT_NE(before.find(" 1"), std::string::npos) << before;

  scratch.useProgram(KX_DESKTOP_OVERRIDE);
  const auto run = scratch.convert(first, target, "select * from com_el where ntc_id <= " + last);
  EXPECT_EQ(run.status, 0) << run.errors;
  EXPECT_EQ(rowsOfGroup(), before);
}

struct OtherSource {
  const char* name;
  const char* version;  // the source's layout
};

void PrintTo(const OtherSource& c, std::ostream* out) { *out << c.name; }

class KilledOverrideSourceTest : public ::testing::TestWithParam<OtherSource> {};

// An Override killed half-way from a full source: the same step with the
// same condition from another file (a source lacking two notices, a
// byte-identical copy) or from that file changed since is another run, and
// is refused before it writes anything, saying which file it read; the
// killed run's own file, moved and renamed, finishes what it began and
// leaves what one undisturbed run leaves.
TEST_P(KilledOverrideSourceTest, OnlyTheFileTheKilledRunReadFinishesIt) {
  const OtherSource& c = GetParam();
  BatchScratch scratch;
  const auto full = scratch.generated("full.mdb", c.version, 12, 5);
  const auto target = scratch.data("target.mdb");
  ASSERT_EQ(scratch.convert(full, target).status, 0);
  scratch.useProgram(KX_DESKTOP_OVERRIDE);
  const auto untouched = scratch.data("untouched.mdb");
  fs::copy_file(target, untouched);
  const int commits = commitsOfARun(scratch, full, untouched);

  const auto lacking = scratch.data("lacking.mdb");
  fs::copy_file(full, lacking);
  for (int i = 0; i < 2; ++i) removeNotice(lacking, sqliteScalar(lacking, "select max(ntc_id) from com_el"));
  ASSERT_EQ(sqliteScalar(full, "select count(*) from com_el") -
                sqliteScalar(lacking, "select count(*) from com_el"),
            2);
  const auto copy = scratch.data("copy.mdb");
  fs::copy_file(full, copy);

  const auto killed = killedOverride(scratch, full, target, commits / 2);
  ASSERT_EQ(killed.status, -SIGKILL) << killed.errors;
  ASSERT_TRUE(hasTable(target, "krv_ooak_run"));
  const auto before = fileHash(target);
  const auto modified = fs::last_write_time(full);
  struct Refused {
    const char* what;
    fs::path source;
    std::function<void()> first;
    std::string cause;
  };
  const Refused refusals[] = {
      {"a source lacking two notices", lacking, [] {},
       "The source <" + lacking.string() + "> is another file than the one that run read"},
      {"a copy of the source", copy, [] {},
       "The source <" + copy.string() + "> is another file than the one that run read"},
      {"the source changed since", full,
       [&] { fs::last_write_time(full, modified + std::chrono::seconds(5)); },
       "The source <" + full.string() + "> is the file that run read, changed since"},
  };
  for (const auto& r : refusals) {
    SCOPED_TRACE(r.what);
    r.first();
    const auto refused = scratch.convert(r.source, target);
    EXPECT_EQ(refused.status, 2) << refused.errors;
    for (const std::string& words :
         {std::string("did not run to its end"),
          "the conversion of the version-" + std::string(c.version) + " database <" + full.string() +
              "> into the existing target (Override), without a condition",
          r.cause, std::string("Run that conversion again first")})
      EXPECT_NE(refused.errors.find(words), std::string::npos) << words << "\n" << refused.errors;
    EXPECT_EQ(fileHash(target), before) << "the refused run wrote into the target";
  }

  // The killed run's own file, as it was, under another name elsewhere.
  fs::last_write_time(full, modified);
  fs::create_directory(scratch.data("moved"));
  const auto renamed = scratch.data("moved") / "renamed.mdb";
  fs::rename(full, renamed);
  const auto rerun = scratch.convert(renamed, target);
  EXPECT_EQ(rerun.status, 0) << rerun.errors;
  EXPECT_NE(rerun.errors.find("The database has been successfully converted."), std::string::npos)
      << rerun.errors;
  EXPECT_EQ(historyFlags(target).back(), 'Y');
  EXPECT_FALSE(hasTable(target, "krv_ooak_run"));
  EXPECT_EQ(differences(contentsOf(target), contentsOf(untouched)), "");
}

// The same of an Override the user stopped half-way (Cancel, then Yes to
// "Request to Cancel"): it told no failed table, and left its rows as half
// converted as a kill does, so only its own file finishes it.
TEST_P(KilledOverrideSourceTest, ARunTheUserStoppedIsFinishedOnlyByItsOwnFile) {
  const OtherSource& c = GetParam();
  BatchScratch scratch;
  const auto full = scratch.generated("full.mdb", c.version, 12, 5);
  const auto target = scratch.data("target.mdb");
  ASSERT_EQ(scratch.convert(full, target).status, 0);
  scratch.useProgram(KX_DESKTOP_OVERRIDE);
  const auto untouched = scratch.data("untouched.mdb");
  fs::copy_file(target, untouched);
  const int commits = commitsOfARun(scratch, full, untouched);
  const auto lacking = scratch.data("lacking.mdb");
  fs::copy_file(full, lacking);
  for (int i = 0; i < 2; ++i) removeNotice(lacking, sqliteScalar(lacking, "select max(ntc_id) from com_el"));

  scratch.setEnv("KX_DESKTOP_OVERRIDE_STOP_OF", target.filename().string());
  scratch.setEnv("KX_DESKTOP_OVERRIDE_STOP_AFTER", std::to_string(commits / 4));
  const auto stopped = scratch.convert(full, target);
  scratch.unsetEnv("KX_DESKTOP_OVERRIDE_STOP_AFTER");
  ASSERT_EQ(stopped.status, 1) << stopped.errors;
  ASSERT_NE(stopped.errors.find("Cancel pressed"), std::string::npos) << stopped.errors;
  ASSERT_TRUE(hasTable(target, "krv_ooak_run"));
  const auto before = fileHash(target);

  const auto refused = scratch.convert(lacking, target);
  EXPECT_EQ(refused.status, 2) << refused.errors;
  EXPECT_NE(
      refused.errors.find("The source <" + lacking.string() + "> is another file than the one that run read"),
      std::string::npos)
      << refused.errors;
  EXPECT_EQ(fileHash(target), before) << "the refused run wrote into the target";

  const auto rerun = scratch.convert(full, target);
  EXPECT_EQ(rerun.status, 0) << rerun.errors;
  EXPECT_EQ(historyFlags(target).back(), 'Y');
  EXPECT_FALSE(hasTable(target, "krv_ooak_run"));
  EXPECT_EQ(differences(contentsOf(target), contentsOf(untouched)), "");
}

INSTANTIATE_TEST_SUITE_P(Desktop, KilledOverrideSourceTest,
                         ::testing::Values(OtherSource{"SixToSeven", "6"}, OtherSource{"FourToSix", "4"}),
                         [](const auto& info) { return std::string(info.param.name); });

// A 6-to-7 Override killed once it took the removed group out of grp, and
// the target then as an earlier build of the program left it: the record
// of the run gone (no such build kept one), its unfinished history row and
// its deletion list there. The same run again keeps the removed group on
// the list, so that no row of it comes back.
// A copy of the source whose deletion tables are empty: what the menu's
// "Copy Delete Tables" copies from it empties the target's lists.
fs::path withEmptyDeletionLists(BatchScratch& scratch, const fs::path& source) {
  const auto emptyLists = scratch.data("empty-lists.mdb");
  fs::copy_file(source, emptyLists);
  sqliteExec(
      emptyLists,
      "create table if not exists ntc_del (ntc_id integer not null); create table if not exists grp_del "
      "(grp_id integer not null); delete from ntc_del; delete from grp_del");
  return emptyLists;
}

// The menu's "Copy Delete Tables" from `source` into `target`, offered as the
// utility's settings ask for it (the runs have written their section already).
BatchResult copyDeleteTables(BatchScratch& scratch, const fs::path& source, const fs::path& target) {
  const auto settings = scratch.root() / "windows" / "kx_soft.ini";
  std::string text;
  {
    std::ifstream in(settings);
    text.assign(std::istreambuf_iterator<char>(in), {});
  }
  if (text.find("IncludeDeleteTables=Yes") == std::string::npos) {
    const std::string section = "[Kestrin627]";
    const auto at = text.find(section);
    if (at == std::string::npos)
      text += "\n" + section + "\nIncludeDeleteTables=Yes\n";
    else
      text.insert(text.find('\n', at) + 1, "IncludeDeleteTables=Yes\n");
    std::ofstream(settings, std::ios::trunc) << text;
  }
  scratch.setEnv("KX_DESKTOP_MENU", "Copy Delete Tables");
  auto copied = scratch.convert(source, target);
  scratch.unsetEnv("KX_DESKTOP_MENU");
  return copied;
}

TEST(KilledOverrideEarlierBuildTest, ItsUnfinishedHistoryRowKeepsTheRemovedGroupsOnTheList) {
  BatchScratch scratch;
  const auto first = scratch.generated("first.mdb", "6", 20, 7);
  const auto target = scratch.data("target.mdb");
  ASSERT_EQ(scratch.convert(first, target).status, 0);
  const auto untouched = scratch.data("untouched.mdb");
  fs::copy_file(target, untouched);
  const auto mended = scratch.data("mended.mdb");
  fs::copy_file(first, mended);
  const auto owner = sqliteRows(
      mended, "select ntc_id from grp group by ntc_id having count(*) > 1 order by ntc_id limit 1");
  ASSERT_EQ(owner.size(), 1u);
  const std::int64_t removed = sqliteScalar(mended, "select max(grp_id) from grp where ntc_id = " + owner[0]);
  removeGroup(mended, removed);

  scratch.useProgram(KX_DESKTOP_OVERRIDE);
  scratch.preload({KX_DIE_AFTER_COMMITS});
  scratch.setEnv("KX_DIE_AFTER_COMMITS_OF", target.filename().string());
  scratch.setEnv("KX_DIE_AFTER_COMMITS_FROM", "insert into main.grp ");
  scratch.setEnv("KX_DIE_AFTER_COMMITS", "8");
  const auto killed = scratch.convert(mended, target);
  scratch.preload({});
  ASSERT_EQ(killed.status, -SIGKILL) << killed.errors;
  ASSERT_NE(rowsOfGroupsNotInGrp(target), "") << "the run was killed after it deleted every row of the group";
  ASSERT_EQ(sqliteScalar(target, "select count(*) from grp_del where grp_id = " + std::to_string(removed)),
            1);
  sqliteExec(target, "drop table krv_ooak_run");
  ASSERT_EQ(historyFlags(target), "YN");

  // Copying the deletion tables from the menu would empty the list the
  // rerun deletes from: the history row alone refuses it as a record does.
  const auto before = fileHash(target);
  const auto copied = copyDeleteTables(scratch, withEmptyDeletionLists(scratch, mended), target);
  EXPECT_EQ(copied.status, 0) << copied.errors;
  for (const std::string words :
       {"did not run to its end", "Update aborted", "Run that conversion again first"})
    EXPECT_NE(copied.errors.find(words), std::string::npos) << words << "\n" << copied.errors;
  EXPECT_EQ(fileHash(target), before) << "the refused copy wrote into the target";

  const auto rerun = scratch.convert(mended, target);
  EXPECT_EQ(rerun.status, 0) << rerun.errors;
  ASSERT_EQ(scratch.convert(mended, untouched).status, 0);
  EXPECT_EQ(historyFlags(target), "YNY");
  EXPECT_EQ(rowsOfGroupsNotInGrp(target), "");
  EXPECT_EQ(differences(contentsOf(target), contentsOf(untouched)), "");
}

// A record an earlier build kept names no source file: no run can be known
// to be that run again, so even the same Override is refused, naming that
// run and the way out, and the target stays as it is.
TEST(KilledOverrideEarlierBuildTest, ARecordThatNamesNoSourceFileIsFinishedByNoRun) {
  BatchScratch scratch;
  const auto fixture = finishedTargetAndMendedSource(scratch, "7", 12);
  scratch.useProgram(KX_DESKTOP_OVERRIDE);
  const auto untouched = scratch.data("untouched.mdb");
  fs::copy_file(fixture.target, untouched);
  const int commits = commitsOfARun(scratch, fixture.mended, untouched);
  ASSERT_EQ(killedOverride(scratch, fixture.mended, fixture.target, commits / 2).status, -SIGKILL);
  sqliteExec(fixture.target,
             "create table earlier as select source_version, run_condition, into_existing, source from "
             "krv_ooak_run; drop table krv_ooak_run; alter table earlier rename to krv_ooak_run");
  const auto before = fileHash(fixture.target);
  const auto refused = scratch.convert(fixture.mended, fixture.target);
  EXPECT_EQ(refused.status, 2) << refused.errors;
  for (const std::string& words :
       {"the conversion of the version-7 database <" + fixture.mended.string() + "> into the existing target",
        std::string("recorded by an earlier build of this program"), std::string("replace the target")})
    EXPECT_NE(refused.errors.find(words), std::string::npos) << words << "\n" << refused.errors;
  EXPECT_EQ(fileHash(fixture.target), before) << "the refused run wrote into the target";
}

// "Copy Delete Tables" from the real menu between a killed 7-to-7 Override
// and its rerun: refused as another run is, naming the run to repeat, the
// deletion lists the killed run goes on from kept; the rerun then leaves no
// row of the removed groups, as one undisturbed run.
TEST(KilledOverrideMenuTest, CopyDeleteTablesIsRefusedWhileARunIsUnfinished) {
  BatchScratch scratch;
  const auto fixture = finishedTargetAndMendedSource(scratch, "7", 12);
  scratch.useProgram(KX_DESKTOP_OVERRIDE);
  const auto untouched = scratch.data("untouched.mdb");
  fs::copy_file(fixture.target, untouched);
  commitsOfARun(scratch, fixture.mended, untouched);
  const auto emptyLists = withEmptyDeletionLists(scratch, fixture.mended);

  scratch.preload({KX_DIE_AFTER_COMMITS});
  scratch.setEnv("KX_DIE_AFTER_COMMITS_OF", fixture.target.filename().string());
  scratch.setEnv("KX_DIE_AFTER_COMMITS_FROM", "insert into main.grp ");
  scratch.setEnv("KX_DIE_AFTER_COMMITS", "1");
  const auto killed = scratch.convert(fixture.mended, fixture.target);
  scratch.preload({});
  ASSERT_EQ(killed.status, -SIGKILL) << killed.errors;
  ASSERT_NE(rowsOfGroupsNotInGrp(fixture.target), "") << "killed after every row of the groups went";
  const auto groupsToDelete = sqliteRows(fixture.target, "select grp_id from grp_del order by grp_id");
  ASSERT_FALSE(groupsToDelete.empty());
  const auto before = fileHash(fixture.target);

  const auto copied = copyDeleteTables(scratch, emptyLists, fixture.target);
  EXPECT_EQ(copied.status, 0) << copied.errors;
  for (const std::string& words : {std::string("did not run to its end"),
                                   "the conversion of the version-7 database <" + fixture.mended.string() +
                                       "> into the existing target (Override), without a condition",
                                   std::string("Run that conversion again first")})
    EXPECT_NE(copied.errors.find(words), std::string::npos) << words << "\n" << copied.errors;
  EXPECT_EQ(sqliteRows(fixture.target, "select grp_id from grp_del order by grp_id"), groupsToDelete);
  EXPECT_EQ(fileHash(fixture.target), before) << "the refused copy wrote into the target";

  const auto rerun = scratch.convert(fixture.mended, fixture.target);
  EXPECT_EQ(rerun.status, 0) << rerun.errors;
  EXPECT_EQ(historyFlags(fixture.target), "YNY");
  EXPECT_EQ(rowsOfGroupsNotInGrp(fixture.target), "");
  EXPECT_EQ(differences(contentsOf(fixture.target), contentsOf(untouched)), "");
}

}  // namespace
}  // namespace kx::test
