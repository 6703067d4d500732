// The statements that write rows: INSERT, UPDATE (also through a join, and
// the two-target update of a self-join) and DELETE (also through a join).
#include <functional>

#include "jet/date_text.h"
#include "jet/lexer.h"
#include "jet/writer.h"
#include "jet/writer_rules.h"

namespace kx::jet {
namespace detail {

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

}  // namespace detail

using namespace detail;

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
// WHERE. Any other join would keep rows of one table without the other,
// unless the caller takes outer joins (the join is then written as it is).
void SqliteWriter::innerJoinTables(const std::vector<TableRef>& refs, const std::string& statement,
                                   std::vector<const TableRef*>& tables, std::vector<const Expr*>& tests,
                                   bool outerJoins) {
  for (const auto& r : refs) {
    if (!outerJoins && (r.joinType == "left" || r.joinType == "right"))
      unsupported(statement + " with a " + text::upper(r.joinType) + " JOIN");
    if (r.derived) unsupported(statement + " of a subquery");
    if (!r.nested.empty())
      innerJoinTables(r.nested, statement, tables, tests, outerJoins);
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
// a column name two tables share is ambiguous, as Jet finds it. With
// DISTINCTROW the join may be an outer one (delete distinctrow t.* from t
// left join u on ... where u.k is null: the rows of t without a match).
void SqliteWriter::writeJoinDelete(const Statement& st, const std::string& schema) {
  if (ingres()) unsupportedIngres("delete through a join");
  std::vector<const TableRef*> tables;
  std::vector<const Expr*> tests;
  innerJoinTables(st.deleteTables, "DELETE", tables, tests, st.distinctRow);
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

}  // namespace kx::jet
