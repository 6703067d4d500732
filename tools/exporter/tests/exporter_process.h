#pragma once
// The exporter as a process of its own in a test: how it ended, waiting for
// what it does meanwhile, and whether it is writing a workbook.
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

namespace kx::exporttest {

// How the exporter ended: its exit status, or 128 + the signal that ended it.
inline int finished(pid_t child) {
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Waits (at most a minute) until the condition holds; whether it did.
inline bool waitUntil(const std::function<bool()>& condition) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// Whether an exporter has read the workbook and is writing its new one
// beside it (".<book>.writing-<id>").
inline bool writingBeside(const std::filesystem::path& book) {
  const std::string prefix = "." + book.filename().string() + ".writing-";
  for (const auto& entry : std::filesystem::directory_iterator(book.parent_path()))
    if (entry.path().filename().string().rfind(prefix, 0) == 0) return true;
  return false;
}

}  // namespace kx::exporttest
