#include "jet/translator.h"

#include <cctype>

#include "jet/lexer.h"
#include "jet/parser.h"
#include "jet/writer.h"

namespace kx::jet {
namespace {

// Words a statement may not carry: the layer makes its own attachments and
// settings, and loads its own extension.
constexpr const char* kRefusedWords[] = {"load_extension", "attach", "detach", "pragma"};

void refuseUnsafe(const std::vector<Token>& tokens) {
  // PARAMETERS x Long; select ...: the declaration ends in ';' before the query.
  if (!tokens.empty() && tokens[0].isWord("parameters"))
    throw TranslateError("unsupported Jet construct: PARAMETERS declaration");
  for (size_t i = 0; i < tokens.size(); ++i) {
    const Token& t = tokens[i];
    if (t.isSymbol(";") && tokens[i + 1].kind != TokenKind::End)
      throw TranslateError("statement refused: more than one statement in one text");
    for (const char* word : kRefusedWords) {
      if (t.isWord(word)) throw TranslateError(std::string("statement refused: ") + word + " is not allowed");
    }
  }
}

}  // namespace

bool NoCaseLess::operator()(const std::string& a, const std::string& b) const { return lower(a) < lower(b); }

Translation translate(std::string_view jetSql, Context& ctx) {
  try {
    std::vector<Token> tokens = tokenize(jetSql);
    refuseUnsafe(tokens);
    const Statement st = parseStatement(jetSql, std::move(tokens), ctx.dialect);
    // The connection's state changes only when the whole statement translated.
    Context work = ctx;
    Translation out;
    SqliteWriter(work, out).write(st);
    ctx = std::move(work);
    return out;
  } catch (const TranslateError& e) {
    throw TranslateError(maskPasswords(e.what()));
  }
}

std::string freeAlias(const Context& ctx) {
  for (int n = 1;; ++n) {
    const std::string alias = "src" + std::to_string(n);
    bool taken = false;
    for (const auto& entry : ctx.attached) taken = taken || entry.second == alias;
    if (!taken) return alias;
  }
}

std::string attachUri(const Attachment& a) {
  std::string uri = "file:";
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (unsigned char c : a.file) {
    if (c == '%' || c == '?' || c == '#' || c < 0x20 || c == 0x7f) {
      uri += '%';
      uri += kHex[c >> 4];
      uri += kHex[c & 15];
    } else {
      uri += static_cast<char>(c);
    }
  }
  return uri + (a.writable ? "?mode=rw" : "?mode=ro");
}

std::string maskPasswords(std::string_view text) {
  std::string out;
  size_t i = 0;
  while (i < text.size()) {
    const bool atKey = i + 4 <= text.size() && equalsNoCase(text.substr(i, 4), "pwd=") &&
                       (i == 0 || !std::isalnum(static_cast<unsigned char>(text[i - 1])));
    if (!atKey) {
      out += text[i++];
      continue;
    }
    out.append(text.substr(i, 4));
    out += "***";
    i += 4;
    if (i < text.size() && text[i] == '{') {
      const size_t close = text.find('}', i);
      i = close == std::string_view::npos ? text.size() : close + 1;
    } else {
      while (i < text.size() && text[i] != ';' && text[i] != ']' && text[i] != '\'' && text[i] != '"') ++i;
    }
  }
  return out;
}

MappedError mapSqliteError(std::string_view sqlState, int nativeError, std::string_view message) {
  const std::string lowered = lower(message);
  const std::string text = maskPasswords(message);
  if (lowered.find("no such table") != std::string::npos) return {"S0002", nativeError, text};
  if (lowered.find("unique constraint failed") != std::string::npos ||
      lowered.find("primary key must be unique") != std::string::npos ||
      lowered.find("is not unique") != std::string::npos)
    return {"23000", -1605, text};
  if (lowered.find("constraint failed") != std::string::npos) return {"23000", -1601, text};
  return {std::string(sqlState), nativeError, text};
}

}  // namespace kx::jet
