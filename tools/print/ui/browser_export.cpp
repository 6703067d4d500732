#include "tools/browser_export.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QWidget>
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <set>

#include "chosen_folder.h"
#include "common/ini_file_spec.h"
#include "common/message_pump.h"
#include "common/prompt.h"
#include "common/spawn_process.h"
#include "common/system_utilities.h"
#include "common/wait_window.h"
#include "export_checks.h"
#include "export_own_files.h"
#include "export_wait.h"
#include "file_replace.h"
#include "left_results.h"
#include "link_checked_path.h"
#include "platform/files/held_entry.h"
#include "platform/files/open_descriptors.h"
#include "platform/sql/engine_files.h"
#include "platform/sql/odbc.h"
#include "platform/win/paths.h"
#include "platform/win/sound.h"
#include "table_box_words.h"
#include "text_helpers.h"
#include "tools/exporter_files.h"
#include "tools/file_mode.h"
#include "tools/list_export.h"
#include "workbook_box_words.h"
#include "workbook_export_end.h"

namespace kx {

namespace {

namespace fs = std::filesystem;
using exporter::entryOf;

const char* const kCrLf = "\r\n";

// The shell that owns the wait window: the list window's owner, or that
// owner's owner, when it is the shell.
QWidget* waitWindowOwner(ListWindowRole& listWindow) {
  Owner* owner = listWindow.owner();
  if (answers<SpaceShellRole>(owner)) return dynamic_cast<QWidget*>(owner);
  if (auto* owned = answers<OwnedRole>(owner)) {
    Owner* ownersOwner = owned->owner();
    if (answers<SpaceShellRole>(ownersOwner)) return dynamic_cast<QWidget*>(ownersOwner);
  }
  return nullptr;
}

std::unique_ptr<WaitWindow> openWaitWindow(ListWindowRole& listWindow, const std::string& text) {
  QWidget* shell = waitWindowOwner(listWindow);
  return shell ? std::make_unique<WaitWindow>(shell, text, false) : nullptr;
}

void closeWaitWindow(std::unique_ptr<WaitWindow>& wait) {
  if (!wait) return;
  wait->hide();
  wait->EndDialog();
  wait.reset();
}

void noExport(const std::string& listName) {
  infoBox("No Export Available", "Export for the " + listName + " list hasn't been implemented yet.");
}

bool exists(const std::string& path) {
  std::error_code ec;
  return fs::exists(win::resolvePath(path), ec);
}

bool existsLocal(const fs::path& path) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(path, ec));
}

// The file on disk that a typed path names: drive letters and case mapped,
// made absolute against the current folder, so that a relative name means
// the same file to every program it is handed to.
fs::path localFile(const std::string& typed) {
  std::error_code ec;
  const fs::path absolute = fs::absolute(win::resolvePath(typed), ec);
  return (ec ? fs::path(win::resolvePath(typed)) : absolute).lexically_normal();
}

// Puts the current folder back when the export ends.
class CurrentFolderGuard {
 public:
  CurrentFolderGuard() {
    std::error_code ec;
    m_folder = fs::current_path(ec);
  }
  ~CurrentFolderGuard() { restore(); }
  void restore() {
    std::error_code ec;
    if (!m_folder.empty()) fs::current_path(m_folder, ec);
  }

 private:
  fs::path m_folder;
};

// What one export asks of the save-file dialog and of the question about an
// existing file.
struct TargetQuestion {
  std::string caption;
  std::string filter;
  std::string extension;  // appended to a path without any "."
  std::string kind;       // of the file written: "database", "workbook"
  std::string questionTitle;
  std::function<std::string(const std::string&)> questionText;
  std::vector<std::string> options;
  // The file written for a typed path; empty, once the user has been told
  // why, when the name is refused.
  std::function<fs::path(const std::string&)> fileFor;
  // Why the existing file may not be replaced (answer 2), or empty.
  std::function<std::string(const fs::path&)> replaceRefusal;
  // Runs the look at the file the question is about while no other export
  // writes it: false when one did. Unset: the file is looked at as it is.
  std::function<bool(const fs::path&, const std::function<void()>&)> lookWhileSettled;
};

