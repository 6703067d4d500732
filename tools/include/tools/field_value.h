#pragma once
// A field value of a list row as the printing and export functions see it:
// nothing (nil), a text, a number (whole or with decimals), a date or a
// logical. Nil is kept apart from the empty text.
//
// FieldSpec gives a column its type letter, its blank value and the text
// form of its values; DataField ties a column name to its FieldSpec.

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "common/hyper_label.h"

namespace kx {

// A calendar date; year 0 is the blank date.
struct DateValue {
  int year = 0;
  int month = 0;
  int day = 0;
  bool blank() const { return year == 0; }
  bool operator==(const DateValue&) const = default;
};

class FieldValue {
 public:
  FieldValue() = default;  // nil
  static FieldValue text(std::string s) { return FieldValue(Store(std::move(s))); }
  static FieldValue integer(std::int64_t n) { return FieldValue(Store(n)); }
  static FieldValue real(double d) { return FieldValue(Store(d)); }
  static FieldValue date(DateValue d) { return FieldValue(Store(d)); }
  static FieldValue logical(bool b) { return FieldValue(Store(b)); }

  bool isNil() const { return std::holds_alternative<std::monostate>(m_v); }
  bool isText() const { return std::holds_alternative<std::string>(m_v); }
  bool isInteger() const { return std::holds_alternative<std::int64_t>(m_v); }
  bool isReal() const { return std::holds_alternative<double>(m_v); }
  bool isNumber() const { return isInteger() || isReal(); }
  bool isDate() const { return std::holds_alternative<DateValue>(m_v); }
  bool isLogical() const { return std::holds_alternative<bool>(m_v); }

  // The type letter: 'U' nil, 'C' text, 'N' number, 'D' date, 'L' logical.
  char valType() const;

  // Plain conversions; nil gives "" / 0 / blank date / false.
  const std::string& textValue() const;
  double number() const;
  std::int64_t wholeNumber() const;
  DateValue dateValue() const;
  bool logicalValue() const;

  // The value's own text form: a text as it is, a whole number in decimal
  // digits, a number with decimals without trailing zeros, a date as
  // yyyymmdd (eight blanks when blank), a logical as T or F, nil as "NIL".
  std::string asString() const;

  // Exact equality: texts of the same characters, numbers of the same value.
  bool operator==(const FieldValue& other) const;

 private:
  using Store = std::variant<std::monostate, std::string, std::int64_t, double, DateValue, bool>;
  explicit FieldValue(Store v) : m_v(std::move(v)) {}
  Store m_v;
};

// A column's type and text form. Type letters: C text, M memo (text),
// N number, D date, L logical. Numbers with decimals below 0 show as many
// decimals as they have.
class FieldSpec {
 public:
  FieldSpec(HyperLabel label, char type, int length = 0, int decimals = 0);

  const HyperLabel& hyperLabel() const { return m_label; }
  char type() const { return m_type; }
  int length() const { return m_length; }
  int decimals() const { return m_decimals; }

  // The type letter values of the column must have.
  char valType() const;
  // The blank value of the type (the value of an empty text).
  FieldValue blankValue() const;
  // The text form of a value in this column: texts unchanged, numbers with
  // the column's decimals right-aligned in its length, dates in the
  // process's date format, logicals T or F, nil as empty text.
  std::string transform(const FieldValue& value) const;

 private:
  HyperLabel m_label;
  char m_type;
  int m_length;
  int m_decimals;
};

// A column: its name (symbol: compared without regard to case, upper case as
// text) and its field specification.
class DataField {
 public:
  DataField(std::string name, FieldSpec spec);
  const std::string& Name() const { return m_name; }
  const std::string& NameSym() const { return m_symbol; }
  const FieldSpec& fieldSpec() const { return m_spec; }
  const HyperLabel& hyperLabel() const { return m_spec.hyperLabel(); }

 private:
  std::string m_name;
  std::string m_symbol;
  FieldSpec m_spec;
};

// The symbol of a name: the name in upper case.
std::string symbolOf(std::string_view name);

}  // namespace kx
