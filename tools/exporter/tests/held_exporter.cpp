// Loaded into the exporter by the tests (LD_PRELOAD): holds the run at a
// moment of its own progress, and leaves a mark of it, the process's id as
// a line in the file KX_HELD_EXPORTER_MARK names, for the test to act on
// (to kill it). Unended, a held run goes on by itself only at the safety
// stop. The moment, KX_HELD_EXPORTER_AT:
// - "placing": as the new workbook is about to be renamed to the
//   workbook's name (KX_HELD_EXPORTER_BOOK, its last part);
// - "placed": as soon as it bears that name;
// - "ending": as the program ends, once its main function has returned.

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "kx/safety_stop.h"

namespace {

bool heldAt(const char* moment) {
  const char* at = std::getenv("KX_HELD_EXPORTER_AT");
  return at != nullptr && std::strcmp(at, moment) == 0;
}

// Whether a rename leads to the workbook's own name (not to a name in the
// folder the run writes the new workbook in).
bool ontoTheWorkbook(const char* to) {
  const char* book = std::getenv("KX_HELD_EXPORTER_BOOK");
  if (book == nullptr || to == nullptr || std::strstr(to, ".writing-") != nullptr) return false;
  const char* slash = std::strrchr(to, '/');
  return std::strcmp(slash ? slash + 1 : to, book) == 0;
}

void holdHere() {
  const char* mark = std::getenv("KX_HELD_EXPORTER_MARK");
  if (mark == nullptr) return;
  const int fd = ::open(mark, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return;
  const std::string line = std::to_string(::getpid()) + "\n";
  const bool marked = ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
  ::close(fd);
  if (!marked) return;
  const auto end = std::chrono::steady_clock::now() + kx::test::kSafetyStop;
  while (std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

template <typename Function>
Function next(const char* name) {
  return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

__attribute__((constructor)) void holdAtTheEnd() {
  if (heldAt("ending")) std::atexit(holdHere);
}

}  // namespace

extern "C" int renameat2(int fromFolder, const char* from, int toFolder, const char* to,
                         unsigned flags) noexcept {
  static const auto real = next<int (*)(int, const char*, int, const char*, unsigned)>("renameat2");
  const bool book = ontoTheWorkbook(to);
  if (book && heldAt("placing")) holdHere();
  const int done = real(fromFolder, from, toFolder, to, flags);
  if (book && done == 0 && heldAt("placed")) holdHere();
  return done;
}

extern "C" int renameat(int fromFolder, const char* from, int toFolder, const char* to) noexcept {
  static const auto real = next<int (*)(int, const char*, int, const char*)>("renameat");
  const bool book = ontoTheWorkbook(to);
  if (book && heldAt("placing")) holdHere();
  const int done = real(fromFolder, from, toFolder, to);
  if (book && done == 0 && heldAt("placed")) holdHere();
  return done;
}
