/*
 * Reads pipe-separated reference lists into ReferenceRows and derives fixed reference data from
 * them. builtInReferenceRows parses each built-in source once into a static vector, and the
 * by-name overload searches that vector. referenceRowsFrom copies it and replaces a table wherever
 * the folder holds a file of the same name. referenceAntennaTypes builds its types once from the
 * built-in ant_type rows, keeping their text in a static store so the types' character pointers
 * stay valid. The antenna conversions and the weekly issue numbers and dates are constants served
 * as they stand.
 */
#include "layout/reference_data.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <deque>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "catalogue_data.h"

namespace kx::layout {

namespace {

constexpr auto none = std::nullopt;

// Old antenna descriptions and what they become; one recodes a pattern to
// another name, one gives a pattern to antennas that had none.
const AntennaConversion kConversions[] = {
    {"E", "E", "ES-OLD-29", 29.0, 25.0, none, none, none, "ES-REF-29", 29.0, 25.0, none, none, none},
    {"E", "R", "ES-OLD-29", 29.0, 25.0, none, none, none, "ES-REF-29", 29.0, 25.0, none, none, none},
    {"E", "E", nullptr, none, none, none, none, none, "ES-GEN-32", 32.0, 25.0, 10.0, none, 1.0},
    {"E", "R", "ES-OLD-32", 32.0, 25.0, 10.0, none, 1.0, "ES-GEN-32", 32.0, 25.0, 10.0, none, 1.0},
    {"S", "E", "SB-OLD-01", none, none, none, none, none, "SB-REF-01", none, none, none, none, none},
    {"S", "R", "SB-OLD-01", none, none, none, none, none, "SB-REF-01", none, none, none, none, none},
    {"S", "E", "SB-OLD-BSS", 3.0, none, none, none, none, "SB-BSS-01", 3.0, none, none, none, none},
};

// Issue numbers run from 2400 to 2919 inclusive; issue 2400 falls on kFirstQoltDate, and each
// later number is seven days on.
constexpr int kFirstQolt = 2400;
constexpr int kQoltCount = 520;  // ten years of weekly issues
constexpr std::chrono::year_month_day kFirstQoltDate{std::chrono::year{1999}, std::chrono::January,
                                                     std::chrono::day{5}};

// Splits at every bar and keeps empty fields, so "a| b ||" gives "a", "b", "", "" and a line
// without a bar gives one value; each value then loses trailing blanks, tabs and carriage returns
// and leading blanks and tabs.
std::vector<std::string> splitValues(std::string_view line) {
  std::vector<std::string> values;
  std::size_t from = 0;
  while (true) {
    const auto bar = line.find('|', from);
    values.emplace_back(
        line.substr(from, bar == std::string_view::npos ? std::string_view::npos : bar - from));
    if (bar == std::string_view::npos) break;
    from = bar + 1;
  }
  for (auto& v : values) {
    while (!v.empty() && (v.back() == ' ' || v.back() == '\t' || v.back() == '\r')) v.pop_back();
    while (!v.empty() && (v.front() == ' ' || v.front() == '\t')) v.erase(v.begin());
  }
  return values;
}

// An empty cell gives no value; any other text goes through std::stod, which throws on text that
// does not start with a number.
std::optional<double> number(const ReferenceRows& rows, std::size_t row, std::string_view column) {
  const auto v = rows.value(row, column);
  if (!v) return std::nullopt;
  return std::stod(*v);
}

// Text kept alive for the antenna types' pointers.
const char* kept(const std::optional<std::string>& v) {
  // A deque keeps earlier strings in place when it grows, so every pointer returned stays valid
  // for the program's life, where a vector could move them; each call appends and nothing is
  // removed.
  static std::deque<std::string> store;
  if (!v) return nullptr;
  return store.emplace_back(*v).c_str();
}

// Only the built-in ant_type rows are read, not an installation's lists. The values follow the
// member order of AntennaType; a column absent from the rows makes value throw, and pattern_id is
// parsed by std::stoi.
std::vector<AntennaType> antennaTypesFromRows() {
  const ReferenceRows& rows = builtInReferenceRows("ant_type");
  std::vector<AntennaType> types;
  for (std::size_t r = 0; r < rows.rows.size(); ++r) {
    types.push_back({std::stoi(*rows.value(r, "pattern_id")), kept(rows.value(r, "f_ant_type")),
                     kept(rows.value(r, "f_sub_type")), kept(rows.value(r, "emi_rcp")),
                     kept(rows.value(r, "pattern")), number(rows, r, "coefa"), number(rows, r, "coefb"),
                     number(rows, r, "coefc"), number(rows, r, "coefd"), number(rows, r, "phi1"),
                     kept(rows.value(r, "f_ant_new")), kept(rows.value(r, "apl_name"))});
  }
  return types;
}

}  // namespace

// Finds the column by a linear search of the header, with the first match winning; an unknown
// column throws invalid_argument naming the table, and a row out of range throws from at.
std::optional<std::string> ReferenceRows::value(std::size_t row, std::string_view column) const {
  for (std::size_t c = 0; c < columns.size(); ++c)
    if (columns[c] == column) return rows.at(row).at(c);
  throw std::invalid_argument("the reference rows of " + table + " have no column " + std::string(column));
}

ReferenceRows parseReferenceRows(std::string table, std::string_view text) {
  ReferenceRows out;
  out.table = std::move(table);
  std::istringstream in{std::string(text)};
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    // Without this, a line holding only a carriage return would not count as blank.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.find_first_not_of(" \t") == std::string::npos || line[line.find_first_not_of(" \t")] == '#')
      continue;
    auto values = splitValues(line);
    if (out.columns.empty()) {
      out.columns = std::move(values);
      continue;
    }
    if (values.size() != out.columns.size())
      throw std::invalid_argument("reference rows of " + out.table + ", line " + std::to_string(number) +
                                  ": " + std::to_string(values.size()) + " values for " +
                                  std::to_string(out.columns.size()) + " columns");
    std::vector<std::optional<std::string>> row;
    for (auto& v : values) row.push_back(v.empty() ? std::nullopt : std::optional<std::string>(std::move(v)));
    out.rows.push_back(std::move(row));
  }
  // A source with only comments or blank lines has no header and is refused; a header with no rows
  // gives an empty table.
  if (out.columns.empty()) throw std::invalid_argument("reference rows of " + out.table + ": no column line");
  return out;
}

