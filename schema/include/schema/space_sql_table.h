#pragma once
// The SQL table base of every table class: an ODBC table with field read and
// write, order, condition, key declaration and data-field binding, plus a
// stored condition applied right after the open, an error-trapping field read
// and generic field specifications for columns a table class does not know.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/sql/odbc.h"
#include "schema/field_spec.h"

namespace kx::schema {

// The information box a table shows (a failed field read, an unknown
// column). A caller may supply its own; the default shows an information box
// through the prompt service of the common foundation.
class InfoBox {
 public:
  virtual ~InfoBox() = default;
  virtual void show(const std::string& caption, const std::string& text) = 0;
};
InfoBox& promptInfoBox();

// What a table class asks of its connection: the connection itself, the code
// of the database system (0 an Access-style database file) and the layout
// version. A connection class with DBMS() and DBVersion() of its own is
// adapted by ConnectionRef.
class TableConnection {
 public:
  virtual ~TableConnection() = default;
  virtual sql::Connection& connection() = 0;
  virtual std::int16_t DBMS() const = 0;
  virtual std::int16_t DBVersion() const = 0;
};

template <class C>
class ConnectionRef final : public TableConnection {
 public:
  explicit ConnectionRef(C& conn) : m_conn(conn) {}
  sql::Connection& connection() override { return m_conn; }
  std::int16_t DBMS() const override { return m_conn.DBMS(); }
  std::int16_t DBVersion() const override { return m_conn.DBVersion(); }

 private:
  C& m_conn;
};

// A plain connection with fixed answers (0 and 0 unless given).
class PlainConnection final : public TableConnection {
 public:
  explicit PlainConnection(sql::Connection& conn, std::int16_t dbms = 0, std::int16_t dbVersion = 0)
      : m_conn(conn), m_dbms(dbms), m_dbVersion(dbVersion) {}
  sql::Connection& connection() override { return m_conn; }
  std::int16_t DBMS() const override { return m_dbms; }
  std::int16_t DBVersion() const override { return m_dbVersion; }

 private:
  sql::Connection& m_conn;
  std::int16_t m_dbms, m_dbVersion;
};

// A column addressed by position (1-based), by symbol or by name.
struct Symbol {
  std::string name;  // compared without regard to case
};
using FieldRef = std::variant<int, Symbol, std::string>;

// A bound column: its name (text or symbol) and its field specification.
struct DataField {
  std::string name;
  bool isSymbol = false;
  std::unique_ptr<FieldSpec> spec;
};

// Raised by a field read or write that cannot be served.
class FieldError : public std::runtime_error {
 public:
  FieldError(std::string kind, const std::string& what) : std::runtime_error(what), m_kind(std::move(kind)) {}
  // The kind of error, as the field-read box names it ("FieldError",
  // "ConnectionError", ...).
  const std::string& kind() const { return m_kind; }

 private:
  std::string m_kind;
};

// The ODBC table: opens a table on a connection, delivers its rows under a
// condition and an order, and reads and writes fields of the current row.
// Writes go to the database at once, with the values bound as parameters: by
// the declared key, or without one by the row's identity in the database (a
// SQLite table's rowid); a table with neither refuses writes.
class SqlTable {
 public:
  // Opens `table` (letters, digits and "_", optionally in backquotes) on the
  // connection; `columns` selects columns (nullopt: all). A failure leaves
  // status() set. The connection may be null (a failed open).
  SqlTable(std::string table, std::optional<std::vector<std::string>> columns, sql::Connection* conn);
  virtual ~SqlTable();
  SqlTable(const SqlTable&) = delete;
  SqlTable& operator=(const SqlTable&) = delete;

  // Empty after a successful open and query; otherwise the reason of the
  // failure: the open's (for good), or the last query's (a condition the
  // database rejected, a row that could not be read), which the next
  // successful Seek clears.
  const std::optional<sql::ErrorInfo>& status() const { return m_status ? m_status : m_queryStatus; }
  // True when the table itself was opened, whatever its last query did.
  bool isOpen() const { return !m_status.has_value(); }
  const std::string& tableName() const { return m_table; }

  // The condition (the text after WHERE) restricting the delivered rows. It
  // is handed to the database as written: callers must not build it from
  // outside input. Ignored on a table that failed to open.
  void Where(std::string condition);
  const std::string& whereText() const { return m_where; }
  void OrderBy(std::string order) { m_order = std::move(order); }
  const std::string& orderText() const { return m_order; }

  // Runs the query and goes to its first row; false when it failed. What a
  // caller may rely on: every row of the result is delivered once, whatever
  // is written meanwhile through this table, another table or the connection
  // itself, and writes by other connections and programs are not held up by
  // the table. On a writable connection the result is read whole at the
  // query (a write made after it is not seen until the next Seek), and no
  // cursor or read lock stays open. On a read-only connection, which nothing
  // can write through, rows are read from the cursor as they are asked for
  // and held a page at a time, so a table of any size costs one page of
  // memory; going back before the page runs the query again. That cursor
  // keeps a read lock on the database until its end is reached, the next
  // Seek or the table goes.
  bool Seek();
  bool Skip(int n = 1);
  bool eof() const { return !rowAt(m_row); }
  // The number of rows the query delivers (counted by the database until the
  // cursor has met the end).
  std::size_t rowCount() const;
  // Rows held in memory at most while stepping (on a read-only connection).
  static constexpr std::size_t kPageRows = 256;

