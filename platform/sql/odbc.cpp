#include "platform/sql/odbc.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "connection_impl.h"
#include "kx/text.h"
#include "platform/sql/driver_setup.h"
#include "platform/sql/progress.h"
#include "platform/win/paths.h"
#include "shipped_files.h"

namespace kx::sql {

namespace {

using kx::text::equalsNoCase;
using kx::text::lower;

ErrorInfo layerError(std::string state, std::string message) {
  return ErrorInfo{std::move(state), 0, maskPasswords(message)};
}

ErrorInfo notConnected() { return layerError("08003", "Connection not open"); }

// Value of KEY= in an ODBC connect string ("ODBC;DSN=x;UID=y;PWD=z").
std::string connectAttribute(std::string_view text, std::string_view key) {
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

bool isSqliteFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  char header[16] = {};
  if (!in.read(header, sizeof header)) return false;
  return std::memcmp(header, "SQLite format 3", 16) == 0;
}

std::string infoString(SQLHDBC dbc, SQLUSMALLINT what) {
  char buf[1024] = {};
  SQLSMALLINT len = 0;
  if (!succeeded(SQLGetInfo(dbc, what, buf, sizeof buf, &len))) return {};
  return buf;
}

}  // namespace

// ---------------------------------------------------------------- diagnostics

ErrorInfo diagnostics(SQLSMALLINT type, SQLHANDLE handle, SQLRETURN rc) {
  ErrorInfo e;
  if (rc == SQL_INVALID_HANDLE) return layerError("HY000", "Invalid handle");
  std::string text;
  for (SQLSMALLINT i = 1;; ++i) {
    SQLCHAR state[6] = {};
    SQLINTEGER native = 0;
    SQLCHAR msg[SQL_MAX_MESSAGE_LENGTH] = {};
    SQLSMALLINT len = 0;
    if (!succeeded(SQLGetDiagRec(type, handle, i, state, &native, msg, sizeof msg, &len))) break;
    if (i == 1) {
      e.sqlState = reinterpret_cast<char*>(state);
      e.nativeError = native;
    }
    if (!text.empty()) text += "\n";
    text += reinterpret_cast<char*>(msg);
  }
  if (e.sqlState.empty()) e.sqlState = "HY000";
  e.message = maskPasswords(text.empty() ? "Unknown ODBC error" : text);
  return e;
}

SQLRETURN bindParameters(SQLHSTMT h, const std::vector<Value>& params, ParameterBuffers& storage) {
  storage = {};
  storage.texts.reserve(params.size());
  storage.integers.reserve(params.size());
  storage.reals.reserve(params.size());
  storage.indicators.resize(params.size());
  SQLRETURN rc = SQL_SUCCESS;
  for (std::size_t i = 0; i < params.size() && succeeded(rc); ++i) {
    const Value& v = params[i];
    const auto n = static_cast<SQLUSMALLINT>(i + 1);
    SQLLEN* ind = &storage.indicators[i];
    if (v.isInteger()) {
      storage.integers.push_back(v.asInteger());
      *ind = 0;
      rc = SQLBindParameter(h, n, SQL_PARAM_INPUT, SQL_C_SBIGINT, SQL_BIGINT, 0, 0, &storage.integers.back(),
                            0, ind);
    } else if (v.isReal()) {
      storage.reals.push_back(v.asReal());
      *ind = 0;
      rc = SQLBindParameter(h, n, SQL_PARAM_INPUT, SQL_C_DOUBLE, SQL_DOUBLE, 0, 0, &storage.reals.back(), 0,
                            ind);
    } else if (v.isBlob()) {
      storage.texts.push_back(v.asText());
      std::string& s = storage.texts.back();
      *ind = static_cast<SQLLEN>(s.size());
      rc = SQLBindParameter(h, n, SQL_PARAM_INPUT, SQL_C_BINARY, SQL_LONGVARBINARY,
                            std::max<SQLULEN>(1, s.size()), 0, s.data(), static_cast<SQLLEN>(s.size()), ind);
    } else {
      storage.texts.push_back(v.asText());
      std::string& s = storage.texts.back();
      *ind = v.isNull() ? SQL_NULL_DATA : static_cast<SQLLEN>(s.size());
      rc = SQLBindParameter(h, n, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, std::max<SQLULEN>(1, s.size()), 0,
                            s.data(), static_cast<SQLLEN>(s.size()), ind);
    }
  }
  return rc;
}

// ---------------------------------------------------------------- statement core

StatementCore::StatementCore(Connection& c) : conn(&c.impl()) { conn->statements.insert(this); }

StatementCore::~StatementCore() {
  closeCursor();
  release();
  if (conn) conn->statements.erase(this);
}

SQLHSTMT StatementCore::handle() {
  if (h != SQL_NULL_HSTMT) return h;
  if (!conn || !conn->connected) return SQL_NULL_HSTMT;
  h = conn->allocateStatement();
  if (h == SQL_NULL_HSTMT) status = conn->status;
  return h;
}

void StatementCore::closeCursor() {
  if (h != SQL_NULL_HSTMT) SQLFreeStmt(h, SQL_CLOSE);
  if (conn && conn->steppingCursor == this) conn->steppingCursor = nullptr;
  stepping = cut = false;
  if (cursorOpen) {
    cursorOpen = false;
    if (conn) {
      --conn->openCursors;
      conn->endReadTransactionIfIdle();
    }
  }
}

void StatementCore::release() {
  if (h != SQL_NULL_HSTMT) SQLFreeHandle(SQL_HANDLE_STMT, h);
  h = SQL_NULL_HSTMT;
  prepared = false;
}

// ---------------------------------------------------------------- connection internals

Connection::Impl::Impl() {
  jet.isView = [this](const std::string& name) { return isView(name); };
  jet.columnsOf = [this](const std::string& schema, const std::string& table) {
    return tableColumns(schema, table);
  };
  jet.resolvePath = [](const std::string& path) { return kx::win::resolvePath(path); };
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
  if (env == SQL_NULL_HENV) {
    if (!succeeded(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env))) {
      env = SQL_NULL_HENV;
      status = layerError("HY001", "Cannot allocate an ODBC environment");
      return false;
    }
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
  }
  if (dbc == SQL_NULL_HDBC) {
    const SQLRETURN rc = SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
    if (!succeeded(rc)) {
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
  pendingWrite = readTransaction = false;
  openCursors = 0;
  steppingCursor = nullptr;
  stepsByDefault = stepRequested;
  forgetSessionObjects();
  sqlite = lower(infoString(dbc, SQL_DBMS_NAME)).find("sqlite") != std::string::npos;
  if (sqlite && !loadJetFunctions()) {
    ErrorInfo e = status;
    close();
    status = e;
    return false;
  }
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
  if (extension.empty() || runNative("SELECT jet_concat('', '')")) return true;
  if (runNative("SELECT load_extension(?)", {Value::text(extension)}) &&
      runNative("SELECT jet_concat('', '')"))
    return true;
  status = layerError(status.sqlState.empty() ? "HY000" : status.sqlState,
                      "Cannot load the Jet function extension " + extension + ": " + status.message);
  return false;
}

void Connection::Impl::close() {
  // The early write-back ends before the session it watches.
  writeBack.reset();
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
  if (dbc != SQL_NULL_HDBC) SQLFreeHandle(SQL_HANDLE_DBC, dbc);
  dbc = SQL_NULL_HDBC;
  if (env != SQL_NULL_HENV) SQLFreeHandle(SQL_HANDLE_ENV, env);
  env = SQL_NULL_HENV;
  openCursors = 0;
  pendingWrite = readTransaction = false;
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
  const std::string message = kx::text::lower(error.message);
  return message.find("database or disk is full") != std::string::npos ||
         message.find("disk i/o error") != std::string::npos;
}

}  // namespace

ErrorInfo Connection::Impl::mapped(ErrorInfo raw) const {
  if (!sqlite || raw.ok()) return raw;
  auto m = jet::mapSqliteError(raw.sqlState, raw.nativeError, raw.message);
  ErrorInfo error{m.sqlState, m.nativeError, maskPasswords(m.message)};
  if (!storageFailure && isStorageFailure(error)) storageFailure = error;
  return error;
}

bool Connection::Impl::endTransaction(bool commit) {
  if (!connected) {
    status = notConnected();
    return false;
  }
  const SQLRETURN rc = SQLEndTran(SQL_HANDLE_DBC, dbc, commit ? SQL_COMMIT : SQL_ROLLBACK);
  progressBetweenStatements();
  if (!succeeded(rc)) {
    status = mapped(diagnostics(SQL_HANDLE_DBC, dbc, rc));
    return false;
  }
  pendingWrite = readTransaction = false;
  status = {};
  if (commit) committed();
  return true;
}

void Connection::Impl::endReadTransactionIfIdle() {
  // With automatic commit off the driver opens a transaction for a select as
  // well, which blocks other connections' writers until it ends. A read
  // transaction nobody wrote in is ended as soon as no cursor is open.
  if (connected && !autoCommit && readTransaction && !pendingWrite && openCursors == 0) {
    if (succeeded(SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_COMMIT))) readTransaction = false;
  }
}

