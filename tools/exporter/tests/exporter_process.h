#pragma once
// The exporter as a process of its own in a test: how it ended, waiting for
// what it does meanwhile, and whether it is writing a workbook.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "kx/safety_stop.h"
#include "tools/exporter_files.h"

extern char** environ;

namespace kx::exporttest {

// This process's environment for an exporter a test starts by hand, asked
// to overwrite the workbook when `overwrite` (kExporterWorkbookVariable).
// Made before a fork: the child only hands it to execve.
class HandRunEnvironment {
 public:
  explicit HandRunEnvironment(bool overwrite) {
    const std::string variable = std::string(kExporterWorkbookVariable) + "=";
    for (char** at = environ; at && *at; ++at)
      if (std::string(*at).rfind(variable, 0) != 0) m_entries.emplace_back(*at);
    if (overwrite) m_entries.push_back(variable + kExporterOverwrite);
    for (std::string& entry : m_entries) m_pointers.push_back(entry.data());
    m_pointers.push_back(nullptr);
  }
  HandRunEnvironment(const HandRunEnvironment&) = delete;
  HandRunEnvironment& operator=(const HandRunEnvironment&) = delete;
  char** get() { return m_pointers.data(); }

 private:
  std::vector<std::string> m_entries;
  std::vector<char*> m_pointers;
};

// A script for the exporter: a whole-number column and a text column, `rows`
// rows, the worksheet `table` into "<folder>/<book>.xls".
inline std::filesystem::path scriptFor(const std::filesystem::path& folder, const std::string& table,
                                       const std::string& book, int rows) {
  const std::filesystem::path script = folder / (table + ".pqm");
  std::ofstream out(script, std::ios::binary | std::ios::trunc);
  out << "][RAZOREVU HEAD][\r\nNTC_ID/4/0\r\nREMARK/10/60\r\n][RAZOREVU DATA][\r\n";
  for (int r = 1; r <= rows; ++r) out << r << "\r\nremark " << r << " of the worksheet " << table << "\r\n";
  out << "][RAZOREVU COMMAND][\r\nexport = " << book << " {\r\n location = " << folder.string()
      << "\r\n type = excel 5.0\r\n table = " << table << "\r\n}\r\nsave silent\r\n";
  return script;
}

// Starts the exporter (KX_PELLORIN) on a script, its standard error into
// `errors`; `memory`, when given, bounds its address space.
inline pid_t runExporter(const std::filesystem::path& script, const std::filesystem::path& errors,
                         rlim_t memory = RLIM_INFINITY) {
  const pid_t child = fork();
  if (child == 0) {
    const rlimit limit{memory, memory};
    if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(127);
    const int fd = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(fd, 2);
    execl(KX_PELLORIN, KX_PELLORIN, script.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  return child;
}

// How the exporter ended: its exit status, or 128 + the signal that ended it.
inline int finished(pid_t child) {
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Waits until the condition holds (or the safety stop); whether it did.
inline bool waitUntil(const std::function<bool()>& condition) {
  const auto end = std::chrono::steady_clock::now() + kx::test::kSafetyStop;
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
