#pragma once
// Runs a program with its arguments and no shell between: each argument
// reaches the program as it is, whatever spaces, quotes or other characters a
// shell would read in it (a build in "~/my work", say).

#include <filesystem>
#include <string>
#include <vector>

namespace kx::test {

struct ProgramRun {
  // The exit status; 128 and the signal number when a signal ended it; -1
  // when the program could not be started.
  int status = -1;
  std::string output;  // standard output, when asked for
};

struct ProgramStreams {
  // Kept in ProgramRun::output; else left to this process's.
  bool keepOutput = false;
  // Where standard error goes ("/dev/null" to drop it); empty: this process's.
  std::filesystem::path errors;
};

// The first word names the program, looked up on the search path (PATH)
// when it holds no slash.
ProgramRun runProgram(const std::vector<std::string>& words, const ProgramStreams& streams = {});

// The exit status alone (as runProgram's).
inline int programStatus(const std::vector<std::string>& words, const std::filesystem::path& errors = {}) {
  return runProgram(words, {.keepOutput = false, .errors = errors}).status;
}

// The standard output alone (empty when the program could not be started).
inline std::string programOutput(const std::vector<std::string>& words) {
  return runProgram(words, {.keepOutput = true, .errors = {}}).output;
}

}  // namespace kx::test
