/*
 * Turns texts into UTF-8 that XML 1.0 holds. xmlText walks the bytes with utf8At, which decodes
 * one well-formed sequence. A byte that starts none is taken as the Latin-1 character of its
 * value, and a character xmlHolds refuses becomes U+FFFD. appendUtf8 then re-encodes each
 * character. makeXmlText applies this to a sheet's name, column names and values, and what() words
 * the notes it adds to `changed`.
 */
#include "xml_text.h"

#include <algorithm>

namespace kx::exporter {

namespace {

void appendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    // U+00E9 gives 0xC0|0x03 = C3 and 0x80|0x29 = A9.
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

// The character of a well-formed UTF-8 sequence at `at` and its length, or
// length 0 when the bytes there are none (overlong forms and surrogates
// included).
std::size_t utf8At(std::string_view text, std::size_t at, char32_t& c) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char first = byte(at);
  if (first < 0x80) {
    c = first;
    return 1;
  }
  std::size_t length = 0;
  char32_t least = 0;
  if ((first & 0xE0) == 0xC0) {
    length = 2, c = first & 0x1F, least = 0x80;
  } else if ((first & 0xF0) == 0xE0) {
    length = 3, c = first & 0x0F, least = 0x800;
  } else if ((first & 0xF8) == 0xF0) {
    length = 4, c = first & 0x07, least = 0x10000;
  } else {
    return 0;
  }
  // A sequence cut short by the end of the text is not well formed.
  if (at + length > text.size()) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80) return 0;
    c = (c << 6) | (byte(at + i) & 0x3F);
  }
  // Rejects overlong forms (C0 80 decodes to 0, below 0x80), values beyond U+10FFFF and
  // surrogates.
  if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
  return length;
}

// Whether XML 1.0 holds the character.
bool xmlHolds(char32_t c) {
  // Tab, LF and CR pass; the other codes below 0x20, U+FFFE and U+FFFF do not. 0x7F passes.
  return c == 0x09 || c == 0x0A || c == 0x0D || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
         c >= 0x10000;
}

std::string what(const XmlText& fixed) {
  std::string out;
  if (fixed.latin1) out = "bytes that are not UTF-8, read as Latin-1";
  if (fixed.controls) out += std::string(out.empty() ? "" : "; ") + "control characters, written as U+FFFD";
  return out;
}

}  // namespace

XmlText xmlText(std::string_view text) {
  XmlText out;
  // This is only a guess: each Latin-1 byte at or above 0x80 grows to two bytes.
  out.text.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    char32_t c = 0;
    std::size_t length = utf8At(text, at, c);
    if (length == 0) {
      // The stray byte stands for the code point of its value, so 0xE9 becomes "é".
      c = static_cast<unsigned char>(text[at]);
      length = 1;
      out.latin1 = true;
    }
    if (!xmlHolds(c)) {
      c = 0xFFFD;
      out.controls = true;
    }
    appendUtf8(out.text, c);
    at += length;
  }
  return out;
}

void makeXmlText(Sheet& sheet, std::vector<std::string>& changed) {
  std::string name = sheet.name;
  // Control bytes in the name become "_" before xmlText runs, so they never reach U+FFFD.
  std::replace_if(
      name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; },
      '_');
  XmlText fixed = xmlText(name);
  // The comparison is with the original name, so changes made by the "_" replacement also produce
  // a note.
  if (fixed.text != sheet.name)
    changed.push_back("the worksheet name: " +
                      (fixed.latin1 ? what(fixed) : std::string("control characters, written as _")));
  sheet.name = std::move(fixed.text);
  for (Column& column : sheet.columns) {
    fixed = xmlText(column.name);
    if (fixed.latin1 || fixed.controls)
      changed.push_back("the column name " + fixed.text + ": " + what(fixed));
    column.name = std::move(fixed.text);
  }
  for (std::size_t r = 0; r < sheet.rows.size(); ++r) {
    for (std::size_t c = 0; c < sheet.rows[r].size(); ++c) {
      std::string& value = sheet.rows[r][c];
      fixed = xmlText(value);
      // Unchanged values are left as they are, without a note.
      if (!fixed.latin1 && !fixed.controls) continue;
      changed.push_back("row " + std::to_string(r + 1) + ", column " + sheet.columns[c].name + ": " +
                        what(fixed));
      value = std::move(fixed.text);
    }
  }
}

}  // namespace kx::exporter
