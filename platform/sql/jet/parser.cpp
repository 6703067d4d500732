/*
 * Builds the tree of one statement from its token list by recursive descent. statement() picks the
 * kind of statement from its first word and fills one Statement; select(), fromList() and
 * tableRef() call one another for subqueries, derived tables and nested joins, and expression()
 * descends through one method per precedence level down to primary(). All methods share the cursor
 * m_pos over m_tokens, move it only forward, and report a token they do not expect through
 * unsupported(), which throws TranslateError. The dialect enables UNION (Jet) or session tables
 * and DECLARE (Ingres), and m_depth bounds the recursion.
 */
#include "jet/parser.h"

#include <array>
#include <cctype>
#include <cstdio>

#include "jet/date_text.h"
#include "jet/lexer.h"
#include "kx/text.h"

namespace kx::jet {
namespace {

// Words that end a name or an expression; they are never taken as an alias.
constexpr std::array kReserved = {
    "select",  "from",     "where",       "group",  "by",     "having", "order", "into",  "in",
    "insert",  "update",   "delete",      "set",    "values", "and",    "or",    "not",   "like",
    "between", "is",       "null",        "as",     "on",     "join",   "inner", "left",  "right",
    "outer",   "distinct", "union",       "create", "drop",   "table",  "view",  "index", "unique",
    "with",    "primary",  "asc",         "desc",   "exists", "mod",    "top",   "all",   "xor",
    "eqv",     "imp",      "distinctrow", "alter",  "add",    "column"};

// The length test and the first-letter check skip most comparisons: no reserved word is longer
// than "distinctrow", 11 letters. Only Word tokens count, so a quoted [select] is never reserved
// and can serve as a name.
bool isReserved(const Token& t) {
  if (t.kind != TokenKind::Word || t.text.size() > 11) return false;
  const char first = static_cast<char>(std::tolower(static_cast<unsigned char>(t.text[0])));
  for (const char* w : kReserved)
    if (w[0] == first && t.isWord(w)) return true;
  return false;
}

using kx::text::upper;

ExprPtr makeExpr(ExprKind kind) {
  auto e = std::make_unique<Expr>();
  e->kind = kind;
  return e;
}

// The left operand is always args[0] and the right args[1], which fixes the order the writer sees.
ExprPtr makeBinary(std::string op, ExprPtr l, ExprPtr r) {
  auto e = makeExpr(ExprKind::Binary);
  e->op = std::move(op);
  e->args.push_back(std::move(l));
  e->args.push_back(std::move(r));
  return e;
}

// #yyyy/mm/dd hh:mm:ss#, #m/d/yyyy 5:05:09 PM#, #15-Jan-2024#, #17:05#, ...:
// the stored ISO text; a time alone falls on 1899-12-30, as in Jet.
std::string isoDate(const std::string& literal) {
  // A bad date literal fails here, while parsing, with Jet's own message, before any SQL is
  // written.
  dates::DateTime t;
  if (!dates::parse(literal, t))
    throw TranslateError("Syntax error in date in query expression '#" + literal + "#'");
  return dates::isoText(t);
}

class Parser {
 public:
  Parser(std::string_view sql, std::vector<Token> tokens, Dialect dialect)
      : m_sql(sql), m_tokens(std::move(tokens)), m_dialect(dialect) {}

  Statement statement() {
    Statement st;
    if (peek().isWord("select")) {
      st.kind = StatementKind::Select;
      st.query = select();
      // Each further SELECT is parsed in full and appended to the first query's unions; a SELECT
      // must follow UNION [ALL] directly.
      while (m_dialect == Dialect::Jet && accept("union")) {
        UnionPart part;
        part.all = accept("all");
        if (!peek().isWord("select")) unsupported();
        part.query = select();
        st.query->unions.push_back(std::move(part));
      }
    } else if (accept("insert")) {
      insert(st);
    } else if (accept("update")) {
      update(st);
    } else if (accept("delete")) {
      del(st);
    } else if (accept("create")) {
      create(st);
    } else if (accept("drop")) {
      drop(st);
    } else if (accept("alter")) {
      alter(st);
    } else if (m_dialect == Dialect::Ingres && accept("declare")) {
      declareTemporary(st);
    } else {
      unsupported();
    }
    // After the statement only an optional ';' and then the End token may come; anything left
    // over, such as a clause written out of order, fails here.
    if (peek().isSymbol(";")) ++m_pos;
    if (peek().kind != TokenKind::End) unsupported();
    return st;
  }

