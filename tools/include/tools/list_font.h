#pragma once
// The list font of the print settings ([LastPrintInfo] ListFont), as the
// set-up window writes it and the list printers read it:
// "<face>, <points>[, bold][, italic]".

#include <string>
#include <string_view>

namespace kx {

struct ListFont {
  std::string face;
  int pointSize = 0;
  bool bold = false;
  bool italic = false;
};

// The face is the text before the first comma (none without a comma), the
// size the leading number after it; "bold" and "italic" anywhere after it,
// in any case, set the style.
ListFont readListFont(std::string_view setting);

std::string listFontSetting(const ListFont& font);

}  // namespace kx
