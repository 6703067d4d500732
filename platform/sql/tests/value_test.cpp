/*
 * Checks Value's null and conversion rules, formatNumber's padding and rounding, maskPasswords on
 * connection strings, and that texts of numbers follow the C locale even when the process locale
 * writes a decimal comma.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "kx/comma_locale.h"
#include "platform/sql/odbc.h"

namespace kx::sql {
namespace {

// A default Value is null and reads as empty text and 0, yet does not compare equal to an empty
// text.
TEST(Value, NullIsDistinctFromEmptyText) {
  EXPECT_TRUE(Value().isNull());
  EXPECT_FALSE(Value::text("").isNull());
  EXPECT_NE(Value(), Value::text(""));
  EXPECT_EQ(Value().asText(), "");
  EXPECT_EQ(Value().asInteger(), 0);
}

TEST(Value, Conversions) {
  EXPECT_EQ(Value::integer(42).asText(), "42");
  EXPECT_EQ(Value::real(2.5).asText(), "2.5");
  EXPECT_EQ(Value::real(0.1).asText(), "0.1");
  // Whole and small numbers written out, never in exponent form.
  for (const auto& [d, text] :
       std::vector<std::pair<double, std::string>>{{20.0, "20"},
                                                   {-300.0, "-300"},
                                                   {1024.0, "1024"},
                                                   {1.5e-5, "0.000015"},
                                                   {123456789012345.0, "123456789012345"},
                                                   {2.5e14, "250000000000000"},
                                                   {0.125, "0.125"}})
    EXPECT_EQ(Value::real(d).asText(), text) << d;
  // Text converts to numbers in the other direction too.
  EXPECT_EQ(Value::text("17").asInteger(), 17);
  EXPECT_DOUBLE_EQ(Value::text("1.25").asReal(), 1.25);
}

// formatNumber pads on the left to the width with the given decimals and rounds halves away from
// zero: 2.5 gives 3 and -2.5 gives -3.
TEST(FormatNumber, WidthDecimalsAndRounding) {
  struct Case {
    double value;
    int width, decimals;
    const char* expected;
  } cases[] = {
      {3.14159, 13, 6, "     3.141590"},
      {2.5, 5, 0, "    3"},
      {-2.5, 5, 0, "   -3"},
      {1.005, 6, 2, "  1.01"},
      {-0.0001, 6, 2, "  0.00"},
      {123456.0, 3, 0, "123456"},  // wider than asked: the number is never cut
  };
  for (const auto& c : cases)
    EXPECT_EQ(formatNumber(c.value, c.width, c.decimals), c.expected)
        << c.value << " " << c.width << "," << c.decimals;
}

// An input and the text maskPasswords must turn it into.
struct MaskCase {
  const char* in;
  const char* out;
};
// A braced value may hold the separator and doubled closing braces.
constexpr MaskCase kMaskCases[] = {
    {"[ODBC;DSN=x;UID=u;PWD=secret;]", "[ODBC;DSN=x;UID=u;PWD=***;]"},
    {"select * from t in '' [ODBC;DSN=x;pwd=s3]", "select * from t in '' [ODBC;DSN=x;pwd=***]"},
    {"DSN=a;PWD={se;cr}}et};UID=b", "DSN=a;PWD=***;UID=b"},
    {"x PWD=a b;y PWD=c", "x PWD=***;y PWD=***"},
    {"NEWPWD=keep", "NEWPWD=keep"},
    {"no secrets here", "no secrets here"},
};

// The key is matched case-insensitively and only as PWD itself, so NEWPWD is kept; a value runs to
// the next semicolon, closing bracket or end of text, spaces included, and a braced value runs to
// its closing brace.
TEST(MaskPasswords, EveryPasswordValueIsHidden) {
  for (const auto& c : kMaskCases) EXPECT_EQ(maskPasswords(c.in), c.out) << c.in;
}

// In a locale that writes a decimal comma the texts of numbers, both ways,
// are those of the C locale: every digit of a real, with a point.
TEST(Value, TextsOfNumbersDoNotFollowTheLocale) {
  // The locale must really be active, or the test would prove nothing about locale independence.
  test::CommaDecimalLocale comma;
  ASSERT_TRUE(comma.active()) << comma.problem();
  // Reals keep every digit, 17 significant ones for 123456789.12345679, and only 1e300 is written
  // in exponent form.
  for (const auto& [d, text] :
       std::vector<std::pair<double, std::string>>{{2.5, "2.5"},
                                                   {1.5e-5, "0.000015"},
                                                   {123456789.12345679, "123456789.12345679"},
                                                   {0.30000000000000004, "0.30000000000000004"},
                                                   {1e300, "1e+300"}})
    EXPECT_EQ(Value::real(d).asText(), text) << text;
  EXPECT_EQ(Value::text("1.25").asReal(), 1.25);
  // The leading space and the exponent are accepted, and 137.5 becomes 137, not 138: the fraction
  // is dropped rather than rounded.
  EXPECT_EQ(Value::text(" 13.75e1").asInteger(), 137);
  // formatNumber also keeps the point under the comma locale.
  EXPECT_EQ(formatNumber(3.14159, 13, 6), "     3.141590");
  EXPECT_EQ(formatNumber(-2.5, 5, 0), "   -3");
}

}  // namespace
}  // namespace kx::sql
