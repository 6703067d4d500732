/*
 * Turns a statement's text into a flat list of tokens in one left-to-right pass, the last always
 * an End token whose offset is the text's length. run() skips whitespace and dispatches on the
 * first character of each token: names, numbers, quoted texts or names, #dates# and symbols each
 * have their own scanner, which moves the shared position m_pos past what it took. Any other
 * character throws TranslateError, so a list that comes back holds only kinds the parser knows.
 */
#include "jet/lexer.h"

#include <cctype>

#include "jet/translator.h"

namespace kx::jet {

bool Token::isWord(std::string_view word) const {
  return kind == TokenKind::Word && equalsNoCase(text, word);
}

namespace {

// Bytes from 0x80 up both start and continue names, so the bytes of a UTF-8 letter stay inside one
// Word; '$' may follow the first character but never start a name.
bool isNameStart(char c) {
  return std::isalpha(static_cast<unsigned char>(c)) || c == '_' || static_cast<unsigned char>(c) >= 0x80;
}
bool isNameChar(char c) { return isNameStart(c) || std::isdigit(static_cast<unsigned char>(c)) || c == '$'; }

class Lexer {
 public:
  explicit Lexer(std::string_view sql) : m_sql(sql) {}

  std::vector<Token> run() {
    std::vector<Token> out;
    while (true) {
      skipBlanks();
      if (m_pos >= m_sql.size()) break;
      out.push_back(next());
    }
    out.push_back(Token{TokenKind::End, "", m_sql.size()});
    return out;
  }

 private:
  void skipBlanks() {
    while (m_pos < m_sql.size() && std::isspace(static_cast<unsigned char>(m_sql[m_pos]))) ++m_pos;
  }

  Token next() {
    const size_t start = m_pos;
    const char c = m_sql[m_pos];
    if (isNameStart(c)) {
      while (m_pos < m_sql.size() && isNameChar(m_sql[m_pos])) ++m_pos;
      return {TokenKind::Word, std::string(m_sql.substr(start, m_pos - start)), start};
    }
    // A dot starts a number only when a digit follows it, so ".5" is a Number while "t.x" gives a
    // Word, a "." symbol and a Word.
    if (std::isdigit(static_cast<unsigned char>(c)) ||
        (c == '.' && m_pos + 1 < m_sql.size() && std::isdigit(static_cast<unsigned char>(m_sql[m_pos + 1]))))
      return number(start);
    if (c == '\'' || c == '"') return quoted(start, c, c, TokenKind::String, "text");
    if (c == '[') return quoted(start, '[', ']', TokenKind::QuotedName, "name");
    if (c == '`') return quoted(start, '`', '`', TokenKind::QuotedName, "name");
    if (c == '#') return date(start);
    // Two-character operators are tried first so that "<=" is one symbol, not "<" then "="; "!="
    // and "||" become symbols here and the parser rejects them with its own message.
    static constexpr std::string_view twoChar[] = {"<>", "<=", ">=", "!=", "||"};
    for (std::string_view op : twoChar) {
      if (m_sql.substr(m_pos, 2) == op) {
        m_pos += 2;
        return {TokenKind::Symbol, std::string(op), start};
      }
    }
    static constexpr std::string_view oneChar = "(),.*+-/\\&=<>;?^";
    if (oneChar.find(c) != std::string_view::npos) {
      ++m_pos;
      return {TokenKind::Symbol, std::string(1, c), start};
    }
    throw TranslateError("unsupported Jet construct: " + std::string(1, c));
  }

  Token number(size_t start) {
    auto digits = [&] {
      while (m_pos < m_sql.size() && std::isdigit(static_cast<unsigned char>(m_sql[m_pos]))) ++m_pos;
    };
    digits();
    if (m_pos < m_sql.size() && m_sql[m_pos] == '.') {
      ++m_pos;
      digits();
    }
    // An exponent is taken only when digits follow the optional sign; otherwise m_pos goes back to
    // the 'e', so "2e+" stops after "2".
    if (m_pos < m_sql.size() && (m_sql[m_pos] == 'e' || m_sql[m_pos] == 'E')) {
      size_t save = m_pos++;
      if (m_pos < m_sql.size() && (m_sql[m_pos] == '+' || m_sql[m_pos] == '-')) ++m_pos;
      if (m_pos < m_sql.size() && std::isdigit(static_cast<unsigned char>(m_sql[m_pos])))
        digits();
      else
        m_pos = save;
    }
    // A number running straight into a name character throws rather than splitting: "2e+" reports
    // "2e" and "12abc" reports "12a".
    if (m_pos < m_sql.size() && isNameStart(m_sql[m_pos]))
      throw TranslateError("unsupported Jet construct: " +
                           std::string(m_sql.substr(start, m_pos + 1 - start)));
    return {TokenKind::Number, std::string(m_sql.substr(start, m_pos - start)), start};
  }

  // A quoted text; the closing character doubled stands for itself.
  Token quoted(size_t start, char open, char close, TokenKind kind, const char* what) {
    ++m_pos;
    std::string value;
    while (true) {
      if (m_pos >= m_sql.size())
        throw TranslateError(std::string("unsupported Jet construct: unterminated ") + what + " " +
                             std::string(m_sql.substr(start, 20)));
      const char c = m_sql[m_pos++];
      if (c == close) {
        // Only quotes double: 'it''s' gives it's. For brackets open and close differ, so the first
        // ']' always ends the name.
        if (open == close && m_pos < m_sql.size() && m_sql[m_pos] == close) {
          value += close;
          ++m_pos;
          continue;
        }
        break;
      }
      value += c;
    }
    return {kind, value, start};
  }

  Token date(size_t start) {
    // The text between the hashes is taken raw, with no doubling or escapes; the parser turns it
    // into a date.
    const size_t end = m_sql.find('#', m_pos + 1);
    if (end == std::string_view::npos)
      throw TranslateError("unsupported Jet construct: unterminated date " +
                           std::string(m_sql.substr(start, 20)));
    Token t{TokenKind::Date, std::string(m_sql.substr(m_pos + 1, end - m_pos - 1)), start};
    m_pos = end + 1;
    return t;
  }

  std::string_view m_sql;
  size_t m_pos = 0;
};

}  // namespace

std::vector<Token> tokenize(std::string_view sql) { return Lexer(sql).run(); }

}  // namespace kx::jet
