// The tables a conversion leaves out. Each step's table sequence leaves some
// source tables behind; a whole run names every one that holds rows, with its
// rows, on standard error and in the log (the version-3 step keeps no log),
// and still ends as converted. The expectation is counted independently: a
// source table with rows is left out when the target's table that takes it
// holds none. Columns of its layout that a source lacks are named the same
// way, and the run still converts what is there.

#include <gtest/gtest.h>

#include <set>
#include <sstream>

#include "batch_run.h"
#include "kx/sqlite_file.h"

namespace kx::test {
namespace {

namespace fs = std::filesystem;

constexpr const char* kSuffix = " not carried by this conversion";

struct Road {
  const char* version;  // the source's layout, as the fixtures name it
  bool logged;          // the step writes a conversion log
  // Source tables whose rows the step writes into a table of another name.
  std::map<std::string, std::string> renamed = {};
  // The step leaves some table holding rows out (a run between two
  // version-7 databases carries every table).
  bool leavesTablesOut = true;
  // The step builds the cmr_syst rows from the Resolution 49 tables.
  bool buildsCmrSyst = false;
};

void PrintTo(const Road& road, std::ostream* out) { *out << "version " << road.version; }

const Road kRoads[] = {
    {"3", false},
    {"4", true, {{"gpub_ssn", "gpub"}, {"gen_char", "mod_char"}, {"c_aggr_pfd", "c_pfd"}}, true, true},
    {"5", true},
    {"6.0", true},
    {"6", true},
    {"7", true, {}, false},
};

const std::set<std::string> kRs49Tables = {"ntwk_syst", "provider", "manufact"};

// The notices the 4-to-6 step gives a cmr_syst row, counted from the source:
// when a notice has the notification reason U, each notice whose Resolution
// 49 notice has rows in all three Resolution 49 tables; in key order.
constexpr const char* kRs49Notices =
    "select c.ntc_id from com_el c where exists (select * from notice where upper(ntf_rsn) = 'U') and "
    "c.rs49ntc_id in (select rs49ntc_id from ntwk_syst) and c.rs49ntc_id in (select rs49ntc_id from "
    "provider) "
    "and c.rs49ntc_id in (select rs49ntc_id from manufact)";

// The Resolution 49 notices of those notices: each took one row of each
// Resolution 49 table.
std::int64_t rs49NoticesBuiltIn(const fs::path& source) {
  return sqliteCount(source, std::string("select count(distinct rs49ntc_id) from com_el where ntc_id in (") +
                                 kRs49Notices + ")");
}

std::set<std::string> expectedLines(const fs::path& source, const fs::path& target, const Road& road) {
  const auto inTarget = dataCounts(target);
  const std::int64_t rs49 = road.buildsCmrSyst ? rs49NoticesBuiltIn(source) : 0;
  std::set<std::string> lines;
  for (auto [table, rows] : dataCounts(source)) {
    if (kRs49Tables.count(table) != 0) rows -= rs49;
    if (rows <= 0) continue;
    const auto renamed = road.renamed.find(table);
    const auto found = inTarget.find(renamed == road.renamed.end() ? table : renamed->second);
    if (found != inTarget.end() && found->second > 0) continue;
    lines.insert(table + ": " + std::to_string(rows) + (rows == 1 ? " row" : " rows") + kSuffix);
  }
  return lines;
}

// The not-carried lines of a text, with the given prefix taken off.
std::set<std::string> reportedLines(const std::string& text, const std::string& prefix) {
  std::set<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();  // the log's line ends
    if (line.size() < std::string(kSuffix).size() ||
        line.compare(line.size() - std::string(kSuffix).size(), std::string::npos, kSuffix) != 0)
      continue;
    EXPECT_EQ(line.rfind(prefix, 0), 0u) << line;
    lines.insert(line.substr(prefix.size()));
  }
  return lines;
}

constexpr const char* kMissing = " is missing from the source";

// The lines of a text naming what the source's layout holds and the source
// lacks, with the given prefix taken off.
std::set<std::string> missingLines(const std::string& text, const std::string& prefix) {
  std::set<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.find(kMissing) == std::string::npos) continue;
    EXPECT_EQ(line.rfind(prefix, 0), 0u) << line;
    lines.insert(line.substr(prefix.size()));
  }
  return lines;
}

