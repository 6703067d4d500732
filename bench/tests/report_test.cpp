// The summary's goal lines: a goal set at 100,000 notices is judged only in a
// run of that size or more.
#include "bench/report.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>

namespace kx::bench {
namespace {

using ::testing::AllOf;
using ::testing::HasSubstr;
using ::testing::Not;

// The summary's line that starts with `start`.
std::string lineOf(const std::string& summary, const std::string& start) {
  std::istringstream lines(summary);
  for (std::string line; std::getline(lines, line);)
    if (line.rfind(start, 0) == 0) return line;
  return "<no line " + start + ">";
}

TEST(BenchSummary, GoalsSetAtAHundredThousandNoticesAreJudgedOnlyFromThere) {
  struct Case {
    int notices;
    double convertSeconds;  // against a limit of 1 s
    double importSeconds;   // against 1 s of converting the working copy
    const char* ratioVerdict;
    const char* shareVerdict;
  };
  const std::string notApplied = "the goal is set at 100000 notices and does not apply at ";
  for (const Case& c :
       {Case{2000, 5.0, 3.0, "does not apply at 2000", "does not apply at 2000"},
        Case{2000, 2.0, 0.5, "does not apply at 2000", "does not apply at 2000"},
        Case{100000, 5.0, 3.0, "NOT met", "NOT met"}, Case{100000, 2.0, 0.5, "x, met", "%, met"},
        Case{300000, 2.0, 3.0, "x, met", "NOT met"}}) {
    SCOPED_TRACE(std::to_string(c.notices) + " notices, " + std::to_string(c.convertSeconds) + " s");
    SizeRun run;
    run.notices = c.notices;
    run.engine.completed = true;
    run.engine.seconds = c.convertSeconds;
    run.limit.seconds = 1.0;
    run.importSeconds = c.importSeconds;
    run.fromWorkingCopy.seconds = 1.0;
    std::ostringstream out;
    printSummary(out, {run});
    const std::string ratio = lineOf(out.str(), "goal: conversion of ");
    const std::string share = lineOf(out.str(), "goal: reading an Access source of ");
    EXPECT_THAT(ratio, HasSubstr(c.ratioVerdict));
    EXPECT_THAT(share, HasSubstr(c.shareVerdict));
    if (c.notices < 100000) {
      EXPECT_THAT(ratio, AllOf(HasSubstr(notApplied), Not(HasSubstr("met"))));
      EXPECT_THAT(share, AllOf(HasSubstr(notApplied), Not(HasSubstr("met"))));
    }
  }
}

}  // namespace
}  // namespace kx::bench