 private:
  // Reading past the list yields the last token, the End that tokenize appends, so lookahead never
  // leaves the vector.
  const Token& peek(size_t ahead = 0) const {
    size_t i = m_pos + ahead;
    return i < m_tokens.size() ? m_tokens[i] : m_tokens.back();
  }
  // Never moves past the End token; once there, it keeps returning End.
  const Token& take() { return m_tokens[m_pos < m_tokens.size() - 1 ? m_pos++ : m_pos]; }

  bool accept(std::string_view word) {
    if (!peek().isWord(word)) return false;
    ++m_pos;
    return true;
  }
  bool acceptSymbol(std::string_view sym) {
    if (!peek().isSymbol(sym)) return false;
    ++m_pos;
    return true;
  }
  void expect(std::string_view word) {
    if (!accept(word)) unsupported();
  }
  void expectSymbol(std::string_view sym) {
    if (!acceptSymbol(sym)) unsupported();
  }

  // The piece of text from the current token on, as the error shows it.
  [[noreturn]] void unsupported() const {
    // The error quotes the statement text from the current token's offset on, cut to 60 characters
    // plus "...", or "end of statement" when the tokens ran out. Being noreturn lets name() and
    // primary() end without a return.
    const Token& t = peek();
    std::string piece =
        t.kind == TokenKind::End ? std::string("end of statement") : std::string(m_sql.substr(t.pos));
    if (piece.size() > 60) piece = piece.substr(0, 60) + "...";
    throw TranslateError("unsupported Jet construct: " + piece);
  }

  std::string name() {
    const Token& t = peek();
    // A reserved word can be a name only as a QuotedName.
    if ((t.kind == TokenKind::Word && !isReserved(t)) || t.kind == TokenKind::QuotedName) {
      ++m_pos;
      return t.text;
    }
    unsupported();
  }

  // table, or session.table in Ingres mode
  void tableName(std::string& schema, std::string& table) {
    std::string first = name();
    if (peek().isSymbol(".")) {
      // The qualifier must be session, in any case, and the dialect Ingres; schema is then set to
      // lower-case "session" whatever was written, and is left untouched for a plain table.
      if (m_dialect != Dialect::Ingres || !equalsNoCase(first, "session")) unsupported();
      ++m_pos;
      schema = "session";
      table = name();
      return;
    }
    table = std::move(first);
  }

  bool atAlias() const {
    const Token& t = peek();
    return (t.kind == TokenKind::Word && !isReserved(t)) || t.kind == TokenKind::QuotedName;
  }

  // IN 'file' or IN '' [ODBC;...] after a table list or a target table.
  bool externalSource(ExternalSource& src) {
    // Nothing is consumed unless IN is directly followed by a string, so an IN (list) test is
    // never taken for a source.
    if (!(peek().isWord("in") && peek(1).kind == TokenKind::String)) return false;
    m_pos += 2;
    src.path = m_tokens[m_pos - 1].text;
    // A connect string counts only when that name was written in brackets, checked through the
    // token's offset in m_sql, so a backquoted name after the path is not taken.
    if (peek().kind == TokenKind::QuotedName && m_tokens[m_pos].pos < m_sql.size() &&
        m_sql[m_tokens[m_pos].pos] == '[') {
      src.connect = take().text;
    }
    // IN '' with no connect string after it is rejected.
    if (src.path.empty() && src.connect.empty()) unsupported();
    return true;
  }

