/*
 * Text helpers for printing and export: replacing every occurrence of a substring, locale-free
 * fixed-decimal numbers, prefix tests and reading a leading number.
 */
#include "text_helpers.h"

#include <cctype>
#include <charconv>

namespace kx {

std::string replaceAll(std::string s, std::string_view from, std::string_view to) {
  // An empty pattern would match at every position, so the text is returned unchanged.
  if (from.empty()) return s;
  for (std::size_t pos = 0; (pos = s.find(from, pos)) != std::string::npos; pos += to.size())
    s.replace(pos, from.size(), to);
  return s;
}

std::string fixedNumber(double value, int decimals, int width) {
  char buf[400];
  const auto result =
      std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals < 0 ? 0 : decimals);
  // If to_chars fails, the text is empty and is then padded to the width.
  std::string s(buf, result.ec == std::errc() ? result.ptr : buf);
  if (static_cast<int>(s.size()) < width) s.insert(0, static_cast<std::size_t>(width) - s.size(), ' ');
  return s;
}

bool startsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

int leadingNumber(std::string_view s) {
  int n = 0;
  std::size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  // Reading stops once n reaches 100000: "1234567" reads as 123456.
  for (; i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])) && n < 100000; ++i)
    n = n * 10 + (s[i] - '0');
  return n;
}

}  // namespace kx
