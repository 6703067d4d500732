#include "jet/writer.h"

#include <cctype>
#include <functional>

#include "jet/date_text.h"
#include "jet/lexer.h"
#include "jet/select_checks.h"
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

// Column names (without qualifier, lower case) an expression reads, subqueries included.
void columnsRead(const Expr& e, std::vector<std::string>& out);
void columnsRead(const Select& q, std::vector<std::string>& out) {
  for (const auto& i : q.items) columnsRead(*i.expr, out);
  forEachTable(q.from, [&](const TableRef& r) {
    if (r.joinOn) columnsRead(*r.joinOn, out);
    if (r.derived) columnsRead(*r.derived, out);
  });
  if (q.where) columnsRead(*q.where, out);
  for (const auto& g : q.groupBy) columnsRead(*g, out);
  if (q.having) columnsRead(*q.having, out);
  for (const auto& o : q.orderBy) columnsRead(*o.expr, out);
}
void columnsRead(const Expr& e, std::vector<std::string>& out) {
  if (e.kind == ExprKind::Column) out.push_back(e.star ? "*" : lower(e.text));
  for (const auto& a : e.args) columnsRead(*a, out);
  if (e.query) columnsRead(*e.query, out);
}

// Qualifiers of the columns an expression reads (lower case), subqueries included.
void qualifiersRead(const Expr& e, std::vector<std::string>& out) {
  if (e.kind == ExprKind::Column) out.push_back(lower(e.qualifier));
  for (const auto& a : e.args) qualifiersRead(*a, out);
}

