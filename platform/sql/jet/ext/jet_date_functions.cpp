// The date functions of Jet's expression service and Format (its number
// formats live in jet_number_format.cpp). Dates are stored as text
// "yyyy-mm-dd hh:mm:ss"; a time alone is a time on 1899-12-30, the day Jet
// counts from. Functions taking a Variant date give Null for Null;
// DateSerial and TimeSerial, which take numbers, fail on it. Names of months
// and days and the named formats are the English (United States) ones.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

#include "jet_number_format.h"
#include "jet_values.h"
#include "kx/text.h"

namespace kx::jet::ext {
namespace {

using dates::DateTime;
using dates::kSecondsPerDay;

constexpr const char* kMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                                   "July",    "August",   "September", "October", "November", "December"};
constexpr const char* kDays[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                 "Thursday", "Friday", "Saturday"};

int64_t floorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }
int64_t epochDay(int64_t seconds) { return floorDiv(seconds, kSecondsPerDay); }
// 0 for Sunday.
int weekday0(int64_t seconds) { return static_cast<int>(((epochDay(seconds) + 4) % 7 + 7) % 7); }

// A date argument that passes Null through: false with the result set.
bool dateArg(sqlite3_context* ctx, sqlite3_value* v, int64_t& seconds) {
  if (isNull(v)) {
    sqlite3_result_null(ctx);
    return false;
  }
  if (!anyDate(v, seconds)) {
    typeMismatch(ctx);
    return false;
  }
  return true;
}

// The parts of a date, a time, a month or a weekday: whole numbers of any
// size a date can take; DateSerial and TimeSerial carry an overflowing part
// into the next larger one.
constexpr double kPartLimit = 1e12;

// The optional first day of the week (1 Sunday ... 7 Saturday; 0 the
// system's, Sunday) and first week of the year (1 the week of January 1, 2
// the first with four days, 3 the first full week; 0 the system's, 1).
bool weekArgs(sqlite3_context* ctx, int argc, sqlite3_value** argv, int at, int& firstDay, int& firstWeek) {
  firstDay = 1;
  firstWeek = 1;
  int64_t v = 0;
  if (argc > at && !isNull(argv[at])) {
    if (!wholeArg(ctx, argv[at], v, kPartLimit)) return false;
    if (v < 0 || v > 7) {
      invalidCall(ctx);
      return false;
    }
    firstDay = v == 0 ? 1 : static_cast<int>(v);
  }
  if (argc > at + 1 && !isNull(argv[at + 1])) {
    if (!wholeArg(ctx, argv[at + 1], v, kPartLimit)) return false;
    if (v < 0 || v > 3) {
      invalidCall(ctx);
      return false;
    }
    firstWeek = v == 0 ? 1 : static_cast<int>(v);
  }
  return true;
}

// Day of the week, 1 for firstDay.
int weekdayNumber(int64_t seconds, int firstDay) { return (weekday0(seconds) - (firstDay - 1) + 7) % 7 + 1; }

// The epoch day the week of `day` starts on.
int64_t weekStart(int64_t day, int firstDay) {
  return day - (weekdayNumber(day * kSecondsPerDay, firstDay) - 1);
}

// The week of the year, as DatePart("ww") counts it.
int weekOfYear(int64_t seconds, int firstDay, int firstWeek) {
  const int64_t day = epochDay(seconds);
  int year = dates::fromSeconds(seconds).year;
  for (int tries = 0; tries < 2; ++tries, --year) {
    const int64_t jan1 = dates::daysFromCivil(year, 1, 1);
    int64_t week1 = weekStart(jan1, firstDay);
    const int64_t daysInYear = 7 - (jan1 - week1);
    if ((firstWeek == 2 && daysInYear < 4) || (firstWeek == 3 && daysInYear < 7)) week1 += 7;
    if (day >= week1) return static_cast<int>((weekStart(day, firstDay) - week1) / 7 + 1);
  }
  return 1;
}

// ------------------------------------------------------------ parts

enum class Interval { Year, Quarter, Month, DayOfYear, Day, Weekday, Week, Hour, Minute, Second, Bad };

Interval intervalOf(sqlite3_value* v) {
  const std::string s = kx::text::lower(asText(v));
  static constexpr struct {
    const char* name;
    Interval interval;
  } kIntervals[] = {{"yyyy", Interval::Year},   {"q", Interval::Quarter}, {"m", Interval::Month},
                    {"y", Interval::DayOfYear}, {"d", Interval::Day},     {"w", Interval::Weekday},
                    {"ww", Interval::Week},     {"h", Interval::Hour},    {"n", Interval::Minute},
                    {"s", Interval::Second}};
  for (const auto& i : kIntervals)
    if (s == i.name) return i.interval;
  return Interval::Bad;
}

