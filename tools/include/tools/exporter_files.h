#pragma once
// The files of a workbook that the spreadsheet exporter writes: the workbook
// "<folder>/<name>.xls" and beside it ".<name>.xls.sheets", which only the
// exporter writes when it makes a workbook: the mark of a workbook it wrote,
// which Overwrite alone replaces (a worksheet it adds to any workbook leaves
// no mark). And the exporter's result beside its script, "<script>.result":
// the worksheets it wrote, what of the list they could not hold or hold
// changed, and why it wrote nothing.
// Header only: the exporter program and the list exports both read it.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "platform/files/held_entry.h"

namespace kx {

// The extension of every workbook the exporter writes, in this case.
inline constexpr const char* kWorkbookExtension = ".xls";

// The exporter's exit status when it wrote the workbook but left out a part
// of the list (said in its result).
inline constexpr int kExporterIncomplete = 5;

// The exporter's exit status when it was asked to end (SIGTERM) before it
// began to put the workbook in place: it wrote nothing and left none of its
// files.
inline constexpr int kExporterCancelled = 6;

// The exporter's only argument is the script's path: any program that reads
// the script serves. What the list export hands the exporter besides goes
// into its environment, which another exporter ignores.
//
// The identity (fileIdentity) of the script the export wrote: the exporter
// runs only that file, never one another user of the folder put at the name
// since.
inline constexpr const char* kExporterScriptVariable = "KX_EXPORT_SCRIPT_IDENTITY";

// The identity (folderIdentity) of the workbook's folder as the export
// opened it when the user chose the file: the exporter writes only into that
// folder, never into one another user of a folder on its path put at its
// name since.
inline constexpr const char* kExporterFolderVariable = "KX_EXPORT_FOLDER_IDENTITY";

// The workbook the user's answer is about, and the answer:
// - "new": the name was free when the user chose it; a file found at it then
//   that is not the user's own (another user put it there) is left as it is.
// - "insert <identity>": a worksheet is added to that workbook
//   (workbookIdentity, as the question was asked about it).
// - "overwrite <identity>": that workbook is replaced by a new one while it
//   is still the file asked about; one another export or program wrote at
//   the name since is added to instead.
// With an identity, another file found at the name (not the same device and
// inode) is added to only when it is a plain file of the user's own with one
// name: nothing is written into a file another user put there. Without the
// variable a worksheet is added to the workbook, or a new one made where none
// is; "overwrite" alone (a run by hand) replaces any workbook there.
inline constexpr const char* kExporterWorkbookVariable = "KX_EXPORT_WORKBOOK";
inline constexpr const char* kExporterNew = "new";
inline constexpr const char* kExporterInsert = "insert";
inline constexpr const char* kExporterOverwrite = "overwrite";

// Which folder a status describes: "<device>:<inode>".
inline std::string folderIdentity(const struct stat& info) { return entryIdentity(info); }

// Which file a status describes: "<device>:<inode>:<size>:<seconds>.<nanoseconds>"
// of its last change.
inline std::string fileIdentity(const struct stat& info) {
  return entryIdentity(info) + ":" + std::to_string(info.st_size) + ":" +
         std::to_string(info.st_mtim.tv_sec) + "." + std::to_string(info.st_mtim.tv_nsec);
}

// The file an identity (fileIdentity) names, "<device>:<inode>": the same
// file, whatever was written into it since.
inline std::string fileOfIdentity(const std::string& identity) {
  return identity.substr(0, identity.find(':', identity.find(':') + 1));
}

// Which file a workbook is now (fileIdentity; a link is followed); empty
// when there is none.
inline std::string workbookIdentity(const std::filesystem::path& book) {
  struct stat info {};
  if (::stat(book.c_str(), &info) != 0) return {};
  return fileIdentity(info);
}

inline std::filesystem::path workbookSheetsFile(const std::filesystem::path& book) {
  return book.parent_path() / ("." + book.filename().string() + ".sheets");
}

// What one run of the exporter wrote: its lines are "sheet <name>", one per
// worksheet written, in order, "new" when they went into a workbook this run
// made (none was there, or Overwrite replaced it), "left <what>", one per
// value not held whole, "changed <what>", one per text written changed,
// "workbook <identity>", the workbook it puts at the workbook's name
// (fileIdentity, as it was written whole beside it), "error <reason>"
// when it wrote nothing, and "way <sentence>", what the user may do about
// that reason, where the run knows. While the run waits for another
// that holds the workbook, the result holds only "wait <what it waits for>".
// Its first line, "script <device>:<inode>", names the script it answers
// (fileOfIdentity of the script's fileIdentity).
struct ExporterResult {
  std::string script;
  std::vector<std::string> sheets;
  bool newWorkbook = false;
  std::vector<std::string> leftOut;
  std::vector<std::string> changed;
  std::string workbook;
  std::string error;
  std::string wayOn;
  std::string waiting;
  // Which file was read ("<device>:<inode>"); empty when none was.
  std::string fileRead;
};

inline std::filesystem::path exporterResultFile(const std::filesystem::path& script) {
  return script.parent_path() / (script.filename().string() + ".result");
}

// The result an exporter left, or nothing (an exporter that writes none).
// It is read once through a handle, and only when it is a file of this
// user's own (the exporter runs as the user who exports): a link, a FIFO or
// another user's file put at the name is not read, and the error says so.
inline ExporterResult readExporterResult(const std::filesystem::path& file) {
  ExporterResult result;
  const int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ELOOP)
      result.error = "the exporter's result " + file.string() +
                     " is a link another program put at its name: "
                     "what it points to is not read";
    else if (errno != ENOENT)
      result.error = "the exporter's result " + file.string() + " cannot be read: " + std::strerror(errno);
    return result;
  }
  struct stat info {};
  std::string text;
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid()) {
    result.error = "the file at the name of the exporter's result " + file.string() +
                   " is not the exporter's (" +
                   (S_ISREG(info.st_mode) ? "a file of the user " + userName(info.st_uid)
                                          : std::string("no plain file")) +
                   "): what it says is not read";
    ::close(fd);
    return result;
  }
  char buffer[4096];
  for (ssize_t got; (got = ::read(fd, buffer, sizeof buffer)) != 0 && text.size() < (1u << 24);) {
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) break;
    text.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(fd);
  result.fileRead = std::to_string(info.st_dev) + ":" + std::to_string(info.st_ino);
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.rfind("script ", 0) == 0) result.script = line.substr(7);
    if (line.rfind("sheet ", 0) == 0) result.sheets.push_back(line.substr(6));
    if (line.rfind("left ", 0) == 0) result.leftOut.push_back(line.substr(5));
    if (line.rfind("changed ", 0) == 0) result.changed.push_back(line.substr(8));
    if (line.rfind("workbook ", 0) == 0) result.workbook = line.substr(9);
    if (line.rfind("error ", 0) == 0) result.error = line.substr(6);
    if (line.rfind("way ", 0) == 0) result.wayOn = line.substr(4);
    if (line == "new") result.newWorkbook = true;
    if (line.rfind("wait ", 0) == 0) result.waiting = line.substr(5);
  }
  return result;
}

}  // namespace kx
