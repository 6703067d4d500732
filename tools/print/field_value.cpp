/*
 * Holds and formats single field values. FieldValue wraps a variant holding text, a 64-bit
 * integer, a double, a DateValue or a bool, or nil as isNil reports. Each accessor reads one
 * alternative and falls back to an empty or zero value for any other. FieldSpec records a field's
 * label, type letter, length and decimals, builds the blank value for that type and turns a
 * FieldValue into padded output text. DataField pairs a name with its upper-cased symbol and its
 * spec.
 */
#include "tools/field_value.h"

#include <cmath>
#include <cstdio>

#include "text_helpers.h"
#include "tools/table_formatting.h"

namespace kx {

// Type letter by precedence: U for nil, C for text, N for either number, D for a date, and L for
// anything else.
char FieldValue::valType() const {
  if (isNil()) return 'U';
  if (isText()) return 'C';
  if (isNumber()) return 'N';
  if (isDate()) return 'D';
  return 'L';
}

// The static empty string gives a reference that stays valid when the variant holds no text.
const std::string& FieldValue::textValue() const {
  static const std::string empty;
  const auto* s = std::get_if<std::string>(&m_v);
  return s ? *s : empty;
}

double FieldValue::number() const {
  // An integer is widened to double, so values above 2^53 may round; non-numbers give 0.0.
  if (const auto* i = std::get_if<std::int64_t>(&m_v)) return static_cast<double>(*i);
  if (const auto* d = std::get_if<double>(&m_v)) return *d;
  return 0.0;
}

std::int64_t FieldValue::wholeNumber() const {
  if (const auto* i = std::get_if<std::int64_t>(&m_v)) return *i;
  // A real rounds half away from zero, so 2.5 gives 3 and -2.5 gives -3.
  if (const auto* d = std::get_if<double>(&m_v)) return static_cast<std::int64_t>(std::llround(*d));
  return 0;
}

DateValue FieldValue::dateValue() const {
  const auto* d = std::get_if<DateValue>(&m_v);
  return d ? *d : DateValue{};
}

bool FieldValue::logicalValue() const {
  const auto* b = std::get_if<bool>(&m_v);
  // False both for a non-bool and for a false bool.
  return b && *b;
}

std::string FieldValue::asString() const {
  if (isNil()) return "NIL";
  if (isText()) return textValue();
  if (isInteger()) return std::to_string(wholeNumber());
  if (isReal()) {
    std::string s = fixedNumber(number(), 10);
    while (!s.empty() && s.back() == '0') s.pop_back();
    if (!s.empty() && s.back() == '.') s.pop_back();
    return s;
  }
  if (isDate()) {
    const DateValue d = dateValue();
    // A blank date prints as eight spaces, the width of the YYYYMMDD form below.
    if (d.blank()) return std::string(8, ' ');
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d%02d%02d", d.year, d.month, d.day);
    return buf;
  }
  return logicalValue() ? "T" : "F";
}

bool FieldValue::operator==(const FieldValue& other) const {
  // Numbers compare by value across integer and real, so integer 2 equals real 2.0; all other
  // pairs need the same alternative and equal content.
  if (isNumber() && other.isNumber()) return number() == other.number();
  return m_v == other.m_v;
}

// The type letter is stored upper-cased, so 'n' and 'N' both mean numeric.
FieldSpec::FieldSpec(HyperLabel label, char type, int length, int decimals)
    : m_label(std::move(label)),
      m_type(upper(std::string_view(&type, 1)).front()),
      m_length(length),
      m_decimals(decimals) {}

// M fields carry text values, so their value type is C.
char FieldSpec::valType() const { return m_type == 'M' ? 'C' : m_type; }

FieldValue FieldSpec::blankValue() const {
  switch (valType()) {
    case 'N':
      // Non-zero decimals give a real zero and zero decimals an integer zero.
      return m_decimals != 0 ? FieldValue::real(0.0) : FieldValue::integer(0);
    case 'D':
      return FieldValue::date({});
    case 'L':
      return FieldValue::logical(false);
    // C and any unknown type letter fall to an empty text value.
    default:
      return FieldValue::text("");
  }
}

std::string FieldSpec::transform(const FieldValue& value) const {
  if (value.isNil()) return {};
  // Negative decimals skip padding and use asString's shortest form.
  if (value.isNumber() && m_decimals < 0) return value.asString();
  if (value.isInteger()) {
    // A whole number keeps every digit, also beyond what a double holds.
    std::string s = std::to_string(value.wholeNumber());
    if (m_decimals > 0) s += "." + std::string(static_cast<std::size_t>(m_decimals), '0');
    // Left-pads with spaces up to the field length: 42 with length 6 and 2 decimals becomes
    // "42.00", then " 42.00". Longer text is left as it is.
    if (static_cast<int>(s.size()) < m_length)
      s.insert(0, static_cast<std::size_t>(m_length) - s.size(), ' ');
    return s;
  }
  if (value.isNumber()) {
    return fixedNumber(value.number(), m_decimals, m_length);
  }
  if (value.isDate()) return FormatDate(value);
  if (value.isLogical()) return value.logicalValue() ? "T" : "F";
  return value.asString();
}

std::string symbolOf(std::string_view name) { return upper(name); }

DataField::DataField(std::string name, FieldSpec spec)
    : m_name(std::move(name)), m_symbol(symbolOf(m_name)), m_spec(std::move(spec)) {}

}  // namespace kx