bool intervalArg(sqlite3_context* ctx, sqlite3_value* v, Interval& out) {
  if (isNull(v)) {
    invalidUseOfNull(ctx);
    return false;
  }
  out = intervalOf(v);
  if (out == Interval::Bad) {
    invalidCall(ctx);
    return false;
  }
  return true;
}

int64_t part(Interval interval, int64_t seconds, int firstDay, int firstWeek) {
  const DateTime t = dates::fromSeconds(seconds);
  switch (interval) {
    case Interval::Year:
      return t.year;
    case Interval::Quarter:
      return (t.month - 1) / 3 + 1;
    case Interval::Month:
      return t.month;
    case Interval::DayOfYear:
      return epochDay(seconds) - dates::daysFromCivil(t.year, 1, 1) + 1;
    case Interval::Day:
      return t.day;
    case Interval::Weekday:
      return weekdayNumber(seconds, firstDay);
    case Interval::Week:
      return weekOfYear(seconds, firstDay, firstWeek);
    case Interval::Hour:
      return t.hour;
    case Interval::Minute:
      return t.minute;
    case Interval::Second:
      return t.second;
    case Interval::Bad:
      break;
  }
  return 0;
}

// DatePart(interval, date[, firstday[, firstweek]])
void datePart(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  Interval interval;
  int firstDay, firstWeek;
  int64_t seconds = 0;
  if (!intervalArg(ctx, argv[0], interval) || !weekArgs(ctx, argc, argv, 2, firstDay, firstWeek)) return;
  if (dateArg(ctx, argv[1], seconds)) sqlite3_result_int64(ctx, part(interval, seconds, firstDay, firstWeek));
}

// Weekday(date[, firstday])
void weekday(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  int firstDay, firstWeek;
  int64_t seconds = 0;
  if (!weekArgs(ctx, argc, argv, 1, firstDay, firstWeek)) return;
  if (dateArg(ctx, argv[0], seconds)) sqlite3_result_int(ctx, weekdayNumber(seconds, firstDay));
}

// Hour, Minute, Second of a date or a time.
template <Interval I>
void timePart(sqlite3_context* ctx, int, sqlite3_value** argv) {
  int64_t seconds = 0;
  if (dateArg(ctx, argv[0], seconds)) sqlite3_result_int64(ctx, part(I, seconds, 1, 1));
}

// Months added with the day kept, or the month's last day where it has fewer.
bool addMonths(int64_t seconds, int64_t months, int64_t& out) {
  const DateTime t = dates::fromSeconds(seconds);
  const int64_t index = static_cast<int64_t>(t.year) * 12 + (t.month - 1) + months;
  const int64_t year = floorDiv(index, 12);
  if (year < dates::kMinYear || year > dates::kMaxYear) return false;
  DateTime r = t;
  r.year = static_cast<int>(year);
  r.month = static_cast<int>(index - year * 12 + 1);
  r.day = std::min(t.day, dates::daysInMonth(r.year, r.month));
  out = dates::toSeconds(r);
  return true;
}

// DateAdd(interval, number, date): the number's whole part of intervals.
void dateAdd(sqlite3_context* ctx, int, sqlite3_value** argv) {
  Interval interval;
  if (!intervalArg(ctx, argv[0], interval)) return;
  if (isNull(argv[1]) || isNull(argv[2])) return sqlite3_result_null(ctx);
  const Number n = toNumber(argv[1]);
  if (n.kind == Num::Bad) return typeMismatch(ctx);
  const double count = std::trunc(n.real());
  if (!(std::fabs(count) < 1e9)) return overflow(ctx);
  const auto k = static_cast<int64_t>(count);
  int64_t seconds = 0;
  if (!dateArg(ctx, argv[2], seconds)) return;
  int64_t result = seconds;
  switch (interval) {
    case Interval::Year:
      if (!addMonths(seconds, k * 12, result)) return overflow(ctx);
      break;
    case Interval::Quarter:
      if (!addMonths(seconds, k * 3, result)) return overflow(ctx);
      break;
    case Interval::Month:
      if (!addMonths(seconds, k, result)) return overflow(ctx);
      break;
    case Interval::DayOfYear:
    case Interval::Day:
    case Interval::Weekday:
      result = seconds + k * kSecondsPerDay;
      break;
    case Interval::Week:
      result = seconds + k * 7 * kSecondsPerDay;
      break;
    case Interval::Hour:
      result = seconds + k * 3600;
      break;
    case Interval::Minute:
      result = seconds + k * 60;
      break;
    case Interval::Second:
      result = seconds + k;
      break;
    case Interval::Bad:
      break;
  }
  resultDate(ctx, result);
}