// The chosen file on disk and the answer (1 or 2; 2 for a new file), and
// whether the file was there when the user chose, with its identity
// (workbookIdentity) as the question was asked about it.
struct Target {
  fs::path file;
  int answer = 2;
  bool existing = false;
  std::string identity;
  unsigned owner = 0;  // of the file asked about
  // The file's folder, opened as the file was fixed: every later reach of
  // the folder goes through it.
  std::shared_ptr<const ChosenFolder> folder;
  // Another export was writing the file as it was looked at for the
  // question: what the question was about may hold what that export wrote.
  bool askedWhileWritten = false;
};

// Which file is at the name now: its identity, empty for none or a link.
std::string identityAtName(const fs::path& file) {
  std::error_code ec;
  if (fs::is_symlink(fs::symlink_status(file, ec))) return {};
  return workbookIdentity(file);
}

// Whether the name holds what the question was about: for Overwrite the
// file unchanged, for an Append or Insert (which keeps what is in it) the
// same file, its device and inode.
bool stillAsked(const std::string& asked, const std::string& now, int answer) {
  if (asked.empty() || now.empty()) return false;
  if (answer == 2) return now == asked;
  return fileOfIdentity(now) == fileOfIdentity(asked);
}

// The file written for a chosen name: the name's own file, or the file a
// link at the name points to, which must be one the export writes for its
// own name; empty, once the user has been told why, when the name is
// refused. A link is never replaced by a file of its own. A link on the
// path that may not be followed (LinkCheckedPath) refuses the name.
fs::path writtenFile(const TargetQuestion& ask, const std::string& path) {
  const fs::path file = ask.fileFor(path);
  if (file.empty()) return file;
  const LinkCheckedPath walked(file);
  if (!walked.refusal().empty()) {
    warningBox(ask.questionTitle, "The file " + file.string() + " is not written: " + walked.refusal() +
                                      ". Nothing was written.\n\nPlease choose another file.");
    return {};
  }
  std::error_code ec;
  if (!fs::is_symlink(fs::symlink_status(file, ec))) return file;
  // The file the walk reached, through the links it judged.
  const fs::path named = walked.resolved();
  if (walked.error() != 0 || !fs::exists(named, ec))
    ec = std::make_error_code(std::errc::no_such_file_or_directory);
  if (!ec) {
    const fs::path checked = ask.fileFor(named.string());
    if (checked.empty() || checked == named) return checked;
  }
  warningBox(ask.questionTitle,
             "The file " + file.string() + " is a link to " +
                 (ec ? std::string("no file") : named.string() + ", which the export cannot write") +
                 ", so it is not written.\n\nPlease choose another file.");
  return {};
}