bool Connection::Impl::runNative(const std::string& sql, const std::vector<Value>& params) {
  SQLHSTMT h = SQL_NULL_HSTMT;
  if (!connected) {
    status = notConnected();
    return false;
  }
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

std::optional<std::int64_t> Connection::Impl::nativeInteger(const std::string& sql) {
  SQLHSTMT h = SQL_NULL_HSTMT;
  if (!connected || (h = allocateStatement()) == SQL_NULL_HSTMT) return std::nullopt;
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
  if (!runNative("ATTACH ? AS " + a.alias, {Value::text(jet::attachUri(a))})) {
    status.message = "Cannot attach " + a.file + ": " + status.message;
    return false;
  }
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
      for (SQLUSMALLINT c = 1; c <= 2; ++c) {
        if (!succeeded(SQLGetData(h, c, SQL_C_CHAR, text[c - 1], sizeof text[0], &ind)) ||
            ind == SQL_NULL_DATA)
          text[c - 1][0] = '\0';
      }
      out.push_back({text[0], text[1]});
    }
  }
  SQLFreeHandle(SQL_HANDLE_STMT, h);
  if (!autoCommit) readTransaction = true;
  return out;
}

bool Connection::Impl::isView(const std::string& name) {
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
  return n > 0;
}

bool Connection::Impl::run(StatementCore& core, const std::string& jetSql, const std::vector<Value>& params,
                           bool isRead) {
  if (!connected) return core.fail(notConnected());
  if (insideProgressHook())
    return core.fail(layerError("HY000", "A statement cannot start while another statement is running"));
  progressBetweenStatements();
  SQLHSTMT h = core.handle();
  if (h == SQL_NULL_HSTMT) return false;
  core.closeCursor();
  SQLFreeStmt(h, SQL_RESET_PARAMS);
  core.rows = -1;

  std::vector<std::string> texts;
  // The translator notes the views a statement creates or drops; a statement
  // that fails leaves them as they were.
  const auto viewsBefore = jet.views;
  auto failed = [&](ErrorInfo e) {
    jet.views = viewsBefore;
    return core.fail(std::move(e));
  };
  // A statement run again with other values runs as it was prepared the
  // first time: not translated again, and the driver is handed the prepared
  // statement instead of a new text (it may still compile it anew).
  const bool again = !params.empty() && core.prepared && core.preparedJet == jetSql;
  bool prepare = false;
  if (again) {
    texts.push_back(jetSql);  // runs as prepared
  } else if (sqlite) {
    core.prepared = false;
    jet::Translation t;
    try {
      t = jet::translate(jetSql, jet);
    } catch (const jet::TranslateError& e) {
      return failed(layerError("HY000", e.what()));
    }
    for (const auto& a : t.attach) {
      if (!attach(a)) {
        jet.attached.erase(a.writable ? "rw:" + a.file : a.file);
        return failed(status);
      }
    }
    // Kept prepared: one statement with values, that needs no attachment and
    // makes or drops no view (what it means cannot change between runs).
    prepare = !params.empty() && t.statements.size() == 1 && t.attach.empty() && jet.views == viewsBefore;
    texts = std::move(t.statements);
  } else {
    core.prepared = false;
    texts.push_back(jetSql);
  }
  if (texts.empty()) return failed(layerError("HY000", "Nothing to execute"));
  core.storedColumns.clear();
  if (core.storedValues && sqlite && texts.size() == 1 && params.empty())
    texts[0] = storedValuesSelect(core, texts[0]);
  if (texts.size() > 1 && !params.empty())
    return failed(layerError("HY000", "Parameters are not supported for this statement"));

  // Several statements make one change: with automatic commit on they run in
  // a transaction of their own.
  // Inside the caller's transaction a savepoint makes them one change too,
  // and so it does while the driver steps through a result of the connection
  // (switching its automatic commit would end that result).
  const bool ownTransaction = texts.size() > 1 && autoCommit && !steppingCursor;
  const bool savepoint = texts.size() > 1 && !ownTransaction;
  if (ownTransaction) switchAutoCommit(false);
  if (savepoint && !runNative("SAVEPOINT kx_statement")) return failed(status);
  if (sqlite && core.stepThrough)
    SQLSetStmtAttr(h, SQL_ATTR_CURSOR_TYPE, reinterpret_cast<SQLPOINTER>(SQL_CURSOR_FORWARD_ONLY), 0);

  ParameterBuffers buffers;
  bool ok = true;
  SQLLEN total = 0;
  for (std::size_t i = 0; i < texts.size() && ok; ++i) {
    if (i > 0) SQLFreeStmt(h, SQL_CLOSE);
    SQLRETURN rc = SQL_SUCCESS;
    if (prepare) {
      rc = SQLPrepare(h, reinterpret_cast<SQLCHAR*>(const_cast<char*>(texts[i].c_str())), SQL_NTS);
      if (succeeded(rc)) {
        core.prepared = true;
        core.preparedJet = jetSql;
      }
    }
    if (succeeded(rc)) rc = bindParameters(h, params, buffers);
    if (succeeded(rc))
      rc = core.prepared
               ? SQLExecute(h)
               : SQLExecDirect(h, reinterpret_cast<SQLCHAR*>(const_cast<char*>(texts[i].c_str())), SQL_NTS);
    if (!succeeded(rc) && rc != SQL_NO_DATA) {
      core.status = mapped(diagnostics(SQL_HANDLE_STMT, h, rc));
      core.prepared = false;
      ok = false;
      break;
    }
    SQLLEN n = -1;
    if (succeeded(SQLRowCount(h, &n)) && n > 0) total += n;
  }
  core.rows = total;

  if (savepoint) {
    if (!ok) runNative("ROLLBACK TO kx_statement");
    runNative("RELEASE kx_statement");
  }
  if (ownTransaction) {
    SQLEndTran(SQL_HANDLE_DBC, dbc, ok ? SQL_COMMIT : SQL_ROLLBACK);
    switchAutoCommit(true);
  }
  if (!autoCommit) {
    if (isRead)
      readTransaction = true;
    else
      pendingWrite = true;
  }
  if (!ok) {
    jet.views = viewsBefore;
    SQLFreeStmt(h, SQL_CLOSE);
    endReadTransactionIfIdle();
    return false;
  }
  core.status = {};
  // With automatic commit a write has committed itself.
  if (autoCommit && !isRead) committed();
  SQLSMALLINT cols = 0;
  if (isRead && succeeded(SQLNumResultCols(h, &cols)) && cols > 0) {
    core.cursorOpen = true;
    ++openCursors;
    // The driver steps through the result of a forward-only select of one
    // statement without values, in automatic commit, when it is stepping
    // through no other result of the connection.
    core.stepping = sqlite && (core.stepThrough || stepsByDefault) && autoCommit && params.empty() &&
                    texts.size() == 1 && !steppingCursor;
    if (core.stepping) steppingCursor = &core;
  } else {
    SQLFreeStmt(h, SQL_CLOSE);
    endReadTransactionIfIdle();
  }
  return true;
}

