#include "platform/sql/dsn_attributes.h"

#include <algorithm>
#include <cctype>

#include "kx/text.h"
#include "platform/win/paths.h"
#include "shipped_files.h"

namespace kx::sql {

namespace {

using kx::text::upper;

bool isBlank(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](unsigned char c) { return c == ' ' || c == '\t'; });
}

using kx::text::trim;

// A key may not break out of its line or its section.
bool isBadKey(std::string_view key) {
  return key.empty() || hasControlCharacter(key) || key.find_first_of("=;[]") != std::string_view::npos;
}

}  // namespace

bool hasControlCharacter(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](unsigned char c) { return c < 0x20 || c == 0x7f; });
}

std::vector<DsnAttribute> parseAttributeBlock(std::string_view block) {
  std::vector<DsnAttribute> out;
  std::size_t pos = 0;
  while (pos < block.size() && block[pos] != '\0') {
    auto end = block.find('\0', pos);
    if (end == std::string_view::npos) end = block.size();
    std::string_view entry = block.substr(pos, end - pos);
    auto eq = entry.find('=');
    if (eq == std::string_view::npos)
      out.push_back({std::string(entry), {}});
    else
      out.push_back({std::string(entry.substr(0, eq)), std::string(entry.substr(eq + 1))});
    pos = end + 1;
  }
  return out;
}

std::optional<DsnDefinition> mapDsnAttributes(const std::vector<DsnAttribute>& attributes,
                                              std::string& error) {
  DsnDefinition def;
  std::optional<std::string> database, description, readOnly, timeout;
  for (const auto& a : attributes) {
    if (isBadKey(a.key)) {
      error = "invalid attribute name \"" + (hasControlCharacter(a.key) ? std::string("?") : a.key) + "\"";
      return std::nullopt;
    }
    if (hasControlCharacter(a.value)) {
      error = "attribute " + a.key + " holds a line break or another control character";
      return std::nullopt;
    }
    const std::string key = upper(trim(a.key));
    if (key == "DSN")
      def.name = trim(a.value);
    else if (key == "DBQ" || key == "DATABASE")
      database = a.value;
    else if (key == "DESCRIPTION")
      description = a.value;
    else if (key == "READONLY")
      readOnly = a.value;
    else if (key == "TIMEOUT")
      timeout = a.value;
    // UID, PWD, DRIVER, SERVER, FIL, DEFAULTDIR, JETINIPATH, EXCLUSIVE,
    // MAXBUFFERSIZE, THREADS: nothing for the SQLite driver.
  }
  if (def.name.empty() || isBlank(def.name)) {
    error = "no data-source name (DSN=) given";
    return std::nullopt;
  }
  if (def.name.find_first_of("[]") != std::string::npos) {
    error = "invalid data-source name \"" + def.name + "\"";
    return std::nullopt;
  }
  if (timeout &&
      !std::all_of(timeout->begin(), timeout->end(), [](unsigned char c) { return std::isdigit(c); }))
    timeout.reset();
  // A Windows path given for the file names the local file it maps to.
  if (database) def.entries.emplace_back("Database", kx::win::resolvePath(*database));
  if (description) def.entries.emplace_back("Description", *description);
  const bool isReadOnly = readOnly && trim(*readOnly) == "1";
  if (readOnly) def.entries.emplace_back("ReadOnly", isReadOnly ? "1" : "0");
  // The driver may step through a result row by row instead of buffering
  // all of it before the first row comes back: a source that is only read
  // does for every select, any other for the selects that ask for it.
  def.entries.emplace_back("StepAPI", "1");
  def.entries.emplace_back("NoCreat", "1");
  def.entries.emplace_back("Timeout",
                           timeout && !timeout->empty() ? *timeout : std::to_string(kDefaultLockTimeoutMs));
  if (!jetExtensionPath().empty()) def.entries.emplace_back("LoadExt", jetExtensionPath());
  return def;
}

}  // namespace kx::sql
