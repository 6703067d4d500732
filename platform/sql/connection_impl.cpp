/*
 * Keeps the state of one ODBC connection: its environment and connection handles, whether the
 * driver is SQLite, and the bookkeeping (pendingWrite, readTransaction, openCursors) that decides
 * when a read transaction may be ended. allocate makes the handles. afterConnect marks the session
 * connected and sets it up, loading the extension functions and read-only mode on SQLite. close
 * undoes both and detaches every statement. The native helpers each allocate a statement, run one
 * query, free it and record their outcome in status, with SQLite errors passed through mapped. The
 * constructor points the translator context's callbacks at this connection's catalogue queries and
 * at data source lookup.
 */
#include "connection_impl.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <fstream>

#include "kx/text.h"
#include "platform/sql/driver_setup.h"
#include "platform/sql/engine_files.h"
#include "platform/sql/progress.h"
#include "platform/win/paths.h"
#include "shipped_files.h"

namespace kx::sql {

namespace {

using kx::text::equalsNoCase;
using kx::text::lower;

// Compares the first 16 bytes with SQLite's header, which is the 15 characters of the literal plus
// its terminating zero. A file shorter than 16 bytes is not one.
bool isSqliteFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  char header[16] = {};
  if (!in.read(header, sizeof header)) return false;
  return std::memcmp(header, "SQLite format 3", 16) == 0;
}

// The columns of a table of a SQLite file, read from the file itself
// (read-only, never created): for a file a statement attaches before the
// connection has attached it.
std::vector<jet::Context::TableColumn> fileTableColumns(const std::string& file, const std::string& table) {
  std::vector<jet::Context::TableColumn> out;
  sqlite3* db = nullptr;
  // The file is opened through the same URI an ATTACH would use, with SQLITE_OPEN_READONLY so that
  // a missing file is not created.
  const std::string uri = jet::attachUri(jet::Attachment{"", file, false});
  if (sqlite3_open_v2(uri.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr) == SQLITE_OK) {
    sqlite3_stmt* st = nullptr;
    // Rows come in column order (cid). A table missing from the file yields no rows, so the result
    // is empty.
    if (sqlite3_prepare_v2(db, "SELECT name, type FROM pragma_table_info(?1) ORDER BY cid", -1, &st,
                           nullptr) == SQLITE_OK) {
      sqlite3_bind_text(st, 1, table.c_str(), -1, SQLITE_TRANSIENT);
      while (sqlite3_step(st) == SQLITE_ROW) {
        const auto* name = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
        const auto* type = reinterpret_cast<const char*>(sqlite3_column_text(st, 1));
        // A NULL name or type becomes empty text.
        out.push_back({name ? name : "", type ? type : ""});
      }
    }
    // Finalize and close run even when prepare or open failed. Both accept a null handle, and a
    // failed open can still leave a handle that must be closed.
    sqlite3_finalize(st);
  }
  sqlite3_close_v2(db);
  return out;
}

}  // namespace

