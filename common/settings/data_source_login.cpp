/*
 * Reads a user ID and a password for a data source from one INI section, under keys made of the
 * prefix plus "UserID" or "Password". A value that is absent, empty or made only of blanks and
 * tabs gives the default: "Admin" for the user and empty for the password. kxSoftLogin does this
 * for the Global section of kx_soft.ini in the Windows directory.
 */
#include "common/data_source_login.h"

#include "common/ini_file_spec.h"

namespace kx {

namespace {

constexpr std::string_view kDefaultUser = "Admin";

std::string valueOr(IniFileSpec& settings, std::string_view section, const std::string& key,
                    std::string_view def) {
  // Some settings classes hand back a blank value as it is: blank is absent.
  std::string value = settings.GetString(section, key, def);
  // For example, "TargetUserID=   " read raw comes back as three blanks; no character here is
  // anything but a blank, so the result is "Admin".
  if (value.find_first_not_of(" \t") == std::string::npos) return std::string(def);
  return value;
}

}  // namespace

DataSourceLogin dataSourceLogin(IniFileSpec& settings, std::string_view section, std::string_view prefix) {
  const std::string base(prefix);
  return {valueOr(settings, section, base + "UserID", kDefaultUser),
          valueOr(settings, section, base + "Password", "")};
}

DataSourceLogin kxSoftLogin(std::string_view prefix) {
  IniFileSpec settings(WinDir() + "\\kx_soft.ini");
  return dataSourceLogin(settings, "Global", prefix);
}

}  // namespace kx
