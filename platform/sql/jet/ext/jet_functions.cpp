// SQLite extension with the Jet functions and operators the translated
// statements call: + and - with Jet's dates, / that fails on a zero divisor,
// integer division and Mod with Jet's rounding, & and + on text, Jet's like
// wildcards, the FIRST/LAST aggregates and SELECT ... INTO. The functions of
// the expression service (Left, CLng, DateAdd, Format, ...) are in the
// extension's other files.
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "c_numbers.h"
#include "jet_letters.h"
#include "jet_values.h"
#include "kx/text.h"

SQLITE_EXTENSION_INIT1

namespace kx::jet::ext {

Number toNumber(sqlite3_value* v, bool dates) {
  Number n;
  switch (sqlite3_value_type(v)) {
    case SQLITE_NULL:
      return n;
    case SQLITE_INTEGER:
      n.kind = Num::Int;
      n.i = sqlite3_value_int64(v);
      return n;
    case SQLITE_FLOAT:
      n.kind = Num::Real;
      n.d = sqlite3_value_double(v);
      return n;
    case SQLITE_TEXT: {
      const std::string s = kx::text::trim(reinterpret_cast<const char*>(sqlite3_value_text(v)));
      n.kind = Num::Bad;
      if (s.empty()) return n;
      char* end = nullptr;
      errno = 0;
      long long ll = std::strtoll(s.c_str(), &end, 10);
      if (*end == '\0' && errno == 0) {
        n.kind = Num::Int;
        n.i = ll;
        return n;
      }
      double d = kx::sql::readRealC(s.c_str(), &end);
      if (*end == '\0' && std::isfinite(d) && s.find_first_of("xXnN") == std::string::npos) {
        n.kind = Num::Real;
        n.d = d;
        return n;
      }
      int64_t seconds = 0;
      if (dates && valueDate(v, seconds)) {
        const double days = jetDayNumber(seconds);
        if (days == std::floor(days)) {
          n.kind = Num::Int;
          n.i = static_cast<int64_t>(days);
        } else {
          n.kind = Num::Real;
          n.d = days;
        }
      }
      return n;
    }
    default:
      n.kind = Num::Bad;
      return n;
  }
}

bool wholeArg(sqlite3_context* ctx, sqlite3_value* v, int64_t& out, double limit) {
  const Number n = toNumber(v);
  if (n.kind == Num::Null) {
    invalidUseOfNull(ctx);
    return false;
  }
  if (n.kind == Num::Bad) {
    typeMismatch(ctx);
    return false;
  }
  const double d = n.kind == Num::Int ? static_cast<double>(n.i) : std::nearbyint(n.d);
  if (!(std::fabs(d) < limit)) {
    overflow(ctx);
    return false;
  }
  out = n.kind == Num::Int ? n.i : static_cast<int64_t>(d);
  return true;
}

std::string numberText(double d) {
  char buf[40];
  if (d == std::floor(d) && std::fabs(d) < 1e15)
    kx::sql::printC(buf, sizeof buf, "%.0f", d);
  else
    kx::sql::printC(buf, sizeof buf, "%.15G", d);
  return std::strcmp(buf, "-0") == 0 ? "0" : buf;
}

std::string asText(sqlite3_value* v) {
  switch (sqlite3_value_type(v)) {
    case SQLITE_NULL:
      return {};
    case SQLITE_FLOAT:
      return numberText(sqlite3_value_double(v));
    default: {
      const unsigned char* t = sqlite3_value_text(v);
      return t ? std::string(reinterpret_cast<const char*>(t), static_cast<size_t>(sqlite3_value_bytes(v)))
               : std::string();
    }
  }
}

bool valueDate(sqlite3_value* v, int64_t& seconds) {
  if (sqlite3_value_type(v) != SQLITE_TEXT) return false;
  dates::DateTime t;
  if (!dates::parseIso(
          {reinterpret_cast<const char*>(sqlite3_value_text(v)), static_cast<size_t>(sqlite3_value_bytes(v))},
          t))
    return false;
  seconds = dates::toSeconds(t);
  return true;
}

double jetDayNumber(int64_t seconds) {
  const int64_t day = (seconds >= 0 ? seconds : seconds - (kx::jet::dates::kSecondsPerDay - 1)) /
                      kx::jet::dates::kSecondsPerDay;
  const double part = static_cast<double>(seconds - day * kx::jet::dates::kSecondsPerDay) /
                      static_cast<double>(kx::jet::dates::kSecondsPerDay);
  const int64_t whole = day - kx::jet::dates::kJetEpochDays;
  // Before 1899-12-30 the time still counts forward: 1899-12-29 06:00 is -1.25.
  return whole < 0 ? static_cast<double>(whole) - part : static_cast<double>(whole) + part;
}

bool secondsOfDayNumber(double days, int64_t& seconds) {
  // Beyond four million days any result leaves Jet's range.
  if (!(std::fabs(days) < 4.0e6)) return false;
  // Jet counts the time of a negative day number forward from midnight:
  // -1.25 is 1899-12-29 06:00.
  const double whole = std::trunc(days);
  const double part = std::fabs(days - whole);
  const int64_t daySeconds = (static_cast<int64_t>(whole) + dates::kJetEpochDays) * dates::kSecondsPerDay;
  seconds = daySeconds + std::llround(part * static_cast<double>(dates::kSecondsPerDay));
  return true;
}

bool anyDate(sqlite3_value* v, int64_t& seconds) {
  switch (sqlite3_value_type(v)) {
    case SQLITE_INTEGER:
    case SQLITE_FLOAT:
      return secondsOfDayNumber(sqlite3_value_double(v), seconds);
    case SQLITE_TEXT: {
      if (valueDate(v, seconds)) return true;
      dates::DateTime t;
      const std::string s = asText(v);
      if (dates::parse(s, t)) {
        seconds = dates::toSeconds(t);
        return true;
      }
      const Number n = toNumber(v);
      return n.kind != Num::Bad && n.kind != Num::Null && secondsOfDayNumber(n.real(), seconds);
    }
    default:
      return false;
  }
}

bool resultDate(sqlite3_context* ctx, int64_t seconds) {
  const dates::DateTime t = dates::fromSeconds(seconds);
  if (t.year < dates::kMinYear || t.year > dates::kMaxYear) {
    overflow(ctx);
    return false;
  }
  resultText(ctx, dates::isoText(t));
  return true;
}

void resultText(sqlite3_context* ctx, const std::string& s) {
  sqlite3_result_text(ctx, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
}

void resultNumber(sqlite3_context* ctx, double d) {
  if (d == std::floor(d) && std::fabs(d) < 9.0e15)
    sqlite3_result_int64(ctx, static_cast<int64_t>(d));
  else
    sqlite3_result_double(ctx, d);
}

int registerScalars(sqlite3* db, const Scalar* list, size_t count) {
  const int pure = SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS;
  for (size_t k = 0; k < count; ++k) {
    const int rc =
        sqlite3_create_function(db, list[k].name, list[k].args, pure, nullptr, list[k].fn, nullptr, nullptr);
    if (rc != SQLITE_OK) return rc;
  }
  return SQLITE_OK;
}

}  // namespace kx::jet::ext

namespace {

using namespace kx::jet::ext;
using kx::jet::dates::kSecondsPerDay;

// Rounds half to even, as Jet does with the operands of \ and Mod.
bool roundOperand(const Number& n, int64_t& out) {
  if (n.kind == Num::Int) {
    out = n.i;
    return true;
  }
  const double r = std::nearbyint(n.d);  // the default rounding mode is to nearest, ties to even
  if (!(r >= -9.2e18 && r <= 9.2e18)) return false;
  out = static_cast<int64_t>(r);
  return true;
}

bool integerOperands(sqlite3_context* ctx, sqlite3_value** argv, int64_t& a, int64_t& b) {
  const Number x = toNumber(argv[0]);
  const Number y = toNumber(argv[1]);
  if (x.kind == Num::Null || y.kind == Num::Null) {
    sqlite3_result_null(ctx);
    return false;
  }
  if (x.kind == Num::Bad || y.kind == Num::Bad) {
    sqlite3_result_error(ctx, "Type mismatch", -1);
    return false;
  }
  if (!roundOperand(x, a) || !roundOperand(y, b)) {
    sqlite3_result_error(ctx, "Overflow", -1);
    return false;
  }
  if (b == 0) {
    sqlite3_result_error(ctx, "Division by zero", -1);
    return false;
  }
  if (a == INT64_MIN && b == -1) {
    sqlite3_result_error(ctx, "Overflow", -1);
    return false;
  }
  return true;
}

// a \ b: both rounded to whole numbers, then divided, the result truncated.
void intDiv(sqlite3_context* ctx, int, sqlite3_value** argv) {
  int64_t a = 0, b = 0;
  if (integerOperands(ctx, argv, a, b)) sqlite3_result_int64(ctx, a / b);
}

// a Mod b: both rounded; the remainder has the sign of a.
void mod(sqlite3_context* ctx, int, sqlite3_value** argv) {
  int64_t a = 0, b = 0;
  if (integerOperands(ctx, argv, a, b)) sqlite3_result_int64(ctx, a % b);
}

// a & b: a Null counts as empty text; both Null give Null.
void concat(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL && sqlite3_value_type(argv[1]) == SQLITE_NULL) {
    sqlite3_result_null(ctx);
    return;
  }
  const std::string s = asText(argv[0]) + asText(argv[1]);
  sqlite3_result_text(ctx, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
}

// Whether Jet's day number of a date counts its seconds straight on: from
// 1899-12-30 on. Before that day the time counts forward from midnight, so
// arithmetic there runs on Jet's numbers.
bool linearDayNumber(int64_t seconds) { return seconds >= kx::jet::dates::kJetEpochDays * kSecondsPerDay; }

// date + days (days negative for date - days): the date whose Jet day number
// is the date's plus days, fractions being parts of a day.
void shiftDate(sqlite3_context* ctx, int64_t seconds, sqlite3_value* days, bool subtract) {
  const Number n = toNumber(days);
  if (n.kind == Num::Bad) {
    sqlite3_result_error(ctx, "Type mismatch", -1);
    return;
  }
  const double d = n.kind == Num::Int ? static_cast<double>(n.i) : n.d;
  // Beyond four million days any result leaves Jet's range.
  if (!(std::fabs(d) < 4.0e6)) {
    sqlite3_result_error(ctx, "Overflow", -1);
    return;
  }
  const int64_t delta = std::llround(d * static_cast<double>(kSecondsPerDay));
  const int64_t moved = subtract ? seconds - delta : seconds + delta;
  if (linearDayNumber(seconds) && linearDayNumber(moved)) {
    resultDate(ctx, moved);
    return;
  }
  int64_t out = 0;
  if (!secondsOfDayNumber(subtract ? jetDayNumber(seconds) - d : jetDayNumber(seconds) + d, out))
    return overflow(ctx);
  resultDate(ctx, out);
}

// ------------------------------------------------------------ + - /

// The sum (or difference) of two numbers: whole numbers stay whole unless
// the result overflows; text that is not a number is a type mismatch.
void numericSum(sqlite3_context* ctx, sqlite3_value** argv, bool subtract) {
  const Number x = toNumber(argv[0]);
  const Number y = toNumber(argv[1]);
  if (x.kind == Num::Bad || y.kind == Num::Bad) {
    sqlite3_result_error(ctx, "Type mismatch", -1);
    return;
  }
  if (x.kind == Num::Int && y.kind == Num::Int) {
    int64_t r = 0;
    const bool overflow =
        subtract ? __builtin_sub_overflow(x.i, y.i, &r) : __builtin_add_overflow(x.i, y.i, &r);
    if (!overflow) {
      sqlite3_result_int64(ctx, r);
      return;
    }
  }
  const double dx = x.kind == Num::Int ? static_cast<double>(x.i) : x.d;
  const double dy = y.kind == Num::Int ? static_cast<double>(y.i) : y.d;
  sqlite3_result_double(ctx, subtract ? dx - dy : dx + dy);
}

// a + b: a date and a number give a date; two texts are joined; anything
// else is added as numbers; Null gives Null.
void add(sqlite3_context* ctx, int, sqlite3_value** argv) {
  const int ta = sqlite3_value_type(argv[0]);
  const int tb = sqlite3_value_type(argv[1]);
  if (ta == SQLITE_NULL || tb == SQLITE_NULL) {
    sqlite3_result_null(ctx);
    return;
  }
  int64_t da = 0, db = 0;
  const bool dateA = valueDate(argv[0], da);
  const bool dateB = valueDate(argv[1], db);
  if (dateA && dateB) {
    // Jet adds the day numbers: a date plus a time of day is that date at
    // that time.
    int64_t seconds = 0;
    if (!secondsOfDayNumber(jetDayNumber(da) + jetDayNumber(db), seconds)) return overflow(ctx);
    resultDate(ctx, seconds);
    return;
  }
  if (dateA || dateB) {
    shiftDate(ctx, dateA ? da : db, dateA ? argv[1] : argv[0], false);
    return;
  }
  if (ta == SQLITE_TEXT && tb == SQLITE_TEXT) {
    const std::string s = asText(argv[0]) + asText(argv[1]);
    sqlite3_result_text(ctx, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
    return;
  }
  numericSum(ctx, argv, false);
}

// a - b: date - date gives the days between them (a fraction for part of a
// day), date - number a date, numbers their difference; Null gives Null.
void subtract(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL) {
    sqlite3_result_null(ctx);
    return;
  }
  int64_t da = 0, db = 0;
  const bool dateA = valueDate(argv[0], da);
  const bool dateB = valueDate(argv[1], db);
  if (dateA && dateB && !(linearDayNumber(da) && linearDayNumber(db))) {
    resultNumber(ctx, jetDayNumber(da) - jetDayNumber(db));
    return;
  }
  if (dateA && dateB) {
    const int64_t diff = da - db;
    if (diff % kSecondsPerDay == 0)
      sqlite3_result_int64(ctx, diff / kSecondsPerDay);
    else
      sqlite3_result_double(ctx, static_cast<double>(diff) / static_cast<double>(kSecondsPerDay));
    return;
  }
  if (dateA) {
    shiftDate(ctx, da, argv[1], true);
    return;
  }
  if (dateB) {
    sqlite3_result_error(ctx, "unsupported Jet construct: number - date", -1);
    return;
  }
  numericSum(ctx, argv, true);
}

// a * b: numbers and text holding a number; a date counts as its day number,
// other text is a type mismatch. Whole numbers stay whole unless the product
// overflows; Null gives Null.
void multiply(sqlite3_context* ctx, int, sqlite3_value** argv) {
  const Number x = toNumber(argv[0], true);
  const Number y = toNumber(argv[1], true);
  if (x.kind == Num::Null || y.kind == Num::Null) {
    sqlite3_result_null(ctx);
    return;
  }
  if (x.kind == Num::Bad || y.kind == Num::Bad) return typeMismatch(ctx);
  int64_t whole = 0;
  if (x.kind == Num::Int && y.kind == Num::Int && !__builtin_mul_overflow(x.i, y.i, &whole)) {
    sqlite3_result_int64(ctx, whole);
    return;
  }
  const double r = x.real() * y.real();
  if (!std::isfinite(r)) return overflow(ctx);
  sqlite3_result_double(ctx, r);
}

// -a under the same rules as a * -1.
void negate(sqlite3_context* ctx, int, sqlite3_value** argv) {
  const Number x = toNumber(argv[0], true);
  if (x.kind == Num::Null) {
    sqlite3_result_null(ctx);
    return;
  }
  if (x.kind == Num::Bad) return typeMismatch(ctx);
  if (x.kind == Num::Int && x.i != INT64_MIN)
    sqlite3_result_int64(ctx, -x.i);
  else
    sqlite3_result_double(ctx, -x.real());
}

// jet_daynumber(value): a value compared with a number as Jet compares it. A
// date (stored, or text Jet reads as a date) is its day number, the time a
// fraction; a number or text holding one is that number; Null gives Null;
// other text is a type mismatch.
void dayNumberOf(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (isNull(argv[0])) return sqlite3_result_null(ctx);
  int64_t seconds = 0;
  if (valueDate(argv[0], seconds)) return resultNumber(ctx, jetDayNumber(seconds));
  const Number n = toNumber(argv[0]);
  if (n.kind == Num::Int) return sqlite3_result_int64(ctx, n.i);
  if (n.kind == Num::Real) return sqlite3_result_double(ctx, n.d);
  kx::jet::dates::DateTime t;
  if (sqlite3_value_type(argv[0]) == SQLITE_TEXT && kx::jet::dates::parse(asText(argv[0]), t))
    return resultNumber(ctx, jetDayNumber(kx::jet::dates::toSeconds(t)));
  typeMismatch(ctx);
}

// a / b in floating point, also for two whole numbers; a date counts as its
// day number. A zero divisor is an error, as in Jet, never a Null.
void divide(sqlite3_context* ctx, int, sqlite3_value** argv) {
  const Number x = toNumber(argv[0], true);
  const Number y = toNumber(argv[1], true);
  if (x.kind == Num::Null || y.kind == Num::Null) {
    sqlite3_result_null(ctx);
    return;
  }
  if (x.kind == Num::Bad || y.kind == Num::Bad) {
    sqlite3_result_error(ctx, "Type mismatch", -1);
    return;
  }
  const double dx = x.kind == Num::Int ? static_cast<double>(x.i) : x.d;
  const double dy = y.kind == Num::Int ? static_cast<double>(y.i) : y.d;
  if (dy == 0) {
    sqlite3_result_error(ctx, "Division by zero", -1);
    return;
  }
  const double r = dx / dy;
  if (!std::isfinite(r)) {
    sqlite3_result_error(ctx, "Overflow", -1);
    return;
  }
  sqlite3_result_double(ctx, r);
}

// ------------------------------------------------------------ like

struct PatternItem {
  enum Kind { Any, One, Digit, Class, Literal } kind = Literal;
  char32_t ch = 0;
  bool negated = false;
  std::vector<std::pair<char32_t, char32_t>> ranges;

