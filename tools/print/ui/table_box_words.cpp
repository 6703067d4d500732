/*
 * Builds the texts the table export shows when it refuses something: a list name holding a sign a
 * database table's name cannot hold, columns its query cannot give, or a lock beside the database
 * that could not be made. Each text gives the cause in the box's own words and ends with what the
 * user can do next. Each function only reads its arguments and returns a string. tableNameRefusal
 * returns an empty string when nothing is refused.
 */
#include "table_box_words.h"

#include <cerrno>
#include <cstring>

#include "text_helpers.h"

namespace kx {

namespace {

// The signs a database table's name cannot hold, which the table export
// names when a list's name holds one.
constexpr const char* kSignsNoTableNameHolds = "[]";

}  // namespace

std::string tableNameRefusal(const std::string& listName) {
  // Only the first such sign is named. For "Sales [2]" that sign is "[".
  const std::size_t at = listName.find_first_of(kSignsNoTableNameHolds);
  if (at == std::string::npos) return {};
  return "The list name \"" + listName + "\" holds the sign \"" + listName.substr(at, 1) +
         "\", which a database table's name cannot hold, so the list cannot be exported to a table under "
         "that name.\n\nPlease give the list a name without it.";
}

std::string missingColumnsText(const FieldList& missing) {
  std::string names;
  // Each name is trimmed and upper-cased, and the names are joined with commas, so {" id ",
  // "name"} gives "ID, NAME". The count picks singular or plural wording.
  for (std::size_t i = 0; i < missing.size(); ++i) names += (i ? ", " : "") + upper(trim(missing[i]));
  return std::string(missing.size() == 1 ? "The column " : "The columns ") + names +
         " of the list cannot be exported to a database table: no item of the list's query gives " +
         (missing.size() == 1 ? "it" : "them") + ". Nothing was exported.";
}

std::string lockRefusal(const std::filesystem::path& file, const exporter::FileLock& lock) {
  using Cause = exporter::FileLock::Cause;
  const std::string lockName = lock.path().string();
  // Pieces shared by the cases below: `cannot` opens the texts for a lock that could not be made,
  // and `isThere` opens those for a lock already there.
  const std::string cannot =
      "The export's lock " + lockName + " cannot be made beside the database " + file.string() + ": ";
  const std::string isThere =
      "The export's lock " + lockName + ", beside the database " + file.string() + ", is " + lock.found();
  const std::string nothing = ", so nothing was written.\n\n";
  const std::string elsewhere = "or choose a file in a folder of your own, and export again.";
  const int error = lock.systemError();
  switch (lock.cause()) {
    case Cause::InTheWay:
      return cannot + lock.found() + " is in the way at its name" + nothing + lock.wayOn();
    case Cause::NoRoom:
      // EDQUOT means the user's quota is used up. Any other error in this case is taken as a full
      // disk.
      return cannot +
             (error == EDQUOT ? "your quota on the disk that holds that folder is used up"
                              : "the disk that holds that folder is full") +
             nothing + lock.wayOn();
    case Cause::FolderShut:
      // EROFS means a read-only disk, where changing folder rights would not help, so the user is
      // sent to another disk instead.
      if (error == EROFS)
        return cannot + "the disk that holds that folder may only be read" + nothing +
               "Choose a file on a disk that may be written, and export again.";
      return cannot + "you may not make files in the folder " + lock.path().parent_path().string() + nothing +
             "Have the folder's owner let you make files in it, " + elsewhere;
    case Cause::LeftBehind:
      return isThere + ", left by an export that ended without letting it go, which you may not remove" +
             nothing + "Have its owner or the system's administrator remove it, " + elsewhere;
    case Cause::HoldersUnknown:
      return isThere +
             ", which you may not open, and whether an export holds it cannot be told (the system's table of "
             "locks, /proc/locks, cannot be read)" +
             nothing + "Once no export of that database runs, have its owner remove it, " + elsewhere;
    case Cause::None:
    case Cause::Other:
      // None, Other and any cause not listed fall through to the general text built from the error
      // number.
      break;
  }
  // strerrorname_np gives the symbolic name, such as "EACCES", or null for a number it does not
  // know. The text then falls back to the number, and to "no reason given" when the error is 0.
  const char* name = error != 0 ? ::strerrorname_np(error) : nullptr;
  return cannot + "the system refused it (" +
         (name         ? std::string(name)
          : error != 0 ? "error " + std::to_string(error)
                       : "no reason given") +
         ")" + nothing + "Export again; should the same be told, choose a file in another folder.";
}

}  // namespace kx
