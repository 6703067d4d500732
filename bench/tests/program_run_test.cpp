/*
 * Checks that fastestOf keeps the lowest seconds among the rounds but the highest memory and bytes
 * written. It also keeps the status and errors of the first failing round, and an empty list
 * yields status -1. The round helper sets bytesDirtied equal to bytesWritten.
 */
#include "bench/program_run.h"

#include <gtest/gtest.h>

namespace kx::bench {
namespace {

ProgramResult round(double seconds, int status, std::int64_t rssKb, std::int64_t written,
                    const std::string& errors = "") {
  ProgramResult r;
  r.seconds = seconds;
  r.status = status;
  r.peakRssKb = rssKb;
  r.bytesWritten = written;
  r.bytesDirtied = written;
  r.errors = errors;
  return r;
}

TEST(FastestOfTest, TakesTheFastestTimeButHidesNoRoundsFailureOrExcess) {
  // A slow round used the most memory and wrote the most; a later one failed.
  const ProgramResult out =
      fastestOf({round(25.0, 0, 52000, 1500), round(19.0, 0, 48000, 1400),
                 round(21.0, 3, 47000, 1300, "no room"), round(22.0, 5, 1, 1, "later")});
  EXPECT_DOUBLE_EQ(out.seconds, 19.0);
  EXPECT_EQ(out.peakRssKb, 52000);
  EXPECT_EQ(out.bytesWritten, 1500);
  // The status is 3, from the earlier failing round, not 5 from the later one.
  EXPECT_EQ(out.status, 3);
  EXPECT_EQ(out.errors, "no room");

  const ProgramResult clean = fastestOf({round(9.0, 0, 40000, 10), round(8.0, 0, 41000, 10)});
  EXPECT_DOUBLE_EQ(clean.seconds, 8.0);
  EXPECT_EQ(clean.status, 0);
  EXPECT_EQ(fastestOf({}).status, -1);
}

}  // namespace
}  // namespace kx::bench
