#pragma once
// Child processes without a shell: posix_spawn with an argument vector,
// waitpid and kill. A child outlives the object that started it; when the
// object goes away first, the child's end is collected in the background so
// that no zombie is left behind.

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kx::win {

// Splits a command line into arguments as Windows programs do: blanks and
// tabs separate, double quotes group (a doubled quote inside quotes is one
// quote), and backslashes are literal unless they precede a quote (2n
// backslashes + quote: n backslashes and a quote that groups; 2n+1: n
// backslashes and a literal quote).
std::vector<std::string> splitCommandLine(std::string_view commandLine);

class ChildProcess final {
 public:
  ChildProcess() = default;
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Starts arguments[0] with the arguments. With searchPath a program name
  // without a slash is looked up in PATH; otherwise it is used as a path.
  // An empty folder keeps the caller's current folder. The child gets the
  // caller's environment, with `environment` ("NAME=value" entries) in place
  // of the caller's entries of the same names. Returns 0 on success, else
  // the errno of the failure (ENOENT when the program does not exist).
  int start(const std::vector<std::string>& arguments, const std::string& folder = {},
            bool searchPath = false, const std::vector<std::string>& environment = {});

  bool started() const { return m_pid > 0; }
  pid_t pid() const { return m_pid; }

  // True while the child has not ended (false when none was started).
  bool isRunning();
  // Waits until the child has ended; returns at once when none was started.
  void wait();
  // Asks the child to end (SIGTERM) / ends it (SIGKILL). False when there is
  // no running child to signal.
  bool terminate();
  bool kill();

  // The child's exit status once it has ended and been collected: the exit
  // code, or 128 + the signal number when a signal ended it.
  std::optional<int> exitCode() const { return m_exitCode; }

 private:
  void collect(int status);

  pid_t m_pid = 0;
  std::optional<int> m_exitCode;
};

}  // namespace kx::win
