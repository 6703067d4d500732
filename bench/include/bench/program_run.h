#pragma once
// The conversion as a user runs it: the real program in batch mode, timed,
// with its peak memory and the bytes it wrote to storage.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace kx::bench {

struct ProgramResult {
  int status = -1;  // exit status; negative: ended by that signal
  double seconds = 0;
  std::int64_t peakRssKb = 0;     // the process's peak resident set
  std::int64_t bytesWritten = 0;  // bytes it sent to storage
  std::string errors;             // what it wrote to standard error
};

// Runs the program with the arguments in the current environment and waits
// for it; standard error goes to errorFile and is read back.
ProgramResult runProgram(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                         const std::filesystem::path& errorFile);

// Bytes this process has sent to storage so far (its I/O accounting), or -1
// when the system does not tell.
std::int64_t processBytesWritten();

}  // namespace kx::bench
