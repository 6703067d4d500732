// Loaded into the program by the fault suite (LD_PRELOAD): the list of every
// user holds, after the system's own, 100,000 users more, each of a primary
// group of their own, as a directory of that size lists them. Each walk of
// the list the program begins adds a line to the file KX_USER_WALKS names.

#include <dlfcn.h>
#include <pwd.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "preload_mark.h"

namespace {

constexpr int kUsers = 100000;
constexpr uid_t kFirst = 400000;

std::mutex g_lock;
bool g_begun = false;
int g_next = -1;  // the next of the users added; -1 while the system's are read

void noteWalk() {
  const char* walks = std::getenv("KX_USER_WALKS");
  if (!walks) return;
  if (std::FILE* file = std::fopen(walks, "a")) {
    std::fputs("walk\n", file);
    std::fclose(file);
  }
}

template <typename Function>
Function next(const char* name) {
  return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" void setpwent() {
  const std::lock_guard<std::mutex> held(g_lock);
  g_begun = false;
  g_next = -1;
  if (const auto system = next<void (*)()>("setpwent")) system();
}

extern "C" void endpwent() {
  const std::lock_guard<std::mutex> held(g_lock);
  g_begun = false;
  g_next = -1;
  if (const auto system = next<void (*)()>("endpwent")) system();
}

extern "C" int getpwent_r(struct passwd* entry, char* buffer, std::size_t size, struct passwd** result) {
  const std::lock_guard<std::mutex> held(g_lock);
  *result = nullptr;
  if (!g_begun) {
    g_begun = true;
    noteWalk();
  }
  if (g_next < 0) {
    const auto system = next<int (*)(struct passwd*, char*, std::size_t, struct passwd**)>("getpwent_r");
    const int error = system ? system(entry, buffer, size, result) : ENOENT;
    if (error != ENOENT) return error;
    g_next = 0;
  }
  if (g_next >= kUsers) return ENOENT;
  const int length = std::snprintf(buffer, size, "user%d", g_next);
  if (length < 0 || static_cast<std::size_t>(length) + 1 > size) return ERANGE;
  static char none[] = "";
  static char password[] = "x";
  static char home[] = "/nonexistent";
  static char shell[] = "/usr/sbin/nologin";
  entry->pw_name = buffer;
  entry->pw_passwd = password;
  entry->pw_uid = kFirst + static_cast<uid_t>(g_next);
  entry->pw_gid = kFirst + static_cast<gid_t>(g_next);
  entry->pw_gecos = none;
  entry->pw_dir = home;
  entry->pw_shell = shell;
  ++g_next;
  *result = entry;
  return 0;
}