// DateDiff(interval, date1, date2[, firstday[, firstweek]]): the number of
// interval boundaries from date1 to date2 (negative when date2 is earlier);
// "w" counts whole weeks of days, "ww" the first days of weeks passed.
void dateDiff(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  Interval interval;
  int firstDay, firstWeek;
  if (!intervalArg(ctx, argv[0], interval) || !weekArgs(ctx, argc, argv, 3, firstDay, firstWeek)) return;
  int64_t a = 0, b = 0;
  if (!dateArg(ctx, argv[1], a) || !dateArg(ctx, argv[2], b)) return;
  const DateTime ta = dates::fromSeconds(a);
  const DateTime tb = dates::fromSeconds(b);
  int64_t r = 0;
  switch (interval) {
    case Interval::Year:
      r = tb.year - ta.year;
      break;
    case Interval::Quarter:
      r = (tb.year * 4 + (tb.month - 1) / 3) - (ta.year * 4 + (ta.month - 1) / 3);
      break;
    case Interval::Month:
      r = (tb.year * 12 + tb.month) - (ta.year * 12 + ta.month);
      break;
    case Interval::DayOfYear:
    case Interval::Day:
      r = epochDay(b) - epochDay(a);
      break;
    case Interval::Weekday:
      r = (epochDay(b) - epochDay(a)) / 7;
      break;
    case Interval::Week:
      r = (weekStart(epochDay(b), firstDay) - weekStart(epochDay(a), firstDay)) / 7;
      break;
    case Interval::Hour:
      r = floorDiv(b, 3600) - floorDiv(a, 3600);
      break;
    case Interval::Minute:
      r = floorDiv(b, 60) - floorDiv(a, 60);
      break;
    case Interval::Second:
      r = b - a;
      break;
    case Interval::Bad:
      break;
  }
  sqlite3_result_int64(ctx, r);
}

// DateSerial(year, month, day): months and days outside their range carry
// over (month 13 is January of the next year, day 0 the last of the month
// before); years 0-29 are 2000-2029, 30-99 1930-1999.
void dateSerial(sqlite3_context* ctx, int, sqlite3_value** argv) {
  int64_t y = 0, m = 0, d = 0;
  if (!wholeArg(ctx, argv[0], y, kPartLimit) || !wholeArg(ctx, argv[1], m, kPartLimit) ||
      !wholeArg(ctx, argv[2], d, kPartLimit))
    return;
  if (y >= 0 && y < 30)
    y += 2000;
  else if (y >= 30 && y < 100)
    y += 1900;
  const int64_t index = y * 12 + (m - 1);
  const int64_t year = floorDiv(index, 12);
  if (year < dates::kMinYear - 1 || year > dates::kMaxYear + 1) return overflow(ctx);
  const int64_t first = dates::daysFromCivil(year, static_cast<unsigned>(index - year * 12 + 1), 1) + (d - 1);
  resultDate(ctx, first * kSecondsPerDay);
}

// TimeSerial(hour, minute, second): a time on 1899-12-30, carrying over.
void timeSerial(sqlite3_context* ctx, int, sqlite3_value** argv) {
  int64_t h = 0, m = 0, s = 0;
  if (!wholeArg(ctx, argv[0], h, kPartLimit) || !wholeArg(ctx, argv[1], m, kPartLimit) ||
      !wholeArg(ctx, argv[2], s, kPartLimit))
    return;
  resultDate(ctx, dates::kJetEpochDays * kSecondsPerDay + h * 3600 + m * 60 + s);
}

// CDate(value): a date from a date text or a day number.
void cdate(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (isNull(argv[0])) return invalidUseOfNull(ctx);
  int64_t seconds = 0;
  if (!anyDate(argv[0], seconds)) return typeMismatch(ctx);
  resultDate(ctx, seconds);
}

// DateValue(value): the date alone; TimeValue(value): the time alone.
void dateValue(sqlite3_context* ctx, int, sqlite3_value** argv) {
  int64_t seconds = 0;
  if (dateArg(ctx, argv[0], seconds)) resultDate(ctx, epochDay(seconds) * kSecondsPerDay);
}