// Why an existing file may not be written into or replaced: it is
// read-only (no one may write it, whoever runs the export) or this program
// may not write it. Empty when it may.
std::string readOnlyRefusal(const fs::path& file) {
  struct stat info {};
  if (::stat(file.c_str(), &info) != 0) return {};
  if ((info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0 && ::access(file.c_str(), W_OK) == 0) return {};
  return "The file " + file.string() +
         " is read-only, so the export does not write into it or replace it.\n\nPlease choose another file.";
}

// Why what is at the name may not be asked about: it is no plain file (a
// link is followed). Empty when it may.
std::string notAPlainFile(const fs::path& at, const std::string& kind) {
  struct stat named {};
  struct stat followed {};
  if (::lstat(at.c_str(), &named) != 0) return {};
  if (S_ISREG(named.st_mode) ||
      (S_ISLNK(named.st_mode) && ::stat(at.c_str(), &followed) == 0 && S_ISREG(followed.st_mode)))
    return {};
  return "At " + at.string() + " is " + entryOf(named, at) + ", which is no " + kind +
         " file, so nothing is written into it or in its place.\n\nPlease choose another file.";
}

// The save-file dialog and the question about an existing file, again
// after a refused name or a Cancel in the question; nothing when the dialog
// is cancelled.
std::optional<Target> askTarget(const TargetQuestion& ask, const std::string& folder, const void* dialogOwner,
                                Owner* questionOwner) {
  for (;;) {
    BoxRequest request;
    request.kind = BoxKind::SaveFile;
    request.title = ask.caption;
    request.options = {ask.filter};
    request.startFolder = folder;
    request.owner = dialogOwner;
    request.confirmOverwrite = false;  // the question below asks about a file that exists
    const BoxAnswer answer = prompts().ask(request);
    if (answer.result != kAnswerOk || answer.text.empty()) return std::nullopt;
    std::string path = answer.text;
    if (path.find('.') == std::string::npos) path += ask.extension;
    const fs::path file = writtenFile(ask, path);
    if (file.empty()) continue;
    // The folder is held from the moment the file is fixed: what is looked
    // at from now on, and written later, is in that folder.
    auto folder = std::make_shared<const ChosenFolder>(file);
    const fs::path at = folder->error().empty() ? folder->reach(file.filename().string()) : file;
    if (!existsLocal(at)) return Target{file, 2, false, {}, 0, folder};
    // Nothing but a plain file is asked about: a named pipe, a folder or a
    // device at the name is refused before the question.
    if (const std::string refusal = notAPlainFile(at, ask.kind); !refusal.empty()) {
      warningBox(ask.questionTitle, folder->named(refusal));
      continue;
    }
    if (const std::string refusal = readOnlyRefusal(at); !refusal.empty()) {
      warningBox(ask.questionTitle, folder->named(refusal));
      continue;
    }
    std::string asked;
    const auto look = [&] { asked = identityAtName(at); };
    bool settled = true;
    if (ask.lookWhileSettled) {
      settled = ask.lookWhileSettled(at, look);
    } else {
      look();
    }
    const int choice =
        optionBox(ask.questionTitle, ask.questionText(file.string()), ask.options, {}, 0, questionOwner);
    if (choice != 1 && choice != 2) continue;
    // The answer is about the file the question named: one that another
    // program put at the name while it was asked (a link included) is not,
    // nor, for Overwrite, one changed meanwhile.
    if (!stillAsked(asked, identityAtName(at), choice)) {
      warningBox(ask.questionTitle,
                 "The file " + file.string() +
                     " was changed, replaced or removed while the question about it was asked, so nothing "
                     "is written into it or in its place.\n\nExport again to be asked about the file that is "
                     "at that name now.");
      return std::nullopt;
    }
    if (choice == 2) {
      if (const std::string refusal = ask.replaceRefusal(at); !refusal.empty()) {
        warningBox(ask.questionTitle, folder->named(refusal));
        continue;
      }
    }
    struct stat askedFile {};
    ::lstat(at.c_str(), &askedFile);
    return Target{file, choice, true, asked, askedFile.st_uid, folder, !settled};
  }
}

std::string sqlTextLiteral(const std::string& text) { return replaceAll(text, "'", "''"); }

// A table's name as the statement writes it: bracketed unless it is a plain
// name of letters, digits and "_".
std::string sqlTableName(const std::string& name) {
  const bool plain = !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
  });
  return plain ? name : "[" + name + "]";
}

// The database file for a typed path; refused (empty, once the user has
// been told) when it is the template that new export databases are copied
// from.
fs::path databaseFor(const std::string& typed, const std::string& templ, const std::string& title) {
  const fs::path file = localFile(typed);
  if (!win::sameFile(win::resolvePath(templ), file.string())) return file;
  warningBox(title, "The database " + file.string() +
                        " is the template that new export databases are copied from. The export does not "
                        "write into it.\n\nPlease choose another file.");
  return {};
}

// Whether a descriptor this program holds open is the file (the same device
// and inode): a database that any of its connections has open, whichever
// window opened it and under whatever name.
bool openInThisProgram(const fs::path& file) {
  struct stat wanted {};
  if (::stat(file.c_str(), &wanted) != 0) return false;
  const std::string identity = entryIdentity(wanted);
  for (const auto& [fd, held] : openDescriptors())
    if (held == identity) return true;
  return false;
}

// Why an existing database may not be replaced: a database open in this
// program (the list's own, or one another window reads) would lose its file.
std::string databaseReplaceRefusal(const fs::path& file, const DataServer& server) {
  sql::Connection* connection = server.Connection();
  const std::string listsOwn = connection ? connection->databaseName() : std::string();
  if ((listsOwn.empty() || !win::sameFile(listsOwn, file.string())) && !openInThisProgram(file)) return {};
  return "The database " + file.string() +
         " is open in this program: a list or another window reads it, so it is not overwritten.\n\nPlease "
         "choose another file.";
}

// The workbook the exporter writes for a typed path: its extension is
// ".xls" in that case; a name without an extension gets it, and one with
// another extension is refused.
fs::path workbookFor(const std::string& typed, const std::string& title) {
  fs::path file = localFile(typed);
  if (file.string().find_first_of("\r\n") != std::string::npos) {
    warningBox(title,
               "The exporter's script names the workbook on one line: a name that holds a line break, " +
                   file.string() + ", cannot be written.\n\nPlease choose another name.");
    return {};
  }
  const std::string extension = file.extension().string();
  if (extension.empty() || file.stem().empty()) {
    file += kWorkbookExtension;
  } else if (lower(extension) == kWorkbookExtension) {
    file.replace_extension(kWorkbookExtension);
  } else {
    warningBox(title, "The spreadsheet exporter writes workbooks ending in " +
                          std::string(kWorkbookExtension) + " only; it cannot write " + file.string() +
                          ".\n\nPlease choose a name ending in " + kWorkbookExtension + ".");
    return {};
  }
  return file;
}

