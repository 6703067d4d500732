#include "common/message_pump.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTimer>
#include <chrono>

#include "kx/safety_stop.h"

namespace kx {
namespace {

TEST(MessagePump, DrainsWaitingEventsAndNeverWaits) {
  // Without an application there is nothing to drain.
  DoEvents();

  int argc = 1;
  char name[] = "test";
  char* argv[] = {name, nullptr};
  QCoreApplication app(argc, argv);

  int delivered = 0;
  QTimer::singleShot(0, [&] { ++delivered; });
  QMetaObject::invokeMethod(
      &app, [&] { ++delivered; }, Qt::QueuedConnection);
  DoEvents();
  EXPECT_EQ(delivered, 2);

  // A queue with only a timer far in the future returns at once: a pump that
  // waited for the timer, set at the safety stop, would deliver it.
  QTimer::singleShot(test::kSafetyStop, [&] { ++delivered; });
  DoEvents();
  YieldMessageLoop(&app);
  EXPECT_EQ(delivered, 2) << "the pump waited for a timer set at the safety stop";
}

TEST(MessagePump, TestPumpActsWhileTheWorkRunsAndIsRestored) {
  bool cancelled = false;
  int drains = 0;
  std::vector<QObject*> windows;
  QObject window;
  {
    ScopedMessagePump pump([&](QObject* w) {
      windows.push_back(w);
      if (++drains == 3) cancelled = true;
    });
    int steps = 0;
    while (!cancelled && steps < 10) {
      ++steps;
      YieldMessageLoop(steps == 1 ? &window : nullptr);
    }
    EXPECT_EQ(steps, 3);
  }
  EXPECT_EQ(windows, (std::vector<QObject*>{&window, nullptr, nullptr}));
  DoEvents();  // the default pump again: no more calls recorded
  EXPECT_EQ(drains, 3);
}

}  // namespace
}  // namespace kx
