// The main dialog's conversion road: Convert, the transfer window of the
// version step, and the follow-up after it.

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimerEvent>
#include <filesystem>
#include <sstream>

#include "common/prompt.h"
#include "conversion_steps.h"
#include "convert/my_sdi_window.h"
#include "convert/scratch_folder.h"
#include "convert/source_hold.h"
#include "convert/target_files.h"
#include "platform/sql/odbc.h"
#include "platform/win/paths.h"

namespace kx {

namespace fs = std::filesystem;
using conversion::lowerTrim;
using conversion::stepFor;

namespace {

// Whether the failed-table list names a table or adjustment that failed,
// beyond the line a stopped run adds for what it left ("=> All tables after
// ... were bypassed", "=> Cancelled after ...").
bool namesAFailedTable(const std::string& failedTables) {
  std::istringstream lines(failedTables);
  for (std::string line; std::getline(lines, line);) {
    const std::size_t start = line.find_first_not_of("=> \t\r");
    if (start == std::string::npos) continue;
    line.erase(0, start);
    if (line.rfind("All tables after ", 0) == 0 || line.rfind("Cancelled after ", 0) == 0) continue;
    return true;
  }
  return false;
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
  m_runFoundBefore = false;
  m_finishesUnfinishedRun = false;
  m_selectedNotices.reset();
  m_deletedNotices = std::vector<std::int64_t>{};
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
  // A run into an existing target that another run left half converted
  // would leave that run's rows as they are: only that run may go on.
  if (OtherRunUnfinished()) return ConvertFailed(false);
  // A step that writes no history row keeps its target marked as unfinished
  // (a fresh container comes marked) until the run has converted every table.
  if (!step.keepsHistory && !MarkTargetUnfinished()) {
    PutTargetBack();
    return ConvertFailed(false);
  }
  // What the run is asked to do stays in the target until it has run to its
  // end, for the run after it should it be killed.
  if (!RecordRun()) {
    if (std::string why; !UnmarkFinishedTarget(false, why)) infoBox("KRV Conversion Error", why);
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
    if (std::string why; !ForgetRun(false, false, why)) {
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
  // A run that ran to its end dropped the list and its record with the
  // commit of that end; these are for the runs that did not, and for an
  // engine that could not.
  DropKeptCopies();
  // A run that completed its history row with problems ran to its end too:
  // its failed list says what the target lacks.
  const bool ranToItsEnd = success || (outcome.historyFlag && *outcome.historyFlag == "P");
  std::string finishing;
  if (std::string unkept; !ForgetRun(ranToItsEnd, namesAFailedTable(outcome.failedTables), unkept, &finishing,
                                     outcome.rowsMayBeDeleted)) {
    success = false;
    failure += "\n\n" + unkept;
  }
  if (!finishing.empty()) failure += "\n\n" + finishing;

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
                                             : kNotConverted + std::string("\n\n") + outcome.failedInFull +
                                                   (finishing.empty() ? "" : "\n\n" + finishing)));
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

}  // namespace kx