  std::unique_ptr<Select> select() {
    expect("select");
    auto q = std::make_unique<Select>();
    // DISTINCT and DISTINCTROW exclude each other; ALL is accepted and dropped.
    if (accept("distinct")) {
      q->distinct = true;
    } else if (accept("distinctrow")) {
      q->distinctRow = true;
    } else {
      accept("all");
    }
    // TOP keeps the number's text as written; TOP n PERCENT throws.
    if (accept("top")) {
      if (peek().kind != TokenKind::Number) unsupported();
      q->top = take().text;
      if (peek().isWord("percent"))
        throw TranslateError("unsupported Jet construct: TOP " + q->top + " PERCENT");
    }
    do {
      SelectItem item;
      item.expr = expression();
      // A column alias needs AS, unlike a table alias, and may be given as a string.
      if (accept("as")) {
        if (peek().kind == TokenKind::String)
          item.alias = take().text;
        else
          item.alias = name();
      }
      q->items.push_back(std::move(item));
    } while (acceptSymbol(","));
    // The clauses are read only in this fixed order; one written out of order is left unread and a
    // later check of what must follow rejects it.
    if (accept("into")) {
      q->intoTable = name();
      externalSource(q->intoSource);
    }
    if (accept("from")) {
      fromList(q->from);
      externalSource(q->fromSource);
    }
    if (accept("where")) q->where = expression();
    if (accept("group")) {
      expect("by");
      do q->groupBy.push_back(expression());
      while (acceptSymbol(","));
    }
    if (accept("having")) q->having = expression();
    if (accept("order")) {
      expect("by");
      do {
        OrderItem o;
        o.expr = expression();
        if (accept("asc"))
          o.direction = "asc";
        else if (accept("desc"))
          o.direction = "desc";
        q->orderBy.push_back(std::move(o));
      } while (acceptSymbol(","));
    }
    return q;
  }

  TableRef tableRef() {
    TableRef ref;
    // Parentheses that do not open a SELECT hold a whole join list, parsed into nested.
    if (peek().isSymbol("(") && !peek(1).isWord("select")) {
      // (a join b on ...): the form Jet needs for three tables or more; it
      // takes no alias.
      enter();
      ++m_pos;
      fromList(ref.nested);
      expectSymbol(")");
      --m_depth;
      return ref;
    }
    if (peek().isSymbol("(")) {
      enter();
      ++m_pos;
      ref.derived = select();
      expectSymbol(")");
      --m_depth;
    } else {
      tableName(ref.schema, ref.name);
    }
    // A bare alias is any non-reserved word, which is why join words such as inner, left and on
    // are reserved: in "t inner join u", inner must not become t's alias.
    if (accept("as"))
      ref.alias = name();
    else if (atAlias())
      ref.alias = name();
    return ref;
  }

  void fromList(std::vector<TableRef>& out) {
    out.push_back(tableRef());
    while (true) {
      if (acceptSymbol(",")) {
        out.push_back(tableRef());
        continue;
      }
      std::string type;
      // A bare JOIN is an inner join; OUTER is accepted only after LEFT or RIGHT, so "inner outer
      // join" fails at expect("join").
      if (accept("inner"))
        type = "inner";
      else if (accept("left"))
        type = "left";
      else if (accept("right"))
        type = "right";
      else if (peek().isWord("join"))
        type = "inner";
      else
        break;
      if (type != "inner") accept("outer");
      expect("join");
      TableRef ref = tableRef();
      // The join type and ON condition are stored on the right-hand table: "a left join b on ..."
      // gives a plain a and a b whose joinType is left.
      ref.joinType = type;
      expect("on");
      ref.joinOn = expression();
      out.push_back(std::move(ref));
    }
  }

  void insert(Statement& st) {
    st.kind = StatementKind::Insert;
    expect("into");
    tableName(st.schema, st.table);
    if (acceptSymbol("(")) {
      do st.columns.push_back(name());
      while (acceptSymbol(","));
      expectSymbol(")");
    }
    // An IN source comes after the column list, not right after the table name.
    externalSource(st.tableSource);
    if (accept("values")) {
      expectSymbol("(");
      do st.values.push_back(expression());
      while (acceptSymbol(","));
      expectSymbol(")");
    } else if (peek().isWord("select")) {
      st.query = select();
    } else {
      unsupported();
    }
  }

  void update(Statement& st) {
    st.kind = StatementKind::Update;
    // update a inner join b on ... set a.x = b.y: the form Access writes.
    fromList(st.updateTables);
    externalSource(st.tableSource);
    expect("set");
    do {
      Assignment a;
      a.column = name();
      if (acceptSymbol(".")) {
        a.qualifier = std::move(a.column);
        a.column = name();
      }
      expectSymbol("=");
      a.value = expression();
      st.assignments.push_back(std::move(a));
    } while (acceptSymbol(","));
    if (accept("where")) st.where = expression();
  }

