#pragma once
// A table or column name as SQLite reads it in a statement: always in double
// quotes, a quote inside doubled, so any name an Access file or a working copy
// holds (blanks, keywords, quotes) names exactly that table or column.

#include <string>
#include <string_view>

namespace kx::access {

inline std::string sqlName(std::string_view name) {
  std::string out = "\"";
  for (char c : name) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

}  // namespace kx::access
