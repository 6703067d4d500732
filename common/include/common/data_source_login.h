#pragma once
// The user name and password the system connects to its data sources with.
//
// The login is a setting, never a fixed value in code. Both keys fall back to
// the login the data sources are registered with: user "Admin", no password.
// The password is for the connect call only: it is never logged, shown or
// written into a data-source definition.

#include <string>
#include <string_view>

namespace kx {

class IniFileSpec;

struct DataSourceLogin {
  std::string userId;
  std::string password;
};

// The login held in the section under the keys <prefix>"UserID" and
// <prefix>"Password" (e.g. "Update", "Source" for SourceUserID and
// SourcePassword). A key that is absent, empty or blank gives the default.
DataSourceLogin dataSourceLogin(IniFileSpec& settings, std::string_view section, std::string_view prefix);

// The login of the system's own data sources that are kept in kx_soft.ini
// (Windows directory), section "Global", keys <prefix>"UserID" and
// <prefix>"Password" (e.g. "CD32").
DataSourceLogin kxSoftLogin(std::string_view prefix);

}  // namespace kx