  void del(Statement& st) {
    st.kind = StatementKind::Delete;
    // delete [distinctrow] [*|t.*[, t.column ...]] from t [as a] [inner
    // join ...]: Access names the table whose rows go, and its query designer
    // the columns of the criteria.
    st.distinctRow = accept("distinctrow");
    // Items run until FROM; for t.* star is set, for t.column the column is read and dropped,
    // keeping only the qualifier, and a bare column name leaves an item with neither.
    if (!acceptSymbol("*") && !peek().isWord("from")) {
      do {
        DeleteItem item;
        item.qualifier = name();
        if (acceptSymbol(".")) {
          item.star = acceptSymbol("*");
          if (!item.star) name();
        } else {
          item.qualifier.clear();
        }
        st.deleteItems.push_back(std::move(item));
      } while (acceptSymbol(","));
    }
    expect("from");
    fromList(st.deleteTables);
    externalSource(st.tableSource);
    if (accept("where")) st.where = expression();
    // One table: the statement's own table.
    if (st.deleteTables.size() == 1 && st.deleteTables[0].nested.empty() && !st.deleteTables[0].derived) {
      TableRef& only = st.deleteTables[0];
      st.schema = std::move(only.schema);
      st.table = std::move(only.name);
      st.tableAlias = std::move(only.alias);
      st.deleteTables.clear();
    }
  }

  void create(Statement& st) {
    if (accept("table")) {
      st.kind = StatementKind::CreateTable;
      tableName(st.schema, st.table);
      expectSymbol("(");
      do st.columnDefs.push_back(columnDef());
      while (acceptSymbol(","));
      expectSymbol(")");
      return;
    }
    if (accept("view")) {
      st.kind = StatementKind::CreateView;
      st.table = name();
      expect("as");
      st.query = select();
      return;
    }
    // Anything after CREATE other than TABLE or VIEW must be [UNIQUE] INDEX, so "create unique
    // table" fails at expect("index").
    st.unique = accept("unique");
    expect("index");
    st.kind = StatementKind::CreateIndex;
    st.indexName = name();
    expect("on");
    st.table = name();
    expectSymbol("(");
    do {
      st.columns.push_back(name());
      // indexDirections stays parallel to columns, holding "" where no direction was written.
      st.indexDirections.push_back(accept("asc") ? "asc" : accept("desc") ? "desc" : "");
    } while (acceptSymbol(","));
    expectSymbol(")");
    if (accept("with")) expect("primary");  // uniqueness stays; the key role has no SQLite form
  }

  ColumnDef columnDef() {
    ColumnDef c;
    c.name = name();
    // The type must be a Word token, reserved or not; it is stored lower-cased with its numeric
    // arguments as written, so text(50) gives type "text" and typeArgs {"50"}.
    if (peek().kind != TokenKind::Word) unsupported();
    c.type = lower(take().text);
    if (acceptSymbol("(")) {
      do {
        if (peek().kind != TokenKind::Number) unsupported();
        c.typeArgs.push_back(take().text);
      } while (acceptSymbol(","));
      expectSymbol(")");
    }
    if (accept("not")) {
      expect("null");
      c.notNull = true;
    } else {
      // A bare NULL after the type is accepted and changes nothing.
      accept("null");
    }
    return c;
  }

  void drop(Statement& st) {
    if (accept("table")) {
      st.kind = StatementKind::DropTable;
      tableName(st.schema, st.table);
    } else if (accept("view")) {
      st.kind = StatementKind::DropView;
      st.table = name();
    } else if (accept("index")) {
      st.kind = StatementKind::DropIndex;
      st.indexName = name();
      expect("on");
      st.table = name();
    } else {
      unsupported();
    }
  }

  void alter(Statement& st) {
    expect("table");
    // Only ADD of a single column is read; the table goes through name(), so no session qualifier
    // is allowed here.
    st.kind = StatementKind::AlterTableAdd;
    st.table = name();
    expect("add");
    accept("column");
    st.columnDefs.push_back(columnDef());
  }