void timeValue(sqlite3_context* ctx, int, sqlite3_value** argv) {
  int64_t seconds = 0;
  if (dateArg(ctx, argv[0], seconds))
    resultDate(ctx, dates::kJetEpochDays * kSecondsPerDay + (seconds - epochDay(seconds) * kSecondsPerDay));
}

// A value written into a date column: a stored date stays, a date text or a
// day number becomes a date, Null stays Null; anything else fails as Jet
// fails to convert it.
void storeDate(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (isNull(argv[0])) return sqlite3_result_null(ctx);
  int64_t seconds = 0;
  if (sqlite3_value_type(argv[0]) == SQLITE_TEXT && sqlite3_value_bytes(argv[0]) == 19 &&
      valueDate(argv[0], seconds))
    return sqlite3_result_value(ctx, argv[0]);
  if (!anyDate(argv[0], seconds))
    return sqlite3_result_error(ctx, "Data type mismatch: the value is not a date", -1);
  resultDate(ctx, seconds);
}

// MonthName(month[, abbreviate]), WeekdayName(day[, abbreviate[, firstday]])
void monthName(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  int64_t m = 0, abbreviate = 0;
  if (!wholeArg(ctx, argv[0], m, kPartLimit) || (argc > 1 && !wholeArg(ctx, argv[1], abbreviate, kPartLimit)))
    return;
  if (m < 1 || m > 12) return invalidCall(ctx);
  const std::string name = kMonths[m - 1];
  resultText(ctx, abbreviate ? name.substr(0, 3) : name);
}

void weekdayName(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  int64_t d = 0, abbreviate = 0, first = 1;
  if (!wholeArg(ctx, argv[0], d, kPartLimit) ||
      (argc > 1 && !wholeArg(ctx, argv[1], abbreviate, kPartLimit)) ||
      (argc > 2 && !wholeArg(ctx, argv[2], first, kPartLimit)))
    return;
  if (d < 1 || d > 7 || first < 0 || first > 7) return invalidCall(ctx);
  if (first == 0) first = 1;
  const std::string name = kDays[(d - 1 + first - 1) % 7];
  resultText(ctx, abbreviate ? name.substr(0, 3) : name);
}

// ------------------------------------------------------------ Format

using kx::text::lower;

std::string twoDigits(int v) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%02d", v);
  return buf;
}

std::string formatDate(int64_t seconds, const std::string& format, int firstDay, int firstWeek);

std::string generalDate(int64_t seconds) {
  const DateTime t = dates::fromSeconds(seconds);
  const bool noTime = t.hour == 0 && t.minute == 0 && t.second == 0;
  const bool noDate = t.year == 1899 && t.month == 12 && t.day == 30;
  if (noTime) return formatDate(seconds, "m/d/yyyy", 1, 1);
  if (noDate) return formatDate(seconds, "h:nn:ss AM/PM", 1, 1);
  return formatDate(seconds, "m/d/yyyy h:nn:ss AM/PM", 1, 1);
}

// A stored date read as text, as Jet writes it; any other value as it is.
void dateText(sqlite3_context* ctx, int, sqlite3_value** argv) {
  int64_t seconds = 0;
  if (!valueDate(argv[0], seconds)) return sqlite3_result_value(ctx, argv[0]);
  resultText(ctx, generalDate(seconds));
}

// Jet's named date formats.
const char* namedDateFormat(const std::string& name) {
  static constexpr struct {
    const char* name;
    const char* format;
  } kNamed[] = {{"long date", "dddd, mmmm d, yyyy"}, {"medium date", "d-mmm-yy"},
                {"short date", "m/d/yyyy"},          {"long time", "h:nn:ss AM/PM"},
                {"medium time", "hh:nn AM/PM"},      {"short time", "hh:nn"}};
  for (const auto& n : kNamed)
    if (name == n.name) return n.format;
  return nullptr;
}

