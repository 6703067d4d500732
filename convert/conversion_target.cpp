// The conversion road's source and target: the checks that refuse them, the
// locks and holds a run takes, the container put in the target's place, the
// mark of an unfinished target, and what is kept of and told about the
// target a run replaces.

#include <fcntl.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "common/data_source_login.h"
#include "common/prompt.h"
#include "conversion_steps.h"
#include "convert/kept_copies.h"
#include "convert/left_copies.h"
#include "convert/my_sdi_window.h"
#include "convert/source_hold.h"
#include "convert/target_files.h"
#include "convert/unfinished_run.h"
#include "platform/files/rename_without_replacing.h"
#include "platform/sql/dsn_attributes.h"
#include "platform/sql/odbc.h"
#include "platform/win/paths.h"

namespace kx {

namespace fs = std::filesystem;
using conversion::kSteps;
using conversion::lowerTrim;
using conversion::stepFor;

namespace {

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

}  // namespace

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

void MySDIWindow::DropKeptCopies() {
  if (!m_tablesBegun) return;
  const auto why = dropKeptCopies(newTargetFile());
  if (why.empty()) return;
  TellAboutTarget({"The target database <" + sql::escapeControls(m_cTargetDB) + "> keeps its table " +
                   kKeptCopiesTable + ", which lists the copies runs kept of it before their first table, " +
                   "as it could not be dropped (" + sql::escapeControls(why) + ")."});
}

bool MySDIWindow::RunEnds(sql::Connection& target, bool converted, std::string& error) {
  // The record and the list of kept copies go before the mark: should a
  // later statement fail, the mark stays and the target still says that
  // the run is unfinished.
  if (!UnfinishedRun::drop(target, error) || !dropKeptCopies(target, error)) return false;
  if (!converted || !m_unfinishedMark) return true;
  if (!m_unfinishedMark->unmark(target, error)) return false;
  // Gone with the engine's commit, or, should that fail, kept as a run that
  // did not convert keeps it.
  m_unfinishedMark.reset();
  return true;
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
  if (const auto why = m_keptTarget->restore(); why.empty()) {
    line = "The run ended before it wrote any table into the target database <" + target +
           ">: the target was put back as it was before the run.";
  } else if (!m_keptTarget->linkText().empty()) {
    line = "The run ended before it wrote any table into the target database <" + target +
           ">, a symbolic link that could not be put back as it was (" + why + "): it pointed at " +
           sql::escapeControls(m_keptTarget->linkText()) +
           ", which the run left as it was; make the link again to have it back.";
  } else {
    line = "The run ended before it wrote any table into the target database <" + target +
           ">, which could not be put back as it was (" + why +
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
  for (const auto& file : left.unlisted)
    lines.push_back(sql::escapeControls(file.string()) + ", beside the target database <" + target +
                    "> under a name a run gives what it keeps there, is not offered as what the target held: "
                    "no run into the target listed it as the copy it kept. It was left as it is.");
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
  // A rename never replaces a file that is there, also where the file
  // system takes no flag to say so.
  if (renameWithoutReplacing(AT_FDCWD, from.string(), AT_FDCWD, to.string()) != 0) {
    const int error = errno;
    m_lastError = "Unable to rename source file to <" + newName + ">.";
    if (error == EEXIST) {
      warningBox("Conversion Problem", m_lastError + "  Please delete this file, if it exists, " +
                                           "or select a different name for the converted database.");
    } else {
      // The cause in the system's own English words, whatever the locale.
      const char* cause = ::strerrordesc_np(error);
      m_lastError += " The system refused the rename: " +
                     (cause ? std::string(cause) : "error number " + std::to_string(error)) +
                     ". The source keeps its name and nothing was converted; select a different name for "
                     "the converted database, in a folder you may write.";
      warningBox("Conversion Problem", m_lastError);
    }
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

std::string MySDIWindow::journalRefusal(const JournalWords& words) const {
  // Several files beside the target are told as "beside it lie ...".
  const bool several = words.cause.starts_with("beside it lie ");
  return "The target database <" + sql::escapeControls(m_cTargetDB) + "> cannot be replaced: " + words.cause +
         (several ? ". They were" : ". It was") +
         " neither played nor removed, and nothing was moved: the target was not replaced." + words.wayOn +
         " Or choose another target.";
}

bool MySDIWindow::PlayTargetJournal() {
  const fs::path target = newTargetFile();
  if (const auto foreign = foreignJournal(target); !foreign.cause.empty()) {
    Refuse(journalRefusal(foreign));
    return false;
  }
  // A writer of the target that died in the middle of a transaction left
  // pages of it in the file and what they held in its journal: the database
  // engine plays the journal back as it reads the target, so that what is
  // kept of the target, put back or offered, is what its last commit left.
  if (unplayedJournal(target).empty()) return true;
  std::string why;
  if (auto opened = ConnectToFile(m_cTargetDB, target.string(), false, why)) {
    auto* connection = opened->connection();
    if (!connection)
      why = "no SQL connection to it";
    else if (!connection->nativeInteger("select count(*) from sqlite_master"))
      why = connection->status().describe();
    opened->disconnect();
  }
  const auto unplayed = unplayedJournal(target);
  if (unplayed.empty()) return true;
  const auto words = unplayedJournalWords(unplayed);
  const bool log = unplayed.filename().string().ends_with("-wal");
  Refuse("The target database <" + sql::escapeControls(m_cTargetDB) + "> cannot be replaced: " + words.cause +
         " (" + sql::escapeControls(why.empty() ? "the database engine left it as it was" : why) +
         "), so what the target holds could not be kept. Nothing was moved: the target was not replaced, and "
         "it and its " +
         (log ? "write-ahead log" : "journal") + " were left as they are." + words.wayOn);
  return false;
}

bool MySDIWindow::PrepareTargetFrom(const std::string& container, bool keepComment) {
  if (!PlayTargetJournal()) return false;
  // The copy says the run into it is unfinished before it takes the target's
  // name: a run killed at any point after leaves nothing the next step takes
  // for a finished database.
  // It also lists what the run keeps of the target, so that a run killed
  // before its first table leaves the next one the copy to offer back; a
  // target moved aside moves only once that list is written.
  NotPlaced notPlaced;
  const fs::path target = newTargetFile();
  const auto mark = [this, keepComment, &target](const fs::path& copy) {
    if (auto why = markUnfinished(copy, keepComment); !why.empty()) return why;
    const auto kept = m_keptTarget ? keptCopyOf(m_keptTarget->path(), m_keptTarget->holder()) : std::nullopt;
    if (auto why = listKeptCopies(copy, target, kept); !why.empty())
      return "the copy it keeps of the target could not be listed in it (" + why + ")";
    if (const auto notMoved = m_keptTarget ? m_keptTarget->moveAside() : std::error_code()) {
      TargetNotKept(notMoved);
      m_keptTarget.reset();
    }
    return std::string();
  };
  const auto ec = placeContainer(local(container), target, m_keptTarget ? m_keptTarget->holder() : fs::path(),
                                 mark, &notPlaced);
  if (!ec) return true;
  if (!notPlaced.journal.empty()) {
    Refuse(journalRefusal({notPlaced.journal, notPlaced.journalWayOn}));
    return false;
  }
  if (!notPlaced.unprepared.empty()) {
    m_lastError = "The copy of the empty container <" + sql::escapeControls(local(container)) +
                  "> cannot be marked as unfinished before it takes the place of <" +
                  sql::escapeControls(m_cTargetDB) + ">: " + sql::escapeControls(notPlaced.unprepared) +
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
  // Held, the file stays as the run reads it: that is the source it read.
  if (hold) m_sourceIdentity = SourceIdentity::of(m_sourceFile.file().string());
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

}  // namespace kx
