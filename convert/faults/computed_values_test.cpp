// Values a conversion computes with that are no numbers it can take. The
// orbit height of a version-6 source is rounded to two decimals and the
// energy dispersal of a version-4 source becomes a frequency deviation; a
// SQLite source may hold text in those columns, or a number too large for
// the computation, an infinity, or a blob. Each stops the copy of its table
// (text and blobs with a type mismatch, in either column), and the failure
// names the table, the row's key and the value (a blob in hex).

#include <gtest/gtest.h>

#include "batch_run.h"
#include "kx/comma_locale.h"
#include "kx/sqlite_file.h"

namespace kx::test {
namespace {

namespace fs = std::filesystem;

struct Case {
  const char* name;
  const char* version;  // the source's layout
  const char* table;
  const char* column;
  const char* keys;       // the key columns, as the lines name them
  const char* value;      // SQL literal put into the first row's column
  const char* condition;  // limiting condition ("" for none)
  int status;
  const char* flag;  // the history row's flag
  // The line naming the row, the row's key put in for {row}; "" when nothing
  // is to be said.
  const char* line;
  bool failure;  // the line is one of the failed tables (on standard error too)
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

const Case kCases[] = {
    // Text, also text that begins with a number, and a blob: a type
    // mismatch, whichever column the conversion computes with.
    {"orbit_text", "6", "orbit", "op_ht", "ntc_id,orb_id", "'abc'", "", 1, "X",
     "=> orbit: op_ht of the row {row} is not a number ('abc');", true},
    {"orbit_text_with_a_number_first", "6", "orbit", "op_ht", "ntc_id,orb_id", "'12.5x'", "", 1, "X",
     "=> orbit: op_ht of the row {row} is not a number ('12.5x');", true},
    {"orbit_empty_text", "6", "orbit", "op_ht", "ntc_id,orb_id", "''", "", 1, "X",
     "=> orbit: op_ht of the row {row} is not a number ('');", true},
    {"dispersal_empty_text", "4", "gen_char", "nrgy_dsp", "grp_id,seq_emiss", "''", "", 1, "X",
     "=> gen_char: nrgy_dsp of the row {row} is not a number ('');", true},
    {"orbit_too_large", "6", "orbit", "op_ht", "ntc_id,orb_id", "1e300", "", 1, "X",
     "=> orbit: op_ht of the row {row} is too large to convert (1E+300);", true},
    {"orbit_too_large_not_selected", "6", "orbit", "op_ht", "ntc_id,orb_id", "1e300",
     "select * from com_el where ntc_id <> {first}", 0, "Y", "", false},
    {"dispersal_text", "4", "gen_char", "nrgy_dsp", "grp_id,seq_emiss", "'n/a'", "", 1, "X",
     "=> gen_char: nrgy_dsp of the row {row} is not a number ('n/a');", true},
    // Infinities and blobs: the value as the source holds it, a blob in hex.
    {"orbit_infinite", "6", "orbit", "op_ht", "ntc_id,orb_id", "9e999", "", 1, "X",
     "=> orbit: op_ht of the row {row} is too large to convert (INF);", true},
    {"orbit_blob", "6", "orbit", "op_ht", "ntc_id,orb_id", "x'0102ff'", "", 1, "X",
     "=> orbit: op_ht of the row {row} is not a number (X'0102FF');", true},
    {"orbit_empty_blob", "6", "orbit", "op_ht", "ntc_id,orb_id", "x''", "", 1, "X",
     "=> orbit: op_ht of the row {row} is not a number (X'');", true},
    {"dispersal_infinite", "4", "gen_char", "nrgy_dsp", "grp_id,seq_emiss", "9e999", "", 1, "X",
     "=> gen_char: nrgy_dsp of the row {row} is too large to convert (INF);", true},
    {"dispersal_negative_infinite", "4", "gen_char", "nrgy_dsp", "grp_id,seq_emiss", "-9e999", "", 1, "X",
     "=> gen_char: nrgy_dsp of the row {row} is too large to convert (-INF);", true},
    {"dispersal_infinite_not_selected", "4", "gen_char", "nrgy_dsp", "grp_id,seq_emiss", "9e999",
     "select * from com_el where ntc_id <> {first}", 0, "Y", "", false},
    {"dispersal_blob", "4", "gen_char", "nrgy_dsp", "grp_id,seq_emiss", "x'0102'", "", 1, "X",
     "=> gen_char: nrgy_dsp of the row {row} is not a number (X'0102');", true},
};

std::string replaced(std::string text, const std::string& from, const std::string& to) {
  if (const auto pos = text.find(from); pos != std::string::npos) text.replace(pos, from.size(), to);
  return text;
}

// Converts a source holding the case's value and checks what the run says
// of it; the run in the environment given.
void expectNamed(const Case& c, const std::vector<std::pair<std::string, std::string>>& environment = {}) {
  BatchScratch scratch;
  for (const auto& [name, value] : environment) scratch.setEnv(name, value);
  const auto source = scratch.generated("source.mdb", c.version, 30, 5);
  const std::string keys = c.keys;
  const std::string firstKey = keys.substr(0, keys.find(','));
  const std::string secondKey = keys.substr(keys.find(',') + 1);
  // The row of the first notice or group.
  const auto row = sqliteRows(source, "select " + firstKey + ", " + secondKey + " from " + c.table +
                                          " order by " + firstKey + ", " + secondKey + " limit 1");
  ASSERT_EQ(row.size(), 1u) << c.name;
  const std::string first = row[0].substr(0, row[0].find('|'));
  const std::string second = row[0].substr(row[0].find('|') + 1);
  sqliteExec(source, "update " + std::string(c.table) + " set " + c.column + " = " + c.value + " where " +
                         firstKey + " = " + first + " and " + secondKey + " = " + second);
  const auto target = scratch.data("target.mdb");
  std::string firstNotice = first;
  if (firstKey == "grp_id")
    firstNotice = sqliteRows(source, "select ntc_id from grp where grp_id = " + first).at(0);

  const auto run = scratch.convert(source, target, replaced(c.condition, "{first}", firstNotice));

  SCOPED_TRACE(c.name);
  EXPECT_EQ(run.status, c.status) << run.errors;
  EXPECT_EQ(historyFlags(target), c.flag);
  const std::string log = TempEnv::readFile(fs::path(target).replace_extension(".log"));
  const std::string rowText = firstKey + "=" + first + ", " + secondKey + "=" + second;
  if (std::string(c.line).empty()) {
    EXPECT_EQ(log.find(std::string(" of the row ")), std::string::npos) << log;
    EXPECT_EQ(run.errors.find(std::string(" of the row ")), std::string::npos) << run.errors;
    return;
  }
  const std::string line = replaced(c.line, "{row}", rowText);
  EXPECT_NE(log.find(line + "\r\n"), std::string::npos) << line << "\n" << log;
  if (c.failure) {
    EXPECT_NE(run.errors.find("\n" + line + "\n"), std::string::npos) << line << "\n" << run.errors;
  }
}

class ComputedValue : public testing::TestWithParam<Case> {};

TEST_P(ComputedValue, IsNamedWithItsTableKeyAndValue) { expectNamed(GetParam()); }

// A run in a locale that writes a decimal comma names the same rows with the
// same words: the query that looks for them and the values it shows are
// written with a point.
TEST(ComputedValueInACommaDecimalLocale, IsNamedAsInC) {
  const CommaDecimalLocale comma;
  ASSERT_TRUE(comma.active()) << comma.problem();
  for (const Case& c : kCases) {
    const std::string name = c.name;
    if (name == "orbit_text" || name == "orbit_too_large" || name == "orbit_infinite" ||
        name == "dispersal_text")
      expectNamed(c, comma.environment());
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, ComputedValue, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace kx::test
