#pragma once

#include <string>

namespace kx::jet::ext {

// value as Format gives it for a custom number format f: the first section
// for positive values, the second (if any) for negative ones, the third for
// zero.
std::string formatNumberSections(double value, const std::string& f);

}  // namespace kx::jet::ext
