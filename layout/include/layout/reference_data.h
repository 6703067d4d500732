#pragma once
// The contents of the reference database: publication dates of the weekly
// QOLT issues and the antenna types with the conversions of old antenna
// descriptions to them. The fixtures use the same rows so that their antennas
// reach both the types that convert and those that do not.

#include <optional>
#include <span>
#include <string>

namespace kx::layout {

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