// ---------------------------------------------------------------- Connection

Connection::Connection() : m_impl(std::make_unique<Impl>()) {}
Connection::~Connection() = default;

bool Connection::connect(const std::string& dsn, const std::string& user, const std::string& password,
                         bool autoCommit) {
  disconnect();
  m_impl->autoCommit = autoCommit;
  if (!m_impl->allocate()) return false;
  auto text = [](const std::string& s) { return reinterpret_cast<SQLCHAR*>(const_cast<char*>(s.c_str())); };
  const SQLRETURN rc =
      SQLConnect(m_impl->dbc, text(dsn), SQL_NTS, text(user), SQL_NTS, text(password), SQL_NTS);
  if (!succeeded(rc)) {
    m_impl->status = diagnostics(SQL_HANDLE_DBC, m_impl->dbc, rc);
    m_impl->close();
    return false;
  }
  return m_impl->afterConnect(dsn);
}

bool Connection::driverConnect(const std::string& connectionString, bool autoCommit) {
  disconnect();
  m_impl->autoCommit = autoCommit;
  if (!m_impl->allocate()) return false;
  SQLCHAR out[2048] = {};
  SQLSMALLINT outLen = 0;
  const SQLRETURN rc = SQLDriverConnect(
      m_impl->dbc, nullptr, reinterpret_cast<SQLCHAR*>(const_cast<char*>(connectionString.c_str())), SQL_NTS,
      out, sizeof out, &outLen, SQL_DRIVER_NOPROMPT);
  if (!succeeded(rc)) {
    m_impl->status = diagnostics(SQL_HANDLE_DBC, m_impl->dbc, rc);
    m_impl->close();
    return false;
  }
  return m_impl->afterConnect(connectAttribute(connectionString, "DSN"),
                              connectAttribute(connectionString, "StepAPI") == "1");
}

