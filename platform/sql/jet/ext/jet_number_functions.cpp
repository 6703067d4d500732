// The conversions and the mathematical functions of Jet's expression service.
// Conversions (CLng, CInt, ...) fail on Null ("Invalid use of Null"), on text
// that is not a number ("Type mismatch") and outside their range
// ("Overflow"); whole-number conversions and Round round half to even. A
// stored date converts to its day number.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>

#include "c_numbers.h"
#include "jet_values.h"

namespace kx::jet::ext {
namespace {

// The argument of a conversion as a number; false with the error set.
bool convertible(sqlite3_context* ctx, sqlite3_value* v, double& out) {
  const Number n = toNumber(v, true);
  if (n.kind == Num::Null) {
    invalidUseOfNull(ctx);
    return false;
  }
  if (n.kind == Num::Bad) {
    // Text the conversions read as a truth value.
    const std::string s = asText(v);
    if (sqlite3_stricmp(s.c_str(), "true") == 0 || sqlite3_stricmp(s.c_str(), "false") == 0) {
      out = sqlite3_stricmp(s.c_str(), "true") == 0 ? -1 : 0;
      return true;
    }
    typeMismatch(ctx);
    return false;
  }
  out = n.real();
  return true;
}

void wholeConversion(sqlite3_context* ctx, sqlite3_value* v, double low, double high) {
  double d = 0;
  if (!convertible(ctx, v, d)) return;
  const double r = std::nearbyint(d);  // to nearest, ties to even
  if (!(r >= low && r <= high)) return overflow(ctx);
  sqlite3_result_int64(ctx, static_cast<int64_t>(r));
}

void clng(sqlite3_context* ctx, int, sqlite3_value** argv) {
  wholeConversion(ctx, argv[0], -2147483648.0, 2147483647.0);
}
void cint(sqlite3_context* ctx, int, sqlite3_value** argv) { wholeConversion(ctx, argv[0], -32768, 32767); }
void cbyte(sqlite3_context* ctx, int, sqlite3_value** argv) { wholeConversion(ctx, argv[0], 0, 255); }

// Rounds to `places` decimals, half to even; a value within a rounding error
// of the half counts as the half (2.675 to two places is 2.68, not 2.67).
double roundHalfEven(double d, int places) {
  const double scale = std::pow(10.0, places);
  const double v = d * scale;
  const double low = std::floor(v);
  const double part = v - low;
  const double epsilon = 1e-9 * std::max(1.0, std::fabs(v));
  double r;
  if (std::fabs(part - 0.5) <= epsilon)
    r = std::fmod(low, 2.0) == 0 ? low : low + 1;
  else
    r = std::round(v);
  return r / scale;
}

void ccur(sqlite3_context* ctx, int, sqlite3_value** argv) {
  double d = 0;
  if (!convertible(ctx, argv[0], d)) return;
  if (!(std::fabs(d) < 922337203685477.0)) return overflow(ctx);
  resultNumber(ctx, roundHalfEven(d, 4));
}

void cdbl(sqlite3_context* ctx, int, sqlite3_value** argv) {
  double d = 0;
  if (convertible(ctx, argv[0], d)) sqlite3_result_double(ctx, d);
}

// CSng: single precision, which keeps seven significant digits.
void csng(sqlite3_context* ctx, int, sqlite3_value** argv) {
  double d = 0;
  if (!convertible(ctx, argv[0], d)) return;
  if (std::fabs(d) > 3.402823e38) return overflow(ctx);
  char buf[32];
  kx::sql::printC(buf, sizeof buf, "%.7g", d);
  sqlite3_result_double(ctx, kx::sql::readRealC(buf));
}

// CBool: True (-1) for any number but 0.
void cbool(sqlite3_context* ctx, int, sqlite3_value** argv) {
  double d = 0;
  if (convertible(ctx, argv[0], d)) sqlite3_result_int(ctx, d != 0 ? -1 : 0);
}

// A numeric argument of the functions that pass Null through.
bool numericArg(sqlite3_context* ctx, sqlite3_value* v, double& out, bool nullIsError) {
  const Number n = toNumber(v, true);
  if (n.kind == Num::Null) {
    if (nullIsError)
      invalidUseOfNull(ctx);
    else
      sqlite3_result_null(ctx);
    return false;
  }
  if (n.kind == Num::Bad) {
    typeMismatch(ctx);
    return false;
  }
  out = n.real();
  return true;
}

// Int: the whole number at or below; Fix: the whole part. Null gives Null.
// Of a date, the date without its time.
bool datePart(sqlite3_context* ctx, sqlite3_value* v) {
  int64_t seconds = 0;
  if (!valueDate(v, seconds)) return false;
  resultDate(ctx,
             (seconds - ((seconds % dates::kSecondsPerDay) + dates::kSecondsPerDay) % dates::kSecondsPerDay));
  return true;
}

void intPart(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (datePart(ctx, argv[0])) return;
  double d = 0;
  if (numericArg(ctx, argv[0], d, false)) resultNumber(ctx, std::floor(d));
}
void fixPart(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (datePart(ctx, argv[0])) return;
  double d = 0;
  if (numericArg(ctx, argv[0], d, false)) resultNumber(ctx, std::trunc(d));
}

// Round(number[, places]): half to even. Null gives Null.
void round(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  double d = 0;
  double places = 0;
  if (argc == 2 && !numericArg(ctx, argv[1], places, true)) return;
  if (!numericArg(ctx, argv[0], d, false)) return;
  places = std::nearbyint(places);
  if (places < 0 || places > 22) return invalidCall(ctx);
  const double r = roundHalfEven(d, static_cast<int>(places));
  if (places == 0 || sqlite3_value_type(argv[0]) == SQLITE_INTEGER)
    resultNumber(ctx, r);
  else
    sqlite3_result_double(ctx, r);
}

// Sgn: -1, 0 or 1.
void sgn(sqlite3_context* ctx, int, sqlite3_value** argv) {
  double d = 0;
  if (numericArg(ctx, argv[0], d, true)) sqlite3_result_int(ctx, d > 0 ? 1 : d < 0 ? -1 : 0);
}

// Sqr, Exp, Log, Sin, Cos, Tan, Atn: Null is an invalid use of Null, an
// argument outside the function's domain an invalid call.
template <double (*F)(double), bool (*Valid)(double)>
void math(sqlite3_context* ctx, int, sqlite3_value** argv) {
  double d = 0;
  if (!numericArg(ctx, argv[0], d, true)) return;
  if (!Valid(d)) return invalidCall(ctx);
  const double r = F(d);
  if (!std::isfinite(r)) return overflow(ctx);
  sqlite3_result_double(ctx, r);
}

bool any(double) { return true; }
bool notNegative(double d) { return d >= 0; }
bool positive(double d) { return d > 0; }
double sqrtOf(double d) { return std::sqrt(d); }
double expOf(double d) { return std::exp(d); }
double logOf(double d) { return std::log(d); }
double sinOf(double d) { return std::sin(d); }
double cosOf(double d) { return std::cos(d); }
double tanOf(double d) { return std::tan(d); }
double atnOf(double d) { return std::atan(d); }

// StDev, StDevP, Var, VarP: the spread of the numbers of a group, Nulls
// left out; the sample forms give Null for fewer than two numbers.
struct Spread {
  int64_t count;
  double mean;
  double m2;  // sum of squared distances from the mean (Welford)
};

void spreadStep(sqlite3_context* ctx, int, sqlite3_value** argv) {
  auto* s = static_cast<Spread*>(sqlite3_aggregate_context(ctx, sizeof(Spread)));
  if (!s) return;
  const Number n = toNumber(argv[0], true);
  if (n.kind == Num::Null) return;
  if (n.kind == Num::Bad) return typeMismatch(ctx);
  const double x = n.real();
  ++s->count;
  const double delta = x - s->mean;
  s->mean += delta / static_cast<double>(s->count);
  s->m2 += delta * (x - s->mean);
}

template <bool Sample, bool Root>
void spreadFinal(sqlite3_context* ctx) {
  auto* s = static_cast<Spread*>(sqlite3_aggregate_context(ctx, 0));
  const int64_t n = s ? s->count : 0;
  if (n < (Sample ? 2 : 1)) return sqlite3_result_null(ctx);
  const double variance = s->m2 / static_cast<double>(Sample ? n - 1 : n);
  sqlite3_result_double(ctx, Root ? std::sqrt(variance) : variance);
}

// Hex(number), Oct(number): the whole number (rounded half to even) in base
// 16 or 8; negative numbers as their 32-bit complement.
template <int Base>
void inBase(sqlite3_context* ctx, int, sqlite3_value** argv) {
  double d = 0;
  if (!numericArg(ctx, argv[0], d, false)) return;
  const double r = std::nearbyint(d);
  if (!(r >= -2147483648.0 && r <= 4294967295.0)) return overflow(ctx);
  auto v = static_cast<uint64_t>(static_cast<int64_t>(r));
  if (r < 0) v &= 0xFFFFFFFFu;
  char buf[32];
  std::snprintf(buf, sizeof buf, Base == 16 ? "%llX" : "%llo", static_cast<unsigned long long>(v));
  resultText(ctx, buf);
}

// Not of a number: the whole number (rounded half to even) with every bit
// turned over, as Jet's Not of a value: Not 0 is -1, Not -1 is 0.
void bitNot(sqlite3_context* ctx, int, sqlite3_value** argv) {
  double d = 0;
  if (!numericArg(ctx, argv[0], d, false)) return;
  const double r = std::nearbyint(d);
  if (!(r >= -2147483648.0 && r <= 2147483647.0)) return overflow(ctx);
  sqlite3_result_int64(ctx, ~static_cast<int64_t>(r));
}

// a ^ b in floating point; Null gives Null. A negative number to a
// fractional power has no value.
void power(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (isNull(argv[0]) || isNull(argv[1])) return sqlite3_result_null(ctx);
  double a = 0, b = 0;
  if (!numericArg(ctx, argv[0], a, false) || !numericArg(ctx, argv[1], b, false)) return;
  const double r = std::pow(a, b);
  if (std::isnan(r)) return invalidCall(ctx);
  if (!std::isfinite(r)) return a == 0 ? sqlite3_result_error(ctx, "Division by zero", -1) : overflow(ctx);
  sqlite3_result_double(ctx, r);
}

}  // namespace

int registerNumberFunctions(sqlite3* db) {
  static constexpr Scalar kFunctions[] = {
      {"jet_clng", 1, clng},
      {"jet_cint", 1, cint},
      {"jet_cbyte", 1, cbyte},
      {"jet_ccur", 1, ccur},
      {"jet_cdbl", 1, cdbl},
      {"jet_csng", 1, csng},
      {"jet_cbool", 1, cbool},
      {"jet_int", 1, intPart},
      {"jet_fix", 1, fixPart},
      {"jet_round", -1, round},
      {"jet_sgn", 1, sgn},
      {"jet_sqr", 1, math<sqrtOf, notNegative>},
      {"jet_exp", 1, math<expOf, any>},
      {"jet_log", 1, math<logOf, positive>},
      {"jet_sin", 1, math<sinOf, any>},
      {"jet_cos", 1, math<cosOf, any>},
      {"jet_tan", 1, math<tanOf, any>},
      {"jet_atn", 1, math<atnOf, any>},
      {"jet_hex", 1, inBase<16>},
      {"jet_oct", 1, inBase<8>},
      {"jet_not", 1, bitNot},
      {"jet_pow", 2, power},
  };
  int rc = registerScalars(db, kFunctions, std::size(kFunctions));
  static constexpr struct {
    const char* name;
    void (*final)(sqlite3_context*);
  } kSpreads[] = {{"jet_stdev", spreadFinal<true, true>},
                  {"jet_stdevp", spreadFinal<false, true>},
                  {"jet_var", spreadFinal<true, false>},
                  {"jet_varp", spreadFinal<false, false>}};
  for (const auto& a : kSpreads) {
    if (rc != SQLITE_OK) break;
    rc = sqlite3_create_function(db, a.name, 1, SQLITE_UTF8 | SQLITE_INNOCUOUS, nullptr, nullptr, spreadStep,
                                 a.final);
  }
  return rc;
}

}  // namespace kx::jet::ext
