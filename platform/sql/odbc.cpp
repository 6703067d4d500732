#include "platform/sql/odbc.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "connection_impl.h"
#include "kx/text.h"
#include "platform/sql/driver_setup.h"
#include "platform/sql/engine_files.h"
#include "platform/sql/progress.h"
#include "platform/win/paths.h"
#include "shipped_files.h"

namespace kx::sql {

namespace {

using kx::text::equalsNoCase;

}  // namespace

// ---------------------------------------------------------------- Connection

Connection::Connection() : m_impl(std::make_unique<Impl>()) {}
Connection::~Connection() = default;

bool Connection::connect(const std::string& dsn, const std::string& user, const std::string& password,
                         bool autoCommit) {
  // Any earlier connection is ended before new handles are allocated, so a connected object can be
  // connected again.
  disconnect();
  m_impl->autoCommit = autoCommit;
  if (!m_impl->allocate()) return false;
  const RefusalsOfEngineCalls refusals;  // told with this connect's error only
  auto text = [](const std::string& s) { return reinterpret_cast<SQLCHAR*>(const_cast<char*>(s.c_str())); };
  const SQLRETURN rc =
      SQLConnect(m_impl->dbc, text(dsn), SQL_NTS, text(user), SQL_NTS, text(password), SQL_NTS);
  // The diagnostics are read from the connection handle before close(), which ends that handle.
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
  const RefusalsOfEngineCalls refusals;  // told with this connect's error only
  SQLCHAR out[2048] = {};
  SQLSMALLINT outLen = 0;
  // A null window handle with SQL_DRIVER_NOPROMPT makes the driver connect from the string alone,
  // never through a dialog.
  const SQLRETURN rc = SQLDriverConnect(
      m_impl->dbc, nullptr, reinterpret_cast<SQLCHAR*>(const_cast<char*>(connectionString.c_str())), SQL_NTS,
      out, sizeof out, &outLen, SQL_DRIVER_NOPROMPT);
  if (!succeeded(rc)) {
    m_impl->status = diagnostics(SQL_HANDLE_DBC, m_impl->dbc, rc);
    m_impl->close();
    return false;
  }
  // The DSN and StepAPI values are read back from the string itself; StepAPI=1 is what
  // openStreamingReader passes.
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
    // Turning auto-commit on during a manual transaction commits it first; if that commit fails,
    // the mode stays off.
    if (on && !m_impl->autoCommit && !m_impl->endTransaction(true)) return false;
    // The driver ends the result it is stepping through when the mode
    // changes: that select is told it was cut short.
    if (on != m_impl->autoCommit && m_impl->steppingCursor) {
      m_impl->steppingCursor->cut = true;
      m_impl->steppingCursor = nullptr;
    }
    const RefusalsOfEngineCalls refusals;  // told with this call's error only
    const SQLRETURN rc =
        SQLSetConnectAttr(m_impl->dbc, SQL_ATTR_AUTOCOMMIT,
                          reinterpret_cast<SQLPOINTER>(on ? SQL_AUTOCOMMIT_ON : SQL_AUTOCOMMIT_OFF), 0);
    if (!succeeded(rc)) {
      m_impl->status = diagnostics(SQL_HANDLE_DBC, m_impl->dbc, rc);
      return false;
    }
  }
  // When not connected, only the stored flag changes, with no driver call.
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
  // Only SQLite connections change anything; turning flushing off while deferredSync already holds
  // a level is a no-op.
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
  // errno is captured right after open, since later calls may overwrite it.
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  const int openError = fd < 0 ? errno : 0;
  const int error = whileTheHookRuns([fd, openError, &writeBack] {
    writeBack.reset();
    return fd < 0 ? openError : ::fsync(fd) == 0 ? 0 : errno;
  });
  // Success needs both an open descriptor and a zero error; the descriptor is closed before status
  // is set.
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
    const RefusalsOfEngineCalls refusals;  // told with this call's error only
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
  // Any dialect other than Ingres maps to Jet.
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

// The text goes through Statement, so it is Jet SQL that is translated; the statement's status
// becomes the connection's.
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
  // In manual mode a native statement marks pendingWrite even when it failed; in auto mode
  // committed() runs only on success.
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
  // A read in manual mode marks a read transaction as open before endReadTransactionIfIdle is
  // called.
  if (!d.autoCommit) d.readTransaction = true;
  d.endReadTransactionIfIdle();
  return value;
}

std::string readOnlyFileUri(const std::string& path) {
  return jet::attachUri(jet::Attachment{"", path, false});
}

