#include "table_box_words.h"

#include <cerrno>

#include "text_helpers.h"

namespace kx {

namespace {

// The signs a database table's name cannot hold, which the table export
// names when a list's name holds one.
constexpr const char* kSignsNoTableNameHolds = "[]";

}  // namespace

std::string tableNameRefusal(const std::string& listName) {
  const std::size_t at = listName.find_first_of(kSignsNoTableNameHolds);
  if (at == std::string::npos) return {};
  return "The list name \"" + listName + "\" holds the sign \"" + listName.substr(at, 1) +
         "\", which a database table's name cannot hold, so the list cannot be exported to a table under "
         "that name.\n\nPlease give the list a name without it.";
}

std::string missingColumnsText(const FieldList& missing) {
  std::string names;
  for (std::size_t i = 0; i < missing.size(); ++i) names += (i ? ", " : "") + upper(trim(missing[i]));
  return std::string(missing.size() == 1 ? "The column " : "The columns ") + names +
         " of the list cannot be exported to a database table: no item of the list's query gives " +
         (missing.size() == 1 ? "it" : "them") + ". Nothing was exported.";
}

std::string noRoomForLock(const std::filesystem::path& file, const std::filesystem::path& lock, int error,
                          const std::string& wayOn) {
  // The system's own words for the error are in the user's language: the
  // box says the cause in its own.
  return "The export's lock " + lock.string() + " cannot be made beside the database " + file.string() +
         ": " +
         (error == EDQUOT ? "your quota on the disk that holds that folder is used up"
                          : "the disk that holds that folder is full") +
         ", so nothing was written.\n\n" + wayOn;
}

}  // namespace kx
