#pragma once
// What the workbook export's closing box says of what the exporter wrote:
// the worksheets by the names the exporter gave them, a part of the list
// they do not hold, and the values written changed.

#include <filesystem>
#include <string>
#include <vector>

#include "tools/exporter_files.h"

namespace kx {

// The worksheets written, into a workbook added to (`insert`) or made.
std::string worksheetsWritten(bool insert, const std::vector<std::string>& sheets, const std::string& path);

// A part of the list the worksheets do not hold.
std::string incompleteText(const ExporterResult& result);

// The values written changed.
std::string changedText(const std::vector<std::string>& changed);

// The file at the workbook's name, as an exporter that ended without saying
// why is told by: which file it is (workbookIdentity), whether it is the
// user's own, and its owner with its last change of status, which no
// program may set back (as the last change of its content may be); all
// empty for none.
struct FileAtName {
  std::string identity;
  std::string status;
  bool own = false;
};
FileAtName fileAtName(const std::filesystem::path& name);

// What an exporter ended by a signal (killed) without saying why left at the
// workbook's name, told by the file there: `before` as the exporter
// started, `made` the workbook it wrote (its result's identity), `now` once
// it ended. Only a file of the user's own is the workbook the exporter
// wrote, and only the file there before, its status unchanged, is that
// file: another user's file that bears the same identity (an inode handed
// out again, its size and time set) is neither.
enum class LeftAtName {
  Written,   // the workbook it wrote is there, with its worksheets
  AsBefore,  // the file there is the one there before, unchanged (or still none)
  Unknown,   // another file, or the file changed: what it holds cannot be told
};
LeftAtName leftAtName(const FileAtName& before, const std::string& made, const FileAtName& now);

// The box's words for an exporter so ended (`status`, its script
// `script`), by what it left at the workbook's name `path`: of
// LeftAtName::Written, what follows the worksheets written; of the others,
// the whole text. `table` is the worksheet the export asked for; `wasFile`
// whether a file was at the name as the exporter started.
std::string endedWrittenNote(int status, const std::string& script);
std::string endedAsBeforeText(const std::string& table, const std::string& path, bool wasFile, int status,
                              const std::string& script);
std::string endedUnknownText(const std::string& table, const std::string& path, int status,
                             const std::string& script);

// A file the workbook export writes for itself that cannot be written, the
// system's error number `error`, told in the box's words: the cause, and,
// for a disk without space, the way on.
std::string fileErrorText(int error);
std::string fileErrorWayOn(int error);

}  // namespace kx
