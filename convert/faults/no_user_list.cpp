// Loaded into the program by the fault suite (LD_PRELOAD): the list of every
// user cannot be read, as where the users come from a directory service
// that does not list them: the system's walk of the list ends at once
// (ENOENT, as the C library tells an end). Each user and group is still
// looked up by name or number as the system has them.

#include <pwd.h>

#include <cerrno>
#include <cstddef>

#include "preload_mark.h"

extern "C" int getpwent_r(struct passwd*, char*, std::size_t, struct passwd** result) {
  *result = nullptr;
  return ENOENT;
}
