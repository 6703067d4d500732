// A test program with one passing and one skipped test, one that fails
// when KX_PROBE_FAILS is set and one that aborts the program when
// KX_PROBE_ABORTS is set, run only by the check of how a plain run reports
// the tests its whole runs skip or fail and the whole runs that end without
// their results (scripts/skip-report-check.sh); it is no test of the suite
// itself.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

TEST(SkipProbe, Passes) { SUCCEED(); }

TEST(SkipProbe, IsSkipped) { GTEST_SKIP() << "the probe's reason: \"quoted\" & <marked>; with a semicolon"; }

TEST(SkipProbe, FailsWhenAsked) {
  if (std::getenv("KX_PROBE_FAILS"))
    ADD_FAILURE() << "the probe's failure: \"quoted\" & <marked>; with a semicolon\nits second line";
}

TEST(SkipProbe, AbortsWhenAsked) {
  if (std::getenv("KX_PROBE_ABORTS")) {
    std::printf("the probe's last words; with a semicolon\n");
    std::fflush(stdout);
    std::abort();
  }
}