const std::vector<ReferenceRows>& builtInReferenceRows() {
  // Parsed on the first call only, so a fault in the built-in text throws from that call.
  static const std::vector<ReferenceRows> rows = [] {
    std::vector<ReferenceRows> all;
    for (const auto& source : detail::builtInRowSources())
      all.push_back(parseReferenceRows(source.name, source.text));
    return all;
  }();
  return rows;
}

const ReferenceRows& builtInReferenceRows(std::string_view table) {
  for (const auto& rows : builtInReferenceRows())
    if (rows.table == table) return rows;
  throw std::invalid_argument("no reference rows for " + std::string(table));
}

std::vector<ReferenceRows> referenceRowsFrom(const std::filesystem::path& folder) {
  // Starting from a copy of the built-ins leaves each table without a file as shipped.
  std::vector<ReferenceRows> all = builtInReferenceRows();
  // A mistyped folder or file name would otherwise install the shipped lists
  // in place of the regulator's without a word.
  std::error_code ec;
  if (!std::filesystem::is_directory(folder, ec))
    throw std::invalid_argument("the folder of reference lists " + folder.string() + " does not exist");
  std::string tables;
  for (const auto& rows : all) tables += (tables.empty() ? "" : ", ") + rows.table;
  // Only .rows files are checked, and each must be named after a known table, so a misspelt list
  // is refused rather than ignored.
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.path().extension() != ".rows") continue;
    const auto named = entry.path().stem().string();
    if (std::none_of(all.begin(), all.end(), [&](const ReferenceRows& rows) { return rows.table == named; }))
      throw std::invalid_argument("the reference list " + entry.path().string() +
                                  " names no reference table (the tables are " + tables + ")");
  }
  for (auto& rows : all) {
    const auto file = folder / (rows.table + ".rows");
    if (!std::filesystem::exists(file)) continue;
    // Read in binary so the text reaches the parser unchanged; the file's header replaces the
    // built-in columns along with the rows.
    std::ifstream in(file, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + file.string());
    std::ostringstream text;
    text << in.rdbuf();
    rows = parseReferenceRows(rows.table, text.str());
  }
  return all;
}

std::span<const AntennaType> referenceAntennaTypes() {
  static const std::vector<AntennaType> types = antennaTypesFromRows();
  return types;
}
std::span<const AntennaConversion> referenceAntennaConversions() { return kConversions; }

int firstQoltNumber() { return kFirstQolt; }
int qoltIssueCount() { return kQoltCount; }

// The day is the first issue's date plus seven days per issue: 2401 gives 1999-01-05 plus 7 days,
// 1999-01-12 00:00:00. Numbers outside the issue range give no value.
std::optional<std::string> qoltDate(int qoltNumber) {
  if (qoltNumber < kFirstQolt || qoltNumber >= kFirstQolt + kQoltCount) return std::nullopt;
  std::chrono::sys_days day =
      std::chrono::sys_days(kFirstQoltDate) + std::chrono::days(7 * (qoltNumber - kFirstQolt));
  std::chrono::year_month_day ymd(day);
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02u-%02u 00:00:00", static_cast<int>(ymd.year()),
                static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()));
  return text;
}

}  // namespace kx::layout
