#pragma once
// The utility's data sources and connections on ODBC: SQLDataSource for the
// definitions, KRVConnection for the connections.

#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "convert/services.h"

namespace kx {

class FileLock;

// The data-source definitions are shared by every run of the program: a run
// changes them, and connects through them, while no other run does (a lock
// file beside the data-source file). A connect points the data source again
// at the file this run gave it, inside the same lock.
class OdbcDatabases final : public DatabaseServices {
 public:
  OdbcDatabases();
  ~OdbcDatabases() override;

  bool addDataSource(const DataSourceSpec& spec) override;
  bool updateDataSource(const DataSourceSpec& spec) override;
  bool hasDataSource(const std::string& name) override;
  std::string whyNotDefined() const override { return m_whyNotDefined; }
  std::unique_ptr<Database> connect(const std::string& dsn, const std::string& user,
                                    const std::string& password, std::string& error) override;

  // Waits until no other run changes or reads the definitions, and holds
  // them until the lock goes (nothing when the lock file cannot be made:
  // the definitions are then used without it).
  static std::unique_ptr<FileLock> lockDefinitions();
  // The lock file: beside the file of the user's data sources ($ODBCINI, or
  // ~/.odbc.ini).
  static std::filesystem::path definitionsLockPath();

 private:
  // Keeps why a definition failed, when the file of the data sources is
  // found unwritable; passes the outcome on.
  bool noted(bool defined);

  std::map<std::string, DataSourceSpec> m_pointed;  // the last definition given, per data source
  std::string m_whyNotDefined;
};

}  // namespace kx
