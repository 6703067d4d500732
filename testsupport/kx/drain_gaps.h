#pragma once
// Measures how long a window goes without letting its events run while a
// transfer works: the longest stretch between two drains, in the time the
// thread itself worked (so that a busy machine does not stretch it) and on
// the clock, with what the window showed when that stretch ended.
//
// Header only: the test programs that use it link the common foundation.

#include <time.h>

#include <chrono>
#include <functional>
#include <string>

#include "common/message_pump.h"

namespace kx::test {

class DrainGaps {
 public:
  // whereNow tells what the window shows (its message line) at a drain;
  // atDrain, when given, acts at every drain after the measure (a press of
  // a button "while the work runs").
  explicit DrainGaps(std::function<std::string()> whereNow, std::function<void()> atDrain = {})
      : m_whereNow(std::move(whereNow)),
        m_atDrain(std::move(atDrain)),
        m_pump([this](QObject*) { drained(); }) {
    restart();
  }

  // Measures from now on, as if nothing had been measured before.
  void restart() {
    m_lastCpu = cpuMs();
    m_lastWall = std::chrono::steady_clock::now();
    m_longestCpu = m_longestWall = 0;
    m_where.clear();
  }

  double longestCpuMs() const { return m_longestCpu; }
  double longestWallMs() const { return m_longestWall; }
  const std::string& longestWhere() const { return m_where; }
  int drains() const { return m_drains; }

 private:
  static double cpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1000.0 + ts.tv_nsec / 1e6;
  }

  void drained() {
    ++m_drains;
    const double cpu = cpuMs();
    const auto wall = std::chrono::steady_clock::now();
    const double wallMs = std::chrono::duration<double, std::milli>(wall - m_lastWall).count();
    if (cpu - m_lastCpu > m_longestCpu) {
      m_longestCpu = cpu - m_lastCpu;
      m_where = m_whereNow ? m_whereNow() : std::string();
    }
    if (wallMs > m_longestWall) m_longestWall = wallMs;
    m_lastCpu = cpu;
    m_lastWall = wall;
    if (m_atDrain) m_atDrain();
  }

  std::function<std::string()> m_whereNow;
  std::function<void()> m_atDrain;
  ScopedMessagePump m_pump;
  double m_lastCpu = 0;
  std::chrono::steady_clock::time_point m_lastWall;
  double m_longestCpu = 0;
  double m_longestWall = 0;
  std::string m_where;
  int m_drains = 0;
};

}  // namespace kx::test
