#include "jet/column_types.h"

#include <functional>

#include "jet/lexer.h"

namespace kx::jet {

void ColumnTypes::enter(const std::vector<TableRef>& from, const std::string& schema) {
  std::vector<Table> scope;
  std::function<void(const std::vector<TableRef>&)> add = [&](const std::vector<TableRef>& refs) {
    for (const auto& r : refs) {
      if (!r.nested.empty()) {
        add(r.nested);
        continue;
      }
      Table t;
      t.name = lower(r.alias.empty() ? r.name : r.alias);
      t.schema = r.schema == "session" ? "temp" : schema;
      t.table = r.name;
      t.derived = r.derived.get();
      scope.push_back(std::move(t));
    }
  };
  add(from);
  m_scopes.push_back(std::move(scope));
}

const std::vector<Context::TableColumn>& ColumnTypes::columnsOf(const std::string& schema,
                                                                const std::string& table) {
  const std::string key = schema + "." + lower(table);
  auto found = m_cache.find(key);
  if (found != m_cache.end()) return found->second;
  std::vector<Context::TableColumn> columns;
  if (m_ctx.columnsOf) columns = m_ctx.columnsOf(schema, table);
  return m_cache.emplace(key, std::move(columns)).first->second;
}

bool ColumnTypes::find(const Table& t, const std::string& column, Origin& out) {
  if (t.derived) {
    for (const auto& item : t.derived->items) {
      const Expr& e = *item.expr;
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
      return true;
    }
  }
  return false;
}

ColumnTypes::Origin ColumnTypes::origin(const Expr& column) {
  Origin out;
  if (column.kind != ExprKind::Column || column.star || !known()) return out;
  const std::string qualifier = lower(column.qualifier);
  for (auto scope = m_scopes.rbegin(); scope != m_scopes.rend(); ++scope) {
    for (const Table& t : *scope) {
      if (!qualifier.empty() && t.name != qualifier) continue;
      if (find(t, column.text, out)) return out;
      if (!qualifier.empty()) return out;
    }
  }
  return out;
}

bool ColumnTypes::knownAbsent(const Expr& column) {
  if (!known() || column.kind != ExprKind::Column || !column.qualifier.empty() || column.star) return false;
  for (const auto& scope : m_scopes) {
    for (const Table& t : scope) {
      if (!t.derived && columnsOf(t.schema, t.table).empty()) return false;
      Origin o;
      if (find(t, column.text, o)) return false;
    }
  }
  return true;
}

}  // namespace kx::jet