  // declare global temporary table session.x as <select>
  //   on commit preserve rows with norecovery[, location = (name)]
  void declareTemporary(Statement& st) {
    st.kind = StatementKind::DeclareTemporary;
    expect("global");
    expect("temporary");
    expect("table");
    tableName(st.schema, st.table);
    // tableName sets schema only for a session qualifier, so a bare table name is rejected here.
    if (st.schema != "session") unsupported();
    expect("as");
    st.query = select();
    expect("on");
    expect("commit");
    expect("preserve");
    expect("rows");
    expect("with");
    expect("norecovery");
    if (acceptSymbol(",")) {
      expect("location");
      expectSymbol("=");
      expectSymbol("(");
      // The location name is read and discarded.
      name();
      expectSymbol(")");
    }
  }

  // Operators from the loosest to the tightest binding, as Jet binds them.
  // Nesting is bounded so that no text can exhaust the stack.
  ExprPtr expression() {
    // Each call counts one level against kMaxDepth, so every parenthesised expression, function
    // argument and IN item adds to the depth of the expression it sits in.
    enter();
    ExprPtr e = orExpr();
    --m_depth;
    return e;
  }

  ExprPtr orExpr() {
    ExprPtr e = andExpr();
    for (int length = 0;;) {
      // XOR, EQV and IMP are rejected at the OR level, where they would bind.
      if (peek().isWord("xor") || peek().isWord("eqv") || peek().isWord("imp")) unsupported();
      if (!accept("or")) return e;
      chain(length);
      e = makeBinary("or", std::move(e), andExpr());
    }
  }

  ExprPtr andExpr() {
    ExprPtr e = notExpr();
    for (int length = 0; accept("and");) {
      chain(length);
      e = makeBinary("and", std::move(e), notExpr());
    }
    return e;
  }

  // NOT binds looser than comparisons, so "not a = b" is not (a = b); each NOT in a row counts one
  // level.
  ExprPtr notExpr() {
    if (accept("not")) {
      enter();
      auto e = makeExpr(ExprKind::Unary);
      e->op = "not";
      e->args.push_back(notExpr());
      --m_depth;
      return e;
    }
    return comparison();
  }

  // At most one comparison operator is taken: in "a = b = c" the second "=" is left unread and the
  // statement fails later.
  ExprPtr comparison() {
    ExprPtr left = concat();
    const Token& t = peek();
    static constexpr std::string_view kCompare[] = {"=", "<>", "<", ">", "<=", ">=", "!="};
    for (std::string_view op : kCompare) {
      if (t.isSymbol(op)) {
        if (op == "!=") unsupported();
        ++m_pos;
        // A quantified comparison throws with operator and quantifier, e.g. "unsupported Jet
        // construct: > ALL (subquery)".
        for (const char* quantifier : {"any", "some", "all"}) {
          if (peek().isWord(quantifier) && peek(1).isSymbol("("))
            throw TranslateError("unsupported Jet construct: " + std::string(op) + " " + upper(quantifier) +
                                 " (subquery)");
        }
        return makeBinary(std::string(op), std::move(left), concat());
      }
    }
    if (accept("is")) {
      auto e = makeExpr(ExprKind::IsNull);
      e->negated = accept("not");
      expect("null");
      e->args.push_back(std::move(left));
      return e;
    }
    bool negated = false;
    // NOT is consumed here only when IN, LIKE or BETWEEN follows, and then negates that test.
    if (peek().isWord("not") &&
        (peek(1).isWord("in") || peek(1).isWord("like") || peek(1).isWord("between"))) {
      ++m_pos;
      negated = true;
    }
    if (accept("in")) {
      auto e = makeExpr(ExprKind::In);
      e->negated = negated;
      e->args.push_back(std::move(left));
      expectSymbol("(");
      if (peek().isWord("select")) {
        e->query = select();
      } else {
        // An empty list is a syntax error in Jet and in Ingres alike.
        do e->args.push_back(expression());
        while (acceptSymbol(","));
      }
      expectSymbol(")");
      return e;
    }
    if (accept("like")) {
      auto e = makeExpr(ExprKind::Like);
      e->negated = negated;
      e->args.push_back(std::move(left));
      e->args.push_back(concat());
      return e;
    }
    // The bounds are parsed at concat level, below AND, so in "x between 1 and 5 and y" the first
    // AND belongs to BETWEEN and the second joins y.
    if (accept("between")) {
      auto e = makeExpr(ExprKind::Between);
      e->negated = negated;
      e->args.push_back(std::move(left));
      e->args.push_back(concat());
      expect("and");
      e->args.push_back(concat());
      return e;
    }
    if (negated) unsupported();
    return left;
  }

