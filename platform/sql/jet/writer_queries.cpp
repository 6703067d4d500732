// Queries: the select list, FROM, WHERE, GROUP BY, HAVING, ORDER BY and TOP.
#include <cstdlib>
#include <functional>

#include "jet/lexer.h"
#include "jet/select_checks.h"
#include "jet/writer.h"
#include "jet/writer_rules.h"

namespace kx::jet {
namespace detail {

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
