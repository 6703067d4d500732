// The driver-setup library of the project's SQLite driver entry. The driver
// manager's installer loads it (the entry's Setup=) and calls ConfigDSN to add,
// reconfigure or remove a data source; no dialog is ever shown.
#include <odbcinst.h>

#include <string>

#include "platform/sql/dsn_attributes.h"

namespace {

constexpr const char* kOdbcIni = "odbc.ini";

std::string copyBlock(const char* attributes) {
  // The block ends with an empty entry (a double NUL).
  std::string block;
  if (!attributes) return block;
  const char* p = attributes;
  while (*p) {
    std::string entry(p);
    block += entry;
    block += '\0';
    p += entry.size() + 1;
  }
  return block;
}

bool dataSourceExists(const std::string& name) {
  char buf[512] = {};
  // Listing the keys of the section: empty when the section is missing.
  int n = SQLGetPrivateProfileString(name.c_str(), nullptr, "", buf, sizeof buf, kOdbcIni);
  return n > 0 && buf[0] != '\0';
}

BOOL fail(DWORD code, const std::string& text) {
  SQLPostInstallerError(code, text.c_str());
  return false;
}

bool writeEntries(const kx::sql::DsnDefinition& def) {
  for (const auto& [key, value] : def.entries)
    if (!SQLWritePrivateProfileString(def.name.c_str(), key.c_str(), value.c_str(), kOdbcIni)) return false;
  return true;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) BOOL INSTAPI ConfigDSN(HWND, WORD request, LPCSTR driver,
                                                                         LPCSTR attributes) {
  std::string error;
  const auto def = kx::sql::mapDsnAttributes(kx::sql::parseAttributeBlock(copyBlock(attributes)), error);
  if (!def) return fail(ODBC_ERROR_INVALID_KEYWORD_VALUE, error);

  switch (request) {
    case ODBC_ADD_DSN:
      if (!driver || !*driver) return fail(ODBC_ERROR_INVALID_NAME, "no driver named");
      // Writes the section anew (an existing one of that name is replaced)
      // with the entry's own driver; the Access DRIVER= attribute is not used.
      if (!SQLWriteDSNToIni(def->name.c_str(), driver))
        return fail(ODBC_ERROR_REQUEST_FAILED, "cannot write data source " + def->name);
      if (!writeEntries(*def))
        return fail(ODBC_ERROR_REQUEST_FAILED, "cannot write data source " + def->name);
      return true;
    case ODBC_CONFIG_DSN:
      if (!dataSourceExists(def->name))
        return fail(ODBC_ERROR_INVALID_DSN, "data source " + def->name + " does not exist");
      if (!writeEntries(*def))
        return fail(ODBC_ERROR_REQUEST_FAILED, "cannot write data source " + def->name);
      return true;
    case ODBC_REMOVE_DSN:
      if (!dataSourceExists(def->name))
        return fail(ODBC_ERROR_INVALID_DSN, "data source " + def->name + " does not exist");
      // Deleting the section through the profile writer also drops the
      // installer's cached reads of it, so the removal is seen at once.
      if (!SQLRemoveDSNFromIni(def->name.c_str()) ||
          !SQLWritePrivateProfileString(def->name.c_str(), nullptr, nullptr, kOdbcIni))
        return fail(ODBC_ERROR_REQUEST_FAILED, "cannot remove data source " + def->name);
      return true;
    default:
      return fail(ODBC_ERROR_INVALID_REQUEST_TYPE, "unknown request " + std::to_string(request));
  }
}
