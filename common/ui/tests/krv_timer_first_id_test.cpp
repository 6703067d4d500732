/*
 * Holds only when these are the first KRVTimer objects created in the process, numbering from
 * 2032.
 */
#include <gtest/gtest.h>

#include "common/krv_timer.h"

namespace kx {
namespace {

TEST(KRVTimerFirstId, TheFirstTimerOfAProcessHasId2032) {
  KRVTimer first(nullptr);
  KRVTimer second(nullptr);
  EXPECT_EQ(first.Id(), 2032);
  EXPECT_EQ(second.Id(), 2033);
}

}  // namespace
}  // namespace kx
