#include "platform/sql/driver_setup.h"

#include <fcntl.h>
#include <odbcinst.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "kx/text.h"
#include "kx_sql_build_config.h"
#include "platform/win/profile.h"
#include "shipped_files.h"

namespace kx::sql {

namespace {

constexpr const char* kOdbcInstIni = "odbcinst.ini";
constexpr const char* kOdbcIni = "odbc.ini";

// Reads a value from the file itself. The installer keeps reads for a while
// in a cache keyed by the file's short name, which outlives a change of
// ODBCSYSINI/ODBCINI in the same process; a default no earlier read used
// keeps this read out of it.
std::string profileString(const std::string& section, const char* key, const char* file) {
  static std::atomic<unsigned> reads{0};
  const std::string unset = "\x01kx-unset-" + std::to_string(++reads);
  char buf[4096] = {};
  SQLGetPrivateProfileString(section.c_str(), key, unset.c_str(), buf, sizeof buf, file);
  return unset == buf ? std::string() : std::string(buf);
}

using kx::text::lower;

}  // namespace

std::string lastInstallerError() {
  DWORD code = 0;
  char msg[SQL_MAX_MESSAGE_LENGTH] = {};
  WORD len = 0;
  std::string out;
  for (WORD i = 1; i <= 8; ++i) {
    if (SQLInstallerError(i, &code, msg, sizeof msg, &len) != SQL_SUCCESS) break;
    if (!out.empty()) out += "; ";
    out += msg;
  }
  return out;
}

std::filesystem::path driverEntriesFile() {
  const char* folder = std::getenv("ODBCSYSINI");
  return std::filesystem::path(folder && *folder ? folder : "/etc") / kOdbcInstIni;
}

std::filesystem::path dataSourcesFile() {
  if (const char* file = std::getenv("ODBCINI"); file && *file) return file;
  // The driver manager takes the home folder of the account, not $HOME.
  const passwd* account = ::getpwuid(::getuid());
  return std::filesystem::path(account && account->pw_dir ? account->pw_dir : "/home") / ".odbc.ini";
}

std::string whyNotWritable(const std::filesystem::path& file) {
  // Opened for appending, never truncated; a named pipe without a reader
  // does not hold the open.
  const int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd >= 0) {
    ::close(fd);
    return {};
  }
  int error = errno;
  if (error == ENOENT) {
    const std::filesystem::path folder = file.has_parent_path() ? file.parent_path() : ".";
    struct stat status {};
    if (::stat(folder.c_str(), &status) != 0)
      error = errno;
    else if (!S_ISDIR(status.st_mode))
      error = ENOTDIR;
    else if (::access(folder.c_str(), W_OK | X_OK) != 0)
      error = errno;
    else
      return {};
  }
  return std::strerror(error);
}

void ensureDriverRegistered() {
  const std::string entry = kSqliteDriverEntry;
  if (profileString(entry, "Driver", kOdbcInstIni) == kSqliteDriverPath &&
      profileString(entry, "Setup", kOdbcInstIni) == setupLibraryPath())
    return;
  const std::pair<const char*, const char*> keys[] = {
      {"Description", "SQLite3 ODBC driver with the project's data-source setup"},
      {"Driver", kSqliteDriverPath},
      {"Setup", setupLibraryPath().c_str()},
  };
  for (const auto& [key, value] : keys) {
    if (SQLWritePrivateProfileString(entry.c_str(), key, value, kOdbcInstIni)) continue;
    // The installer says only that the request failed: the file tells why.
    const std::string installer = lastInstallerError();
    const std::string why = whyNotWritable(driverEntriesFile());
    throw SetupError("cannot write the driver entry \"" + entry +
                     "\" into odbcinst.ini: " + (why.empty() ? installer : why));
  }
}

std::string accessDriverEntry() {
  return kx::win::getProfileString(kAccessDriverSection, kAccessDriverKey, kSqliteDriverEntry,
                                   kAccessDriverFile);
}

std::string installerDriverFor(std::string_view driverName) {
  if (lower(driverName).find("microsoft access driver") != std::string::npos) return accessDriverEntry();
  return std::string(driverName);
}

void registerSqliteDataSource(const std::string& dsn, const std::string& file, bool readOnly) {
  ensureDriverRegistered();
  std::string block;
  for (const std::string& a :
       {"DSN=" + dsn, "DBQ=" + file, std::string("READONLY=") + (readOnly ? "1" : "0")}) {
    block += a;
    block += '\0';
  }
  block += '\0';
  if (!SQLConfigDataSource(nullptr, ODBC_ADD_DSN, kSqliteDriverEntry, block.c_str()))
    throw SetupError("cannot register data source " + dsn + ": " + lastInstallerError());
}

bool dataSourceExists(const std::string& dsn) {
  // Without a key, the profile reader lists the section's keys: nothing when
  // the section is missing.
  char buf[512] = {};
  const int n = SQLGetPrivateProfileString(dsn.c_str(), nullptr, "", buf, sizeof buf, kOdbcIni);
  return n > 0 && buf[0] != '\0';
}

std::optional<std::string> dataSourceDatabase(const std::string& dsn) {
  if (profileString(dsn, "Driver", kOdbcIni).empty()) return std::nullopt;
  return profileString(dsn, "Database", kOdbcIni);
}

bool dataSourceReadOnly(const std::string& dsn) { return profileString(dsn, "ReadOnly", kOdbcIni) == "1"; }

}  // namespace kx::sql
