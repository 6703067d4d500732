// Pellorin, the spreadsheet exporter of the list exports: reads the script
// named by its one argument and writes the worksheet the script names into
// the workbook it names, "<location>/<export>.xls" (Office Open XML content).
// What the list export hands over besides comes in the environment
// (exporter_files.h), so that another exporter named in the settings serves
// with the same command line. The script is opened once and read through
// that handle; with the identity of the script the export wrote, only that
// file is run: a link or another file put at its name is refused (exit
// status 2), and nothing is written. With the identity of the workbook's
// folder, the workbook is written only into that folder: another folder or
// a link put at a name on the workbook's path since the user chose it is
// refused (exit status 3), and nothing is written.
//
// A new workbook gets the new worksheet (and the mark of a workbook this
// program wrote beside it, ".<workbook name>.sheets"). An existing workbook,
// whoever wrote it, gets the new worksheet as a part of its own, under a name
// none of its sheets bears; every other part it holds is kept byte for byte.
// One that cannot be read as a workbook package is left as it is. Asked to
// overwrite, an existing workbook is replaced by a new one; with the
// identity of the workbook the user chose to replace, only while it is
// still that file: one that another export or program wrote at the name
// since is added to, never replaced. With the identity of the workbook the
// answer is about (Insert or Overwrite), another file found at the name is
// written into only when it is a plain file of the user's own with one name;
// at a name that was free when the user chose it, a workbook found there is
// added to only when it is the user's own; in a folder that lets every user
// rename what is in it, neither is written into (exit status 4 otherwise).
// Rows beyond what one worksheet holds go on in further worksheets of the
// same name with a number; a text longer than a cell holds is cut, and said;
// a text the workbook's XML cannot hold as it is (bytes that are no UTF-8,
// control characters) is written changed, and said. The workbook is written
// beside its name and renamed over it: after a failure or a kill it is whole,
// old or new. A run holds the workbook from before it reads it until the new
// one is in place (a second run waits for it, and says so), and replaces it
// only while it is still the file it read. A link at the workbook's name is
// neither followed nor replaced (the list export names the file a chosen
// link points to), and every file the run writes is made anew. The
// worksheets written, what was left out or changed, and why nothing was
// written go to "<script>.result". SIGTERM before the run begins to put the
// workbook in place ends it with its own files removed.
//
// Exit status: 0 written; 1 usage; 2 the script cannot be read, is not a
// script or is not the script the export wrote; 3 the workbook cannot be
// written (also when memory runs out, or another program changed it
// meanwhile); 4 the workbook exists and is no workbook package this program
// can add to, or another user's file put at its name since the user chose
// (another file than the one asked about, or one at a name that was free); 5 written,
// but a part of the list was left out (said in the result and on standard
// error); 6 ended on request, nothing written. The reason goes to standard
// error and into the result.

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>

#include "export_script.h"
#include "file_replace.h"
#include "opened_folder.h"
#include "opened_workbook.h"
#include "package.h"
#include "platform/files/held_entry.h"
#include "platform/win/paths.h"
#include "result_file.h"
#include "run_arguments.h"
#include "run_cancel.h"
#include "script_file.h"
#include "tools/exporter_files.h"
#include "workbook.h"
#include "worksheet_fit.h"
#include "xml_text.h"

namespace fs = std::filesystem;
using namespace kx::exporter;

namespace {

int fail(int status, const std::string& text) {
  std::cerr << "Pellorin: " << text << "\n";
  return status;
}

// The mark of a workbook this program made, beside it, made anew (never
// written through a link); `made` is the mark this run made, or none when
// one was there. An error text or empty.
std::string writeMark(const fs::path& mark, MadeFile& made) {
  made = {};
  const int fd = ::open(mark.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0 && errno == EEXIST) return {};
  if (fd < 0) return "cannot write " + mark.string() + ": " + std::strerror(errno);
  const MadeFile mine = MadeFile::of(mark, fd);
  const std::string text = "The workbook beside this file was made by the spreadsheet exporter.\n";
  const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  if (::close(fd) == 0 && written && !mine.empty()) {
    made = mine;
    return {};
  }
  mine.remove();
  return "cannot write " + mark.string();
}

// Whether a write into `folder` that failed with the system's error `error`
// found no room on its disk: the error says so, or the disk has no byte or
// no name left for this user (the error of a library that wrote may be
// lost on its way).
bool noRoomIn(const fs::path& folder, int error) {
  if (error == ENOSPC || error == EDQUOT) return true;
  struct statvfs disk {};
  if (::statvfs(folder.c_str(), &disk) != 0) return false;
  const auto bytes = ::geteuid() == 0 ? disk.f_bfree : disk.f_bavail;
  return (disk.f_blocks > 0 && bytes == 0) || (disk.f_files > 0 && disk.f_favail == 0);
}

// Removes a file the run made (none when empty), while its name holds it,
// when the run ends before it is put in place.
class RemovedUnlessKept {
 public:
  explicit RemovedUnlessKept(MadeFile file) : m_file(std::move(file)) {}
  ~RemovedUnlessKept() {
    if (!m_kept) m_file.remove();
  }
  RemovedUnlessKept(const RemovedUnlessKept&) = delete;
  RemovedUnlessKept& operator=(const RemovedUnlessKept&) = delete;
  void keep() { m_kept = true; }

