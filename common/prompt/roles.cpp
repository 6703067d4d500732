// Helpers of the owner roles.

#include "common/roles.h"

namespace kx {

std::string statusText(const StatusItem& item) {
  if (const auto* text = std::get_if<std::string>(&item)) return *text;
  if (const auto* label = std::get_if<HyperLabel>(&item)) return label->description;
  return {};
}

}  // namespace kx