// Value of KEY= in an ODBC connect string ("ODBC;DSN=x;UID=y;PWD=z").
std::string connectAttribute(std::string_view text, std::string_view key) {
  // Walks the parts separated by ';', trimming spaces and brackets at both ends. It returns what
  // follows the first '=' of the first part whose key matches case-insensitively. For example,
  // "ODBC;[DSN=x];UID=y" with key DSN trims "[DSN=x]" to "DSN=x" and gives "x". If no part
  // matches, the result is empty text.
  std::size_t pos = 0;
  while (pos <= text.size()) {
    auto end = text.find(';', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view part = text.substr(pos, end - pos);
    while (!part.empty() && (part.front() == ' ' || part.front() == '[')) part.remove_prefix(1);
    while (!part.empty() && (part.back() == ' ' || part.back() == ']')) part.remove_suffix(1);
    auto eq = part.find('=');
    if (eq != std::string_view::npos && equalsNoCase(part.substr(0, eq), key))
      return std::string(part.substr(eq + 1));
    pos = end + 1;
  }
  return {};
}

std::string infoString(SQLHDBC dbc, SQLUSMALLINT what) {
  char buf[1024] = {};
  SQLSMALLINT len = 0;
  // If SQLGetInfo fails, the result is empty text.
  if (!succeeded(SQLGetInfo(dbc, what, buf, sizeof buf, &len))) return {};
  return buf;
}

// ---------------------------------------------------------------- connection internals

Connection::Impl::Impl() {
  // The callbacks capture this. The context is a member, so they cannot outlive the connection.
  jet.isView = [this](const std::string& name) { return isView(name); };
  jet.columnsOf = [this](const std::string& schema, const std::string& table) {
    return tableColumns(schema, table);
  };
  jet.fileColumnsOf = [](const std::string& file, const std::string& table) {
    return fileTableColumns(file, table);
  };
  jet.resolvePath = [](const std::string& path) { return kx::win::resolvePath(path); };
  // Turns a connect string into the SQLite file of its DSN. It throws TranslateError, with
  // passwords masked, when no DSN is named, the data source is unknown, or its file is not SQLite.
  jet.resolveDataSource = [](const std::string& text) {
    std::string dsn = connectAttribute(text, "DSN");
    if (dsn.empty()) throw jet::TranslateError("no data source named in \"" + maskPasswords(text) + "\"");
    const auto file = dataSourceDatabase(dsn);
    if (!file) throw jet::TranslateError("data source " + dsn + " does not exist");
    if (!isSqliteFile(*file))
      throw jet::TranslateError("data source " + dsn + " is not a SQLite database file");
    return *file;
  };
}

Connection::Impl::~Impl() { close(); }

bool Connection::Impl::allocate() {
  watchStatementProgress();
  guardFilesBesideDatabases();
  // Handles that already exist are kept, so a repeated allocate only makes what is missing.
  if (env == SQL_NULL_HENV) {
    if (!succeeded(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env))) {
      env = SQL_NULL_HENV;
      status = layerError("HY001", "Cannot allocate an ODBC environment");
      return false;
    }
    // ODBC behaviour version 3 must be set on the environment before a connection handle is made
    // from it.
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
  }
  if (dbc == SQL_NULL_HDBC) {
    const SQLRETURN rc = SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
    if (!succeeded(rc)) {
      // The diagnostics of this failure are on the environment handle, which made the call.
      status = diagnostics(SQL_HANDLE_ENV, env, rc);
      dbc = SQL_NULL_HDBC;
      return false;
    }
  }
  return true;
}

SQLHSTMT Connection::Impl::allocateStatement() {
  SQLHSTMT h = SQL_NULL_HSTMT;
  const SQLRETURN rc = SQLAllocHandle(SQL_HANDLE_STMT, dbc, &h);
  if (!succeeded(rc)) {
    status = diagnostics(SQL_HANDLE_DBC, dbc, rc);
    return SQL_NULL_HSTMT;
  }
  // The driver steps through the result of a forward-only select; a static
  // cursor makes it read the whole result at the query.
  if (sqlite && !stepsByDefault)
    SQLSetStmtAttr(h, SQL_ATTR_CURSOR_TYPE, reinterpret_cast<SQLPOINTER>(SQL_CURSOR_STATIC), 0);
  return h;
}

void Connection::Impl::switchAutoCommit(bool on) {
  if (steppingCursor) {
    steppingCursor->cut = true;
    steppingCursor = nullptr;
  }
  SQLSetConnectAttr(
      dbc, SQL_ATTR_AUTOCOMMIT,
      reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(on ? SQL_AUTOCOMMIT_ON : SQL_AUTOCOMMIT_OFF)), 0);
}

