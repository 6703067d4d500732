/*
 * HyperLabel factories build the labels for columns, and the message labels whose description is
 * the text shown to the user. A FieldSpec starts with a label, a type code, a width and decimals,
 * and setters then add optional constraints. validate checks a Value in a fixed order: emptiness
 * and required, then numeric parsing, width, minimum length, range and finally the rule. It
 * returns the first failing message, or nullopt. transform renders a value for display and reacts
 * to the "@Z" and "@!" picture prefixes.
 */
#include "schema/field_spec.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "kx/text.h"

namespace kx::schema {

namespace {

using kx::text::trim;
using kx::text::upper;

// Null and whitespace-only text both count as empty, and an empty value skips the type, width,
// length and range checks.
bool isEmptyValue(const Value& v) { return v.isNull() || (v.isText() && trim(v.asText()).empty()); }

// Text is trimmed and parsed with strtod, and it is accepted only if the whole string is consumed.
// " 12.5 " gives 12.5, while "12abc", blank text and any other kind of value give nullopt.
std::optional<double> numberOf(const Value& v) {
  if (v.isInteger()) return static_cast<double>(v.asInteger());
  if (v.isReal()) return v.asReal();
  if (v.isText()) {
    const std::string t = trim(v.asText());
    if (t.empty()) return std::nullopt;
    char* end = nullptr;
    const double d = std::strtod(t.c_str(), &end);
    if (end && *end == '\0') return d;
  }
  return std::nullopt;
}

// Only the label's description is used as the message; a label without one yields the fallback.
std::string messageOr(const std::optional<HyperLabel>& label, std::string fallback) {
  if (label && label->description) return *label->description;
  return fallback;
}

}  // namespace

HyperLabel HyperLabel::text(std::string name, std::optional<std::string> caption,
                            std::optional<std::string> description, std::optional<std::string> help) {
  return HyperLabel{std::move(name), false, std::move(caption), std::move(description), std::move(help)};
}

HyperLabel HyperLabel::symbol(std::string_view name, std::optional<std::string> caption,
                              std::optional<std::string> description, std::optional<std::string> help) {
  return HyperLabel{upper(name), true, std::move(caption), std::move(description), std::move(help)};
}

// The message text goes into description, which is the part messageOr returns. The column's name
// and symbol flag are kept.
HyperLabel HyperLabel::message(const HyperLabel& column, std::string text) {
  return HyperLabel{column.name, column.isSymbol, std::nullopt, std::move(text), std::string()};
}

FieldSpec::FieldSpec(HyperLabel label, char type, int width, int decimals)
    : m_label(std::move(label)), m_type(type), m_width(width), m_decimals(decimals) {}

std::unique_ptr<FieldSpec> FieldSpec::IntegerFS(HyperLabel label, int width) {
  return std::make_unique<FieldSpec>(std::move(label), 'N', width, 0);
}
std::unique_ptr<FieldSpec> FieldSpec::NumberFS(HyperLabel label, int width, int decimals) {
  return std::make_unique<FieldSpec>(std::move(label), 'N', width, decimals);
}
std::unique_ptr<FieldSpec> FieldSpec::StringFS(HyperLabel label, int width) {
  return std::make_unique<FieldSpec>(std::move(label), 'C', width, 0);
}
std::unique_ptr<FieldSpec> FieldSpec::DateFS(HyperLabel label) {
  return std::make_unique<FieldSpec>(std::move(label), 'D', 8, 0);
}

void FieldSpec::setShape(char type, int width, int decimals) {
  m_type = type;
  m_width = width;
  m_decimals = decimals;
}

char FieldSpec::type() const {
  if (m_type == '3') return 'N';  // the runtime's floating-point type code
  return m_type;
}

void FieldSpec::setRequired(bool flag, std::optional<HyperLabel> message) {
  m_required = flag ? Tri::True : Tri::False;
  m_requiredLabel = std::move(message);
}

void FieldSpec::setRange(Bound lowest, Bound highest, std::optional<HyperLabel> message) {
  m_rangeSet = true;
  m_lowest = lowest;
  m_highest = highest;
  m_rangeLabel = std::move(message);
}

void FieldSpec::setValidation(Validation rule, std::optional<HyperLabel> message) {
  m_validation = std::move(rule);
  // Unlike the other setters, a missing message keeps the earlier one, so a derived column keeps
  // its base's rule message.
  if (message) m_validationLabel = std::move(message);
}

void FieldSpec::setMinLength(int n, std::optional<HyperLabel> message) {
  m_minLength = n;
  m_minLengthLabel = std::move(message);
}

std::optional<std::string> FieldSpec::validate(const Value& value) const {
  // With no validation or no rule function, the value passes. Otherwise the rule sees the value
  // together with the stored list and equal strings.
  auto breaksRule = [&] {
    return m_validation && m_validation->rule &&
           !m_validation->rule(value, m_validation->list, m_validation->equal);
  };
  if (isEmptyValue(value)) {
    if (m_required == Tri::True) return messageOr(m_requiredLabel, "A value is required");
    // Nothing to check for type, width, length or range, but the rule still
    // judges the value: a blank is a code like any other, which only the
    // lists that begin with a blank admit. NULL and the empty text pass
    // every list.
    if (breaksRule()) return messageOr(m_validationLabel, "Invalid value");
    return std::nullopt;
  }
  std::optional<double> number;
  if (isNumeric()) {
    number = numberOf(value);
    // For a numeric spec, an unparsable value fails here, before any length or range check.
    if (!number) return std::string("Not a number");
  }
  // The width check sees the number as formatted with m_decimals, not as it was typed.
  const std::string text = number ? sql::formatNumber(*number, 0, m_decimals) : value.asText();
  // Only type 'C' is limited by width, and a width of 0 or less means no limit.
  if (type() == 'C' && m_width > 0 && static_cast<int>(text.size()) > m_width)
    return "Longer than " + std::to_string(m_width) + " characters";
  // The length is taken from the trimmed original value, not from the formatted number. A negative
  // m_minLength turns the check off.
  if (m_minLength >= 0 && static_cast<int>(trim(value.asText()).size()) < m_minLength)
    return messageOr(m_minLengthLabel, "Shorter than " + std::to_string(m_minLength) + " characters");
  // The range applies only to numeric values, and an unset bound is skipped. For example, with
  // lowest 0 and no highest, -1 fails and 1e9 passes.
  if (m_rangeSet && number) {
    if ((m_lowest.isSet() && *number < m_lowest.value) || (m_highest.isSet() && *number > m_highest.value))
      return messageOr(m_rangeLabel, "Value out of range");
  }
  if (breaksRule()) return messageOr(m_validationLabel, "Invalid value");
  return std::nullopt;
}

std::string FieldSpec::transform(const Value& value) const {
  // A null value renders as an empty string.
  if (value.isNull()) return {};
  const std::string pic = picture();
  if (isNumeric()) {
    const auto number = numberOf(value);
    // Numeric text that does not parse is shown unchanged.
    if (!number) return value.asText();
    // With "@Z", zero is shown as width-many spaces, so width 11 gives 11 spaces.
    if (*number == 0 && pic.rfind("@Z", 0) == 0) return std::string(std::max(m_width, 0), ' ');
    return sql::formatNumber(*number, m_width, m_decimals);
  }
  // Both picture checks test only the prefix of the picture.
  if (pic.rfind("@!", 0) == 0) return upper(value.asText());
  return value.asText();
}

}  // namespace kx::schema
