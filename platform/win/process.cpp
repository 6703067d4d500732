/*
 * Starts child processes with posix_spawn and follows one child per ChildProcess. splitCommandLine
 * stands apart: it turns a Windows-style command line into the argument vector that start takes.
 * start builds argv and the merged environment, spawns and records the pid; isRunning, wait,
 * terminate and kill go through waitpid, so the exit status is collected once into m_exitCode,
 * after which each of them returns at once. The destructor hands a child not yet collected to a
 * detached thread that waits for it.
 */
#include "platform/win/process.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <thread>

// The process's environment, the base that environmentWith copies from.
extern char** environ;

namespace kx::win {

std::vector<std::string> splitCommandLine(std::string_view line) {
  std::vector<std::string> arguments;
  std::size_t i = 0;
  while (true) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    if (i >= line.size()) break;
    std::string argument;
    bool quoted = false;
    // Inside quotes blanks belong to the argument; an unclosed quote runs to the end of the line.
    while (i < line.size() && (quoted || (line[i] != ' ' && line[i] != '\t'))) {
      if (line[i] == '\\') {
        std::size_t slashes = 0;
        while (i < line.size() && line[i] == '\\') ++slashes, ++i;
        // Three backslashes then a quote give one backslash and a literal quote (a\\\"b becomes
        // a\"b). With an even count the quote is not consumed here, so the next pass toggles
        // grouping.
        if (i < line.size() && line[i] == '"') {
          argument.append(slashes / 2, '\\');
          if (slashes % 2 == 1) {
            argument += '"';
            ++i;
          }
        } else {
          argument.append(slashes, '\\');
        }
        continue;
      }
      if (line[i] == '"') {
        // A doubled quote inside quotes is one literal quote: "a""b" becomes a"b.
        if (quoted && i + 1 < line.size() && line[i + 1] == '"') {
          argument += '"';
          i += 2;
          continue;
        }
        quoted = !quoted;
        ++i;
        continue;
      }
      argument += line[i++];
    }
    // An argument can be empty: a lone pair of quotes gives "".
    arguments.push_back(std::move(argument));
  }
  return arguments;
}

ChildProcess::~ChildProcess() {
  // Nothing to collect when no child was started or its status is already in m_exitCode.
  if (m_pid <= 0 || m_exitCode) return;
  // The child goes on running; its end is collected without keeping anyone waiting.
  const pid_t pid = m_pid;
  std::thread([pid] {
    int status = 0;
    // Retries only on EINTR; the status is dropped because the object is gone.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
}

namespace {

// The caller's environment with the entries given in place of its own of
// the same names.
std::vector<char*> environmentWith(const std::vector<std::string>& entries) {
  // The name is the text before the first '='; an entry without '=' is all name.
  auto nameOf = [](std::string_view entry) { return entry.substr(0, entry.find('=')); };
  std::vector<char*> out;
  for (char** at = environ; at && *at; ++at) {
    const std::string_view name = nameOf(*at);
    if (std::none_of(entries.begin(), entries.end(),
                     [&](const std::string& entry) { return nameOf(entry) == name; }))
      out.push_back(*at);
  }
  // The pointers borrow from environ and from entries, so the vector must be used before either of
  // them changes, as start does.
  for (const std::string& entry : entries) out.push_back(const_cast<char*>(entry.c_str()));
  out.push_back(nullptr);
  return out;
}

}  // namespace

int ChildProcess::start(const std::vector<std::string>& arguments, const std::string& folder, bool searchPath,
                        const std::vector<std::string>& environment) {
  // An empty argument list or program name gives ENOENT without spawning.
  if (arguments.empty() || arguments.front().empty()) return ENOENT;
  std::vector<char*> argv;
  for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp = environmentWith(environment);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The folder change happens in the child before the program runs, so the caller's current folder
  // is untouched.
  if (!folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  // The child starts with the default signal dispositions and mask.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &all);
  // Without these flags the mask and the default set above would be ignored.
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  pid_t pid = 0;
  const int error = searchPath ? posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), envp.data())
                               : posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), envp.data());
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  // On failure the spawn error is returned and m_pid and m_exitCode keep their earlier values.
  if (error != 0) return error;
  m_pid = pid;
  // Cleared so that a previous child's exit code does not stand for the new one.
  m_exitCode.reset();
  return 0;
}

// exit(3) gives 3, death by SIGKILL (9) gives 137, and any other status gives -1.
void ChildProcess::collect(int status) {
  if (WIFEXITED(status))
    m_exitCode = WEXITSTATUS(status);
  else if (WIFSIGNALED(status))
    m_exitCode = 128 + WTERMSIG(status);
  else
    m_exitCode = -1;
}

bool ChildProcess::isRunning() {
  if (m_pid <= 0 || m_exitCode) return false;
  int status = 0;
  pid_t result;
  // With WNOHANG a result of 0 means the child has not ended.
  while ((result = ::waitpid(m_pid, &status, WNOHANG)) < 0 && errno == EINTR) {
  }
  if (result == 0) return true;
  if (result == m_pid)
    collect(status);
  else
    m_exitCode = -1;  // not our child any more; nothing left to wait for
  return false;
}

void ChildProcess::wait() {
  if (m_pid <= 0 || m_exitCode) return;
  int status = 0;
  pid_t result;
  while ((result = ::waitpid(m_pid, &status, 0)) < 0 && errno == EINTR) {
  }
  // Any failure other than EINTR, such as no such child, records -1 so that later calls do not
  // wait again.
  if (result == m_pid)
    collect(status);
  else
    m_exitCode = -1;
}

// isRunning first, so a child already collected is never signalled; its pid may by then belong to
// another process.
bool ChildProcess::terminate() { return isRunning() && ::kill(m_pid, SIGTERM) == 0; }

bool ChildProcess::kill() { return isRunning() && ::kill(m_pid, SIGKILL) == 0; }

}  // namespace kx::win
