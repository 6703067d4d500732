#pragma once
// Typed access to the system's INI files.
//
// Each call goes to the file through the profile engine; nothing is cached,
// so a value written is seen by the next read through any object or function.
// A missing file, section or key reads as the default (texts), 0 (numbers),
// the default or false (logicals) and an empty list (sections). Logicals are
// stored as "Yes" and "No"; only "YES" in any case reads as true.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/file_spec.h"

namespace kx {

using IniSection = std::vector<std::pair<std::string, std::string>>;  // {key, value} in file order

class IniFileSpec : public FileSpec {
 public:
  // Locates the file: the name as given; when it is not found there, the
  // same file name in the Windows directory. A file found nowhere refers to
  // the Windows directory, where Create or the first write makes it.
  explicit IniFileSpec(std::string_view fileName);

  IniFileSpec& DeleteEntry(std::string_view section, std::string_view key);
  IniFileSpec& DeleteSection(std::string_view section);
  // Every key of the section with its value (read as GetString reads it).
  virtual IniSection GetSection(std::string_view section);
  std::string GetStringUpper(std::string_view section, std::string_view key, std::string_view def);
  // Writes the number as plain decimal digits; returns the number.
  std::int64_t WriteInt(std::string_view section, std::string_view key, std::int64_t number);
  // Writes the value; returns it.
  std::string WriteString(std::string_view section, std::string_view key, std::string_view value);
  // The key's integer value as an unsigned 32-bit number (never negative:
  // "-1" reads as 4294967295); 0 when absent.
  virtual std::int64_t GetInt(std::string_view section, std::string_view key);
  // The key's value without trailing blanks; the default (without trailing
  // blanks) when the key is absent, empty or blank.
  virtual std::string GetString(std::string_view section, std::string_view key, std::string_view def = {});
  // Creates the file empty (an existing file is emptied); does nothing for WIN.INI.
  IniFileSpec& Create();
  // True exactly when the value is "YES" in any case; the default when the
  // value is absent or blank.
  bool getLogical(std::string_view section, std::string_view key, bool def = false);
  // Writes the value; a missing section or key is "Unknown", a missing value
  // the empty text.
  IniFileSpec& write(std::optional<std::string_view> section = std::nullopt,
                     std::optional<std::string_view> key = std::nullopt,
                     std::optional<std::string_view> value = std::nullopt);
  // Writes "Yes" or "No"; returns what WriteString returns.
  std::string writeLogical(std::string_view section, std::string_view key, bool value);

  // Whether the last write or delete through this object reached the file
  // (a read-only file or a missing folder makes it fail).
  bool LastWriteOk() const { return m_lastWriteOk; }

 protected:
  // The file as the profile engine is given it.
  std::string ProfileName() const;
  void Written(bool ok) { m_lastWriteOk = ok; }

 private:
  bool m_lastWriteOk = true;
};

// The system INI file, WIN.INI in the Windows directory.
class WinIniFileSpec : public IniFileSpec {
 public:
  WinIniFileSpec();

  // The value as the profile engine reads it, without the default handling
  // of IniFileSpec: empty when absent.
  // (GetSection reads each value this way as well.)
  std::string GetString(std::string_view section, std::string_view key, std::string_view def = {}) override;
};

// The Windows directory (no trailing separator).
std::string WinDir();
// One value of a named INI file, read as IniFileSpec::GetString reads it; a
// bare file name such as "KX_SOFT.INI" lies in the Windows directory.
std::string GetQuickProfileString(std::string_view file, std::string_view section, std::string_view key,
                                  std::string_view def = {});
// The key's integer value as a 32-bit integer; the default when the key is absent.
std::int32_t GetQuickProfileInt(std::string_view file, std::string_view section, std::string_view key,
                                std::int32_t def = 0);
// The path of the query product's INI file, from "KX_SOFT.INI".
std::string GetININame();

}  // namespace kx
