#pragma once
// Texts a workbook's XML can hold: UTF-8 throughout, and no character that
// XML forbids. A byte that is no part of a UTF-8 character is read as a
// Latin-1 character; a control character (but tab) becomes U+FFFD. What was
// changed is said, value by value.

#include <string>
#include <string_view>
#include <vector>

#include "export_script.h"

namespace kx::exporter {

struct XmlText {
  std::string text;
  bool latin1 = false;    // bytes that were no UTF-8, read as Latin-1
  bool controls = false;  // characters XML cannot hold, replaced
};

XmlText xmlText(std::string_view text);

// The sheet's name, column names and values made texts XML holds; one line
// in `changed` for each that was changed (rows counted from 1 below the
// header). Control characters in the name become "_", as the other
// characters a worksheet name may not hold.
void makeXmlText(Sheet& sheet, std::vector<std::string>& changed);

}  // namespace kx::exporter
