/*
 * Runs a program as a child process and records its wall time, exit status, peak resident memory,
 * bytes written and error output. runProgram spawns it with standard error sent to a file, polls
 * it until it exits, reads its I/O counters while it is still unreaped, and only then reaps it.
 * fastestOf folds several runs of one program into a single result. bytesWrittenBy parses the
 * kernel's per-process I/O accounting under /proc, so these figures depend on Linux.
 */
#include "bench/program_run.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>

extern char** environ;

namespace kx::bench {

namespace fs = std::filesystem;

ProgramResult runProgram(const fs::path& program, const std::vector<std::string>& arguments,
                         const fs::path& errorFile) {
  // argv only points into the strings in words, which live for the whole call; argv[0] is the
  // program path and the list ends with a null pointer.
  std::vector<std::string> words{program.string()};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (auto& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Descriptor 2 goes to the error file, truncated on each run, and descriptor 1 to /dev/null, so
  // only error output is kept.
  posix_spawn_file_actions_addopen(&actions, 2, errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  const auto started = std::chrono::steady_clock::now();
  pid_t child = 0;
  // posix_spawn takes a path without searching PATH, so program must name the file; its return
  // value is an error number, not -1 with errno.
  const int rc = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) throw std::runtime_error("cannot start " + program.string());

  // The peak comes from the program's own high-water mark, read while it
  // runs: the one wait4 reports also counts this process's memory, which
  // the child shared until it started the program.
  ProgramResult result;
  const std::string status = "/proc/" + std::to_string(child) + "/status";
  for (;;) {
    // The program is left unreaped when it ends, so its I/O accounting can
    // still be read.
    siginfo_t info{};
    // WNOHANG makes this a poll and WNOWAIT leaves the child as a zombie; si_pid stays zero while
    // the child still runs.
    if (waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOHANG | WNOWAIT) != 0)
      throw std::runtime_error("lost the program's process");
    if (info.si_pid == child) break;
    std::ifstream in(status);
    // VmHWM is already a peak, in kB, so the maximum over samples misses only growth in the last
    // 10 ms before exit.
    for (std::string line; std::getline(in, line);)
      if (line.rfind("VmHWM:", 0) == 0)
        result.peakRssKb = std::max<std::int64_t>(result.peakRssKb, std::stoll(line.substr(6)));
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // Wall time therefore includes up to one 10 ms polling interval after the exit.
  result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  const BytesWritten written = bytesWrittenBy(std::to_string(child));
  int raw = 0;
  rusage usage{};
  if (wait4(child, &raw, 0, &usage) != child) throw std::runtime_error("lost the program's process");
  // A normal exit gives its code and a signal gives its negative number, so a kill by signal 9
  // gives -9; anything else gives -1.
  result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : WIFSIGNALED(raw) ? -WTERMSIG(raw) : -1;
  result.bytesDirtied =
      written.dirtied >= 0 ? written.dirtied : static_cast<std::int64_t>(usage.ru_oublock) * 512;
  result.bytesWritten = written.toStorage >= 0 ? written.toStorage : result.bytesDirtied;
  std::ifstream in(errorFile);
  std::stringstream text;
  text << in.rdbuf();
  result.errors = text.str();
  return result;
}

ProgramResult fastestOf(const std::vector<ProgramResult>& runs) {
  if (runs.empty()) return {};
  // Time comes from the fastest run, while memory and byte counts take the largest value over all
  // runs.
  ProgramResult out = *std::min_element(runs.begin(), runs.end(),
                                        [](const auto& a, const auto& b) { return a.seconds < b.seconds; });
  for (const ProgramResult& run : runs) {
    out.peakRssKb = std::max(out.peakRssKb, run.peakRssKb);
    out.bytesWritten = std::max(out.bytesWritten, run.bytesWritten);
    out.bytesDirtied = std::max(out.bytesDirtied, run.bytesDirtied);
  }
  for (const ProgramResult& run : runs) {
    // The first failing run in list order replaces the status and errors, so a failure anywhere
    // shows in the folded result.
    if (run.status != 0) {
      out.status = run.status;
      out.errors = run.errors;
      break;
    }
  }
  return out;
}

BytesWritten bytesWrittenBy(const std::string& process) {
  std::ifstream io("/proc/" + process + "/io");
  std::string name;
  std::int64_t value = 0;
  // cancelled starts at -1 so a missing field can be told from a zero value.
  std::int64_t cancelled = -1;
  BytesWritten out;
  // Each entry is a name with its colon followed by a number; reading stops at the first pair that
  // fails to parse.
  while (io >> name >> value) {
    if (name == "write_bytes:") out.dirtied = value;
    if (name == "cancelled_write_bytes:") cancelled = value;
  }
  // Bytes reaching storage are the dirtied bytes minus those cancelled before writeback: 10 MB
  // written and 4 MB cancelled give 6 MB. Unless both fields were read, toStorage is not set here.
  if (out.dirtied >= 0 && cancelled >= 0) out.toStorage = out.dirtied - cancelled;
  return out;
}

std::int64_t processBytesWritten() { return bytesWrittenBy().toStorage; }

}  // namespace kx::bench