void Connection::disconnect() {
  m_impl->close();
  m_impl->dsn.clear();
}

bool Connection::isConnected() const { return m_impl->connected; }

bool Connection::setAutoCommit(bool on) {
  if (m_impl->connected) {
    if (on && !m_impl->autoCommit && !m_impl->endTransaction(true)) return false;
    // The driver ends the result it is stepping through when the mode
    // changes: that select is told it was cut short.
    if (on != m_impl->autoCommit && m_impl->steppingCursor) {
      m_impl->steppingCursor->cut = true;
      m_impl->steppingCursor = nullptr;
    }
    const SQLRETURN rc =
        SQLSetConnectAttr(m_impl->dbc, SQL_ATTR_AUTOCOMMIT,
                          reinterpret_cast<SQLPOINTER>(on ? SQL_AUTOCOMMIT_ON : SQL_AUTOCOMMIT_OFF), 0);
    if (!succeeded(rc)) {
      m_impl->status = diagnostics(SQL_HANDLE_DBC, m_impl->dbc, rc);
      return false;
    }
  }
  m_impl->autoCommit = on;
  m_impl->status = {};
  return true;
}

bool Connection::autoCommit() const { return m_impl->autoCommit; }
bool Connection::commit() { return m_impl->endTransaction(true); }
bool Connection::rollback() { return m_impl->endTransaction(false); }

