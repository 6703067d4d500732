// Loaded into the program by the fault suite (LD_PRELOAD): every folder's
// file system takes no flag to a rename, as network file systems do
// (renameat2 with a flag fails with EINVAL there); a rename without one
// goes on as the system makes it.

#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>

#include <cerrno>

#include "preload_mark.h"

extern "C" int renameat2(int fromFolder, const char* from, int toFolder, const char* to,
                         unsigned int flags) noexcept {
  if (flags != 0) {
    errno = EINVAL;
    return -1;
  }
  return ::renameat(fromFolder, from, toFolder, to);
}
