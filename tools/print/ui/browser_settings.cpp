// The delimiter and line end that the host's settings give row copies and exports.
#include <cstdlib>

#include "common/ini_file_spec.h"
#include "text_helpers.h"
#include "tools/data_browser.h"
#include "tools/table_formatting.h"

namespace kx {

namespace {
// The leading number of a text, as a numeric reading gives it (0 when none).
long leadingNumber(const std::string& s) {
  char* end = nullptr;
  const long n = std::strtol(s.c_str(), &end, 10);
  return end == s.c_str() ? 0 : n;
}

// A character code of the settings is a Windows code-page character: codes
// of 128 and above become their UTF-8 text, as the print rule character does.
std::string codePageCharacter(long code) {
  if (code < 128) return std::string(1, static_cast<char>(code));
  return windows1252ToUtf8(static_cast<unsigned char>(code));
}
}  // namespace

std::string GetDelimeterCharacter() {
  const std::string value = trim(lower(GetQuickProfileString(GetININame(), "Defaults", "DelimChar", ";")));
  if (value == ";") return value;
  const long code = leadingNumber(value);
  if (code > 0 && code < 256) return codePageCharacter(code);
  if (value == "tab") return "\t";
  if (value == "lf") return "\n";
  if (value == "cr") return "\r";
  if (value == "crlf") return "\n";
  return value;
}

std::string GetEndLine() {
  const std::string value =
      trim(lower(GetQuickProfileString(GetININame(), "Defaults", "LineFeedChar", "\r\n")));
  const long code = leadingNumber(value);
  if (code > 0 && code < 256) return codePageCharacter(code);
  if (value == "lf") return "\n";
  if (value == "cr") return "\r";
  if (value == "crlf") return "\r\n";
  if (value == "lfcr") return "\n\r";
  return value;
}

}  // namespace kx
