#pragma once
// The label every control and window carries: a name (which selects the
// owner's handler), a caption and a description (the status-line help and,
// for the status-reporting controls, the tooltip).

#include <string>

namespace kx {

struct HyperLabel {
  std::string name;
  std::string caption;
  std::string description;

  bool operator==(const HyperLabel&) const = default;
};

}  // namespace kx
