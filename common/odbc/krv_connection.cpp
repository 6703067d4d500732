/*
 * Connects to an ODBC data source and records the database's version and kind, the kind choosing
 * the SQL dialect. A process-wide switch decides whether a failed connect shows an error box.
 */
#include "common/krv_connection.h"

#include "common/prompt.h"

namespace kx {

namespace {
// Shared by all connections: SetConnectErrorBox changes the behaviour of every later Connect,
// whichever object makes it.
bool g_connectErrorBox = true;
}

void SetConnectErrorBox(bool on) { g_connectErrorBox = on; }
bool ConnectErrorBox() { return g_connectErrorBox; }

KRVConnection::KRVConnection(std::string dsn, std::string user, std::string password) {
  if (!dsn.empty()) Connect(dsn, user, password);
}

bool KRVConnection::Connect(const std::string& dsn, const std::string& user, const std::string& password) {
  if (connect(dsn, user, password, autoCommit())) return true;
  if (g_connectErrorBox)
    errorBox("SQL Connection Error", "Cannot connect to data source " + dsn + "\n" + status().describe());
  return false;
}

std::int16_t KRVConnection::DBVersion(const sql::Value& v) {
  if (v.isInteger() || v.isReal()) return DBVersion(v.asInteger());
  // A value that is neither integer nor real, such as the text "7" or null, stores version 6.
  return m_dbVersion = 6;
}

std::int16_t KRVConnection::DBMS(const sql::Value& v) {
  return DBMS(v.isInteger() || v.isReal() ? v.asInteger() : 0);
}

std::int16_t KRVConnection::DBMS(std::int64_t n) {
  m_dbms = static_cast<std::int16_t>(n);
  // Kind 1 selects the Ingres dialect; every other number, 0 included, selects Jet.
  setDialect(m_dbms == 1 ? sql::Dialect::Ingres : sql::Dialect::Jet);
  return m_dbms;
}

}  // namespace kx
