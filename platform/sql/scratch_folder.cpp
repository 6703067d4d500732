#include "platform/sql/scratch_folder.h"

#include <sqlite3.h>

#include <cstdlib>

#include "platform/sql/odbc.h"

namespace kx::sql {

namespace {

const char* setVariable(const char* name) {
  const char* value = std::getenv(name);
  return value && *value ? value : nullptr;
}

}  // namespace

std::string scratchFolder() {
  if (const char* folder = setVariable("SQLITE_TMPDIR")) return folder;
  if (const char* folder = setVariable("TMPDIR")) return folder;
  return "/tmp";
}

std::string scratchFolderVariable() {
  if (setVariable("SQLITE_TMPDIR")) return "SQLITE_TMPDIR";
  if (setVariable("TMPDIR")) return "TMPDIR";
  return {};
}

std::string scratchFolderDescribed() {
  const std::string variable = scratchFolderVariable();
  return escapeControls(scratchFolder()) +
         (variable.empty() ? " (neither SQLITE_TMPDIR nor TMPDIR is set)" : " that " + variable + " names");
}

std::string scratchFolderToPoint() {
  const std::string variable = scratchFolderVariable();
  return variable.empty() ? "TMPDIR" : variable;
}

std::uintmax_t scratchRoomNeeded(std::uintmax_t sourceSize) { return sourceSize / 8 + (sourceSize % 8 != 0); }

bool keepTemporaryFilesInScratchFolder() {
  // The engine reads this name for every temporary file it makes, before
  // SQLITE_TMPDIR and TMPDIR; the string stays the engine's for the life of
  // the process.
  char* folder = sqlite3_mprintf("%s", scratchFolder().c_str());
  if (!folder) return false;
  sqlite3_free(sqlite3_temp_directory);
  sqlite3_temp_directory = folder;
  return true;
}

}  // namespace kx::sql