class NotCarried : public testing::TestWithParam<Road> {};

TEST_P(NotCarried, EverySourceTableLeftOutIsNamedWithItsRows) {
  const Road& road = GetParam();
  BatchScratch scratch;
  const auto source = scratch.generated("source.mdb", road.version, 120, 7);
  const auto target = scratch.data("target.mdb");

  const auto run = scratch.convert(source, target);
  ASSERT_EQ(run.status, 0) << run.errors;

  const auto expected = expectedLines(source, target, road);
  EXPECT_EQ(expected.empty(), !road.leavesTablesOut) << testing::PrintToString(expected);
  EXPECT_EQ(reportedLines(run.errors, "kestrin: "), expected) << run.errors;
  // A source holding its whole layout lacks nothing.
  EXPECT_EQ(missingLines(run.errors, "kestrin: "), std::set<std::string>{}) << run.errors;
  if (road.logged) {
    EXPECT_EQ(reportedLines(TempEnv::readFile(fs::path(target).replace_extension(".log")), ""), expected);
    EXPECT_EQ(historyFlags(target), "Y");
  }
}

// A source without some columns of its layout converts what it holds, the
// columns empty in every row, and names each column it lacks.
TEST_P(NotCarried, EveryLayoutColumnTheSourceLacksIsNamed) {
  const Road& road = GetParam();
  BatchScratch scratch;
  const auto source = scratch.generated("source.mdb", road.version, 40, 11);
  sqliteExec(source, "alter table notice drop column adm; alter table emiss drop column c_to_n;");
  const auto target = scratch.data("target.mdb");

  const auto run = scratch.convert(source, target);
  ASSERT_EQ(run.status, 0) << run.errors;

  const std::string layoutName = std::string(road.version) == "6" ? "6.1" : road.version;
  const std::set<std::string> expected = {
      "column emiss.c_to_n of layout " + layoutName + kMissing + ": none of its values was carried",
      "column notice.adm of layout " + layoutName + kMissing + ": none of its values was carried",
  };
  EXPECT_EQ(missingLines(run.errors, "kestrin: "), expected) << run.errors;
  if (road.logged) {
    EXPECT_EQ(missingLines(TempEnv::readFile(fs::path(target).replace_extension(".log")), ""), expected);
    EXPECT_EQ(historyFlags(target), "Y");
  }
  // The rows came, without the values the source does not have.
  EXPECT_EQ(sqliteRows(target, "select count(*), count(adm) from notice"),
            sqliteRows(source, "select count(*), 0 from notice"));
  EXPECT_EQ(sqliteRows(target, "select count(*), count(c_to_n) from emiss"),
            sqliteRows(source, "select count(*), 0 from emiss"));
  EXPECT_GT(sqliteCount(target, "select count(*) from notice"), 0);
}

INSTANTIATE_TEST_SUITE_P(Roads, NotCarried, testing::ValuesIn(kRoads),
                         [](const testing::TestParamInfo<Road>& info) {
                           std::string name = std::string("from_v") + info.param.version;
                           for (char& c : name)
                             if (c == '.') c = '_';
                           return name;
                         });

}  // namespace
}  // namespace kx::test

namespace kx::test {
namespace {

// The lines of a text that end as the not-carried lines end, as they are.
std::set<std::string> endingLines(const std::string& text, const std::string& ending) {
  std::set<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.size() >= ending.size() && line.compare(line.size() - ending.size(), ending.size(), ending) == 0)
      lines.insert(line);
  }
  return lines;
}

