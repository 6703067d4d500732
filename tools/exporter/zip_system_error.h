#pragma once
// The system's error number behind a failure of the zip library on an
// archive (a write that found its disk full, say); 0 when the failure was
// none of the system's.

#include <zip.h>

namespace kx::exporter {

inline int zipSystemError(zip_t* archive) {
  zip_error_t* failure = zip_get_error(archive);
  return failure && zip_error_system_type(failure) == ZIP_ET_SYS ? zip_error_code_system(failure) : 0;
}

}  // namespace kx::exporter
