// Subqueries of expressions, and selects joined by UNION. TOP n with an order keeps the ties of the n-th
// row; at the top of a statement the LIMIT counts them, but a LIMIT cannot
// read the outer row a subquery may depend on, so here each row carries its
// rank and the rows ranked n or better are kept.
#include "jet/lexer.h"
#include "jet/select_checks.h"
#include "jet/writer.h"
#include "jet/writer_rules.h"

namespace kx::jet {

using namespace detail;

std::string SqliteWriter::subquery(const Select& q) {
  if (q.top.empty() || q.orderBy.empty() || ingres()) return select(q);
  const std::string piece = "TOP " + q.top;
  if (q.distinct) unsupported(piece + " DISTINCT in a subquery");
  if (containsParam(q)) unsupported(piece + " with an ORDER BY and ? parameters");
  const std::string schema = q.fromSource.present() ? schemaOf(q.fromSource, false) : "main";
  const InReach reach(m_types, q.from, schema);
  checkGrouping(q);
  checkWhereNames(q, m_types);
  std::string inner = "SELECT ";
  std::string outer = "SELECT ";
  for (size_t i = 0; i < q.items.size(); ++i) {
    const Expr& e = *q.items[i].expr;
    if (e.kind == ExprKind::Column && e.star) unsupported(piece + " * in a subquery");
    const std::string name = "kx_" + std::to_string(i + 1);
    inner += expr(e) + " AS " + name + ", ";
    outer += (i ? ", " : "") + name;
  }
  std::string window;
  for (size_t i = 0; i < q.orderBy.size(); ++i) window += (i ? ", " : "") + orderTerm(q, q.orderBy[i], true);
  inner += "rank() OVER (ORDER BY " + window + ") AS kx_rank" + tableExpression(q, schema);
  return outer + " FROM (" + inner + ") WHERE kx_rank <= " + q.top + " ORDER BY kx_rank";
}

namespace {

// At most one row whatever the tables hold: an aggregate without grouping, or
// TOP 1 without an order (which would keep the ties of the first row).
bool atMostOneRow(const Select& q) {
  if (q.top == "1" && q.orderBy.empty()) return true;
  if (!q.groupBy.empty() || !q.unions.empty()) return false;
  for (const auto& item : q.items)
    if (hasAggregate(*item.expr)) return true;
  return q.having != nullptr;
}

}  // namespace

// Jet reads the one row of such a subquery and fails on a second one, where
// SQLite would take the first. Its rows pass through jet_single; the empty
// first select of the union names the column it reads.
std::string SqliteWriter::singleValue(const Select& q) {
  const std::string rows = subquery(q);
  // * may stand for several columns; count(*) is one value.
  const Expr& item = *q.items[0].expr;
  const bool oneColumn = q.items.size() == 1 && !(item.kind == ExprKind::Column && item.star);
  if (ingres() || !oneColumn || atMostOneRow(q)) return rows;
  return "SELECT jet_single(kx_value) FROM (SELECT NULL AS kx_value WHERE 0 UNION ALL SELECT * FROM (" +
         rows + "))";
}

// select ... UNION [ALL] select ... [ORDER BY ...]: the ORDER BY after the
// last select orders the whole result. UNION without ALL drops duplicate
// rows as Jet compares them, computed text without regard to case.
std::string SqliteWriter::unionSelect(const Select& q) {
  std::vector<std::pair<const Select*, bool>> parts{{&q, false}};
  for (const auto& u : q.unions) parts.emplace_back(u.query.get(), u.all);
  bool distinct = false;
  for (const auto& [part, all] : parts) distinct = distinct || (part != &q && !all);
  const Select& last = *parts.back().first;
  std::string out;
  for (const auto& [part, all] : parts) {
    if (!part->intoTable.empty()) unsupported("UNION with INTO");
    if (!part->top.empty()) unsupported("TOP in a UNION");
    if (part != &last && !part->orderBy.empty()) unsupported("ORDER BY before the last select of a UNION");
    if (part != &q) out += all ? " UNION ALL " : " UNION ";
    out += select(*part, distinct, nullptr, false);
  }
  if (!last.orderBy.empty()) {
    out += " ORDER BY ";
    for (size_t i = 0; i < last.orderBy.size(); ++i)
      out += (i ? ", " : "") + orderTerm(last, last.orderBy[i], false);
  }
  return out;
}

}  // namespace kx::jet