// The tables a step makes for its own work and leaves in its target (the
// antenna-pattern copies a version-4 step keeps for the rows it could not
// match, the keys that collided in an update) are no data of the source:
// the next step does not name them, and still names real losses.
TEST(NotCarriedWorkTables, AreNotNamedByTheNextStep) {
  BatchScratch scratch;
  const auto v4 = scratch.generated("v4.mdb", "4", 40, 5);
  const auto v6 = scratch.data("v6.mdb");
  const auto first = scratch.convert(v4, v6);
  ASSERT_EQ(first.status, 0) << first.errors;
  // The work tables the first step leaves hold rows (else nothing is shown).
  for (const char* work : {"convert_e_ant", "convert_e_as_stn", "convert_s_beam"})
    ASSERT_GT(sqliteCount(v6, std::string("select count(*) from ") + work), 0) << work;
  sqliteExec(v6,
             "create table duplicates_notice (ntc_id integer); insert into duplicates_notice values (1), (2);"
             "create table my_own_list (n integer); insert into my_own_list values (1);");

  const auto target = scratch.data("v7.mdb");
  const auto second = scratch.convert(v6, target);
  ASSERT_EQ(second.status, 0) << second.errors;
  const std::set<std::string> expected = {"kestrin: my_own_list: 1 row not carried by this conversion"};
  EXPECT_EQ(endingLines(second.errors, kSuffix), expected) << second.errors;
  EXPECT_EQ(endingLines(TempEnv::readFile(scratch.data("v7.log")), kSuffix),
            std::set<std::string>{"my_own_list: 1 row not carried by this conversion"});
}

// The 4-to-6 step builds each run notice's cmr_syst row from the first row
// of each Resolution 49 table for its Resolution 49 notice: it says what went
// in (and which columns had no place there), and names as not carried only
// the rows that did not go in (a notice's second provider).
TEST(NotCarriedRs49, TheFourToSixStepSaysWhatWentIntoCmrSyst) {
  BatchScratch scratch;
  const auto source = scratch.generated("v4.mdb", "4", 120, 7);
  const auto target = scratch.data("v6.mdb");
  const auto run = scratch.convert(source, target);
  ASSERT_EQ(run.status, 0) << run.errors;

  const std::int64_t built = rs49NoticesBuiltIn(source);
  ASSERT_GT(built, 0) << "the source gives no cmr_syst row";
  const std::int64_t providers = sqliteCount(source, "select count(*) from provider");
  ASSERT_GT(providers, built) << "no notice has a second provider";
  const std::string rows = std::to_string(built) + " rows went into cmr_syst";
  const std::set<std::string> expected = {
      "manufact: " + rows,
      "ntwk_syst: " + rows + ", without their act_code, rs49tgt_id, d_rs49rcv",
      "provider: " + rows,
      "provider: " + std::to_string(providers - built) + " rows" + kSuffix,
  };
  const auto rs49Lines = [](const std::string& text, const std::string& prefix) {
    std::set<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (line.rfind(prefix, 0) != 0) continue;
      const std::string rest = line.substr(prefix.size());
      for (const std::string& table : kRs49Tables)
        if (rest.rfind(table + ":", 0) == 0) lines.insert(rest);
    }
    return lines;
  };
  EXPECT_EQ(rs49Lines(run.errors, "kestrin: "), expected) << run.errors;
  EXPECT_EQ(rs49Lines(TempEnv::readFile(scratch.data("v6.log")), ""), expected);
  EXPECT_EQ(historyFlags(target), "Y");
  // What went in: one row for each such notice, with the network's and the
  // manufacturer's names of its Resolution 49 notice.
  EXPECT_EQ(
      sqliteRows(target, "select ntc_id, ntwk_name, mfct_name from cmr_syst order by ntc_id"),
      sqliteRows(source,
                 "select c.ntc_id, n.ntwk_name, m.mfct_name from com_el c join ntwk_syst n on n.rs49ntc_id = "
                 "c.rs49ntc_id join manufact m on m.rs49ntc_id = c.rs49ntc_id where c.ntc_id in (" +
                     std::string(kRs49Notices) + ") order by c.ntc_id"));
}

