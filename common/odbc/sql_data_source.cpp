/*
 * Defines, changes or removes an ODBC data source through the installer's SQLConfigDataSource. The
 * constructor picks the driver and its library from the driver name. PrepareAttributes builds a
 * block of keyword=value pairs, each ending in NUL, with a closing NUL. Configure checks each
 * value and passes the block with the request that Add, Update or Remove set. The installer's
 * answer is kept in m_result, which is 0 on any refusal.
 */
#include "common/sql_data_source.h"

#include <odbcinst.h>

#include <algorithm>
#include <cctype>

#include "common/prompt.h"
#include "kx/text.h"
#include "platform/sql/driver_setup.h"

namespace kx {

namespace {

using kx::text::lower;

// "Empty" is no characters or blanks only.
bool isEmpty(std::string_view s) {
  // Only the space counts as a blank, so a value holding a tab is not empty.
  return std::all_of(s.begin(), s.end(), [](char c) { return c == ' '; });
}

// "DSN=" and "A" append "DSN=A\0". The block's final NUL is added by PrepareAttributes.
void add(std::string& block, std::string_view keyword, std::string_view value) {
  block.append(keyword);
  block.append(value);
  block += '\0';
}

}  // namespace

// The third argument is ignored. The driver name is matched case-insensitively: "my ACCDB thing"
// gets the accdb driver and "anything .MDB" gets the mdb one. Any other name is kept as given,
// with no library assigned.
SQLDataSource::SQLDataSource(std::string dsn, std::string dbq, int, std::string driver)
    : m_dsn(std::move(dsn)), m_dbq(std::move(dbq)) {
  const std::string chosen = lower(driver);
  // The newer driver's name holds "mdb" as well: "accdb" is tested first.
  if (chosen.find("accdb") != std::string::npos) {
    m_driver = kAccessDriverAccdb;
    m_driverDll = "ACEODBC.DLL";
  } else if (chosen.find("mdb") != std::string::npos) {
    m_driver = kAccessDriver;
    m_driverDll = "ODBCJT32.DLL";
  } else {
    m_driver = std::move(driver);
  }
}

bool SQLDataSource::PrepareAttributes() {
  // The pairs are built in a local string in a fixed order. A blank DSN returns before the
  // assignment, which leaves m_attributes as it was.
  std::string block;
  if (!isEmpty(m_server)) add(block, "SERVER=", m_server);
  if (isEmpty(m_dsn)) {
    infoBox("SQLDataSource Object Error", "DSN value has not been supplied!");
    return false;
  }
  add(block, "DSN=", m_dsn);
  // The password is written only with a user, and then even when it is empty, as "PWD=".
  if (!isEmpty(m_userId)) {
    add(block, "UID=", m_userId);
    add(block, "PWD=", m_password);
  }
  if (!isEmpty(m_description)) add(block, "DESCRIPTION=", m_description);
  if (!isEmpty(m_dbq)) add(block, "DBQ=", m_dbq);
  if (!isEmpty(m_fileType)) add(block, "FIL=", m_fileType);
  if (!isEmpty(m_defaultDirectory)) add(block, "DEFAULTDIR=", m_defaultDirectory);
  if (!isEmpty(m_driverDll)) add(block, "DRIVER=", m_driverDll);
  if (!isEmpty(m_jetIniFile)) add(block, "JETINIPATH=", m_jetIniFile);
  // The logicals are tri-state: a value of 2 or more writes nothing, while 0 and 1 write "0" and
  // "1".
  if (m_readOnly < 2) add(block, "READONLY=", m_readOnly ? "1" : "0");
  if (m_exclusive < 2) add(block, "EXCLUSIVE=", m_exclusive ? "1" : "0");
  if (!isEmpty(CNMAXBUFFER)) add(block, "MAXBUFFERSIZE=", CNMAXBUFFER);
  if (!isEmpty(CNTHREADS)) add(block, "THREADS=", CNTHREADS);
  // The second NUL ends the block, so a block holding only a DSN reads "DSN=A\0\0".
  block += '\0';
  m_attributes = std::move(block);
  return true;
}

bool SQLDataSource::Configure() {
  if (!PrepareAttributes()) {
    m_result = 0;
    return false;
  }
  // A NUL or a line break inside a value would add attributes or lines of
  // its own to the definition: such a block never reaches the installer.
  const auto bad = [](std::string_view v) {
    // Any control character, including tab and DEL, refuses the whole request with result 0 and
    // shows no box.
    return std::any_of(v.begin(), v.end(), [](unsigned char c) { return c < 0x20 || c == 0x7f; });
  };
  for (const std::string* v : {&m_dsn, &m_dbq, &m_server, &m_description, &m_userId, &m_password, &m_fileType,
                               &m_defaultDirectory, &m_driverDll, &m_jetIniFile, &CNMAXBUFFER, &CNTHREADS}) {
    if (bad(*v)) {
      m_result = 0;
      return false;
    }
  }
  // The Access driver names stand for the configured driver entry.
  const std::string driver = sql::installerDriverFor(m_driver);
  try {
    // Only the SQLite entry is registered on demand. A SetupError there ends the request with
    // result 0.
    if (driver == sql::kSqliteDriverEntry) sql::ensureDriverRegistered();
  } catch (const sql::SetupError&) {
    m_result = 0;
    return false;
  }
  // The installer answers nonzero on success, and that answer becomes Result.
  m_result = SQLConfigDataSource(static_cast<HWND>(m_parentWindow), static_cast<WORD>(m_request),
                                 driver.c_str(), m_attributes.c_str());
  return m_result != 0;
}

bool SQLDataSource::Remove() {
  // Each of the three sets the request kind before configuring, and the kind stays set for later
  // Configure calls.
  m_request = ODBC_REMOVE_DSN;
  return Configure();
}

bool SQLDataSource::Update() {
  m_request = ODBC_CONFIG_DSN;
  return Configure();
}

bool SQLDataSource::Add() {
  m_request = ODBC_ADD_DSN;
  return Configure();
}

}  // namespace kx
