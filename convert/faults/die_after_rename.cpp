// Loaded into the program by the fault suite (LD_PRELOAD): the program is
// killed (SIGKILL) as soon as a file is renamed onto a name whose last part
// is KX_DIE_AFTER_RENAME_ONTO (the fresh container taking the target's
// place), as a run killed between the container's placing and its first
// table is. A name ending in "*" stands for every name that begins so (a
// target moved to a hidden name of its own).

#include <dlfcn.h>

#include <csignal>
#include <cstdlib>
#include <cstring>

#include "preload_mark.h"

extern "C" int rename(const char* from, const char* to) noexcept {
  static const auto real = reinterpret_cast<int (*)(const char*, const char*)>(::dlsym(RTLD_NEXT, "rename"));
  const int done = real(from, to);
  const char* name = std::getenv("KX_DIE_AFTER_RENAME_ONTO");
  if (done == 0 && name != nullptr && to != nullptr) {
    const char* last = std::strrchr(to, '/');
    const char* renamed = last ? last + 1 : to;
    const std::size_t length = std::strlen(name);
    const bool prefix = length > 0 && name[length - 1] == '*';
    if (prefix ? std::strncmp(renamed, name, length - 1) == 0 : std::strcmp(renamed, name) == 0)
      std::raise(SIGKILL);
  }
  return done;
}