  // & binds looser than arithmetic: "a & b + c" is a & (b + c).
  ExprPtr concat() {
    ExprPtr e = additive();
    for (int length = 0; acceptSymbol("&");) {
      chain(length);
      e = makeBinary("&", std::move(e), additive());
    }
    if (peek().isSymbol("||")) unsupported();
    return e;
  }

  // + and - share one level and associate to the left: "a - b + c" is (a - b) + c.
  ExprPtr additive() {
    ExprPtr e = modulo();
    for (int length = 0; peek().isSymbol("+") || peek().isSymbol("-");) {
      chain(length);
      std::string op = take().text;
      e = makeBinary(op, std::move(e), modulo());
    }
    return e;
  }

  ExprPtr modulo() {
    ExprPtr e = intDivision();
    for (int length = 0; accept("mod");) {
      chain(length);
      e = makeBinary("mod", std::move(e), intDivision());
    }
    return e;
  }

  ExprPtr intDivision() {
    ExprPtr e = multiplicative();
    for (int length = 0; acceptSymbol("\\");) {
      chain(length);
      e = makeBinary("\\", std::move(e), multiplicative());
    }
    return e;
  }

  ExprPtr multiplicative() {
    ExprPtr e = unary();
    for (int length = 0; peek().isSymbol("*") || peek().isSymbol("/");) {
      chain(length);
      std::string op = take().text;
      e = makeBinary(op, std::move(e), unary());
    }
    return e;
  }

  // Signs nest recursively, each counting a level, and apply to a whole power.
  ExprPtr unary() {
    if (peek().isSymbol("-") || peek().isSymbol("+")) {
      enter();
      auto e = makeExpr(ExprKind::Unary);
      e->op = take().text;
      e->args.push_back(unary());
      --m_depth;
      return e;
    }
    return power();
  }

  // a ^ b binds tighter than a sign: -2 ^ 2 is -4; 2 ^ -1 is 0.5.
  ExprPtr power() {
    // The exponent is a primary with at most one sign, and the loop makes ^ associate to the left:
    // 2 ^ 3 ^ 2 is (2 ^ 3) ^ 2, 64.
    ExprPtr e = primary();
    for (int length = 0; acceptSymbol("^");) {
      chain(length);
      ExprPtr exponent;
      if (peek().isSymbol("-") || peek().isSymbol("+")) {
        exponent = makeExpr(ExprKind::Unary);
        exponent->op = take().text;
        exponent->args.push_back(primary());
      } else {
        exponent = primary();
      }
      e = makeBinary("^", std::move(e), std::move(exponent));
    }
    return e;
  }

