#include <algorithm>
#include <cstring>

#include "connection_impl.h"
#include "platform/sql/engine_files.h"
#include "platform/sql/progress.h"

namespace kx::sql {

// ---------------------------------------------------------------- layer errors

ErrorInfo layerError(std::string state, std::string message) {
  return ErrorInfo{std::move(state), 0, maskPasswords(message)};
}

ErrorInfo notConnected() { return layerError("08003", "Connection not open"); }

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
  // A file beside a database the engine's file layer refused is the cause,
  // not the engine's "unable to open".
  text = engineErrorWords(text);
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

// ---------------------------------------------------------------- running a statement

bool Connection::Impl::run(StatementCore& core, const std::string& jetSql, const std::vector<Value>& params,
                           bool isRead) {
  if (!connected) return core.fail(notConnected());
  if (insideProgressHook())
    return core.fail(layerError("HY000", "A statement cannot start while another statement is running"));
  progressBetweenStatements();
  // A refusal of the engine's file layer is told with the error of this
  // statement only.
  const RefusalsOfEngineCalls refusals;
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
  // A select learns each value's kind and every digit of a real by a
  // wrapper (one run again keeps the wrapper it was prepared with).
  core.storedColumns.clear();
  if (!again) core.numberForms = false;
  if (core.storedValues && sqlite && texts.size() == 1 && params.empty())
    texts[0] = storedValuesSelect(core, texts[0]);
  else if (isRead && sqlite && texts.size() == 1 && !again)
    texts[0] = numberFormsSelect(core, texts[0]);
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

}  // namespace kx::sql
