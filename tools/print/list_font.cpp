/*
 * Reads and writes a font setting made of a face, a point size and optional style words, separated
 * by commas. listFontSetting writes "face, size[, bold][, italic]", which readListFont parses
 * back.
 */
#include "tools/list_font.h"

#include <cctype>

#include "text_helpers.h"

namespace kx {

ListFont readListFont(std::string_view setting) {
  std::string value = replaceAll(replaceAll(trim(setting), ", ", "\x01"), ",", "\x01");
  const auto sep = value.find('\x01');
  ListFont font;
  font.face = sep == std::string::npos ? std::string() : value.substr(0, sep);
  const std::string rest = sep == std::string::npos ? value : value.substr(sep + 1);
  const auto next = rest.find('\x01');
  // A lone size part is cut to two characters. "Arial, 10" gives size 10, and bold or italic are
  // matched anywhere in the rest.
  font.pointSize =
      next == std::string::npos ? leadingNumber(rest.substr(0, 2)) : leadingNumber(rest.substr(0, next));
  const std::string style = lower(rest);
  font.bold = style.find("bold") != std::string::npos;
  font.italic = style.find("italic") != std::string::npos;
  return font;
}

std::string listFontSetting(const ListFont& font) {
  return font.face + ", " + std::to_string(font.pointSize) + (font.bold ? ", bold" : "") +
         (font.italic ? ", italic" : "");
}

}  // namespace kx
