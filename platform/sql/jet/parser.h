#pragma once
// A recursive-descent parser over the part of Jet SQL the system composes and
// users type in conditions. Anything else fails with "unsupported Jet construct".

#include <string_view>
#include <vector>

#include "jet/ast.h"
#include "jet/lexer.h"
#include "jet/translator.h"

namespace kx::jet {

// tokens: tokenize(sql).
Statement parseStatement(std::string_view sql, std::vector<Token> tokens, Dialect dialect);

}  // namespace kx::jet
