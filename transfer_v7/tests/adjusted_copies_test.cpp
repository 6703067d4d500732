// A conversion into a fresh container copies notice, grp, fdg_ref, gpub and
// s_beam with their adjustments' work done. Whatever the data, the run must end as
// the plain copies followed by the adjustments end: every table with the
// same rows, values and storage types, the same log, boxes, failed tables
// and result; also where the run stops before its adjustments, and where an
// adjustment fails before its work.

#include "../adjustments/adjusted_copies.h"

#include <gmock/gmock.h>

#include <functional>
#include <random>
#include <set>

#include "engine_fixture.h"

namespace kx::test {
namespace {

using ::testing::IsEmpty;
using ::testing::Not;

std::string pickOf(std::mt19937& random, std::initializer_list<const char*> values) {
  const std::vector<const char*> list(values);
  return list[std::uniform_int_distribution<std::size_t>(0, list.size() - 1)(random)];
}

// Every table of a database as sorted rows of values with their storage
// types; the history and version stamps (the runs' clocks differ) are left
// out.
std::map<std::string, std::vector<std::string>> contents(const fs::path& database) {
  std::map<std::string, std::vector<std::string>> out;
  for (const std::string& table :
       sqliteRows(database, "select name from sqlite_master where type = 'table' order by name")) {
    if (table == "upd_hist" || table == "krv_ooak") continue;
    std::string columns;
    for (const std::string& column :
         sqliteRows(database, "select name from pragma_table_info('" + table + "') order by cid"))
      columns += (columns.empty() ? "" : " || '|' || ") + std::string("quote(\"") + column +
                 "\") || ':' || typeof(\"" + column + "\")";
    out[table] = sqliteRows(database, "select " + columns + " from \"" + table + "\" order by 1");
  }
  return out;
}

// The log without the times of day its lines end with and the stamps.
std::vector<std::string> withoutTimes(std::vector<std::string> log) {
  for (std::string& line : log) {
    if (const auto at = line.rfind(" @"); at != std::string::npos) line.erase(at);
    if (const auto stamp = line.find(": 2026/"); stamp != std::string::npos) line.erase(stamp);
  }
  return log;
}

class AdjustedCopiesTest : public EngineTest {
 protected:
  struct Outcome {
    bool result = false;
    std::string failed;
    std::vector<std::string> log;
    std::vector<std::string> boxes;
    std::map<std::string, std::vector<std::string>> tables;
    std::vector<std::string> copiedAdjusted;  // adjustment settled
  };

  // Converts the source into a fresh container, the copies adjusted (with
  // or without the source's rows worked out ahead) or plain; arrange may
  // prepare the target or the engine first.
  enum class Road { Adjusted, AdjustedWithNothingAhead, Plain };
  Outcome convert(Road road, const std::function<void(TestPair&, RecordingWindow&)>& arrange = {}) {
    makeTarget();
    connect();
    RecordingWindow runWindow;
    const std::size_t boxesBefore = prompter.boxes().size();
    Outcome outcome;
    {
      auto engine = pair("", 0, &runWindow);
      engine->plainCopies = road == Road::Plain;
      engine->nothingAhead = road == Road::AdjustedWithNothingAhead;
      if (arrange) arrange(*engine, runWindow);
      outcome.result = engine->DownLoad(false, true, false);
      outcome.failed = engine->FailedTableList();
      outcome.copiedAdjusted = engine->m_adjustedCopies->settledLastRun();
    }
    source.disconnect();
    target.disconnect();
    outcome.log = withoutTimes(runWindow.log);
    for (std::size_t i = boxesBefore; i < prompter.boxes().size(); ++i)
      outcome.boxes.push_back(prompter.boxes()[i].title + ": " + prompter.boxes()[i].text);
    outcome.tables = contents(targetPath);
    return outcome;
  }

