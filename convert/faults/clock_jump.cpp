// Loaded into the program by the fault suite (LD_PRELOAD): the program's
// clock jumps KX_CLOCK_JUMP_SECONDS ahead once a file is renamed onto a name
// whose last part is KX_CLOCK_JUMP_AFTER (the fresh container taking the
// target's place). A value of the time then reads one way while the run
// checks its limiting condition and another when the run reads it.

#include <dlfcn.h>
#include <sys/time.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "preload_mark.h"

namespace {

std::atomic<long> jumped{0};

template <class Function>
Function next(const char* name) {
  return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

bool namesTheTarget(const char* path) {
  const char* after = std::getenv("KX_CLOCK_JUMP_AFTER");
  if (after == nullptr || path == nullptr) return false;
  const char* last = std::strrchr(path, '/');
  return std::strcmp(last ? last + 1 : path, after) == 0;
}

}  // namespace

extern "C" int rename(const char* from, const char* to) noexcept {
  static const auto real = next<int (*)(const char*, const char*)>("rename");
  const int done = real(from, to);
  if (done == 0 && namesTheTarget(to)) {
    const char* seconds = std::getenv("KX_CLOCK_JUMP_SECONDS");
    jumped = seconds ? std::atol(seconds) : 0;
  }
  return done;
}

extern "C" int gettimeofday(struct timeval* __restrict now, void* __restrict zone) noexcept {
  static const auto real = next<int (*)(struct timeval*, void*)>("gettimeofday");
  const int done = real(now, zone);
  if (done == 0) now->tv_sec += jumped;
  return done;
}

extern "C" int clock_gettime(clockid_t clock, struct timespec* now) noexcept {
  static const auto real = next<int (*)(clockid_t, struct timespec*)>("clock_gettime");
  const int done = real(clock, now);
  if (done == 0 && (clock == CLOCK_REALTIME || clock == CLOCK_REALTIME_COARSE)) now->tv_sec += jumped;
  return done;
}

extern "C" time_t time(time_t* now) noexcept {
  static const auto real = next<time_t (*)(time_t*)>("time");
  const time_t seconds = real(nullptr) + jumped;
  if (now != nullptr) *now = seconds;
  return seconds;
}