  bool matches(char32_t c) const {
    switch (kind) {
      case One:
        return true;
      case Digit:
        return c >= '0' && c <= '9';
      case Literal:
        return fold(c) == ch;
      case Class: {
        bool in = false;
        for (const auto& [lo, hi] : ranges) in = in || (fold(c) >= lo && fold(c) <= hi);
        return in != negated;
      }
      case Any:
        break;
    }
    return false;
  }
};

// '*' and '%' any run, '?' and '_' one character, '#' a digit, [abc], [a-z],
// [!abc]. False for a '[' without its ']'.
bool compilePattern(const Chars& p, std::vector<PatternItem>& out) {
  for (size_t i = 0; i < p.size(); ++i) {
    PatternItem item;
    const char32_t c = p[i];
    if (c == '*' || c == '%') {
      item.kind = PatternItem::Any;
    } else if (c == '?' || c == '_') {
      item.kind = PatternItem::One;
    } else if (c == '#') {
      item.kind = PatternItem::Digit;
    } else if (c == '[') {
      size_t j = i + 1;
      item.kind = PatternItem::Class;
      if (j < p.size() && p[j] == '!') {
        item.negated = true;
        ++j;
      }
      bool closed = false;
      for (; j < p.size(); ++j) {
        if (p[j] == ']') {
          closed = true;
          break;
        }
        char32_t lo = fold(p[j]);
        char32_t hi = lo;
        if (j + 2 < p.size() && p[j + 1] == '-' && p[j + 2] != ']') {
          hi = fold(p[j + 2]);
          j += 2;
        }
        item.ranges.emplace_back(lo, hi);
      }
      if (!closed) return false;
      i = j;
    } else {
      item.ch = fold(c);
    }
    out.push_back(std::move(item));
  }
  return true;
}

bool matchPattern(const std::vector<PatternItem>& p, const Chars& s) {
  size_t pi = 0, si = 0, starP = SIZE_MAX, starS = 0;
  while (si < s.size()) {
    if (pi < p.size() && p[pi].kind == PatternItem::Any) {
      starP = pi++;
      starS = si;
    } else if (pi < p.size() && p[pi].matches(s[si])) {
      ++pi;
      ++si;
    } else if (starP != SIZE_MAX) {
      pi = starP + 1;
      si = ++starS;
    } else {
      return false;
    }
  }
  while (pi < p.size() && p[pi].kind == PatternItem::Any) ++pi;
  return pi == p.size();
}

void like(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL) {
    sqlite3_result_null(ctx);
    return;
  }
  const std::string value = asText(argv[0]);
  const std::string pattern = asText(argv[1]);
  std::vector<PatternItem> items;
  if (!compilePattern(decode(pattern), items)) {
    sqlite3_result_error(ctx, "Invalid pattern string", -1);
    return;
  }
  sqlite3_result_int(ctx, matchPattern(items, decode(value)) ? 1 : 0);
}

// ------------------------------------------------------------ FIRST / LAST

struct Kept {
  sqlite3_value* value;
  bool seen;
};

void firstStep(sqlite3_context* ctx, int, sqlite3_value** argv) {
  auto* k = static_cast<Kept*>(sqlite3_aggregate_context(ctx, sizeof(Kept)));
  if (!k || k->seen) return;
  k->value = sqlite3_value_dup(argv[0]);
  k->seen = true;
}

void lastStep(sqlite3_context* ctx, int, sqlite3_value** argv) {
  auto* k = static_cast<Kept*>(sqlite3_aggregate_context(ctx, sizeof(Kept)));
  if (!k) return;
  sqlite3_value_free(k->value);
  k->value = sqlite3_value_dup(argv[0]);
  k->seen = true;
}

// jet_single(value): the value of a subquery read as a single value. No row
// gives Null; a second row fails the statement, as Jet refuses it.
void singleStep(sqlite3_context* ctx, int, sqlite3_value** argv) {
  auto* k = static_cast<Kept*>(sqlite3_aggregate_context(ctx, sizeof(Kept)));
  if (!k) return sqlite3_result_error_nomem(ctx);
  if (k->seen) return sqlite3_result_error(ctx, "At most one record can be returned by this subquery", -1);
  k->value = sqlite3_value_dup(argv[0]);
  k->seen = true;
}

void keptFinal(sqlite3_context* ctx) {
  auto* k = static_cast<Kept*>(sqlite3_aggregate_context(ctx, 0));
  if (k && k->value) {
    sqlite3_result_value(ctx, k->value);
    sqlite3_value_free(k->value);
    k->value = nullptr;
  } else {
    sqlite3_result_null(ctx);
  }
}

// ------------------------------------------------------------ SELECT ... INTO

std::string quoted(const char* name) {
  std::string out = "\"";
  for (const char* p = name; *p; ++p) {
    out += *p;
    if (*p == '"') out += '"';
  }
  return out + "\"";
}

// A declared type SQLite gives text affinity.
bool textType(const std::string& declared) {
  const std::string t = kx::text::upper(declared);
  return t.find("CHAR") != std::string::npos || t.find("CLOB") != std::string::npos ||
         t.find("TEXT") != std::string::npos;
}

// The type a column takes from its values: the first that is not Null.
const char* typeOfValue(sqlite3_stmt* st, int column) {
  switch (sqlite3_column_type(st, column)) {
    case SQLITE_INTEGER:
      return "INTEGER";
    case SQLITE_FLOAT:
      return "DOUBLE";
    case SQLITE_BLOB:
      return "BLOB";
    case SQLITE_TEXT: {
      kx::jet::dates::DateTime t;
      const char* text = reinterpret_cast<const char*>(sqlite3_column_text(st, column));
      return sqlite3_column_bytes(st, column) == 19 && kx::jet::dates::parseIso(text, t) ? "TIMESTAMP"
                                                                                         : "VARCHAR(255)";
    }
    default:
      return nullptr;
  }
}

// jet_select_into(schema, table, select[, types]): creates the table, then
// fills it. Every column gets a declared type: a column taken from a table
// keeps that column's type and collation, another takes the type the
// translator names for it (types: one per column, '|' between them, empty
// where unknown) or else that of its first value that is not Null. Text
// columns compare without regard to case, as Jet's text does. A table that
// exists already is an error, as in Jet. The table is made and filled as one
// change: a failure part-way (a row's value, a full disk) or a process
// killed part-way leaves no table. Returns the number of rows.
void selectInto(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  sqlite3* db = sqlite3_context_db_handle(ctx);
  const char* schema = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
  const char* table = reinterpret_cast<const char*>(sqlite3_value_text(argv[1]));
  const char* select = reinterpret_cast<const char*>(sqlite3_value_text(argv[2]));
  if (!schema || !table || !select) {
    sqlite3_result_error(ctx, "jet_select_into: missing argument", -1);
    return;
  }
  std::vector<std::string> named;
  if (argc > 3) {
    const std::string types = asText(argv[3]);
    size_t from = 0;
    for (size_t bar; (bar = types.find('|', from)) != std::string::npos; from = bar + 1)
      named.push_back(types.substr(from, bar - from));
    named.push_back(types.substr(from));
  }
  auto fail = [&] { sqlite3_result_error(ctx, sqlite3_errmsg(db), -1); };
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db, select, -1, &st, nullptr) != SQLITE_OK) return fail();
  const int n = sqlite3_column_count(st);
  std::vector<std::string> types(static_cast<size_t>(n));
  std::vector<std::string> collations(static_cast<size_t>(n));
  std::vector<std::string> names;
  int unknown = 0;
  for (int i = 0; i < n; ++i) {
    names.emplace_back(sqlite3_column_name(st, i));
    const char* origin = sqlite3_column_origin_name(st, i);
    const char* declType = nullptr;
    const char* collation = nullptr;
    if (origin) {
      sqlite3_table_column_metadata(db, sqlite3_column_database_name(st, i), sqlite3_column_table_name(st, i),
                                    origin, &declType, &collation, nullptr, nullptr, nullptr);
    }
    if (declType && *declType) {
      types[i] = declType;
      if (collation && sqlite3_stricmp(collation, "BINARY") != 0) collations[i] = collation;
    } else if (static_cast<size_t>(i) < named.size() && !named[i].empty()) {
      types[i] = named[i];
    } else {
      ++unknown;
    }
  }
  // The values decide the rest; reading stops once each has one.
  int rc = SQLITE_ROW;
  while (unknown > 0 && (rc = sqlite3_step(st)) == SQLITE_ROW) {
    for (int i = 0; i < n; ++i) {
      if (!types[i].empty()) continue;
      if (const char* t = typeOfValue(st, i)) {
        types[i] = t;
        --unknown;
      }
    }
  }
  sqlite3_finalize(st);
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) return fail();
  std::string create = "CREATE TABLE " + quoted(schema) + "." + quoted(table) + " (";
  for (int i = 0; i < n; ++i) {
    if (i) create += ", ";
    create += quoted(names[i].c_str());
    if (types[i].empty()) types[i] = "VARCHAR(255)";  // Null in every row
    create += " " + types[i];
    if (!collations[i].empty())
      create += " COLLATE " + collations[i];
    else if (textType(types[i]))
      create += " COLLATE NOCASE";
  }
  create += ")";
  const std::string insert = "INSERT INTO " + quoted(schema) + "." + quoted(table) + " " + select;
  // A failure after the savepoint undoes all since, and reports the failure.
  auto undo = [&] {
    const std::string error = sqlite3_errmsg(db);
    sqlite3_exec(db, "ROLLBACK TO jet_select_into", nullptr, nullptr, nullptr);
    sqlite3_exec(db, "RELEASE jet_select_into", nullptr, nullptr, nullptr);
    sqlite3_result_error(ctx, error.c_str(), -1);
  };
  if (sqlite3_exec(db, "SAVEPOINT jet_select_into", nullptr, nullptr, nullptr) != SQLITE_OK) return fail();
  if (sqlite3_exec(db, create.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK ||
      sqlite3_exec(db, insert.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)
    return undo();
  const sqlite3_int64 rows = sqlite3_changes64(db);
  if (sqlite3_exec(db, "RELEASE jet_select_into", nullptr, nullptr, nullptr) != SQLITE_OK) return undo();
  sqlite3_result_int64(ctx, rows);
}

// ------------------------------------------------------------ JETTEXT

int compareJetText(void*, int na, const void* a, int nb, const void* b) {
  return compareText({static_cast<const char*>(a), static_cast<size_t>(na)},
                     {static_cast<const char*>(b), static_cast<size_t>(nb)});
}

int registerFunctions(sqlite3* db) {
  if (const int rc = sqlite3_create_collation(db, "JETTEXT", SQLITE_UTF8, nullptr, compareJetText);
      rc != SQLITE_OK)
    return rc;
  static constexpr Scalar kScalars[] = {{"jet_intdiv", 2, intDiv}, {"jet_mod", 2, mod},
                                        {"jet_concat", 2, concat}, {"jet_add", 2, add},
                                        {"jet_sub", 2, subtract},  {"jet_div", 2, divide},
                                        {"jet_like", 2, like},     {"jet_mul", 2, multiply},
                                        {"jet_neg", 1, negate},    {"jet_daynumber", 1, dayNumberOf}};
  int rc = registerScalars(db, kScalars, std::size(kScalars));
  if (rc == SQLITE_OK) rc = registerTextFunctions(db);
  if (rc == SQLITE_OK) rc = registerNumberFunctions(db);
  if (rc == SQLITE_OK) rc = registerDateFunctions(db);
  if (rc == SQLITE_OK) rc = registerRowBatchTable(db);
  if (rc != SQLITE_OK) return rc;
  for (int args : {3, 4}) {
    rc = sqlite3_create_function(db, "jet_select_into", args, SQLITE_UTF8 | SQLITE_DIRECTONLY, nullptr,
                                 selectInto, nullptr, nullptr);
    if (rc != SQLITE_OK) return rc;
  }
  rc = sqlite3_create_function(db, "jet_single", 1, SQLITE_UTF8 | SQLITE_INNOCUOUS, nullptr, nullptr,
                               singleStep, keptFinal);
  if (rc != SQLITE_OK) return rc;
  rc = sqlite3_create_function(db, "first", 1, SQLITE_UTF8 | SQLITE_INNOCUOUS, nullptr, nullptr, firstStep,
                               keptFinal);
  if (rc != SQLITE_OK) return rc;
  return sqlite3_create_function(db, "last", 1, SQLITE_UTF8 | SQLITE_INNOCUOUS, nullptr, nullptr, lastStep,
                                 keptFinal);
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int sqlite3_extension_init(
    sqlite3* db, char**, const sqlite3_api_routines* api) {
  SQLITE_EXTENSION_INIT2(api);
  return registerFunctions(db);
}

// The entry point SQLite derives from the file name (libkx_jet_ext.so).
extern "C" __attribute__((visibility("default"))) int sqlite3_kxjetext_init(sqlite3* db, char** err,
                                                                            const sqlite3_api_routines* api) {
  return sqlite3_extension_init(db, err, api);
}