// Why a workbook may not be replaced: only a workbook the exporter wrote is.
std::string workbookReplaceRefusal(const fs::path& book) {
  if (existsLocal(workbookSheetsFile(book))) return {};
  return "The file " + book.string() +
         " was not written by the spreadsheet exporter, so it is not overwritten.\n\nPlease choose another "
         "file.";
}

// Why what is at the name once the export holds its lock is not the file
// the export may write: for a file the question was about, another file (or
// none) now, unless another export put it there in its place; for a name
// that was free, a file that is no database another export made there.
// Empty when it may be written. Each refusal ends with its way on.
std::string notTheFileChosen(const Target& target, const fs::path& file, const DatabaseLock& lock) {
  const bool waited = !lock.waited().empty();
  const std::string when =
      waited ? " while the export waited for another export"
             : (target.existing ? " after the question about it was answered" : " after it was chosen");
  const std::string nothing = ", so nothing is written into it or in its place.";
  struct stat now {};
  const bool there = ::lstat(file.c_str(), &now) == 0;
  if (target.existing) {
    if (!there) return "The file " + file.string() + " was removed or renamed" + when + nothing + kMakeAgain;
    if (!S_ISREG(now.st_mode))
      return "At " + file.string() + " is " + entryOf(now, file) + ", which is no database file" + nothing +
             kChooseAnother;
    // Another export that replaced it (Overwrite) told so under the lock.
    const std::string atName = identityAtName(file);
    const bool replacedByExport =
        S_ISREG(now.st_mode) && now.st_nlink == 1 && now.st_uid == target.owner &&
        lock.replacedBy(fileOfIdentity(target.identity), target.owner) == fileOfIdentity(atName);
    if (!stillAsked(target.identity, atName, 1) && !replacedByExport)
      return "The file " + file.string() + " was replaced by another file" + when + nothing + kAskAgain;
    return {};
  }
  if (there && !S_ISREG(now.st_mode))
    return "Something that is no database file, " + entryOf(now, file) + ", was made at " + file.string() +
           when + nothing + kChooseAnother;
  if (there && now.st_uid != ::geteuid())
    return "The file " + file.string() + ", made" + when + ", is " + entryOf(now, file) +
           ", not a file of yours" + nothing + kChooseYourOwn;
  if (there && now.st_nlink != 1)
    return "The file " + file.string() + ", made" + when +
           ", is a further name of a file elsewhere (a hard link)" + nothing + kChooseAnother;
  // Where another user may rename the user's files, a file found at the
  // name may be any file of the user's moved there: none can be told to be theirs.
  if (const std::string moved = there ? exporter::renamedInByOthers(file.parent_path()) : std::string();
      !moved.empty())
    return "The file " + file.string() + ", made" + when + ", is " + entryOf(now, file) + ", " + moved +
           nothing + kChooseYourOwn;
  return {};
}

// The list windows whose export is under way: while one waits, the windows
// answer, and a second export from the same list window is held off.
class ExportUnderWay {
 public:
  explicit ExportUnderWay(const ListWindowRole& window)
      : m_window(&window), m_first(windows().insert(&window).second) {}
  ~ExportUnderWay() {
    if (m_first) windows().erase(m_window);
  }
  ExportUnderWay(const ExportUnderWay&) = delete;
  ExportUnderWay& operator=(const ExportUnderWay&) = delete;

  // False, once the user has been told, when the window's export is under way.
  bool first(const std::string& listName) const {
    // A list named "Sat list" is no "Sat list list".
    const bool namedList = lower(listName).ends_with(" list");
    if (!m_first)
      infoBox(listName + " Export", "An export of the " + listName + (namedList ? "" : " list") +
                                        " is under way. Please wait until it is done before exporting "
                                        "the list again.");
    return m_first;
  }

 private:
  static std::set<const ListWindowRole*>& windows() {
    static std::set<const ListWindowRole*> underWay;
    return underWay;
  }
  const ListWindowRole* m_window;
  bool m_first;
};

}  // namespace

