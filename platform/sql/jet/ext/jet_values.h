#pragma once
// Values as Jet's expression service sees them, shared by the files of the
// extension: numbers from numbers or numeric text, text from any value, and
// dates, which the databases store as text "yyyy-mm-dd hh:mm:ss".
#include <sqlite3ext.h>

#include <cstdint>
#include <string>

#include "jet/date_text.h"

SQLITE_EXTENSION_INIT3

namespace kx::jet::ext {

enum class Num { Null, Int, Real, Bad };

struct Number {
  Num kind = Num::Null;
  int64_t i = 0;
  double d = 0;
  double real() const { return kind == Num::Int ? static_cast<double>(i) : d; }
};

// Text holding a number is that number; other text is Bad. With dates, a
// stored date counts as its day number (days since 1899-12-30, the time a
// fraction), as Jet's conversions count it.
Number toNumber(sqlite3_value* v, bool dates = false);

// A value as text the way Jet converts it: whole numbers without decimals,
// others with up to 15 significant digits.
std::string asText(sqlite3_value* v);
std::string numberText(double d);

// A whole-number argument: Null is an invalid use of Null, text that is not a
// number a type mismatch; a fraction is rounded half to even, and a value not
// below limit in size overflows.
bool wholeArg(sqlite3_context* ctx, sqlite3_value* v, int64_t& out, double limit);

// A stored date (the stored form only).
bool valueDate(sqlite3_value* v, int64_t& seconds);
// A date from a stored date, any date text Jet reads, or a day number.
bool anyDate(sqlite3_value* v, int64_t& seconds);

// Sets the result to the date `seconds` in the stored form; a date outside
// Jet's range is an overflow (false).
bool resultDate(sqlite3_context* ctx, int64_t seconds);
void resultText(sqlite3_context* ctx, const std::string& s);
// A whole number if it is one and fits, else a double.
void resultNumber(sqlite3_context* ctx, double d);

inline bool isNull(sqlite3_value* v) { return sqlite3_value_type(v) == SQLITE_NULL; }

// The errors the expression service reports.
inline void invalidUseOfNull(sqlite3_context* ctx) { sqlite3_result_error(ctx, "Invalid use of Null", -1); }
inline void typeMismatch(sqlite3_context* ctx) { sqlite3_result_error(ctx, "Type mismatch", -1); }
inline void overflow(sqlite3_context* ctx) { sqlite3_result_error(ctx, "Overflow", -1); }
inline void invalidCall(sqlite3_context* ctx) {
  sqlite3_result_error(ctx, "Invalid procedure call or argument", -1);
}

// Day numbers and seconds since 1970.
bool secondsOfDayNumber(double days, int64_t& seconds);
// The day number Jet stores for a date: days since 1899-12-30, the time of
// day a fraction that counts forward from midnight also before that day.
double jetDayNumber(int64_t seconds);

using ScalarFunction = void (*)(sqlite3_context*, int, sqlite3_value**);
struct Scalar {
  const char* name;
  int args;  // -1: any number, the writer checks the count
  ScalarFunction fn;
};
int registerScalars(sqlite3* db, const Scalar* list, size_t count);

// The functions of the expression service, by family.
int registerTextFunctions(sqlite3* db);
int registerNumberFunctions(sqlite3* db);
int registerDateFunctions(sqlite3* db);
// kx_rows(batch): the rows of a batch packed by the row-by-row copy.
int registerRowBatchTable(sqlite3* db);

}  // namespace kx::jet::ext
