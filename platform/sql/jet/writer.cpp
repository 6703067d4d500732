#include "jet/writer.h"

#include <cctype>
#include <functional>

#include "jet/lexer.h"
#include "jet/writer_rules.h"

namespace kx::jet {
namespace detail {

[[noreturn]] void unsupported(const std::string& piece) {
  throw TranslateError("unsupported Jet construct: " + piece);
}

// Jet's own syntax has no meaning in Ingres mode.
[[noreturn]] void unsupportedIngres(const std::string& piece) {
  throw TranslateError("unsupported Ingres construct: " + piece);
}

bool isPlainName(const std::string& name) {
  if (name.empty() || std::isdigit(static_cast<unsigned char>(name[0]))) return false;
  for (char c : name) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return false;
  }
  return true;
}

// Words SQLite reads as syntax where a name would stand.
bool isSqliteKeyword(const std::string& name) {
  static constexpr const char* kWords[] = {
      "add",     "all",       "alter",   "and",     "as",         "between",     "by",      "case",
      "check",   "collate",   "column",  "commit",  "constraint", "create",      "default", "delete",
      "desc",    "distinct",  "drop",    "else",    "end",        "escape",      "except",  "exists",
      "foreign", "from",      "glob",    "group",   "having",     "in",          "index",   "inner",
      "insert",  "intersect", "into",    "is",      "isnull",     "join",        "left",    "like",
      "limit",   "match",     "natural", "not",     "notnull",    "null",        "offset",  "on",
      "or",      "order",     "outer",   "primary", "references", "regexp",      "right",   "select",
      "set",     "table",     "temp",    "then",    "to",         "transaction", "union",   "unique",
      "update",  "using",     "values",  "view",    "when",       "where",       "with"};
  for (const char* w : kWords)
    if (equalsNoCase(name, w)) return true;
  return false;
}

bool isNumericLiteral(const Expr& e) {
  if (e.kind == ExprKind::Number) return true;
  if ((e.kind == ExprKind::Unary && e.op != "not") || e.kind == ExprKind::Paren)
    return isNumericLiteral(*e.args[0]);
  return false;
}

// A value of an expression SQLite computes as a number whatever its operands
// hold: a numeric literal, a sign, a product or quotient, or + and - of such.
bool surelyNumeric(const Expr& e) {
  switch (e.kind) {
    case ExprKind::Number:
    case ExprKind::Boolean:
      return true;
    case ExprKind::Unary:
      return e.op == "-";  // SQLite's unary + leaves text as it is
    case ExprKind::Paren:
      return surelyNumeric(*e.args[0]);
    case ExprKind::Binary:
      if (e.op == "*" || e.op == "/" || e.op == "\\" || e.op == "mod" || e.op == "^") return true;
      if (e.op == "+" || e.op == "-") return surelyNumeric(*e.args[0]) && surelyNumeric(*e.args[1]);
      return false;
    default:
      return false;
  }
}

// + and - run as SQLite's own operators only between two numbers. Anything
// else may be a date (stored as text, counted in days by Jet) or text, and
// goes to jet_add / jet_sub.
bool nativeArithmetic(const Expr& e) { return surelyNumeric(*e.args[0]) && surelyNumeric(*e.args[1]); }

bool isComparison(const std::string& op) {
  return op == "=" || op == "<>" || op == "<" || op == ">" || op == "<=" || op == ">=";
}

// How tightly the SQLite text written for e binds (higher binds tighter).
int precedence(const Expr& e, bool ingres) {
  switch (e.kind) {
    case ExprKind::Binary:
      if (e.op == "or") return 1;
      if (e.op == "and") return 2;
      if (isComparison(e.op)) return 4;
      if (e.op == "+" || e.op == "-") return ingres || nativeArithmetic(e) ? 6 : 12;
      if (e.op == "*" || (e.op == "/" && ingres)) return 9;
      return 12;  // written as a function call
    case ExprKind::Unary:
      return e.op == "not" ? 3 : 11;
    case ExprKind::In:
    case ExprKind::Between:
    case ExprKind::IsNull:
      return 4;
    case ExprKind::Like:
      return 3;
    default:
      return 12;
  }
}

// Every entry of a FROM list, those inside parenthesised joins included
// (a join group itself too, for its ON).
void forEachTable(const std::vector<TableRef>& refs, const std::function<void(const TableRef&)>& f) {
  for (const auto& r : refs) {
    f(r);
    forEachTable(r.nested, f);
  }
}

bool looksLikeConnectString(const std::string& text) {
  const std::string lowered = lower(text);
  return lowered.rfind("odbc;", 0) == 0 || lowered.find("dsn=") != std::string::npos;
}

// A value that may be text with no column's collation: computed text, which
// Jet compares, groups and sorts without regard to case like any text.
// Columns keep their declared collation; numbers and dates need none.
bool computedText(const Expr& e) {
  switch (e.kind) {
    case ExprKind::Paren:
      return computedText(*e.args[0]);
    case ExprKind::Subquery:
      return true;
    case ExprKind::Binary:
      // + joins texts only where one side is text.
      return e.op == "&" ||
             (e.op == "+" && (e.args[0]->kind == ExprKind::String || computedText(*e.args[0]) ||
                              e.args[1]->kind == ExprKind::String || computedText(*e.args[1])));
    case ExprKind::Function: {
      const FunctionRule* rule = functionRule(e.text);
      if (!rule || e.star) return false;
      if (rule->yields == Yields::Text) return true;
      if (rule->yields != Yields::Any) return false;
      // What the arguments give: a choice among numbers is a number.
      for (size_t i = rule->form == FunctionForm::IIf || rule->form == FunctionForm::Choose ? 1 : 0;
           i < e.args.size(); ++i) {
        if (rule->form == FunctionForm::Switch && i % 2 == 0) continue;
        if (!surelyNumeric(*e.args[i]) && e.args[i]->kind != ExprKind::Null) return true;
      }
      return false;
    }
    default:
      return false;
  }
}

bool isDateType(const std::string& declared) {
  const std::string t = lower(declared);
  return t.find("date") != std::string::npos || t.find("time") != std::string::npos;
}

// The declared type of a select-into column that is no column of a table, as
// Jet gives it; empty where the values decide.
std::string intoType(const Expr& e) {
  switch (e.kind) {
    case ExprKind::Number:
      return e.text.find_first_of(".eE") == std::string::npos ? "INTEGER" : "DOUBLE";
    case ExprKind::String:
    case ExprKind::Null:
      return "VARCHAR(255)";
    case ExprKind::Date:
      return "TIMESTAMP";
    case ExprKind::Boolean:
    case ExprKind::In:
    case ExprKind::Between:
    case ExprKind::Like:
    case ExprKind::IsNull:
    case ExprKind::Exists:
      return "INTEGER";
    case ExprKind::Paren:
      return intoType(*e.args[0]);
    case ExprKind::Unary:
      return e.op == "not" ? "INTEGER" : intoType(*e.args[0]);
    case ExprKind::Binary:
      if (e.op == "or" || e.op == "and" || isComparison(e.op)) return "INTEGER";
      return computedText(e) ? "VARCHAR(255)" : "";
    case ExprKind::Function: {
      const FunctionRule* rule = functionRule(e.text);
      if (!rule) return "";
      if (e.star || e.text == "count") return "INTEGER";
      return rule->yields == Yields::Text ? "VARCHAR(255)" : rule->yields == Yields::Date ? "TIMESTAMP" : "";
    }
    default:
      return "";
  }
}

}  // namespace detail