bool Connection::Impl::afterConnect(const std::string& dsnName, bool stepRequested) {
  connected = true;
  dsn = dsnName;
  // Any earlier session's state is reset before the new one is inspected.
  pendingWrite = readTransaction = false;
  openCursors = 0;
  steppingCursor = nullptr;
  // Set now because the native statements below allocate statements that read it. readOnly is
  // folded in at the end.
  stepsByDefault = stepRequested;
  forgetSessionObjects();
  // SQLite is recognised by the DBMS name the driver reports, in any letter case.
  sqlite = lower(infoString(dbc, SQL_DBMS_NAME)).find("sqlite") != std::string::npos;
  jetFunctions = false;
  // On SQLite the extension functions are required. If they cannot be loaded, the connection is
  // closed and the load's error is kept.
  if (sqlite && !loadJetFunctions()) {
    ErrorInfo e = status;
    close();
    status = e;
    return false;
  }
  // A connection set to manual commit before connecting has that setting applied to the new
  // session.
  if (!autoCommit)
    SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0);
  readOnly = false;
  if (!dsn.empty() && dataSourceReadOnly(dsn)) {
    if (!sqlite || !runNative("PRAGMA query_only=1")) {
      ErrorInfo e = status;
      close();
      status = e.ok() ? layerError("HY000", "Cannot make data source " + dsn + " read-only") : e;
      return false;
    }
    readOnly = true;
  }
  // A read-only data source has always stepped through results (its source
  // definition asks the driver to).
  stepsByDefault = stepRequested || readOnly;
  status = {};
  return true;
}

bool Connection::Impl::loadJetFunctions() {
  // The data source names the extension (LoadExt=), but the driver ignores a
  // failed load: the functions are checked, and loaded here when missing.
  const std::string extension = jetExtensionPath();
  // The probe tells whether jet_concat is already registered. With no extension path configured,
  // missing functions are not treated as an error.
  jetFunctions = runNative("SELECT jet_concat('', '')");
  if (extension.empty() || jetFunctions) return true;
  // The path is passed to load_extension as a bound parameter, and the probe is repeated to
  // confirm the load.
  jetFunctions = runNative("SELECT load_extension(?)", {Value::text(extension)}) &&
                 runNative("SELECT jet_concat('', '')");
  if (jetFunctions) return true;
  // The failing call's SQLSTATE and message are kept inside the new error, with HY000 when there
  // was no SQLSTATE.
  status = layerError(status.sqlState.empty() ? "HY000" : status.sqlState,
                      "Cannot load the Jet function extension " + extension + ": " + status.message);
  return false;
}

void Connection::Impl::close() {
  // The early write-back ends before the session it watches.
  writeBack.reset();
  // Each statement is released and its conn cleared, so it no longer points at this connection
  // once the handles are freed.
  for (StatementCore* s : statements) {
    s->release();
    s->cursorOpen = false;
    s->conn = nullptr;
  }
  statements.clear();
  if (connected) {
    // A disconnect with an open transaction fails: what was not committed is
    // rolled back.
    if (!autoCommit) SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_ROLLBACK);
    SQLDisconnect(dbc);
    connected = false;
  }
  // The connection handle is freed before the environment it came from. Both are reset so that
  // close can run again, as the destructor does.
  if (dbc != SQL_NULL_HDBC) SQLFreeHandle(SQL_HANDLE_DBC, dbc);
  dbc = SQL_NULL_HDBC;
  if (env != SQL_NULL_HENV) SQLFreeHandle(SQL_HANDLE_ENV, env);
  env = SQL_NULL_HENV;
  openCursors = 0;
  pendingWrite = readTransaction = false;
  // The deferred sync and any recorded storage failure belong to the ended session and are
  // dropped.
  deferredSync.reset();
  storageFailure.reset();
  forgetSessionObjects();
}

void Connection::Impl::forgetSessionObjects() {
  // Attachments and temporary views end with the database session; views in
  // the file are found again through the catalogue.
  jet.attached.clear();
  jet.views.clear();
}

namespace {

// SQLite's words for a file it could not write or read: a full disk (or a
// file that may grow no further) and a failed read or write of the system.
bool isStorageFailure(const ErrorInfo& error) {
  // The message is lower-cased before matching, so "Disk I/O error" counts.
  const std::string message = kx::text::lower(error.message);
  return message.find("database or disk is full") != std::string::npos ||
         message.find("disk i/o error") != std::string::npos;
}

}  // namespace

ErrorInfo Connection::Impl::mapped(ErrorInfo raw) const {
  // Only errors from SQLite are mapped; successes and other drivers' errors pass through
  // unchanged.
  if (!sqlite || raw.ok()) return raw;
  auto m = jet::mapSqliteError(raw.sqlState, raw.nativeError, raw.message);
  ErrorInfo error{m.sqlState, m.nativeError, maskPasswords(m.message)};
  // Only the first storage failure of a session is recorded; close clears it.
  if (!storageFailure && isStorageFailure(error)) storageFailure = error;
  return error;
}