// A run broken off by a row the target refuses names the tables its
// sequence did not come to as bypassed, with their rows, on standard error
// and in its log; only the tables the step leaves out by design (those an
// undisturbed run of the same source leaves out whole) are named as not
// carried. The table that failed is in the failed list, not here.
constexpr const char* kBypassed = " bypassed: the run ended before it came to this table";

class BypassedTables : public testing::TestWithParam<Road> {};

TEST_P(BypassedTables, AreNamedAsBypassedNotAsLeftOutByTheStep) {
  const Road& road = GetParam();
  BatchScratch scratch;
  const auto source = scratch.generated("source.mdb", road.version, 40, 7);
  const auto undisturbed = scratch.convert(source, scratch.data("whole.mdb"));
  ASSERT_EQ(undisturbed.status, 0) << undisturbed.errors;
  const auto leftOut = endingLines(undisturbed.errors, kSuffix);

  const std::string id =
      sqliteRows(source, "select ntc_id from notice order by ntc_id limit 1 offset 20").at(0);
  sqliteExec(source,
             "PRAGMA ignore_check_constraints=1; update notice set adm = 'ABCDEF' where ntc_id = " + id);
  const auto target = scratch.data("target.mdb");
  const auto run = scratch.convert(source, target);
  ASSERT_EQ(run.status, 1) << run.errors;
  ASSERT_NE(run.errors.find("=> All tables after notice were bypassed"), std::string::npos) << run.errors;

  std::set<std::string> notCarried;
  std::set<std::string> bypassed;
  const auto inTarget = dataCounts(target);
  for (const auto& [table, rows] : dataCounts(source)) {
    if (rows == 0 || table == "notice") continue;
    const auto renamed = road.renamed.find(table);
    const auto found = inTarget.find(renamed == road.renamed.end() ? table : renamed->second);
    if (found != inTarget.end() && found->second > 0) continue;
    const std::string named = table + ": " + std::to_string(rows) + (rows == 1 ? " row" : " rows");
    if (leftOut.count("kestrin: " + named + kSuffix) != 0)
      notCarried.insert(named + kSuffix);
    else
      bypassed.insert(named + kBypassed);
  }
  EXPECT_FALSE(bypassed.empty());
  const auto prefixed = [](const std::set<std::string>& lines) {
    std::set<std::string> out;
    for (const auto& line : lines) out.insert("kestrin: " + line);
    return out;
  };
  EXPECT_EQ(endingLines(run.errors, kSuffix), prefixed(notCarried)) << run.errors;
  EXPECT_EQ(endingLines(run.errors, kBypassed), prefixed(bypassed)) << run.errors;
  if (road.logged) {
    const auto log = TempEnv::readFile(fs::path(target).replace_extension(".log"));
    EXPECT_EQ(endingLines(log, kSuffix), notCarried);
    EXPECT_EQ(endingLines(log, kBypassed), bypassed);
    EXPECT_EQ(historyFlags(target), "X");
  }
}

INSTANTIATE_TEST_SUITE_P(Roads, BypassedTables, testing::Values(kRoads[0], kRoads[1], kRoads[4]),
                         [](const testing::TestParamInfo<Road>& info) {
                           return std::string("from_v") + info.param.version;
                         });

// A column the source holds beyond its layout, which the target's table
// lacks too, is named with the rows holding a value (also when none does); a
// column of the source's layout that a step leaves out by design, or carries
// into a column of another name, is not.
struct ExtraColumnRoad {
  const char* version;  // the source's layout
  const char* target;   // the target's layout, as the line names it
  bool logged = true;   // the step writes a conversion log and a history row
};

void PrintTo(const ExtraColumnRoad& road, std::ostream* out) { *out << "version " << road.version; }

class ExtraSourceColumn : public testing::TestWithParam<ExtraColumnRoad> {};

