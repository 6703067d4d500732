// The text functions of Jet's expression service. Positions and lengths count
// characters, not bytes. Functions taking a Variant give Null for a Null
// text; functions taking a String fail with "Invalid use of Null".
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <string>
#include <vector>

#include "c_numbers.h"
#include "jet_letters.h"
#include "jet_values.h"

namespace kx::jet::ext {
namespace {

Chars textOf(sqlite3_value* v) { return decode(asText(v)); }

void resultChars(sqlite3_context* ctx, const Chars& s) { resultText(ctx, encode(s)); }

// Counts, positions and character codes: within the range of Jet's Long.
constexpr double kLongLimit = 2.2e9;

// The compare argument: 0 binary, 1 text; anything else is invalid.
bool compareArg(sqlite3_context* ctx, sqlite3_value* v, bool& text) {
  int64_t mode = 0;
  if (!wholeArg(ctx, v, mode, kLongLimit)) return false;
  if (mode != 0 && mode != 1 && mode != 2) {
    invalidCall(ctx);
    return false;
  }
  text = mode != 0;
  return true;
}

// Left(text, n)
void left(sqlite3_context* ctx, int, sqlite3_value** argv) {
  int64_t n = 0;
  if (!wholeArg(ctx, argv[1], n, kLongLimit)) return;
  if (n < 0) return invalidCall(ctx);
  if (isNull(argv[0])) return sqlite3_result_null(ctx);
  const Chars s = textOf(argv[0]);
  resultChars(ctx, s.substr(0, static_cast<size_t>(n)));
}

// Mid(text, start[, length]): from start (1 the first character) on.
void mid(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  int64_t start = 0, n = -1;
  if (!wholeArg(ctx, argv[1], start, kLongLimit) || (argc > 2 && !wholeArg(ctx, argv[2], n, kLongLimit)))
    return;
  if (start < 1 || (argc > 2 && n < 0)) return invalidCall(ctx);
  if (isNull(argv[0])) return sqlite3_result_null(ctx);
  const Chars s = textOf(argv[0]);
  if (static_cast<size_t>(start) > s.size()) return resultText(ctx, "");
  resultChars(ctx, s.substr(static_cast<size_t>(start - 1), n < 0 ? Chars::npos : static_cast<size_t>(n)));
}

// Right(text, n)
void right(sqlite3_context* ctx, int, sqlite3_value** argv) {
  int64_t n = 0;
  if (!wholeArg(ctx, argv[1], n, kLongLimit)) return;
  if (n < 0) return invalidCall(ctx);
  if (isNull(argv[0])) return sqlite3_result_null(ctx);
  const Chars s = textOf(argv[0]);
  resultChars(ctx, static_cast<size_t>(n) >= s.size() ? s : s.substr(s.size() - static_cast<size_t>(n)));
}

size_t find(const Chars& hay, const Chars& needle, size_t from, bool text) {
  if (!text) return hay.find(needle, from);
  return folded(hay).find(folded(needle), from);
}

// InStr([start, ]text, sought[, compare]): the position of sought, 0 when it
// is not there; Null when either text is Null. Compares without case unless
// compare is 0.
void instr(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  int64_t start = 1;
  int at = 0;
  if (argc >= 3) {
    if (!wholeArg(ctx, argv[0], start, kLongLimit)) return;
    if (start < 1) return invalidCall(ctx);
    at = 1;
  }
  bool text = true;
  if (argc == 4 && !compareArg(ctx, argv[3], text)) return;
  if (isNull(argv[at]) || isNull(argv[at + 1])) return sqlite3_result_null(ctx);
  const Chars hay = textOf(argv[at]);
  const Chars needle = textOf(argv[at + 1]);
  if (static_cast<size_t>(start) > hay.size()) return sqlite3_result_int(ctx, 0);
  if (needle.empty()) return sqlite3_result_int64(ctx, start);
  const size_t pos = find(hay, needle, static_cast<size_t>(start - 1), text);
  sqlite3_result_int64(ctx, pos == Chars::npos ? 0 : static_cast<int64_t>(pos) + 1);
}

// InStrRev(text, sought[, start[, compare]]): the last position of sought at
// or before start (-1: the end). Compares with case unless compare is 1.
void instrRev(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  if (isNull(argv[0]) || isNull(argv[1])) return invalidUseOfNull(ctx);
  int64_t start = -1;
  if (argc >= 3 && !wholeArg(ctx, argv[2], start, kLongLimit)) return;
  if (start == 0 || start < -1) return invalidCall(ctx);
  bool text = false;
  if (argc == 4 && !compareArg(ctx, argv[3], text)) return;
  Chars hay = textOf(argv[0]);
  Chars needle = textOf(argv[1]);
  if (start == -1) start = static_cast<int64_t>(hay.size());
  if (static_cast<size_t>(start) > hay.size()) return sqlite3_result_int(ctx, 0);
  if (needle.empty()) return sqlite3_result_int64(ctx, start);
  if (text) {
    hay = folded(hay);
    needle = folded(needle);
  }
  if (needle.size() > static_cast<size_t>(start)) return sqlite3_result_int(ctx, 0);
  const size_t pos = hay.rfind(needle, static_cast<size_t>(start) - needle.size());
  sqlite3_result_int64(ctx, pos == Chars::npos ? 0 : static_cast<int64_t>(pos) + 1);
}

// Space(n)
void space(sqlite3_context* ctx, int, sqlite3_value** argv) {
  int64_t n = 0;
  if (!wholeArg(ctx, argv[0], n, kLongLimit)) return;
  if (n < 0) return invalidCall(ctx);
  if (n > 1000000) return overflow(ctx);
  resultText(ctx, std::string(static_cast<size_t>(n), ' '));
}

// String(n, character): n times a character given by its code or as the
// first character of a text.
void string(sqlite3_context* ctx, int, sqlite3_value** argv) {
  int64_t n = 0;
  if (!wholeArg(ctx, argv[0], n, kLongLimit)) return;
  if (isNull(argv[1])) return invalidUseOfNull(ctx);
  if (n < 0) return invalidCall(ctx);
  if (n > 1000000) return overflow(ctx);
  char32_t c = 0;
  if (sqlite3_value_type(argv[1]) == SQLITE_TEXT && toNumber(argv[1]).kind == Num::Bad) {
    const Chars s = textOf(argv[1]);
    if (s.empty()) return invalidCall(ctx);
    c = s[0];
  } else {
    int64_t code = 0;
    if (!wholeArg(ctx, argv[1], code, kLongLimit)) return;
    c = static_cast<char32_t>(((code % 256) + 256) % 256);
  }
  resultChars(ctx, Chars(static_cast<size_t>(n), c));
}

// Replace(text, find, with[, start[, count[, compare]]]): the text from start
// on, with up to count (-1: all) occurrences replaced. Compares with case
// unless compare is 1.
void replace(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  for (int k = 0; k < argc; ++k)
    if (isNull(argv[k])) return invalidUseOfNull(ctx);
  int64_t start = 1, count = -1;
  if (argc >= 4 && !wholeArg(ctx, argv[3], start, kLongLimit)) return;
  if (argc >= 5 && !wholeArg(ctx, argv[4], count, kLongLimit)) return;
  bool text = false;
  if (argc == 6 && !compareArg(ctx, argv[5], text)) return;
  if (start < 1 || count < -1) return invalidCall(ctx);
  const Chars all = textOf(argv[0]);
  if (static_cast<size_t>(start) > all.size()) return resultText(ctx, "");
  const Chars s = all.substr(static_cast<size_t>(start - 1));
  const Chars sought = textOf(argv[1]);
  const Chars with = textOf(argv[2]);
  if (sought.empty() || count == 0) return resultChars(ctx, s);
  const Chars hay = text ? folded(s) : s;
  const Chars needle = text ? folded(sought) : sought;
  Chars out;
  size_t from = 0;
  for (int64_t done = 0; count < 0 || done < count; ++done) {
    const size_t pos = hay.find(needle, from);
    if (pos == Chars::npos) break;
    out += s.substr(from, pos - from);
    out += with;
    from = pos + needle.size();
  }
  out += s.substr(from);
  resultChars(ctx, out);
}

// StrComp(a, b[, compare]): -1, 0 or 1; Null when either is Null. Compares
// without case unless compare is 0.
void strComp(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  bool text = true;
  if (argc == 3 && !compareArg(ctx, argv[2], text)) return;
  if (isNull(argv[0]) || isNull(argv[1])) return sqlite3_result_null(ctx);
  Chars a = textOf(argv[0]);
  Chars b = textOf(argv[1]);
  if (text) {
    a = folded(a);
    b = folded(b);
  }
  sqlite3_result_int(ctx, a < b ? -1 : a == b ? 0 : 1);
}

// UCase, LCase: every letter with a case changed, not only ASCII ones.
template <char32_t (*Change)(char32_t)>
void changeCase(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (isNull(argv[0])) return sqlite3_result_null(ctx);
  Chars s = textOf(argv[0]);
  for (char32_t& c : s) c = Change(c);
  resultChars(ctx, s);
}

// Len of any value: the characters of its text (a number as Jet writes it).
void len(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (isNull(argv[0])) return sqlite3_result_null(ctx);
  sqlite3_result_int64(ctx, static_cast<int64_t>(textOf(argv[0]).size()));
}

// Trim, LTrim, RTrim: the text without its leading and/or trailing blanks.
template <bool Leading, bool Trailing>
void trim(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (isNull(argv[0])) return sqlite3_result_null(ctx);
  const std::string s = asText(argv[0]);
  size_t from = 0;
  size_t to = s.size();
  if (Leading)
    while (from < to && s[from] == ' ') ++from;
  if (Trailing)
    while (to > from && s[to - 1] == ' ') --to;
  resultText(ctx, s.substr(from, to - from));
}

void strReverse(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (isNull(argv[0])) return invalidUseOfNull(ctx);
  Chars s = textOf(argv[0]);
  resultChars(ctx, Chars(s.rbegin(), s.rend()));
}

// Asc(text): the code of the first character.
void asc(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (isNull(argv[0])) return invalidUseOfNull(ctx);
  const Chars s = textOf(argv[0]);
  if (s.empty()) return invalidCall(ctx);
  sqlite3_result_int64(ctx, static_cast<int64_t>(s[0]));
}

// Chr(code)
void chr(sqlite3_context* ctx, int, sqlite3_value** argv) {
  int64_t code = 0;
  if (!wholeArg(ctx, argv[0], code, kLongLimit)) return;
  if (code < 0 || code > 0xFFFF) return invalidCall(ctx);
  resultChars(ctx, Chars(1, static_cast<char32_t>(code)));
}

// CStr(value): numbers as Jet writes them, text unchanged.
void cstr(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (isNull(argv[0])) return invalidUseOfNull(ctx);
  resultText(ctx, asText(argv[0]));
}

// Str(number): a leading blank for a number that is not negative.
void str(sqlite3_context* ctx, int, sqlite3_value** argv) {
  const Number n = toNumber(argv[0]);
  if (n.kind == Num::Null) return sqlite3_result_null(ctx);
  if (n.kind == Num::Bad) return typeMismatch(ctx);
  const std::string digits = n.kind == Num::Int ? std::to_string(n.i) : numberText(n.d);
  resultText(ctx, digits[0] == '-' ? digits : " " + digits);
}

// Val(text): the number at the start of a text, blanks anywhere ignored;
// &H and &O for hexadecimal and octal; 0 when there is none.
void val(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (isNull(argv[0])) return invalidUseOfNull(ctx);
  if (sqlite3_value_type(argv[0]) != SQLITE_TEXT) return sqlite3_result_value(ctx, argv[0]);
  std::string s;
  for (char c : asText(argv[0]))
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r') s += c;
  if (s.size() > 2 && s[0] == '&' && (s[1] == 'H' || s[1] == 'h' || s[1] == 'O' || s[1] == 'o')) {
    const int base = (s[1] == 'H' || s[1] == 'h') ? 16 : 8;
    int64_t v = 0;
    for (size_t k = 2; k < s.size() && k < 18; ++k) {
      const int d = std::isdigit(static_cast<unsigned char>(s[k])) ? s[k] - '0'
                    : std::isxdigit(static_cast<unsigned char>(s[k])) && base == 16
                        ? std::tolower(static_cast<unsigned char>(s[k])) - 'a' + 10
                        : 99;
      if (d >= base) break;
      v = v * base + d;
    }
    return sqlite3_result_int64(ctx, v);
  }
  size_t k = 0;
  std::string number;
  if (k < s.size() && (s[k] == '-' || s[k] == '+')) number += s[k++];
  bool digits = false, point = false;
  for (; k < s.size(); ++k) {
    if (std::isdigit(static_cast<unsigned char>(s[k]))) {
      digits = true;
      number += s[k];
    } else if (s[k] == '.' && !point) {
      point = true;
      number += s[k];
    } else {
      break;
    }
  }
  if (digits && k + 1 < s.size() && (s[k] == 'e' || s[k] == 'E' || s[k] == 'd' || s[k] == 'D')) {
    std::string exponent = "e";
    size_t e = k + 1;
    if (s[e] == '-' || s[e] == '+') exponent += s[e++];
    const size_t first = e;
    while (e < s.size() && std::isdigit(static_cast<unsigned char>(s[e]))) exponent += s[e++];
    if (e > first) number += exponent;
  }
  if (!digits) return sqlite3_result_int(ctx, 0);
  const double d = kx::sql::readRealC(number.c_str());
  if (!std::isfinite(d)) return overflow(ctx);
  resultNumber(ctx, d);
}

// IsNumeric(value), IsDate(value): True (-1) or False (0); Null is neither.
void isNumeric(sqlite3_context* ctx, int, sqlite3_value** argv) {
  const Number n = toNumber(argv[0]);
  sqlite3_result_int(ctx, n.kind == Num::Int || n.kind == Num::Real ? -1 : 0);
}

void isDate(sqlite3_context* ctx, int, sqlite3_value** argv) {
  int64_t seconds = 0;
  bool date = false;
  if (sqlite3_value_type(argv[0]) == SQLITE_TEXT) {
    dates::DateTime t;
    date = valueDate(argv[0], seconds) || dates::parse(asText(argv[0]), t);
  }
  sqlite3_result_int(ctx, date ? -1 : 0);
}

}  // namespace

int registerTextFunctions(sqlite3* db) {
  static constexpr Scalar kFunctions[] = {
      {"jet_left", 2, left},
      {"jet_mid", -1, mid},
      {"jet_right", 2, right},
      {"jet_instr", -1, instr},
      {"jet_instrrev", -1, instrRev},
      {"jet_space", 1, space},
      {"jet_string", 2, string},
      {"jet_replace", -1, replace},
      {"jet_strcomp", -1, strComp},
      {"jet_strreverse", 1, strReverse},
      {"jet_asc", 1, asc},
      {"jet_chr", 1, chr},
      {"jet_cstr", 1, cstr},
      {"jet_ucase", 1, changeCase<upperLetter>},
      {"jet_lcase", 1, changeCase<lowerLetter>},
      {"jet_len", 1, len},
      {"jet_trim", 1, trim<true, true>},
      {"jet_ltrim", 1, trim<true, false>},
      {"jet_rtrim", 1, trim<false, true>},
      {"jet_str", 1, str},
      {"jet_val", 1, val},
      {"jet_isnumeric", 1, isNumeric},
      {"jet_isdate", 1, isDate},
  };
  return registerScalars(db, kFunctions, std::size(kFunctions));
}

}  // namespace kx::jet::ext
