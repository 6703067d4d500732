// The set-based forms against the rule they stand for (the renumbering's
// walk, the three group updates of the date adjustment): both run through
// the real driver on copies of the same generated tables and must leave
// every row with the same values and storage types, and show the same boxes
// and log lines.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "../../tests/recording_window.h"
#include "../adjusted_copies.h"
#include "../group_dates.h"
#include "../renumbering.h"
#include "common/prompt.h"
#include "kx/sqlite_file.h"
#include "kx/temp_env.h"
#include "platform/sql/driver_setup.h"
#include "platform/sql/odbc.h"
#include "transfer_v7/v7_adjustments.h"

namespace fs = std::filesystem;
using kx::adjust::FdgRefRenumbering;
using kx::adjust::GroupDates;

namespace {

constexpr const char* kTitle = "AdjustGrpAndFdgRef Error";

// A generated fdg_ref with what the run around it needs.
struct Fixture {
  std::string sql;             // builds the database
  std::string groupCondition;  // empty: whole table
  std::int64_t limit = FdgRefRenumbering::kRunawayLimit;
  bool withoutGroup = false;  // rows whose grp_id is NULL
  std::string describe;
};

std::string number(std::optional<int> value) { return value ? std::to_string(*value) : "NULL"; }

// Groups with gaps, zero and negative numbers, in shuffled row order; a
// keyless table also gets equal numbers within a group (ties), NULL numbers
// and now and then rows without a group. Some cases keep to the groups of
// the run's notices, some stop early at a small runaway limit.
Fixture generate(std::mt19937& random) {
  auto pick = [&random](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
  Fixture f;
  const bool keyed = pick(0, 1) == 1;
  f.sql =
      keyed ? "create table fdg_ref (grp_id integer not null, seq_no integer not null, d_fdg_rev timestamp, "
              "d_type varchar(1) collate nocase, fdg_prov varchar(11) collate nocase);"
              "create unique index fdg_ref_PrimaryKey on fdg_ref (grp_id, seq_no);"
            : "create table fdg_ref (grp_id integer, seq_no integer, d_fdg_rev timestamp, d_type varchar(1), "
              "fdg_prov varchar(11));";
  f.sql +=
      "create table grp (grp_id integer, ntc_id integer); create table ntc_upd (ntc_id integer);"
      "insert into ntc_upd values (1);";

  std::vector<std::optional<int>> groups;
  for (int g : {-3, -1, 0, 1, 2, 5, 9, 40})
    if (pick(0, 2) == 0) groups.push_back(g);
  if (groups.empty()) groups.push_back(pick(-2, 3));
  if (!keyed && pick(0, 4) == 0) groups.push_back(std::nullopt);

  std::vector<std::string> rows;
  for (const auto& group : groups) {
    const int count = pick(1, 7);
    std::set<int> used;
    for (int i = 0; i < count; ++i) {
      std::optional<int> seq = pick(-2, 12);
      if (keyed) {
        while (used.count(*seq)) seq = pick(-2, 20);
        used.insert(*seq);
      } else if (pick(0, 9) == 0) {
        seq = std::nullopt;
      } else if (!used.empty() && pick(0, 3) == 0) {
        seq = *used.begin();  // a tie
      }
      if (seq) used.insert(*seq);
      const std::string date =
          pick(0, 3) == 0 ? "NULL" : "'2001-02-0" + std::to_string(pick(1, 9)) + " 00:00:00'";
      const std::string type = pick(0, 4) == 0 ? "NULL" : std::string("'") + "ABCFR"[pick(0, 4)] + "'";
      rows.push_back("(" + number(group) + "," + number(seq) + "," + date + "," + type + ",'p" +
                     std::to_string(rows.size()) + "')");
    }
    f.withoutGroup = f.withoutGroup || !group;
    // Groups of the run belong to notice 1, the others to notice 2.
    if (group) f.sql += "insert into grp values (" + number(group) + "," + std::to_string(pick(1, 2)) + ");";
  }
  std::shuffle(rows.begin(), rows.end(), random);
  for (const auto& row : rows) f.sql += "insert into fdg_ref values " + row + ";";

  if (pick(0, 2) == 0) {
    f.groupCondition = "grp_id in (select grp_id from grp where ntc_id in (select ntc_id from ntc_upd))";
    // Only groups of the run are listed: rows without a group are not.
    f.withoutGroup = false;
  }
  if (pick(0, 4) == 0) f.limit = pick(1, static_cast<int>(rows.size()));
  f.describe = std::string(keyed ? "keyed" : "keyless") + (f.groupCondition.empty() ? ", whole" : ", run") +
               ", limit " + std::to_string(f.limit) + "\n" + f.sql;
  return f;
}

class SetBasedFormTest : public ::testing::Test {
 protected:
  struct Outcome {
    std::optional<bool> result;
    std::vector<std::string> rows;
    std::vector<std::string> boxes;
    std::vector<std::string> log;
  };

  // Builds the database into a file of its own, runs one form on it through
  // the driver and reads back the rows of `rowsQuery`.
  template <typename Form>
  Outcome runForm(const std::string& name, const std::string& sql, Form form, const std::string& rowsQuery) {
    const fs::path file = env.root() / (name + ".mdb");
    fs::remove(file);
    kx::test::sqliteExec(file, "begin;" + sql + "commit;");
    kx::sql::ensureDriverRegistered();
    kx::sql::registerSqliteDataSource("KRV-FORM-" + name, file.string());
    Outcome outcome;
    const std::size_t boxesBefore = prompter.boxes().size();
    kx::test::RecordingWindow window;
    {
      kx::sql::Connection target;
      if (!target.connect("KRV-FORM-" + name, "", "", false))
        throw std::runtime_error(target.status().describe());
      kx::adjust::StepRunner runner(target, &window, kTitle);
      outcome.result = form(runner);
      target.rollback();  // what was not committed is lost
    }
    for (std::size_t i = boxesBefore; i < prompter.boxes().size(); ++i)
      outcome.boxes.push_back(prompter.boxes()[i].title + ": " + prompter.boxes()[i].text);
    outcome.log = window.log;
    outcome.rows = kx::test::sqliteRows(file, rowsQuery);
    return outcome;
  }

  template <typename Form>
  Outcome renumber(const std::string& name, const Fixture& fixture, Form form) {
    return runForm(
        name, fixture.sql,
        [&](kx::adjust::StepRunner& runner) -> std::optional<bool> {
          FdgRefRenumbering renumbering(runner, fixture.groupCondition, fixture.limit);
          return form(renumbering);
        },
        "select rowid, grp_id, typeof(grp_id), seq_no, typeof(seq_no), d_fdg_rev, typeof(d_fdg_rev), d_type, "
        "fdg_prov from fdg_ref order by rowid");
  }

  kx::test::TempEnv env;
  kx::ScriptedPrompter prompter;
};

TEST_F(SetBasedFormTest, RenumberingLeavesWhatTheWalkLeaves) {
  std::mt19937 random(38);
  int setBased = 0;
  for (int i = 0; i < 100; ++i) {
    const Fixture fixture = generate(random);
    SCOPED_TRACE(fixture.describe);
    const Outcome walked = renumber("walk", fixture, [](FdgRefRenumbering& r) { return r.walk(); });
    const Outcome atOnce = renumber("set", fixture, [](FdgRefRenumbering& r) { return r.setBased(); });
    ASSERT_TRUE(walked.result.value());
    if (fixture.withoutGroup) {
      // Rows without a group are left to the walk; nothing was changed.
      EXPECT_FALSE(atOnce.result.has_value());
      continue;
    }
    ++setBased;
    ASSERT_TRUE(atOnce.result.has_value());
    EXPECT_EQ(*atOnce.result, *walked.result);
    EXPECT_EQ(atOnce.rows, walked.rows);
    EXPECT_EQ(atOnce.boxes, walked.boxes);
    EXPECT_EQ(atOnce.log, walked.log);
  }
  EXPECT_GT(setBased, 80);
}

// The walk stops after its limit with the warning, and the rows after the
// limit keep their numbers: the set-based form does the same.
TEST_F(SetBasedFormTest, RenumberingRunawayWarnsAndStopsAtTheLimit) {
  Fixture fixture;
  fixture.sql =
      "create table fdg_ref (grp_id integer not null, seq_no integer not null, d_fdg_rev timestamp, d_type "
      "varchar(1), fdg_prov varchar(11));"
      "insert into fdg_ref (grp_id, seq_no) values (1,3),(1,5),(2,4),(2,8),(2,9);";
  fixture.limit = 3;  // the walk reads four rows
  for (bool atOnce : {false, true}) {
    SCOPED_TRACE(atOnce);
    const Outcome outcome = renumber(atOnce ? "set" : "walk", fixture, [atOnce](FdgRefRenumbering& r) {
      return atOnce ? r.setBased() : std::optional<bool>(r.walk());
    });
    EXPECT_EQ(outcome.result, std::optional<bool>(true));
    EXPECT_THAT(outcome.boxes, ::testing::ElementsAre("AdjustGrpAndFdgRef Problem!: Resequencing run away"));
    EXPECT_THAT(outcome.rows,
                ::testing::ElementsAre("1|1|integer|1|integer|~|null|~|~", "2|1|integer|2|integer|~|null|~|~",
                                       "3|2|integer|1|integer|~|null|~|~", "4|2|integer|2|integer|~|null|~|~",
                                       "5|2|integer|9|integer|~|null|~|~"));
  }
}

// A move the database refuses: the set-based form leaves nothing behind and
// the walk runs, committing the moves before the refused one and reporting
// that one with its own statement.
TEST_F(SetBasedFormTest, RenumberingMoveRefusedIsReportedByTheWalk) {
  Fixture fixture;
  fixture.sql =
      "create table fdg_ref (grp_id integer not null, seq_no integer not null, d_fdg_rev timestamp, d_type "
      "varchar(1), fdg_prov varchar(11));"
      "create unique index fdg_ref_PrimaryKey on fdg_ref (grp_id, seq_no);"
      "insert into fdg_ref (grp_id, seq_no) values (10,1),(10,3),(10,5),(20,4);"
      "create trigger refuse before update on fdg_ref when new.seq_no = 3 "
      "begin select raise(abort, 'refused'); end;";
  const Outcome walked = renumber("walk", fixture, [](FdgRefRenumbering& r) { return r.walk(); });
  const Outcome run = renumber("run", fixture, [](FdgRefRenumbering& r) { return r.run(); });

  EXPECT_EQ(walked.result, std::optional<bool>(false));
  EXPECT_EQ(run.result, walked.result);
  EXPECT_EQ(run.rows, walked.rows);
  EXPECT_THAT(run.rows, ::testing::ElementsAre(
                            "1|10|integer|1|integer|~|null|~|~", "2|10|integer|2|integer|~|null|~|~",
                            "3|10|integer|5|integer|~|null|~|~", "4|20|integer|4|integer|~|null|~|~"));
  const std::string update = "Update fdg_ref set seq_no = 3 where grp_id = 10 and seq_no = 5";
  EXPECT_THAT(run.boxes,
              ::testing::ElementsAre("AdjustGrpAndFdgRef Problem: Cannot resequence rows.  SQL= " + update));
  EXPECT_THAT(run.log, ::testing::ElementsAre(std::string(kTitle) + ": Cannot resequence rows", " ",
                                              "SQL= " + update, " "));
}

std::string pickOf(std::mt19937& random, std::initializer_list<const char*> values) {
  std::vector<const char*> list(values);
  return list[std::uniform_int_distribution<std::size_t>(0, list.size() - 1)(random)];
}

// A generated grp, notice and fdg_ref for the group updates: date types in
// either case, NULL types and dates, dates of every storage type, groups
// without a notice or without fdg_ref rows, notices of every reason (some
// listed twice in a keyless notice), earlier values in the group columns,
// and now and then a group with two rows of the same date type, where the
// rule's outcome depends on the order the database meets them.
struct GroupFixture {
  std::string sql;
  bool wholeTables = true;
  std::string describe;
};

GroupFixture generateGroups(std::mt19937& random) {
  auto pick = [&random](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
  GroupFixture f;
  const bool keyed = pick(0, 1) == 1;
  const bool twice = pick(0, 5) == 0;
  f.sql =
      keyed
          ? "create table fdg_ref (grp_id integer not null, seq_no integer not null, d_fdg_rev timestamp, "
            "d_type varchar(1) collate nocase, fdg_prov varchar(11) collate nocase);"
            "create unique index fdg_ref_PrimaryKey on fdg_ref (grp_id, seq_no);"
            "create table grp (grp_id integer not null, ntc_id integer, d_rcv_start timestamp, "
            "d_reg_limit timestamp, f_biu varchar(1) collate nocase);"
            "create unique index grp_PrimaryKey on grp (grp_id);"
            "create table notice (ntc_id integer not null, ntf_rsn varchar(1) collate nocase);"
            "create unique index notice_PrimaryKey on notice (ntc_id);"
          : "create table fdg_ref (grp_id integer, seq_no integer, d_fdg_rev timestamp, d_type varchar(1), "
            "fdg_prov varchar(11));"
            "create table grp (grp_id integer, ntc_id integer, d_rcv_start timestamp, d_reg_limit timestamp, "
            "f_biu varchar(1));"
            "create table notice (ntc_id integer, ntf_rsn varchar(1));";
  f.sql += "create table ntc_upd (ntc_id integer); insert into ntc_upd values (1), (3);";

  const char* reasons[] = {"'N'", "'n'", "'M'", "NULL"};
  for (int notice = 1; notice <= 4; ++notice) {
    if (pick(0, 4) == 0) continue;  // groups of a notice the table lacks
    const int copies = keyed ? 1 : pick(1, 2);
    for (int i = 0; i < copies; ++i)
      f.sql += "insert into notice values (" + std::to_string(notice) + "," + reasons[pick(0, 3)] + ");";
  }
  auto value = [&]() -> std::string {
    switch (pick(0, 5)) {
      case 0:
        return "NULL";
      case 1:
        return "2450";  // a number
      case 2:
        return "3.25";
      default:
        return "'2001-0" + std::to_string(pick(1, 9)) + "-1" + std::to_string(pick(0, 9)) + " 00:00:00'";
    }
  };
  const char* types[] = {"'Q'", "'q'", "'G'", "'g'", "'J'", "'j'", "'F'", "'R'", "NULL"};
  std::vector<std::string> rows;
  int seq = 0;
  for (int group = -1; group <= 12; ++group) {
    const std::string flag = pickOf(random, {"NULL", "NULL", "'x'", "'c'", "'C'"});
    f.sql += "insert into grp values (" + std::to_string(group) + "," + std::to_string(pick(1, 5)) + "," +
             (pick(0, 2) == 0 ? value() : "NULL") + "," + (pick(0, 2) == 0 ? value() : "NULL") + "," + flag +
             ");";
    // Each date type at most once, unless the fixture holds a group with a
    // type twice.
    std::set<std::string> used;
    for (int i = pick(0, 5); i > 0; --i) {
      std::string type = types[pick(0, 8)];
      const std::string upper =
          type == "NULL" ? type : std::string(1, static_cast<char>(std::toupper(type[1])));
      if ((upper == "Q" || upper == "G") && used.count(upper) && !twice) continue;
      used.insert(upper);
      rows.push_back("(" + std::to_string(group) + "," + std::to_string(++seq) + "," + value() + "," + type +
                     ",'p')");
    }
  }
  if (!keyed && pick(0, 3) == 0) rows.push_back("(NULL, 1, '2001-01-01 00:00:00', 'Q', 'p')");
  std::shuffle(rows.begin(), rows.end(), random);
  for (const auto& row : rows) f.sql += "insert into fdg_ref values " + row + ";";
  f.wholeTables = pick(0, 2) != 0;
  f.describe =
      std::string(keyed ? "keyed" : "keyless") + (f.wholeTables ? ", whole" : ", run") + "\n" + f.sql;
  return f;
}

constexpr const char* kGroupRows =
    "select rowid, grp_id, typeof(grp_id), ntc_id, d_rcv_start, typeof(d_rcv_start), d_reg_limit, "
    "typeof(d_reg_limit), f_biu from grp order by rowid";

TEST_F(SetBasedFormTest, GroupUpdatesAtOnceLeaveWhatTheThreeStatementsLeave) {
  std::mt19937 random(3838);
  int atOnceRan = 0;
  for (int i = 0; i < 120; ++i) {
    const GroupFixture fixture = generateGroups(random);
    SCOPED_TRACE(fixture.describe);
    const kx::adjust::RunScope scope(fixture.wholeTables);
    const Outcome original = runForm(
        "none", fixture.sql, [](kx::adjust::StepRunner&) { return std::optional<bool>(true); }, kGroupRows);
    const Outcome threeSteps = runForm(
        "steps", fixture.sql,
        [&](kx::adjust::StepRunner& runner) {
          return std::optional<bool>(GroupDates(runner, scope).stepByStep());
        },
        kGroupRows);
    const Outcome atOnce = runForm(
        "once", fixture.sql,
        [&](kx::adjust::StepRunner& runner) { return GroupDates(runner, scope).atOnce(); }, kGroupRows);
    ASSERT_TRUE(threeSteps.result.value());
    if (!atOnce.result) {
      // Declined: a group with a date type twice; nothing was changed.
      EXPECT_EQ(atOnce.rows, original.rows);
      EXPECT_THAT(fixture.sql, ::testing::HasSubstr("create table fdg_ref"));
      continue;
    }
    ++atOnceRan;
    EXPECT_TRUE(*atOnce.result);
    EXPECT_EQ(atOnce.rows, threeSteps.rows);
    EXPECT_EQ(atOnce.boxes, threeSteps.boxes);
    EXPECT_EQ(atOnce.log, threeSteps.log);
  }
  EXPECT_GT(atOnceRan, 80);
}

// The whole date adjustment through its entry point: as it runs (the group
// updates and the two deletes at once), and with triggers on grp and
// fdg_ref that do nothing but leave both to the rule's own statements.
TEST_F(SetBasedFormTest, DateAdjustmentAtOnceLeavesWhatTheRuleLeaves) {
  std::mt19937 random(3840);
  const std::string fdgRefRows =
      "select rowid, grp_id, seq_no, typeof(seq_no), d_fdg_rev, typeof(d_fdg_rev), d_type from fdg_ref order "
      "by "
      "rowid";
  for (int i = 0; i < 60; ++i) {
    const GroupFixture fixture = generateGroups(random);
    SCOPED_TRACE(fixture.describe);
    auto adjust = [&](kx::adjust::StepRunner& runner) -> std::optional<bool> {
      kx::V7Adjustments adjustments(
          runner.target(), "", "", runner.window(), false,
          fixture.wholeTables ? kx::V7Adjustments::Rows::WholeTables : kx::V7Adjustments::Rows::ThisRun);
      return adjustments.AdjustGrpAndFdgRef("");
    };
    const std::string idle =
        "create trigger idle_grp after update on grp when 0 begin select 1; end;"
        "create trigger idle_fdg_ref after delete on fdg_ref when 0 begin select 1; end;";
    const Outcome rule = runForm("rule", fixture.sql + idle, adjust, kGroupRows);
    const Outcome atOnce = runForm("once", fixture.sql, adjust, kGroupRows);
    ASSERT_EQ(rule.result, std::optional<bool>(true));
    EXPECT_EQ(atOnce.result, rule.result);
    EXPECT_EQ(atOnce.rows, rule.rows);
    EXPECT_EQ(kx::test::sqliteRows(env.root() / "once.mdb", fdgRefRows),
              kx::test::sqliteRows(env.root() / "rule.mdb", fdgRefRows));
    EXPECT_EQ(atOnce.boxes, rule.boxes);
    EXPECT_EQ(atOnce.log, rule.log);
  }
}

// Where one statement cannot stand for the three (triggers on grp, which
// fire once per statement; a statement the database refuses), nothing of it
// stays and the three run, each committed, the refused one reported with its
// own text.
TEST_F(SetBasedFormTest, GroupUpdatesFallBackToTheThreeStatements) {
  const std::string tables =
      "create table fdg_ref (grp_id integer not null, seq_no integer not null, d_fdg_rev timestamp, d_type "
      "varchar(1), fdg_prov varchar(11));"
      "create table grp (grp_id integer not null, ntc_id integer, d_rcv_start timestamp, d_reg_limit "
      "timestamp, "
      "f_biu varchar(1));"
      "create table notice (ntc_id integer not null, ntf_rsn varchar(1));"
      "insert into notice values (7, 'N');"
      "insert into grp (grp_id, ntc_id) values (1, 7), (2, 8);"
      "insert into fdg_ref values (1, 1, '2001-01-01 00:00:00', 'Q', 'p'), (1, 2, '2002-02-02 00:00:00', "
      "'G', "
      "'p'), (1, 3, NULL, 'J', 'p'), (2, 1, '2003-03-03 00:00:00', 'G', 'p');";
  struct Case {
    const char* name;
    std::string extra;
    std::vector<std::string> rows;
    std::vector<std::string> boxes;
  };
  const std::string jUpdate =
      "update grp g, fdg_ref f, notice n set g.f_biu = 'C' where f.d_type ='J' and g.grp_id = f.grp_id and "
      "n.ntc_id = g.ntc_id and n.ntf_rsn = 'N'";
  const Case cases[] = {
      {"trigger",
       "create table seen (grp_id integer); create trigger count_updates after update on grp begin insert "
       "into "
       "seen values (new.grp_id); end;",
       {"1|1|integer|7|2001-01-01 00:00:00|text|2002-02-02 00:00:00|text|C",
        "2|2|integer|8|~|null|2003-03-03 00:00:00|text|~"},
       {}},
      {"refused",
       "create trigger refuse before update of f_biu on grp when new.f_biu = 'C' begin select raise(abort, "
       "'refused'); end;",
       {"1|1|integer|7|2001-01-01 00:00:00|text|2002-02-02 00:00:00|text|~",
        "2|2|integer|8|~|null|2003-03-03 00:00:00|text|~"},
       {std::string(kTitle) + ": Cannot execute J-date re-assignment.  SQL= " + jUpdate +
        "\n\n[SQLite]refused (19)"}},
  };
  const kx::adjust::RunScope whole(true);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome steps = runForm(
        "steps", tables + c.extra,
        [&](kx::adjust::StepRunner& runner) {
          return std::optional<bool>(GroupDates(runner, whole).stepByStep());
        },
        kGroupRows);
    const Outcome run = runForm(
        "run", tables + c.extra,
        [&](kx::adjust::StepRunner& runner) { return std::optional<bool>(GroupDates(runner, whole).run()); },
        kGroupRows);
    EXPECT_EQ(run.result, std::optional<bool>(c.boxes.empty()));
    EXPECT_EQ(run.rows, steps.rows);
    EXPECT_THAT(run.rows, ::testing::ElementsAreArray(c.rows));
    EXPECT_EQ(run.boxes, c.boxes);
    EXPECT_EQ(run.log, steps.log);
    if (std::string(c.name) == "trigger") {
      // Each statement of the rule fired the trigger of the groups it wrote.
      EXPECT_THAT(kx::test::sqliteRows(env.root() / "run.mdb", "select grp_id from seen order by rowid"),
                  ::testing::ElementsAre("1", "1", "2", "1"));
    }
  }
}

// The provision codes and the beams' attachment columns: the adjustment
// through its entry point on the same generated tables twice, once as it
// runs (one statement for the three provision updates; only the beams whose
// values change written) and once with a trigger on the written table that
// does nothing but leaves the work to the rule's own statements. The
// source's notices and beams sit in a file of their own.
struct AdjustedTableFixture {
  std::string target;  // builds the target
  std::string source;  // builds the source
  kx::V7Adjustments::Rows rows = kx::V7Adjustments::Rows::WholeTables;
  std::string describe;
};

AdjustedTableFixture generateNotices(std::mt19937& random) {
  auto pick = [&random](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
  AdjustedTableFixture f;
  f.target =
      "create table notice (ntc_id integer not null, prov varchar(12) collate nocase, prov_desc varchar(12) "
      "collate nocase); create unique index notice_PrimaryKey on notice (ntc_id);"
      "create table ntc_upd (ntc_id integer);";
  f.source = "create table notice (ntc_id integer not null, f_rs46 varchar(1) collate nocase);";
  for (int id = 1; id <= 24; ++id) {
    const std::string prov =
        pickOf(random, {"'9.6-RES553'", "'9.6-res553'", "'9.6-21.4-22G'", "'9.6-21.4-22g'", "'11.2-RES553'",
                        "'9.6'", "'11.2'", "'9.7'", "NULL", "'RES553'"});
    const std::string desc = pickOf(random, {"NULL", "'RS553'", "'old'", "'9.11A'"});
    f.target += "insert into notice values (" + std::to_string(id) + "," + prov + "," + desc + ");";
    if (pick(0, 4) != 0)
      f.source += "insert into notice values (" + std::to_string(id) + "," +
                  pickOf(random, {"'Y'", "'y'", "'N'", "NULL"}) + ");";
    if (pick(0, 1) == 0) f.target += "insert into ntc_upd values (" + std::to_string(id) + ");";
  }
  if (pick(0, 2) == 0) f.rows = kx::V7Adjustments::Rows::ThisRun;
  f.describe = f.target + "\n" + f.source;
  return f;
}

AdjustedTableFixture generateBeams(std::mt19937& random) {
  auto pick = [&random](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
  AdjustedTableFixture f;
  f.target =
      "create table s_beam (ntc_id integer not null, emi_rcp varchar(1) not null collate nocase, beam_name "
      "varchar(8) not null collate nocase, attch_e integer, attch_e_x integer, attch_elev integer, "
      "attch_gain "
      "integer, attch_gain_x integer, attch_orb_e integer);"
      "create unique index s_beam_PrimaryKey on s_beam (ntc_id, emi_rcp, beam_name);"
      "create table ntc_upd (ntc_id integer);";
  f.source =
      "create table s_beam (ntc_id integer not null, emi_rcp varchar(1) not null collate nocase, beam_name "
      "varchar(8) not null collate nocase, diag_e integer, diag_e_x integer, diag_elev integer, diag_gain "
      "integer, diag_gainx integer, diag_orb_e integer);"
      "create unique index s_beam_PrimaryKey on s_beam (ntc_id, emi_rcp, beam_name);";
  auto value = [&]() {
    return pickOf(random, {"NULL", "NULL", "3", "7", "7.0", "2.5", "'12'", "'x'", "'X'"});
  };
  for (int id = 1; id <= 6; ++id) {
    for (const char* emission : {"E", "R"}) {
      for (const char* beam : {"a1", "B2"}) {
        if (pick(0, 3) == 0) continue;
        // The source's key in another case now and then; beams the source
        // lacks keep their values.
        const std::string key = std::to_string(id) + ",'" + emission + "','" + beam + "'";
        std::string sourceKey = key;
        if (pick(0, 4) == 0)
          sourceKey = std::to_string(id) + ",'" + emission + "','" + std::string(beam) + "'";
        std::vector<std::string> diagram;
        for (int i = 0; i < 6; ++i) diagram.push_back(value());
        std::string attached;
        for (int i = 0; i < 6; ++i) {
          // Earlier values: none, the same as the source's, or others.
          const int choice = pick(0, 2);
          attached += "," + (choice == 0 ? std::string("NULL") : choice == 1 ? diagram[i] : value());
        }
        f.target += "insert into s_beam values (" + key + attached + ");";
        if (pick(0, 5) != 0) {
          std::string lower = sourceKey;
          if (pick(0, 3) == 0)
            for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
          std::string values;
          for (const auto& v : diagram) values += "," + v;
          f.source += "insert into s_beam values (" + lower + values + ");";
        }
      }
    }
    if (pick(0, 1) == 0) f.target += "insert into ntc_upd values (" + std::to_string(id) + ");";
  }
  if (pick(0, 2) == 0) f.rows = kx::V7Adjustments::Rows::ThisRun;
  f.describe = f.target + "\n" + f.source;
  return f;
}

TEST_F(SetBasedFormTest, ProvisionCodesAndBeamsAtOnceLeaveWhatTheRuleLeaves) {
  struct Table {
    const char* name;
    AdjustedTableFixture (*generate)(std::mt19937&);
    bool (kx::V7Adjustments::*adjust)(const std::string&);
    const char* rows;
  };
  const Table tables[] = {
      {"notice", generateNotices, &kx::V7Adjustments::AdjustNotice,
       "select rowid, ntc_id, prov, typeof(prov), prov_desc, typeof(prov_desc) from notice order by rowid"},
      {"s_beam", generateBeams, &kx::V7Adjustments::AdjustAntennas4SBeam,
       "select rowid, ntc_id, emi_rcp, beam_name, attch_e, typeof(attch_e), attch_e_x, typeof(attch_e_x), "
       "attch_elev, typeof(attch_elev), attch_gain, typeof(attch_gain), attch_gain_x, typeof(attch_gain_x), "
       "attch_orb_e, typeof(attch_orb_e) from s_beam order by rowid"},
  };
  std::mt19937 random(3839);
  for (const Table& table : tables) {
    for (int i = 0; i < 60; ++i) {
      const AdjustedTableFixture fixture = table.generate(random);
      SCOPED_TRACE(std::string(table.name) + "\n" + fixture.describe);
      const fs::path source = env.root() / "source.mdb";
      fs::remove(source);
      kx::test::sqliteExec(source, "begin;" + fixture.source + "commit;");
      auto adjust = [&](kx::adjust::StepRunner& runner) -> std::optional<bool> {
        kx::V7Adjustments adjustments(runner.target(), source.string(), "", runner.window(), false,
                                      fixture.rows);
        return (adjustments.*table.adjust)("");
      };
      const std::string idle =
          std::string("create trigger idle after update on ") + table.name + " when 0 begin select 1; end;";
      const Outcome rule = runForm("rule", fixture.target + idle, adjust, table.rows);
      const Outcome atOnce = runForm("once", fixture.target, adjust, table.rows);
      ASSERT_EQ(rule.result, std::optional<bool>(true));
      EXPECT_EQ(atOnce.result, rule.result);
      EXPECT_EQ(atOnce.rows, rule.rows);
      EXPECT_EQ(atOnce.boxes, rule.boxes);
      EXPECT_EQ(atOnce.log, rule.log);
    }
  }
}

// Source groups for the group diagram rows: each diagram column NULL, zero,
// negative, positive, a fraction, or text (a number's or a word) in columns
// declared as numbers or as text, several of them set in one group; groups
// of the run's notices and of others, earlier diagram rows in the target
// (some of groups the run deletes), and now and then a group listed twice or
// without a number, which a keyed diag_grp refuses.
AdjustedTableFixture generateDiagrams(std::mt19937& random) {
  auto pick = [&random](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
  AdjustedTableFixture f;
  const bool keyed = pick(0, 2) != 0;
  f.target =
      keyed ? "create table diag_grp (grp_id integer not null, diag_type varchar(5) not null collate nocase, "
              "diag_no smallint, attch_no smallint, change_ts timestamp);"
              "create unique index diag_grp_PrimaryKey on diag_grp (grp_id, diag_type);"
            : "create table diag_grp (grp_id integer, diag_type varchar(5), diag_no smallint, attch_no "
              "smallint, change_ts timestamp);";
  f.target +=
      "create table grp (grp_id integer, ntc_id integer); create table grp_del (grp_id integer);"
      "create table ntc_upd (ntc_id integer); insert into ntc_upd values (1), (3);";
  const std::string type = pickOf(random, {"smallint", "smallint", "text", ""});
  f.source = "create table grp (grp_id integer, ntc_id integer, area_no " + type + ", diag_area " + type +
             ", diag_spect " + type + ", attch_mux " + type + ", attch_reg " + type + ");";
  auto value = [&]() {
    return pickOf(random, {"NULL", "NULL", "0", "0", "-3", "2", "17", "2.5", "-0.5", "0.0", "'4'", "'x'",
                           "''", "'-1'", "' 7'"});
  };
  const bool faulty = pick(0, 7) == 0;
  for (int group = 1; group <= 14; ++group) {
    const std::string notice = std::to_string(pick(1, 4));
    std::string id = std::to_string(group * 10 - pick(0, 1) * 150);         // negative ids too
    if (faulty && group == 7) id = pickOf(random, {"NULL", "20", "-130"});  // none, or twice
    std::string values;
    for (int i = 0; i < 5; ++i) values += "," + value();
    f.source += "insert into grp values (" + id + "," + notice + values + ");";
    if (pick(0, 5) != 0) f.target += "insert into grp values (" + id + "," + notice + ");";
    if (pick(0, 9) == 0) f.target += "insert into grp_del values (" + id + ");";
    if (pick(0, 3) == 0)
      f.target += "insert into diag_grp values (" + id + "," +
                  pickOf(random, {"'SA'", "'sa'", "'SMK'", "'AFRGN'", "'OLD'"}) +
                  ", 9, 9, '2001-01-01 00:00:00');";
  }
  if (pick(0, 2) == 0) f.rows = kx::V7Adjustments::Rows::ThisRun;
  f.describe = f.target + "\n" + f.source;
  return f;
}

// The four inserts as one ordered statement: the same rows with the same
// values and types (the order they are written in may differ), the same
// boxes and log lines; where diag_grp refuses a row, nothing of the one
// statement stays and the four run as the rule has them, each committed,
// the refused one reported with its own text. The rule's own statements run
// where diag_grp has a trigger.
TEST_F(SetBasedFormTest, GroupDiagramsAtOnceLeaveWhatTheFourInsertsLeave) {
  const std::string rows =
      "select grp_id, typeof(grp_id), diag_type, typeof(diag_type), diag_no, typeof(diag_no), attch_no, "
      "typeof(attch_no), change_ts, typeof(change_ts) from diag_grp order by rowid";
  auto sorted = [](std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
  };
  std::mt19937 random(3841);
  int reordered = 0;
  int refused = 0;
  int thisRun = 0;
  for (int i = 0; i < 80; ++i) {
    const AdjustedTableFixture fixture = generateDiagrams(random);
    SCOPED_TRACE(fixture.describe);
    const fs::path source = env.root() / "source.mdb";
    fs::remove(source);
    kx::test::sqliteExec(source, "begin;" + fixture.source + "commit;");
    auto adjust = [&](kx::adjust::StepRunner& runner) -> std::optional<bool> {
      kx::V7Adjustments adjustments(runner.target(), source.string(), "", runner.window(), false,
                                    fixture.rows);
      return adjustments.Propagate2DiagGrp("");
    };
    const std::string idle = "create trigger idle after insert on diag_grp when 0 begin select 1; end;";
    const Outcome rule = runForm("rule", fixture.target + idle, adjust, rows);
    const Outcome atOnce = runForm("once", fixture.target, adjust, rows);
    ASSERT_TRUE(rule.result.has_value());
    EXPECT_EQ(atOnce.result, rule.result);
    EXPECT_EQ(sorted(atOnce.rows), sorted(rule.rows));
    EXPECT_EQ(atOnce.boxes, rule.boxes);
    EXPECT_EQ(atOnce.log, rule.log);
    if (!*rule.result) ++refused;
    if (atOnce.rows != rule.rows) ++reordered;  // written at once, in key order
    if (fixture.rows == kx::V7Adjustments::Rows::ThisRun) ++thisRun;
  }
  EXPECT_GT(refused, 3);
  EXPECT_GT(reordered, 40);
  EXPECT_GT(thisRun, 15);
}

// An update trigger on fdg_ref sees each moved row once, as under the walk:
// the set-based form, whose two updates would each fire it, stands aside.
TEST_F(SetBasedFormTest, RenumberingWithAnUpdateTriggerFiresItOncePerMovedRow) {
  Fixture fixture;
  fixture.sql =
      "create table fdg_ref (grp_id integer not null, seq_no integer not null, d_fdg_rev timestamp, d_type "
      "varchar(1), fdg_prov varchar(11));"
      "insert into fdg_ref (grp_id, seq_no) values (1,2),(1,5),(1,6),(2,1),(2,4);"
      "create table fired (grp_id integer, old_no integer, new_no integer);"
      "create trigger moved after update of seq_no on fdg_ref "
      "begin insert into fired values (old.grp_id, old.seq_no, new.seq_no); end;";
  const std::vector<std::string> movesOnce = {"1|2|1", "1|5|2", "1|6|3", "2|4|2"};
  for (const bool atOnce : {false, true}) {
    SCOPED_TRACE(atOnce ? "set-based form asked" : "run");
    const Outcome outcome = renumber("fired", fixture, [atOnce](FdgRefRenumbering& r) {
      return atOnce ? r.setBased() : std::optional<bool>(r.run());
    });
    const auto fired = kx::test::sqliteRows(env.root() / "fired.mdb", "select * from fired order by 1, 2");
    if (atOnce) {
      EXPECT_EQ(outcome.result, std::nullopt);
      EXPECT_TRUE(fired.empty());
    } else {
      EXPECT_EQ(outcome.result, std::optional<bool>(true));
      EXPECT_EQ(fired, movesOnce);
      EXPECT_THAT(outcome.rows, ::testing::ElementsAre(
                                    "1|1|integer|1|integer|~|null|~|~", "2|1|integer|2|integer|~|null|~|~",
                                    "3|1|integer|3|integer|~|null|~|~", "4|2|integer|1|integer|~|null|~|~",
                                    "5|2|integer|2|integer|~|null|~|~"));
    }
    EXPECT_TRUE(outcome.boxes.empty());
  }
}

// A grp copy that took its dates from fdg_ref rows the run did not copy
// whole goes back to the plain copy before the adjustment. When that fails
// the adjustment says so and stops, grp left as it was and unsettled (the
// end of the run tries again and names it), fdg_ref untouched.
TEST_F(SetBasedFormTest, GroupsThatCannotGoBackToThePlainCopyStopTheDateAdjustment) {
  const std::string tables =
      "create table fdg_ref (grp_id integer not null, seq_no integer not null, d_fdg_rev timestamp, d_type "
      "varchar(1), fdg_prov varchar(11));"
      "create table grp (grp_id integer not null, ntc_id integer, d_rcv_start timestamp, d_reg_limit "
      "timestamp, f_biu varchar(1));"
      "create table notice (ntc_id integer not null, ntf_rsn varchar(1));"
      "create table plain_grp (grp_id integer not null, ntc_id integer, d_rcv_start timestamp, d_reg_limit "
      "timestamp, f_biu varchar(1));"
      "insert into notice values (7, 'N');"
      "insert into grp values (1, 7, '2001-01-01 00:00:00', '2002-02-02 00:00:00', 'C');"
      "insert into plain_grp values (1, 7, NULL, NULL, NULL);"
      "insert into fdg_ref values (1, 1, '2001-01-01 00:00:00', 'Q', 'p'), (1, 2, '2002-02-02 00:00:00', "
      "'G', 'p'), (1, 3, NULL, 'J', 'p');";
  const std::string fdgRefRows = "select grp_id, seq_no, d_type from fdg_ref order by seq_no";
  struct Case {
    const char* name;
    std::string plainInsert;
    bool putBack;
  };
  const Case cases[] = {
      {"back", "insert into grp select * from plain_grp", true},
      {"refused", "insert into grp select * from plain_grp_gone", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    kx::adjust::AdjustedCopies copies;
    copies.copied("grp", true, "delete from grp", c.plainInsert);
    const Outcome outcome = runForm(
        c.name, tables,
        [&](kx::adjust::StepRunner& runner) -> std::optional<bool> {
          kx::V7Adjustments adjustments(runner.target(), "", "", runner.window(), false,
                                        kx::V7Adjustments::Rows::WholeTables, &copies);
          return adjustments.AdjustGrpAndFdgRef("");
        },
        kGroupRows);
    const auto fdgRef = kx::test::sqliteRows(env.root() / (std::string(c.name) + ".mdb"), fdgRefRows);
    if (c.putBack) {
      // The plain copy's groups, adjusted by the statements.
      EXPECT_EQ(outcome.result, std::optional<bool>(true));
      EXPECT_THAT(outcome.rows, ::testing::ElementsAre("1|1|integer|7|2001-01-01 00:00:00|text|2002-02-02 "
                                                       "00:00:00|text|C"));
      EXPECT_TRUE(fdgRef.empty());
      EXPECT_TRUE(copies.unsettled().empty());
      EXPECT_TRUE(outcome.boxes.empty());
    } else {
      EXPECT_EQ(outcome.result, std::optional<bool>(false));
      EXPECT_THAT(outcome.rows, ::testing::ElementsAre("1|1|integer|7|2001-01-01 00:00:00|text|2002-02-02 "
                                                       "00:00:00|text|C"));
      EXPECT_THAT(fdgRef, ::testing::ElementsAre("1|1|Q", "1|2|G", "1|3|J"));
      EXPECT_THAT(copies.unsettled(), ::testing::ElementsAre("grp"));
      ASSERT_EQ(outcome.boxes.size(), 1u);
      EXPECT_THAT(outcome.boxes[0],
                  ::testing::StartsWith(std::string(kTitle) + ": Cannot put the groups back as copied ("));
      EXPECT_THAT(outcome.boxes[0], ::testing::HasSubstr("plain_grp_gone"));
      ASSERT_EQ(outcome.log.size(), 2u);
      EXPECT_EQ(outcome.log[0], outcome.boxes[0]);
    }
  }
}

}  // namespace