bool Connection::setFlushEachCommit(bool on) {
  auto& d = *m_impl;
  if (!d.connected) {
    d.status = notConnected();
    return false;
  }
  if (!d.sqlite || (!on && d.deferredSync)) return true;  // as asked already
  if (!on) {
    return d.outsideTransaction([&d] {
      const auto level = d.nativeInteger("PRAGMA synchronous");
      if (!level || !d.runNative("PRAGMA synchronous=OFF")) return false;
      d.deferredSync = level;
      d.writeBack = std::make_unique<WriteBack>(infoString(d.dbc, SQL_DATABASE_NAME), d.startWriteOut);
      return true;
    });
  }
  if (d.deferredSync) {
    if (!d.outsideTransaction(
            [&d] { return d.runNative("PRAGMA synchronous=" + std::to_string(*d.deferredSync)); }))
      return false;
    d.deferredSync.reset();
  }
  // What the commits before handed to the system reaches the disk now: a
  // whole run's writes may take the disk a while, during which the windows
  // keep taking their events. The early write-back ends first, on the same
  // thread: it may be waiting for the disk.
  auto writeBack = std::move(d.writeBack);
  const std::string file = infoString(d.dbc, SQL_DATABASE_NAME);
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  const int openError = fd < 0 ? errno : 0;
  const int error = whileTheHookRuns([fd, openError, &writeBack] {
    writeBack.reset();
    return fd < 0 ? openError : ::fsync(fd) == 0 ? 0 : errno;
  });
  const bool flushed = fd >= 0 && error == 0;
  if (fd >= 0) ::close(fd);
  if (!flushed) {
    d.status = layerError("HY000", "Cannot flush " + file + " to the disk: " + std::strerror(error));
    return false;
  }
  return true;
}

bool Connection::setReadOnly() {
  if (!m_impl->connected) {
    m_impl->status = notConnected();
    return false;
  }
  if (!m_impl->sqlite) {
    const SQLRETURN rc = SQLSetConnectAttr(m_impl->dbc, SQL_ATTR_ACCESS_MODE,
                                           reinterpret_cast<SQLPOINTER>(SQL_MODE_READ_ONLY), 0);
    if (!succeeded(rc)) {
      m_impl->status = diagnostics(SQL_HANDLE_DBC, m_impl->dbc, rc);
      return false;
    }
  } else if (!m_impl->runNative("PRAGMA query_only=1")) {
    return false;
  }
  m_impl->readOnly = true;
  return true;
}

