#pragma once
// Numbers read from text and written as text with a point, whatever the
// process's locale: the toolkit sets the numeric locale from the
// environment, and a comma there must change no value of the layer nor any
// text it makes of one.
#include <locale.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>

namespace kx::sql {

inline locale_t cLocale() {
  static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return c;
}

// strtod as in the "C" locale.
inline double readRealC(const char* text, char** end = nullptr) { return strtod_l(text, end, cLocale()); }

// snprintf as in the "C" locale (the calling thread's locale switched for
// the call).
template <typename... Args>
int printC(char* buf, std::size_t size, const char* format, Args... args) {
  const locale_t before = uselocale(cLocale());
  const int written = std::snprintf(buf, size, format, args...);
  uselocale(before);
  return written;
}

}  // namespace kx::sql