TEST_P(ExtraSourceColumn, IsNamedWithTheRowsHoldingAValue) {
  const ExtraColumnRoad& road = GetParam();
  BatchScratch scratch;
  const auto source = scratch.generated("source.mdb", road.version, 40, 3);
  const auto notices = sqliteCount(source, "select count(*) from notice");
  ASSERT_GT(notices, 25);
  sqliteExec(source,
             "alter table notice add column my_flag varchar(1);"
             "update notice set my_flag = 'Y' where ntc_id in (select ntc_id from notice order by ntc_id "
             "limit 25);"
             "alter table emiss add column my_note varchar(10);"
             "alter table notice add column my_empty integer;");
  const auto target = scratch.data("target.mdb");

  const auto run = scratch.convert(source, target);
  ASSERT_EQ(run.status, 0) << run.errors;

  const std::string layout = road.target;
  const std::set<std::string> expected = {
      "column emiss.my_note of the source is not part of layout " + layout + ": it holds no value",
      "column notice.my_empty of the source is not part of layout " + layout + ": it holds no value",
      "column notice.my_flag of the source is not part of layout " + layout +
          ": its values in 25 rows were not carried",
  };
  const auto named = [&](const std::string& text, const std::string& prefix) {
    std::set<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (line.find(" of the source is not part of layout ") != std::string::npos)
        lines.insert(line.rfind(prefix, 0) == 0 ? line.substr(prefix.size()) : "(unprefixed) " + line);
    }
    return lines;
  };
  EXPECT_EQ(named(run.errors, "kestrin: "), expected) << run.errors;
  if (road.logged) {
    EXPECT_EQ(named(TempEnv::readFile(fs::path(target).replace_extension(".log")), ""), expected);
    EXPECT_EQ(historyFlags(target), "Y");
  }
  EXPECT_EQ(sqliteCount(target, "select count(*) from notice"), notices);
}

INSTANTIATE_TEST_SUITE_P(Roads, ExtraSourceColumn,
                         testing::Values(ExtraColumnRoad{"3", "4", false}, ExtraColumnRoad{"4", "6.1"},
                                         ExtraColumnRoad{"5", "6.1"}, ExtraColumnRoad{"6", "7"},
                                         ExtraColumnRoad{"7", "7"}),
                         [](const testing::TestParamInfo<ExtraColumnRoad>& info) {
                           return std::string("from_v") + info.param.version;
                         });

// A run between two version-7 databases with a limiting condition selects
// the spacecraft list by its own key, which the notices' selection does not
// hold: the rows of the selected notices stay behind, and the run names them.
TEST(NotCarriedSelection, SpacecraftRowsOfTheSelectedNoticesLeftBehindAreNamed) {
  BatchScratch scratch;
  const auto source = scratch.generated("source.mdb", "7", 30, 5);
  const auto firstNotices = sqliteRows(source, "select ntc_id from notice order by ntc_id limit 4");
  ASSERT_EQ(firstNotices.size(), 4u);
  const std::string selected = firstNotices[0] + "," + firstNotices[1] + "," + firstNotices[2];
  const auto ofSelected =
      sqliteCount(source, "select count(*) from scraft_cmr_syst where ntc_id in (" + selected + ")");
  ASSERT_GT(ofSelected, 0);
  const auto target = scratch.data("target.mdb");

  const auto run = scratch.convert(source, target, "select * from com_el where ntc_id < " + firstNotices[3]);
  ASSERT_EQ(run.status, 0) << run.errors;

  // The selection stays as it is; what it leaves of the selected notices is
  // counted from both files.
  const auto carried =
      sqliteCount(target, "select count(*) from scraft_cmr_syst where ntc_id in (" + selected + ")");
  const auto left = ofSelected - carried;
  ASSERT_GT(left, 0);
  const std::string line = "scraft_cmr_syst: " + std::to_string(left) + (left == 1 ? " row" : " rows") +
                           " of the selected notices" + kSuffix;
  EXPECT_EQ(endingLines(run.errors, kSuffix), std::set<std::string>{"kestrin: " + line}) << run.errors;
  EXPECT_EQ(endingLines(TempEnv::readFile(scratch.data("target.log")), kSuffix), std::set<std::string>{line});
  EXPECT_EQ(historyFlags(target), "Y");
  EXPECT_EQ(sqliteCount(target, "select count(*) from notice"), 3);
}

}  // namespace
}  // namespace kx::test
