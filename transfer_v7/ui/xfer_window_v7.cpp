/*
 * XferWindowV7 is a transfer window that builds an engine through a factory (KRVDatabasePair by
 * default), opens a run log, and sets the words of its title and labels. The engine calls back
 * into the window to write log lines and table counts, and to ask or tell the owner through its
 * roles. When no engine is made or it reports an initialization error, the window is cancelled
 * before any log or connection is set up. WrapUp ends a run: it records failed tables in the log,
 * then either hands straight to OKButton or shows the failures, closes the log, and opens the log
 * or frames the close button.
 */
#include "transfer_v7/xfer_window_v7.h"

#include <QContextMenuEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QStyle>
#include <cctype>
#include <sstream>

#include "common/prompt.h"
#include "common/roles.h"
#include "common/system_utilities.h"
#include "kx/text.h"
#include "platform/sql/odbc.h"
#include "platform/win/document.h"
#include "platform/win/paths.h"
#include "platform/win/profile.h"
#include "right_click_menu_v7.h"
#include "transfer_v7/krv_database_pair.h"
#include "transfer_v7/transfer_window_support.h"

namespace kx {

namespace {

QString q(const std::string& text) { return QString::fromStdString(text); }

// Each search resumes after the text just inserted, so a replacement that contains the searched
// text is not matched again.
std::string replaceAll(std::string text, const std::string& what, const std::string& with) {
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
    text.replace(at, what.size(), with);
  return text;
}

// The same heading starts both the log line and the message box.
constexpr const char* kNotUpdated = "The following list of tables were not updated";

// Whether every line of a failed-table list is a table or columns the target
// lacks; other failures (a refused value, a full disk, a cancel) are not.
bool onlyMissingStructures(const std::string& failedList) {
  std::istringstream lines(failedList);
  // Blank lines are skipped, so an empty list counts as only missing structures.
  for (std::string line; std::getline(lines, line);) {
    if (line.empty()) continue;
    // For example, "codes: table absent;" qualifies because it ends in exactly those 15
    // characters, while "codes: table absent; retry" does not.
    const bool absent = line.size() >= 15 && line.compare(line.size() - 15, 15, ": table absent;") == 0;
    if (!absent &&
        line.find(": not copied (the target lacks the table or its columns);") == std::string::npos)
      return false;
  }
  return true;
}

}  // namespace

XferWindowV7::XferWindowV7(Owner* owner, sql::Connection* source, sql::Connection* target,
                           std::string sqlText, std::int16_t mode, std::string targetPath, bool soundFlag,
                           std::string subject, IniFileSpec* settings, EngineFactory factory)
    : _XferWindowV7(owner), m_sqlText(std::move(sqlText)) {
  // Both constructors hand the rest of construction to start, so they behave alike except for the
  // form.
  start(source, target, mode, targetPath, soundFlag, subject, settings, std::move(factory));
}

XferWindowV7::XferWindowV7(const Form& form, Owner* owner, sql::Connection* source, sql::Connection* target,
                           std::string sqlText, std::int16_t mode, std::string targetPath, bool soundFlag,
                           std::string subject, IniFileSpec* settings, EngineFactory factory)
    : _XferWindowV7(owner, form.design, form.places), m_sqlText(std::move(sqlText)) {
  start(source, target, mode, targetPath, soundFlag, subject, settings, std::move(factory));
}

void XferWindowV7::start(sql::Connection* source, sql::Connection* target, std::int16_t mode,
                         const std::string& targetPath, bool soundFlag, const std::string& subject,
                         IniFileSpec* settings, EngineFactory factory) {
  setSoundFlag(soundFlag);
  // With no factory supplied, the engine is a KRVDatabasePair built from the same arguments.
  if (!factory) {
    factory = [](TransferWindow* window, sql::Connection* src, sql::Connection* tgt, const std::string& sql,
                 std::int16_t activity, const std::string& path, IniFileSpec* ini) {
      return std::make_unique<KRVDatabasePair>(window, src, tgt, sql, activity, path, ini);
    };
  }
  m_engine = factory(this, source, target, m_sqlText, mode, targetPath, settings);
  // Returning here leaves no log open and the View button and shortcut unconnected.
  if (!m_engine || m_engine->InitializationError()) {
    setCancelled();
    return;
  }

  openLog();
  chooseWords(subject);

  connect(ViewButtonControl, &QPushButton::clicked, this, [this] { ViewButton(); });
  auto* snap = new QShortcut(QKeySequence("Ctrl+Shift+P"), this);
  connect(snap, &QShortcut::activated, this, [this] { SnapWindow(); });
  windowReady();
}

XferWindowV7::~XferWindowV7() = default;

void XferWindowV7::openLog() {
  m_logPath = TransferLog::pathFor(m_engine->fullDatabaseName());
  // If the log cannot be opened, the box shows the path and any refusal, and no header is written.
  if (!m_log.open(m_logPath, m_engine->fullDatabaseName())) {
    infoBox("Log File Error",
            "FYI: Cannot create/open log file: " + m_logPath +
                (m_log.refusal().empty() ? std::string() : "\n(" + m_log.refusal() + ")"),
            boxOwner());
    return;
  }
  const std::string stamp = " KRV Database update on " + today() + "  @ " + timeOfDay();
  // The header is a rule of 60 '=', the stamp, a dash rule one longer than the stamp, and the
  // database and SQL lines with passwords masked.
  m_log.writeLine(std::string(60, '='));
  m_log.writeLine(stamp);
  m_log.writeLine(std::string(stamp.size() + 1, '-'));
  m_log.writeLine("DB  = " + m_engine->fullDatabaseName());
  m_log.writeLine("SQL = " + sql::maskPasswords(m_sqlText));
}

void XferWindowV7::chooseWords(const std::string& subject) {
  const RunWords words = runWords(*m_engine);
  // A conversion always names "database"; other runs use the caller's subject.
  const std::string subjectWord = m_engine->ConvertingDatabase() ? "database" : subject;
  showTitleLine(*TitleText, std::string(words.verb) + "  " + subjectWord + "  '", m_engine->databaseName(),
                "'.  One moment please...");
  setLabelDescription(
      q("The process of " + std::string(words.gerund) + " a Network-Station List is in progress..."));

  ViewButtonControl->setToolTip(q("Show the log file for this " + std::string(words.noun)));
  ViewButtonControl->setIcon(style()->standardIcon(QStyle::SP_FileDialogContentsView));
}

void XferWindowV7::StartXfer(bool extra, bool pause, bool wholeTables, bool linked) {
  runXfer(pause, ": ", [&] { m_engine->DownLoad(extra, wholeTables, linked); });
}

// ---- messages of the engine ----

void XferWindowV7::WriteLine2Log(const std::string& text, bool blankAfter) {
  // Every engine line passes through password masking before it reaches the log.
  m_log.writeLine(sql::maskPasswords(text), blankAfter);
}

void XferWindowV7::RecordTableCount(const std::string& table, std::int64_t count, const std::string& note) {
  // The name is lowercased and cut or padded to 12 characters, and the count is right-aligned in
  // 7. For example, "Stations" with 1234 becomes "  - stations    :   1234    completed @"
  // followed by the time. A note replaces both the count and the time.
  std::string name = text::lower(table).substr(0, 12);
  name.resize(12, ' ');
  std::string line = "  - " + name + ":";
  if (!note.empty()) {
    line += note;
  } else {
    std::string number = std::to_string(count);
    if (number.size() < 7) number.insert(0, 7 - number.size(), ' ');
    line += number + "    completed @" + timeOfDay();
  }
  m_log.writeLine(line);
}

void XferWindowV7::NotifyUpdateInterrupt(const std::string& table) {
  if (auto* role = answers<SetUpdateInterruptRole>(oWakeUpWnd())) role->SetUpdateInterrupt(table, true);
}

void XferWindowV7::WrapUp(const std::string& title, const std::string& message,
                          const std::string& fullDatabaseName) {
  setNewDbName(fullDatabaseName);
  ViewButtonControl->setEnabled(true);
  ViewButtonControl->setToolTip(ViewButtonControl->toolTip() + "\n" +
                                q(TransferLog::pathFor(fullDatabaseName)));
  m_outcomeTitle = title;
  // A pause for size fails the run too.
  showOutcome(title, message, m_engine->interruptPending(), QStyle::SP_MessageBoxQuestion);

  // The log holds the failed tables in a batch run too, where no box shows them.
  const std::string failedList = sFailedTableList();
  // The logged form puts the list on one line and drops the "=> " markers; the box below shows the
  // list as it came.
  const std::string loggedList = replaceAll(replaceAll(failedList, "\n", " "), "=> ", "");
  if (!failedList.empty()) {
    m_log.writeLine(std::string(kNotUpdated) +
                    (onlyMissingStructures(failedList) ? " due to missing structures:" : ":"));
    m_log.writeLine(loggedList, true);
  }

  // Outside a normal pause the window goes straight to OKButton, so no box, log closing or log
  // viewing happens here.
  if (!lNormalPause()) {
    OKButton();
    return;
  }

  if (!failedList.empty()) {
    const std::string boxText = std::string(kNotUpdated) + ".  " +
                                "\n"
                                "in the case of using an older database structure, "
                                "\n"
                                "this may not be a problem; however, if this is not,"
                                "\n"
                                "the case, you may wish to re-run the transfer with"
                                "\n"
                                "the Manual Update flag set: "
                                "\n\n" +
                                failedList;
    // The flattened list is stored and the run is marked cancelled before the box shows.
    setFailedTableList(loggedList);
    setCancelled();
    infoBox("Update Incomplete!", boxText, boxOwner());
  }

  m_log.closeWithRule();

  // Any value starting with Y or y opens the log at once; the default "No", or an empty value,
  // frames the close button instead.
  const std::string autoShow =
      win::getProfileString("Defaults", "AutoShowDownloadStats", "No", "c:\\kx_soft\\telvaris\\telvaris.ini");
  if (!autoShow.empty() && std::toupper(static_cast<unsigned char>(autoShow[0])) == 'Y') {
    ViewButton();
  } else {
    // The frame is made once and reused on later runs.
    if (!m_closeFrame) m_closeFrame = new ButtonFrame(*OKButtonControl);
    m_closeFrame->showAround();
    OKButtonControl->setFocus();
  }
}

bool XferWindowV7::debugTurnedOn() const {
  const auto* role = answers<DebugTurnedOnRole>(oWakeUpWnd());
  return role && role->DebugTurnedOn();
}

void XferWindowV7::OwnerSetPointer(std::optional<int> pointer) { setOwnerPointer(oWakeUpWnd(), pointer); }

void XferWindowV7::OwnerTablesBegun() {
  if (auto* role = answers<TablesBegunRole>(oWakeUpWnd())) role->TablesBegun();
}

// nullopt tells a caller that the owner gave no answer, as distinct from false.
std::optional<bool> XferWindowV7::OwnerFinishesUnfinishedRun() const {
  if (const auto* role = answers<UnfinishedRunRole>(oWakeUpWnd())) return role->FinishesUnfinishedRun();
  return std::nullopt;
}

// An owner without the role never stops the run from ending.
bool XferWindowV7::OwnerRunEnds(sql::Connection& target, bool converted, std::string& error) {
  if (auto* role = answers<RunEndRole>(oWakeUpWnd())) return role->RunEnds(target, converted, error);
  return true;
}

std::optional<std::string> XferWindowV7::OwnerMnemonic() const {
  if (const auto* role = answers<MnemonicRole>(oWakeUpWnd())) return role->Mnemonic();
  return std::nullopt;
}

void XferWindowV7::SetupForInterruptProcessing(const std::string& table) {
  if (m_engine) m_engine->SetInteruptInfo(table);
}

// ---- the View button and the context menu ----

void XferWindowV7::ViewButton() {
  // When an engine exists, the path comes from its current database name; otherwise the path saved
  // by openLog is used.
  const std::string path = m_engine ? TransferLog::pathFor(m_engine->fullDatabaseName()) : m_logPath;
  // The window may be closed, and go, while the opener is waited for.
  const auto unopened = [window = QPointer<XferWindowV7>(this), path](const std::string& why) {
    if (!window) return;
    infoBox("Request to View Log File",
            "The log file could not be opened. " + why + "\n\nThe log file is:\n" + path, window->boxOwner());
  };
  std::string why;
  // An empty path is treated as not found. A window gone during the open returns without a box.
  const int opened = path.empty() ? win::kDocumentNotFound : LaunchDocForWindow(path, unopened, this, &why);
  if (opened == kDocumentWindowGone) return;
  if (opened == win::kDocumentNotFound) {
    infoBox("Request to View Log File", "Request cancelled.  Can't locate log file:\n" + path, boxOwner());
  } else if (opened != win::kOpenedDocument) {
    unopened(why);
  }
}

void XferWindowV7::contextMenuEvent(QContextMenuEvent* event) {
  // The menu lives only for this call, and its SnapWindow signal prints the window image just as
  // the shortcut does.
  RightClickMenuV7 menu(this);
  connect(&menu, &RightClickMenuV7::SnapWindow, this, [this] { SnapWindow(); });
  runMenu(menu, event->globalPos());
}

// ---- hooks of the transfer window ----

std::string XferWindowV7::helpAfterRun(const std::string& act) const {
  // The act word is inserted in every paragraph of the help.
  return "The " + act + " processing has completed." + "\n\n" + "To view the log file for this " + act +
         " activity, click on the magnifying-glass button found at the bottom of the window.  " +
         "The log file contains table/row-count and date/time information for the " + act + "." + "\n\n" +
         "To print a 'snapshot' image of the " + act +
         " window, use a CTRL+SHIFT+P keystroke, or select the 'Print Window Image' item from the "
         "right-click menu." +
         "\n\n" + "To close the " + act +
         " window and continue with the invoking process, click on the middle button found at the bottom "
         "of the window (showing a folder and red checkmark)." +
         "\n";
}

std::string XferWindowV7::imageFile() const {
  // Without a printer of the owner's the image goes to a PDF file beside the log.
  std::string file = win::resolvePath(m_logPath.empty() ? "transfer_window.log" : m_logPath);
  // A trailing ".log" is stripped, so "x\db.log" becomes "x\db".
  if (file.size() > 4 && file.compare(file.size() - 4, 4, ".log") == 0) file.resize(file.size() - 4);
  return file;
}

// Closing the window always closes the log with its rule.
void XferWindowV7::closing() { m_log.closeWithRule(); }

}  // namespace kx
