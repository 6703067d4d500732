#pragma once
// Letters as Jet's text comparison sees them: UTF-8 text as characters, case
// folded for every letter with a case (Latin, Greek, Cyrillic), and the order
// of Jet's general sort, where an accented letter sorts with its base letter
// and case is ignored.
#include <string>
#include <string_view>

namespace kx::jet::ext {

using Chars = std::u32string;

inline Chars decode(std::string_view s) {
  Chars out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    const int len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
    char32_t cp = len == 1 ? c : len == 2 ? (c & 0x1f) : len == 3 ? (c & 0x0f) : (c & 0x07);
    for (int k = 1; k < len; ++k)
      cp = (cp << 6) | (static_cast<unsigned char>(i + k < s.size() ? s[i + k] : 0) & 0x3f);
    out.push_back(cp);
    i += static_cast<size_t>(len);
  }
  return out;
}

inline std::string encode(const Chars& s) {
  std::string out;
  out.reserve(s.size());
  for (char32_t c : s) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// The small letter of c (c itself when it has none). Letters never change
// between ASCII and the rest, so ASCII text compares as before.
inline char32_t lowerLetter(char32_t c) {
  if (c >= 'A' && c <= 'Z') return c + 32;
  if (c < 0xC0) return c;
  if (c <= 0xDE) return c == 0xD7 ? c : c + 32;
  if (c >= 0x100 && c <= 0x17F) {
    if (c == 0x130 || c == 0x131 || c == 0x138 || c == 0x149 || c == 0x17F) return c;
    if (c == 0x178) return 0xFF;
    const bool oddUpper = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
    return (c % 2 == (oddUpper ? 1u : 0u)) ? c + 1 : c;
  }
  if (c >= 0x391 && c <= 0x3AB && c != 0x3A2) return c + 32;
  if (c >= 0x410 && c <= 0x42F) return c + 32;
  if (c >= 0x400 && c <= 0x40F) return c + 80;
  return c;
}

inline char32_t upperLetter(char32_t c) {
  if (c >= 'a' && c <= 'z') return c - 32;
  if (c < 0xE0) return c;
  if (c <= 0xFE) return c == 0xF7 ? c : c - 32;
  if (c == 0xFF) return 0x178;
  if (c >= 0x100 && c <= 0x17F) {
    if (c == 0x130 || c == 0x131 || c == 0x138 || c == 0x149 || c == 0x17F) return c;
    const bool oddUpper = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
    return (c % 2 == (oddUpper ? 0u : 1u)) ? c - 1 : c;
  }
  if (c >= 0x3B1 && c <= 0x3CB && c != 0x3C2) return c - 32;
  if (c >= 0x430 && c <= 0x44F) return c - 32;
  if (c >= 0x450 && c <= 0x45F) return c - 80;
  return c;
}

// Case folded for comparison.
inline char32_t fold(char32_t c) { return lowerLetter(c); }

inline Chars folded(Chars s) {
  for (char32_t& c : s) c = fold(c);
  return s;
}

// The base letter of an accented Latin letter, small (for the order only).
inline char32_t baseLetter(char32_t c) {
  c = fold(c);
  if (c < 0xE0 || c > 0x17F) return c;
  if (c == 0xF7) return c;  // the division sign is no letter
  // à..ÿ
  static constexpr char kLatin1[] = "aaaaaaaceeeeiiiidnooooo?ouuuuyty";
  if (c <= 0xFF) return static_cast<unsigned char>(kLatin1[c - 0xE0]);
  // Latin Extended-A: the letter each one is built on.
  static constexpr char kExtA[] =
      "aaaaaaccccccccddddeeeeeeeeeegggggggghhhhiiiiiiiiiiiijjkkkllllllllllnnnnnnnnnoooooooorrrrrrsssssssstttt"
      "ttuuuu"
      "uuuuuuuuwwyyyzzzzzzs";
  return static_cast<unsigned char>(kExtA[c - 0x100]);
}

// Jet's general order: letters by their base letter without case, then, for
// texts equal that way, by their accents; texts equal but for case are equal.
inline int compareText(std::string_view a, std::string_view b) {
  const Chars x = decode(a);
  const Chars y = decode(b);
  int accents = 0;
  const size_t n = x.size() < y.size() ? x.size() : y.size();
  for (size_t i = 0; i < n; ++i) {
    const char32_t bx = baseLetter(x[i]);
    const char32_t by = baseLetter(y[i]);
    if (bx != by) return bx < by ? -1 : 1;
    if (accents == 0 && fold(x[i]) != fold(y[i])) accents = fold(x[i]) < fold(y[i]) ? -1 : 1;
  }
  if (x.size() != y.size()) return x.size() < y.size() ? -1 : 1;
  return accents;
}

}  // namespace kx::jet::ext
