#pragma once
// Jet's stored forms of dates, currency and decimals, converted here rather
// than through the reading library's text (which is wrong outside ordinary
// years and cut to its own formats).

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kx::access {

// A Jet date is a double: whole days since 1899-12-30 (negative before it,
// counting back) and the time of day as a fraction that is positive on both
// sides of that day. The text is "yyyy-mm-dd hh:mm:ss" (seconds rounded), the
// form the layouts' TIMESTAMP columns hold; a time-only value is a time on
// 1899-12-30. Nothing for a value that is not a finite number.
std::optional<std::string> jetDateText(double days);
// The same into `out` (its buffer reused); false, `out` unchanged, for a
// value that is not a finite number.
bool jetDateText(double days, std::string& out);

// The Jet double of "yyyy-mm-dd" or "yyyy-mm-dd hh:mm:ss"; nothing when the
// text is not such a date.
std::optional<double> jetDateFromText(std::string_view text);

// Currency: a 64-bit count of ten-thousandths, as exact decimal text
// ("-12.3400").
std::string currencyText(std::int64_t tenThousandths);

// Decimal: the 17 stored bytes (sign byte, then four little-endian 32-bit
// words, the most significant first) with the column's scale, as exact
// decimal text.
std::string decimalText(const std::array<unsigned char, 17>& stored, int scale);

}  // namespace kx::access
