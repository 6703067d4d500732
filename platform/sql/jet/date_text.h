/*
 * Parses dates from text and does date arithmetic in seconds from 1970-01-01. parse() splits free
 * text into at most 16 pieces, matches one of the date forms, and hands any remaining pieces to
 * detail::parseTime. parseIso() reads only the stored layout, with fixed offsets. Both fill a
 * DateTime and reject it unless valid() holds. toSeconds and fromSeconds convert through
 * daysFromCivil and civilFromDays. Because DateTime defaults to 1899-12-30, text that holds only a
 * time keeps that date.
 */
#pragma once
// Dates as Jet reads them from text, shared by the translator (date literals)
// and the SQLite extension (CDate, DateValue, text written into date columns).
// Header only: the extension links nothing but SQLite's functions.
//
// Accepted: yyyy-mm-dd, yyyy/mm/dd, m/d/yyyy, m-d-yyyy (d/m when the first
// number cannot be a month), m/d/yy (two-digit years 00-29 are 2000-2029,
// 30-99 are 1930-1999), month names (15-Jan-2024, Jan 15 2024, January 15,
// 2024, 15 January 2024), followed by an optional time h:mm[:ss[.fff]] or
// h[:mm[:ss]] AM/PM; a time alone is a time on the day Jet counts from,
// 1899-12-30.

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace kx::jet::dates {

// These defaults are Jet's day 0, which parse() leaves in place when the text holds only a time.
struct DateTime {
  int year = 1899;
  int month = 12;
  int day = 30;
  int hour = 0;
  int minute = 0;
  int second = 0;
};

constexpr int kMinYear = 100;  // Jet's range of dates
constexpr int kMaxYear = 9999;
constexpr int64_t kSecondsPerDay = 86400;
// Days from 1970-01-01 back to 1899-12-30, the day 0 of Jet's date numbers.
constexpr int64_t kJetEpochDays = -25569;

// Counts days from 1970-01-01 in the proleptic Gregorian calendar. Years are shifted to start in
// March, which makes February the last month, and are split into 400-year eras of 146097 days.
// Example: 1970-01-01 gives era 4, yoe 369, doy 306, doe 135080, and 584388 + 135080 - 719468 = 0.
inline int64_t daysFromCivil(int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

// The inverse of daysFromCivil. Adding 719468 moves the count so that day 0 is 0000-03-01; the
// month is found in March-first order and then mapped back to 1..12.
inline void civilFromDays(int64_t z, int64_t& y, unsigned& m, unsigned& d) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  y = static_cast<int64_t>(yoe) + era * 400 + (m <= 2);
}

// 1900 is not a leap year, while 2000 and 2024 are.
inline bool leapYear(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// m must be 1..12, since kDays is indexed by m - 1.
inline int daysInMonth(int y, int m) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && leapYear(y) ? 29 : kDays[m - 1];
}

// The month is checked before daysInMonth is called; the && stops early, so kDays is never indexed
// outside 1..12.
inline bool valid(const DateTime& t) {
  return t.year >= kMinYear && t.year <= kMaxYear && t.month >= 1 && t.month <= 12 && t.day >= 1 &&
         t.day <= daysInMonth(t.year, t.month) && t.hour >= 0 && t.hour <= 23 && t.minute >= 0 &&
         t.minute <= 59 && t.second >= 0 && t.second <= 59;
}

// Seconds since 1970-01-01 00:00:00.
inline int64_t toSeconds(const DateTime& t) {
  // Negative before 1970, for example 1899-12-30 00:00:00 gives -25569 * 86400.
  return daysFromCivil(t.year, static_cast<unsigned>(t.month), static_cast<unsigned>(t.day)) *
             kSecondsPerDay +
         t.hour * 3600 + t.minute * 60 + t.second;
}

// Division truncates toward zero, so a negative remainder is moved into the previous day. For -1
// second, days 0 and rest -1 become days -1 and rest 86399, which is 1969-12-31 23:59:59.
inline DateTime fromSeconds(int64_t seconds) {
  int64_t days = seconds / kSecondsPerDay;
  int64_t rest = seconds % kSecondsPerDay;
  if (rest < 0) {
    rest += kSecondsPerDay;
    --days;
  }
  int64_t y = 0;
  unsigned m = 0, d = 0;
  civilFromDays(days, y, m, d);
  DateTime t;
  t.year = static_cast<int>(y);
  t.month = static_cast<int>(m);
  t.day = static_cast<int>(d);
  t.hour = static_cast<int>(rest / 3600);
  t.minute = static_cast<int>(rest / 60 % 60);
  t.second = static_cast<int>(rest % 60);
  return t;
}

// The stored form: "yyyy-mm-dd hh:mm:ss".
inline std::string isoText(const DateTime& t) {
  // Years inside valid()'s range print with four digits, so the stored text is 19 characters.
  char buf[40];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour, t.minute,
                t.second);
  return buf;
}