using namespace detail;

std::string quoteName(const std::string& name) {
  if (isPlainName(name) && !isSqliteKeyword(name)) return name;
  std::string out = "\"";
  for (char c : name) {
    out += c;
    if (c == '"') out += '"';
  }
  return out + "\"";
}

std::string quoteString(const std::string& value) {
  std::string out = "'";
  for (char c : value) {
    out += c;
    if (c == '\'') out += '\'';
  }
  return out + "'";
}

// ---------------------------------------------------------------- statements

void SqliteWriter::write(const Statement& st) {
  const bool ingres = m_ctx.dialect == Dialect::Ingres;
  const std::string ownSchema = st.schema == "session" ? "temp" : "main";
  switch (st.kind) {
    case StatementKind::Select:
      if (!st.query->unions.empty()) {
        m_out.statements.push_back(unionSelect(*st.query));
      } else if (!st.query->intoTable.empty()) {
        // The extension creates the table with the types and collations of
        // the columns it copies (CREATE TABLE ... AS would lose the
        // collation), then fills it.
        // Columns that are no column of a table take the type their
        // expression gives (the fourth argument, by position), or that of
        // their values.
        const Select& q = *st.query;
        const std::string schema = q.intoSource.present() ? schemaOf(q.intoSource, true) : "main";
        std::string types;
        bool typed = false;
        for (const auto& item : q.items) {
          if (item.expr->kind == ExprKind::Column && item.expr->star) {
            typed = false;
            break;
          }
          const std::string t = intoType(*item.expr);
          types += (types.empty() && &item == &q.items.front() ? "" : "|") + t;
          typed = typed || !t.empty();
        }
        m_out.statements.push_back("SELECT jet_select_into(" + quoteString(schema) + ", " +
                                   quoteString(q.intoTable) + ", " + quoteString(select(q)) +
                                   (typed ? ", " + quoteString(types) : "") + ")");
      } else {
        m_out.statements.push_back(select(*st.query));
      }
      return;
    case StatementKind::Insert:
      writeInsert(st);
      return;
    case StatementKind::Update:
      writeUpdate(st);
      return;
    case StatementKind::Delete:
      writeDelete(st, st.tableSource.present() ? schemaOf(st.tableSource, true) : ownSchema);
      return;
    case StatementKind::CreateTable:
      writeCreateTable(st);
      return;
    case StatementKind::CreateIndex: {
      // Jet index names are per table, SQLite's per database.
      std::string sql = st.unique ? "CREATE UNIQUE INDEX " : "CREATE INDEX ";
      sql += "main." + quoteName(st.table + "_" + st.indexName) + " ON " + quoteName(st.table) + " (";
      for (size_t i = 0; i < st.columns.size(); ++i) {
        if (i) sql += ", ";
        sql += quoteName(st.columns[i]);
        if (!st.indexDirections[i].empty()) sql += st.indexDirections[i] == "asc" ? " ASC" : " DESC";
      }
      m_out.statements.push_back(sql + ")");
      return;
    }
    case StatementKind::DropIndex:
      m_out.statements.push_back("DROP INDEX main." + quoteName(st.table + "_" + st.indexName));
      return;
    case StatementKind::CreateView:
      writeCreateView(st);
      return;
    case StatementKind::DropTable:
    case StatementKind::DropView:
      writeDrop(st);
      return;
    case StatementKind::AlterTableAdd:
      m_out.statements.push_back("ALTER TABLE " + tableName("main", st.table) + " ADD COLUMN " +
                                 columnDef(st.columnDefs[0]));
      return;
    case StatementKind::DeclareTemporary:
      if (!ingres) unsupported("declare");
      m_out.statements.push_back("CREATE TEMP TABLE " + quoteName(st.table) + " AS " + select(*st.query));
      return;
  }
}
// ---------------------------------------------------------------- tables and files

