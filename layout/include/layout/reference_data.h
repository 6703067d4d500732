#pragma once
// The contents of the reference database: publication dates of the weekly
// QOLT issues and the antenna types with the conversions of old antenna
// descriptions to them. The fixtures use the same rows so that their antennas
// reach both the types that convert and those that do not.

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kx::layout {

// The rows of one reference table, as the project ships them in
// layout/data/rows/<table>.rows or as an installation replaces them. Format:
// '#' starts a comment line; the first other line names the columns,
// separated by '|'; every further line is a row of as many values; an empty
// value is NULL.
struct ReferenceRows {
  std::string table;
  std::vector<std::string> columns;
  std::vector<std::vector<std::optional<std::string>>> rows;

  // The value of a column in a row; nullopt for NULL; throws for a column the
  // file does not have.
  std::optional<std::string> value(std::size_t row, std::string_view column) const;
};

// Parses a .rows text; throws std::invalid_argument naming the table and the
// line for a row whose number of values differs from the header's.
ReferenceRows parseReferenceRows(std::string table, std::string_view text);

// The reference tables the generator writes into every container whose
// layout has them: satsys, sat_sys_provn and ant_type.
const std::vector<ReferenceRows>& builtInReferenceRows();
// One of them by table name; throws std::invalid_argument for another name.
const ReferenceRows& builtInReferenceRows(std::string_view table);
// The built-in rows with each table replaced by <folder>/<table>.rows where
// such a file exists (an installation's own lists). Throws
// std::invalid_argument for a folder that does not exist and for a .rows
// file whose name is no reference table.
std::vector<ReferenceRows> referenceRowsFrom(const std::filesystem::path& folder);

struct AntennaType {
  int patternId;
  const char* antType;  // f_ant_type: E earth station, S space station, R receiving only
  const char* subType;  // f_sub_type; nullptr for none
  const char* emiRcp;
  const char* pattern;  // nullptr for none
  std::optional<double> coefa, coefb, coefc, coefd, phi1;
  const char* antNew;
  const char* aplName;
};

struct AntennaConversion {
  const char* inAntType;
  const char* inEmiRcp;
  const char* inPattern;  // nullptr: an antenna without a pattern name
  std::optional<double> inCoefa, inCoefb, inCoefc, inCoefd, inPhi1;
  const char* pattern;
  std::optional<double> coefa, coefb, coefc, coefd, phi1;
};

std::span<const AntennaType> referenceAntennaTypes();
std::span<const AntennaConversion> referenceAntennaConversions();

// QOLT issue numbers firstQoltNumber() .. firstQoltNumber() + qoltIssueCount() - 1,
// one a week from the first issue's date.
int firstQoltNumber();
int qoltIssueCount();
// "yyyy-mm-dd 00:00:00" of an issue; nullopt outside the range.
std::optional<std::string> qoltDate(int qoltNumber);

}  // namespace kx::layout