  ExprPtr primary() {
    const Token& t = peek();
    switch (t.kind) {
      case TokenKind::Number: {
        auto e = makeExpr(ExprKind::Number);
        // The number keeps its text as written; no value is computed here.
        e->text = take().text;
        return e;
      }
      case TokenKind::String: {
        auto e = makeExpr(ExprKind::String);
        e->text = take().text;
        return e;
      }
      case TokenKind::Date: {
        auto e = makeExpr(ExprKind::Date);
        // The literal becomes the stored ISO text now, so a time alone already carries its day.
        e->text = isoDate(take().text);
        return e;
      }
      case TokenKind::Symbol:
        if (t.isSymbol("?")) {
          ++m_pos;
          return makeExpr(ExprKind::Param);
        }
        // A lone * becomes a star column, as in SELECT *.
        if (t.isSymbol("*")) {
          ++m_pos;
          auto e = makeExpr(ExprKind::Column);
          e->star = true;
          return e;
        }
        if (t.isSymbol("(")) {
          ++m_pos;
          if (peek().isWord("select")) {
            auto e = makeExpr(ExprKind::Subquery);
            e->query = select();
            expectSymbol(")");
            return e;
          }
          // Parentheses are kept as a Paren node rather than dropped.
          auto e = makeExpr(ExprKind::Paren);
          e->args.push_back(expression());
          expectSymbol(")");
          return e;
        }
        unsupported();
      case TokenKind::Word:
        if (t.isWord("null")) {
          ++m_pos;
          return makeExpr(ExprKind::Null);
        }
        if (t.isWord("true") || t.isWord("false")) {
          // TRUE and FALSE become -1 and 0 only when no "." or "(" follows, so true.x stays a
          // column reference and true(...) a function call.
          if (!peek(1).isSymbol(".") && !peek(1).isSymbol("(")) {
            auto e = makeExpr(ExprKind::Boolean);
            e->text = t.isWord("true") ? "-1" : "0";  // Jet's True is -1
            ++m_pos;
            return e;
          }
        }
        if (t.isWord("exists")) {
          ++m_pos;
          expectSymbol("(");
          auto e = makeExpr(ExprKind::Exists);
          e->query = select();
          expectSymbol(")");
          return e;
        }
        // A word before "(" is a function call unless reserved; Left, Right and Asc are reserved
        // words that also name functions, so they are let through.
        if (peek(1).isSymbol("(") &&
            (!isReserved(t) || t.isWord("left") || t.isWord("right") || t.isWord("asc")))
          return function();
        // Any other word, reserved ones included, goes to column(), where name() rejects a
        // reserved word.
        return column();
      case TokenKind::QuotedName:
        return column();
      case TokenKind::End:
        break;
    }
    unsupported();
  }

  ExprPtr function() {
    auto e = makeExpr(ExprKind::Function);
    // Error messages show the name as written; text holds it lower-cased for lookup. COUNT(*) sets
    // star, and an empty argument list is allowed.
    e->op = take().text;  // as written, for messages
    e->text = lower(e->op);
    expectSymbol("(");
    if (acceptSymbol("*")) {
      e->star = true;
    } else if (!peek().isSymbol(")")) {
      // Jet counts distinct values only through a distinct subquery.
      if (peek().isWord("distinct"))
        throw TranslateError("unsupported Jet construct: " + upper(e->op) + "(DISTINCT ...)");
      do e->args.push_back(expression());
      while (acceptSymbol(","));
    }
    expectSymbol(")");
    return e;
  }

  ExprPtr column() {
    auto e = makeExpr(ExprKind::Column);
    e->text = name();
    if (acceptSymbol(".")) {
      e->qualifier = std::move(e->text);
      e->text.clear();
      if (acceptSymbol("*")) {
        e->star = true;
      } else {
        e->text = name();
      }
      // A third part is read only in Ingres mode after session: session.t.c gives qualifier
      // "session.t" and column c.
      if (peek().isSymbol(".")) {
        // session.table.column in Ingres mode
        if (m_dialect != Dialect::Ingres || !equalsNoCase(e->qualifier, "session")) unsupported();
        ++m_pos;
        e->qualifier = "session." + e->text;
        e->text = name();
      }
    }
    return e;
  }

  static constexpr int kMaxDepth = 200;
  // A run of one operator builds a left-deep tree; SQLite refuses trees
  // deeper than 1000 anyway, and no deeper one may reach the writer.
  static void chain(int& length) {
    // Each loop keeps its own counter for one run of operators at one level, so "a + b - c" counts
    // 2 in additive; the 1001st operator in a run throws.
    if (++length > 1000) throw TranslateError("unsupported Jet construct: more than 1000 operands in a row");
  }
  void enter() {
    // Callers lower m_depth again only after success; a throw ends the whole parse, so nothing
    // needs unwinding.
    if (++m_depth > kMaxDepth)
      throw TranslateError("unsupported Jet construct: nesting deeper than 200 levels");
  }

  // Kept for error pieces and for checking by token offset whether a name was bracketed.
  std::string_view m_sql;
  std::vector<Token> m_tokens;
  size_t m_pos = 0;
  Dialect m_dialect;
  int m_depth = 0;
};

}  // namespace

// The tokens must come from tokenize of this same sql, ending in End, since their offsets index
// into it.
Statement parseStatement(std::string_view sql, std::vector<Token> tokens, Dialect dialect) {
  return Parser(sql, std::move(tokens), dialect).statement();
}

}  // namespace kx::jet
