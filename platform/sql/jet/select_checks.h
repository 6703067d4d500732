#pragma once
// Selects Jet refuses that SQLite would answer: a column neither grouped nor
// aggregated, and a select-list name used in WHERE, which Jet reads as a
// parameter. Each check throws TranslateError naming the column.

#include "jet/ast.h"
#include "jet/column_types.h"

namespace kx::jet {

// An aggregate among what e reads outside its subqueries.
bool hasAggregate(const Expr& e);

// In a query that groups (GROUP BY, or an aggregate in its items or HAVING),
// every column its items, HAVING and ORDER BY read outside an aggregate must
// be grouped.
void checkGrouping(const Select& q);

// A name in WHERE that no table in reach has but the select list gives.
// types: the tables of q in reach. Only names the catalogue knows to be
// absent are refused.
void checkWhereNames(const Select& q, ColumnTypes& types);

// A text column compared with a number, or a number column with text (a
// literal either way round): Jet refuses the criteria ("Data type mismatch
// in criteria expression"), naming both sides. types: the tables in reach.
void checkComparable(const Expr& left, const Expr& right, ColumnTypes& types);

// DISTINCTROW of one table is every row; over a join it is refused.
void checkDistinctRow(const Select& q);

}  // namespace kx::jet
