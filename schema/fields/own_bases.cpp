// The library's own column bases and the date formatting they share.
#include <cctype>
#include <cstdio>

#include "kx/text.h"
#include "schema/field_spec.h"

namespace kx::schema {

namespace {

using kx::text::trim;

// Reads exactly digits decimal digits; at moves only on success, so a failed read leaves the
// cursor where it was, though out may hold partial digits.
bool readNumber(std::string_view text, std::size_t& at, std::size_t digits, int& out) {
  if (at + digits > text.size()) return false;
  out = 0;
  for (std::size_t i = 0; i < digits; ++i) {
    const char c = text[at + i];
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    out = out * 10 + (c - '0');
  }
  at += digits;
  return true;
}

// The table allows 29 days in February, and the leap test then rejects 29 February in common
// years: 1900-02-29 fails because 1900 is divisible by 100 but not 400, while 2004-02-30 already
// fails against 29.
bool validDate(int year, int month, int day) {
  static const int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (year < 1 || month < 1 || month > 12 || day < 1) return false;
  if (day > kDays[month - 1]) return false;
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return !(month == 2 && day == 29 && !leap);
}

// The short date of a year-first text, or the empty date.
std::string shortDateOf(std::string_view text) {
  int y, m, d;
  if (!readYearFirstDate(text, y, m, d)) return kEmptyShortDate;
  return shortDate(y, m, d);
}

}  // namespace

// Each part is taken modulo 100, so 2004-05-17 becomes "17.05.04".
std::string shortDate(int year, int month, int day) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d.%02d.%02d", day % 100, month % 100, year % 100);
  return buf;
}

// Leading blanks are skipped, separators may be '-', '/' or '.' and may be mixed, as in
// "2004-05/17". After the day only a blank, a 'T' or the end may follow, so a trailing time is
// ignored.
bool readYearFirstDate(std::string_view text, int& year, int& month, int& day) {
  std::size_t at = 0;
  while (at < text.size() && text[at] == ' ') ++at;
  auto separator = [&](std::size_t& i) {
    if (i < text.size() && (text[i] == '-' || text[i] == '/' || text[i] == '.')) {
      ++i;
      return true;
    }
    return false;
  };
  if (!readNumber(text, at, 4, year) || !separator(at) || !readNumber(text, at, 2, month) || !separator(at) ||
      !readNumber(text, at, 2, day))
    return false;
  // What follows the day may only be a time part.
  if (at < text.size() && text[at] != ' ' && text[at] != 'T') return false;
  return validDate(year, month, day);
}

std::string FormatDate(const Value& value) {
  if (value.isNull()) return {};
  if (value.isText()) {
    if (trim(value.asText()).empty()) return {};
    return trim(shortDateOf(value.asText()));
  }
  if (value.isInteger() && value.asInteger() == 0) return {};
  if (value.isReal() && value.asReal() == 0) return {};
  return "??.??.??";
}

std::string MyDateFieldSpec::transform(const Value& value) const { return FormatDate(value); }

// Returns empty for NULL and otherwise calls the FieldSpec base directly, skipping any override of
// transform.
std::string MyNumFieldSpec::dummyTransform(const Value& value) const {
  if (value.isNull()) return {};
  return FieldSpec::transform(value);
}

LongDateFS::LongDateFS(HyperLabel label) : FieldSpec(std::move(label), 'C', 20, 0) {}

std::string LongDateFS::transform(const Value& value) const {
  // A missing or non-text value has no date to show.
  if (!value.isText()) return {};
  const std::string& text = value.asText();
  // Slashes and dashes become dots, which readYearFirstDate also accepts, so only the first ten
  // characters decide the date. The time is everything from index 11, and a text of eleven
  // characters or fewer gives an empty time, leaving a trailing " @ ".
  std::string datePart = text.substr(0, 10);
  for (auto& c : datePart)
    if (c == '-' || c == '/') c = '.';
  const std::string time = text.size() >= 12 ? text.substr(11) : std::string();
  return shortDateOf(datePart) + " @ " + time;
}

}  // namespace kx::schema
