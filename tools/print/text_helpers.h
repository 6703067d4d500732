#pragma once
// Small text helpers of the printing and export code.

#include <string>
#include <string_view>

#include "kx/text.h"

namespace kx {

inline std::string blanks(int n) { return std::string(n > 0 ? static_cast<std::size_t>(n) : 0, ' '); }

using text::lower;
using text::trim;
using text::upper;
std::string replaceAll(std::string s, std::string_view from, std::string_view to);
bool startsWith(std::string_view s, std::string_view prefix);
// The leading number of a text after its blanks (0 when it has none).
int leadingNumber(std::string_view s);
// A number with a fixed count of decimals and "." as the decimal point,
// whatever the process's locale, right-aligned in width characters.
std::string fixedNumber(double value, int decimals, int width = 0);

}  // namespace kx
