#pragma once
// The data-source attributes the installer hands to the driver-setup library,
// parsed, checked and mapped to the keys of the SQLite driver's odbc.ini
// section. Shared by the setup library and by the registration helper.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kx::sql {

// One "KEY=value" attribute in the order given.
struct DsnAttribute {
  std::string key;  // as written
  std::string value;
};

// Splits an attribute block: "KEY=value" entries, each ended by a NUL, the
// block ended by one more NUL. A block given as std::string keeps its NULs;
// the scan stops at the double NUL or at the end of the text.
std::vector<DsnAttribute> parseAttributeBlock(std::string_view block);

// What a data-source definition writes into odbc.ini.
struct DsnDefinition {
  std::string name;
  // Keys of the section in write order (Database, Description, ReadOnly,
  // NoCreat, Timeout, LoadExt). Credentials are never among them.
  std::vector<std::pair<std::string, std::string>> entries;
};

// Maps the attributes: DSN names the section; DBQ (or DATABASE) becomes
// Database (a Windows path resolved to the local file); DESCRIPTION, READONLY and TIMEOUT are kept; NoCreat=1
// is always written, Timeout always has a value, LoadExt names the Jet extension when it is built. UID, PWD,
// the Access DRIVER library and the other Access options mean nothing to the SQLite driver and are not
// written. Returns an error text in `error` (and no value) for a missing DSN or a value or key holding a line
// break or another control character.
std::optional<DsnDefinition> mapDsnAttributes(const std::vector<DsnAttribute>& attributes,
                                              std::string& error);

// True when the text holds a control character (line breaks included).
bool hasControlCharacter(std::string_view text);

// The lock wait written as Timeout= unless the attributes give one (ms).
inline constexpr int kDefaultLockTimeoutMs = 10000;

}  // namespace kx::sql