// The custom date format: d dd ddd dddd ddddd dddddd, w ww, m mm mmm mmmm
// (minutes right after an hour or before seconds), q, y yy yyyy, h hh, n nn,
// s ss, ttttt, c, AM/PM am/pm A/P a/p AMPM, "text" and \c literal.
std::string formatDate(int64_t seconds, const std::string& f, int firstDay, int firstWeek) {
  const DateTime t = dates::fromSeconds(seconds);
  const std::string lf = lower(f);
  bool twelve = false;
  for (const char* marker : {"am/pm", "a/p", "ampm"}) twelve = twelve || lf.find(marker) != std::string::npos;
  std::string out;
  bool afterHour = false;
  for (size_t i = 0; i < f.size();) {
    const char c = lf[i];
    size_t run = 1;
    while (i + run < f.size() && lf[i + run] == c) ++run;
    auto lookAheadSeconds = [&] {
      size_t k = i + run;
      while (k < f.size() && (f[k] == ':' || f[k] == ' ')) ++k;
      return k < f.size() && lf[k] == 's';
    };
    if (f[i] == '"') {
      const size_t close = f.find('"', i + 1);
      const size_t end = close == std::string::npos ? f.size() : close;
      out += f.substr(i + 1, end - i - 1);
      i = end + 1;
      continue;
    }
    if (f[i] == '\\' && i + 1 < f.size()) {
      out += f[i + 1];
      i += 2;
      continue;
    }
    if (lf.compare(i, 5, "am/pm") == 0) {
      const bool upper = f[i] == 'A';
      out += t.hour < 12 ? (upper ? "AM" : "am") : (upper ? "PM" : "pm");
      i += 5;
      continue;
    }
    if (lf.compare(i, 4, "ampm") == 0) {
      out += t.hour < 12 ? "AM" : "PM";
      i += 4;
      continue;
    }
    if (lf.compare(i, 3, "a/p") == 0) {
      const bool upper = f[i] == 'A';
      out += t.hour < 12 ? (upper ? "A" : "a") : (upper ? "P" : "p");
      i += 3;
      continue;
    }
    switch (c) {
      case 'd':
        if (run == 1)
          out += std::to_string(t.day);
        else if (run == 2)
          out += twoDigits(t.day);
        else if (run == 3)
          out += std::string(kDays[weekday0(seconds)]).substr(0, 3);
        else if (run == 4)
          out += kDays[weekday0(seconds)];
        else if (run == 5)
          out += formatDate(seconds, "m/d/yyyy", firstDay, firstWeek);
        else
          out += formatDate(seconds, "dddd, mmmm d, yyyy", firstDay, firstWeek);
        break;
      case 'w':
        out += std::to_string(run == 1 ? weekdayNumber(seconds, firstDay)
                                       : weekOfYear(seconds, firstDay, firstWeek));
        break;
      case 'm':
        if (run <= 2 && (afterHour || lookAheadSeconds())) {
          out += run == 1 ? std::to_string(t.minute) : twoDigits(t.minute);
        } else if (run == 1) {
          out += std::to_string(t.month);
        } else if (run == 2) {
          out += twoDigits(t.month);
        } else if (run == 3) {
          out += std::string(kMonths[t.month - 1]).substr(0, 3);
        } else {
          out += kMonths[t.month - 1];
        }
        break;
      case 'q':
        out += std::to_string((t.month - 1) / 3 + 1);
        break;
      case 'y':
        if (run == 1 || run == 3)
          out += std::to_string(part(Interval::DayOfYear, seconds, 1, 1));
        else if (run == 2)
          out += twoDigits(t.year % 100);
        else
          out += std::to_string(t.year);
        if (run == 3) out += twoDigits(t.year % 100);
        break;
      case 'h': {
        const int h = twelve ? (t.hour % 12 == 0 ? 12 : t.hour % 12) : t.hour;
        out += run == 1 ? std::to_string(h) : twoDigits(h);
        break;
      }
      case 'n':
        out += run == 1 ? std::to_string(t.minute) : twoDigits(t.minute);
        break;
      case 's':
        out += run == 1 ? std::to_string(t.second) : twoDigits(t.second);
        break;
      case 't':
        if (run == 5) {
          out += formatDate(seconds, "h:nn:ss AM/PM", firstDay, firstWeek);
          break;
        }
        out += f.substr(i, run);
        break;
      case 'c':
        out += generalDate(seconds);
        break;
      default:
        out += f.substr(i, run);
        break;
    }
    if (c != ':' && c != ' ') afterHour = c == 'h';
    i += run;
  }
  return out;
}

// Characters outside quotes and escapes.
std::string unquoted(const std::string& f) {
  std::string out;
  for (size_t i = 0; i < f.size(); ++i) {
    if (f[i] == '"') {
      const size_t close = f.find('"', i + 1);
      i = close == std::string::npos ? f.size() : close;
    } else if (f[i] == '\\') {
      ++i;
    } else {
      out += f[i];
    }
  }
  return kx::text::lower(out);
}

