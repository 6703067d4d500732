#include "common/message_pump.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTimer>
#include <chrono>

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

  // A queue with only a timer far in the future returns at once.
  QTimer::singleShot(60000, [&] { ++delivered; });
  const auto start = std::chrono::steady_clock::now();
  DoEvents();
  YieldMessageLoop(&app);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  EXPECT_EQ(delivered, 2);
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
