#include "platform/sql/progress.h"

#include <sqlite3.h>

#include <future>
#include <mutex>
#include <thread>

namespace kx::sql {

namespace {

// The database engine's instructions between two looks at the clock.
constexpr int kInstructionsPerLook = 2000;

ProgressHook g_hook;
// The thread that installed the hook: statements other threads run (work
// done aside on a connection of its own) never call it.
std::thread::id g_hookThread;
thread_local bool t_inside = false;
thread_local std::chrono::steady_clock::time_point t_lastCall{};

void callHookWhenDue() {
  if (!g_hook || t_inside || std::this_thread::get_id() != g_hookThread) return;
  const auto now = std::chrono::steady_clock::now();
  if (now - t_lastCall < kProgressInterval) return;
  t_inside = true;
  try {
    g_hook();
  } catch (...) {
    // Nothing may unwind through the database engine.
  }
  t_inside = false;
  t_lastCall = std::chrono::steady_clock::now();
}

int onProgress(void*) {
  callHookWhenDue();
  return 0;  // never interrupts the statement
}

// Runs for every connection the process's SQLite library opens, the
// driver's included (it shares the library).
int watchConnection(sqlite3* db, char**, const sqlite3_api_routines*) {
  sqlite3_progress_handler(db, kInstructionsPerLook, onProgress, nullptr);
  return SQLITE_OK;
}

}  // namespace

ProgressHook setProgressHook(ProgressHook hook) {
  ProgressHook previous = std::move(g_hook);
  g_hook = std::move(hook);
  g_hookThread = std::this_thread::get_id();
  t_lastCall = std::chrono::steady_clock::now();
  return previous;
}

bool insideProgressHook() { return t_inside; }

bool leaveEngineMemoryUncounted() { return sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0) == SQLITE_OK; }

void progressBetweenStatements() { callHookWhenDue(); }

int whileTheHookRuns(const std::function<int()>& call) {
  constexpr std::chrono::milliseconds kLook{10};
  auto result = std::async(std::launch::async, call);
  while (result.wait_for(kLook) != std::future_status::ready) callHookWhenDue();
  return result.get();
}

void watchStatementProgress() {
  static std::once_flag once;
  std::call_once(once, [] { sqlite3_auto_extension(reinterpret_cast<void (*)()>(&watchConnection)); });
}

}  // namespace kx::sql
