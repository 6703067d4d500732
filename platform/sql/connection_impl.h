#pragma once
// Internals of the ODBC wrapper shared by its classes (and by its tests).

#include <sql.h>
#include <sqlext.h>

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "jet/translator.h"
#include "platform/sql/odbc.h"
#include "write_back.h"

namespace kx::sql {

struct StatementCore;

// Reads the diagnostic records of a handle into an ErrorInfo (first record's
// state and native code; the texts of all records), passwords masked.
ErrorInfo diagnostics(SQLSMALLINT type, SQLHANDLE handle, SQLRETURN rc);

inline bool succeeded(SQLRETURN rc) { return rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO; }

struct Connection::Impl {
  SQLHENV env = SQL_NULL_HENV;
  SQLHDBC dbc = SQL_NULL_HDBC;
  bool connected = false;
  bool autoCommit = true;
  bool sqlite = false;  // the SQLite stand-in: statements are translated
  // The extension's functions are there: a select learns each value's kind.
  bool jetFunctions = false;
  bool readOnly = false;
  // Every select steps through its result (a read-only data source, or a
  // connection string that asks for it); otherwise only those that ask.
  bool stepsByDefault = false;
  // The select the driver is stepping through, if any: it steps through one
  // result of a connection at a time.
  StatementCore* steppingCursor = nullptr;
  std::string dsn;
  jet::Context jet;
  ErrorInfo status;

  // Transaction bookkeeping with automatic commit off: a write since the
  // last commit or rollback, a read transaction this layer opened, and the
  // selects whose cursors are open.
  bool pendingWrite = false;
  bool readTransaction = false;
  int openCursors = 0;

  std::set<StatementCore*> statements;

  // The synchronous level to return to while commits are not flushed.
  std::optional<std::int64_t> deferredSync;
  // Meanwhile each commit asks the system to start writing out what the
  // commits added to the database file (the tests watch through the seam).
  WriteBack::StartWriteOut startWriteOut = WriteBack::startWriteOut;
  std::unique_ptr<WriteBack> writeBack;
  void committed() {
    if (writeBack) writeBack->ask();
  }

  // The first error of the session saying a database file could not be
  // written or read (see Connection::storageFailure).
  mutable std::optional<ErrorInfo> storageFailure;

  Impl();
  ~Impl();
  bool allocate();
  bool afterConnect(const std::string& dsnName, bool stepRequested = false);
  // A statement handle whose selects read their whole result at the query,
  // unless the connection steps by default (SQLite stand-in).
  SQLHSTMT allocateStatement();
  // Switches the driver's automatic commit. The driver ends the result it is
  // stepping through when it does: that select is told it was cut short.
  void switchAutoCommit(bool on);
  void close();
  // Forgets what the translator knows of the database session (attachments,
  // views created through it): a new session starts without them.
  void forgetSessionObjects();
  // Makes sure the Jet functions of the project's extension are there.
  bool loadJetFunctions();

  // Runs a statement text as given, without translation (the layer's own
  // SQL: pragmas, attachments).
  bool runNative(const std::string& sql, const std::vector<Value>& params = {});
  // The integer the layer's own query gives in its first row.
  std::optional<std::int64_t> nativeInteger(const std::string& sql);
  // Runs the layer's own statements outside any transaction (in automatic
  // commit for their time); false while a write or a cursor is open.
  bool outsideTransaction(const std::function<bool()>& statements);

  // Runs a Jet text on a statement: translates it for the SQLite stand-in,
  // attaches what it names, runs every resulting statement (several in one
  // transaction). The cursor of the last statement stays open on `core`.
  bool run(StatementCore& core, const std::string& jetSql, const std::vector<Value>& params, bool isRead);
  // For a select that reads its values as stored: the native select
  // wrapped so that each column comes through the extension's kx_stored,
  // named as before; the select's own columns described into the core.
  // The text unchanged where the select cannot be described.
  std::string storedValuesSelect(StatementCore& core, const std::string& native);
  // For any other select on the SQLite stand-in: the native select wrapped
  // so that each of its columns comes after the extension's kx_number of it,
  // named as before (the driver types a column by its first row and hands
  // out a real with 15 digits; the number form gives each value's own kind
  // and every digit). The text unchanged where the select cannot be
  // described.
  std::string numberFormsSelect(StatementCore& core, const std::string& native);
  // The columns of a native select as the driver describes it unrun.
  std::vector<ColumnInfo> describeUnrun(const std::string& native);

  // Attaches a file under its alias (ATTACH ? AS alias, the file bound as a
  // URI, read-only unless the statement writes into it). A missing file is an
  // error, never a new empty database.
  bool attach(const jet::Attachment& a);

  // A view of that name exists on the connection (main or temporary).
  bool isView(const std::string& name);
  // The columns of schema.table with their declared types, in order.
  std::vector<jet::Context::TableColumn> tableColumns(const std::string& schema, const std::string& table);

  ErrorInfo mapped(ErrorInfo raw) const;
  bool endTransaction(bool commit);
  void endReadTransactionIfIdle();
  void setStatus(ErrorInfo e) { status = std::move(e); }
};

// A statement handle of a connection. The connection frees it when it
// disconnects or goes away first.
struct StatementCore {
  Connection::Impl* conn;
  SQLHSTMT h = SQL_NULL_HSTMT;
  ErrorInfo status;
  std::int64_t rows = -1;
  bool cursorOpen = false;
  // A select that asked to step through its result, whether the driver
  // steps through it, and whether the connection cut it short.
  bool stepThrough = false;
  bool stepping = false;
  bool cut = false;
  // The handle holds the statement of this Jet text prepared (with values).
  bool prepared = false;
  std::string preparedJet;
  // A select that reads its values as stored, and the columns of its own
  // query while it runs wrapped (empty: it runs as it is).
  bool storedValues = false;
  std::vector<ColumnInfo> storedColumns;
  // The select runs wrapped by numberFormsSelect: column 2i - 1 holds the
  // number form of its own column i (column 2i). Kept with the prepared
  // statement.
  bool numberForms = false;

  explicit StatementCore(Connection& c);
  ~StatementCore();
  StatementCore(const StatementCore&) = delete;
  StatementCore& operator=(const StatementCore&) = delete;

  SQLHSTMT handle();  // allocated on first use; null without a connection
  void closeCursor();
  void release();  // frees the handle
  bool fail(ErrorInfo e) {
    status = std::move(e);
    return false;
  }
};

// Binds values to the '?' parameters of a statement; the buffers live in
// `storage` until the statement has run.
struct ParameterBuffers {
  std::vector<std::string> texts;
  std::vector<std::int64_t> integers;
  std::vector<double> reals;
  std::vector<SQLLEN> indicators;
};
SQLRETURN bindParameters(SQLHSTMT h, const std::vector<Value>& params, ParameterBuffers& storage);

// An error of this layer (not the driver's), passwords masked.
ErrorInfo layerError(std::string state, std::string message);
ErrorInfo notConnected();

// Value of KEY= in an ODBC connect string ("ODBC;DSN=x;UID=y;PWD=z").
std::string connectAttribute(std::string_view text, std::string_view key);

// A text of SQLGetInfo, empty where the driver has none.
std::string infoString(SQLHDBC dbc, SQLUSMALLINT what);

}  // namespace kx::sql
