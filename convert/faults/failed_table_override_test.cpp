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
//
// With the setting LookForDeletes, the run also deletes from the target the
// notices its source lists in ntc_del: a run that failed a table after it
// deleted part of such a notice is finished only by a run that selects or
// deletes that notice too.

#include <gtest/gtest.h>

#include <set>

#include "batch_run.h"
#include "kx/content_check.h"
#include "layout/fixture_builder.h"

namespace kx::test {
namespace {

namespace fs = std::filesystem;

struct FailedStep {
  const char* name;
  const char* version;  // the source's layout
  const char* table;    // the target's table whose rows the failed run cannot write
  // Whether that table refuses the deletion of its rows too: the rows it
  // holds of the groups the run took out of grp stay there.
  bool refusesDeletes = false;
  bool keepsHistory = true;  // whether the step writes history rows into its target
};

// The history flags the step's runs leave: none where it writes no rows.
std::string historyOf(const FailedStep& c, const char* flags) { return c.keepsHistory ? flags : ""; }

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

// The notice a run deleted from the target without selecting it, and its
// groups in the target before the run.
struct DeletedNotice {
  std::int64_t notice = 0;
  std::vector<std::string> groups;
};

// The rows of every table that name the notice or one of its groups, as
// "table count" for each table that holds any; empty when none does. The
// key lists are left out, and so are the spacecraft systems: keyed by their
// own number, they name a notice without being rows of it.
std::string rowsNaming(const fs::path& db, std::int64_t notice, const std::vector<std::string>& groups) {
  std::string groupList;
  for (const auto& group : groups) groupList += (groupList.empty() ? "" : ", ") + group;
  std::string out;
  for (const auto& table :
       sqliteRows(db, "select name from sqlite_master where type = 'table' order by name")) {
    if (table == "ntc_del" || table == "grp_del" || table == "ntc_upd" || table == "grp_upd" ||
        table == "scraft_cmr_syst")
      continue;
    const auto columns = sqliteRows(db, "select lower(name) from pragma_table_info('" + table + "')");
    const auto has = [&columns](const char* name) {
      return std::find(columns.begin(), columns.end(), name) != columns.end();
    };
    std::string where;
    if (has("ntc_id")) where = "ntc_id = " + std::to_string(notice);
    if (has("grp_id") && !groupList.empty())
      where += (where.empty() ? "" : " or ") + std::string("grp_id in (") + groupList + ")";
    if (where.empty()) continue;
    const auto rows = sqliteScalar(db, "select count(*) from \"" + table + "\" where " + where);
    if (rows != 0) out += table + " " + std::to_string(rows) + "\n";
  }
  return out;
}

// An Override that fails the step's table. Given deleted, its source lists
// in ntc_del a notice of the target it does not select, which deleted
// receives, and the settings have the run look for deletions.
FailedRun failRun(BatchScratch& scratch, const FailedStep& c, DeletedNotice* deleted = nullptr) {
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
  if (deleted) {
    // The notice of the target with the most groups among those the run
    // does not select; the source's deletion list names it beside the
    // notices the run replaces.
    deleted->notice = sqliteScalar(run.target, "select ntc_id from grp where ntc_id > " + last +
                                                   " group by ntc_id order by count(*) desc, ntc_id limit 1");
    deleted->groups =
        sqliteRows(run.target, "select grp_id from grp where ntc_id = " + std::to_string(deleted->notice));
    EXPECT_FALSE(deleted->groups.empty());
    sqliteExec(run.source,
               "create table if not exists ntc_del (ntc_id integer not null); delete from ntc_del; "
               "insert into ntc_del select ntc_id from com_el where ntc_id <= " +
                   last + "; insert into ntc_del values (" + std::to_string(deleted->notice) + ")");
    scratch.internalSettings("LookForDeletes=Yes\n");
  }

  scratch.useProgram(KX_DESKTOP_OVERRIDE);
  run.good = scratch.data("good.mdb");
  fs::copy_file(run.target, run.good);
  const auto goodRun = scratch.convert(run.source, run.good, run.condition);
  EXPECT_EQ(goodRun.status, 0) << goodRun.errors;

  sqliteExec(run.target, std::string("create trigger refused before insert on ") + c.table +
                             " begin select raise(abort, 'refused'); end;");
  if (c.refusesDeletes)
    sqliteExec(run.target, std::string("create trigger refusedDelete before delete on ") + c.table +
                               " begin select raise(abort, 'refused'); end;");
  const auto failed = scratch.convert(run.source, run.target, run.condition);
  sqliteExec(run.target, "drop trigger refused; drop trigger if exists refusedDelete");
  EXPECT_EQ(failed.status, 1) << failed.errors;
  EXPECT_TRUE(hasTable(run.target, "krv_ooak_run"));
  EXPECT_EQ(historyFlags(run.target), historyOf(c, "YX"));
  const std::string finishing =
      deleted ? "from this source once mended, or from another source that selects, or deletes through its "
                "ntc_del, every one of the " +
                    std::to_string(run.selected + 1) + " notices this run selected or deleted"
              : "from this source once mended, or from another source that selects every one of the " +
                    std::to_string(run.selected) + " notices this run selected";
  EXPECT_NE(failed.errors.find(finishing), std::string::npos) << failed.errors;
  if (deleted) {
    // The run deleted the notice from the tables before the failed one, and
    // left its groups (in grp, or in the failed table after it); one good
    // run deletes it whole.
    const std::string notice = std::to_string(deleted->notice);
    EXPECT_EQ(sqliteScalar(run.target, "select count(*) from com_el where ntc_id = " + notice), 0);
    if (std::string(c.table) == "grp")
      EXPECT_EQ(sqliteRows(run.target, "select grp_id from grp where ntc_id = " + notice), deleted->groups);
    else
      EXPECT_NE(rowsNaming(run.target, deleted->notice, deleted->groups), "");
    EXPECT_EQ(rowsNaming(run.good, deleted->notice, deleted->groups), "");
  }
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

class FailedDeletingOverrideTest : public ::testing::TestWithParam<FailedStep> {};

// The failed run deleted part of a notice it did not select: a source whose
// deletion list lacks that notice, though it selects every notice the failed
// run selected, would leave the rest of it behind, and is refused, as is the
// failed run's own file, unchanged, once the settings no longer have the run
// look for deletions; the failed run's source mended deletes it whole.
TEST_P(FailedDeletingOverrideTest, AnotherSourceFinishesItOnlyWhenItSelectsOrDeletesEveryNoticeOfThatRun) {
  BatchScratch scratch;
  DeletedNotice deleted;
  const FailedRun run = failRun(scratch, GetParam(), &deleted);
  ASSERT_FALSE(::testing::Test::HasFailure());

  const auto lacking = scratch.data("lacking.mdb");
  fs::copy_file(run.source, lacking);
  sqliteExec(lacking, "delete from ntc_del where ntc_id = " + std::to_string(deleted.notice));
  struct Refused {
    fs::path source;
    bool lookForDeletes;
    std::string because;
  };
  for (const Refused& c : {Refused{lacking, true, ""},
                           Refused{run.source, false,
                                   "It is the file that run read, unchanged: a run deletes the notices its "
                                   "source lists in ntc_del only when the setting LookForDeletes"}}) {
    SCOPED_TRACE(c.source.filename().string());
    scratch.internalSettings(c.lookForDeletes ? "LookForDeletes=Yes\n" : "LookForDeletes=No\n");
    const auto before = fileHash(run.target);
    const auto refused = scratch.convert(c.source, run.target, run.condition);
    EXPECT_EQ(refused.status, 2) << refused.errors;
    for (const std::string& words :
         {std::string("did not run to its end"),
          "The source <" + c.source.string() + "> neither selects nor deletes 1 of the " +
              std::to_string(run.selected + 1) + " notices that run selected or deleted (ntc_id " +
              std::to_string(deleted.notice) + ")",
          c.because, std::string("from a source that selects or deletes every notice it selected or deleted"),
          std::string("This run leaves the target untouched")})
      EXPECT_NE(refused.errors.find(words), std::string::npos) << words << "\n" << refused.errors;
    EXPECT_EQ(fileHash(run.target), before) << "the refused run wrote into the target";
  }

  // The source mended: another file that deletes the notice as the failed
  // run's source does.
  scratch.internalSettings("LookForDeletes=Yes\n");
  const auto mended = scratch.data("mended.mdb");
  fs::copy_file(run.source, mended);
  const auto rerun = scratch.convert(mended, run.target, run.condition);
  EXPECT_EQ(rerun.status, 0) << rerun.errors;
  EXPECT_NE(rerun.errors.find("The database has been successfully converted."), std::string::npos)
      << rerun.errors;
  EXPECT_EQ(historyFlags(run.target), historyOf(GetParam(), "YXY"));
  EXPECT_FALSE(hasTable(run.target, "krv_ooak_run"));
  EXPECT_EQ(differences(run.target, run.good), "");
  EXPECT_EQ(rowsNaming(run.target, deleted.notice, deleted.groups), "");
}

// A notice the failed run selected is finished as well by a run that deletes
// it whole. A record of the build before, which kept the selected notices
// alone, asks for each of them selected, as it did.
TEST_P(FailedDeletingOverrideTest,
       ARunThatDeletesANoticeOfThatRunFinishesItUnlessTheRecordIsOfTheBuildBefore) {
  BatchScratch scratch;
  const FailedRun run = failRun(scratch, GetParam());
  ASSERT_FALSE(::testing::Test::HasFailure());

  // A source without one of the notices the failed run selected, which its
  // deletion list names beside the notices the run replaces.
  const auto deleting = scratch.data("deleting.mdb");
  fs::copy_file(run.source, deleting);
  const std::int64_t gone = sqliteScalar(deleting, "select min(ntc_id) from com_el");
  const auto groups = sqliteRows(run.good, "select grp_id from grp where ntc_id = " + std::to_string(gone));
  removeNotice(deleting, gone);
  sqliteExec(deleting,
             "create table if not exists ntc_del (ntc_id integer not null); delete from ntc_del; "
             "insert into ntc_del select ntc_id from (" +
                 run.condition + "); insert into ntc_del values (" + std::to_string(gone) + ")");
  scratch.internalSettings("LookForDeletes=Yes\n");

  sqliteExec(run.target, "alter table krv_ooak_run drop column deleted_notices");
  const auto before = fileHash(run.target);
  const auto refused = scratch.convert(deleting, run.target, run.condition);
  EXPECT_EQ(refused.status, 2) << refused.errors;
  const std::string words = "The source <" + deleting.string() + "> does not select 1 of the " +
                            std::to_string(run.selected) + " notices that run selected (ntc_id " +
                            std::to_string(gone) + ")";
  EXPECT_NE(refused.errors.find(words), std::string::npos) << words << "\n" << refused.errors;
  EXPECT_EQ(fileHash(run.target), before) << "the refused run wrote into the target";

  // The record as this build keeps it: the run deleted no notice.
  sqliteExec(run.target,
             "alter table krv_ooak_run add column deleted_notices memo; update krv_ooak_run set "
             "deleted_notices = ''");
  const auto rerun = scratch.convert(deleting, run.target, run.condition);
  EXPECT_EQ(rerun.status, 0) << rerun.errors;
  EXPECT_EQ(historyFlags(run.target), historyOf(GetParam(), "YXY"));
  EXPECT_FALSE(hasTable(run.target, "krv_ooak_run"));
  EXPECT_EQ(rowsNaming(run.target, gone, groups), "");
}

// A run that looks for deletions and broke off, after which the user kept
// the update lists and runs it again as its words advise: in manual mode,
// with the kept lists, no longer looking for deletions.
struct BrokenOffRun {
  const char* name;
  const char* version;  // the source's layout version
  // Whether the source's deletion list names the notices the run selects
  // beside the one it deletes: without them their rows collide in the first
  // table, which fails before any deletion is committed.
  bool listsSelected;
  const char* table;         // a target's table that refuses the rows; nullptr for none
  bool finished;             // whether the manual run finishes it
  bool keepsHistory = true;  // whether the step writes history rows into its target
  // Whether the notice the source lists names a system of its own, which
  // the system tables before the first notice table delete and commit.
  bool ownSystem = false;
};

void PrintTo(const BrokenOffRun& c, std::ostream* out) { *out << c.name; }

class KeptListsRerunTest : public ::testing::TestWithParam<BrokenOffRun> {};

// The run that deleted nothing of the notice its source lists left that
// notice whole: the manual run finishes it, and the target then holds every
// row of the run's notices and of that one as one undisturbed run of that
// source leaves them. One that deleted part of it first is still refused,
// with the target untouched.
TEST_P(KeptListsRerunTest, TheManualRunWithTheKeptListsFinishesItOnlyWhenNothingWasDeleted) {
  const BrokenOffRun& c = GetParam();
  BatchScratch scratch;
  const auto first = scratch.generated("first.mdb", c.version, 12, 5);
  const auto target = scratch.data("target.mdb");
  ASSERT_EQ(scratch.convert(first, target).status, 0);

  const std::string last = std::to_string(layout::FixtureBuilder::noticeId(4));
  const std::string condition = "select * from com_el where ntc_id <= " + last;
  const auto source = scratch.data("source.mdb");
  fs::copy_file(first, source);
  const auto selected = sqliteRows(source, "select ntc_id from com_el where ntc_id <= " + last);
  ASSERT_EQ(selected.size(), 5u);
  const std::string listed =
      std::to_string(sqliteScalar(target, "select ntc_id from grp where ntc_id > " + last +
                                              " group by ntc_id order by count(*) desc, ntc_id limit 1"));
  const std::string system =
      c.ownSystem ? std::to_string(sqliteScalar(target, "select max(rs49ntc_id) + 1000 from ntwk_syst"))
                  : std::string();
  if (c.ownSystem)
    sqliteExec(
        target,
        "create temp table sys as select * from ntwk_syst limit 1; update sys set rs49ntc_id = " + system +
            "; insert into ntwk_syst select * from sys; update com_el set rs49ntc_id = " + system +
            " where ntc_id = " + listed);
  sqliteExec(source,
             "create table if not exists ntc_del (ntc_id integer not null); delete from ntc_del; "
             "insert into ntc_del values (" +
                 listed + ")" +
                 (c.listsSelected ? "; insert into ntc_del select ntc_id from com_el where ntc_id <= " + last
                                  : std::string()));
  scratch.useProgram(KX_DESKTOP_OVERRIDE);

  // One undisturbed run of the source, as the manual run makes it: without
  // looking for deletions.
  scratch.internalSettings("LookForDeletes=No\n");
  const auto good = scratch.data("good.mdb");
  fs::copy_file(target, good);
  const auto goodRun = scratch.convert(source, good, condition);
  ASSERT_EQ(goodRun.status, 0) << goodRun.errors;

  scratch.internalSettings("LookForDeletes=Yes\n");
  if (c.table)
    sqliteExec(target, std::string("create trigger refused before insert on ") + c.table +
                           " begin select raise(abort, 'refused'); end;");
  const auto failed = scratch.convert(source, target, condition);
  if (c.table) sqliteExec(target, "drop trigger refused");
  EXPECT_EQ(failed.status, 1) << failed.errors;
  EXPECT_TRUE(hasTable(target, "krv_ooak_run"));
  for (const std::string& words :
       {std::string(
            "[Full update failure!]\nDo you wish to keep existing update lists for manual update?\n-> Yes"),
        std::string("[Update Incomplete!]"), std::string("the Manual Update flag set"),
        c.finished
            ? std::string("from another source that selects every one of the 5 notices this run selected")
            : "from another source that selects, or deletes through its ntc_del, every one of the 6 "
              "notices this run selected or deleted"})
    EXPECT_NE(failed.errors.find(words), std::string::npos) << words << "\n" << failed.errors;
  const auto groupsOf = [](const fs::path& db, const std::string& notices) {
    std::string list;
    for (const auto& group : sqliteRows(db, "select grp_id from grp where ntc_id in (" + notices + ")"))
      list += (list.empty() ? "" : ", ") + group;
    return list;
  };
  std::string notices = listed;
  for (const auto& notice : selected) notices += ", " + notice;
  const std::string groups = groupsOf(good, notices) + ", " + groupsOf(target, listed);
  if (!c.finished) {
    EXPECT_EQ(sqliteScalar(target, c.ownSystem ? "select count(*) from ntwk_syst where rs49ntc_id = " + system
                                               : "select count(*) from com_el where ntc_id = " + listed),
              0);
  }

  scratch.internalSettings("LookForDeletes=No\nManualUpdate=Yes\n");
  scratch.setEnv("KX_DESKTOP_OVERRIDE_KEEP_LISTS", "1");
  const auto before = fileHash(target);
  const auto manual = scratch.convert(source, target, condition);
  if (!c.finished) {
    EXPECT_EQ(manual.status, 2) << manual.errors;
    for (const std::string& words :
         {"The source <" + source.string() +
              "> neither selects nor deletes 1 of the 6 notices that run "
              "selected or deleted (ntc_id " +
              listed + ")",
          std::string(
              "It is the file that run read, unchanged: a run deletes the notices its source lists in "
              "ntc_del only when the setting LookForDeletes has it look for deletions."),
          std::string("This run leaves the target untouched")})
      EXPECT_NE(manual.errors.find(words), std::string::npos) << words << "\n" << manual.errors;
    EXPECT_EQ(fileHash(target), before) << "the refused run wrote into the target";
    return;
  }
  EXPECT_EQ(manual.status, 0) << manual.errors;
  EXPECT_NE(manual.errors.find("Do you want to regenerate update lists?\n-> No"), std::string::npos)
      << manual.errors;
  EXPECT_EQ(historyFlags(target), c.keepsHistory ? "YXY" : "");
  EXPECT_FALSE(hasTable(target, "krv_ooak_run"));
  // Every row of those notices and of their groups, column by column.
  std::vector<Reshaped> rows;
  for (const auto& table : sharedTables(good, target, {"ntc_upd", "grp_upd", "ntc_del", "grp_del"})) {
    const auto columns = tableColumns(good, table);
    const auto has = [&columns](const char* name) {
      return std::find(columns.begin(), columns.end(), name) != columns.end();
    };
    std::string where;
    if (has("ntc_id")) where = "ntc_id in (" + notices + ")";
    if (has("grp_id")) where += (where.empty() ? "" : " or ") + std::string("grp_id in (") + groups + ")";
    if (!where.empty()) rows.push_back(Reshaped{table, "", {}, where, where});
  }
  ASSERT_FALSE(rows.empty());
  std::vector<std::string> tables;
  for (const auto& r : rows) tables.push_back(r.table);
  const auto differ = contentDifferences(good, target, tables, rows);
  EXPECT_TRUE(differ.empty()) << ::testing::PrintToString(differ);
  EXPECT_NE(sqliteScalar(target, "select count(*) from com_el where ntc_id = " + listed), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Desktop, KeptListsRerunTest,
    ::testing::Values(BrokenOffRun{"CollidingAtTheFirstTable", "6", false, nullptr, true},
                      BrokenOffRun{"AfterDeletingPartOfTheNotice", "6", true, "notice", false},
                      BrokenOffRun{"SevenToSevenColliding", "7", false, nullptr, true},
                      BrokenOffRun{"SevenToSevenAfterDeletingItsSystem", "7", false, nullptr, false, true,
                                   true},
                      BrokenOffRun{"FourToSixColliding", "4", false, nullptr, true},
                      BrokenOffRun{"FourToSixPartly", "4", true, "notice", false},
                      BrokenOffRun{"ThreeToFourPartly", "3", true, "notice", false, false}),
    [](const auto& info) { return std::string(info.param.name); });

// Failed midway or late, at a table after grp that keeps the rows of the
// groups the run took out of grp: the run that finishes it deletes them.
INSTANTIATE_TEST_SUITE_P(Desktop, FailedDeletingOverrideTest,
                         ::testing::Values(FailedStep{"SevenToSeven", "7", "grp"},
                                           FailedStep{"SixToSeven", "6", "grp"},
                                           FailedStep{"FourToSix", "4", "grp"},
                                           FailedStep{"ThreeToFour", "3", "grp", false, false},
                                           FailedStep{"SevenToSevenMidway", "7", "freq", true},
                                           FailedStep{"SixToSevenLate", "6", "emiss", true}),
                         [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(Desktop, FailedTableOverrideTest,
                         ::testing::Values(FailedStep{"SixToSeven", "6", "gpub"},
                                           FailedStep{"FourToSix", "4", "emiss"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kx::test
