/*
 * Checks a parsed Select for what Jet refuses but SQLite would answer, and throws TranslateError
 * with a message naming the column or literal at fault. checkGrouping first decides whether the
 * query groups, then walks its items, HAVING and ORDER BY with ungrouped, which compares
 * subexpressions with the GROUP BY list through sameExpr and stops at aggregates. checkWhereNames
 * and checkComparable ask a ColumnTypes about the tables in reach. No state is kept between calls.
 */
#include "jet/select_checks.h"

#include <string>
#include <string_view>

#include "jet/lexer.h"
#include "jet/translator.h"

namespace kx::jet {
namespace {

bool isAggregate(const Expr& e) {
  if (e.kind != ExprKind::Function) return false;
  std::string_view name = e.text;
  // One trailing '$' is dropped, so "first$" matches "first"; the comparison itself is exact, so
  // only these lowercase spellings count.
  if (!name.empty() && name.back() == '$') name.remove_suffix(1);
  for (const char* a :
       {"count", "sum", "avg", "max", "min", "first", "last", "stdev", "stdevp", "var", "varp"})
    if (name == a) return true;
  return false;
}

// The same expression as written, without regard to case; a column matches
// with or without its qualifier.
bool sameExpr(const Expr& a, const Expr& b) {
  // Parentheses on either side are looked through, so "(a)" matches "a"; any subquery makes two
  // expressions differ.
  if (a.kind == ExprKind::Paren) return sameExpr(*a.args[0], b);
  if (b.kind == ExprKind::Paren) return sameExpr(a, *b.args[0]);
  if (a.kind != b.kind || a.star != b.star || a.negated != b.negated || a.op != b.op ||
      a.args.size() != b.args.size() || a.query || b.query)
    return false;
  // String literals compare with case; names, numbers and operators' text compare without it.
  if (a.kind == ExprKind::String ? a.text != b.text : !equalsNoCase(a.text, b.text)) return false;
  // Qualifiers are compared only when both sides have one: "t.x" matches "x" but not "u.x".
  if (!a.qualifier.empty() && !b.qualifier.empty() && !equalsNoCase(a.qualifier, b.qualifier)) return false;
  for (size_t i = 0; i < a.args.size(); ++i)
    if (!sameExpr(*a.args[i], *b.args[i])) return false;
  return true;
}

// The first column e reads that is neither grouped nor inside an aggregate.
const Expr* ungrouped(const Expr& e, const std::vector<ExprPtr>& groupBy) {
  // Grouped expressions are tried before descending. With GROUP BY a+b, the item (a+b)*2 passes
  // because its argument (a+b) matches, while a*2 descends to the column a and returns it.
  for (const auto& g : groupBy)
    if (sameExpr(e, *g)) return nullptr;
  if (isAggregate(e)) return nullptr;
  if (e.kind == ExprKind::Column) return &e;
  for (const auto& a : e.args)
    if (const Expr* c = ungrouped(*a, groupBy)) return c;
  return nullptr;
}

[[noreturn]] void refuseUngrouped(const Expr& column) {
  const std::string name =
      (column.qualifier.empty() ? "" : column.qualifier + ".") + (column.star ? "*" : column.text);
  throw TranslateError("statement refused: the query does not include the expression '" + name +
                       "' as part of an aggregate function or of its GROUP BY");
}

bool namesItem(const Select& q, const Expr& e) {
  if (e.kind == ExprKind::Number) return true;  // ORDER BY 2
  if (e.kind != ExprKind::Column || !e.qualifier.empty() || e.star) return false;
  for (const auto& item : q.items)
    if (!item.alias.empty() && equalsNoCase(item.alias, e.text)) return true;
  return false;
}

void whereNames(const Expr& e, const Select& q, ColumnTypes& types) {
  if (e.kind == ExprKind::Column && e.qualifier.empty() && !e.star) {
    for (const auto& item : q.items) {
      const Expr& value = *item.expr;
      if (item.alias.empty() || !equalsNoCase(item.alias, e.text)) continue;
      // "SELECT x AS x" is skipped, since WHERE x then reads the column itself.
      if (value.kind == ExprKind::Column && equalsNoCase(value.text, e.text)) continue;
      // Refused only when the catalogue knows no table in reach has the name; an unknown answer
      // lets it pass.
      if (types.knownAbsent(e))
        throw TranslateError("statement refused: " + e.text +
                             " in WHERE is a name of the select list, which Jet reads as a parameter");
    }
  }
  for (const auto& a : e.args) whereNames(*a, q, types);
}

}  // namespace

bool hasAggregate(const Expr& e) {
  if (isAggregate(e)) return true;
  for (const auto& a : e.args)
    if (hasAggregate(*a)) return true;
  return false;  // a subquery's aggregates are its own
}

void checkGrouping(const Select& q) {
  // The query groups with GROUP BY, HAVING, or an aggregate in any item; without one of these,
  // nothing is checked.
  bool grouped = !q.groupBy.empty() || q.having;
  for (const auto& item : q.items) grouped = grouped || hasAggregate(*item.expr);
  if (!grouped) return;
  for (const auto& item : q.items)
    if (const Expr* c = ungrouped(*item.expr, q.groupBy)) refuseUngrouped(*c);
  if (q.having)
    if (const Expr* c = ungrouped(*q.having, q.groupBy)) refuseUngrouped(*c);
  for (const auto& o : q.orderBy) {
    // An ORDER BY position or select-list alias names an output column, so its columns are not
    // checked.
    if (namesItem(q, *o.expr)) continue;
    if (const Expr* c = ungrouped(*o.expr, q.groupBy)) refuseUngrouped(*c);
  }
}

void checkWhereNames(const Select& q, ColumnTypes& types) {
  if (q.where) whereNames(*q.where, q, types);
}

void checkDistinctRow(const Select& q) {
  if (!q.distinctRow) return;
  // A single table with nested joins counts as more than one.
  if (q.from.size() > 1 || (q.from.size() == 1 && !q.from[0].nested.empty()))
    throw TranslateError("unsupported Jet construct: DISTINCTROW over more than one table");
}

namespace {

std::string sideName(ColumnTypes::Kind kind, const Expr& e, const Expr* column) {
  const std::string what = kind == ColumnTypes::Kind::Text ? "text" : "number";
  if (column)
    return "the " + what + " column " + (column->qualifier.empty() ? "" : column->qualifier + ".") +
           column->text;
  // A literal side peels one parenthesis; a unary such as -5 is spelled with its operator, giving
  // "the number -5".
  const Expr& literal = e.kind == ExprKind::Paren ? *e.args[0] : e;
  if (literal.kind == ExprKind::String) return "the text '" + literal.text + "'";
  if (literal.kind == ExprKind::Unary) return "the number " + literal.op + literal.args[0]->text;
  return "the " + what + " " + literal.text;
}

}  // namespace

namespace {

struct Side {
  ColumnTypes::Kind kind = ColumnTypes::Kind::Other;
  const Expr* value = nullptr;
  const Expr* column = nullptr;
};

// A column compared with a literal of the other kind. Two columns are left
// to the database: the layouts themselves compare a text column with a
// number column (rs49ntc_id), and the engines' statements rely on it.
void refuseMismatch(const Side& a, const Side& b) {
  using Kind = ColumnTypes::Kind;
  // Throws only when both kinds are known and differ and exactly one side is a column: a text
  // column against 5 is refused, while two columns or two literals pass.
  if (a.kind == Kind::Other || b.kind == Kind::Other || a.kind == b.kind || !a.column == !b.column) return;
  throw TranslateError("Data type mismatch in criteria expression: " + sideName(a.kind, *a.value, a.column) +
                       " compared with " + sideName(b.kind, *b.value, b.column));
}

}  // namespace

void checkComparable(const Expr& left, const Expr& right, ColumnTypes& types) {
  Side a{ColumnTypes::Kind::Other, &left, nullptr};
  a.kind = types.kindOf(left, &a.column);
  // When the left kind is unknown, the right side is never classified.
  if (a.kind == ColumnTypes::Kind::Other) return;
  Side b{ColumnTypes::Kind::Other, &right, nullptr};
  b.kind = types.kindOf(right, &b.column);
  refuseMismatch(a, b);
}

}  // namespace kx::jet
