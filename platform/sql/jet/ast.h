#pragma once
// The statement tree the parser builds and the writer turns into SQLite text.

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kx::jet {

struct Select;

// Where a table lives: the database the statement runs on, or an outside
// database named by an IN clause.
struct ExternalSource {
  std::string path;     // 'file' of IN 'file' (empty for IN '' [connect])
  std::string connect;  // [ODBC;DSN=...] of IN '' [connect]
  bool present() const { return !path.empty() || !connect.empty(); }
};

struct Expr;
using ExprPtr = std::unique_ptr<Expr>;

enum class ExprKind {
  Number,  // text: the number as written
  String,  // text: the value
  Date,    // text: ISO form
  Null,
  Boolean,   // text: "-1" or "0"
  Param,     // ?
  Column,    // qualifier.name, or qualifier.* / * with star
  Unary,     // op: "-", "+", "not"
  Binary,    // op: "or", "and", "=", "<>", "<", ">", "<=", ">=", "+", "-", "*", "/", "\\", "mod", "&"
  Function,  // text: name in lower case (op: as written); args; star for count(*)
  In,        // args[0] in (args[1..]) or in (subquery); negated
  Between,   // args[0] between args[1] and args[2]; negated
  IsNull,    // args[0] is null; negated
  Like,      // args[0] like args[1]; negated
  Exists,    // exists (subquery)
  Subquery,  // (subquery)
  Paren      // (args[0])
};

struct Expr {
  ExprKind kind = ExprKind::Null;
  std::string text;
  std::string qualifier;
  std::string op;
  bool star = false;
  bool negated = false;
  std::vector<ExprPtr> args;
  std::unique_ptr<Select> query;
};

struct TableRef {
  std::string schema;  // "session" for an Ingres session table; empty otherwise
  std::string name;
  std::string alias;
  std::unique_ptr<Select> derived;  // (select ...) as x
  std::vector<TableRef> nested;     // (a inner join b on ...): a parenthesised join
  std::string joinType;             // "", "inner", "left", "right": how it joins the one before
  ExprPtr joinOn;
};

struct SelectItem {
  ExprPtr expr;
  std::string alias;
};

struct OrderItem {
  ExprPtr expr;
  std::string direction;  // "", "asc", "desc"
};

struct Select;
struct UnionPart {
  bool all = false;  // UNION ALL keeps duplicate rows
  std::unique_ptr<Select> query;
};

struct Select {
  bool distinct = false;
  bool distinctRow = false;  // DISTINCTROW: distinct records of the tables read
  std::string top;           // TOP n
  std::vector<SelectItem> items;
  std::string intoTable;  // SELECT ... INTO t
  ExternalSource intoSource;
  std::vector<TableRef> from;
  ExternalSource fromSource;  // IN 'file' after the FROM list: applies to all of its tables
  ExprPtr where;
  std::vector<ExprPtr> groupBy;
  ExprPtr having;
  std::vector<OrderItem> orderBy;  // after a UNION: the order of the whole result
  std::vector<UnionPart> unions;   // the selects joined to this one by UNION
};

struct Assignment {
  std::string qualifier;
  std::string column;
  ExprPtr value;
};

// What a delete names before FROM: q.* (star) or a column q.c (qualifier
// empty for a bare column), as Access's query designer writes them.
struct DeleteItem {
  std::string qualifier;
  bool star = false;
};

struct ColumnDef {
  std::string name;
  std::string type;  // as written, lower case: "char", "integer", ...
  std::vector<std::string> typeArgs;
  bool notNull = false;
};

enum class StatementKind {
  Select,
  Insert,
  Update,
  Delete,
  CreateTable,
  CreateIndex,
  CreateView,
  DropTable,
  DropView,
  DropIndex,
  AlterTableAdd,
  DeclareTemporary  // Ingres: declare global temporary table session.x as ...
};

struct Statement {
  StatementKind kind = StatementKind::Select;
  std::unique_ptr<Select> query;  // select; insert/create view/declare source
  // insert, update, delete, create, drop, alter: the table (schema for session.x)
  std::string schema;
  std::string table;
  ExternalSource tableSource;           // insert into t IN 'file', update t IN 'file'
  std::string tableAlias;               // delete from t AS a
  std::vector<DeleteItem> deleteItems;  // delete q.*, q.c from t
  std::vector<TableRef> deleteTables;   // delete t.* from t inner join u on ...: a join (empty for one table)
  bool distinctRow = false;          // delete distinctrow: the records of the join's tables, outer joins too
  std::vector<std::string> columns;  // insert column list; index columns
  std::vector<ExprPtr> values;       // insert ... values (...)
  std::vector<TableRef> updateTables;  // update a [inner join b on ...] set ...
  std::vector<Assignment> assignments;
  ExprPtr where;
  std::vector<ColumnDef> columnDefs;  // create table; alter table add (one)
  std::string indexName;
  bool unique = false;
  std::vector<std::string> indexDirections;
};

}  // namespace kx::jet
