// The freeze probe: loaded into the desktop program with LD_PRELOAD, it asks
// the program's event loop for a tick every 10 ms and records how long the
// loop went without one. A gap is time in which the windows could not
// repaint, move or take a click. When the program ends it writes what it
// found to the file named by KX_FREEZE_REPORT (standard error without it):
// the longest gap, the longest while each transfer window was open, and every
// gap over KX_FREEZE_LIMIT_MS (250 ms by default), each with the thread's own
// processor time in it (a gap much longer than that time is the machine's
// load, not the program's work) and what the transfer window showed before
// and after it.
//
//   LD_PRELOAD=build/bench/libkx_freeze_probe.so KX_FREEZE_REPORT=probe.txt build/convert/kestrin ...
//
// scripts/freeze-probe.sh runs the program this way on generated sources.

#include <QApplication>
#include <QLabel>
#include <QObject>
#include <QTimer>
#include <QWidget>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double threadCpuMs() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return ts.tv_sec * 1000.0 + ts.tv_nsec / 1e6;
}

// What a transfer window shows: its title and its message line.
struct Showing {
  std::string window;  // empty: no transfer window is open
  std::string message;
};

Showing showingNow() {
  for (QWidget* top : QApplication::topLevelWidgets()) {
    auto* message = top->findChild<QLabel*>("VariableText");
    if (!message) continue;
    std::string text = message->text().simplified().toStdString();
    if (text.size() > 90) text = text.substr(0, 87) + "...";
    const QWidget* window = message->window();
    const QString name =
        window->objectName().isEmpty() ? window->metaObject()->className() : window->objectName();
    return {name.toStdString() + " " + window->windowTitle().toStdString(), text};
  }
  return {};
}

struct Gap {
  double wallMs = 0;
  double cpuMs = 0;
  Showing before;
  Showing after;
};

class FreezeProbe final : public QObject {
 public:
  FreezeProbe() {
    if (const char* limit = std::getenv("KX_FREEZE_LIMIT_MS"); limit && *limit) m_limitMs = std::atof(limit);
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(10);
    connect(&m_timer, &QTimer::timeout, this, [this] { tick(); });
    m_started = m_last = Clock::now();
    m_lastCpu = threadCpuMs();
    m_timer.start();
  }

  void report() const {
    const char* path = std::getenv("KX_FREEZE_REPORT");
    FILE* out = path && *path ? std::fopen(path, "a") : stderr;
    if (!out) out = stderr;
    const double seconds = std::chrono::duration<double>(Clock::now() - m_started).count();
    std::fprintf(out, "freeze probe: %d ticks in %.1f s; limit %.0f ms\n", m_ticks, seconds, m_limitMs);
    print(out, "longest gap", m_longest);
    for (const auto& [window, gap] : m_longestByWindow) print(out, "longest in \"" + window + "\"", gap);
    std::fprintf(out, "gaps over the limit: %zu\n", m_overLimit.size());
    for (const auto& gap : m_overLimit) print(out, "  over", gap);
    if (out != stderr) std::fclose(out);
  }

 private:
  static void print(FILE* out, const std::string& what, const Gap& gap) {
    const std::string& window = gap.after.window.empty() ? gap.before.window : gap.after.window;
    std::fprintf(out, "%s: %.0f ms (thread cpu %.0f ms) in \"%s\": \"%s\" -> \"%s\"\n", what.c_str(),
                 gap.wallMs, gap.cpuMs, window.empty() ? "(no transfer window)" : window.c_str(),
                 gap.before.message.c_str(), gap.after.message.c_str());
  }

  void tick() {
    const auto now = Clock::now();
    const double cpu = threadCpuMs();
    Gap gap{std::chrono::duration<double, std::milli>(now - m_last).count(), cpu - m_lastCpu, m_showing,
            showingNow()};
    ++m_ticks;
    if (gap.wallMs > m_longest.wallMs) m_longest = gap;
    const std::string& window = !gap.after.window.empty() ? gap.after.window : gap.before.window;
    if (!window.empty() && gap.wallMs > m_longestByWindow[window].wallMs) m_longestByWindow[window] = gap;
    if (gap.wallMs > m_limitMs) m_overLimit.push_back(gap);
    m_showing = gap.after;
    m_last = Clock::now();
    m_lastCpu = threadCpuMs();
  }

  QTimer m_timer;
  double m_limitMs = 250;
  int m_ticks = 0;
  Clock::time_point m_started;
  Clock::time_point m_last;
  double m_lastCpu = 0;
  Showing m_showing;
  Gap m_longest;
  std::map<std::string, Gap> m_longestByWindow;
  std::vector<Gap> m_overLimit;
};

FreezeProbe* g_probe = nullptr;

void endProbe() {
  if (!g_probe) return;
  g_probe->report();
  delete g_probe;
  g_probe = nullptr;
}

// Runs when the application object is made; the probe starts with the event
// loop's first turn (a timer needs the loop's dispatcher).
void startProbe() {
  QMetaObject::invokeMethod(
      QCoreApplication::instance(),
      [] {
        if (g_probe) return;
        g_probe = new FreezeProbe;
        qAddPostRoutine(endProbe);
      },
      Qt::QueuedConnection);
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(startProbe)