 private:
  MadeFile m_file;
  bool m_kept = false;
};

// Why a workbook found at the name is no file the run may take for one of
// the user's own, made since by another export of theirs or by the user:
// the clause, or empty when it is such a file.
std::string notYoursAlone(const OpenedWorkbook& opened) {
  if (opened.owner() != ::geteuid()) return "which is not a file of yours";
  if (!opened.regular()) return "which is no plain file";
  if (opened.names() != 1) return "which is a further name of a file elsewhere (a hard link)";
  return {};
}

// The way on from a file at the workbook's name that the run does not
// write into: no other user puts a file, or renames one of the user's, in a
// folder of the user's own.
constexpr const char* kChooseYourOwn = "Export again and choose a file in a folder of your own.";

// Every failure is told in the result as well, for the export's box.
int reportFailure(ResultFile& resultFile, kx::ExporterResult& result, int status, const std::string& text) {
  result.sheets.clear();
  result.newWorkbook = false;
  result.workbook.clear();
  result.waiting.clear();
  result.error = text;
  if (const std::string error = resultFile.write(result); !error.empty()) fail(status, error);
  return fail(status, text);
}

// Runs the script reached as `script` (through its folder's handle).
int run(const RunArguments& arguments, const fs::path& script, ResultFile& resultFile,
        kx::ExporterResult& result, CancelOnRequest& cancel) {
  const bool overwrite = arguments.overwrite;
  const bool chosenFree = arguments.chosenFree;
  const std::string replacing = overwrite ? arguments.asked : std::string();
  // The workbook's folder as the run reaches it, and its name, which the
  // user is told.
  fs::path folderHandle;
  fs::path folderName;
  auto told = [&](const std::string& text) {
    const std::string named = namedThrough(text, script, arguments.script);
    return folderHandle.empty() ? named : namedThrough(named, folderHandle, folderName);
  };
  auto failed = [&](int status, const std::string& text) {
    return reportFailure(resultFile, result, cancel.ending(status), told(text));
  };
  std::string scriptText;
  if (const std::string error = readScriptFile(script, arguments.scriptIdentity, scriptText); !error.empty())
    return failed(2, error);
  std::istringstream in(scriptText);
  Script commands;
  try {
    commands = readScript(in);
  } catch (const ScriptError& error) {
    return failed(2, arguments.script.string() + ": " + error.what());
  }

  // The workbook's folder is opened once, and every file beside the
  // workbook reached through it: a folder or link another user puts at a
  // name on its path meanwhile leads the run nowhere else.
  folderName = kx::win::resolvePath(commands.location.empty() ? "." : commands.location);
  const OpenedFolder folder(folderName);
  if (!folder.error().empty()) return failed(3, folder.error());
  // The export hands over which folder the user chose the workbook in: a
  // folder or link another user put at a name on its path since leads the
  // run into another folder, and nothing is written there.
  if (!arguments.folderIdentity.empty() && folder.identity() != arguments.folderIdentity)
    return failed(3,
                  folderName.string() +
                      " is no longer the folder the workbook was chosen in: it was renamed, or replaced by "
                      "another folder or a link, since; nothing is written");
  folderHandle = folder.path();
  // A file of the run's that finds no room on the workbook's disk (`error`
  // the system's error of the write, else what the disk has left tells) is
  // told in the box's own words, with the way on; else as `text` says.
  auto failedWriting = [&](int error, const std::string& text) {
    if (!noRoomIn(folder.path(), error)) return failed(3, text);
    result.wayOn = "Free space on that disk, or choose a file in another folder, and export again.";
    return failed(
        3, (error == EDQUOT ? "your share of the disk of " + folderName.string() + " (your quota) is used up"
                            : "the disk of " + folderName.string() + " is full") +
               ": the workbook cannot be written there; nothing is written");
  };
  const fs::path book = folder.path() / (commands.book + kx::kWorkbookExtension);
  std::error_code ec;
  cancel.ownFiles(book);
  // The workbook is this run's from before it is read until it is in place:
  // a second export into it waits for this one, and then reads what it wrote.
  // The lock file is the run's own from the moment it is made and held: a
  // request to end is heeded only while the run waits for another's.
  std::optional<FileLock> lock;
  cancel.takeLock([&](const std::function<void()>& heedRequests) {
    lock.emplace(
        book,
        [&](const std::string& waiting) {
          result.waiting = told(waiting);
          std::cerr << "Pellorin: waiting until it is done: " << result.waiting << "\n";
          resultFile.write(result);
        },
        [&heedRequests] {
          heedRequests();
          return true;
        });
    // A lock file found where another user may put one is
    // not the run's own to remove on a request.
    const fs::path lockFile = book.parent_path() / ("." + book.filename().string() + ".lock");
    return lock->error().empty() && lock->own() ? MadeFile::of(lockFile, lock->fd()) : MadeFile{};
  });
  if (!result.waiting.empty()) {
    result.waiting.clear();
    resultFile.write(result);
  }
  if (!lock->error().empty() && lock->noRoom() != 0) return failedWriting(lock->noRoom(), lock->error());
  if (!lock->error().empty())
    return failed(3, lock->error() + (lock->wayOn().empty() ? "" : "; nothing is written. " + lock->wayOn()));
  // The script names the file the user chose (the list export names the
  // workbook a chosen link points to): a link at the name now was put there
  // since, and is neither followed nor replaced.
  if (fs::is_symlink(fs::symlink_status(book, ec)))
    return failed(3, book.string() + " is now " + entryAt(book) +
                         ", which the export did not choose; nothing is written");
  const fs::path mark = kx::workbookSheetsFile(book);
  clearLeftovers(book, mark);

  makeXmlText(commands.sheet, result.changed);
  noteNumbersWrittenAsText(commands.sheet, result.changed);
  // What the workbook is as it is read: it is replaced only while it is still
  // that file, so that what another program wrote meanwhile is never lost.
  // It is opened once: what is read of it, and its mode, are that file's.
  const OpenedWorkbook opened(book);
  if (!opened.error().empty()) return failed(3, opened.error());
  const FileState read = opened.state();
  const bool exists = opened.exists();
  // The answer is about one workbook: another file at its name now (another
  // device or inode) is written into only when it is a plain file of the
  // user's own with one name (another export of theirs, or the user, wrote
  // it since), never one another user put there; in a folder where another
  // user may rename the user's files, no such file can be told to be the
  // user's.
  const std::string anyonesFile = renamedInByOthers(folder.path());
  if (exists && !arguments.asked.empty() &&
      kx::fileOfIdentity(opened.identity()) != kx::fileOfIdentity(arguments.asked)) {
    std::string why = notYoursAlone(opened);
    if (why.empty()) why = anyonesFile;
    if (!why.empty())
      return failed(4, book.string() + " is no longer the workbook the question was about: " + entryAt(book) +
                           " was put at its name since, " + why + ", so nothing is written into it. " +
                           kChooseYourOwn);
  }
  // Only the workbook the user chose to replace is replaced: one that
  // another export made or another program saved at the name since is
  // added to.
  const bool replace = overwrite && (replacing.empty() || replacing == opened.identity());
  if (exists && overwrite && !replace)
    std::cerr << "Pellorin: " << told(book.string())
              << " is no longer the workbook chosen to be replaced (another export or program wrote it "
                 "since); the worksheet is added to it\n";
  // At a name that was free when the user chose it, only a workbook of the
  // user's own (another export of theirs made it since) is added to.
  if (exists && chosenFree && (opened.owner() != ::geteuid() || !anyonesFile.empty()))
    return failed(4, book.string() + " was free when it was chosen; " + entryAt(book) +
                         " was put there since, " +
                         (opened.owner() != ::geteuid() ? "which is not a file of yours" : anyonesFile) +
                         ", so nothing is written into it. " + kChooseYourOwn);
  std::unique_ptr<WorkbookPackage> package;
  if (exists && !replace) {
    if (!opened.regular())
      return failed(4, book.string() + " is " + entryOf(opened.status(), book) +
                           ", not a workbook file; it is left as it is");
    try {
      package = std::make_unique<WorkbookPackage>(opened.path().string());
    } catch (const PackageError& error) {
      return failed(4, book.string() + " cannot be read as a workbook (an Office Open XML package): " +
                           opened.named(error.what()) + "; it is left as it is");
    }
  }
  LaidOut laid =
      layOut(std::move(commands.sheet), package ? package->sheetNames() : std::vector<std::string>{});
  result.leftOut = laid.leftOut;
  for (const Sheet& sheet : laid.sheets) result.sheets.push_back(sheet.name);
  result.newWorkbook = !package;

  // Written in a folder of the run's own beside the workbook first, so that
  // a failure leaves the old one and no other user of the workbook's folder
  // can change what is put in its place.
  const WorkbookWritingFolder own(book);
  if (!own.error().empty()) return failedWriting(errno, own.error());
  {
    const int held = ::open(own.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    cancel.writingIn(MadeFile::of(own.named(own.path().string()), held));
    if (held >= 0) ::close(held);
  }
  const fs::path temporary = own.path() / book.filename();
  errno = 0;
  if (const std::string error = package ? package->writeWith(temporary.string(), laid.sheets)
                                        : writeWorkbook(temporary.string(), laid.sheets);
      !error.empty())
    return failedWriting(errno, own.named(opened.named(error)));
  MadeFile marked;
  std::string markError;
  int markErrno = 0;
  if (!package)
    cancel.makeMark([&] {
      markError = writeMark(mark, marked);
      markErrno = errno;
      return marked;
    });
  if (!markError.empty()) return failedWriting(markErrno, markError);
  RemovedUnlessKept markWritten(marked);
  // The result is written before the workbook is put in place: a workbook
  // whose worksheets the export cannot be told is not put in place. It
  // names the workbook written, which nothing changes from now on, so that
  // an export whose exporter was ended before it said it was done tells
  // whether that workbook is the file at the name.
  if (struct stat written{}; ::stat(temporary.c_str(), &written) == 0)
    result.workbook = kx::fileIdentity(written);
  if (const std::string error = resultFile.write(result); !error.empty()) return failed(3, error);
  cancel.committing();
  if (const std::string changed = changedSince(read, book); !changed.empty())
    return failed(3, changed + "; the new worksheet is not written into it");
  if (fs::is_symlink(fs::symlink_status(book, ec)))
    return failed(3, book.string() + " was made a link while the workbook was written; it is left as it is");
  // The new workbook takes the mode of the file read, the one it replaces.
  if (const std::string error = putInPlace(temporary, book, opened.mode(), read); !error.empty())
    return failed(3, own.named(error));
  markWritten.keep();
  for (const std::string& left : result.leftOut) std::cerr << "Pellorin: left out: " << left << "\n";
  for (const std::string& changed : result.changed) std::cerr << "Pellorin: changed: " << changed << "\n";
  return result.leftOut.empty() ? 0 : kx::kExporterIncomplete;
}

}  // namespace

int main(int argc, char** argv) {
  const std::optional<RunArguments> arguments = runArguments(argc, argv);
  if (!arguments)
    return fail(1, std::string("usage: Pellorin <script file>, with ") + kx::kExporterWorkbookVariable +
                       " in the environment unset, \"" + kx::kExporterNew + "\", \"" + kx::kExporterInsert +
                       " [<identity>]\" or \"" + kx::kExporterOverwrite + " [<identity>]\"");
  CancelOnRequest cancel;
  // The script's folder is opened once: the script is read, and its result
  // written, in that folder, whatever is put at a name on its path meanwhile.
  const OpenedFolder scriptFolder(arguments->script.has_parent_path() ? arguments->script.parent_path()
                                                                      : fs::path("."));
  if (!scriptFolder.error().empty()) return fail(2, scriptFolder.error());
  const fs::path script = scriptFolder.path() / arguments->script.filename();
  // The result names the script it answers: the file at its name now.
  struct stat scriptFile {};
  const std::string scriptIdentity = ::stat(script.c_str(), &scriptFile) == 0
                                         ? kx::fileOfIdentity(kx::fileIdentity(scriptFile))
                                         : std::string();
  ResultFile resultFile(kx::exporterResultFile(script), scriptIdentity,
                        [&cancel](const MadeFile& writing) { cancel.writingResult(writing); });
  kx::ExporterResult result;
  // No failure ends the program unreported: whatever was not foreseen is
  // told with its status, the workbook left as it was.
  try {
    return cancel.ending(run(*arguments, script, resultFile, result, cancel));
  } catch (const std::bad_alloc&) {
    return reportFailure(resultFile, result, cancel.ending(3),
                         "not enough memory to write the workbook; it is left as it is");
  } catch (const std::exception& error) {
    return reportFailure(
        resultFile, result, cancel.ending(3),
        std::string("the workbook cannot be written: ") + error.what() + "; it is left as it is");
  }
}
