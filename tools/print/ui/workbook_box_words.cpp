/*
 * Builds the texts the workbook export shows: which worksheets were written, which rows were left
 * out or changed, and how an export that ended early left the file at the chosen name. fileAtName
 * records what is at a name, taken once before the export and once after. leftAtName compares the
 * two records with the identity of the file the export made, to choose among endedWrittenNote,
 * endedAsBeforeText and endedUnknownText. The file error texts turn an errno into the box's words
 * and, where one exists, a way on.
 */
#include "workbook_box_words.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "tools/exporter_files.h"

namespace kx {

namespace {

// The first lines of a list for a box, and how many more there are.
std::string firstLines(const std::vector<std::string>& lines) {
  constexpr std::size_t kShown = 10;
  std::string text;
  // At most ten lines are shown, each on its own line. Thirteen lines give ten, then "... and 3
  // more.". No lines give an empty string.
  for (std::size_t i = 0; i < lines.size() && i < kShown; ++i) text += "\n" + lines[i];
  if (lines.size() > kShown) text += "\n... and " + std::to_string(lines.size() - kShown) + " more.";
  return text;
}

}  // namespace

std::string worksheetsWritten(bool insert, const std::vector<std::string>& sheets, const std::string& path) {
  std::string names;
  // Each name is put in brackets, so {"A", "B"} gives "[A], [B]".
  for (const std::string& sheet : sheets) names += (names.empty() ? "[" : ", [") + sheet + "]";
  if (sheets.size() == 1)
    return insert ? "A new worksheet named " + names + " has been added\nto the existing file: " + path
                  : "A worksheet named " + names + " has been created\nin the new file: " + path;
  // More than one worksheet means the list's rows overflowed one sheet, so the text says so.
  return (insert ? "New worksheets named " + names + " have been added\nto the existing file: "
                 : "Worksheets named " + names + " have been created\nin the new file: ") +
         path +
         "\nThe list has more rows than one worksheet holds: they go on from each worksheet to the next.";
}

std::string incompleteText(const ExporterResult& result) {
  return "The export is incomplete: the workbook does not hold the whole list." + firstLines(result.leftOut);
}

std::string changedText(const std::vector<std::string>& changed) {
  return "Some values are written changed: a worksheet cell holds no line break, a workbook only text "
         "that XML holds, and a number cell no whole number beyond 2^53 exactly." +
         firstLines(changed);
}

FileAtName fileAtName(const std::filesystem::path& name) {
  struct stat info {};
  // When stat fails, for example because nothing is at the name, the result is a value-initialized
  // FileAtName.
  if (::stat(name.c_str(), &info) != 0) return {};
  // The status joins the owner's uid and the change time in seconds and nanoseconds, so a change
  // to the same file alters it. `own` tells whether the effective user owns the file.
  return {fileIdentity(info),
          std::to_string(info.st_uid) + ":" + std::to_string(info.st_ctim.tv_sec) + "." +
              std::to_string(info.st_ctim.tv_nsec),
          info.st_uid == ::geteuid()};
}

LeftAtName leftAtName(const FileAtName& before, const std::string& made, const FileAtName& now) {
  // The file counts as written only when the export reported the identity of what it made, that
  // identity is at the name now, and the user owns it.
  if (!made.empty() && now.identity == made && now.own) return LeftAtName::Written;
  // The file is as before only when identity and status are both unchanged. Any other difference
  // leaves the outcome unknown.
  return now.identity == before.identity && now.status == before.status ? LeftAtName::AsBefore
                                                                        : LeftAtName::Unknown;
}

namespace {

std::string howEnded(int status, const std::string& script) {
  return "(exit status " + std::to_string(status) + ", script " + script + ")";
}

}  // namespace

std::string endedWrittenNote(int status, const std::string& script) {
  return "The exporting process ended before it said it was done " + howEnded(status, script) +
         ", but the file at that name is the workbook it wrote, whole: the list is in it. Do not export the "
         "list into it again, or its rows will be in it twice.";
}

std::string endedAsBeforeText(const std::string& table, const std::string& path, bool wasFile, int status,
                              const std::string& script) {
  return "The exporting process ended before it wrote the worksheet [" + table + "] into the file: " + path +
         "\n" + howEnded(status, script) + "\n" +
         (wasFile ? "That file is as it was before the export" : "No file is at that name") +
         ": export the list again to write it.";
}

std::string endedUnknownText(const std::string& table, const std::string& path, int status,
                             const std::string& script) {
  return "The exporting process ended without saying whether it wrote the worksheet [" + table +
         "] into the file: " + path + "\n" + howEnded(status, script) +
         "\nWhat is at that name was changed while the export ran, so whether the worksheet is in it cannot "
         "be told here. Open the file and look for the worksheet [" +
         table + "] before you export the list again, or its rows may be in it twice.";
}

std::string fileErrorText(int error) {
  if (error == ENOSPC) return "its disk is full";
  if (error == EDQUOT) return "your share of its disk (your quota) is used up";
  // The system's words in the box's language, whatever the user's.
  const char* described = ::strerrordesc_np(error);
  // When no description is known, the text gives the error's number.
  return described ? described : "error " + std::to_string(error);
}

std::string fileErrorWayOn(int error) {
  // Only a full disk or a used-up quota has a way on, and any other error gets an empty string.
  return error == ENOSPC || error == EDQUOT ? "Free space on that disk and export again." : std::string();
}

}  // namespace kx
