#pragma once
// The declared types of the columns a statement reads, from the catalogue:
// which table of the FROM lists in reach a column belongs to, and what that
// table declares for it. Subqueries see the tables of the queries around them.

#include <map>
#include <string>
#include <vector>

#include "jet/ast.h"
#include "jet/translator.h"

namespace kx::jet {

class ColumnTypes final {
 public:
  explicit ColumnTypes(Context& ctx) : m_ctx(ctx) {}

  // The tables of q's FROM list (schema: where they live) come into reach
  // until the matching leave().
  void enter(const std::vector<TableRef>& from, const std::string& schema);
  void leave() { m_scopes.pop_back(); }

  // What a column reads: the declared type of a table's column, or the
  // expression a derived table gives it (with the scope it is read in).
  struct Origin {
    std::string declaredType;
    const Expr* derivedItem = nullptr;
    const Select* derivedQuery = nullptr;
    bool otherFile = false;  // a table read from another file (IN 'file')
  };
  // Empty when the catalogue does not know the column.
  Origin origin(const Expr& column);

  // What a value holds as far as its form or the catalogue tells: a text or
  // number literal, or a column of a text or number type (a derived table's
  // as its item gives it). Anything else is Other. column: the column, when
  // one decides. A column of a table read from another file is Other unless
  // otherFiles asks for its declared kind: the engines compare such columns
  // as they are, and a SQLite source may declare a layout's number column as
  // text.
  enum class Kind { Text, Number, Other };
  Kind kindOf(const Expr& e, const Expr** column = nullptr, bool otherFiles = false);

  bool known() const { return static_cast<bool>(m_ctx.columnsOf); }
  // An unqualified column that no table in reach has, as far as the
  // catalogue knows every one of them (false when one is unknown).
  bool knownAbsent(const Expr& column);

 private:
  struct Table {
    std::string name;  // alias, or the table's name
    std::string schema;
    std::string table;
    const Select* derived = nullptr;
  };
  const std::vector<Context::TableColumn>& columnsOf(const std::string& schema, const std::string& table);
  bool find(const Table& t, const std::string& column, Origin& out);

  Context& m_ctx;
  std::vector<std::vector<Table>> m_scopes;
  std::map<std::string, std::vector<Context::TableColumn>> m_cache;
};

// The tables of a FROM list in reach for as long as it lives.
class InReach final {
 public:
  InReach(ColumnTypes& types, const std::vector<TableRef>& from, const std::string& schema) : m_types(types) {
    m_types.enter(from, schema);
  }
  ~InReach() { m_types.leave(); }
  InReach(const InReach&) = delete;
  InReach& operator=(const InReach&) = delete;

 private:
  ColumnTypes& m_types;
};

}  // namespace kx::jet
