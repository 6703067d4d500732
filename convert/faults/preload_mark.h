#pragma once
// Included by each module the fault suite loads into the program: as the
// loader takes the module, it adds a line with its file's name to the file
// KX_PRELOAD_MARKS names, so that a test can tell the module was loaded (a
// loader that passes a module over says so only on the program's standard
// error, and the run then goes on undisturbed).

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

__attribute__((constructor, used)) void markLoaded() {
  const char* marks = std::getenv("KX_PRELOAD_MARKS");
  Dl_info info{};
  if (marks == nullptr || ::dladdr(reinterpret_cast<void*>(&markLoaded), &info) == 0 ||
      info.dli_fname == nullptr)
    return;
  const char* slash = std::strrchr(info.dli_fname, '/');
  const char* name = slash ? slash + 1 : info.dli_fname;
  const int fd = ::open(marks, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return;
  char line[256];
  const std::size_t length = std::min(std::strlen(name), sizeof line - 1);
  std::memcpy(line, name, length);
  line[length] = '\n';
  [[maybe_unused]] const ssize_t written = ::write(fd, line, length + 1);
  ::close(fd);
}

}  // namespace