bool Connection::Impl::endTransaction(bool commit) {
  if (!connected) {
    status = notConnected();
    return false;
  }
  const RefusalsOfEngineCalls refusals;  // told with this call's error only
  const SQLRETURN rc = SQLEndTran(SQL_HANDLE_DBC, dbc, commit ? SQL_COMMIT : SQL_ROLLBACK);
  progressBetweenStatements();
  if (!succeeded(rc)) {
    status = mapped(diagnostics(SQL_HANDLE_DBC, dbc, rc));
    return false;
  }
  // Commit and rollback both end the write and any read transaction.
  pendingWrite = readTransaction = false;
  status = {};
  // committed runs only after a successful commit, never after a rollback.
  if (commit) committed();
  return true;
}

void Connection::Impl::endReadTransactionIfIdle() {
  // With automatic commit off the driver opens a transaction for a select as
  // well, which blocks other connections' writers until it ends. A read
  // transaction nobody wrote in is ended as soon as no cursor is open.
  if (connected && !autoCommit && readTransaction && !pendingWrite && openCursors == 0) {
    // If the commit fails, readTransaction stays set, so a later call tries again.
    if (succeeded(SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_COMMIT))) readTransaction = false;
  }
}

// Runs one statement with bound parameters on a handle of its own, freed before returning.
// SQL_NO_DATA, as from a statement that touches no row, counts as success.
bool Connection::Impl::runNative(const std::string& sql, const std::vector<Value>& params) {
  SQLHSTMT h = SQL_NULL_HSTMT;
  if (!connected) {
    status = notConnected();
    return false;
  }
  const RefusalsOfEngineCalls refusals;  // told with this call's error only
  h = allocateStatement();
  if (h == SQL_NULL_HSTMT) return false;
  ParameterBuffers buffers;
  SQLRETURN rc = bindParameters(h, params, buffers);
  if (succeeded(rc))
    rc = SQLExecDirect(h, reinterpret_cast<SQLCHAR*>(const_cast<char*>(sql.c_str())), SQL_NTS);
  const bool ok = succeeded(rc) || rc == SQL_NO_DATA;
  status = ok ? ErrorInfo{} : mapped(diagnostics(SQL_HANDLE_STMT, h, rc));
  SQLFreeHandle(SQL_HANDLE_STMT, h);
  return ok;
}

// Reads the first column of the first row as a 64-bit integer. No row, a NULL value or a failure
// give no value.
std::optional<std::int64_t> Connection::Impl::nativeInteger(const std::string& sql) {
  SQLHSTMT h = SQL_NULL_HSTMT;
  if (!connected || (h = allocateStatement()) == SQL_NULL_HSTMT) return std::nullopt;
  const RefusalsOfEngineCalls refusals;  // told with this call's error only
  std::optional<std::int64_t> value;
  SQLBIGINT n = 0;
  SQLLEN ind = 0;
  SQLRETURN rc = SQLExecDirect(h, reinterpret_cast<SQLCHAR*>(const_cast<char*>(sql.c_str())), SQL_NTS);
  if (succeeded(rc)) rc = SQLFetch(h);
  if (succeeded(rc)) rc = SQLGetData(h, 1, SQL_C_SBIGINT, &n, 0, &ind);
  if (succeeded(rc) && ind != SQL_NULL_DATA) value = n;
  status = succeeded(rc) ? ErrorInfo{} : mapped(diagnostics(SQL_HANDLE_STMT, h, rc));
  SQLFreeHandle(SQL_HANDLE_STMT, h);
  return value;
}

// Runs `statements` with automatic commit on. When it is already on, they run directly. Otherwise
// they run only when nothing was written and no cursor is open. An idle read transaction is
// committed first, and manual commit is restored afterwards whatever `statements` returned.
bool Connection::Impl::outsideTransaction(const std::function<bool()>& statements) {
  if (!connected) {
    status = notConnected();
    return false;
  }
  if (autoCommit) return statements();
  if (pendingWrite || openCursors > 0) {
    status = layerError("25000", "Not possible while a transaction is open");
    return false;
  }
  if (readTransaction && !endTransaction(true)) return false;
  switchAutoCommit(true);
  const bool ok = statements();
  switchAutoCommit(false);
  return ok;
}

