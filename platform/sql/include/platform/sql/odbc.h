#pragma once
// Thin C++ wrapper over the unixODBC API: connections, statements, selects and
// catalogue queries as the engines and tools use them. No ODBC header leaks out
// of this file; handles live behind the pimpl of each class.
//
// Every statement text given to this layer is Access (Jet) SQL. When the
// connection's driver is the SQLite stand-in, the text is translated by the Jet
// layer just before execution; the Jet text is what callers see in errors,
// logs and boxes (with any PWD= masked).

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace kx::sql {

// Error information of the last call of a connection or statement, as the
// driver (after the Jet layer's mapping) reported it.
struct ErrorInfo {
  std::string sqlState;  // e.g. "S0002", "23000", "HY000"; empty when no error
  int nativeError = 0;   // e.g. -1605 for a duplicate key
  std::string message;   // the driver's text (passwords masked)
  bool ok() const { return sqlState.empty(); }
  // "SQLSTATE: text" for boxes; empty when ok().
  std::string describe() const;
};

// A field value. NULL is kept distinct from the empty text.
class Value {
 public:
  using Date = std::string;  // ISO "yyyy-mm-dd hh:mm:ss"
  Value() = default;         // NULL
  static Value null() { return Value(); }
  static Value text(std::string s);
  static Value integer(std::int64_t n);
  static Value real(double d);
  static Value blob(std::string bytes);

  bool isNull() const { return std::holds_alternative<std::monostate>(m_v); }
  bool isText() const { return std::holds_alternative<std::string>(m_v); }
  bool isInteger() const { return std::holds_alternative<std::int64_t>(m_v); }
  bool isReal() const { return std::holds_alternative<double>(m_v); }
  bool isBlob() const { return std::holds_alternative<Blob>(m_v); }

  // Conversions: NULL gives "" / 0 / 0.0; a blob gives its bytes as text
  // and 0 as a number.
  std::string asText() const;
  std::int64_t asInteger() const;
  double asReal() const;

  bool operator==(const Value&) const = default;

 private:
  struct Blob {
    std::string bytes;
    bool operator==(const Blob&) const = default;
  };
  std::variant<std::monostate, std::string, std::int64_t, double, Blob> m_v;
};

class Connection;

// The SQL a connection's statements are written in: Access (Jet) SQL, or the
// Ingres SQL the engines send to an Ingres server. On the SQLite stand-in an
// Ingres connection keeps its session tables ("declare global temporary
// table session.X", "session.X") as temporary tables of that connection.
enum class Dialect { Jet, Ingres };

// One result column as the driver describes it.
struct ColumnInfo {
  std::string name;
  int sqlType = 0;  // ODBC SQL type code
  std::size_t size = 0;
  int decimals = 0;
  bool nullable = true;
};

// A statement on a connection: execute, status, commit, free.
class Statement {
 public:
  Statement(Connection& conn, std::string jetSql);
  ~Statement();
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  // Runs the statement; false on failure (see status()).
  bool execute();
  // Binds positional '?' parameters before execute(); values are never spliced
  // into the text.
  void bind(std::vector<Value> params);
  // Commits the connection's transaction.
  bool commit();
  // Closes the cursor (keep the statement) or drops it.
  void freeCursor();
  void drop();

  const std::string& sqlString() const;  // the Jet text as given, passwords masked
  const ErrorInfo& status() const;
  std::string sqlState() const { return status().sqlState; }
  int nativeError() const { return status().nativeError; }
  std::string errorText() const { return status().message; }
  std::int64_t rowsAffected() const;

 protected:
  struct Impl;
  std::unique_ptr<Impl> m_impl;
  friend class Select;
};

// A select: fetch row by row, fields by name or position (1-based).
class Select {
 public:
  Select(Connection& conn, std::string jetSql);
  ~Select();
  Select(const Select&) = delete;
  Select& operator=(const Select&) = delete;

  bool execute();  // runs the query; false on failure
  // Binds positional '?' parameters before execute(), as Statement::bind.
  void bind(std::vector<Value> params);
  // Asks, before execute(), that the driver step through the result as its
  // rows are fetched instead of reading all of it at the query. On the
  // SQLite stand-in it does for a select of one statement without values, in
  // automatic commit, while it steps through no other result of the
  // connection (a read-only data source steps through every such select);
  // otherwise the whole result is read as usual. Writes on the connection
  // may run while the result is open and are committed at once, but what
  // they change of rows still to come may or may not be seen. Switching the
  // connection's automatic commit ends the result: the next fetch fails
  // with an error rather than pretending the result ended there.
  void stepThrough();
  // Asks, before execute(), that every value come as the database stores
  // it: a real with all its digits, a text whole (also past a NUL), a blob
  // as a blob whatever its column's type, a date column's text as written.
  // On the SQLite stand-in through the Jet extension; elsewhere, or for a
  // select of several statements or with values, as usual.
  void readStoredValues();
  bool fetch();          // next row; false at the end or on failure
  bool skip(int n = 1);  // fetch n rows forward
  bool eof() const;

  std::size_t fieldCount() const;
  const std::vector<ColumnInfo>& columns() const;
  Value field(std::size_t position) const;   // 1-based
  Value field(std::string_view name) const;  // without regard to case
  std::optional<std::size_t> fieldPosition(std::string_view name) const;

  void close();  // closes the cursor and ends a read transaction it opened
  const std::string& sqlString() const;
  const ErrorInfo& status() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> m_impl;
};

// Row-by-row writer used by the row-by-row copy: appends rows to a table,
// the fields put by position in the table's column order.
//
// updateRow() writes the row at once. queueRow() gathers rows and writes
// them a batch at a time in one insert: on a connection with the Jet
// extension the batch goes packed into one parameter (kx_rows), elsewhere as
// a multi-row insert; a batch the target refuses is written again row by row, so each row the target refuses
// is handed to the failed-row handler with its own error, in the rows' order,
// and every other row arrives. flush() writes what is still queued; rows
// left queued when the writer goes away are not written.
class TableAppender {
 public:
  using FailedRowHandler = std::function<void(const ErrorInfo&, const std::vector<Value>& row)>;

  TableAppender(Connection& conn, std::string table, std::vector<std::string> columns);
  ~TableAppender();
  TableAppender(const TableAppender&) = delete;
  TableAppender& operator=(const TableAppender&) = delete;

  // Checks that the target takes rows, by an insert of none, and prepares
  // the insert: false, with the reason in status(), when it cannot take rows
  // at all (no such table or column, a view, a file it cannot write).
  bool open();
  void appendRow();                                  // starts a blank row
  void putField(std::size_t position, Value value);  // 1-based
  bool updateRow();                                  // writes it; false on failure
  bool queueRow();  // queues it, writing a full batch; false if a row written was refused
  bool flush();     // writes the queued rows; false if one was refused
  void onFailedRow(FailedRowHandler handler);
  const ErrorInfo& status() const;  // the last failure of a write, or none
  bool packsBatches() const;        // the batches written so far went packed

 private:
  struct Impl;
  std::unique_ptr<Impl> m_impl;
};

// Catalogue queries.
struct TableInfo {
  std::string catalog, schema, name, type;  // type "TABLE", "VIEW", ...
};

class Connection {
 public:
  Connection();
  ~Connection();  // rolls back an open transaction, then disconnects
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // Connects to a data source. With autoCommit false the caller commits.
  bool connect(const std::string& dsn, const std::string& user, const std::string& password,
               bool autoCommit = true);
  // Connects with a full connection string ("DSN=...;UID=...;...").
  bool driverConnect(const std::string& connectionString, bool autoCommit = true);
  void disconnect();
  bool isConnected() const;

  bool setAutoCommit(bool on);
  bool autoCommit() const;
  bool commit();
  bool rollback();

  // With `on` false a commit hands its pages to the system without waiting
  // until they are on the disk (the SQLite stand-in's synchronous setting):
  // for filling a database nobody relies on before it is complete. Turned on,
  // the earlier level returns and everything written into the database file
  // so far, by any connection, is on the disk when it returns. Neither can
  // change inside a transaction. Meanwhile each commit asks the system, on a
  // thread of its own, to start writing out what the commits added to the
  // file, so that the flush has little left; only a hint, it never fails.
  bool setFlushEachCommit(bool on);

  // Makes the connection read-only for real (the SQLite stand-in ignores the
  // ODBC access mode).
  bool setReadOnly();

  // The dialect of the statements given to this connection (Jet unless set).
  // It stays with this object across disconnects and reconnects.
  void setDialect(Dialect dialect);
  Dialect dialect() const;

  std::string dataSourceName() const;  // as connected
  std::string databaseName() const;    // SQL_DATABASE_NAME: the database file
  std::string driverName() const;
  std::string dbmsName() const;

  // Executes one statement directly; convenience over Statement.
  bool execute(std::string_view jetSql);
  // Executes one statement written in the SQLite stand-in's own SQL, as it
  // is: for set-based work that Jet has no words for (window functions). The
  // text is the caller's own, never outside input. False, with the reason in
  // status(), when the statement fails (it then changes nothing) or the
  // connection is not to the SQLite stand-in.
  bool executeNative(std::string_view sqliteSql);
  // The first column of the first row of a query in the stand-in's own SQL,
  // as a whole number; nullopt when it is NULL, when there is no row, or when
  // the query fails (the reason in status()) or cannot run on this connection.
  std::optional<std::int64_t> nativeInteger(std::string_view sqliteSql);

  // The schema under which statements of the stand-in's own SQL read a
  // database file: the one the IN clauses of earlier statements attached it
  // under, or a new read-only attachment made now (never inside an open
  // transaction). nullopt, with the reason in status(), when the file cannot
  // be attached or the connection is not to the stand-in.
  std::optional<std::string> readingSchema(const std::string& file);
  // The same for writing: the file attached for writing (an existing file
  // only, none is made), under the schema through which the IN clauses of
  // later statements write into it and read it, until releaseFile. A caller
  // may thus see which file the engine opened before anything is written.
  std::optional<std::string> writingSchema(const std::string& file);

  // Lets go of a database file that statements of this connection named with
  // IN '<file>' (read from or written into): the connection no longer holds
  // it open, so it may be renamed or replaced, and the next statement that
  // names it opens it anew. True when the connection holds the file no more,
  // also when it never did; false (see status()) while a transaction of the
  // connection still uses it.
  bool releaseFile(const std::string& file);

  std::vector<TableInfo> tables(std::string_view namePattern = "%", std::string_view typePattern = "") const;
  std::vector<ColumnInfo> columns(std::string_view table) const;  // in table order
  bool tableExists(std::string_view table) const;

  const ErrorInfo& status() const;
  // The first error since the connect saying a database file could not be
  // written or read: a full disk, a file that may grow no further, an I/O
  // error. Later errors of the session are often its consequences (a
  // transaction the database ended by itself), this one is their cause.
  const std::optional<ErrorInfo>& storageFailure() const;

  struct Impl;
  Impl& impl() const { return *m_impl; }

 private:
  std::unique_ptr<Impl> m_impl;
};

// Formats a number as the SQL class library's numeric field format of the
// given width and decimals does (right-aligned, rounded half away from zero).
std::string formatNumber(double value, int width, int decimals);

// The text with every single quote doubled, so that it stays one literal
// between the quotes of a statement whatever it holds.
std::string doubledQuotes(std::string_view text);

// The URI under which the SQLite stand-in opens a database file read-only
// (a missing file fails, none is made), as the connections attach files.
std::string readOnlyFileUri(const std::string& path);

// Masks every "PWD=..." value in a text that leaves this layer.
std::string maskPasswords(std::string_view text);

// The text with its control characters written out: a line feed as "\n", a
// carriage return as "\r", a tab as "\t", any other as "\xHH". A statement
// or a condition shown in a log line or a message then cannot begin a line of
// its own or steer a terminal. With keepLineBreaks line feeds stay (a message
// of several lines).
std::string escapeControls(std::string_view text, bool keepLineBreaks = false);

// A second connection to the SQLite database of `of`, read-only and in
// automatic commit, on which the driver steps through a result as its rows
// are fetched; on a connection inside a transaction it reads the whole result
// at the query. It sees what `of` has committed. Null when `of` is not a
// SQLite data source or its names cannot be given in a connection string.
std::unique_ptr<Connection> openStreamingReader(const Connection& of);

}  // namespace kx::sql