bool ExportBrowser2Table(ListWindowRole& listWindow, const std::string& listName, const std::string& folder,
                         const FieldList& extraColumns) {
  const ExportUnderWay underWay(listWindow);
  if (!underWay.first(listName)) return false;
  DoEvents();
  DataServer* server = listWindow.Server();
  if (!server || server->SQLString().empty() || !server->Connection()) {
    noExport(listName);
    return false;
  }
  sql::Connection& connection = *server->Connection();
  if (const std::string refusal = tableNameRefusal(listName); !refusal.empty()) {
    errorBox(listName + " Export", refusal);
    return false;
  }
  // Every column the list shows goes into the table, or nothing is exported.
  const std::string query = lowerOutsideQuotes(server->SQLString());
  std::string statement = query;
  if (DataBrowser* browser = listWindow.Browser()) {
    BrowserQuery adjusted = selectForBrowser(query, *browser, extraColumns, server->ResultColumns());
    if (!adjusted.missing.empty()) {
      errorBox(listName + " Export", missingColumnsText(adjusted.missing));
      return false;
    }
    statement = std::move(adjusted.query);
  }
  CurrentFolderGuard folderGuard;
  const std::string templ =
      GetQuickProfileString("KX_SOFT.INI", "Global", "EmptyDBV5", "c:\\kx_soft\\refdata\\ap4_v5.mdb");
  TargetQuestion ask;
  ask.caption = "Export " + listName + " List to MS-Access database table";
  ask.filter = "*.mdb";
  ask.extension = ".mdb";
  ask.kind = "database";
  ask.questionTitle = listName + " Export";
  ask.questionText = [](const std::string& path) {
    return "The database " + path +
           " already exists.  Do you wish to insert the new data to this file or overwrite the existing "
           "database?";
  };
  ask.options = {"Append", "Overwrite"};
  ask.fileFor = [&](const std::string& typed) { return databaseFor(typed, templ, ask.questionTitle); };
  ask.replaceRefusal = [&](const fs::path& file) { return databaseReplaceRefusal(file, *server); };
  // What another export writes into the database while the question is
  // asked is no part of what an Overwrite was asked about.
  LookedLock looked;  // until this export's lock is held
  ask.lookWhileSettled = [&looked](const fs::path& at, const auto& look) {
    return readWhileNoExportWrites(at, look, &looked);
  };
  const auto target = askTarget(ask, folder, &listWindow, listWindow.owner());
  if (!target) return false;
  // The file as the user named it, which every message names, and as the
  // export reaches it: through the folder held since the file was chosen.
  const fs::path& file = target->file;
  const ChosenFolder& chosen = *target->folder;
  if (!chosen.error().empty()) {
    errorBox("File Creation Error",
             "Can't create file " + file.string() + ": " + chosen.error() + "; nothing was written");
    return false;
  }
  const fs::path at = chosen.reach(file.filename().string());
  removeLeftoversOfKilledExports(at.parent_path());

  const std::string table = exportTableName(listName, QDateTime::currentDateTime());
  const std::string exporting = "Exporting " + listName + " query results to database table...";
  auto wait = openWaitWindow(listWindow, exporting);
  // The database is this export's from before it looks at what is at the
  // name until its table is in it: exports at once into one database wait
  // for each other (the windows answering meanwhile, the user asked whether
  // to wait on), and each adds to what the one before it wrote. It is let
  // go, and the export's own folder removed, before the box that ends the
  // export, which waits for the user.
  std::optional<DatabaseLock> lock;
  std::optional<TableExportFolder> own;
  auto letGo = [&] {
    own.reset();
    lock.reset();
    closeWaitWindow(wait);
  };
  // The text is taken by value: what it is read from may go with the lock.
  auto failed = [&](const std::string& title, std::string text) {
    letGo();
    errorBox(title, chosen.named(text));
    return false;
  };
  auto refused = [&](std::string text) {
    letGo();
    warningBox(ask.questionTitle, chosen.named(text));
    return false;
  };
  ExportWait waiting(wait.get(), exporting, "database", ask.questionTitle, listWindow.owner());
  lock.emplace(at, [&](const std::string& what) { return waiting.goOn(chosen.named(what)); });
  looked.reset();
  if (lock->cancelled()) {
    const std::string waited = chosen.named(lock->waited());
    letGo();
    win::soundOutput().beep(win::kBeepOk);
    warningBox(ask.questionTitle, "The export is cancelled: nothing was written into the file " +
                                      file.string() + ".\nIt waited because " + waited + ".");
    return false;
  }
  if (!lock->held()) return failed("File Creation Error", lockRefusal(file, lock->lockFile()));
  waiting.goOn({});
  // The folder the user's path reaches is still the one held.
  if (std::string moved = chosen.refusal(file); !moved.empty()) return refused(moved);
  if (struct stat seen{}; ::lstat(at.c_str(), &seen) == 0 && S_ISLNK(seen.st_mode))
    return failed(listName + " Export", "The file " + file.string() + " is now " + entryOf(seen, at) +
                                            ", which the export did not choose, so nothing is written." +
                                            kAskAgain);
  // Only the file the question was about is written: another file put at
  // its name is not. A database that another export made at a name that
  // was free, or that was written since the user agreed to replace it, is
  // added to; only the database the user agreed to replace is replaced.
  if (std::string other = notTheFileChosen(*target, at, *lock); !other.empty()) return refused(other);
  if (std::string journal = journalInTheWay(at); !journal.empty()) return refused(journal);
  const std::string atLock = identityAtName(at);
  const bool there = !atLock.empty();
  // An Overwrite replaces only the database as the question found it, no
  // other export writing it: what an export wrote since, or was writing
  // then, stays, and the table is added to it.
  const bool writtenSince = atLock != target->identity;
  const bool append =
      there && (target->answer == 1 || !target->existing || writtenSince || target->askedWhileWritten);
  const bool overwriteAdded = append && target->existing && target->answer == 2;
  // A new or overwritten database is made in a folder of the export's own
  // beside its name, from the template, and put in place once the export
  // succeeded: the old file stays whole until then, a database open
  // elsewhere keeps its own file, and no other user can swap what is made.
  // It takes the mode of the file it replaces, or that of a new file, never
  // the template's.
  const exporter::FileState read = exporter::fileState(at);
  fs::path writeTo = at;
  if (!append) {
    own.emplace(at);
    if (!own->error().empty())
      return failed("File Creation Error",
                    "Can't create file " + file.string() + ": " + own->error() + "; nothing was written");
    if (!copyIntoOwnFolder(win::resolvePath(templ), *own, file.filename().string(), modeFor(at)).empty()) {
      letGo();
      infoBox("File Creation Error", "Can't create file " + file.string());
      return false;
    }
    writeTo = own->path() / file.filename();
  }

  // Only the outer query's FROM takes the into clause; the table's name is
  // bracketed when it is no plain name, the path quoted as SQL text.
  const std::size_t from = outerFrom(statement);
  // Appending into the list's own database writes into the connection's own
  // file, which takes no IN clause.
  const std::string listsOwn = connection.databaseName();
  const bool intoListsOwn = append && !listsOwn.empty() && win::sameFile(listsOwn, at.string());
  const std::string inClause =
      intoListsOwn ? std::string() : " in '" + sqlTextLiteral(writeTo.string()) + "'";
  if (from != std::string::npos) statement.insert(from, "into " + sqlTableName(table) + inClause + " ");

  auto* debug = answers<DebugOnRole>(listWindow.owner());
  if (debug && debug->DebugOn())
    infoBox("Export Test: " + table,
            "Exporting to file: " + file.string() + "\n\n" + chosen.named(statement));

  // The database engine opens the file by its name: it is still the file
  // read under the lock, and the own folder still the one made.
  if (append && !stillAsked(atLock, identityAtName(at), 1))
    return refused("The file " + file.string() +
                   " was replaced by another file before the table was written" +
                   ", so nothing is written into it." + kAskAgain);
  if (!append && !own->atItsName())
    return failed("File Creation Error", "Can't create file " + file.string() +
                                             ": another user moved the folder " + own->path().string() +
                                             " in which it was made");

  // The engine opens it by its name too: the file it opened is shown to be
  // that file (the one read under the lock, or the one made in the own
  // folder) before anything is written.
  if (!intoListsOwn) {
    const std::string opened = append ? fileOfIdentity(atLock) : own->fileOf(file.filename().string());
    if (std::string other = attachTheFileAsked(connection, writeTo, opened); !other.empty())
      return append ? refused(other)
                    : failed("File Creation Error", "Can't create file " + file.string() + ": " +
                                                        replaceAll(other, writeTo.string(), file.string()));
  }
  // The engine opens the file, and its journal, by the folder's path as it
  // is when the engine opens them (it takes the handle's path for the
  // folder's name): that folder is shown to be the one held before
  // anything is written.
  if (std::string moved = chosen.refusal(file); !moved.empty()) {
    if (!intoListsOwn) connection.releaseFile(writeTo.string());
    return refused(moved);
  }
  // An Append whose statement fails with its table (new) in the file all
  // the same failed once the table was in: the box says what was written.
  const bool tableBefore = append && rowsOfTable(connection, sqlTableName(table), inClause).has_value();
  sql::Statement run(connection, statement);
  bool ok = run.execute();
  if (ok) run.commit();
  run.drop();
  std::optional<long long> writtenRows;
  if (!ok && append && !tableBefore)
    writtenRows = rowsWrittenDespiteError(connection, sqlTableName(table), table, inClause, writeTo);
  // The connection lets go of the file, so that a later export opens the
  // file that is then on disk.
  connection.releaseFile(writeTo.string());
  const std::string engineSaid = replaceAll(run.status().message, writeTo.string(), file.string());
  if (writtenRows) {
    letGo();
    warningBox(ask.questionTitle, chosen.named(writtenDespiteError(table, file.string(), *writtenRows,
                                                                   file.string() + "-journal", engineSaid)));
    return true;
  }
  // A file beside the database that the engine refused is told in its words.
  if (!ok && sql::isRefusedEngineFile(engineSaid)) return refused(engineSaid);
  std::string failureTitle = "SQL Error";
  std::string failure;
  if (!ok && !append && !own->atItsName()) {
    failure = "Can't create file " + file.string() + ": another user moved the folder " +
              own->path().string() + " in which it was made; nothing was written";
  } else if (!ok) {
    // The user knows the file chosen, not the one made beside it.
    failure = replaceAll(run.status().describe(), writeTo.string(), file.string());
  } else if (!append) {
    // Put in place only over the file read under the lock, or at a name
    // still free: what another program wrote there meanwhile is kept.
    // The table went into the database in the own folder only while that
    // folder kept its name.
    if (!own->atItsName())
      failure = "another user moved the folder " + own->path().string() + " in which it was made";
    if (failure.empty()) failure = notAsRead(read, at);
    if (std::string moved = chosen.movedAway(); failure.empty() && !moved.empty())
      failure = moved + ", so the table is not put in it";
    const std::string made = own->fileOf(file.filename().string());
    if (failure.empty()) failure = putDatabaseInPlace(*own, at, read);
    if (failure.empty() && read.exists) lock->tellReplaced(fileOfIdentity(atLock), made);
    if (!failure.empty()) {
      ok = false;
      failureTitle = "File Creation Error";
      failure = "Can't create file " + file.string() + ": " + failure;
    }
  }
  letGo();
  if (ok)
    infoBox(
        "Query List Export Successful",
        "The results of this data list have been exported to the database table '" + table +
            "' in the database file " + file.string() +
            (!overwriteAdded ? ""
             : writtenSince  ? "\n\nThe database was written by another export or program after "
                               "Overwrite was chosen, so the table was added to it: it was not overwritten."
                             : "\n\nAnother export was writing the database when the question about it was "
                               "asked, so the table was added to it: it was not overwritten."));
  else
    errorBox(failureTitle, chosen.named(failure));
  return ok;
}

