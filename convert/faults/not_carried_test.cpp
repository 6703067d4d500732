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
};

void PrintTo(const Road& road, std::ostream* out) { *out << "version " << road.version; }

const Road kRoads[] = {
    {"3", false}, {"4", true, {{"gpub_ssn", "gpub"}, {"gen_char", "mod_char"}, {"c_aggr_pfd", "c_pfd"}}},
    {"5", true},  {"6.0", true},
    {"6", true},  {"7", true, {}, false},
};

std::set<std::string> expectedLines(const fs::path& source, const fs::path& target, const Road& road) {
  const auto inTarget = dataCounts(target);
  std::set<std::string> lines;
  for (const auto& [table, rows] : dataCounts(source)) {
    if (rows == 0) continue;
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
