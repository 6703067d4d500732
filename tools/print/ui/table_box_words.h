#pragma once
// What the table export's boxes say where it refuses a list or a file: the
// causes in the box's own words, each with its way on.

#include <filesystem>
#include <string>

#include "file_replace.h"
#include "tools/table_formatting.h"

namespace kx {

// The ways on from a refusal of what is at the chosen name: the file there
// now is asked about, or made anew where none is; or another file is chosen.
inline constexpr const char* kAskAgain =
    "\n\nExport again to be asked about the file that is at that name now.";
inline constexpr const char* kMakeAgain =
    "\n\nExport again to make a new database at that name, or to be asked about a file put there since.";
inline constexpr const char* kChooseAnother = "\n\nExport again and choose another file.";
inline constexpr const char* kChooseYourOwn = "\n\nExport again and choose a file in a folder of your own.";

// Why a list's name cannot name an exported table, or empty when it can.
std::string tableNameRefusal(const std::string& listName);

// Why a list whose columns the select-into query cannot all give is not
// exported.
std::string missingColumnsText(const FieldList& missing);

// Why the lock of the database `file` was not taken, in the box's own
// words (the system's are in the user's language), with the way on.
std::string lockRefusal(const std::filesystem::path& file, const exporter::FileLock& lock);

}  // namespace kx