bool numberFormat(const std::string& plain) { return plain.find_first_of("0#%") != std::string::npos; }
bool dateFormat(const std::string& plain) { return plain.find_first_of("dmyhnswqct") != std::string::npos; }

// Format(value[, format[, firstday[, firstweek]]]); Null gives Null.
void format(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  if (isNull(argv[0])) return sqlite3_result_null(ctx);
  int firstDay, firstWeek;
  if (!weekArgs(ctx, argc, argv, 2, firstDay, firstWeek)) return;
  const std::string f = argc > 1 && !isNull(argv[1]) ? asText(argv[1]) : "";
  const std::string name = lower(f);
  const Number n = toNumber(argv[0]);
  const bool isNumber = n.kind == Num::Int || n.kind == Num::Real;
  int64_t seconds = 0;
  const bool isDateValue = !isNumber && anyDate(argv[0], seconds);
  const std::string text = asText(argv[0]);

  if (f.empty() || name == "general date" || name == "general number") {
    if (isDateValue && name != "general number") return resultText(ctx, generalDate(seconds));
    return resultText(ctx, text);
  }
  if (const char* named = namedDateFormat(name)) {
    if (isDateValue || (isNumber && secondsOfDayNumber(n.real(), seconds)))
      return resultText(ctx, formatDate(seconds, named, firstDay, firstWeek));
    return resultText(ctx, text);
  }
  static constexpr struct {
    const char* name;
    const char* format;
  } kNamedNumbers[] = {{"currency", "$#,##0.00;($#,##0.00)"},
                       {"fixed", "0.00"},
                       {"standard", "#,##0.00"},
                       {"percent", "0.00%"},
                       {"scientific", "0.00E+00"}};
  static constexpr struct {
    const char* name;
    const char* yes;
    const char* no;
  } kNamedTruth[] = {{"yes/no", "Yes", "No"}, {"true/false", "True", "False"}, {"on/off", "On", "Off"}};
  const double value = isNumber ? n.real() : isDateValue ? jetDayNumber(seconds) : 0;
  for (const auto& t : kNamedTruth)
    if (name == t.name) return resultText(ctx, !isNumber && !isDateValue ? text : value != 0 ? t.yes : t.no);
  for (const auto& nf : kNamedNumbers)
    if (name == nf.name) return resultText(ctx, isNumber ? formatNumberSections(value, nf.format) : text);

  const std::string plain = unquoted(f);
  if (!numberFormat(plain) && dateFormat(plain)) {
    if (isDateValue || (isNumber && secondsOfDayNumber(value, seconds)))
      return resultText(ctx, formatDate(seconds, f, firstDay, firstWeek));
    return resultText(ctx, text);
  }
  if (isNumber || (isDateValue && numberFormat(plain)))
    return resultText(ctx, formatNumberSections(value, f));
  // Text formats: > upper case, < lower case, @ a character or a blank.
  std::string out = text;
  if (plain.find('>') != std::string::npos) out = kx::text::upper(out);
  if (plain.find('<') != std::string::npos) out = kx::text::lower(out);
  const size_t places = static_cast<size_t>(std::count(plain.begin(), plain.end(), '@'));
  if (places > out.size()) out = std::string(places - out.size(), ' ') + out;
  resultText(ctx, out);
}

}  // namespace

int registerDateFunctions(sqlite3* db) {
  static constexpr Scalar kFunctions[] = {
      {"jet_datepart", -1, datePart},
      {"jet_datetext", 1, dateText},
      {"jet_weekday", -1, weekday},
      {"jet_hour", 1, timePart<Interval::Hour>},
      {"jet_minute", 1, timePart<Interval::Minute>},
      {"jet_second", 1, timePart<Interval::Second>},
      {"jet_dateadd", 3, dateAdd},
      {"jet_datediff", -1, dateDiff},
      {"jet_dateserial", 3, dateSerial},
      {"jet_timeserial", 3, timeSerial},
      {"jet_cdate", 1, cdate},
      {"jet_datevalue", 1, dateValue},
      {"jet_timevalue", 1, timeValue},
      {"jet_store_date", 1, storeDate},
      {"jet_monthname", -1, monthName},
      {"jet_weekdayname", -1, weekdayName},
      {"jet_format", -1, format},
  };
  return registerScalars(db, kFunctions, std::size(kFunctions));
}

}  // namespace kx::jet::ext