void ExportBrowser2XL(ListWindowRole& listWindow, const std::string& listName, const std::string& folder) {
  const ExportUnderWay underWay(listWindow);
  if (!underWay.first(listName)) return;
  DoEvents();
  DataServer* server = listWindow.Server();
  if (!server || server->SQLString().empty()) {
    noExport(listName);
    return;
  }
  CurrentFolderGuard folderGuard;

  const std::string rootDir = GetQuickProfileString("KX_SOFT.INI", "Global", "RootDir");
  std::string program = rootDir + "\\System32" + "\\Pellorin.exe";
  if (!exists(program))
    program =
        GetQuickProfileString(win::resolvePath(rootDir + "\\Telvaris\\Telvaris.ini"), "Paths", "Pellorin") +
        "\\Pellorin.exe";

  const std::string caption = listName + " Export to MS-Excel";
  TargetQuestion ask;
  ask.caption = "Export " + listName + " List to MS-Excel Spreadsheet";
  ask.filter = "*.xls";
  ask.extension = kWorkbookExtension;
  ask.kind = "workbook";
  ask.questionTitle = caption;
  ask.questionText = [](const std::string& path) {
    return "The MS-Excel file " + path +
           " already exists. Do you wish to insert the new data into this file as a new worksheet or "
           "completely overwrite the existing file?";
  };
  ask.options = {"Insert", "Overwrite"};
  ask.fileFor = [&caption](const std::string& typed) { return workbookFor(typed, caption); };
  ask.replaceRefusal = workbookReplaceRefusal;
  const auto target = askTarget(ask, folder, listWindow.owner(), listWindow.owner());
  if (!target) return;
  const std::string path = target->file.string();
  // The exporter writes only into the folder held since the file was chosen.
  if (!target->folder->error().empty()) {
    infoBox("File Creation Error", "Can't create file " + path + ": " + target->folder->error());
    return;
  }
  const bool insert = target->answer == 1;

  // The script goes into the folder with its full path: the exporter runs
  // in a folder of its own. Its name, made from the list's, stays in that
  // folder, and is this export's own.
  const std::string table = exportTableName(listName, QDateTime::currentDateTime());
  const fs::path scriptFolder = localFile(folder.empty() ? std::string(".") : folder);
  clearLeftResults(scriptFolder);
  std::string scriptError;
  fs::path scriptFile;
  const int scriptFd = makeScriptFile(scriptFolder, exportFileName(table), scriptFile, scriptError);
  if (scriptFd < 0) {
    infoBox("File Creation Error", "Can't create file " + scriptError);
    return;
  }
  // Held open until its result is read: no other export takes that result
  // for one left.
  const HeldEntry scriptHeld = HeldEntry::adopt(::fcntl(scriptFd, F_DUPFD_CLOEXEC, 0));
  const std::string scriptPath = scriptFile.string();
  DescriptorOutput scriptOutput(scriptFd);
  std::ostream script(&scriptOutput);
  const std::string exporting = "Exporting " + listName + " query results to MS-Excel spreadsheet...";
  auto wait = openWaitWindow(listWindow, exporting);

  FieldList columns;
  if (DataBrowser* browser = listWindow.Browser()) columns = exportColumns(*browser);
  std::vector<std::string> changed = WriteExporterScript(script, *server, columns, path, table);
  const int writeError = scriptOutput.close();
  folderGuard.restore();
  if (writeError != 0) {
    closeWaitWindow(wait);
    const std::string wayOn = fileErrorWayOn(writeError);
    errorBox(caption, "The exporting process is not started: the script " + scriptPath +
                          " cannot be written whole (" + fileErrorText(writeError) + ")." +
                          (wayOn.empty() ? "" : "\n\n" + wayOn));
    return;
  }

  const fs::path resultFile = exporterResultFile(scriptPath);

  // The script's path is quoted, so that blanks in it keep it one argument,
  // the exporter's only one: any exporter named in the settings serves. What
  // this one checks comes in its environment. It runs only the script written
  // here (its identity), in the folder held since the file was chosen, into
  // the workbook the question was about: Overwrite asks for a new workbook in
  // place of that one, kept whole until then; a name that was free is
  // written only as a new workbook.
  const std::string answer =
      !target->existing ? std::string(kExporterNew)
                        : std::string(insert ? kExporterInsert : kExporterOverwrite) + " " + target->identity;
  // What is at the workbook's name as the exporter starts: an exporter that
  // ends without saying why is told by what it left there.
  const fs::path atName = target->folder->reach(target->file.filename().string());
  const FileAtName before = fileAtName(atName);
  SpawnProcess exporter(win::resolvePath(program), "\"" + scriptPath + "\"", 0,
                        win::resolvePath(rootDir + "\\System32"),
                        {std::string(kExporterScriptVariable) + "=" + scriptOutput.identity(),
                         std::string(kExporterFolderVariable) + "=" + target->folder->identity(),
                         std::string(kExporterWorkbookVariable) + "=" + answer});
  const bool started = exporter.spawnedOK();
  ExporterWait waited;
  ExportWait waiting(wait.get(), exporting, "workbook", caption, listWindow.owner());
  if (started) waited = awaitExporter(exporter, resultFile, waiting);
  closeWaitWindow(wait);

  tellWorkbookExportEnd(
      {caption, table, path, scriptPath, scriptOutput.identity(), insert, atName, before, std::move(changed)},
      started, started ? exporter.exitCode() : std::nullopt, waited, resultFile);
}

}  // namespace kx
