// Loaded into the program by the fault suite (LD_PRELOAD): every folder
// takes no hard link, as a vfat or exFAT stick and some network shares do
// (link fails with EPERM there).

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "preload_mark.h"

extern "C" int link(const char*, const char*) noexcept {
  errno = EPERM;
  return -1;
}

extern "C" int linkat(int, const char*, int, const char*, int) noexcept {
  errno = EPERM;
  return -1;
}
