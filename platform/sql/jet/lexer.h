#pragma once
// Tokens of Jet SQL as the system and its users write it.

#include <string>
#include <string_view>
#include <vector>

#include "kx/text.h"

namespace kx::jet {

enum class TokenKind {
  Word,        // name or keyword: select, com_el, ntc_id
  QuotedName,  // [name] or `name`; text holds the name without brackets
  String,      // 'text' or "text"; text holds the value, quotes undone
  Number,      // 12, 1.5, 2E3
  Date,        // #2024/01/31 10:00:00#; text holds what is between the hashes
  Symbol,      // ( ) , . * + - / \ & = <> < > <= >= ; ?
  End
};

struct Token {
  TokenKind kind = TokenKind::End;
  std::string text;
  size_t pos = 0;  // offset in the statement text

  bool isWord(std::string_view word) const;  // a Word equal to word, without regard to case
  bool isSymbol(std::string_view sym) const { return kind == TokenKind::Symbol && text == sym; }
};

// Splits a statement into tokens; the list ends with an End token. Throws
// TranslateError on an unterminated string, name or date, or a character Jet
// does not know.
std::vector<Token> tokenize(std::string_view sql);

using text::equalsNoCase;
using text::lower;

}  // namespace kx::jet