  int FCount() const { return static_cast<int>(m_columns.size()); }
  // The column's symbol (upper case), 1-based; throws FieldError outside.
  std::string FieldSym(int n) const;
  // The column's ODBC SQL type, 1-based; throws FieldError outside.
  int ODBCType(int n) const;

  void SetPrimaryKey(int position);
  void SetPrimaryKey(const Symbol& column);
  const std::vector<int>& primaryKey() const { return m_key; }
  void ScrollUpdateType(int type) { m_updateType = type; }
  int scrollUpdateType() const { return m_updateType; }

  void SetDataField(int position, DataField field);
  const DataField* dataField(int position) const;  // nullptr when unbound

  HyperLabel& hyperLabel() { return m_label; }
  const HyperLabel& hyperLabel() const { return m_label; }

  // Reads a field of the current row (NULL past the last row); throws
  // FieldError for a column the table does not have.
  virtual Value FIELDGET(const FieldRef& field);
  // Writes a field of the current row through the declared key, or without
  // one through the row's identity; answers the value written, or NULL when
  // the write failed (see lastWriteError()): neither key nor identity, no
  // current row, a key that does not name exactly one row (the row is gone,
  // or the key is not unique), a row gone, or the database's refusal. The write
  // is committed by the connection's automatic commit or by the caller's
  // own commit, never here. Throws FieldError for a column the table does
  // not have.
  Value FIELDPUT(const FieldRef& field, Value value);
  const std::optional<sql::ErrorInfo>& lastWriteError() const { return m_writeError; }

  // The position of a column, 0 when the table has none of that name.
  int positionOf(const FieldRef& field) const;
  // The name under which the database identifies a row of the table (empty
  // when it has none the table can use).
  const std::string& rowIdentity() const { return m_identity; }

 protected:
  Value rawGet(const FieldRef& field);

 private:
  void fail(std::string state, std::string message);
  // Makes row `index` (0-based) of the query the held one when it exists.
  bool rowAt(std::size_t index) const;
  bool startQuery() const;
  std::string keyCondition(std::vector<Value>& params, std::string& error) const;
  std::string findRowIdentity(const std::vector<sql::ColumnInfo>& all) const;
  Value updateByIdentity(int position, const Value& value);
  // Reads rows from the open cursor into the page until it holds `limit`
  // rows or the result ends (the cursor then goes).
  void readFromCursor(std::size_t limit) const;

  std::string m_table;
  std::string m_bareTable;
  sql::Connection* m_conn;
  std::optional<sql::ErrorInfo> m_status;
  std::vector<sql::ColumnInfo> m_columns;
  // The row identity, read as a last, hidden value of every row.
  std::string m_identity;
  std::string m_query;  // the select of the last Seek
  bool m_queried = false;
  // The cursor and the page of rows read from it: rows m_pageStart ..
  // m_pageStart + m_page.size() - 1 of the query.
  mutable std::unique_ptr<sql::Select> m_cursor;
  mutable std::vector<std::vector<Value>> m_page;
  mutable std::size_t m_pageStart = 0;
  mutable std::optional<std::size_t> m_total;  // known once the cursor met the end
  mutable std::optional<sql::ErrorInfo> m_queryStatus;
  std::size_t m_row = 0;
  std::string m_where;
  std::string m_order;
  std::vector<int> m_key;
  int m_updateType = 0;
  std::vector<std::optional<DataField>> m_fields;
  HyperLabel m_label;
  std::optional<sql::ErrorInfo> m_writeError;
};

// The base of every table class.
class SpaceSQLTable : public SqlTable {
 public:
  // Opens the table (SqlTable) and then, when the condition is not empty or
  // blank, sends Where with it, whatever the outcome of the open.
  SpaceSQLTable(std::string className, std::string table, std::optional<std::vector<std::string>> columns,
                sql::Connection* conn, std::string condition = {}, InfoBox* box = nullptr);

  const std::string& className() const { return m_className; }
  const std::string& cWhere() const { return m_cWhere; }

  // The field read with its error trap: a failed read shows the box
  // "Database Field Access Error" naming table class, field and error, and
  // answers NULL.
  Value FIELDGET(const FieldRef& field) override;

  // A generic field specification for a column the class does not know.
  std::unique_ptr<FieldSpec> SetupUnknownField(std::string_view symbol, int position) const;

  InfoBox& infoBox() const { return *m_box; }

 private:
  std::string m_className;
  std::string m_cWhere;
  InfoBox* m_box;
};

// The decision of SetupUnknownField, by name and ODBC type.
std::unique_ptr<FieldSpec> unknownFieldSpec(std::string_view symbol, int odbcType);

}  // namespace kx::schema
