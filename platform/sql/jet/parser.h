#pragma once
// A recursive-descent parser over the part of Jet SQL the system composes and
// users type in conditions. Anything else fails with "unsupported Jet construct".

#include <string_view>

#include "jet/ast.h"
#include "jet/translator.h"

namespace kx::jet {

Statement parseStatement(std::string_view sql, Dialect dialect);

}  // namespace kx::jet