bool Connection::Impl::attach(const jet::Attachment& a) {
  // The alias comes from the translator ("src1", ...); it is an identifier,
  // never text from outside.
  const bool validAlias =
      !a.alias.empty() && std::all_of(a.alias.begin(), a.alias.end(),
                                      [](unsigned char c) { return std::isalnum(c) || c == '_'; });
  if (!validAlias) {
    status = layerError("HY000", "Invalid schema alias \"" + a.alias + "\"");
    return false;
  }
  // The file URI is bound as a parameter; only the checked alias is written into the SQL text.
  if (!runNative("ATTACH ? AS " + a.alias, {Value::text(jet::attachUri(a))})) {
    status.message = "Cannot attach " + a.file + ": " + status.message;
    return false;
  }
  // Under manual commit the ATTACH is counted as opening a read transaction, for
  // endReadTransactionIfIdle to end.
  if (!autoCommit) readTransaction = true;
  return true;
}

std::vector<jet::Context::TableColumn> Connection::Impl::tableColumns(const std::string& schema,
                                                                      const std::string& table) {
  static const std::string sql = "SELECT name, type FROM pragma_table_info(?, ?) ORDER BY cid";
  std::vector<jet::Context::TableColumn> out;
  SQLHSTMT h = SQL_NULL_HSTMT;
  if (!connected || (h = allocateStatement()) == SQL_NULL_HSTMT) return out;
  ParameterBuffers buffers;
  if (succeeded(bindParameters(h, {Value::text(table), Value::text(schema)}, buffers)) &&
      succeeded(SQLExecDirect(h, reinterpret_cast<SQLCHAR*>(const_cast<char*>(sql.c_str())), SQL_NTS))) {
    while (succeeded(SQLFetch(h))) {
      char text[2][256] = {};
      SQLLEN ind = 0;
      // A value longer than 255 bytes is cut to fit the buffer. A failed read or a NULL value
      // gives empty text.
      for (SQLUSMALLINT c = 1; c <= 2; ++c) {
        if (!succeeded(SQLGetData(h, c, SQL_C_CHAR, text[c - 1], sizeof text[0], &ind)) ||
            ind == SQL_NULL_DATA)
          text[c - 1][0] = '\0';
      }
      out.push_back({text[0], text[1]});
    }
  }
  SQLFreeHandle(SQL_HANDLE_STMT, h);
  // As with every catalogue read under manual commit, a read transaction is now counted as open.
  if (!autoCommit) readTransaction = true;
  return out;
}

bool Connection::Impl::isView(const std::string& name) {
  // Counts views in the main and temporary schemas, matching names case-insensitively. Attached
  // schemas are not searched.
  static const std::string sql =
      "SELECT count(*) FROM (SELECT name FROM sqlite_master WHERE type = 'view' UNION ALL "
      "SELECT name FROM sqlite_temp_master WHERE type = 'view') WHERE name = ? COLLATE NOCASE";
  SQLHSTMT h = SQL_NULL_HSTMT;
  if (!connected || (h = allocateStatement()) == SQL_NULL_HSTMT) return false;
  ParameterBuffers buffers;
  SQLBIGINT n = 0;
  SQLLEN ind = 0;
  if (succeeded(bindParameters(h, {Value::text(name)}, buffers)) &&
      succeeded(SQLExecDirect(h, reinterpret_cast<SQLCHAR*>(const_cast<char*>(sql.c_str())), SQL_NTS)) &&
      succeeded(SQLFetch(h)))
    SQLGetData(h, 1, SQL_C_SBIGINT, &n, 0, &ind);
  SQLFreeHandle(SQL_HANDLE_STMT, h);
  if (!autoCommit) readTransaction = true;
  // Any failure leaves n at 0, which reads as not a view.
  return n > 0;
}

}  // namespace kx::sql
