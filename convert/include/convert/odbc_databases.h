#pragma once
// The utility's data sources and connections on ODBC: SQLDataSource for the
// definitions, KRVConnection for the connections.

#include "convert/services.h"

namespace kx {

class OdbcDatabases final : public DatabaseServices {
 public:
  bool addDataSource(const DataSourceSpec& spec) override;
  bool updateDataSource(const DataSourceSpec& spec) override;
  std::unique_ptr<Database> connect(const std::string& dsn, const std::string& user,
                                    const std::string& password, std::string& error) override;
};

}  // namespace kx
