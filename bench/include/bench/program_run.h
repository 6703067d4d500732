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
  std::int64_t bytesWritten = 0;  // bytes that reached storage
  std::int64_t bytesDirtied = 0;  // bytes written through the page cache, with those
                                  // discarded before they reached storage (deleted journals)
  std::string errors;             // what it wrote to standard error
};

// The fastest of several runs of the program, as the runs of one size compare
// it with the limit; what the runs used at most (peak memory, bytes written)
// and the first failed run's status and errors come with it, so no round's
// failure or excess is hidden by a faster one.
ProgramResult fastestOf(const std::vector<ProgramResult>& runs);

// Runs the program with the arguments in the current environment and waits
// for it; standard error goes to errorFile and is read back.
ProgramResult runProgram(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                         const std::filesystem::path& errorFile);

// Bytes a process has written so far by its I/O accounting ("/proc/<pid>/io"),
// less those discarded before they reached storage (a file deleted or cut
// while its pages were still in the cache); -1 when the system does not tell.
struct BytesWritten {
  std::int64_t dirtied = -1;
  std::int64_t toStorage = -1;
};
BytesWritten bytesWrittenBy(const std::string& process = "self");
std::int64_t processBytesWritten();  // this process's bytes to storage

}  // namespace kx::bench