  static void expectSame(const Outcome& adjusted, const Outcome& plain, const std::string& what) {
    EXPECT_EQ(adjusted.result, plain.result) << what;
    EXPECT_EQ(adjusted.failed, plain.failed) << what;
    EXPECT_EQ(adjusted.log, plain.log) << what;
    EXPECT_EQ(adjusted.boxes, plain.boxes) << what;
    ASSERT_EQ(adjusted.tables.size(), plain.tables.size()) << what;
    for (const auto& [table, rows] : plain.tables)
      EXPECT_EQ(adjusted.tables.at(table), rows) << table << "\n" << what;
  }

  // The source's date rows, provision codes, marks and notification
  // reasons drawn anew: gaps, zero and negative numbers, date types in
  // either case, rows without a date or a type, and now and then a group
  // with two Q or two G rows (which the adjustment keeps to its own
  // statements).
  std::string scramble(std::mt19937& random) {
    auto pick = [&random](int low, int high) {
      return std::uniform_int_distribution<int>(low, high)(random);
    };
    std::string sql = "delete from fdg_ref;";
    const bool twice = pick(0, 3) == 0;
    for (const std::string& group : sourceRows("select grp_id from grp")) {
      std::set<int> used;
      bool q = false, g = false;
      for (int i = pick(0, 6); i > 0; --i) {
        int seq = pick(-3, 12);
        while (used.count(seq)) seq = pick(-3, 30);
        used.insert(seq);
        std::string type = pickOf(random, {"'Q'", "'q'", "'G'", "'g'", "'J'", "'j'", "'X'", "'F'", "NULL"});
        const bool isQ = type == "'Q'" || type == "'q'", isG = type == "'G'" || type == "'g'";
        if (((isQ && q) || (isG && g)) && !twice) type = "'R'";
        q = q || isQ;
        g = g || isG;
        const std::string date = pick(0, 4) == 0 ? "NULL"
                                                 : "'199" + std::to_string(pick(0, 9)) + "-0" +
                                                       std::to_string(pick(1, 9)) + "-1" +
                                                       std::to_string(pick(0, 9)) + " 00:00:00'";
        sql += "insert into fdg_ref (grp_id, seq_no, d_fdg_rev, d_type, fdg_prov) values (" + group + "," +
               std::to_string(seq) + "," + date + "," + type + ",'p" + std::to_string(i) + "');";
      }
    }
    // Publication rows: QOLT references in either case, runs of plain QOLT
    // rows of section type B, numbers with and without a date in the
    // reference database, rows already marked "xxx".
    sql += "delete from gpub;";
    for (const std::string& group : sourceRows("select grp_id from grp")) {
      int seq = pick(-2, 3);
      for (int i = pick(0, 6); i > 0; --i) {
        seq += pick(1, 2) == 1 ? 1 : pick(2, 4);
        const std::string number =
            pick(0, 5) == 0 ? "NULL" : std::to_string(pick(0, 1) ? pick(2400, 2919) : pick(1, 99));
        sql += "insert into gpub (grp_id, seq_no, pub_ref, pub_no, ssn_type) values (" + group + "," +
               std::to_string(seq) + "," +
               pickOf(random, {"'QOLT'", "'QOLT'", "'qolt'", "'QOLT1'", "'qolt2'", "'QOLT3'", "'QOLT4'",
                               "'xxx'", "'XXX'", "'BR'", "NULL"}) +
               "," + number + "," + pickOf(random, {"'B'", "'B'", "'b'", "'A'", "NULL"}) + ");";
      }
    }
    for (const std::string& notice : sourceRows("select ntc_id from notice"))
      sql += "update notice set prov = " +
             pickOf(random, {"'9.6-RES553'", "'9.6-res553'", "'9.6-21.4-22G'", "'9.6-21.4-22g'",
                             "'11.2-RES553'", "'11.2-Res553'", "'9.6'", "'9.11A'", "NULL"}) +
             ", f_rs46 = " + pickOf(random, {"'Y'", "'y'", "'N'", "NULL"}) +
             ", ntf_rsn = " + pickOf(random, {"'N'", "'n'", "'M'", "'A'", "NULL"}) +
             " where ntc_id = " + notice + ";";
    sqliteExec(sourcePath, sql);
    return sql;
  }
};

TEST_F(AdjustedCopiesTest, ConversionEndsAsThePlainCopiesAndTheAdjustments) {
  std::mt19937 random(3838);
  for (int round = 0; round < 8; ++round) {
    makeSource("6", 12);
    const std::string data = scramble(random);
    const Outcome plain = convert(Road::Plain);
    EXPECT_TRUE(plain.result);
    EXPECT_THAT(plain.copiedAdjusted, IsEmpty());
    // A group with two Q or two G rows leaves grp and fdg_ref to the
    // adjustment.
    const bool twice = sourceCount(
                           "select count(*) from (select 1 from fdg_ref where d_type in ('Q', 'q') "
                           "group by grp_id having count(*) > 1 union all select 1 from fdg_ref where "
                           "d_type in ('G', 'g') group by grp_id having count(*) > 1)") > 0;
    const std::vector<std::string> all = {"fdg_ref", "gpub", "grp", "notice", "s_beam"};
    const std::vector<std::string> withoutDates = {"gpub", "notice", "s_beam"};
    for (const Road road : {Road::Adjusted, Road::AdjustedWithNothingAhead}) {
      const Outcome adjusted = convert(road);
      const std::string what =
          "round " + std::to_string(round) + (road == Road::Adjusted ? "" : ", nothing ahead");
      EXPECT_EQ(adjusted.copiedAdjusted, twice ? withoutDates : all) << what;
      expectSame(adjusted, plain, what);
    }
    if (HasFailure()) {
      ADD_FAILURE() << data;
      return;
    }
  }
}

// Stopped after grp and fdg_ref were copied, before the adjustments: the
// tables hold the plain copies' rows, as a run without adjusted copies
// leaves them.
TEST_F(AdjustedCopiesTest, RunStoppedBeforeTheAdjustmentsLeavesThePlainCopies) {
  makeSource("6", 12);
  for (const char* table : {"Copying Group Publication data ...", "Copying Frequency Min-Max data ..."}) {
    const auto cancelAt = [&](TestPair& engine, RecordingWindow& w) {
      w.onMessage = [&engine, table, this](const std::string& text) {
        if (text != table) return;
        prompter.answer(kAnswerYes);  // "Request to Cancel"
        engine.DoCancelBreak();
        prompter.answer(kAnswerNo);  // do not keep the lists
      };
    };
    const Outcome adjusted = convert(Road::Adjusted, cancelAt);
    const Outcome plain = convert(Road::Plain, cancelAt);
    EXPECT_FALSE(plain.result);
    EXPECT_THAT(plain.failed, Not(IsEmpty()));
    expectSame(adjusted, plain, table);
  }
}

// A view left on the target's connection by an earlier failed run stops the
// notice adjustment at the statement that makes it: the rows are as the
// statements before it leave them. (The beams' view cannot be left: the
// group tables are copied on a connection of their own.)
TEST_F(AdjustedCopiesTest, AdjustmentStoppedByALeftoverViewLeavesWhatItsStatementsLeave) {
  makeSource("6", 12);
  std::mt19937 random(49);
  scramble(random);
  const auto leftover = [&](TestPair&, RecordingWindow&) {
    ASSERT_TRUE(target.execute("create view rs46FlagSet as select ntc_id from com_el in '" +
                               sourcePath.string() + "'"));
    target.commit();
  };
  const Outcome adjusted = convert(Road::Adjusted, leftover);
  const Outcome plain = convert(Road::Plain, leftover);
  EXPECT_EQ(
      plain.failed,
      "=> notice: adjustment failed (Provision ajustment): [SQLite]view rs46FlagSet already exists (1);\n");
  expectSame(adjusted, plain, "rs46FlagSet");
}

}  // namespace
}  // namespace kx::test
