#pragma once
// Registration of the project's SQLite driver entry and of data sources on it.
//
// The project ships its own odbcinst.ini entry for the SQLite3 ODBC driver
// whose Setup= is the project's driver-setup library, so that the driver
// manager's SQLConfigDataSource adds, reconfigures and removes data sources
// on it. Everything here works on the odbcinst.ini and odbc.ini that the
// driver manager uses (ODBCSYSINI and ODBCINI).

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace kx::sql {

class SetupError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The project's driver entry in odbcinst.ini.
inline constexpr const char* kSqliteDriverEntry = "KX SQLite3";

// The setting that names the driver entry meant by the Access driver names
// ("MicroSoft Access Driver (*.mdb)" and its *.accdb form): kx_soft.ini,
// section ODBC, key AccessDriver; absent or empty means kSqliteDriverEntry.
inline constexpr const char* kAccessDriverFile = "kx_soft.ini";
inline constexpr const char* kAccessDriverSection = "ODBC";
inline constexpr const char* kAccessDriverKey = "AccessDriver";

// Writes the project's driver entry (Driver= the SQLite3 ODBC driver, Setup=
// the project's setup library) into odbcinst.ini when it is missing or points
// elsewhere. Throws SetupError when it cannot be written, naming the file's
// cause where one is found (see whyNotWritable).
void ensureDriverRegistered();

// The files the driver manager keeps its definitions in: odbcinst.ini in
// the folder ODBCSYSINI names (/etc without it), and the user's data sources,
// the file ODBCINI names (.odbc.ini in the home folder without it).
std::filesystem::path driverEntriesFile();
std::filesystem::path dataSourcesFile();

// Why a definitions file cannot be written, as the system words it
// ("Permission denied", "Read-only file system", "No such file or
// directory" for a missing folder, ...); empty when nothing is found against
// writing it. A missing file is judged by its folder, where a write makes it.
// Nothing is written.
std::string whyNotWritable(const std::filesystem::path& file);

// The driver entry the installer is given for a driver name: the Access
// driver names map to the configured entry, every other name is kept.
std::string installerDriverFor(std::string_view driverName);
std::string accessDriverEntry();

// Adds (or replaces) a data source on the project's driver for a SQLite
// file. Goes through SQLConfigDataSource like every other registration.
// Throws SetupError with the installer's text on failure.
void registerSqliteDataSource(const std::string& dsn, const std::string& file, bool readOnly = false);

// The installer's last error message ("" when none).
std::string lastInstallerError();

// odbc.ini look-ups of a data source: whether its section holds any entry,
// its Database= and ReadOnly= values.
bool dataSourceExists(const std::string& dsn);
std::optional<std::string> dataSourceDatabase(const std::string& dsn);
bool dataSourceReadOnly(const std::string& dsn);

}  // namespace kx::sql
