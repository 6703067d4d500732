#pragma once
// Letting the program breathe while the database engine works.
//
// A statement can run for seconds inside one call into the driver. While a
// progress hook is installed, the database engine calls it now and then during
// every statement of every connection of the process, and the connections
// call it between their statements (at most once per interval in all), on
// the thread that runs the statement, so a user interface can let its
// waiting events run. The hook must not run statements itself: a
// statement started while a hook call is under way fails with a clear error
// instead of re-entering the database engine.

#include <chrono>
#include <functional>

namespace kx::sql {

using ProgressHook = std::function<void()>;

// Turns off the database engine's count of the memory it holds, for the
// whole process: with it every allocation of every connection takes one
// lock, which connections working on several threads at once fight over.
// Takes effect only before the process's first use of the engine; false
// where that has happened already.
bool leaveEngineMemoryUncounted();

// Installs a hook and returns the previous one; an empty function removes it.
// It is called on the thread that installed it only.
ProgressHook setProgressHook(ProgressHook hook);

// The least time between two calls of the hook.
constexpr std::chrono::milliseconds kProgressInterval{100};

// A hook call is under way on this thread.
bool insideProgressHook();

// Gives the hook its turn between two statements (at most once per interval),
// where the database engine does not call it: a statement too short to reach
// the engine's own calls, and the wait for a commit to reach the disk. A run
// of many short statements thus keeps a user interface as alive as one long
// statement does. Nothing happens inside a hook call.
void progressBetweenStatements();

// Runs a blocking call that uses no connection (a file's flush to the disk)
// on a thread of its own and gives the hook its turns (as between statements)
// until the call returns; returns what the call returned.
int whileTheHookRuns(const std::function<int()>& call);

// Arranges that every database connection opened from now on reports its
// progress (called by the connection before it connects; once is enough).
void watchStatementProgress();

// Installs a hook for the lifetime of the object and restores the previous one.
class ScopedProgressHook final {
 public:
  explicit ScopedProgressHook(ProgressHook hook) : m_previous(setProgressHook(std::move(hook))) {}
  ~ScopedProgressHook() { setProgressHook(std::move(m_previous)); }
  ScopedProgressHook(const ScopedProgressHook&) = delete;
  ScopedProgressHook& operator=(const ScopedProgressHook&) = delete;

 private:
  ProgressHook m_previous;
};

}  // namespace kx::sql
