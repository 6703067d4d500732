#include "convert/odbc_databases.h"

#include <cstdlib>
#include <stdexcept>

#include "common/krv_connection.h"
#include "common/sql_data_source.h"
#include "convert/target_files.h"
#include "platform/sql/driver_setup.h"
#include "platform/sql/odbc.h"

namespace kx {

namespace {

SQLDataSource definition(const DataSourceSpec& spec, bool first) {
  SQLDataSource source(spec.name, spec.file);
  source.ReadOnly(spec.readOnly);
  source.Exclusive(spec.exclusive);
  source.UserID(spec.userId);
  source.Description(spec.description);
  if (first) {
    source.DefaultDirectory(spec.defaultDirectory);
    source.CNMAXBUFFER = spec.maxBufferSize;
    source.CNTHREADS = spec.threads;
  }
  return source;
}

class OdbcDatabase final : public Database {
 public:
  explicit OdbcDatabase(std::unique_ptr<KRVConnection> connection) : m_connection(std::move(connection)) {}
  ~OdbcDatabase() override { disconnect(); }

  std::optional<Version> readVersion() override {
    sql::Select select(*m_connection, "select * from krv_ooak");
    if (!select.execute()) {
      m_versionError = select.status().describe();
      return std::nullopt;
    }
    Version version;
    if (select.fetch()) {
      version.version = static_cast<int>(select.field("version_no").asInteger());
      if (select.fieldPosition("version_no_sub"))
        version.subVersion = static_cast<int>(select.field("version_no_sub").asInteger());
    }
    select.close();
    return version;
  }

  std::string whyQueryFails(const std::string& jetSql) override {
    // Every row is read: a condition can fail at any row (a value it cannot
    // compute), and the run must learn that before the target is replaced.
    sql::Select select(*m_connection, jetSql);
    bool ran = select.execute();
    while (ran && select.fetch()) {
    }
    ran = ran && select.status().ok();
    std::string why = ran ? std::string() : select.status().describe();
    select.close();
    return why;
  }

  bool executeAndCommit(const std::string& jetSql, std::string& error) override {
    sql::Statement statement(*m_connection, jetSql);
    if (statement.execute() && statement.commit()) return true;
    error = statement.status().describe();
    m_connection->rollback();
    return false;
  }

  void disconnect() override {
    if (m_connection && m_connection->isConnected()) {
      m_connection->rollback();
      m_connection->disconnect();
    }
  }

  std::vector<std::string> columnNames(const std::string& table) override {
    std::vector<std::string> names;
    for (const auto& column : m_connection->columns(table)) names.push_back(column.name);
    // The layer answers a failed catalogue with no columns: tell it apart.
    if (!m_connection->status().ok()) throw std::runtime_error(m_connection->status().describe());
    return names;
  }

  sql::Connection* connection() override { return m_connection.get(); }
  int DBVersion() const override { return m_connection->DBVersion(); }
  std::string versionError() const override { return m_versionError; }

 private:
  std::unique_ptr<KRVConnection> m_connection;
  std::string m_versionError;
};

}  // namespace

OdbcDatabases::OdbcDatabases() = default;
OdbcDatabases::~OdbcDatabases() = default;

std::filesystem::path OdbcDatabases::definitionsLockPath() {
  const char* file = std::getenv("ODBCINI");
  if (file && *file) return std::string(file) + ".lock";
  const char* home = std::getenv("HOME");
  return std::filesystem::path(home && *home ? home : ".") / ".odbc.ini.lock";
}

std::unique_ptr<FileLock> OdbcDatabases::lockDefinitions() {
  std::error_code ec;
  return FileLock::take(definitionsLockPath(), true, ec);
}

bool OdbcDatabases::noted(bool defined) {
  m_whyNotDefined.clear();
  if (defined) return true;
  // The installer says only that its request failed.
  const auto file = sql::dataSourcesFile();
  if (const auto why = sql::whyNotWritable(file); !why.empty())
    m_whyNotDefined = "cannot write " + sql::escapeControls(file.string()) + ": " + why;
  return false;
}

bool OdbcDatabases::addDataSource(const DataSourceSpec& spec) {
  const auto lock = lockDefinitions();
  return noted(definition(spec, true).Add());
}

bool OdbcDatabases::updateDataSource(const DataSourceSpec& spec) {
  const auto lock = lockDefinitions();
  const bool updated = noted(definition(spec, false).Update());
  if (updated) m_pointed[spec.name] = spec;
  return updated;
}

bool OdbcDatabases::hasDataSource(const std::string& name) {
  const auto lock = lockDefinitions();
  return sql::dataSourceExists(name);
}

std::unique_ptr<Database> OdbcDatabases::connect(const std::string& dsn, const std::string& user,
                                                 const std::string& password, std::string& error) {
  // Another run may have pointed the data source at its own file since this
  // one did: pointed again and connected while no other run changes it.
  const auto lock = lockDefinitions();
  const auto pointed = m_pointed.find(dsn);
  if (pointed != m_pointed.end()) definition(pointed->second, false).Update();
  auto connection = std::make_unique<KRVConnection>();
  // A source opened read-only writes nothing, so it needs no transaction; in
  // automatic commit the driver steps through a result as its rows are
  // fetched instead of reading all of it at the query.
  connection->setAutoCommit(pointed != m_pointed.end() && pointed->second.readOnly);
  // This operation reports a failed connect itself.
  const bool box = ConnectErrorBox();
  SetConnectErrorBox(false);
  const bool connected = connection->Connect(dsn, user, password);
  SetConnectErrorBox(box);
  if (!connected) {
    error = connection->status().describe();
    return nullptr;
  }
  return std::make_unique<OdbcDatabase>(std::move(connection));
}

}  // namespace kx
