#pragma once
// Small text helpers of the version-6 engine's source files (the core's own
// helpers come from its internal header).

#include <string>

#include "pair_internal.h"
#include "step_sql.h"

namespace kx::v6 {

using v7::lower;
using v7::StepSql;
using v7::trim;
using v7::upper;

}  // namespace kx::v6
