/*
 * Converts Jet stored values to text and back. Dates are doubles counting days from 1899-12-30,
 * with the time of day held as the fraction's magnitude. jetDateText turns such a double into
 * "YYYY-MM-DD HH:MM:SS" through the civil-calendar helpers, and jetDateFromText parses that form,
 * or a bare date, back into the same double. Currency, an integer of ten-thousandths, and the
 * 17-byte numeric type become exact decimal text through scaledText, so neither passes through
 * floating point.
 */
#include "access/jet_values.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace kx::access {

namespace {

// Jet's day 0, 1899-12-30, counted from 1970-01-01.
constexpr std::int64_t kJetEpoch = -25569;
constexpr std::int64_t kSecondsPerDay = 86400;

struct CivilDate {
  std::int64_t year;
  unsigned month;
  unsigned day;
};

// Proleptic Gregorian calendar, days counted from 1970-01-01 (the
// era-based method: 400-year eras of 146097 days, years starting in March).
CivilDate civilFromDays(std::int64_t z) {
  // Moves day 0 to 0000-03-01, so each era starts in March and the leap day falls at the end of
  // its year; the negative branch of the division below rounds eras toward minus infinity.
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const auto doe = static_cast<unsigned>(z - era * 146097);
  // Year of era, 0 to 399: subtracting the leap days counted so far lets a plain division by 365
  // land in the right year.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // Month index running from March (0) to February (11); every five months starting in March span
  // 153 days.
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned day = doy - (153 * mp + 2) / 5 + 1;
  const unsigned month = mp < 10 ? mp + 3 : mp - 9;
  // January and February belong to the next civil year, hence the added one. Example: z = 0 gives
  // 1970-01-01.
  return {static_cast<std::int64_t>(yoe) + era * 400 + (month <= 2 ? 1 : 0), month, day};
}

std::int64_t daysFromCivil(std::int64_t year, unsigned month, unsigned day) {
  // Years are counted from March, so January and February fall in the previous year, mirroring
  // civilFromDays.
  year -= month <= 2 ? 1 : 0;
  const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
  const auto yoe = static_cast<unsigned>(year - era * 400);
  const unsigned doy = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

bool leapYear(std::int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

unsigned daysInMonth(std::int64_t year, unsigned month) {
  static constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // month must be 1 to 12 to index the table; jetDateFromText checks the range before calling.
  return month == 2 && leapYear(year) ? 29 : kDays[month - 1];
}

bool readNumber(std::string_view text, std::size_t at, std::size_t digits, int& out) {
  // Every character is checked to be a digit first, so from_chars cannot fail, and a sign or a
  // blank is refused.
  if (at + digits > text.size()) return false;
  for (std::size_t i = at; i < at + digits; ++i)
    if (text[i] < '0' || text[i] > '9') return false;
  std::from_chars(text.data() + at, text.data() + at + digits, out);
  return true;
}

// Digits of an unsigned 128-bit magnitude with `scale` of them after a point.
std::string scaledText(unsigned __int128 magnitude, bool negative, int scale) {
  std::string digits;
  do {
    digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(magnitude % 10)));
    magnitude /= 10;
  } while (magnitude != 0);
  // Pads with zeros so that at least one digit stands before the point: magnitude 5 at scale 4
  // becomes "00005", then "0.0005".
  if (scale > 0) {
    if (digits.size() <= static_cast<std::size_t>(scale))
      digits.insert(0, static_cast<std::size_t>(scale) + 1 - digits.size(), '0');
    digits.insert(digits.size() - static_cast<std::size_t>(scale), 1, '.');
  }
  return negative ? "-" + digits : digits;
}

}  // namespace

