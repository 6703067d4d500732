#pragma once
// Numbers read from text with a point, whatever the process's locale: the
// toolkit sets the numeric locale from the environment, and a comma there
// must change no value of the layer.
#include <locale.h>

#include <clocale>
#include <cstdlib>

namespace kx::sql {

// strtod as in the "C" locale.
inline double readRealC(const char* text, char** end = nullptr) {
  static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return strtod_l(text, end, c);
}

}  // namespace kx::sql
