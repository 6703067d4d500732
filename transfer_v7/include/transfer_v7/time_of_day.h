#pragma once
// The time of day as the engines' logs and the transfer windows show it.

#include <string>

namespace kx {

// Now on the 24-hour clock, "13:05:59".
std::string timeOfDay();

}  // namespace kx
