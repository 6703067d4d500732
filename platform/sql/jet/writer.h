#pragma once
// Writes a parsed Jet statement as SQLite text with Jet's meaning.

#include <string>
#include <vector>

#include "jet/ast.h"
#include "jet/column_types.h"
#include "jet/translator.h"

namespace kx::jet {

class SqliteWriter final {
 public:
  SqliteWriter(Context& ctx, Translation& out) : m_ctx(ctx), m_out(out), m_types(ctx) {}
  SqliteWriter(const SqliteWriter&) = delete;
  SqliteWriter& operator=(const SqliteWriter&) = delete;

  // Appends the SQLite statements for st to the translation.
  void write(const Statement& st);

 private:
  void writeInsert(const Statement& st);
  void writeUpdate(const Statement& st);
  void writeDelete(const Statement& st, const std::string& schema);
  void writeJoinDelete(const Statement& st, const std::string& schema);
  // The tables of an UPDATE's or DELETE's inner joins as a list, with their
  // ON tests; other joins (unless outerJoins) and subqueries are refused
  // naming the statement.
  void innerJoinTables(const std::vector<TableRef>& refs, const std::string& statement,
                       std::vector<const TableRef*>& tables, std::vector<const Expr*>& tests,
                       bool outerJoins = false);
  std::string tableRefText(const TableRef& r, const std::string& schema);
  void writeTwoTargetUpdate(const Statement& st, const std::string& schema);
  void writeCreateTable(const Statement& st);
  void writeCreateView(const Statement& st);
  void writeDrop(const Statement& st);

  // dateItems: the items written into date columns, converted to dates.
  // ordered false: without the ORDER BY (a UNION writes it once for all).
  std::string select(const Select& q, bool exposed = false, const std::vector<bool>* dateItems = nullptr,
                     bool ordered = true);
  std::string unionSelect(const Select& q);
  std::vector<bool> dateTargets(const std::string& schema, const std::string& table,
                                const std::vector<std::string>& columns,
                                const std::vector<const Expr*>& values);
  std::string storedDate(const Expr& e);
  std::string tableExpression(const Select& q, const std::string& schema);
  // A subquery of an expression (a value, IN, EXISTS), which may read the outer row.
  std::string subquery(const Select& q);
  // A subquery read as a single value: more than one row fails the statement.
  std::string singleValue(const Select& q);
  int orderedItem(const Select& q, const Expr& e);
  std::string orderTerm(const Select& q, const OrderItem& o, bool forRank);
  std::string topLimit(const Select& q, const std::string& body);
  bool containsParam(const Select& q);
  std::string caseBlind(const Expr& e);
  std::string fromList(const std::vector<TableRef>& refs, const std::string& schema);
  std::string expr(const Expr& e);
  std::string condition(const Expr& e);
  std::string conditionOperand(const Expr& e, int parentPrecedence);
  std::string truth(const Expr& e);
  std::string truthAsValue(const Expr& e);
  int valuePrecedence(const Expr& e);
  std::string operand(const Expr& e, int parentPrecedence, bool right);
  std::string binary(const Expr& e);
  std::string function(const Expr& e);
  std::string like(const Expr& e);
  std::string columnDef(const ColumnDef& c);
  // Dates read as text: Jet writes them as 1/15/2024 10:30:00 AM.
  bool dateValued(const Expr& e);
  // Numbers as far as the form, the function table or the catalogue tells.
  bool numberValued(const Expr& e);
  bool itemHolds(const Select& q, bool (SqliteWriter::*holds)(const Expr&));
  // Jet compares a date with a number as its day number: true when the
  // values compared hold both.
  bool comparedAsDays(const std::vector<const Expr*>& values);
  // A value compared as a day number: a date through jet_daynumber.
  std::string dayOperand(const Expr& e, bool right);
  std::string inAsDays(const Expr& e);
  // A number computed by an expression (no column): Jet compares it with a
  // text literal holding a number as two numbers.
  bool computedNumber(const Expr& e);
  bool plainNumber(const Expr& e);
  bool plainFactor(const Expr& e);
  bool textValued(const Expr& e);
  std::string textOf(const Expr& e);
  bool textArgument(const Expr& f, size_t i);
  std::string textCollation(const Expr& comparison, bool range);

  // The schema of a table named in the statement: "main", "temp" or an attachment.
  std::string schemaOf(const ExternalSource& src, bool writable);
  std::string tableName(const std::string& schema, const std::string& name,
                        const std::string& sessionSchema = "");

  bool ingres() const { return m_ctx.dialect == Dialect::Ingres; }

  Context& m_ctx;
  Translation& m_out;
  bool m_usedAttachment = false;
  ColumnTypes m_types;
};

// Writes an identifier as SQLite reads it: unchanged when it is a plain name,
// in double quotes otherwise.
std::string quoteName(const std::string& name);
std::string quoteString(const std::string& value);

}  // namespace kx::jet