bool jetDateText(double days, std::string& out) {
  // Rejects NaN, infinities and magnitudes beyond a billion days, which keeps the int64
  // conversions below in range.
  if (!std::isfinite(days) || std::fabs(days) > 1e9) return false;
  // Whole days truncate toward zero and the time comes from the fraction's magnitude, so -1.5 is
  // day -1 at 12:00, that is 1899-12-29 12:00:00.
  std::int64_t day = static_cast<std::int64_t>(std::trunc(days));
  // Rounded to the nearest second: 1.9999999 gives 86400 seconds, which the next step turns into
  // day 2 at 00:00:00.
  auto seconds = static_cast<std::int64_t>(
      std::llround(std::fabs(days - static_cast<double>(day)) * static_cast<double>(kSecondsPerDay)));
  if (seconds >= kSecondsPerDay) {  // rounds up into the next calendar day
    seconds -= kSecondsPerDay;
    ++day;
  }
  const CivilDate date = civilFromDays(day + kJetEpoch);
  const auto hour = static_cast<unsigned>(seconds / 3600);
  const auto minute = static_cast<unsigned>(seconds / 60 % 60);
  const auto second = static_cast<unsigned>(seconds % 60);
  if (date.year < 0 || date.year > 9999) {  // beyond four digits: rare enough for the general form
    char text[96];
    const int n =
        std::snprintf(text, sizeof text, "%04lld-%02u-%02u %02u:%02u:%02u", static_cast<long long>(date.year),
                      date.month, date.day, hour, minute, second);
    // snprintf returns the length it wrote; the buffer is large enough for any int64 year.
    out.assign(text, static_cast<std::size_t>(n));
    return true;
  }
  // Written digit by digit: this runs for every date of an import.
  char text[19];
  // Writes `digits` decimal digits from right to left, zero-padded; the year range checked above
  // keeps the year within four digits.
  const auto put = [&text](std::size_t at, unsigned value, std::size_t digits) {
    for (std::size_t i = digits; i-- > 0; value /= 10) text[at + i] = static_cast<char>('0' + value % 10);
  };
  put(0, static_cast<unsigned>(date.year), 4);
  text[4] = '-';
  put(5, date.month, 2);
  text[7] = '-';
  put(8, date.day, 2);
  text[10] = ' ';
  put(11, hour, 2);
  text[13] = ':';
  put(14, minute, 2);
  text[16] = ':';
  put(17, second, 2);
  // All 19 characters are set and no terminating zero is written, so the length is passed
  // explicitly.
  out.assign(text, sizeof text);
  return true;
}

std::optional<std::string> jetDateText(double days) {
  std::string text;
  if (!jetDateText(days, text)) return std::nullopt;
  return text;
}

std::optional<double> jetDateFromText(std::string_view text) {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  // Accepts exactly "YYYY-MM-DD" or "YYYY-MM-DD HH:MM:SS"; readNumber checks its own bounds, so
  // the year test can run before the length test.
  if (!readNumber(text, 0, 4, year) || text.size() < 10 || text[4] != '-' || !readNumber(text, 5, 2, month) ||
      text[7] != '-' || !readNumber(text, 8, 2, day))
    return std::nullopt;
  if (text.size() > 10) {
    if (text.size() != 19 || text[10] != ' ' || !readNumber(text, 11, 2, hour) || text[13] != ':' ||
        !readNumber(text, 14, 2, minute) || text[16] != ':' || !readNumber(text, 17, 2, second))
      return std::nullopt;
  }
  // The month range is tested first, which keeps daysInMonth's index valid; "2023-02-29" is
  // refused and "2024-02-29" accepted.
  if (month < 1 || month > 12 || day < 1 || static_cast<unsigned>(day) > daysInMonth(year, month) ||
      hour > 23 || minute > 59 || second > 59)
    return std::nullopt;
  const std::int64_t whole = daysFromCivil(year, month, day) - kJetEpoch;
  const double fraction = (hour * 3600 + minute * 60 + second) / static_cast<double>(kSecondsPerDay);
  // Mirrors jetDateText: before day 0 the time is subtracted, so "1899-12-29 12:00:00" gives -1 -
  // 0.5 = -1.5.
  return whole >= 0 ? static_cast<double>(whole) + fraction : static_cast<double>(whole) - fraction;
}

std::string currencyText(std::int64_t tenThousandths) {
  const bool negative = tenThousandths < 0;
  const unsigned __int128 magnitude =
      negative ? static_cast<unsigned __int128>(-(tenThousandths + 1)) + 1 : tenThousandths;
  return scaledText(magnitude, negative, 4);
}

std::string decimalText(const std::array<unsigned char, 17>& stored, int scale) {
  unsigned __int128 magnitude = 0;
  // Bytes 1 to 16 hold four little-endian 32-bit words, most significant first; byte 0 carries the
  // sign in its top bit.
  for (int word = 0; word < 4; ++word) {
    const unsigned char* b = &stored[1 + 4 * word];
    const std::uint32_t value = b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
    magnitude = (magnitude << 32) | value;
  }
  // A zero magnitude prints without a sign whatever the sign bit says, and a negative scale counts
  // as zero.
  return scaledText(magnitude, (stored[0] & 0x80) != 0 && magnitude != 0, scale < 0 ? 0 : scale);
}

}  // namespace kx::access
