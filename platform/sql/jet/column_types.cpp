/*
 * Resolves a column reference to the table that supplies it, then classifies its value as text,
 * number or other. enter() pushes one scope per FROM list, and leave() pops it; InReach pairs the
 * two. origin() searches the scopes from innermost to outermost, so a subquery sees its own tables
 * before those of the queries around it. Catalogue lookups go through columnsOf, which keeps each
 * schema.table answer in m_cache, empty answers included. kindOf follows a derived table's column
 * into the item that defines it and puts that derived query's FROM list in reach while it
 * classifies the item.
 */
#include "jet/column_types.h"

#include <functional>

#include "jet/lexer.h"

namespace kx::jet {

void ColumnTypes::enter(const std::vector<TableRef>& from, const std::string& schema) {
  std::vector<Table> scope;
  // The lambda is held in a std::function so it can call itself. A ref with nested refs adds only
  // its children and never a Table for itself.
  std::function<void(const std::vector<TableRef>&)> add = [&](const std::vector<TableRef>& refs) {
    for (const auto& r : refs) {
      if (!r.nested.empty()) {
        add(r.nested);
        continue;
      }
      Table t;
      // The alias wins over the name and is lowered, because origin() compares it with == against
      // a lowered qualifier.
      t.name = lower(r.alias.empty() ? r.name : r.alias);
      // Only refs whose schema is "session" go to "temp"; every other ref takes the schema passed
      // in.
      t.schema = r.schema == "session" ? "temp" : schema;
      t.table = r.name;
      // Keeps a raw pointer into the ref, so the FROM list must outlive the scope until leave().
      t.derived = r.derived.get();
      scope.push_back(std::move(t));
    }
  };
  add(from);
  m_scopes.push_back(std::move(scope));
}

const std::vector<Context::TableColumn>& ColumnTypes::columnsOf(const std::string& schema,
                                                                const std::string& table) {
  // Only the table is lowered, so ("main", "Orders") and ("main", "orders") share the key
  // "main.orders".
  const std::string key = schema + "." + lower(table);
  auto found = m_cache.find(key);
  // The returned reference stays valid because std::map never moves its nodes on insert.
  if (found != m_cache.end()) return found->second;
  std::vector<Context::TableColumn> columns;
  if (m_ctx.columnsOf) columns = m_ctx.columnsOf(schema, table);
  // The attached files are consulted only when the catalogue callback found nothing, and only for
  // schemas other than main and temp.
  if (columns.empty() && m_ctx.fileColumnsOf && schema != "main" && schema != "temp") {
    // A file this statement attaches first: its own catalogue tells.
    for (const auto& [key, alias] : m_ctx.attached) {
      if (alias != schema) continue;
      // An attached key may start with "rw:", which is stripped, so "rw:data" is looked up as
      // "data".
      columns = m_ctx.fileColumnsOf(key.rfind("rw:", 0) == 0 ? key.substr(3) : key, table);
      break;
    }
  }
  // An empty result is cached as well, so a miss is not asked again.
  return m_cache.emplace(key, std::move(columns)).first->second;
}

bool ColumnTypes::find(const Table& t, const std::string& column, Origin& out) {
  if (t.derived) {
    for (const auto& item : t.derived->items) {
      const Expr& e = *item.expr;
      // An aliased item matches only by its alias. An unaliased item matches only when it is a
      // plain, non-star column with that text. Other unaliased expressions never match.
      const bool named = !item.alias.empty()
                             ? equalsNoCase(item.alias, column)
                             : e.kind == ExprKind::Column && !e.star && equalsNoCase(e.text, column);
      if (named) {
        out.derivedItem = &e;
        out.derivedQuery = t.derived;
        return true;
      }
    }
    return false;
  }
  for (const auto& c : columnsOf(t.schema, t.table)) {
    if (equalsNoCase(c.name, column)) {
      out.declaredType = c.type;
      // Every schema other than main and temp counts as another file. kindOf uses this to report
      // such columns as Other unless otherFiles is set.
      out.otherFile = t.schema != "main" && t.schema != "temp";
      return true;
    }
  }
  return false;
}

ColumnTypes::Origin ColumnTypes::origin(const Expr& column) {
  Origin out;
  // A non-column, a star, or a missing catalogue callback gives an empty Origin.
  if (column.kind != ExprKind::Column || column.star || !known()) return out;
  const std::string qualifier = lower(column.qualifier);
  // Within a scope the tables are tried in FROM order, so the first table that has the column
  // wins.
  for (auto scope = m_scopes.rbegin(); scope != m_scopes.rend(); ++scope) {
    for (const Table& t : *scope) {
      if (!qualifier.empty() && t.name != qualifier) continue;
      if (find(t, column.text, out)) return out;
      // A qualified name whose table lacks the column stops here and does not fall through to an
      // outer table with the same name.
      if (!qualifier.empty()) return out;
    }
  }
  return out;
}

namespace {

// Text is found by substring anywhere, so "varchar(20)" is Text. Number is matched only against
// the first word before a space or '(', so "decimal(10,2)" becomes "decimal" and is Number.
ColumnTypes::Kind kindOfType(const std::string& declared) {
  const std::string t = lower(declared);
  for (const char* text : {"char", "text", "clob", "memo"})
    if (t.find(text) != std::string::npos) return ColumnTypes::Kind::Text;
  const std::string word = t.substr(0, t.find_first_of(" ("));
  for (const char* number :
       {"integer", "int",     "long",          "smallint", "short",    "byte",   "tinyint",
        "bigint",  "counter", "autoincrement", "float",    "float4",   "float8", "double",
        "real",    "single",  "numeric",       "decimal",  "currency", "money",  "number"})
    if (word == number) return ColumnTypes::Kind::Number;
  return ColumnTypes::Kind::Other;
}

}  // namespace

ColumnTypes::Kind ColumnTypes::kindOf(const Expr& e, const Expr** column, bool otherFiles) {
  switch (e.kind) {
    case ExprKind::String:
      return Kind::Text;
    case ExprKind::Number:
      return Kind::Number;
    case ExprKind::Unary:
      // A unary operator other than "not" applied directly to a number literal is a Number;
      // anything else is Other.
      return e.op != "not" && e.args[0]->kind == ExprKind::Number ? Kind::Number : Kind::Other;
    case ExprKind::Paren:
      return kindOf(*e.args[0], column, otherFiles);
    case ExprKind::Column: {
      const Origin o = origin(e);
      if (o.derivedItem) {
        if (o.derivedQuery->fromSource.present()) return Kind::Other;
        // The derived query's own tables are in reach only for this block. Passing nullptr as
        // column means the outer column e is reported, not the inner item.
        const InReach reach(*this, o.derivedQuery->from, "main");
        const Kind kind = kindOf(*o.derivedItem, nullptr, otherFiles);
        if (column && kind != Kind::Other) *column = &e;
        return kind;
      }
      // An unresolved column has an empty declaredType, which kindOfType classifies as Other.
      const Kind kind = o.otherFile && !otherFiles ? Kind::Other : kindOfType(o.declaredType);
      if (column && kind != Kind::Other) *column = &e;
      return kind;
    }
    default:
      return Kind::Other;
  }
}

bool ColumnTypes::knownAbsent(const Expr& column) {
  // Qualified columns, stars, and a missing catalogue callback never count as known absent.
  if (!known() || column.kind != ExprKind::Column || !column.qualifier.empty() || column.star) return false;
  for (const auto& scope : m_scopes) {
    for (const Table& t : scope) {
      // A named table for which the catalogue returns no columns makes absence unknowable, so the
      // answer is false.
      if (!t.derived && columnsOf(t.schema, t.table).empty()) return false;
      Origin o;
      if (find(t, column.text, o)) return false;
    }
  }
  return true;
}

}  // namespace kx::jet
