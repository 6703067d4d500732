// A test program with one passing and one skipped test, run only by the
// check of how a plain run reports the tests its whole runs skip
// (scripts/skip-report-check.sh); it is no test of the suite itself.
#include <gtest/gtest.h>

TEST(SkipProbe, Passes) { SUCCEED(); }

TEST(SkipProbe, IsSkipped) { GTEST_SKIP() << "the probe's reason: \"quoted\" & <marked>; with a semicolon"; }