bool contains(const std::vector<std::string>& list, const std::string& v) {
  for (const auto& x : list)
    if (x == v) return true;
  return false;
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

// A value written into a column that a date column must convert: text that
// reads as a date, a parameter, or a computed value that is no date or number
// already. Columns copy their values as they are.
bool mayNeedDate(const Expr& e) {
  switch (e.kind) {
    case ExprKind::String: {
      dates::DateTime t;
      return dates::parse(e.text, t);
    }
    case ExprKind::Param:
      return true;
    case ExprKind::Function: {
      const FunctionRule* rule = functionRule(e.text);
      return rule && rule->yields != Yields::Date && rule->yields != Yields::Number;
    }
    case ExprKind::Binary:
    case ExprKind::Paren:
    case ExprKind::Subquery:
      return !surelyNumeric(e);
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

bool hasParam(const Expr& e);
bool hasParam(const Select& q) {
  for (const auto& i : q.items)
    if (hasParam(*i.expr)) return true;
  bool found = false;
  forEachTable(q.from, [&](const TableRef& r) {
    found = found || (r.joinOn && hasParam(*r.joinOn)) || (r.derived && hasParam(*r.derived));
  });
  if (found) return true;
  for (const auto& g : q.groupBy)
    if (hasParam(*g)) return true;
  return (q.where && hasParam(*q.where)) || (q.having && hasParam(*q.having));
}
bool hasParam(const Expr& e) {
  if (e.kind == ExprKind::Param) return true;
  for (const auto& a : e.args)
    if (hasParam(*a)) return true;
  return e.query && hasParam(*e.query);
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

void SqliteWriter::writeInsert(const Statement& st) {
  const std::string schema =
      st.tableSource.present() ? schemaOf(st.tableSource, true) : (st.schema == "session" ? "temp" : "main");
  std::string sql = "INSERT INTO " + tableName(schema, st.table);
  if (!st.columns.empty()) {
    sql += " (";
    for (size_t i = 0; i < st.columns.size(); ++i) sql += (i ? ", " : "") + quoteName(st.columns[i]);
    sql += ")";
  }
  std::vector<const Expr*> values;
  if (st.query) {
    for (const auto& item : st.query->items) {
      if (item.expr->kind == ExprKind::Column && item.expr->star) {
        values.clear();
        break;
      }
      values.push_back(item.expr.get());
    }
  } else {
    for (const auto& v : st.values) values.push_back(v.get());
  }
  const std::vector<bool> dates = dateTargets(schema, st.table, st.columns, values);
  if (st.query) {
    if (!st.query->intoTable.empty()) unsupported("insert ... select ... into");
    sql += " " + select(*st.query, false, dates.empty() ? nullptr : &dates);
  } else {
    sql += " VALUES (";
    for (size_t i = 0; i < st.values.size(); ++i)
      sql += (i ? ", " : "") + (!dates.empty() && dates[i] ? storedDate(*st.values[i]) : expr(*st.values[i]));
    sql += ")";
  }
  m_out.statements.push_back(sql);
}

// For each value written into a table, whether it goes into a date column and
// must be converted to a date; empty when none must. The catalogue is asked
// only when some value may need it.
std::vector<bool> SqliteWriter::dateTargets(const std::string& schema, const std::string& table,
                                            const std::vector<std::string>& columns,
                                            const std::vector<const Expr*>& values) {
  if (ingres() || !m_ctx.columnsOf) return {};
  bool any = false;
  for (const Expr* v : values) any = any || mayNeedDate(*v);
  if (!any) return {};
  const auto known = m_ctx.columnsOf(schema, table);
  std::vector<bool> out(values.size(), false);
  bool found = false;
  for (size_t i = 0; i < values.size(); ++i) {
    if (!mayNeedDate(*values[i])) continue;
    std::string type;
    if (columns.empty()) {
      if (i < known.size()) type = known[i].type;
    } else {
      for (const auto& c : known)
        if (i < columns.size() && equalsNoCase(c.name, columns[i])) type = c.type;
    }
    out[i] = isDateType(type);
    found = found || out[i];
  }
  return found ? out : std::vector<bool>{};
}

// A value written into a date column: a date text becomes the stored form
// here; anything else is converted when the statement runs, and a value that
// is no date fails it.
std::string SqliteWriter::storedDate(const Expr& e) {
  dates::DateTime t;
  if (e.kind == ExprKind::String && dates::parse(e.text, t)) return quoteString(dates::isoText(t));
  return "jet_store_date(" + expr(e) + ")";
}

void SqliteWriter::writeUpdate(const Statement& st) {
  const std::string schema = st.tableSource.present() ? schemaOf(st.tableSource, true) : "main";
  std::vector<const TableRef*> tables;
  std::vector<const Expr*> tests;
  innerJoinTables(st.updateTables, "UPDATE", tables, tests);
  if (st.where) tests.push_back(st.where.get());
  const InReach reach(m_types, st.updateTables, schema);
  auto refName = [](const TableRef& r) { return lower(r.alias.empty() ? r.name : r.alias); };
  auto findRef = [&](const std::string& qualifier) -> int {
    for (size_t i = 0; i < tables.size(); ++i)
      if (refName(*tables[i]) == lower(qualifier)) return static_cast<int>(i);
    unsupported("set " + qualifier + ".");
  };

  // The updated table: the one the SET targets name, or the first.
  int target = 0;
  bool twoTargets = false;
  bool first = true;
  for (const auto& a : st.assignments) {
    const int ref = a.qualifier.empty() ? 0 : findRef(a.qualifier);
    if (first)
      target = ref;
    else if (ref != target)
      twoTargets = true;
    first = false;
  }
  if (twoTargets) {
    if (tables.size() != st.updateTables.size() || tests.size() > (st.where ? 1u : 0u))
      unsupported("update with two target tables");
    writeTwoTargetUpdate(st, schema);
    return;
  }
  auto refText = [&](const TableRef& r) { return tableRefText(r, schema); };
  std::vector<std::string> columns;
  std::vector<const Expr*> values;
  for (const auto& a : st.assignments) {
    columns.push_back(a.column);
    values.push_back(a.value.get());
  }
  const TableRef& updated = *tables[target];
  const std::vector<bool> dates =
      dateTargets(updated.schema == "session" ? "temp" : schema, updated.name, columns, values);
  std::string sql = "UPDATE " + refText(updated) + " SET ";
  for (size_t i = 0; i < st.assignments.size(); ++i)
    sql += (i ? ", " : "") + quoteName(st.assignments[i].column) + " = " +
           (!dates.empty() && dates[i] ? storedDate(*values[i]) : expr(*values[i]));
  std::string others;
  for (size_t i = 0; i < tables.size(); ++i) {
    if (static_cast<int>(i) == target) continue;
    others += (others.empty() ? "" : ", ") + refText(*tables[i]);
  }
  if (!others.empty()) sql += " FROM " + others;
  for (size_t i = 0; i < tests.size(); ++i) {
    const std::string test = condition(*tests[i]);
    sql += (i ? " AND " : " WHERE ") + (tests.size() > 1 ? "(" + test + ")" : test);
  }
  m_out.statements.push_back(sql);
}

// The tables of an inner join are read as a list; their ON tests join the
// WHERE. Any other join would keep rows of one table without the other.
void SqliteWriter::innerJoinTables(const std::vector<TableRef>& refs, const std::string& statement,
                                   std::vector<const TableRef*>& tables, std::vector<const Expr*>& tests) {
  for (const auto& r : refs) {
    if (r.joinType == "left" || r.joinType == "right")
      unsupported(statement + " with a " + text::upper(r.joinType) + " JOIN");
    if (r.derived) unsupported(statement + " of a subquery");
    if (!r.nested.empty())
      innerJoinTables(r.nested, statement, tables, tests);
    else
      tables.push_back(&r);
    if (r.joinOn) tests.push_back(r.joinOn.get());
  }
}

std::string SqliteWriter::tableRefText(const TableRef& r, const std::string& schema) {
  const std::string s = r.schema == "session" ? "temp" : schema;
  return tableName(s, r.name) + (r.alias.empty() ? "" : " AS " + quoteName(r.alias));
}

// delete [t.*, t.c] from t [as a] where ...: whole rows of the one table.
void SqliteWriter::writeDelete(const Statement& st, const std::string& schema) {
  if (!st.deleteTables.empty()) {
    writeJoinDelete(st, schema);
    return;
  }
  std::vector<TableRef> from(1);
  from[0].schema = st.schema;
  from[0].name = st.table;
  from[0].alias = st.tableAlias;
  const std::string& named = st.tableAlias.empty() ? st.table : st.tableAlias;
  for (const auto& item : st.deleteItems)
    if (!item.qualifier.empty() && !equalsNoCase(item.qualifier, named))
      unsupported("delete " + item.qualifier + ".* of a table the FROM does not name");
  const InReach reach(m_types, from, schema);
  std::string sql = "DELETE FROM " + tableName(schema, st.table);
  if (!st.tableAlias.empty()) sql += " AS " + quoteName(st.tableAlias);
  if (st.where) sql += " WHERE " + condition(*st.where);
  m_out.statements.push_back(sql);
}

// delete t.* from t inner join u on ... where ...: the rows of t that the join
// and the condition select, each once: those whose rowid the join, written as
// a select writes it, gives. The rows that go are chosen before any goes, and
// a column name two tables share is ambiguous, as Jet finds it.
void SqliteWriter::writeJoinDelete(const Statement& st, const std::string& schema) {
  if (ingres()) unsupportedIngres("delete through a join");
  std::vector<const TableRef*> tables;
  std::vector<const Expr*> tests;
  innerJoinTables(st.deleteTables, "DELETE", tables, tests);
  auto refName = [](const TableRef& r) { return lower(r.alias.empty() ? r.name : r.alias); };
  auto find = [&](const std::string& qualifier) {
    for (size_t i = 0; i < tables.size(); ++i)
      if (refName(*tables[i]) == lower(qualifier)) return static_cast<int>(i);
    unsupported("delete " + qualifier + ".* of a table the FROM does not name");
  };
  // The table whose rows go: the one named with .*.
  int target = -1;
  for (const auto& item : st.deleteItems) {
    if (item.qualifier.empty()) continue;
    const int ref = find(item.qualifier);
    if (!item.star) continue;
    if (target >= 0 && ref != target) unsupported("DELETE of the rows of two tables of a join");
    target = ref;
  }
  if (target < 0)
    throw TranslateError(
        "statement refused: specify the table containing the records you want to delete (delete t.* from t "
        "inner join ...)");
  const InReach reach(m_types, st.deleteTables, schema);
  const TableRef& deleted = *tables[static_cast<size_t>(target)];
  std::string sql = "DELETE FROM " + tableName(schema, deleted.name) + " WHERE rowid IN (SELECT " +
                    quoteName(deleted.alias.empty() ? deleted.name : deleted.alias) + ".rowid FROM " +
                    fromList(st.deleteTables, schema);
  if (st.where) sql += " WHERE " + condition(*st.where);
  m_out.statements.push_back(sql + ")");
}

// update t a, t b set a.x = <reads b>, b.y = <literal> where <cond>: a self-join
// that sets columns of both rows. It runs as two statements in order: first
// the rows of the first role through the join, then those of the second role
// found by EXISTS. That is exact only when neither the condition nor the second
// role's values read a column the first statement changes; anything else is refused.
void SqliteWriter::writeTwoTargetUpdate(const Statement& st, const std::string& schema) {
  const auto& tables = st.updateTables;
  const std::string piece = "update with two target tables";
  if (tables.size() != 2 || !equalsNoCase(tables[0].name, tables[1].name) || tables[0].alias.empty() ||
      tables[1].alias.empty() || !tables[0].schema.empty() || !tables[1].schema.empty())
    unsupported(piece);
  const std::string alias[2] = {lower(tables[0].alias), lower(tables[1].alias)};
  std::vector<const Assignment*> sets[2];
  for (const auto& a : st.assignments) {
    if (a.qualifier.empty()) unsupported(piece);
    const std::string q = lower(a.qualifier);
    if (q != alias[0] && q != alias[1]) unsupported(piece);
    sets[q == alias[0] ? 0 : 1].push_back(&a);
  }
  std::vector<std::string> condColumns;
  if (st.where) columnsRead(*st.where, condColumns);

  auto fits = [&](int firstRole) {
    const int second = 1 - firstRole;
    std::vector<std::string> laterReads = condColumns;
    for (const Assignment* a : sets[second]) {
      std::vector<std::string> qualifiers;
      qualifiersRead(*a->value, qualifiers);
      for (const auto& q : qualifiers)
        if (q != alias[second]) return false;  // the value would need the join
      columnsRead(*a->value, laterReads);
    }
    for (const Assignment* a : sets[firstRole])
      if (contains(laterReads, lower(a->column)) || contains(laterReads, "*")) return false;
    return true;
  };
  int firstRole = fits(0) ? 0 : fits(1) ? 1 : -1;
  if (firstRole < 0) unsupported(piece);
  const TableRef& a = tables[firstRole];
  const TableRef& b = tables[1 - firstRole];
  auto ref = [&](const TableRef& r) { return tableName(schema, r.name) + " AS " + quoteName(r.alias); };
  const std::string cond = st.where ? condition(*st.where) : "";

  std::string sql = "UPDATE " + ref(a) + " SET ";
  for (size_t i = 0; i < sets[firstRole].size(); ++i)
    sql += (i ? ", " : "") + quoteName(sets[firstRole][i]->column) + " = " + expr(*sets[firstRole][i]->value);
  sql += " FROM " + ref(b);
  if (!cond.empty()) sql += " WHERE " + cond;
  m_out.statements.push_back(sql);

  sql = "UPDATE " + ref(b) + " SET ";
  const auto& later = sets[1 - firstRole];
  for (size_t i = 0; i < later.size(); ++i)
    sql += (i ? ", " : "") + quoteName(later[i]->column) + " = " + expr(*later[i]->value);
  sql += " WHERE EXISTS (SELECT 1 FROM " + ref(a) + (cond.empty() ? "" : " WHERE " + cond) + ")";
  m_out.statements.push_back(sql);
}

void SqliteWriter::writeCreateTable(const Statement& st) {
  const std::string schema = st.schema == "session" ? "temp" : "main";
  std::string sql = "CREATE TABLE " + tableName(schema, st.table) + " (";
  for (size_t i = 0; i < st.columnDefs.size(); ++i) sql += (i ? ", " : "") + columnDef(st.columnDefs[i]);
  m_out.statements.push_back(sql + ")");
}

// A view reading another file must be temporary: a view of the main database
// may not refer to an attached one. It lasts as long as the connection.
void SqliteWriter::writeCreateView(const Statement& st) {
  m_usedAttachment = false;
  const std::string body = select(*st.query, true);
  if (!st.query->intoTable.empty()) unsupported("create view ... select ... into");
  if (m_usedAttachment) {
    m_out.statements.push_back("CREATE TEMP VIEW " + quoteName(st.table) + " AS " + body);
    m_ctx.views[st.table] = true;
  } else {
    m_out.statements.push_back("CREATE VIEW main." + quoteName(st.table) + " AS " + body);
    m_ctx.views[st.table] = false;
  }
}

// Jet drops a view with DROP TABLE; SQLite wants DROP VIEW.
void SqliteWriter::writeDrop(const Statement& st) {
  if (st.schema == "session") {
    m_out.statements.push_back("DROP TABLE temp." + quoteName(st.table));
    return;
  }
  auto known = m_ctx.views.find(st.table);
  if (known != m_ctx.views.end()) {
    m_out.statements.push_back(std::string("DROP VIEW ") + (known->second ? "temp." : "main.") +
                               quoteName(st.table));
    m_ctx.views.erase(known);
    return;
  }
  if (st.kind == StatementKind::DropView || (m_ctx.isView && m_ctx.isView(st.table))) {
    m_out.statements.push_back("DROP VIEW " + quoteName(st.table));
    return;
  }
  m_out.statements.push_back("DROP TABLE " + tableName("main", st.table));
}

// Column types as Jet declares them. Dates are stored as ISO text in TIMESTAMP
// columns (the driver reads a DATE column without its time); text compares
// without regard to case and keeps its width.
std::string SqliteWriter::columnDef(const ColumnDef& c) {
  static constexpr const char* kText[] = {"char",     "varchar", "text",     "memo",
                                          "longtext", "string",  "character"};
  static constexpr const char* kDate[] = {"date", "datetime", "timestamp"};
  static constexpr const char* kOther[] = {"integer", "int",    "long",    "smallint", "short",
                                           "byte",    "float",  "float4",  "float8",   "double",
                                           "real",    "single", "numeric", "decimal",  "currency",
                                           "money",   "bit",    "yesno",   "logical",  "tinyint"};
  auto in = [&](const auto& list) {
    for (const char* w : list)
      if (c.type == w) return true;
    return false;
  };
  std::string args;
  for (size_t i = 0; i < c.typeArgs.size(); ++i) args += (i ? "," : "") + c.typeArgs[i];
  const std::string type = text::upper(c.type);
  std::string out = quoteName(c.name) + " ";
  if (in(kDate)) {
    if (!args.empty()) unsupported(c.type + "(" + args + ")");
    out += "TIMESTAMP";
  } else if (in(kText) || in(kOther)) {
    out += type + (args.empty() ? "" : "(" + args + ")");
  } else {
    unsupported(c.name + " " + c.type);
  }
  if (c.notNull) out += " NOT NULL";
  if (in(kText)) {
    out += " COLLATE NOCASE";
    if (c.typeArgs.size() == 1) out += " CHECK (length(" + quoteName(c.name) + ") <= " + c.typeArgs[0] + ")";
  }
  return out;
}

// ---------------------------------------------------------------- queries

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

std::string SqliteWriter::fromList(const std::vector<TableRef>& refs, const std::string& schema) {
  std::string out;
  for (size_t i = 0; i < refs.size(); ++i) {
    const TableRef& r = refs[i];
    if (i > 0) {
      if (r.joinType.empty())
        out += ", ";
      else
        out += r.joinType == "inner" ? " INNER JOIN " : r.joinType == "left" ? " LEFT JOIN " : " RIGHT JOIN ";
    }
    if (!r.nested.empty())
      out += "(" + fromList(r.nested, schema) + ")";
    else if (r.derived)
      out += "(" + select(*r.derived, true) + ")";
    else
      out += tableName(schema, r.name, r.schema);
    if (!r.alias.empty()) out += " AS " + quoteName(r.alias);
    if (r.joinOn) out += " ON " + condition(*r.joinOn);
  }
  return out;
}

// The IN clause after a FROM list moves all of that list's tables to the other
// file; tables of subqueries stay where the statement runs. `exposed`: an
// outer query reads the columns (a derived table, a view), so computed text
// carries the case-blind collation with it.
std::string SqliteWriter::select(const Select& q, bool exposed, const std::vector<bool>* dateItems,
                                 bool ordered) {
  const std::string schema = q.fromSource.present() ? schemaOf(q.fromSource, false) : "main";
  const InReach reach(m_types, q.from, schema);
  if (!ingres()) {
    checkGrouping(q);
    checkWhereNames(q, m_types);
    checkDistinctRow(q);
  }
  const bool blindItems = !ingres() && (q.distinct || exposed);
  std::string out = q.distinct ? "SELECT DISTINCT " : "SELECT ";
  for (size_t i = 0; i < q.items.size(); ++i) {
    if (i) out += ", ";
    const Expr& e = *q.items[i].expr;
    std::string text = dateItems && i < dateItems->size() && (*dateItems)[i] ? storedDate(e) : expr(e);
    if (blindItems && computedText(e)) {
      // The column keeps the name it has without the collation.
      const std::string name = q.items[i].alias.empty() ? text : q.items[i].alias;
      out += text + " COLLATE NOCASE AS " + quoteName(name);
      continue;
    }
    out += text;
    if (!q.items[i].alias.empty()) out += " AS " + quoteName(q.items[i].alias);
  }
  const std::string body = tableExpression(q, schema);
  out += body;
  if (ordered && !q.orderBy.empty()) {
    out += " ORDER BY ";
    for (size_t i = 0; i < q.orderBy.size(); ++i) out += (i ? ", " : "") + orderTerm(q, q.orderBy[i], false);
  }
  if (!q.top.empty()) out += " LIMIT " + topLimit(q, body);
  return out;
}

// FROM, WHERE, GROUP BY and HAVING of a select.
std::string SqliteWriter::tableExpression(const Select& q, const std::string& schema) {
  std::string out;
  if (!q.from.empty()) {
    out += " FROM " + fromList(q.from, schema);
  } else if (q.fromSource.present()) {
    unsupported("IN without FROM");
  }
  if (q.where) out += " WHERE " + condition(*q.where);
  if (!q.groupBy.empty()) {
    out += " GROUP BY ";
    for (size_t i = 0; i < q.groupBy.size(); ++i) out += (i ? ", " : "") + caseBlind(*q.groupBy[i]);
  }
  if (q.having) out += " HAVING " + condition(*q.having);
  return out;
}

// The select item an ORDER BY term names by position or by alias, or -1.
int SqliteWriter::orderedItem(const Select& q, const Expr& e) {
  if (e.kind == ExprKind::Number) {
    const int n = std::atoi(e.text.c_str());
    return n >= 1 && n <= static_cast<int>(q.items.size()) ? n - 1 : -1;
  }
  if (e.kind == ExprKind::Column && e.qualifier.empty() && !e.star) {
    for (size_t i = 0; i < q.items.size(); ++i)
      if (!q.items[i].alias.empty() && equalsNoCase(q.items[i].alias, e.text)) return static_cast<int>(i);
  }
  return -1;
}

// An ORDER BY term; computed text sorts without regard to case. In the
// ranking of TOP (`forRank`) a position or an alias stands for its item's
// expression, as a window's ORDER BY knows neither.
std::string SqliteWriter::orderTerm(const Select& q, const OrderItem& o, bool forRank) {
  const int item = orderedItem(q, *o.expr);
  const Expr& source = item >= 0 ? *q.items[static_cast<size_t>(item)].expr : *o.expr;
  const Expr& written = item >= 0 && forRank ? source : *o.expr;
  std::string term = expr(written);
  if (!ingres() && textValued(source)) {
    if (valuePrecedence(written) < 12) term = "(" + term + ")";
    term += " COLLATE JETTEXT";
  }
  if (!o.direction.empty()) term += o.direction == "asc" ? " ASC" : " DESC";
  return term;
}

// TOP n: without an order, n rows; with one, every row that ties with the
// n-th as well: as many rows as rank n or better.
std::string SqliteWriter::topLimit(const Select& q, const std::string& body) {
  if (q.orderBy.empty()) return q.top;
  if (body.find('?') != std::string::npos && containsParam(q))
    unsupported("TOP " + q.top + " with an ORDER BY and ? parameters");
  std::string window;
  std::string source;
  if (!q.distinct) {
    for (size_t i = 0; i < q.orderBy.size(); ++i)
      window += (i ? ", " : "") + orderTerm(q, q.orderBy[i], true);
    return "(SELECT count(*) FROM (SELECT rank() OVER (ORDER BY " + window + ") AS kx_rank" + body +
           ") WHERE kx_rank <= " + q.top + ")";
  }
  // DISTINCT: ranks of the distinct rows; the order names selected columns.
  bool star = false;
  for (const auto& item : q.items) star = star || (item.expr->kind == ExprKind::Column && item.expr->star);
  std::string items;
  for (size_t i = 0; i < q.items.size(); ++i) {
    items += (i ? ", " : "") + (star ? expr(*q.items[i].expr) : caseBlind(*q.items[i].expr));
    if (!star) items += " AS kx_" + std::to_string(i + 1);
  }
  for (size_t i = 0; i < q.orderBy.size(); ++i) {
    const OrderItem& o = q.orderBy[i];
    int item = orderedItem(q, *o.expr);
    if (item < 0 && !star) {
      const std::string text = expr(*o.expr);
      for (size_t k = 0; k < q.items.size() && item < 0; ++k)
        if (expr(*q.items[k].expr) == text) item = static_cast<int>(k);
    }
    std::string term;
    if (item >= 0 && !star) {
      term = "kx_" + std::to_string(item + 1);
      if (!ingres() && textValued(*q.items[static_cast<size_t>(item)].expr)) term += " COLLATE JETTEXT";
    } else if (star && o.expr->kind == ExprKind::Column && !o.expr->star) {
      term = quoteName(o.expr->text);
    } else {
      unsupported("TOP " + q.top + " DISTINCT ordered by a column it does not select");
    }
    window += (i ? ", " : "") + term + (o.direction == "desc" ? " DESC" : "");
  }
  return "(SELECT count(*) FROM (SELECT rank() OVER (ORDER BY " + window +
         ") AS kx_rank FROM (SELECT DISTINCT " + items + body + ")) WHERE kx_rank <= " + q.top + ")";
}

bool SqliteWriter::containsParam(const Select& q) { return hasParam(q); }

}  // namespace kx::jet
