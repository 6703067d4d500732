#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <string>

#include "c_numbers.h"
#include "platform/sql/odbc.h"

namespace kx::sql {

std::string ErrorInfo::describe() const {
  if (ok()) return {};
  return sqlState + ": " + message;
}

Value Value::text(std::string s) {
  Value v;
  v.m_v = std::move(s);
  return v;
}

Value Value::integer(std::int64_t n) {
  Value v;
  v.m_v = n;
  return v;
}

Value Value::real(double d) {
  Value v;
  v.m_v = d;
  return v;
}

Value Value::blob(std::string bytes) {
  Value v;
  v.m_v = Blob{std::move(bytes)};
  return v;
}

namespace {

// Shortest text that reads back as the same double, without exponent for the
// magnitudes the databases hold; with a point whatever the process's locale.
std::string realText(double d) {
  char buf[64];
  char* end = buf;
  int precision = 1;
  for (; precision <= 17; ++precision) {
    end = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::general, precision).ptr;
    double back = 0;
    std::from_chars(buf, end, back);
    if (back == d) break;
  }
  // The general form writes 20 with one digit as 2e+01: below 1e15 the same
  // digits are written out in full.
  const char* e = std::find(static_cast<const char*>(buf), static_cast<const char*>(end), 'e');
  if (e != end && std::isfinite(d)) {
    int exponent = 0;
    std::from_chars(e + 1 + (e[1] == '+'), end, exponent);
    if (exponent < 15 && exponent >= -15)
      end = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::fixed,
                          std::max(0, std::min(precision, 17) - 1 - exponent))
                .ptr;
  }
  return std::string(buf, end);
}

}  // namespace

std::string Value::asText() const {
  if (auto s = std::get_if<std::string>(&m_v)) return *s;
  if (auto n = std::get_if<std::int64_t>(&m_v)) return std::to_string(*n);
  if (auto d = std::get_if<double>(&m_v)) return realText(*d);
  if (auto b = std::get_if<Blob>(&m_v)) return b->bytes;
  return {};
}

std::int64_t Value::asInteger() const {
  if (auto n = std::get_if<std::int64_t>(&m_v)) return *n;
  if (auto d = std::get_if<double>(&m_v)) return static_cast<std::int64_t>(*d);
  if (auto s = std::get_if<std::string>(&m_v)) {
    const double d = readRealC(s->c_str());
    return static_cast<std::int64_t>(d);
  }
  return 0;
}

double Value::asReal() const {
  if (auto d = std::get_if<double>(&m_v)) return *d;
  if (auto n = std::get_if<std::int64_t>(&m_v)) return static_cast<double>(*n);
  if (auto s = std::get_if<std::string>(&m_v)) return readRealC(s->c_str());
  return 0.0;
}

std::string formatNumber(double value, int width, int decimals) {
  if (decimals < 0) decimals = 0;
  // Half away from zero at the given decimals, independent of the binary
  // representation's nearest-even printing.
  // A value written as ...5 in decimal is often stored a hair below it
  // (1.005 is 1.00499999...); the nudge lets it round up as written.
  const double scale = std::pow(10.0, decimals);
  const double scaled = value * scale;
  double rounded = std::round(scaled + std::copysign(std::abs(scaled) * 1e-12, scaled)) / scale;
  if (rounded == 0.0) rounded = 0.0;  // no "-0.00"
  // Written with a point whatever the process's locale, right-aligned in
  // `width` characters.
  std::string text(400 + static_cast<std::size_t>(decimals), ' ');
  const auto written =
      std::to_chars(text.data(), text.data() + text.size(), rounded, std::chars_format::fixed, decimals);
  text.resize(static_cast<std::size_t>(written.ptr - text.data()));
  if (width > 0 && text.size() < static_cast<std::size_t>(width))
    text.insert(0, static_cast<std::size_t>(width) - text.size(), ' ');
  return text;
}

std::string escapeControls(std::string_view text, bool keepLineBreaks) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte >= 0x20 && byte != 0x7f) || (keepLineBreaks && c == '\n')) {
      out += c;
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else {
      out += "\\x";
      out += kHex[byte >> 4];
      out += kHex[byte & 0xf];
    }
  }
  return out;
}

std::string doubledQuotes(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  for (const char c : text) {
    out += c;
    if (c == '\'') out += '\'';
  }
  return out;
}

std::string maskPasswords(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const bool atKey =
        i + 4 <= text.size() && (text[i] == 'P' || text[i] == 'p') &&
        (text[i + 1] == 'W' || text[i + 1] == 'w') && (text[i + 2] == 'D' || text[i + 2] == 'd') &&
        text[i + 3] == '=' &&
        (i == 0 || !(std::isalnum(static_cast<unsigned char>(text[i - 1])) || text[i - 1] == '_'));
    if (!atKey) {
      out += text[i++];
      continue;
    }
    out.append(text.substr(i, 4));
    i += 4;
    if (i < text.size() && text[i] == '{') {
      // Brace-quoted value: "}}" stands for one brace inside it.
      ++i;
      while (i < text.size()) {
        if (text[i] == '}') {
          if (i + 1 < text.size() && text[i + 1] == '}') {
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        ++i;
      }
    } else {
      while (i < text.size() && text[i] != ';' && text[i] != ']' && text[i] != '\'' && text[i] != '"' &&
             text[i] != '\n' && text[i] != '\r')
        ++i;
    }
    out += "***";
  }
  return out;
}

}  // namespace kx::sql
