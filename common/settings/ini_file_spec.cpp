/*
 * Reads and writes INI entries through the platform profile functions. The constructor finds the
 * file as given, otherwise places it in the Windows directory. Reads go through readText, which
 * turns absent, empty or blank values into the default and strips trailing blanks. Each write
 * reports success through Written, which LastWriteOk reflects afterwards. WinIniFileSpec overrides
 * GetString to return the stored value as it stands. The free functions read a named file without
 * building an object.
 */
#include "common/ini_file_spec.h"

#include <algorithm>
#include <cctype>
#include <fstream>

#include "kx/text.h"
#include "platform/win/paths.h"
#include "platform/win/profile.h"

namespace kx {

namespace {

constexpr std::string_view kUnknown = "Unknown";

std::string withoutTrailingBlanks(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

bool isBlankText(std::string_view text) { return text.find_first_not_of(' ') == std::string_view::npos; }

using kx::text::upper;

// Read as GetString reads: absent, empty or blank gives the default; trailing
// blanks come off the result.
std::string readText(std::string_view section, std::string_view key, std::string_view def,
                     std::string_view file) {
  // A single blank is passed as the platform default, so an absent key reads as blank and takes
  // the same path as an empty or blank value.
  const std::string read = win::getProfileString(section, key, " ", file);
  // The default is trimmed too, so "dflt  " comes back as "dflt".
  return withoutTrailingBlanks(isBlankText(read) ? std::string(def) : read);
}

}  // namespace

// The first Find looks at the path as given, which for a bare name means the current folder. Only
// after that is the drive dropped and the Windows directory used as the folder.
IniFileSpec::IniFileSpec(std::string_view fileName) : FileSpec(fileName) {
  if (Find()) return;
  SetDrive({});
  SetPath(WinDir());
  if (Find()) return;
  // Found nowhere: the object keeps the Windows directory as the file's place.
}

std::string IniFileSpec::ProfileName() const {
  // A name without a folder would be taken for one in the Windows directory;
  // the object means the file in the current folder then.
  if (Drive().empty() && Path().empty()) return "./" + FullPath();
  return FullPath();
}

IniFileSpec& IniFileSpec::DeleteEntry(std::string_view section, std::string_view key) {
  Written(win::writeProfileString(section, key, std::nullopt, ProfileName()));
  return *this;
}

IniFileSpec& IniFileSpec::DeleteSection(std::string_view section) {
  Written(win::writeProfileString(section, std::nullopt, std::nullopt, ProfileName()));
  return *this;
}

IniSection IniFileSpec::GetSection(std::string_view section) {
  IniSection result;
  for (const auto& key : win::getProfileKeys(section, ProfileName()))
    result.emplace_back(key, GetString(section, key));
  return result;
}

std::string IniFileSpec::GetStringUpper(std::string_view section, std::string_view key,
                                        std::string_view def) {
  // Trimming and the default come first; then the result is uppercased, so "abc " gives "ABC".
  return upper(GetString(section, key, def));
}

// The number is returned whether or not the write succeeded; only LastWriteOk shows a failure.
std::int64_t IniFileSpec::WriteInt(std::string_view section, std::string_view key, std::int64_t number) {
  Written(win::writeProfileString(section, key, std::to_string(number), ProfileName()));
  return number;
}

std::string IniFileSpec::WriteString(std::string_view section, std::string_view key, std::string_view value) {
  Written(win::writeProfileString(section, key, value, ProfileName()));
  return std::string(value);
}

std::int64_t IniFileSpec::GetInt(std::string_view section, std::string_view key) {
  // The default is 0. A stored -1 comes back as 4294967295, as the tests expect.
  return win::getProfileInt(section, key, 0, ProfileName());
}

std::string IniFileSpec::GetString(std::string_view section, std::string_view key, std::string_view def) {
  return readText(section, key, def, ProfileName());
}

IniFileSpec& IniFileSpec::Create() {
  // A file whose name without extension is WIN, in any case, is never created or emptied.
  if (upper(FileName()) == "WIN") return *this;
  // trunc empties a file that already exists.
  std::ofstream file(LocalPath(), std::ios::binary | std::ios::trunc);
  Written(static_cast<bool>(file));
  return *this;
}

bool IniFileSpec::getLogical(std::string_view section, std::string_view key, bool def) {
  const std::string text = GetString(section, key);
  // An empty text, meaning absent or blank with an empty default, gives def. Otherwise only "YES"
  // in any case is true, so "Y", "1" and "true" all read false.
  if (text.empty()) return def;
  return upper(text) == "YES";
}

IniFileSpec& IniFileSpec::write(std::optional<std::string_view> section, std::optional<std::string_view> key,
                                std::optional<std::string_view> value) {
  // An absent section or key is written under "Unknown", and an absent value is written empty.
  WriteString(section.value_or(kUnknown), key.value_or(kUnknown), value.value_or(std::string_view()));
  return *this;
}

std::string IniFileSpec::writeLogical(std::string_view section, std::string_view key, bool value) {
  return WriteString(section, key, value ? "Yes" : "No");
}

WinIniFileSpec::WinIniFileSpec() : IniFileSpec(WinDir() + "/" + std::string(win::kSystemProfile)) {}

// The default is ignored: an absent key gives an empty string, and nothing is trimmed.
std::string WinIniFileSpec::GetString(std::string_view section, std::string_view key, std::string_view) {
  return win::readProfileValue(section, key, ProfileName()).value_or(std::string());
}

std::string WinDir() { return win::windowsDirectory(); }

std::string GetQuickProfileString(std::string_view file, std::string_view section, std::string_view key,
                                  std::string_view def) {
  return readText(section, key, def, file);
}

std::int32_t GetQuickProfileInt(std::string_view file, std::string_view section, std::string_view key,
                                std::int32_t def) {
  // Narrowing to 32 bits turns the 4294967295 that GetInt gives for -1 back into -1.
  return static_cast<std::int32_t>(win::getProfileInt(section, key, def, file));
}

std::string GetININame() {
  // The fixed path is used when the key is absent or blank.
  return GetQuickProfileString("KX_SOFT.INI", "TELVARIS6.0", "INIname",
                               "c:\\kx_soft\\telvaris\\telvaris.ini");
}

}  // namespace kx
