#pragma once
// Field specifications: the description of one column (label, type, width,
// decimals, picture, required flag, range, validation rule, minimum length)
// that a table binds to the column to label, check and format its values.
// Also the library's own column bases for dates and numbers.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/sql/odbc.h"

namespace kx::schema {

using sql::Value;

// A column label. The name is a text or a symbol (a symbol is kept upper
// case and compares without regard to case). Caption, description and help
// context may each be absent, which is not the same as empty.
struct HyperLabel {
  std::string name;
  bool isSymbol = false;
  std::optional<std::string> caption;
  std::optional<std::string> description;
  std::optional<std::string> help;

  // A label named by text.
  static HyperLabel text(std::string name, std::optional<std::string> caption = {},
                         std::optional<std::string> description = {}, std::optional<std::string> help = {});
  // A label named by symbol: the name is stored upper case.
  static HyperLabel symbol(std::string_view name, std::optional<std::string> caption = {},
                           std::optional<std::string> description = {}, std::optional<std::string> help = {});
  // The message label of a rule: the column's name, no caption, the message
  // as description and an empty help context.
  static HyperLabel message(const HyperLabel& column, std::string text);

  bool operator==(const HyperLabel&) const = default;
};

// A bound of a range: absent (unbounded), an integer or a floating-point value.
struct Bound {
  enum class Kind { None, Integer, Real };
  Kind kind = Kind::None;
  double value = 0;
  bool isSet() const { return kind != Kind::None; }
  bool operator==(const Bound&) const = default;
};

// A validation rule: a predicate on the value.
using Rule = bool (*)(const Value& value, std::string_view list, std::string_view equal);

struct Validation {
  Rule rule = nullptr;
  std::string ruleName;  // "one_of", "equal_or_one_of"
  std::string list;      // the list of a membership test
  std::string equal;     // the text of an equality test
};

enum class Tri { NotSet, False, True };

// The generic field specification.
class FieldSpec {
 public:
  // type: 'C' text, 'N' number, 'D' date; '3' (the floating-point type code
  // some classes pass) is treated as a number.
  FieldSpec(HyperLabel label, char type, int width, int decimals);
  virtual ~FieldSpec() = default;
  FieldSpec(const FieldSpec&) = delete;
  FieldSpec& operator=(const FieldSpec&) = delete;

  // The typed variants: a number without decimals, a number, a text, a date.
  static std::unique_ptr<FieldSpec> IntegerFS(HyperLabel label, int width);
  static std::unique_ptr<FieldSpec> NumberFS(HyperLabel label, int width, int decimals);
  static std::unique_ptr<FieldSpec> StringFS(HyperLabel label, int width);
  static std::unique_ptr<FieldSpec> DateFS(HyperLabel label);

  const HyperLabel& label() const { return m_label; }
  void setLabel(HyperLabel label) { m_label = std::move(label); }
  // Resets type, width and decimals (a class built on another column class).
  void setShape(char type, int width, int decimals);

  char typeCode() const { return m_type; }  // as passed
  char type() const;                        // 'C', 'N' or 'D'
  bool isNumeric() const { return type() == 'N'; }
  int width() const { return m_width; }
  int decimals() const { return m_decimals; }

  virtual std::string picture() const { return m_picture; }
  void setPicture(std::string picture) { m_picture = std::move(picture); }

  Tri required() const { return m_required; }
  void setRequired(bool flag, std::optional<HyperLabel> message = {});
  const std::optional<HyperLabel>& requiredLabel() const { return m_requiredLabel; }

  const Bound& lowest() const { return m_lowest; }
  const Bound& highest() const { return m_highest; }
  bool hasRange() const { return m_rangeSet; }
  void setRange(Bound lowest, Bound highest, std::optional<HyperLabel> message = {});
  const std::optional<HyperLabel>& rangeLabel() const { return m_rangeLabel; }

  const std::optional<Validation>& validation() const { return m_validation; }
  void setValidation(Validation rule, std::optional<HyperLabel> message = {});
  const std::optional<HyperLabel>& validationLabel() const { return m_validationLabel; }

  int minLength() const { return m_minLength; }  // -1 when none
  void setMinLength(int n, std::optional<HyperLabel> message = {});
  const std::optional<HyperLabel>& minLengthLabel() const { return m_minLengthLabel; }

  // Checks a value against type, width, required flag, minimum length, range
  // and rule, in that order; an empty value (NULL, or a text of blanks) only
  // against the required flag and the rule. Returns the message of the first
  // failed check (the description of its message label where the class gave
  // one), or nothing when the value is acceptable.
  std::optional<std::string> validate(const Value& value) const;

  // The display text of a value: numbers by width and decimals ("@Z" blanks
  // a zero), texts upper case under "@!", NULL as the empty text.
  virtual std::string transform(const Value& value) const;

 private:
  HyperLabel m_label;
  char m_type;
  int m_width;
  int m_decimals;
  std::string m_picture;
  Tri m_required = Tri::NotSet;
  std::optional<HyperLabel> m_requiredLabel;
  bool m_rangeSet = false;
  Bound m_lowest, m_highest;
  std::optional<HyperLabel> m_rangeLabel;
  std::optional<Validation> m_validation;
  std::optional<HyperLabel> m_validationLabel;
  int m_minLength = -1;
  std::optional<HyperLabel> m_minLengthLabel;
};

// A number shown without a mask: its picture is always empty.
class NumericFieldSpec : public FieldSpec {
 public:
  using FieldSpec::FieldSpec;
  std::string picture() const override { return {}; }
};

// A date column (timestamp text or date) shown as a short date.
class MyDateFieldSpec : public FieldSpec {
 public:
  using FieldSpec::FieldSpec;
  std::string transform(const Value& value) const override;
};

// A number whose DummyTransform shows NULL as the empty text.
class MyNumFieldSpec : public FieldSpec {
 public:
  using FieldSpec::FieldSpec;
  std::string dummyTransform(const Value& value) const;
};

// A timestamp held as text of 20 characters, shown as "short date @ time".
class LongDateFS : public FieldSpec {
 public:
  explicit LongDateFS(HyperLabel label);
  std::string transform(const Value& value) const override;
};

// The short date format of the library: "dd.mm.yy".
std::string shortDate(int year, int month, int day);
// The short date format's empty date.
inline constexpr const char* kEmptyShortDate = "  .  .  ";

// Reads a text written year first ("yyyy-mm-dd...", "yyyy/mm/dd", "yyyy.mm.dd");
// false when it is not such a date.
bool readYearFirstDate(std::string_view text, int& year, int& month, int& day);

// The display form of a date column: empty values give "", a date text its
// short date, any other value "??.??.??"; blanks around the result removed.
std::string FormatDate(const Value& value);

}  // namespace kx::schema
