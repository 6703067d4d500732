// The main dialog's conversion road: Convert, the transfer window of the
// version step, the follow-up after it, and the smaller menu commands.

#include <fcntl.h>

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimerEvent>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>

#include "common/data_source_login.h"
#include "common/prompt.h"
#include "convert/left_copies.h"
#include "convert/my_sdi_window.h"
#include "convert/scratch_folder.h"
#include "convert/source_hold.h"
#include "convert/target_files.h"
#include "kx/text.h"
#include "platform/sql/dsn_attributes.h"
#include "platform/sql/odbc.h"
#include "platform/win/paths.h"

namespace kx {

namespace fs = std::filesystem;

namespace {

std::string lowerTrim(std::string_view s) {
  return kx::text::trim(kx::text::lower(s), kx::text::kSpacesAndTabs);
}
// The transfer window and container of each version step.
struct VersionStep {
  int fromVersion;  // lowest source version of the step
  const char* windowClass;
  const char* container;
  int containerVersion;  // the layout version of the container
  bool keepsLog;         // whether the step's window writes the conversion log
  bool keepsHistory;     // whether the step's engine writes a history row into the target
};

constexpr VersionStep kSteps[] = {
    {6, "XferWindowV7", "\\ap4_v7.mdb", 7, true, true},
    {4, "NewXferWindow", "\\ap4_v6.mdb", 6, true, true},
    {0, "XferWindow", "\\zor4_v4.mdb", 4, false, false},
};

const VersionStep& stepFor(int sourceVersion) {
  for (const auto& step : kSteps)
    if (sourceVersion >= step.fromVersion) return step;
  return kSteps[std::size(kSteps) - 1];
}

// The source's new name when it bears the target's name: the part after its
// last "." becomes "v0" and the version; a name without "." gains ".v0" and it.
std::string renamedSource(const std::string& path, int version) {
  const auto dot = path.find_last_of('.');
  const auto separator = path.find_last_of("\\/");
  const auto digit = std::to_string(version % 10);
  if (dot == std::string::npos || (separator != std::string::npos && dot < separator))
    return path + ".v0" + digit;
  return path.substr(0, dot + 1) + "v0" + digit;
}

constexpr const char* kNextDatabase =
    "\nPlease enter the next database to be converted and hit the 'Tab' key";
constexpr const char* kConverted = "The database has been successfully converted.";
constexpr const char* kNotConverted = "The database has not been converted successfully.";

}  // namespace

void MySDIWindow::ConvertBtn() {
  if (RefusedDuringRun()) return;
  m_lOverride = false;
  m_unfinishedMark.reset();
  m_tablesBegun = false;
  // A name that several files bear in other cases is no choice to make for
  // the user.
  if (NameIsAmbiguous(sourceFile(), "source")) return ConvertFailed(true);
  if (NameIsAmbiguous(newTargetFile(), "target")) return ConvertFailed(false);
  // Paths as they are on disk: the name as typed where it exists, else its one
  // file in another case; the new target's name in the case typed.
  const std::string sourceTyped = lowerTrim(m_sourceAsTyped) == m_cSourceDB ? m_sourceAsTyped : m_cSourceDB;
  const std::string targetTyped = lowerTrim(m_targetAsTyped) == m_cTargetDB ? m_targetAsTyped : m_cTargetDB;
  m_cSourceDB = onDisk(sourceFile());
  m_sourceAsTyped = m_cSourceDB;
  m_cTargetDB = m_cTargetDB.empty() ? std::string() : onDisk(newTargetFile());
  m_targetAsTyped = m_cTargetDB;
  m_onDisk = {m_cSourceDB, m_cTargetDB};
  setMessage("Now converting: " + m_SourceSLE->text().toStdString() + "\n" +
             "into :" + m_TargetSLE->text().toStdString() + "\n" + m_cSQL);

  if (!m_lPause && (m_cSourceDB.empty() || m_cTargetDB.empty()))
    return BatchStop("a batch run needs a source and a target database (DBIN and DBOUT)");
  // The target was refused when it was given (no ".mdb"); a batch run must
  // not go on to write a database under the marked name.
  if (!m_lPause && lowerTrim(m_cTargetDB).find(".mdb") == std::string::npos)
    return BatchStop("The specified Target file is not a database file: " + sql::escapeControls(m_cTargetDB));
  if (SourceRefused()) return ConvertFailed(true);
  if (PathRefused(m_cTargetDB, "target") || TargetRefused() || TargetCannotBeOpened())
    return ConvertFailed(false);
  // The scratch folder the run works in is known to be usable before the
  // target is locked or replaced.
  if (const auto why = whyScratchFolderUnusable(); !why.empty()) {
    Refuse(why);
    if (!m_lPause) BatchStop(m_lastError);
    return;
  }
  // A run that fills the scratch folder half-way would leave a target it
  // replaced with only some of its tables: the room is weighed first, by
  // the source's size.
  std::error_code sizeError;
  const auto sourceSize = fs::file_size(local(m_cSourceDB), sizeError);
  if (const auto why = sizeError ? std::string() : whyScratchFolderTooSmall(sourceSize); !why.empty()) {
    Refuse(why);
    if (!m_lPause) BatchStop(m_lastError);
    return;
  }
  if (!m_lPause) {
    ReportOtherCase("source", sourceTyped, m_cSourceDB);
    ReportOtherCase("target", targetTyped, m_cTargetDB);
  }
  // One run owns its target from the fresh container to the history row.
  auto lock = LockTarget();
  if (!lock) return ConvertFailed(false);
  // Runs reading the source share its lock: no run replaces it under them.
  std::unique_ptr<FileLock> sourceLock;
  if (!win::sameFile(m_cSourceDB, m_cTargetDB) && !LockSource(sourceLock)) return ConvertFailed(true);
  if (!OpenConnection(m_cSourceDB, true, m_oSourceConn)) return ConvertFailed(true);

  const auto& step = stepFor(m_nSourceVersion);
  if (!m_services.windows || !m_services.windows->has(step.windowClass)) {
    // The program registers every window class; only a host that left one
    // out gets here.
    m_lastError = "The transfer window class " + std::string(step.windowClass) + " of a version " +
                  std::to_string(m_nSourceVersion) + " database is not registered.";
    beep(Beep::Exclamation);
    infoBox("KRV Conversion Error", m_lastError);
    return ConvertFailed(true);
  }
  // A condition that cannot run as the step's engine runs it stops the run
  // before the target is touched.
  if (ConditionRefused(step.windowClass, m_nSourceVersion != step.containerVersion)) {
    if (!m_lPause) BatchStop(m_lastError);
    return;
  }

  // The target is about to be replaced or converted into: let go of the
  // previous run's connection to it first.
  if (m_oTargetConn) {
    m_oTargetConn->disconnect();
    m_oTargetConn.reset();
  }

  // The names are compared as files on disk: a link, "..", "./" or a hard
  // link may name the source as the target.
  const bool sameAsSource = win::sameFile(m_cSourceDB, m_cTargetDB);
  if (sameAsSource) {
    if (!RenameSourceToFree(m_nSourceVersion)) return;
  } else if (fileExists(m_cTargetDB) && !m_lPause) {
    // Nobody is asked in a batch run: only a KRV database is replaced.
    if (const auto why = whyNotAKrvDatabase(local(m_cTargetDB)); !why.empty()) {
      Refuse("The target database <" + sql::escapeControls(m_cTargetDB) +
             "> exists and a batch run replaces only a KRV database: " + why + ".");
      return ConvertFailed(false);
    }
  } else if (fileExists(m_cTargetDB) && m_lPause) {
    const auto choice =
        optionBox("Conversion Warning!!!",
                  std::string("The target database already exists and will (normally) be replaced.") +
                      "\n\nDo you wish to continue by replacing the target database?",
                  {"Replace", "Cancel", "Override"},
                  {"Replace the existing target database", "Stop the conversion process",
                   "Convert data into the existing target database"},
                  0, this);
    // Escape or the close box cancels, like the Cancel button.
    if (choice != 1 && choice != 3) return;
    if (choice == 3) m_lOverride = true;
  }

  // The source the run reads stays as it is until its last table.
  std::unique_ptr<SourceHold> sourceHold;
  if (!HoldSource(sourceHold, sameAsSource)) return ConvertFailed(true);

  // A target another program writes into is neither replaced under it nor
  // written into alongside it.
  if (!sameAsSource && TargetInUse()) return ConvertFailed(false);

  TidyLeftCopies();
  const int mode = m_lOverride ? 2 : 0;
  if (!m_lOverride) {
    // What the target holds stays within reach until the run has read its
    // key lists: a run that fails before its first table puts it back.
    std::error_code notKept;
    m_keptTarget = KeptTarget::keep(local(m_cTargetDB), notKept);
    if (notKept) TargetNotKept(notKept);
    if (!PrepareTargetFrom(refDir() + step.container, !step.keepsHistory)) {
      PutTargetBack(false);  // the target was not replaced
      return ConvertFailed(false);
    }
  }
  if (!OpenConnection(m_cTargetDB, false, m_oTargetConn)) {
    PutTargetBack();
    return ConvertFailed(false);
  }
  // A step that writes no history row keeps its target marked as unfinished
  // (a fresh container comes marked) until the run has converted every table.
  if (!step.keepsHistory && !MarkTargetUnfinished()) {
    PutTargetBack();
    return ConvertFailed(false);
  }

  // What was read from an Access source, and what not, goes to the log; a
  // batch run says it on standard error too, as it says what it left out.
  if (const auto lines = m_sourceFile.logLines(); !lines.empty()) {
    if (m_services.writeLog) m_services.writeLog(m_cTargetDB, lines);
    if ((!m_services.writeLog || !m_lPause) && m_services.report)
      for (const auto& line : lines) m_services.report(line);
  }

  TransferWindowArgs args;
  args.owner = this;
  args.source = m_oSourceConn.get();
  args.target = m_oTargetConn.get();
  args.sql = m_cSQL;
  args.mode = mode;
  args.targetPath = m_cTargetDB;
  args.sound = false;
  args.subject = "KRV Conversion";
  args.settings = m_oQueryIni.get();
  m_transferWindow = m_services.windows->create(step.windowClass, args);

  if (!m_transferWindow || m_transferWindow->lCancelled()) {
    m_transferWindow.reset();  // no transfer runs
    if (std::string why; !UnmarkFinishedTarget(false, why)) {
      m_lastError = why;
      infoBox("KRV Conversion Error", why);
    }
    PutTargetBack();
    m_cTargetDB.clear();
    m_TargetSLE->clear();
    m_SourceSLE->clear();
    ChangeSourceDB();
    if (!m_lPause) BatchStop("the transfer window could not start its transfer");
    return;
  }

  m_targetLock = std::move(lock);
  m_sourceLock = std::move(sourceLock);
  m_sourceHold = std::move(sourceHold);
  ProtectDuringRun(true);
  m_ConvertBtn->setEnabled(false);
  m_BrowseBtn->setEnabled(false);
  m_ExitBtn->setEnabled(false);
  // The focus passed over the buttons as they were disabled, each putting its
  // description into the status line: none of them is there to press now.
  setStatus(m_cStatusMessage);
  if (!m_lPause) m_transferWindow->Hide();
  m_transferWindow->StartXfer(m_lPause, m_cSQL.empty());
}

bool MySDIWindow::MarkTargetUnfinished() {
  std::string error = "no connection to the target";
  if (auto* target = m_oTargetConn ? m_oTargetConn->connection() : nullptr) {
    m_unfinishedMark = UnfinishedMark::set(*target, error);
    if (m_unfinishedMark) return true;
  }
  m_lastError = "The target database <" + sql::escapeControls(m_cTargetDB) +
                "> cannot be marked as unfinished while the run converts into it: " + error;
  beep(Beep::Exclamation);
  infoBox("KRV Conversion Error", m_lastError);
  return false;
}

bool MySDIWindow::UnmarkFinishedTarget(bool converted, std::string& why) {
  if (!m_unfinishedMark) return true;
  const auto mark = std::move(*m_unfinishedMark);
  m_unfinishedMark.reset();
  // An existing target the run ended in before its first table holds what
  // it held: no unfinished conversion, unless an earlier run left it one. (A
  // replaced target is put back whole, or is an empty container that keeps
  // the mark.)
  const bool nothingWritten = m_lOverride && !m_tablesBegun && !mark.markedBefore();
  if (!converted && !nothingWritten) return true;  // the mark stays: the next step refuses the target
  std::string error = "no connection to the target";
  auto* target = m_oTargetConn ? m_oTargetConn->connection() : nullptr;
  if (target && mark.clear(*target, error)) return true;
  why = "The target database <" + sql::escapeControls(m_cTargetDB) + ">" +
        (converted ? " was converted" : ", into which the run wrote no table,") +
        ", but its version table could not be told so (" + error +
        "): it still says the conversion into it is unfinished, and the next step refuses it. Run the "
        "conversion again.";
  return false;
}

void MySDIWindow::ReportOtherCase(const std::string& word, const std::string& typed,
                                  const std::string& used) {
  // Only a local name typed in another case than the file it found; a
  // Windows path (drive letter, backslashes) is looked up that way anyway.
  if (!m_services.report || typed.empty() || typed.find('\\') != std::string::npos ||
      (typed.size() > 1 && typed[1] == ':'))
    return;
  std::error_code ec;
  const std::string given = fs::absolute(typed, ec).lexically_normal().string();
  if (ec || given == used || lowerTrim(given) != lowerTrim(used)) return;
  // A new target is made in a folder taken in another case.
  const char* taken = fileExists(used) ? "file" : "folder";
  m_services.report("kestrin: the " + word + " database " + sql::escapeControls(given) + " is taken as " +
                    sql::escapeControls(used) + ", the one " + taken + " of that name in another case");
}

void MySDIWindow::TablesBegun() {
  m_tablesBegun = true;
  m_keptTarget.reset();
}

void MySDIWindow::PutTargetBack(bool tellWhenPutBack) {
  if (!m_keptTarget) return;
  // The connections to the file that took the target's place end first.
  if (m_oTargetConn) {
    m_oTargetConn->disconnect();
    m_oTargetConn.reset();
  }
  const std::string target = sql::escapeControls(m_cTargetDB);
  std::string line;
  if (const auto ec = m_keptTarget->restore(); !ec) {
    line = "The run ended before it wrote any table into the target database <" + target +
           ">: the target was put back as it was before the run.";
  } else if (!m_keptTarget->linkText().empty()) {
    line = "The run ended before it wrote any table into the target database <" + target +
           ">, a symbolic link that could not be put back as it was (" + ec.message() + "): it pointed at " +
           sql::escapeControls(m_keptTarget->linkText()) +
           ", which the run left as it was; make the link again to have it back.";
  } else {
    line = "The run ended before it wrote any table into the target database <" + target +
           ">, which could not be put back as it was (" + ec.message() +
           "): what it held before the run is "
           "in " +
           sql::escapeControls(m_keptTarget->path().string()) +
           "; rename that file to the target's "
           "name to have it back.";
    tellWhenPutBack = true;
  }
  m_keptTarget.reset();
  if (!tellWhenPutBack) return;
  TellAboutTarget({line});
}

void MySDIWindow::TellAboutTarget(const std::vector<std::string>& lines) {
  if (lines.empty()) return;
  // The step's log (the version-3 step keeps none) tells it after the run's
  // own lines.
  if (m_services.writeLog && stepFor(m_nSourceVersion).keepsLog) {
    auto logged = lines;
    logged.emplace_back(" ");
    m_services.writeLog(m_cTargetDB, logged);
  }
  if (!m_lPause) {
    if (m_services.report)
      for (const auto& line : lines) m_services.report("kestrin: " + line);
  } else {
    std::string text;
    for (const auto& line : lines) text += (text.empty() ? "" : "\n\n") + line;
    infoBox("KRV Conversion", text, this);
  }
}

void MySDIWindow::TargetNotKept(const std::error_code& why) {
  TellAboutTarget(
      {"What the target database <" + sql::escapeControls(m_cTargetDB) +
       "> holds could be neither given a second name nor moved aside before the run replaces it (" +
       why.message() + "): should the run end before it writes its first table, it is lost."});
}

void MySDIWindow::TidyLeftCopies() {
  std::vector<fs::path> containers;
  for (const auto& step : kSteps) containers.emplace_back(local(refDir() + step.container));
  const auto left = tidyLeftCopies(local(m_cTargetDB), containers);
  const std::string target = sql::escapeControls(m_cTargetDB);
  std::vector<std::string> lines;
  for (const auto& copy : left.kept)
    lines.push_back(
        "A run into the target database <" + target +
        "> was killed before it wrote its first table: what the target held before that run is in " +
        sql::escapeControls(copy.string()) +
        "; rename that file to the target's name to have it back, or remove it.");
  for (const auto& [copy, why] : left.unreadable)
    lines.push_back(sql::escapeControls(copy.string()) + ", left beside the target database <" + target +
                    "> by a run killed before its first table, cannot be read whole as a database (" +
                    sql::escapeControls(why) +
                    "), so it is not offered as what the target held; it was left as it is.");
  for (const auto& [file, what] : left.strangers)
    lines.push_back(sql::escapeControls(file.string()) + ", beside the target database <" + target +
                    "> under a name a run gives what it keeps there, is not what the target held: " +
                    sql::escapeControls(what) + ". It was left as it is.");
  if (!left.removed.empty()) {
    std::string names;
    for (const auto& copy : left.removed)
      names += (names.empty() ? "" : ", ") + sql::escapeControls(copy.filename().string());
    lines.push_back("Removed what runs killed before their first table left beside the target database <" +
                    target +
                    ">, holding none of its data (an empty or unfinished container, or a second name "
                    "of the target): " +
                    names + ".");
  }
  for (const auto& [copy, why] : left.unremoved)
    lines.push_back(sql::escapeControls(copy.string()) + ", left beside the target database <" + target +
                    "> by a run killed before its first table and holding none of its data, could not be "
                    "removed: " +
                    why + ".");
  TellAboutTarget(lines);
}

void MySDIWindow::Refuse(const std::string& reason) {
  m_lastError = reason;
  beep(Beep::Exclamation);
  infoBox("KRV Conversion Error", reason);
}

bool MySDIWindow::NameIsAmbiguous(const std::string& typed, const std::string& word) {
  if (typed.empty()) return false;
  const auto found = win::findCaseInsensitive(local(typed));
  if (found.ambiguous.empty()) return false;
  std::string names;
  for (const auto& name : found.candidates) names += (names.empty() ? "" : ", ") + sql::escapeControls(name);
  Refuse("The " + word + " database <" + sql::escapeControls(typed) +
         "> is ambiguous: " + sql::escapeControls(found.ambiguous) + " exists only in other cases, as " +
         names + ". Give the name exactly as it is on disk.");
  return true;
}

bool MySDIWindow::SourceRefused() {
  if (m_cSourceDB.empty()) return false;  // the connection says so
  const auto why = SourceProblem(m_cSourceDB);
  if (why.empty()) return false;
  Refuse(why);
  return true;
}

bool MySDIWindow::TargetRefused() {
  const fs::path target = local(m_cTargetDB);
  const std::string shownTarget = sql::escapeControls(m_cTargetDB);
  std::error_code ec;
  const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
  if (!fs::is_directory(folder, ec)) {
    Refuse("The folder of the target database <" + shownTarget +
           "> does not exist: " + sql::escapeControls(folder.string()) +
           ". Make the folder first, or choose a target in a folder that exists.");
    return true;
  }
  if (const auto why = whyNotARegularFile(target); !why.empty()) {
    Refuse("The target database <" + shownTarget + "> cannot be replaced: " + why + ".");
    return true;
  }
  // The installation's own files are never a target: the containers and the
  // reference database every later run copies or reads.
  const std::string refFolder = local(refDir());
  for (fs::path at = fs::absolute(folder, ec); !ec && !at.empty(); at = at.parent_path()) {
    if (win::sameFile(at.string(), refFolder)) {
      Refuse("The target database <" + shownTarget + "> lies in the reference folder " +
             sql::escapeControls(refFolder) +
             " (RefDir in kx_soft.ini), whose containers and reference database every run copies or reads. "
             "Choose a target outside it.");
      return true;
    }
    if (at == at.root_path()) break;
  }
  for (const char* key : {"Brellowick", "EmptyDB", "EmptyDBV5", "EmptyDBV6", "EmptyDBV7"}) {
    const auto named = m_oSettingsIni->GetString("Global", key);
    if (!named.empty() && win::sameFile(target.string(), local(named))) {
      Refuse("The target database <" + shownTarget + "> is the file " + sql::escapeControls(local(named)) +
             " that " + key +
             " in kx_soft.ini names, one of the installation's reference files. Choose "
             "another target.");
      return true;
    }
  }
  return false;
}

bool MySDIWindow::ConditionRefused(const std::string& windowClass, bool converting) {
  if (lowerTrim(m_cSQL).empty() || !m_oSourceConn) return false;
  // The statement the engine will run: the condition as its query basis,
  // on the file the source connection reads.
  const std::string sourceFile =
      m_sourceFile.file().empty() ? local(m_cSourceDB) : m_sourceFile.file().string();
  const std::string basis = m_services.windows->queryBasis(windowClass, m_cSQL, sourceFile, converting);
  const auto why = m_oSourceConn->whyQueryFails(basis);
  if (why.empty()) return false;
  std::string asRun;
  if (basis != m_cSQL) asRun = "\nThe run executes it as: " + sql::escapeControls(basis);
  Refuse(
      "The limiting condition cannot be run on the source database, so nothing was converted and the "
      "target was left as it was: " +
      sql::escapeControls(m_cSQL) + asRun + "\n" + why);
  return true;
}

bool MySDIWindow::RenameSourceToFree(int version) {
  const auto newName = renamedSource(m_cSourceDB, version);
  const fs::path from = local(m_cSourceDB);
  const fs::path to = from.parent_path() / fs::path(local(newName)).filename();

  // Close the source first: its connection would go on reading the old path,
  // which the fresh container is about to take.
  if (m_oSourceConn) {
    m_oSourceConn->disconnect();
    m_oSourceConn.reset();
  }
  // With the run's connection closed, a write-ahead log left beside the
  // source belongs to another program that has it open: the changes it holds
  // would stay behind under the old name, where the fresh container goes.
  const std::string log = from.string() + "-wal";
  std::error_code noLog;
  if (fs::file_size(log, noLog) > 0 && !noLog) {
    Refuse("The source database <" + sql::escapeControls(m_cSourceDB) + "> cannot be renamed to <" +
           sql::escapeControls(newName) +
           "> for a conversion into its own name: another program has it open, and its write-ahead log " +
           sql::escapeControls(log) +
           " holds changes not yet in the file, which the rename would leave behind. This run leaves the "
           "target and the source untouched; convert it when that program has closed it, or into another "
           "name.");
    ConvertFailed(true);
    return false;
  }
  // A rename never replaces a file that is there.
  const bool renamed = ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0;
  if (!renamed) {
    m_lastError = "Unable to rename source file to <" + newName + ">.";
    warningBox("Conversion Problem", "Unable to rename source file to <" + newName +
                                         ">.  Please delete this file, if it exists, " +
                                         "or select a different name for the converted database.");
    ChangeTargetDB();
    if (!m_lPause) BatchStop(m_lastError);
    return false;
  }
  m_cSourceDB = to.string();
  m_onDisk.insert(m_cSourceDB);
  if (!ReconnectSource()) {
    ConvertFailed(true);
    return false;
  }
  return true;
}

bool MySDIWindow::ReconnectSource() {
  const auto login = dataSourceLogin(*m_oQueryIni, "Update", "Source");
  std::string file;
  if (!PrepareSourceFile(m_cSourceDB, file)) return false;
  DataSourceSpec spec;
  spec.name = "KRV-UPD-FROM";
  spec.file = file;
  spec.readOnly = true;
  spec.userId = login.userId;
  spec.description = "Telvaris access to download databases";
  std::string error = "the data source could not be pointed at the file";
  if (m_services.databases->updateDataSource(spec))
    m_oSourceConn = m_services.databases->connect("KRV-UPD-FROM", login.userId, login.password, error);
  if (m_oSourceConn) return true;
  m_lastError = "Can't connect to ODBC source: [ KRV-UPD-FROM ]...\n" + error;
  infoBox("KRV Update Error", m_lastError);
  return false;
}

bool MySDIWindow::PrepareTargetFrom(const std::string& container, bool keepComment) {
  // The copy says the run into it is unfinished before it takes the target's
  // name: a run killed at any point after leaves nothing the next step takes
  // for a finished database.
  std::string unmarked;
  const auto mark = [keepComment](const fs::path& copy) { return markUnfinished(copy, keepComment); };
  const auto ec = placeContainer(local(container), newTargetFile(),
                                 m_keptTarget ? m_keptTarget->path() : fs::path(), mark, &unmarked);
  if (!ec) return true;
  if (!unmarked.empty()) {
    m_lastError = "The copy of the empty container <" + sql::escapeControls(local(container)) +
                  "> cannot be marked as unfinished before it takes the place of <" +
                  sql::escapeControls(m_cTargetDB) + ">: " + sql::escapeControls(unmarked) +
                  ". Nothing was put in the target's place.";
    beep(Beep::Exclamation);
    infoBox("KRV Conversion Error", m_lastError);
    return false;
  }
  m_lastError = "Unable to copy the empty container <" + sql::escapeControls(local(container)) + "> to <" +
                sql::escapeControls(m_cTargetDB) + ">: " + ec.message();
  const bool copyNotWritten = ec.category() == std::generic_category() &&
                              (ec.value() == ENOSPC || ec.value() == EFBIG || ec.value() == EDQUOT);
  if (copyNotWritten) {
    // The container was found and read; its copy beside the target could
    // not be written.
    m_lastError +=
        ". The disk holding the target may be full, or the file may not grow any further; make room on that "
        "disk (or convert into a folder on another one) and run the conversion again. Nothing was put in the "
        "target's place.";
  } else {
    // The folder looked in, as it is on this system, and where it is set.
    m_lastError += ". The containers are looked for in " + sql::escapeControls(local(refDir())) +
                   ", the folder RefDir of section [Global] in " +
                   sql::escapeControls(local(WinDir() + "\\kx_soft.ini")) + " names.";
  }
  beep(Beep::Exclamation);
  infoBox("KRV Conversion Error", m_lastError);
  return false;
}

bool MySDIWindow::TargetCannotBeOpened() {
  const auto why = whyPathCannotBeOpened(local(m_cTargetDB));
  if (why.empty()) return false;
  m_lastError =
      "The target database <" + sql::escapeControls(m_cTargetDB) + "> cannot be opened: " + why + ".";
  beep(Beep::Exclamation);
  infoBox("KRV Conversion Error", m_lastError);
  return true;
}

bool MySDIWindow::TargetInUse() {
  const auto why = whyDatabaseIsInUse(local(m_cTargetDB));
  if (why.empty()) return false;
  m_lastError =
      "The target database <" + sql::escapeControls(m_cTargetDB) + "> cannot be replaced: " + why + ".";
  beep(Beep::Exclamation);
  infoBox("KRV Conversion Error", m_lastError);
  return true;
}

std::unique_ptr<FileLock> MySDIWindow::LockTarget() {
  const auto path = targetLockPath(local(m_cTargetDB));
  std::error_code ec;
  auto lock = FileLock::take(path, false, ec);
  if (lock) return lock;
  std::error_code readers;
  if (ec == std::errc::resource_unavailable_try_again && FileLock::take(path, false, readers, true))
    m_lastError = "Another conversion is reading the target database <" + sql::escapeControls(m_cTargetDB) +
                  "> as its source. This run leaves the target and the source untouched; convert into it "
                  "when that conversion has ended.";
  else if (ec == std::errc::resource_unavailable_try_again)
    m_lastError = "Another conversion is writing into the target database <" +
                  sql::escapeControls(m_cTargetDB) +
                  ">. This run leaves the target and the source untouched.";
  else
    m_lastError = "Unable to lock the target database <" + sql::escapeControls(m_cTargetDB) +
                  "> for this run (" + sql::escapeControls(path.string()) + "): " + ec.message() + ".";
  beep(Beep::Exclamation);
  infoBox("KRV Conversion Error", m_lastError);
  return nullptr;
}

bool MySDIWindow::LockSource(std::unique_ptr<FileLock>& lock) {
  std::error_code ec;
  lock = FileLock::take(targetLockPath(local(m_cSourceDB)), false, ec, true);
  // A source in a folder no one may write into cannot be replaced by a run
  // either: it is read without a lock.
  if (lock || ec != std::errc::resource_unavailable_try_again) return true;
  m_lastError = "Another conversion is writing into the source database <" +
                sql::escapeControls(m_cSourceDB) +
                ">. This run leaves the target and the source untouched; convert it when that conversion has "
                "ended.";
  beep(Beep::Exclamation);
  infoBox("KRV Conversion Error", m_lastError);
  return false;
}

bool MySDIWindow::HoldSource(std::unique_ptr<SourceHold>& hold, bool renamed) {
  // An Access source is read from a working copy of the run's own, which no
  // other program knows of.
  if (m_sourceFile.workingCopy()) return true;
  std::string why;
  hold = SourceHold::take(m_sourceFile.file(), sql::kDefaultLockTimeoutMs, why);
  if (hold) return true;
  m_lastError =
      "The source database <" + sql::escapeControls(m_cSourceDB) +
      "> could not be kept from changing while this run reads it (" + sql::escapeControls(why) +
      "): another program may be writing into it, or, for a database in write-ahead log mode, another "
      "conversion may be reading it. " +
      (renamed ? "The source keeps the name it was given for this run and is otherwise untouched; convert it "
                 "from there when that has ended."
               : "This run leaves the target and the source untouched; convert it when that has ended.");
  beep(Beep::Exclamation);
  infoBox("KRV Conversion Error", m_lastError);
  return false;
}

void MySDIWindow::ConvertFailed(bool source) {
  // Back to the entry of the refused path, emptied, as the field checks lead there.
  if (source) {
    m_SourceSLE->clear();
    ChangeSourceDB();
  } else {
    m_TargetSLE->clear();
    ChangeTargetDB();
    setMessage("Please enter a name for the converted database and hit the 'Tab' key");
  }
  if (!m_lPause) BatchStop(m_lastError.empty() ? "the conversion could not start" : m_lastError);
}

void MySDIWindow::BatchStop(const std::string& reason) {
  // Nobody would answer a hidden dialog waiting for input: end with the reason.
  if (m_services.report) m_services.report("kestrin: conversion stopped: " + reason);
  ExitBtn();
  if (m_services.endProgram) m_services.endProgram(exitStatusOf(std::nullopt));
}

void MySDIWindow::WakeUp(bool) {
  if (m_oWakeUpTimer) m_oWakeUpTimer->Stop();  // a timer dropped while running would go on ticking
  m_oWakeUpTimer = std::make_unique<KRVTimer>(this, m_lPause ? 500 : 1000);
  m_oWakeUpTimer->Start();
}

void MySDIWindow::timerEvent(QTimerEvent* event) {
  // Only the follow-up timer's own tick leads to the follow-up.
  if (!m_oWakeUpTimer || event->timerId() != m_oWakeUpTimer->Id()) {
    QDialog::timerEvent(event);
    return;
  }
  m_oWakeUpTimer->Stop();
  m_oWakeUpTimer.reset();
  ConvertPart2();
}

void MySDIWindow::ConvertPart2() {
  setMessage("");
  const auto outcome = m_transferWindow ? m_transferWindow->Outcome() : TransferOutcome{};
  bool success = exitStatusOf(outcome) == kExitConverted;
  std::vector<std::string> unwritten;
  const auto write = [&unwritten](IniFileSpec& file, const char* section, const char* key,
                                  const std::string& value) {
    file.WriteString(section, key, value);
    if (!file.LastWriteOk()) unwritten.push_back(file.FullPath() + " [" + section + "] " + key);
  };
  write(*m_oSettingsIni, "Kestrin627", "LastDatabase", m_cTargetDB);

  std::string failure = kNotConverted;
  if (!outcome.failedTables.empty()) failure += "\n\n" + outcome.failedTables;
  if (outcome.failedTables.empty() && outcome.historyFlag && *outcome.historyFlag != "Y")
    failure += "\n\nThe history row of the run says '" + *outcome.historyFlag + "'.";
  std::string unmarked;
  if (!UnmarkFinishedTarget(success, unmarked)) {
    success = false;
    failure += "\n\n" + unmarked;
  }

  if (m_lCommandLineRun) {
    if (m_lPause) {
      activateWindow();
      infoBox("KRV Database Conversion", success ? kConverted : failure, this);
    } else {
      beep(success ? Beep::Default : Beep::Hand);
      if (m_services.report)
        for (const auto& line : outcome.notCarried) m_services.report("kestrin: " + line);
      // Standard error is a batch run's only sight of the failed tables: each
      // with the database's message and the refused row, as the log has them.
      if (!success && m_services.report)
        m_services.report("kestrin: " + (outcome.failedInFull.empty()
                                             ? failure
                                             : kNotConverted + std::string("\n\n") + outcome.failedInFull));
    }
    if (auto* clipboard = QGuiApplication::clipboard()) {
      clipboard->clear();
      clipboard->setText(QString::fromStdString(m_cTargetDB));
    }
    write(*m_oQueryIni, "KXInternal", "VersionOverride", "No");
    for (const auto& key : unwritten)
      if (m_services.report) m_services.report("kestrin: could not write " + key);
    m_transferWindow.reset();
    PutTargetBack();
    m_targetLock.reset();
    m_sourceLock.reset();
    m_sourceHold.reset();
    ProtectDuringRun(false);
    ExitBtn();
    if (m_services.endProgram) m_services.endProgram(success ? kExitConverted : kExitNotConverted);
    return;
  }

  write(*m_oQueryIni, "KXInternal", "VersionOverride", "No");
  if (m_lOverride) write(*m_oQueryIni, "KXInternal", "ManualUpdate", "No");
  m_cSQL.clear();
  m_transferWindow.reset();
  PutTargetBack();
  m_targetLock.reset();
  m_sourceLock.reset();
  m_sourceHold.reset();
  ProtectDuringRun(false);
  CleanSetup(std::string(success ? kConverted : kNotConverted) + kNextDatabase);
  if (!unwritten.empty()) {
    std::string text = "These settings could not be written:";
    for (const auto& key : unwritten) text += "\n" + key;
    warningBox("KRV Conversion Error", text, this);
  }
}

bool MySDIWindow::CleanSetup(const std::string& message) {
  ProtectMenuItems(true);
  m_lOverride = false;
  m_ConvertBtn->setEnabled(false);
  m_BrowseBtn->setEnabled(true);
  m_ExitBtn->setEnabled(true);
  setMessage(message.empty() ? "\nPlease enter the database to be converted and hit the 'Tab' key" : message);
  m_cSourceDB.clear();
  m_cTargetDB.clear();
  m_SourceSLE->clear();
  m_TargetSLE->clear();
  openField(m_TargetSLE, false);
  openField(m_SourceSLE, true);
  m_SourceSLE->setFocus();
  return true;
}

void MySDIWindow::ResetEverything() {
  if (RefusedDuringRun()) return;  // it would enable Exit under the run
  CleanSetup();
  m_SrcErrTxt->hide();
  m_TgtErrTxt->hide();
  UpdateStatus(std::string(" "));
}

// The SQL limitation window, given no connection, works on its own data
// source "KRV-CD32": before a conversion the utility points it, read-only, at
// the chosen source database or, while none is chosen, at the last database
// it converted, defining it when it does not exist yet. Without such a file a
// data source that exists is left as it is, and a missing one is defined
// without a database, so that the window opens all the same (with no tables
// to list) and the condition written in it is kept for the next Convert. A
// definition the installer cannot write keeps the window closed: the box names
// the file of the data sources and why it refuses the write.
bool MySDIWindow::DefineSqlWindowSource() {
  DataSourceSpec spec;
  spec.name = "KRV-CD32";
  spec.readOnly = true;
  spec.userId = "Admin";
  spec.description = "KRV database of the SQL limitation window";
  std::string path = m_cSourceDB;
  if (path.empty() || !fs::exists(local(path)))
    path = m_oSettingsIni->GetString("Kestrin627", "LastDatabase");
  auto& databases = *m_services.databases;
  if (!path.empty() && fs::exists(local(path))) {
    if (!PrepareSourceFile(path, spec.file)) return true;
    if (databases.updateDataSource(spec) || databases.addDataSource(spec)) return true;
    m_lastError = "Can't point ODBC source [ " + spec.name + " ] at the source database " +
                  sql::escapeControls(local(path)) + withCause(databases.whyNotDefined());
    infoBox("KRV Update Error", m_lastError);
    return false;
  }
  if (databases.hasDataSource(spec.name) || databases.addDataSource(spec)) return true;
  // The words the window itself uses when it finds no data source, with the cause.
  m_lastError = "Cannot connect to ODBC source [ " + spec.name + " (MDB) ].  Please check your ODBC setup!";
  if (const auto why = databases.whyNotDefined(); !why.empty())
    m_lastError += "\n\nThe data source " + spec.name + " cannot be defined: " + why + ".";
  beep(Beep::Hand);
  infoBox("ODBC Connect Error!", m_lastError);
  return false;
}

void MySDIWindow::ConstructSQL() {
  if (RefusedDuringRun()) return;
  if (!m_oSourceConn && m_services.databases && !DefineSqlWindowSource()) return;
  const auto text = m_cSQL.empty() ? std::string("select * from com_el where") : m_cSQL;
  auto window = m_services.windows
                    ? m_services.windows->createSqlWindow("AdHocSQLWindow", *this, m_oSourceConn.get(), text)
                    : nullptr;
  if (!window) {
    infoBox("KRV Conversion Error", "The SQL limitation window class AdHocSQLWindow is not registered.");
    return;
  }
  window->Show();
  m_cSQL = window->Result() == 0 ? std::string() : window->sSQLstatement();
  unsetCursor();
}

void MySDIWindow::OnlyUpdateDeletes() {
  if (RefusedDuringRun()) return;
  if (CheckConnections()) IncludeDeletes();
}

void MySDIWindow::IncludeDeletes() {
  setCursor(Qt::WaitCursor);
  setMessage("Updating Delete Tables ...");
  m_SQLText->setFocus();
  setStatus("Updating Delete Tables ...");
  QCoreApplication::processEvents();

  struct Step {
    std::string sql;
    const char* failure;
  };
  // The lists are read from the file the source connection reads: an Access
  // source's working copy, which the statement can attach, not the Access file.
  const std::string from = m_sourceFile.file().empty() ? local(m_cSourceDB) : m_sourceFile.file().string();
  const Step steps[] = {
      {"delete * from ntc_del", "Cannot delete ntc_del table data"},
      {"insert into  ntc_del select * from ntc_del in '" + from + "'", "Cannot insert ntc_del table data"},
      {"delete * from grp_del", "Cannot delete grp_del table data"},
      {"insert into  grp_del select * from grp_del in '" + from + "'", "Cannot insert grp_del table data"},
  };
  bool updated = !PathRefused(from, "source");
  for (const auto& step : steps) {
    if (!updated) break;
    std::string error;
    if (!m_oTargetConn->executeAndCommit(step.sql, error)) {
      infoBox("Delete Table Error", std::string(step.failure) + "; sql: " + step.sql);
      infoBox("Statement Status", error);
      updated = false;
    }
  }
  setMessage(std::string("Delete Tables have ") + (updated ? "been" : "not been") + " updated.");
  unsetCursor();
  QCoreApplication::processEvents();
}

}  // namespace kx
