#pragma once
// The layout texts compiled into the library (generated from layout/data).

#include <vector>

#include "layout/catalogue.h"

namespace kx::layout::detail {

std::vector<LayoutSource> builtInLayoutSources();
// The reference rows (layout/data/rows), named by table.
std::vector<LayoutSource> builtInRowSources();

}  // namespace kx::layout::detail