void Connection::setDialect(Dialect dialect) {
  m_impl->jet.dialect = dialect == Dialect::Ingres ? jet::Dialect::Ingres : jet::Dialect::Jet;
}

Dialect Connection::dialect() const {
  return m_impl->jet.dialect == jet::Dialect::Ingres ? Dialect::Ingres : Dialect::Jet;
}

std::string Connection::dataSourceName() const { return m_impl->dsn; }
std::string Connection::databaseName() const {
  return m_impl->connected ? infoString(m_impl->dbc, SQL_DATABASE_NAME) : std::string();
}
std::string Connection::driverName() const {
  return m_impl->connected ? infoString(m_impl->dbc, SQL_DRIVER_NAME) : std::string();
}
std::string Connection::dbmsName() const {
  return m_impl->connected ? infoString(m_impl->dbc, SQL_DBMS_NAME) : std::string();
}

bool Connection::execute(std::string_view jetSql) {
  Statement s(*this, std::string(jetSql));
  const bool ok = s.execute();
  m_impl->status = s.status();
  return ok;
}

bool Connection::executeNative(std::string_view sqliteSql) {
  Impl& d = *m_impl;
  if (!d.connected) {
    d.status = notConnected();
    return false;
  }
  if (!d.sqlite) {
    d.status = layerError("HYC00", "Only the SQLite stand-in runs statements of its own SQL");
    return false;
  }
  const bool ok = d.runNative(std::string(sqliteSql));
  if (!d.autoCommit) d.pendingWrite = true;
  if (ok && d.autoCommit) d.committed();
  return ok;
}

std::optional<std::int64_t> Connection::nativeInteger(std::string_view sqliteSql) {
  Impl& d = *m_impl;
  if (!d.connected) {
    d.status = notConnected();
    return std::nullopt;
  }
  if (!d.sqlite) {
    d.status = layerError("HYC00", "Only the SQLite stand-in runs statements of its own SQL");
    return std::nullopt;
  }
  const auto value = d.nativeInteger(std::string(sqliteSql));
  if (!d.autoCommit) d.readTransaction = true;
  d.endReadTransactionIfIdle();
  return value;
}

std::string readOnlyFileUri(const std::string& path) {
  return jet::attachUri(jet::Attachment{"", path, false});
}

std::optional<std::string> Connection::readingSchema(const std::string& file) {
  Impl& d = *m_impl;
  d.status = {};
  if (!d.connected) {
    d.status = notConnected();
    return std::nullopt;
  }
  if (!d.sqlite) {
    d.status = layerError("HYC00", "Only the SQLite stand-in reads files under a schema of its own");
    return std::nullopt;
  }
  const std::string local = d.jet.resolvePath(file);
  for (const std::string& key : {"rw:" + local, local}) {
    if (const auto found = d.jet.attached.find(key); found != d.jet.attached.end()) return found->second;
  }
  // Named as the translator names the files of IN clauses, so that its
  // statements read the file through the same attachment.
  const std::string alias = jet::freeAlias(d.jet);
  d.jet.attached[local] = alias;
  if (!d.attach(jet::Attachment{alias, local, false})) {
    d.jet.attached.erase(local);
    return std::nullopt;
  }
  return alias;
}

bool Connection::releaseFile(const std::string& file) {
  Impl& d = *m_impl;
  d.status = {};
  if (!d.connected || !d.sqlite) return true;
  const std::string local = d.jet.resolvePath(file);
  bool ok = true;
  for (const std::string& key : {local, "rw:" + local}) {
    const auto found = d.jet.attached.find(key);
    if (found == d.jet.attached.end()) continue;
    // The alias is the translator's own identifier, never text from outside.
    const std::string alias = found->second;
    if (d.outsideTransaction([&d, &alias] { return d.runNative("DETACH " + alias); }))
      d.jet.attached.erase(found);
    else
      ok = false;
  }
  return ok;
}