namespace detail {

inline int monthByName(std::string_view word) {
  static constexpr const char* kNames[] = {"january",   "february", "march",    "april",
                                           "may",       "june",     "july",     "august",
                                           "september", "october",  "november", "december"};
  // Words shorter than three letters never name a month.
  if (word.size() < 3) return 0;
  for (int m = 0; m < 12; ++m) {
    const std::string_view name = kNames[m];
    // The word must be a prefix of the name. A prefix of four or more letters that is not the
    // whole name, such as "Janu", is still rejected below, except "Sept".
    if (word.size() > name.size()) continue;
    bool same = true;
    for (size_t i = 0; i < word.size() && same; ++i)
      same = std::tolower(static_cast<unsigned char>(word[i])) == name[i];
    // "Sept" is the one four-letter short form; otherwise three letters or the whole name.
    if (same && (word.size() == 3 || word.size() == name.size() || (m == 8 && word.size() == 4)))
      return m + 1;
  }
  return 0;
}

// A Number keeps a value built from at most its first six digits, plus its digit count. Words and
// separators carry only their text.
struct Piece {
  enum Kind { Number, Word, Sep } kind;
  std::string_view text;
  int value = 0;
  size_t digits = 0;
};

// Only one- or two-digit years are windowed: "05" gives 2005 and "45" gives 1945. A written "0045"
// stays 45, which valid() rejects.
inline int windowYear(int y, size_t digits) {
  if (digits > 2) return y;
  return y < 30 ? 2000 + y : 1900 + y;
}

// h[:mm[:ss[.fff]]] [AM|PM] from pieces[i]; needs ':' or AM/PM.
inline bool parseTime(const Piece* p, size_t n, size_t& i, DateTime& t) {
  // The hour must be a number of one or two digits.
  if (i >= n || p[i].kind != Piece::Number || p[i].digits > 2) return false;
  int h = p[i].value, mi = 0, s = 0;
  bool colon = false;
  ++i;
  if (i + 1 < n && p[i].kind == Piece::Sep && p[i].text == ":" && p[i + 1].kind == Piece::Number) {
    mi = p[i + 1].value;
    colon = true;
    i += 2;
    if (i + 1 < n && p[i].kind == Piece::Sep && p[i].text == ":" && p[i + 1].kind == Piece::Number) {
      s = p[i + 1].value;
      i += 2;
      if (i + 1 < n && p[i].kind == Piece::Sep && p[i].text == "." && p[i + 1].kind == Piece::Number) {
        // Only the first fractional digit counts: ".5" rounds up and ".49" does not. A second that
        // reaches 60 is carried below.
        if (p[i + 1].text[0] >= '5') ++s;  // to the nearest second
        i += 2;
      }
    }
  }
  bool meridian = false;
  if (i < n && p[i].kind == Piece::Word) {
    std::string w;
    for (char c : p[i].text) w += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (w == "am" || w == "a" || w == "pm" || w == "p") {
      // With AM or PM the hour must be 1..12. The hour % 12 step maps 12 AM to 0, 12 PM to 12 and
      // 3 PM to 15.
      if (h < 1 || h > 12) return false;
      const bool pm = w[0] == 'p';
      h = h % 12 + (pm ? 12 : 0);
      meridian = true;
      ++i;
    }
  }
  // A lone number such as "15" is not a time.
  if (!colon && !meridian) return false;
  t.hour = h;
  t.minute = mi;
  t.second = s;
  // For example, 10:59:59.7 becomes 11:00:00.
  if (s == 60) {  // a fraction rounded up to the next minute
    t.second = 0;
    if (++t.minute == 60) {
      t.minute = 0;
      ++t.hour;
    }
  }
  return true;
}

}  // namespace detail

