/*
 * Runs a program found on the search path with the caller's environment. It can collect the
 * program's standard output through a pipe and send its standard error to a file, then waits for
 * it and returns its status. If the pipe, the spawn or the wait fails, the run is returned as it
 * stood at that point.
 */
#include "kx/run_program.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

extern char** environ;

namespace kx::test {

ProgramRun runProgram(const std::vector<std::string>& words, const ProgramStreams& streams) {
  ProgramRun run;
  if (words.empty()) return run;
  // posix_spawnp takes non-const char pointers, so argv points into copies that this function
  // owns.
  std::vector<std::string> copies(words);
  std::vector<char*> argv;
  for (auto& word : copies) argv.push_back(word.data());
  argv.push_back(nullptr);

  int pipeEnds[2] = {-1, -1};
  if (streams.keepOutput && ::pipe2(pipeEnds, O_CLOEXEC) != 0) return run;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  const std::unique_ptr<posix_spawn_file_actions_t, int (*)(posix_spawn_file_actions_t*)> release(
      &actions, posix_spawn_file_actions_destroy);
  if (streams.keepOutput) posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
  if (!streams.errors.empty())
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, streams.errors.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);

  pid_t child = -1;
  const int failed = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
  // The parent drops its write end so that the read below ends once the child and anything it
  // started close theirs.
  if (streams.keepOutput) ::close(pipeEnds[1]);
  if (failed != 0) {
    if (streams.keepOutput) ::close(pipeEnds[0]);
    return run;
  }
  if (streams.keepOutput) {
    char buffer[65536];
    for (ssize_t n; (n = ::read(pipeEnds[0], buffer, sizeof buffer)) != 0;) {
      if (n > 0)
        run.output.append(buffer, static_cast<std::size_t>(n));
      else if (errno != EINTR)
        break;
    }
    ::close(pipeEnds[0]);
  }
  int raw = 0;
  while (::waitpid(child, &raw, 0) < 0)
    if (errno != EINTR) return run;
  // A normal exit gives the exit code, and death by a signal gives 128 plus its number (SIGTERM 15
  // gives 143); anything else gives -1.
  run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : WIFSIGNALED(raw) ? 128 + WTERMSIG(raw) : -1;
  return run;
}

}  // namespace kx::test
