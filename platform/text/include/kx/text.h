#pragma once
// Case and blank handling of byte strings, the one copy every layer uses.
// Letters fold by the C library's rules for single bytes, so names and
// keywords (all ASCII) compare as Windows compares them; text that is no name
// keeps its other bytes as they are.

#include <cctype>
#include <string>
#include <string_view>

namespace kx::text {

// What trim takes away: spaces only (the default), spaces and tabs, or any
// blank including line ends.
inline constexpr std::string_view kSpaces = " ";
inline constexpr std::string_view kSpacesAndTabs = " \t";
inline constexpr std::string_view kWhitespace = " \t\r\n";

inline std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

inline std::string upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

inline bool equalsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

inline std::string trim(std::string_view s, std::string_view blanks = kSpaces) {
  const auto first = s.find_first_not_of(blanks);
  if (first == std::string_view::npos) return {};
  return std::string(s.substr(first, s.find_last_not_of(blanks) - first + 1));
}

}  // namespace kx::text