// Parses a date, a date and time, or a time as Jet reads it from text.
inline bool parse(std::string_view text, DateTime& out) {
  using detail::Piece;
  // At most 16 pieces; a 17th is rejected below before it is written.
  Piece pieces[16];
  size_t n = 0;
  for (size_t i = 0; i < text.size();) {
    const char c = text[i];
    // Blanks, tabs and commas only separate pieces, so "January 15, 2024" yields Word, Number,
    // Number.
    if (c == ' ' || c == ',' || c == '\t') {
      ++i;
      continue;
    }
    if (n == 16) return false;
    Piece& p = pieces[n++];
    const size_t start = i;
    if (std::isdigit(static_cast<unsigned char>(c))) {
      p.kind = Piece::Number;
      p.value = 0;
      while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
        if (i - start < 6) p.value = p.value * 10 + (text[i] - '0');
        ++i;
      }
      p.digits = i - start;
      // n was already incremented, so pieces[n - 2] is the previous piece. More than four digits
      // are allowed only right after '.', as a fraction of a second.
      if (p.digits > 4 && !(n > 1 && pieces[n - 2].text == ".")) return false;
    } else if (std::isalpha(static_cast<unsigned char>(c))) {
      p.kind = Piece::Word;
      while (i < text.size() && std::isalpha(static_cast<unsigned char>(text[i]))) ++i;
    } else if (c == '/' || c == '-' || c == ':' || c == '.') {
      p.kind = Piece::Sep;
      ++i;
    } else {
      return false;
    }
    p.text = text.substr(start, i - start);
  }
  if (n == 0) return false;
  DateTime t;
  size_t i = 0;
  auto isSep = [&](size_t k, char s) {
    return k < n && pieces[k].kind == Piece::Sep && pieces[k].text[0] == s;
  };
  auto isNum = [&](size_t k) { return k < n && pieces[k].kind == Piece::Number; };
  bool haveDate = false;
  // A numeric date needs the same separator twice, so "1/2-2024" is rejected at the next check.
  if (isNum(0) && (isSep(1, '/') || isSep(1, '-')) && isNum(2)) {
    const char sep = pieces[1].text[0];
    if (!isSep(3, sep) || !isNum(4)) return false;
    const Piece& a = pieces[0];
    const Piece& b = pieces[2];
    const Piece& c = pieces[4];
    if (a.digits == 4) {  // yyyy/mm/dd
      t.year = a.value, t.month = b.value, t.day = c.value;
    } else if (a.value > 12 && b.value <= 12) {  // d/m/yyyy: the only reading
      t.day = a.value, t.month = b.value, t.year = detail::windowYear(c.value, c.digits);
    } else {  // m/d/yyyy
      t.month = a.value, t.day = b.value, t.year = detail::windowYear(c.value, c.digits);
    }
    i = 5;
    haveDate = true;
  } else if (isNum(0) && (isSep(1, '-') || !isSep(1, ':')) && n >= 3) {
    // 15-Jan-2024, 15 January 2024
    size_t k = isSep(1, '-') ? 2 : 1;
    // With no month name here, haveDate stays false and every piece from index 0 is parsed as a
    // time.
    if (k < n && pieces[k].kind == Piece::Word && detail::monthByName(pieces[k].text)) {
      t.day = pieces[0].value;
      t.month = detail::monthByName(pieces[k].text);
      ++k;
      if (isSep(k, '-')) ++k;
      if (!isNum(k)) return false;
      t.year = detail::windowYear(pieces[k].value, pieces[k].digits);
      i = k + 1;
      haveDate = true;
    }
  } else if (pieces[0].kind == Piece::Word && detail::monthByName(pieces[0].text)) {
    // Jan 15 2024, January 15, 2024
    if (!isNum(1) || !isNum(2)) return false;
    // The comma was dropped during splitting, so month, day and year are three consecutive pieces.
    t.month = detail::monthByName(pieces[0].text);
    t.day = pieces[1].value;
    t.year = detail::windowYear(pieces[2].value, pieces[2].digits);
    i = 3;
    haveDate = true;
  }
  // An ISO 'T' between date and time is skipped, but only after a date has been read.
  if (i < n && haveDate && pieces[i].kind == Piece::Word && (pieces[i].text == "T" || pieces[i].text == "t"))
    ++i;
  if (i < n) {
    // The time must use up every remaining piece; trailing text rejects the whole value.
    if (!detail::parseTime(pieces, n, i, t) || i != n) return false;
  } else if (!haveDate) {
    return false;
  }
  // Rejects impossible fields such as "2/30/2024", or a year windowed below 100.
  if (!valid(t)) return false;
  out = t;
  return true;
}

// Parses the stored form only ("yyyy-mm-dd" with an optional " hh:mm[:ss[.fff]]"):
// the fast path for values already written as dates.
inline bool parseIso(std::string_view s, DateTime& t) {
  // Reads exactly count digits; it fails when they run past the end or meet a non-digit.
  auto digits = [&](size_t at, size_t count, int& v) {
    if (at + count > s.size()) return false;
    v = 0;
    for (size_t k = at; k < at + count; ++k) {
      if (s[k] < '0' || s[k] > '9') return false;
      v = v * 10 + (s[k] - '0');
    }
    return true;
  };
  // Resetting first gives a date-only text a time of midnight.
  t = DateTime{};
  if (s.size() < 10 || !digits(0, 4, t.year) || s[4] != '-' || !digits(5, 2, t.month) || s[7] != '-' ||
      !digits(8, 2, t.day))
    return false;
  size_t at = 10;
  bool roundUp = false;
  if (at < s.size()) {
    // The date may be followed by a space or 'T' and then hh:mm. The size check guarantees that
    // the ':' at at + 3 exists.
    if ((s[at] != ' ' && s[at] != 'T') || s.size() < at + 6 || !digits(at + 1, 2, t.hour) ||
        s[at + 3] != ':' || !digits(at + 4, 2, t.minute))
      return false;
    at += 6;
    if (at < s.size()) {
      if (s[at] != ':' || !digits(at + 1, 2, t.second)) return false;
      at += 3;
      if (at < s.size()) {
        // A fraction needs at least one digit, and all of its characters must be digits.
        if (s[at] != '.' || at + 1 == s.size()) return false;
        for (size_t k = at + 1; k < s.size(); ++k)
          if (s[k] < '0' || s[k] > '9') return false;
        roundUp = s[at + 1] >= '5';
      }
    }
  }
  if (!valid(t)) return false;
  // Rounding goes through seconds, so 2024-12-31 23:59:59.5 rolls over to 2025-01-01 00:00:00.
  // valid() has already checked the fields as written.
  if (roundUp) t = fromSeconds(toSeconds(t) + 1);
  return true;
}

}  // namespace kx::jet::dates
