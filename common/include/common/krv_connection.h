#pragma once
// The connection class used on the system's data sources: the ODBC
// connection with the layout version of the connected database (DBVersion)
// and the kind of database system behind it (DBMS: 0 an Access file, 1 an
// Ingres database, other values another system).

#include <cstdint>
#include <string>

#include "platform/sql/odbc.h"

namespace kx {

// The process-wide switch for the connection's own box on a failed connect
// (on by default). Callers that report a failure themselves switch it off.
void SetConnectErrorBox(bool on);
bool ConnectErrorBox();

class KRVConnection : public sql::Connection {
 public:
  // With a data-source name the connection is opened at once (automatic
  // commit on); without one it waits for Connect.
  explicit KRVConnection(std::string dsn = {}, std::string user = {}, std::string password = {});

  // Opens the connection with the automatic-commit setting made before.
  // When it fails and the switch is on, the failure is shown in a box.
  bool Connect(const std::string& dsn, const std::string& user, const std::string& password);

  std::int16_t DBVersion() const { return m_dbVersion; }
  // A value that is not a number is stored as 6.
  std::int16_t DBVersion(const sql::Value& v);
  std::int16_t DBVersion(std::int64_t n) { return m_dbVersion = static_cast<std::int16_t>(n); }

  std::int16_t DBMS() const { return m_dbms; }
  // A value that is not a number is stored as 0.
  std::int16_t DBMS(const sql::Value& v);
  // An Ingres database (1) is sent Ingres SQL: the connection takes the
  // Ingres dialect; every other kind takes Jet's.
  std::int16_t DBMS(std::int64_t n);

 private:
  std::int16_t m_dbVersion = 0;
  std::int16_t m_dbms = 0;
};

}  // namespace kx
