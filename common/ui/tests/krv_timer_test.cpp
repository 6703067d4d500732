/*
 * Tests KRVTimer against a TickOwner that records the id of every timer event it gets. Ids count
 * up across all timers. Start needs an owner and a stopped timer. Ticks arrive as timer events
 * carrying the timer's Id. Changing the interval or the owner of a running timer keeps it running
 * on the new terms. The last test checks that a running timer left behind keeps ticking to its
 * owner until that owner is destroyed.
 */
#include "common/krv_timer.h"

#include <gtest/gtest.h>

#include <QTest>
#include <QTimerEvent>
#include <memory>

#include "kx/safety_stop.h"
#include "ui_test_support.h"

namespace kx {
namespace {

// A window that records the timer ids its dispatch receives.
class TickOwner : public QObject {
 public:
  // Filled in arrival order, so the first entry is the first tick.
  std::vector<int> ticks;

 protected:
  void timerEvent(QTimerEvent* event) override { ticks.push_back(event->timerId()); }
};

class KRVTimerTest : public testing::Test {
 protected:
  void SetUp() override { test::app(); }
};

TEST_F(KRVTimerTest, IdsAreConsecutiveWhateverTheOwner) {
  TickOwner a;
  KRVTimer first(&a);
  KRVTimer second(nullptr, 10);
  KRVTimer third(&a, 500);
  EXPECT_EQ(second.Id(), first.Id() + 1);
  EXPECT_EQ(third.Id(), first.Id() + 2);
  // Only a lower bound, since timers made earlier in the same process may have used lower ids.
  EXPECT_GE(first.Id(), 2032);
  // A timer built without an interval gets 1000 and starts stopped.
  EXPECT_EQ(first.Interval(), 1000);
  EXPECT_FALSE(first.Running());
}

TEST_F(KRVTimerTest, StartAndStopRules) {
  TickOwner owner;
  KRVTimer orphan(nullptr);
  // Without an owner there is nowhere to deliver ticks, so Start fails.
  EXPECT_FALSE(orphan.Start());
  EXPECT_FALSE(orphan.Running());

  KRVTimer timer(&owner, 10);
  // Stop returns the timer itself.
  EXPECT_EQ(&timer.Stop(), &timer);  // a stopped timer: nothing happens
  EXPECT_TRUE(timer.Start());
  EXPECT_FALSE(timer.Start());  // already running
  EXPECT_TRUE(timer.Running());
  EXPECT_EQ(timer.Interval(), 10);
  timer.Stop();
  EXPECT_FALSE(timer.Running());
  EXPECT_TRUE(timer.Start());
}

TEST_F(KRVTimerTest, TicksReachTheOwnersDispatchWithTheId) {
  TickOwner owner;
  KRVTimer timer(&owner, 5);
  KRVTimer idle(&owner, 5);  // never started: no ticks
  ASSERT_TRUE(timer.Start());
  EXPECT_TRUE(QTest::qWaitFor([&] { return owner.ticks.size() >= 2; }, kx::test::kSafetyStopMs))
      << kx::test::safetyStopped("what it waited for did not come");
  for (int id : owner.ticks) EXPECT_EQ(id, timer.Id());
  timer.Stop();
  const auto count = owner.ticks.size();
  // Eight periods of 5 ms, enough time for a late tick to show up.
  QTest::qWait(40);
  EXPECT_EQ(owner.ticks.size(), count);  // stopped, and the idle timer never ticked
}

TEST_F(KRVTimerTest, ChangingIntervalOrOwnerRestartsARunningTimer) {
  TickOwner a, b;
  KRVTimer timer(&a, 60000);
  timer.Interval(5);  // stopped: just stored
  EXPECT_FALSE(timer.Running());
  // Back to a long interval before starting, so no tick arrives before the changes below.
  timer.Interval(60000);
  ASSERT_TRUE(timer.Start());
  EXPECT_EQ(timer.Interval(500), 500);
  EXPECT_TRUE(timer.Running());
  EXPECT_EQ(timer.Interval(-1), 500);     // out of range: ignored
  // 70000 is above 65535.
  EXPECT_EQ(timer.Interval(70000), 500);  // does not fit 16 bits: ignored

  // A short interval on the running timer, so a tick comes quickly.
  timer.Interval(5);
  EXPECT_TRUE(QTest::qWaitFor([&] { return !a.ticks.empty(); }, kx::test::kSafetyStopMs))
      << kx::test::safetyStopped("what it waited for did not come");
  EXPECT_EQ(timer.Owner(nullptr), &a);  // not an object: ignored
  EXPECT_EQ(timer.Owner(&b), &b);
  EXPECT_TRUE(timer.Running());
  // Counted after the switch; a's count must then stay put while b receives ticks.
  const auto ticksOfA = a.ticks.size();
  EXPECT_TRUE(QTest::qWaitFor([&] { return !b.ticks.empty(); }, kx::test::kSafetyStopMs))
      << kx::test::safetyStopped("what it waited for did not come");
  EXPECT_EQ(a.ticks.size(), ticksOfA);  // the old owner hears no more
  EXPECT_EQ(b.ticks.front(), timer.Id());
}

TEST_F(KRVTimerTest, ADroppedRunningTimerTicksOnUntilItsOwnerGoes) {
  auto owner = std::make_unique<TickOwner>();
  int id = 0;
  {
    KRVTimer timer(owner.get(), 5);
    id = timer.Id();
    ASSERT_TRUE(timer.Start());
  }
  // Cleared after the timer object is gone, so any tick recorded now comes from the dropped timer.
  owner->ticks.clear();
  EXPECT_TRUE(QTest::qWaitFor([&] { return !owner->ticks.empty(); }, kx::test::kSafetyStopMs))
      << kx::test::safetyStopped("what it waited for did not come");
  EXPECT_EQ(owner->ticks.front(), id);
  owner.reset();  // the ticks end with the owner
  // Runs the event loop with the owner destroyed, so a tick still aimed at it would come during
  // this wait.
  QTest::qWait(20);
}

}  // namespace
}  // namespace kx
