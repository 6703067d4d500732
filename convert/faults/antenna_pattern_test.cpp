// The pattern numbers a version-4 conversion gives the space beams and the
// associated earth stations. A number is stored only where the lookup in the
// reference pattern list found the row's pattern; every row it did not find
// is listed in the log and keeps no number, whatever the source column that
// seeded the lookup's work column held.
//
// Independent of the engine's lookups: a row whose pattern code is neither
// an entry of the reference list nor a code the conversion list replaces
// cannot be found, so it must be listed and keep no number.

#include <gtest/gtest.h>

#include <set>
#include <span>

#include "batch_run.h"
#include "kx/sqlite_file.h"
#include "layout/fixture_builder.h"
#include "layout/reference_data.h"

namespace kx::test {
namespace {

namespace fs = std::filesystem;

// Codes a lookup can find, directly or once the conversion list replaced them.
std::set<std::string> knownCodes() {
  std::set<std::string> codes;
  for (const auto& t : layout::referenceAntennaTypes())
    if (t.pattern) codes.insert(t.pattern);
  for (const auto& c : layout::referenceAntennaConversions())
    if (c.inPattern) codes.insert(c.inPattern);
  return codes;
}

std::string padded(std::string code) {
  code.resize(12, ' ');
  return code;
}

struct Objects {
  const char* table;        // the transferred table
  const char* seed;         // the source column the work column starts from
  const char* key;          // its key columns, as the log lists them
  const char* description;  // the heading of its list in the log
  const char* workTable;
};

const Objects kObjects[] = {
    {"s_beam", "diag_tcmd", "ntc_id, emi_rcp, beam_name", "Vivuv Beams", "convert_s_beam"},
    {"e_as_stn", "gain_lobe", "grp_id, seq_no, stn_name", "Associated Earth Stns", "convert_e_as_stn"},
};

void PrintTo(const Objects& objects, std::ostream* out) { *out << objects.table; }

// The lines of the log's list of unconverted rows under the given heading.
std::set<std::string> listedRows(const std::string& log, const std::string& description) {
  std::set<std::string> rows;
  std::istringstream in(log);
  bool inList = false;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line == "*** Unable to convert the following antenna types for " + description + ":") {
      inList = true;
    } else if (inList && line.rfind("   - ", 0) == 0) {
      rows.insert(line);
    } else {
      inList = false;
    }
  }
  return rows;
}

class UnmatchedPattern : public testing::TestWithParam<Objects> {};

TEST_P(UnmatchedPattern, KeepsNoNumberAndIsListed) {
  const Objects& objects = GetParam();
  BatchScratch scratch;
  const auto source = scratch.generated("v4.mdb", "4", 80, 7);
  const std::string table = objects.table;
  const std::string seed = objects.seed;
  // Every row the lookup cannot find starts from a number of the reference
  // list (the space beams' from one of an earth-station pattern, and the
  // reverse), as a source may hold in that column.
  const std::string code = table == "s_beam" ? "SB-ODD-09" : "ES-ODD-77";
  const int referenceNumber = table == "s_beam" ? 6 : 8;
  sqliteExec(source, "update " + table + " set ant_type = '" + code +
                         "', coefa = 30, coefb = 20 where rowid in " + "(select rowid from " + table +
                         " where ant_type is not null limit 3)");
  sqliteExec(source, "update " + table + " set " + seed + " = " + std::to_string(referenceNumber) +
                         " where ant_type is not null or coefa is not null");
  const auto target = scratch.data("v6.mdb");

  const auto run = scratch.convert(source, target);
  ASSERT_EQ(run.status, 0) << run.errors;

  // The rows no lookup can find, counted from the source.
  const auto known = knownCodes();
  std::set<std::string> expectedListed;
  std::vector<std::string> unmatchedKeys;
  for (const auto& row : sqliteRows(source, "select ant_type, " + std::string(objects.key) + " from " +
                                                table + " where ant_type is not null")) {
    const auto bar = row.find('|');
    if (known.count(row.substr(0, bar)) != 0) continue;
    std::string keys = row.substr(bar + 1);
    unmatchedKeys.push_back(keys);
    std::string shown = keys;
    for (std::size_t pos = 0; (pos = shown.find('|', pos)) != std::string::npos;) shown.replace(pos, 1, ", ");
    if (table == "e_as_stn" && shown.size() >= 3 && shown.compare(shown.size() - 3, 3, ", ~") == 0)
      shown.resize(shown.size() - 1);  // a station without a name is listed with an empty one
    expectedListed.insert("   - " + padded(row.substr(0, bar)) + "(" + shown + ")");
  }
  ASSERT_GE(unmatchedKeys.size(), 3u);

  const std::string log = TempEnv::readFile(fs::path(target).replace_extension(".log"));
  const auto listed = listedRows(log, objects.description);
  for (const auto& line : expectedListed) EXPECT_EQ(listed.count(line), 1u) << line << "\n" << log;

  // None of them holds a number in the target.
  const std::string keyWhere = table == "s_beam"
                                   ? "ntc_id || '|' || emi_rcp || '|' || beam_name"
                                   : "grp_id || '|' || seq_no || '|' || coalesce(stn_name, '~')";
  for (const auto& keys : unmatchedKeys) {
    EXPECT_EQ(
        sqliteRows(target, "select pattern_id from " + table + " where " + keyWhere + " = '" + keys + "'"),
        std::vector<std::string>{"~"})
        << table << " " << keys;
  }
  // The work table keeps exactly the listed rows.
  EXPECT_EQ(
      static_cast<std::size_t>(sqliteCount(target, "select count(*) from " + std::string(objects.workTable))),
      listed.size());
}

INSTANTIATE_TEST_SUITE_P(Objects, UnmatchedPattern, testing::ValuesIn(kObjects),
                         [](const testing::TestParamInfo<Objects>& info) {
                           return std::string(info.param.table);
                         });

}  // namespace
}  // namespace kx::test
