// Jet's dates, currency and decimals against independent reckonings: the
// standard library's calendar for dates across Jet's whole range.

#include "access/jet_values.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>

namespace kx::access {
namespace {

using namespace std::chrono;

// The date text of a Jet day and second of the day, through <chrono>.
std::string chronoText(long long jetDay, int second) {
  const year_month_day date{sys_days{1899y / December / 30} + days{jetDay}};
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02u-%02u %02d:%02d:%02d", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()), second / 3600,
                second / 60 % 60, second % 60);
  return text;
}

// Jet's double for a day and a time: the time fraction is positive on both
// sides of day 0 and counts forward from the start of that day.
double jetDouble(long long day, int second) {
  const double fraction = second / 86400.0;
  return day >= 0 ? static_cast<double>(day) + fraction : static_cast<double>(day) - fraction;
}

TEST(JetDates, EveryYearFromOneHundredToNineThousandNineHundredNinetyNine) {
  const long long first = (sys_days{100y / January / 1} - sys_days{1899y / December / 30}).count();
  const long long last = (sys_days{9999y / December / 31} - sys_days{1899y / December / 30}).count();
  EXPECT_EQ(first, -657434);
  EXPECT_EQ(last, 2958465);
  // Every 97th day and a time that walks through the day, both directions.
  for (long long day = first, n = 0; day <= last; day += 97, ++n) {
    const int second = static_cast<int>((n * 7919) % 86400);
    const auto text = jetDateText(jetDouble(day, second));
    ASSERT_TRUE(text);
    ASSERT_EQ(*text, chronoText(day, second)) << "day " << day;
    const auto back = jetDateFromText(*text);
    ASSERT_TRUE(back);
    ASSERT_EQ(*back, jetDouble(day, second)) << *text;
  }
  EXPECT_EQ(jetDateText(last + 0.99998842592592593).value(), "9999-12-31 23:59:59");
}

TEST(JetDates, TheCasesThatMatter) {
  struct Case {
    double days;
    const char* text;
  } const cases[] = {
      {0.0, "1899-12-30 00:00:00"},   // day 0
      {0.5, "1899-12-30 12:00:00"},   // time only
      {0.75, "1899-12-30 18:00:00"},  // time only
      {-0.5, "1899-12-30 12:00:00"},  // time only, stored negative
      {1.0, "1899-12-31 00:00:00"},
      {2.0, "1900-01-01 00:00:00"},
      {60.0, "1900-02-28 00:00:00"},  // no 1900-02-29: 1900 is not a leap year
      {61.0, "1900-03-01 00:00:00"},
      {-1.0, "1899-12-29 00:00:00"},
      {-1.25, "1899-12-29 06:00:00"},  // before day 0 the time still counts forward
      {-2.75, "1899-12-28 18:00:00"},
      {-693593.0, "0001-01-01 00:00:00"},
      {36526.999988426, "2000-01-01 23:59:59"},  // rounds to the second
      {36526.9999999, "2000-01-02 00:00:00"},    // and over midnight into the next day
      {-36522.9999999, "1800-01-02 00:00:00"},
      {2958465.5, "9999-12-31 12:00:00"},
      {-693594.0, "0000-12-31 00:00:00"},
      {-693960.0, "-001-12-31 00:00:00"},  // years beyond four digits as they come
      {2958466.0, "10000-01-01 00:00:00"},
  };
  for (const auto& c : cases) EXPECT_EQ(jetDateText(c.days).value_or("none"), c.text) << c.days;
  EXPECT_FALSE(jetDateText(std::nan("")));
  EXPECT_FALSE(jetDateText(INFINITY));
}

TEST(JetDates, TextThatIsNotADate) {
  for (const char* text : {"", "2001-02-30", "2001-13-01", "2001-1-01", "2001-01-01 24:00:00",
                           "2001-01-01T00:00:00", "2001-01-01 00:00", "abcd-01-01"})
    EXPECT_FALSE(jetDateFromText(text)) << text;
  EXPECT_EQ(jetDateFromText("2000-02-29").value(), 36585.0);
}

TEST(JetNumbers, CurrencyAndDecimalAreExact) {
  EXPECT_EQ(currencyText(0), "0.0000");
  EXPECT_EQ(currencyText(127500), "12.7500");
  EXPECT_EQ(currencyText(-1), "-0.0001");
  EXPECT_EQ(currencyText(INT64_MAX), "922337203685477.5807");
  EXPECT_EQ(currencyText(INT64_MIN), "-922337203685477.5808");

  // Sign byte, then four little-endian words, the most significant first.
  std::array<unsigned char, 17> stored{};
  stored[13] = 0x39;  // 12345 = 0x3039 in the least significant word
  stored[14] = 0x30;
  EXPECT_EQ(decimalText(stored, 2), "123.45");
  EXPECT_EQ(decimalText(stored, 0), "12345");
  EXPECT_EQ(decimalText(stored, 7), "0.0012345");
  stored[0] = 0x80;
  EXPECT_EQ(decimalText(stored, 3), "-12.345");
  std::array<unsigned char, 17> big{};
  big[1] = 0x01;  // 2^96
  EXPECT_EQ(decimalText(big, 0), "79228162514264337593543950336");
  std::array<unsigned char, 17> negativeZero{};
  negativeZero[0] = 0x80;
  EXPECT_EQ(decimalText(negativeZero, 2), "0.00");
}

}  // namespace
}  // namespace kx::access
