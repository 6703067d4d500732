#pragma once
// A program faked on the search path in place of the system's (an opener, a
// viewer) that marks each start of its own with a line in a file, then stays
// until the test releases it, and only then does what it was given: a test
// acts while the program is running by waiting for its mark, never for a
// span of the wall clock. Unreleased, a run goes on by itself only at the
// safety stop; once it has done what it was given, it marks its end. The
// files it reaches come whole in its environment, never as part of its
// text (header only).

#include <QObject>
#include <QTimer>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "kx/safety_stop.h"
#include "kx/temp_env.h"

namespace kx::test {

class HeldProgram {
 public:
  // `then`: the shell text the program runs once released ("exit 3").
  HeldProgram(TempEnv& env, const std::string& name, const std::string& then) : m_env(env) {
    constexpr int kLooks = static_cast<int>(std::chrono::seconds(kSafetyStop).count() * 20);
    env.fakeProgram(name,
                    "echo started >> \"$KX_HELD_MARKS\"\n"
                    "i=0\n"
                    "while [ ! -e \"$KX_HELD_RELEASE\" ] && [ $i -lt " +
                        std::to_string(kLooks) + " ]; do sleep 0.05; i=$((i+1)); done\n(\n" + then +
                        "\n)\nstatus=$?\necho ended >> \"$KX_HELD_ENDS\"\nexit $status\n");
    hold();
  }
  HeldProgram(const HeldProgram&) = delete;
  HeldProgram& operator=(const HeldProgram&) = delete;

  // Runs started from now on wait for the next release, and are counted
  // afresh. Runs started before keep what they were told: a run released
  // goes on, whatever comes after.
  void hold() {
    ++m_round;
    m_marks = m_env.root() / ("held-" + std::to_string(m_round) + "-started");
    m_release = m_env.root() / ("held-" + std::to_string(m_round) + "-released");
    m_ends = m_env.root() / ("held-" + std::to_string(m_round) + "-ended");
    m_env.setEnv("KX_HELD_MARKS", m_marks.string());
    m_env.setEnv("KX_HELD_ENDS", m_ends.string());
    m_env.setEnv("KX_HELD_RELEASE", m_release.string());
  }

  // Lets the runs of this round go on, those waiting and those to come.
  void release() const { std::ofstream{m_release}; }

  // How many runs of this round have started.
  int starts() const { return lines(m_marks); }
  // How many runs of this round have done what they were given.
  int ends() const { return lines(m_ends); }

  // Calls `act` once, from the event loop of `context`'s thread (a window's
  // own wait included), as soon as a run of this round has started. Nothing
  // is called once `context` is gone.
  void whenStarted(QObject* context, std::function<void()> act) const {
    auto* look = new QTimer(context);
    QObject::connect(look, &QTimer::timeout, context, [this, look, act = std::move(act)] {
      if (starts() == 0) return;
      look->stop();
      look->deleteLater();
      act();
    });
    look->start(10);
  }

 private:
  static int lines(const std::filesystem::path& file) {
    std::ifstream in(file);
    int count = 0;
    for (std::string line; std::getline(in, line);) ++count;
    return count;
  }

  TempEnv& m_env;
  int m_round = 0;
  std::filesystem::path m_marks;
  std::filesystem::path m_release;
  std::filesystem::path m_ends;
};

}  // namespace kx::test
