// Losses a batch conversion must not hide: a failed adjustment, a table the
// target could not take, a history row that cannot be written, the tables a
// run between two version-7 databases carries. Each run is judged by what a
// batch job reads: the exit status, the history flag, the failed list on
// standard error and the lines of the transfer log.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>

#include "batch_run.h"
#include "kx/content_check.h"
#include "kx/run_program.h"
#include "layout/fixture_builder.h"
#include "layout/reference_data.h"

namespace kx::test {
namespace {

namespace fs = std::filesystem;

const std::string kNotConverted = "kestrin: The database has not been converted successfully.";

struct Case {
  const char* name;
  // Prepares the scratch (reference folder, containers) and returns the source.
  std::function<fs::path(BatchScratch&)> setUp;
  int status;
  std::string flags;  // the target's history flags
  // Lines of the failed list, on standard error and in the log: a line that
  // ends with ";" is the whole line, another one the beginning of it (the
  // database's message following names a scratch path).
  std::vector<std::string> failed;
  std::vector<std::string> errors;  // further texts on standard error
  // Further checks of the target against the source.
  std::function<void(const fs::path& source, const fs::path& target)> check = {};
};

// A copy of the sample version-6 database changed by the statements.
fs::path changedSample(BatchScratch& scratch, const std::string& statements) {
  const auto source = scratch.data("changed.mdb");
  fs::copy_file(scratch.sampleV6(), source);
  sqliteExec(source, statements);
  return source;
}

const std::vector<Case>& cases() {
  static const std::vector<Case> all = {
      {"reference database missing",
       [](BatchScratch& s) {
         s.useReference(KX_REFDATA_DIR, s.root() / "none.mdb");
         return s.sampleV6();
       },
       1,
       "P",
       {"=> gpub: adjustment failed (Expanding Group Publication): Cannot attach "},
       {"[AdjustPubs4GPub Error]"}},
      {"source without s_beam.diag_orb_e",
       [](BatchScratch& s) { return changedSample(s, "alter table s_beam drop column diag_orb_e"); },
       1,
       "P",
       {"=> s_beam: adjustment failed (Antenna types for space beams): [SQLite]no such column: diag_orb_e "
        "(1);"},
       {"[AdjustAntennas4SBeam Error]"}},
      {"source without grp.diag_area",
       [](BatchScratch& s) { return changedSample(s, "alter table grp drop column diag_area"); },
       1,
       "P",
       // The failed step names the database's message, beside the line of
       // the layout's column the source lacks.
       {"=> diag_grp: adjustment failed (Building Group diagram info): [SQLite]no such column: diag_area "
        "(1);"},
       {"[Propagate2DiagGrp Error]\nCannot execute service area copy.",
        "kestrin: column grp.diag_area of layout 6.1 is missing from the source"}},
      {"container without gpub and fdg_ref",
       [](BatchScratch& s) {
         sqliteExec(s.ownReference() / "ap4_v7.mdb", "drop table gpub; drop table fdg_ref");
         return s.sampleV6();
       },
       1,
       "P",
       {"=> fdg_ref: not copied (the target lacks the table or its columns);",
        "=> gpub: not copied (the target lacks the table or its columns);"},
       {}},
      {"history row refused",
       [](BatchScratch& s) {
         sqliteExec(s.ownReference() / "ap4_v7.mdb",
                    "create trigger no_history before insert on upd_hist "
                    "begin select raise(abort, 'no history here'); end");
         return s.sampleV6();
       },
       1,
       "",
       {"=> upd_hist: the history row of this run could not be written;"},
       {"[Update History Error]", "no history here"}},
      {"version 7 into version 7",
       [](BatchScratch& s) {
         const auto source = s.generated("seven.mdb", "7", 30);
         return source;
       },
       0,
       "Y",
       {},
       {},
       [](const fs::path& source, const fs::path& target) {
         for (const std::string table : {"ap30b_tr_res", "ap30b_ref_agg", "ap30b_ref_se"})
           EXPECT_GT(sqliteCount(source, "select count(*) from " + table), 0) << table;
         // Every table comes across whole. Left out: the version table and
         // the history (the target's own) and the Resolution 49 source
         // tables, keyed by their own number rather than by network.
         EXPECT_THAT(
             contentDifferences(
                 source, target,
                 sharedTables(source, target, {"krv_ooak", "upd_hist", "ntwk_syst", "provider", "manufact"})),
             testing::IsEmpty());
       }},
      // Antenna types the reference list does not know keep no pattern id:
      // the source's seed values (344.43 in e_as_stn.gain_lobe) never land
      // in the pattern column, and every such row is counted and kept in
      // its work table.
      {"version 4 with unconverted antenna types",
       [](BatchScratch& s) {
         const auto source = s.generated("four.mdb", "4", 30, 4);
         return source;
       },
       0,
       "Y",
       {},
       {},
       [](const fs::path&, const fs::path& target) {
         const auto log = TempEnv::readFile(fs::path(target).replace_extension(".log"));
         struct Antennas {
           const char* table;
           const char* description;
         };
         for (const auto& a : {Antennas{"e_ant", "Earth Beams"}, Antennas{"s_beam", "Vivuv Beams"},
                               Antennas{"e_as_stn", "Associated Earth Stns"}}) {
           SCOPED_TRACE(a.table);
           const std::string table = a.table;
           const std::string work = "convert_" + table;
           EXPECT_EQ(
               sqliteCount(target, "select count(*) from " + table +
                                       " where pattern_id is not null and (typeof(pattern_id) <> "
                                       "'integer' or pattern_id not in (select pattern_id from ant_type))"),
               0);
           const auto left = sqliteCount(target, "select count(*) from " + work);
           EXPECT_GT(left, 0);
           EXPECT_EQ(sqliteCount(target, "select count(*) from " + work +
                                             " where pattern_id in (select pattern_id from ant_type)"),
                     0);
           EXPECT_NE(log.find("*** " + std::to_string(left) + " " + a.description +
                              " keep no pattern id; they stay listed in " + work + "."),
                     std::string::npos)
               << log;
         }
         // Every listed beam and station kept no pattern id in its table.
         EXPECT_EQ(
             sqliteCount(target,
                         "select count(*) from s_beam b, convert_s_beam t where b.ntc_id = t.ntc_id and "
                         "b.emi_rcp = t.emi_rcp and b.beam_name = t.beam_name and b.pattern_id is null"),
             sqliteCount(target, "select count(*) from convert_s_beam"));
         EXPECT_EQ(
             sqliteCount(target,
                         "select count(*) from e_as_stn e, convert_e_as_stn t where e.grp_id = t.grp_id "
                         "and e.seq_no = t.seq_no and e.pattern_id is null"),
             sqliteCount(target, "select count(*) from convert_e_as_stn"));
       }},
      // The reference database's antenna list is empty: the step that loads
      // it fails and the target keeps the container's list.
      {"empty reference antenna list",
       [](BatchScratch& s) {
         sqliteExec(s.ownReference() / "Brellowick.mdb", "delete from rf_ant_type");
         const auto source = s.generated("four.mdb", "4", 30, 4);
         return source;
       },
       1,
       "P",
       {"=> ant_type: the reference rows could not be loaded;"},
       {"The reference list rf_ant_type is empty"},
       [](const fs::path&, const fs::path& target) {
         EXPECT_EQ(sqliteCount(target, "select count(*) from ant_type"),
                   sqliteCount(fs::path(KX_REFDATA_DIR) / "ap4_v6.mdb", "select count(*) from ant_type"));
         EXPECT_GT(sqliteCount(target, "select count(*) from ant_type"), 0);
       }},
  };
  return all;
}

class RunOutcome : public testing::TestWithParam<std::size_t> {};

TEST_P(RunOutcome, TheExitStatusHistoryAndLogsTellTheTruth) {
  const Case& c = cases().at(GetParam());
  SCOPED_TRACE(c.name);
  BatchScratch scratch;
  const auto source = c.setUp(scratch);
  const auto before = fileHash(source);
  const auto target = scratch.data("out.mdb");

  const auto result = scratch.convert(source, target);

  EXPECT_EQ(result.status, c.status) << result.errors;
  EXPECT_EQ(historyFlags(target), c.flags);
  EXPECT_EQ(fileHash(source), before);
  const auto log = TempEnv::readFile(scratch.data("out.log"));
  if (c.failed.empty()) {
    EXPECT_EQ(result.errors.find(kNotConverted), std::string::npos) << result.errors;
    EXPECT_EQ(log.find("were not updated"), std::string::npos) << log;
  } else {
    // The failed list on standard error: the lines after the words.
    const auto words = result.errors.find(kNotConverted + "\n\n");
    ASSERT_NE(words, std::string::npos) << result.errors;
    std::vector<std::string> listed;
    std::istringstream rest(result.errors.substr(words + kNotConverted.size() + 2));
    for (std::string line; std::getline(rest, line) && line.rfind("=> ", 0) == 0;) listed.push_back(line);
    const auto matches = [](const std::string& line, const std::string& expected) {
      return expected.back() == ';' ? line == expected : line.rfind(expected, 0) == 0 && line.back() == ';';
    };
    // The list begins with the expected lines, in order.
    ASSERT_GE(listed.size(), c.failed.size()) << result.errors;
    for (std::size_t i = 0; i < c.failed.size(); ++i) {
      EXPECT_TRUE(matches(listed[i], c.failed[i])) << listed[i] << "\n" << c.failed[i];
      EXPECT_NE(log.find(listed[i] + "\r\n"), std::string::npos) << listed[i] << "\n" << log;
    }
  }
  for (const auto& text : c.errors) EXPECT_NE(result.errors.find(text), std::string::npos) << text;
  if (c.check) c.check(source, target);
}

INSTANTIATE_TEST_SUITE_P(Faults, RunOutcome, testing::Range<std::size_t>(0, 8),
                         [](const testing::TestParamInfo<std::size_t>& info) {
                           std::string name = cases().at(info.param).name;
                           for (char& ch : name)
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return name;
                         });

// The regulator's own antenna list, installed with the generator's --rows,
// is the list a version-4 source's conversion ends with: the version-6 step
// reloads ant_type from the reference database's rf_ant_type, which the
// generator writes from the same file as the containers.
TEST(RegulatorsLists, TheOwnAntennaListReachesTheVersionSixStep) {
  BatchScratch scratch;
  const auto folder = scratch.ownReference();
  const auto lists = scratch.data("lists");
  fs::create_directories(lists);
  {
    const auto& shipped = layout::builtInReferenceRows("ant_type");
    std::ofstream out(lists / "ant_type.rows");
    for (std::size_t i = 0; i < shipped.columns.size(); ++i) out << (i ? "|" : "") << shipped.columns[i];
    out << "\n";
    for (const auto& row : shipped.rows) {
      for (std::size_t i = 0; i < row.size(); ++i) out << (i ? "|" : "") << row[i].value_or("");
      out << "\n";
    }
    out << "14|S||E|SB-REG-OWN||||||N|The regulator's own space beam\n";
  }
  const std::string generator = KX_LAYOUTGEN;
  ASSERT_EQ(programStatus({generator, "containers", folder.string(), "--rows", lists.string()}), 0);

  const auto source = scratch.generated("four.mdb", "4", 30, 4);
  const auto target = scratch.data("out.mdb");
  const auto result = scratch.convert(source, target);

  EXPECT_EQ(result.status, 0) << result.errors;
  EXPECT_EQ(sqliteCount(folder / "Brellowick.mdb", "select count(*) from rf_ant_type"),
            static_cast<std::int64_t>(layout::builtInReferenceRows("ant_type").rows.size()) + 1);
  EXPECT_EQ(
      sqliteRows(target, "select pattern_id || '|' || pattern from ant_type where pattern = 'SB-REG-OWN'"),
      std::vector<std::string>{"14|SB-REG-OWN"});
  EXPECT_EQ(sqliteCount(target, "select count(*) from ant_type"),
            sqliteCount(folder / "Brellowick.mdb", "select count(*) from rf_ant_type"));
}

// The target of a run that did not finish is never taken for a finished
// database by the next step. A row the target refuses breaks the run off;
// what says so is the target's history row, or, for the version-4 target,
// which keeps no history, its version table. The next step refuses it as
// its source, naming why, and writes nothing; once the same step has run
// again from the mended source, the target converts onward with every
// notice, and a version-4 target keeps the comment of its container.
struct OnwardStep {
  const char* version;  // the layout of the first step's source
  const char* told;     // what the refusal names as saying so
};

void PrintTo(const OnwardStep& step, std::ostream* out) { *out << "from version " << step.version; }

class UnfinishedTarget : public testing::TestWithParam<OnwardStep> {};

TEST_P(UnfinishedTarget, IsRefusedByTheNextStepUntilItsStepRanAgain) {
  const OnwardStep& step = GetParam();
  BatchScratch scratch;
  const auto source = scratch.generated("source.mdb", step.version, 20, 3);
  const std::string id =
      sqliteRows(source, "select ntc_id from notice order by ntc_id limit 1 offset 10").at(0);
  const std::string adm = sqliteRows(source, "select adm from notice where ntc_id = " + id).at(0);
  sqliteExec(source,
             "PRAGMA ignore_check_constraints=1; update notice set adm = 'ABCDEF' where ntc_id = " + id);
  const auto target = scratch.data("step.mdb");
  const auto onward = scratch.data("onward.mdb");

  const auto failed = scratch.convert(source, target);
  ASSERT_EQ(failed.status, 1) << failed.errors;
  const auto before = fileHash(target);
  const auto refused = scratch.convert(target, onward);
  EXPECT_EQ(refused.status, 2) << refused.errors;
  EXPECT_NE(refused.errors.find("kestrin: conversion stopped: The source database <" + target.string() +
                                "> is the target of a conversion that did not finish: " + step.told),
            std::string::npos)
      << refused.errors;
  EXPECT_FALSE(fs::exists(onward));
  EXPECT_EQ(fileHash(target), before);

  sqliteExec(source, "update notice set adm = '" + adm + "' where ntc_id = " + id);
  const auto rerun = scratch.convert(source, target);
  ASSERT_EQ(rerun.status, 0) << rerun.errors;
  if (std::string(step.version) == "3") {
    EXPECT_EQ(sqliteRows(target, "select ifnull(comment, '(none)') from krv_ooak"),
              sqliteRows(fs::path(KX_REFDATA_DIR) / "zor4_v4.mdb",
                         "select ifnull(comment, '(none)') from krv_ooak"));
  }
  const auto converted = scratch.convert(target, onward);
  EXPECT_EQ(converted.status, 0) << converted.errors;
  EXPECT_EQ(historyFlags(onward), "Y");
  const std::string notices = "select ntc_id, adm, ntc_type from notice order by ntc_id";
  EXPECT_EQ(sqliteRows(onward, notices), sqliteRows(source, notices));
}

INSTANTIATE_TEST_SUITE_P(Faults, UnfinishedTarget,
                         testing::Values(OnwardStep{"3", "its version table krv_ooak says \"Unfinished"},
                                         OnwardStep{"4", "its last history row (upd_hist, "},
                                         OnwardStep{"6", "its last history row (upd_hist, "}),
                         [](const auto& info) { return std::string("FromVersion") + info.param.version; });

// A fresh target is a copy of its step's container, which carries the
// unfinished mark while the run converts into it. The version-4 step writes
// no stamp of its own: the finished target says what its container says,
// after a good run and after a failed run was run again. The steps that keep
// a history stamp the comment with the user's login. No finished target
// keeps a copy of the comment beside its version table.
TEST(ContainerComment, AFinishedTargetSaysWhatItsContainerSays) {
  struct Step {
    const char* version;    // the layout of the step's source
    const char* container;  // the step's empty container
    bool keepsContainers;   // whether the finished target keeps the container's comment
  };
  const Step steps[] = {{"3", "zor4_v4.mdb", true}, {"4", "ap4_v6.mdb", false}, {"6", "ap4_v7.mdb", false}};
  const std::string comment = "Empty v4 container, release 2026-3";
  const std::string read = "select ifnull(comment, '(none)') from krv_ooak";
  for (const Step& step : steps) {
    SCOPED_TRACE(std::string("from version ") + step.version);
    BatchScratch scratch;
    const auto reference = scratch.ownReference();
    sqliteExec(reference / step.container, "update krv_ooak set comment = '" + comment + "'");
    const auto source = scratch.generated("source.mdb", step.version, 12, 5);
    const auto target = scratch.data("fresh.mdb");
    const auto good = scratch.convert(source, target);
    ASSERT_EQ(good.status, 0) << good.errors;
    const auto said = sqliteRows(target, read);
    ASSERT_EQ(said.size(), 1u);
    if (step.keepsContainers) {
      EXPECT_EQ(said[0], comment);
    } else {
      EXPECT_EQ(said[0].rfind("user:", 0), 0u) << said[0];
    }
    EXPECT_FALSE(hasTable(target, "krv_ooak_kept"));

    // A run that fails a table, then the same run from the mended source.
    const std::string id =
        sqliteRows(source, "select ntc_id from notice order by ntc_id limit 1 offset 5").at(0);
    const std::string adm = sqliteRows(source, "select adm from notice where ntc_id = " + id).at(0);
    sqliteExec(source,
               "PRAGMA ignore_check_constraints=1; update notice set adm = 'ABCDEF' where ntc_id = " + id);
    const auto again = scratch.data("again.mdb");
    ASSERT_EQ(scratch.convert(source, again).status, 1);
    sqliteExec(source, "update notice set adm = '" + adm + "' where ntc_id = " + id);
    const auto rerun = scratch.convert(source, again);
    ASSERT_EQ(rerun.status, 0) << rerun.errors;
    if (step.keepsContainers) {
      EXPECT_EQ(sqliteRows(again, read), std::vector<std::string>{comment});
    }
    EXPECT_FALSE(hasTable(again, "krv_ooak_kept"));
  }
}

// A run killed after its first table leaves its history row reading 'N':
// the next step refuses that target too.
TEST(UnfinishedTarget, AKilledRunsTargetIsRefusedByTheNextStep) {
  BatchScratch scratch;
  const auto target = scratch.data("step.mdb");
  Disturbance kill;
  kill.killOnLogText = "  - com_el ";
  kill.log = scratch.data("step.log");
  const auto killed = scratch.convert(scratch.sampleV6(), target, {}, kill);
  ASSERT_LT(killed.status, 0) << killed.errors;
  ASSERT_EQ(historyFlags(target), "N");

  const auto onward = scratch.data("onward.mdb");
  const auto refused = scratch.convert(target, onward);
  EXPECT_EQ(refused.status, 2) << refused.errors;
  EXPECT_NE(refused.errors.find("is the target of a conversion that did not finish: its last history row "),
            std::string::npos)
      << refused.errors;
  EXPECT_NE(refused.errors.find(") reads 'N', \"Update aborted\""), std::string::npos) << refused.errors;
  EXPECT_FALSE(fs::exists(onward));
}

// Only a history row of this conversion's own runs (prog_mne "Kestrin", as
// its runs write it) says that a run into the database did not finish. A
// last row of another program, whatever it reads, leaves the database to
// convert as any other: with every table as a source without that row gives.
TEST(UnfinishedTarget, OnlyALastHistoryRowOfTheConversionsOwnRunsStopsTheNextStep) {
  struct Row {
    const char* name;
    std::string rows;  // values of the upd_hist rows added after the sample's own
    bool refused;
  };
  const std::string weekly = "'ops', 'pc7', 'SPACESHELL', '/data/weekly/w48.mdb', 'w48', ";
  const std::string ours = "'root', 'pc7', 'Kestrin', '/data/notices/step.mdb', 'step', ";
  const std::vector<Row> rows = {
      {"another program's row, broken off",
       "('2026-11-30 03:00:00', " + weekly + "'X', 'Cancelled by the user')", false},
      {"another program's row, not completed", "('2026-11-30 03:00:00', " + weekly + "'N', 'Update aborted')",
       false},
      {"another program's row after one of this conversion's, broken off",
       "('2026-11-29 03:00:00', " + ours + "'X', 'Bypassed'), ('2026-11-30 03:00:00', " + weekly +
           "'Y', 'Weekly update')",
       false},
      {"this conversion's row after another program's, broken off",
       "('2026-11-29 03:00:00', " + weekly + "'X', 'Cancelled by the user'), ('2026-11-30 03:00:00', " +
           ours + "'X', 'Bypassed')",
       true},
      {"this conversion's row, not completed, in other letters and padded",
       "('2026-11-30 03:00:00', 'root', 'pc7', 'KESTRIN     ', 'step.mdb', 'step', 'N', 'Update aborted')",
       true},
  };
  BatchScratch scratch;
  const auto reference = scratch.data("reference.mdb");
  ASSERT_EQ(scratch.convert(scratch.sampleV6(), reference).status, 0);
  auto expected = tableContents(reference);
  ASSERT_EQ(expected.erase("krv_ooak"), 1u);  // the time of the run
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const auto source = scratch.data("weekly.mdb");
    const auto target = scratch.data("weekly_v7.mdb");
    fs::remove(source);
    fs::remove(target);
    fs::copy_file(scratch.sampleV6(), source);
    sqliteExec(source, "insert into upd_hist values " + row.rows);
    const auto before = fileHash(source);

    const auto result = scratch.convert(source, target);

    EXPECT_EQ(fileHash(source), before);
    const bool refused =
        result.errors.find("is the target of a conversion that did not finish") != std::string::npos;
    EXPECT_EQ(refused, row.refused) << result.errors;
    if (row.refused) {
      EXPECT_EQ(result.status, 2) << result.errors;
      EXPECT_NE(result.errors.find("its last history row (upd_hist, 2026-11-30 03:00:00) reads '"),
                std::string::npos)
          << result.errors;
      EXPECT_FALSE(fs::exists(target));
      continue;
    }
    EXPECT_EQ(result.status, 0) << result.errors;
    EXPECT_EQ(historyFlags(target), "Y");
    auto converted = tableContents(target);
    ASSERT_EQ(converted.erase("krv_ooak"), 1u);
    EXPECT_EQ(converted, expected);
  }
}

}  // namespace
}  // namespace kx::test