std::vector<TableInfo> Connection::tables(std::string_view namePattern, std::string_view typePattern) const {
  std::vector<TableInfo> out;
  StatementCore core(const_cast<Connection&>(*this));
  SQLHSTMT h = core.handle();
  if (h == SQL_NULL_HSTMT) {
    m_impl->status = m_impl->connected ? core.status : notConnected();
    return out;
  }
  std::string name(namePattern), type(typePattern);
  auto text = [](std::string& s) { return reinterpret_cast<SQLCHAR*>(s.data()); };
  const SQLRETURN rc = SQLTables(h, nullptr, 0, nullptr, 0, text(name), SQL_NTS,
                                 type.empty() ? nullptr : text(type), type.empty() ? 0 : SQL_NTS);
  if (!succeeded(rc)) {
    m_impl->status = m_impl->mapped(diagnostics(SQL_HANDLE_STMT, h, rc));
    return out;
  }
  auto column = [h](SQLUSMALLINT n) {
    char buf[512] = {};
    SQLLEN ind = 0;
    if (!succeeded(SQLGetData(h, n, SQL_C_CHAR, buf, sizeof buf, &ind)) || ind == SQL_NULL_DATA)
      return std::string();
    return std::string(buf);
  };
  while (succeeded(SQLFetch(h))) out.push_back({column(1), column(2), column(3), column(4)});
  m_impl->status = {};
  return out;
}

std::vector<ColumnInfo> Connection::columns(std::string_view table) const {
  std::vector<std::pair<int, ColumnInfo>> found;
  StatementCore core(const_cast<Connection&>(*this));
  SQLHSTMT h = core.handle();
  if (h == SQL_NULL_HSTMT) {
    m_impl->status = m_impl->connected ? core.status : notConnected();
    return {};
  }
  std::string name(table);
  const SQLRETURN rc =
      SQLColumns(h, nullptr, 0, nullptr, 0, reinterpret_cast<SQLCHAR*>(name.data()), SQL_NTS, nullptr, 0);
  if (!succeeded(rc)) {
    m_impl->status = m_impl->mapped(diagnostics(SQL_HANDLE_STMT, h, rc));
    return {};
  }
  auto text = [h](SQLUSMALLINT n) {
    char buf[512] = {};
    SQLLEN ind = 0;
    if (!succeeded(SQLGetData(h, n, SQL_C_CHAR, buf, sizeof buf, &ind)) || ind == SQL_NULL_DATA)
      return std::string();
    return std::string(buf);
  };
  auto number = [h](SQLUSMALLINT n) {
    SQLINTEGER v = 0;
    SQLLEN ind = 0;
    if (!succeeded(SQLGetData(h, n, SQL_C_SLONG, &v, 0, &ind)) || ind == SQL_NULL_DATA) return 0;
    return static_cast<int>(v);
  };
  int order = 0;
  while (succeeded(SQLFetch(h))) {
    // The name is a pattern ("_" matches any character): keep the table itself.
    if (!equalsNoCase(text(3), table)) continue;
    ColumnInfo c;
    c.name = text(4);
    c.sqlType = number(5);
    c.size = static_cast<std::size_t>(std::max(0, number(7)));
    c.decimals = number(9);
    c.nullable = number(11) != SQL_NO_NULLS;
    const int position = number(17);
    found.emplace_back(position > 0 ? position : ++order, std::move(c));
  }
  std::stable_sort(found.begin(), found.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<ColumnInfo> out;
  for (auto& [pos, c] : found) out.push_back(std::move(c));
  m_impl->status = {};
  return out;
}

bool Connection::tableExists(std::string_view table) const {
  for (const auto& t : tables(table))
    if (equalsNoCase(t.name, table)) return true;
  return false;
}

const ErrorInfo& Connection::status() const { return m_impl->status; }
const std::optional<ErrorInfo>& Connection::storageFailure() const { return m_impl->storageFailure; }

std::unique_ptr<Connection> openStreamingReader(const Connection& of) {
  if (!of.isConnected() || !of.impl().sqlite) return nullptr;
  const std::string dsn = of.dataSourceName();
  const std::string file = of.databaseName();
  // The driver reads a connection string's values up to the next ';' and
  // knows no quoting: a name that holds one cannot be given.
  auto unquotable = [](const std::string& value) {
    return value.empty() || value.find_first_of(";{}") != std::string::npos;
  };
  if (unquotable(dsn) || unquotable(file)) return nullptr;
  auto reader = std::make_unique<Connection>();
  reader->setDialect(of.dialect());
  if (!reader->driverConnect("DSN=" + dsn + ";Database=" + file + ";ReadOnly=1;NoCreat=1;StepAPI=1", true) ||
      !reader->setReadOnly())
    return nullptr;
  return reader;
}

}  // namespace kx::sql