std::string SqliteWriter::schemaOf(const ExternalSource& src, bool writable) {
  std::string file;
  if (!src.connect.empty() || looksLikeConnectString(src.path)) {
    if (!m_ctx.resolveDataSource) unsupported("IN '" + src.path + "' [" + src.connect + "]");
    file = m_ctx.resolveDataSource(src.connect.empty() ? src.path : src.connect);
  } else {
    if (!m_ctx.resolvePath) unsupported("IN '" + src.path + "'");
    file = m_ctx.resolvePath(src.path);
  }
  m_usedAttachment = true;
  // A file the connection writes into is read through the same attachment.
  auto found = m_ctx.attached.find("rw:" + file);
  if (found != m_ctx.attached.end()) return found->second;
  const std::string key = writable ? "rw:" + file : file;
  found = m_ctx.attached.find(key);
  if (found != m_ctx.attached.end()) return found->second;
  const std::string alias = freeAlias(m_ctx);
  m_ctx.attached[key] = alias;
  m_out.attach.push_back(Attachment{alias, file, writable});
  return alias;
}

std::string SqliteWriter::tableName(const std::string& schema, const std::string& name,
                                    const std::string& sessionSchema) {
  if (!sessionSchema.empty()) return "temp." + quoteName(name);
  if (schema == "main" && m_ctx.dialect == Dialect::Jet) {
    auto view = m_ctx.views.find(name);
    if (view != m_ctx.views.end() && view->second) return "temp." + quoteName(name);
  }
  return schema + "." + quoteName(name);
}

}  // namespace kx::jet