namespace {

// The schema of a database file for the stand-in's own SQL: the attachment
// that IN clauses of earlier statements made (one for writing serves reading
// too), or a new one made now, named as the translator names the files of
// IN clauses, so that its statements reach the file through it.
std::optional<std::string> schemaOfFile(Connection::Impl& d, const std::string& file, bool writable) {
  // Status is cleared first so that an alias found in the map returns with an empty status.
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
  // Writable attachments are keyed with an "rw:" prefix. For a file resolving to /data/a.mdb, a
  // read looks up "rw:/data/a.mdb" then "/data/a.mdb", so a writable attachment serves reading; a
  // write looks up only the "rw:" key, never reusing a read-only one.
  const std::string key = writable ? "rw:" + local : local;
  for (const std::string& known : {"rw:" + local, key}) {
    if (const auto found = d.jet.attached.find(known); found != d.jet.attached.end()) return found->second;
  }
  const std::string alias = jet::freeAlias(d.jet);
  // The entry is erased again when attach fails, so a failed attach leaves the map as it was.
  d.jet.attached[key] = alias;
  if (!d.attach(jet::Attachment{alias, local, writable})) {
    d.jet.attached.erase(key);
    return std::nullopt;
  }
  return alias;
}

}  // namespace

std::optional<std::string> Connection::readingSchema(const std::string& file) {
  return schemaOfFile(*m_impl, file, false);
}

std::optional<std::string> Connection::writingSchema(const std::string& file) {
  return schemaOfFile(*m_impl, file, true);
}

bool Connection::releaseFile(const std::string& file) {
  Impl& d = *m_impl;
  d.status = {};
  // Without a SQLite connection there are no attachments, and the call succeeds.
  if (!d.connected || !d.sqlite) return true;
  const std::string local = d.jet.resolvePath(file);
  bool ok = true;
  // Both the read and the writable attachment of the file are detached; a failed DETACH keeps its
  // entry and makes the result false, but the other key is still tried.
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
  // StatementCore takes a non-const Connection; status is written through m_impl, which a const
  // method may change.
  StatementCore core(const_cast<Connection&>(*this));
  SQLHSTMT h = core.handle();
  if (h == SQL_NULL_HSTMT) {
    m_impl->status = m_impl->connected ? core.status : notConnected();
    return out;
  }
  std::string name(namePattern), type(typePattern);
  auto text = [](std::string& s) { return reinterpret_cast<SQLCHAR*>(s.data()); };
  const RefusalsOfEngineCalls refusals;  // told with this call's error only
  // An empty type pattern is passed as null, which ODBC reads as every table type.
  const SQLRETURN rc = SQLTables(h, nullptr, 0, nullptr, 0, text(name), SQL_NTS,
                                 type.empty() ? nullptr : text(type), type.empty() ? 0 : SQL_NTS);
  if (!succeeded(rc)) {
    m_impl->status = m_impl->mapped(diagnostics(SQL_HANDLE_STMT, h, rc));
    return out;
  }
  auto column = [h](SQLUSMALLINT n) {
    char buf[512] = {};
    SQLLEN ind = 0;
    // A NULL value or a failed read gives an empty string.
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
  const RefusalsOfEngineCalls refusals;  // told with this call's error only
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
    // A NULL value or a failed read gives 0.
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
    // Columns 5, 7, 9, 11 and 17 of the SQLColumns result are DATA_TYPE, COLUMN_SIZE,
    // DECIMAL_DIGITS, NULLABLE and ORDINAL_POSITION; a negative size is clamped to 0.
    c.size = static_cast<std::size_t>(std::max(0, number(7)));
    c.decimals = number(9);
    c.nullable = number(11) != SQL_NO_NULLS;
    const int position = number(17);
    // A missing or non-positive position falls back to a running count. Positions 2 then 1 come
    // out as 1, 2; the stable sort keeps fetch order for equal keys.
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
  // The name is matched as a pattern, so only a case-insensitive exact match counts.
  for (const auto& t : tables(table))
    if (equalsNoCase(t.name, table)) return true;
  return false;
}

const ErrorInfo& Connection::status() const { return m_impl->status; }
const std::optional<ErrorInfo>& Connection::storageFailure() const { return m_impl->storageFailure; }

std::unique_ptr<Connection> openStreamingReader(const Connection& of) {
  // Only SQLite connections get a streaming reader; otherwise the result is nullptr.
  if (!of.isConnected() || !of.impl().sqlite) return nullptr;
  const std::string dsn = of.dataSourceName();
  const std::string file = of.databaseName();
  // The driver reads a connection string's values up to the next ';' and
  // knows no quoting: a name that holds one cannot be given.
  auto unquotable = [](const std::string& value) {
    // An empty DSN or file name is refused as well, since the string would not name them.
    return value.empty() || value.find_first_of(";{}") != std::string::npos;
  };
  if (unquotable(dsn) || unquotable(file)) return nullptr;
  auto reader = std::make_unique<Connection>();
  reader->setDialect(of.dialect());
  // NoCreat and ReadOnly keep the reader from creating or writing the file; StepAPI=1 reaches
  // afterConnect through driverConnect. If either call fails the reader is dropped and nullptr
  // returned.
  if (!reader->driverConnect("DSN=" + dsn + ";Database=" + file + ";ReadOnly=1;NoCreat=1;StepAPI=1", true) ||
      !reader->setReadOnly())
    return nullptr;
  return reader;
}
}  // namespace kx::sql
