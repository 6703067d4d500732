// Subqueries of expressions. TOP n with an order keeps the ties of the n-th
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

}  // namespace kx::jet
