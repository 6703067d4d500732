#pragma once
// The definition of one ODBC data source, written through the installer's
// SQLConfigDataSource without any dialog: name, database file, driver and
// attributes, the attribute block the installer expects, and the requests to
// add, reconfigure and remove it.

#include <cstdint>
#include <string>
#include <string_view>

namespace kx {

class SQLDataSource {
 public:
  static constexpr const char* kAccessDriver = "MicroSoft Access Driver (*.mdb)";
  static constexpr const char* kAccessDriverAccdb = "MicroSoft Access Driver (*.mdb,*.accdb)";

  // Data-source name, database file, a number of no effect, driver name. A
  // driver name holding "accdb" (in any case) selects the *.accdb driver and
  // ACEODBC.DLL; else one holding "mdb" the *.mdb driver and ODBCJT32.DLL;
  // any other name is kept with no driver library.
  explicit SQLDataSource(std::string dsn = {}, std::string dbq = {}, int unused = 2,
                         std::string driver = kAccessDriver);

  // Builds the attribute block; false (after an information box) when the
  // data-source name is empty or blank.
  bool PrepareAttributes();

  // Text properties: an assign stores the value and returns it.
  const std::string& DSN() const { return m_dsn; }
  const std::string& DSN(std::string v) { return m_dsn = std::move(v); }
  const std::string& DBQ() const { return m_dbq; }
  const std::string& DBQ(std::string v) { return m_dbq = std::move(v); }
  const std::string& Server() const { return m_server; }
  const std::string& Server(std::string v) { return m_server = std::move(v); }
  const std::string& Description() const { return m_description; }
  const std::string& Description(std::string v) { return m_description = std::move(v); }
  const std::string& DefaultDirectory() const { return m_defaultDirectory; }
  const std::string& DefaultDirectory(std::string v) { return m_defaultDirectory = std::move(v); }
  const std::string& Password() const { return m_password; }
  const std::string& Password(std::string v) { return m_password = std::move(v); }
  const std::string& FileType() const { return m_fileType; }
  const std::string& FileType(std::string v) { return m_fileType = std::move(v); }
  const std::string& JetIniFile() const { return m_jetIniFile; }
  const std::string& JetIniFile(std::string v) { return m_jetIniFile = std::move(v); }
  const std::string& DriverDLL() const { return m_driverDll; }
  const std::string& DriverDLL(std::string v) { return m_driverDll = std::move(v); }
  const std::string& UserID() const { return m_userId; }
  const std::string& UserID(std::string v) { return m_userId = std::move(v); }

  // Tri-state logicals: true only when assigned true ("not set" reads false).
  bool Exclusive() const { return m_exclusive == 1; }
  bool Exclusive(bool v) {
    m_exclusive = v ? 1 : 0;
    return v;
  }
  bool ReadOnly() const { return m_readOnly == 1; }
  bool ReadOnly(bool v) {
    m_readOnly = v ? 1 : 0;
    return v;
  }

  // Requests 3, 2 and 1 through Configure.
  bool Remove();
  bool Update();
  bool Add();
  // The installer's result of the last Configure; 0 before any.
  std::int32_t Result() const { return m_result; }
  // Builds the block and hands it to the installer; true when it succeeded.
  bool Configure();

  // The driver name handed to the installer and the block last built.
  const std::string& Driver() const { return m_driver; }
  const std::string& AttributeBlock() const { return m_attributes; }

  // Maximum buffer size and thread count, written when not empty.
  std::string CNMAXBUFFER;
  std::string CNTHREADS;

 private:
  void* m_parentWindow = nullptr;  // always null: the installer shows no dialog
  int m_request = 0;
  std::string m_driver;
  std::string m_attributes;
  std::string m_dsn, m_dbq, m_server, m_description, m_userId, m_password;
  std::string m_fileType, m_defaultDirectory, m_driverDll, m_jetIniFile;
  std::int16_t m_readOnly = 2;
  std::int16_t m_exclusive = 2;
  std::int32_t m_result = 0;
};

}  // namespace kx
