#include "transfer_v7/xfer_window_v7.h"

#include <QApplication>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QDate>
#include <QFileInfo>
#include <QIcon>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QPainter>
#include <QPolygon>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QStyle>
#include <QTime>
#include <algorithm>
#include <array>
#include <cctype>
#include <filesystem>

#include "common/fitted_text.h"
#include "common/message_pump.h"
#include "common/prompt.h"
#include "common/roles.h"
#include "platform/sql/odbc.h"
#include "platform/sql/progress.h"
#include "platform/win/document.h"
#include "platform/win/paths.h"
#include "platform/win/profile.h"
#include "platform/win/sound.h"
#include "right_click_menu_v7.h"
#include "transfer_v7/krv_database_pair.h"
#include "transfer_v7/transfer_window_support.h"

namespace kx {

namespace {

QString q(const std::string& text) { return QString::fromStdString(text); }

std::string timeOfDay() { return QTime::currentTime().toString("HH:mm:ss").toStdString(); }
std::string today() {
  return QLocale::system().toString(QDate::currentDate(), QLocale::ShortFormat).toStdString();
}

std::string lowerCase(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

std::string replaceAll(std::string text, const std::string& what, const std::string& with) {
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
    text.replace(at, what.size(), with);
  return text;
}

// The words of the title line, the window's description and the View
// button's tool tip, by the engine's state (first match wins).
struct Words {
  const char* verb;
  const char* word;
  const char* noun;
};
constexpr Words kConverting{"Converting", "converting", "Conversion"};
constexpr std::array<std::pair<int, Words>, 3> kWordsByActivity{{
    {1, {"Updating", "updating", "Update"}},
    {3, {"Purging", "purging", "Purge"}},
    {2, {"Appending to", "appending to", "Append"}},
}};
constexpr Words kCreating{"Creating", "creating", "Creation"};

constexpr const char* kNotUpdated = "The following list of tables were not updated";
constexpr const char* kStopping = "Stopping:  ";

}  // namespace

XferWindowV7::XferWindowV7(Owner* owner, sql::Connection* source, sql::Connection* target,
                           std::string sqlText, std::int16_t mode, std::string targetPath, bool soundFlag,
                           std::string subject, IniFileSpec* settings, EngineFactory factory)
    : _XferWindowV7(dynamic_cast<QWidget*>(owner)), m_wakeUpWnd(owner), m_sqlText(std::move(sqlText)) {
  // Busy pointer for the owner and the window.
  OwnerSetPointer(kPointerHourglass);
  setCursor(Qt::WaitCursor);
  m_soundFlag = soundFlag;

  VariableText->setText(" ");
  DbugText->setText(" ");
  EndIcon->hide();

  if (!factory) {
    factory = [](TransferWindow* window, sql::Connection* src, sql::Connection* tgt, const std::string& sql,
                 std::int16_t activity, const std::string& path, IniFileSpec* ini) {
      return std::make_unique<KRVDatabasePair>(window, src, tgt, sql, activity, path, ini);
    };
  }
  m_engine = factory(this, source, target, m_sqlText, mode, targetPath, settings);
  if (!m_engine || m_engine->InitializationError()) {
    m_cancelled = true;
    return;
  }

  openLog();
  chooseWords(subject);

  connect(ViewButtonControl, &QPushButton::clicked, this, [this] { ViewButton(); });
  connect(OKButtonControl, &QPushButton::clicked, this, [this] { OKButton(); });
  connect(CancelButtonControl, &QPushButton::clicked, this, [this] { CancelButton(); });
  auto* snap = new QShortcut(QKeySequence("Ctrl+Shift+P"), this);
  connect(snap, &QShortcut::activated, this, [this] { SnapWindow(); });

  m_animation = makeAnimation(this, AnimationText);
  m_busyPause = new BusyBarPause(*this, *m_animation);
  new DragToMove(*this);
  m_lateClicks = new LateClickGuard(*CancelButtonControl);

  Show("Beginning data transfer...");
}

XferWindowV7::~XferWindowV7() = default;

void XferWindowV7::openLog() {
  m_logPath = TransferLog::pathFor(m_engine->fullDatabaseName());
  if (!m_log.open(m_logPath)) {
    infoBox("Log File Error",
            "FYI: Cannot create/open log file: " + m_logPath +
                (m_log.refusal().empty() ? std::string() : "\n(" + m_log.refusal() + ")"),
            boxOwner());
    return;
  }
  const std::string stamp = " KRV Database update on " + today() + "  @ " + timeOfDay();
  m_log.writeLine(std::string(60, '='));
  m_log.writeLine(stamp);
  m_log.writeLine(std::string(stamp.size() + 1, '-'));
  m_log.writeLine("DB  = " + m_engine->fullDatabaseName());
  m_log.writeLine("SQL = " + sql::maskPasswords(m_sqlText));
}

void XferWindowV7::chooseWords(const std::string& subject) {
  Words words = kCreating;
  std::string subjectWord = subject;
  if (m_engine->ConvertingDatabase()) {
    words = kConverting;
    subjectWord = "database";
  } else {
    for (const auto& [activity, candidate] : kWordsByActivity) {
      if (m_engine->Activity() == activity) {
        words = candidate;
        break;
      }
    }
  }
  showTitleLine(*TitleText, std::string(words.verb) + "  " + subjectWord + "  '", m_engine->databaseName(),
                "'.  One moment please...");
  setLabelDescription(
      q("The process of " + std::string(words.word) + " a Network-Station List is in progress..."));

  ViewButtonControl->setToolTip(q("Show the log file for this " + std::string(words.noun)));
  ViewButtonControl->setIcon(style()->standardIcon(QStyle::SP_FileDialogContentsView));
  CancelButtonControl->setToolTip("Stop download");
  CancelButtonControl->setIcon(style()->standardIcon(QStyle::SP_BrowserStop));
  OKButtonControl->setToolTip("Close transfer window");
  OKButtonControl->setIcon(folderWithCheck());
}

void XferWindowV7::StartXfer(bool extra, bool pause, bool wholeTables, bool linked) {
  if (!m_engine || m_engine->InitializationError() || m_runState != 0) return;
  m_normalPause = pause;
  m_runState = 1;
  StartedText->setText(StartedText->text() + ": " + q(timeOfDay()));
  if (m_animation) m_animation->show();
  // Long statements let the window's events run too, so it repaints, moves
  // and takes Cancel while the database engine works.
  const sql::ScopedProgressHook drain([this] { Force(); });
  m_engine->DownLoad(extra, wholeTables, linked);
}

// ---- messages of the engine ----

void XferWindowV7::WriteLine2Log(const std::string& text, bool blankAfter) {
  m_log.writeLine(sql::maskPasswords(text), blankAfter);
}

void XferWindowV7::ResetMessage(const std::string& text, bool sound) {
  if (isVisible()) setFocus();
  showFitted(*VariableText, q(m_stopping ? kStopping + text : text));
  if (sound) playWaitSound();
  Force();
}

void XferWindowV7::ResetDbugMsg(const std::string& text) {
  if (isVisible()) setFocus();
  showFitted(*DbugText, q(sql::maskPasswords(text)));
  Force();
}

void XferWindowV7::RecordTableCount(const std::string& table, std::int64_t count, const std::string& note) {
  std::string name = lowerCase(table).substr(0, 12);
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
  if (auto* role = answers<SetUpdateInterruptRole>(m_wakeUpWnd)) role->SetUpdateInterrupt(table, true);
}

void XferWindowV7::WrapUp(const std::string& title, const std::string& message,
                          const std::string& fullDatabaseName) {
  m_newDbName = fullDatabaseName;

  CancelButtonControl->setToolTip("What do I do now?");
  CancelButtonControl->setIcon(style()->standardIcon(QStyle::SP_MessageBoxQuestion));
  CancelButtonControl->setEnabled(true);
  if (m_lateClicks) m_lateClicks->roleChanged();
  OKButtonControl->setEnabled(true);
  ViewButtonControl->setEnabled(true);
  ViewButtonControl->setToolTip(ViewButtonControl->toolTip() + "\n" +
                                q(TransferLog::pathFor(fullDatabaseName)));

  StartedText->setText(StartedText->text() + "      and finished at " + q(timeOfDay()));
  DbugText->setText("Thank-you for waiting!");
  showFitted(*VariableText, q(message));
  if (m_animation) m_animation->hide();

  m_failedTableList = m_engine->FailedTableList();
  setCursor(Qt::ArrowCursor);
  TitleText->setText(q(title + "  on " + today() + "  at " + timeOfDay()));

  m_outcomeTitle = title;
  // Tables left out, a confirmed cancel, a pause for size or an outcome the
  // engine calls not completed: the caller of a batch run must see it.
  m_failed = !m_failedTableList.empty() || m_engine->stopRequested() || m_engine->interruptPending() ||
             title.find("NOT ") != std::string::npos;
  showEndMark(*EndIcon, m_failed);

  m_runState = 2;
  win::soundOutput().beep(win::kBeepAsterisk);
  Force();

  // The log holds the failed tables in a batch run too, where no box shows them.
  const std::string loggedList = replaceAll(replaceAll(m_failedTableList, "\n", " "), "=> ", "");
  if (!m_failedTableList.empty()) {
    m_log.writeLine(std::string(kNotUpdated) + " due to missing structures:");
    m_log.writeLine(loggedList, true);
  }

  if (!m_normalPause) {
    OKButton();
    return;
  }

  if (!m_failedTableList.empty()) {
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
                                m_failedTableList;
    m_failedTableList = loggedList;
    m_cancelled = true;
    infoBox("Update Incomplete!", boxText, boxOwner());
  }

  m_log.closeWithRule();

  const std::string autoShow =
      win::getProfileString("Defaults", "AutoShowDownloadStats", "No", "c:\\kx_soft\\telvaris\\telvaris.ini");
  if (!autoShow.empty() && std::toupper(static_cast<unsigned char>(autoShow[0])) == 'Y') {
    ViewButton();
  } else {
    if (!m_closeFrame) m_closeFrame = new ButtonFrame(*OKButtonControl);
    m_closeFrame->showAround();
    OKButtonControl->setFocus();
  }
}

void XferWindowV7::DoGroupWarning(const std::string& limit) {
  ResetDbugMsg(DbugText->text().toStdString() + "\n\n" + "NB.,  the number of groups exceeds the system" +
               "\n" + "limit of " + limit + ".  Group structure processing is now" + "\n" +
               "in iteration...");
}

bool XferWindowV7::debugTurnedOn() const {
  const auto* role = answers<DebugTurnedOnRole>(m_wakeUpWnd);
  return role && role->DebugTurnedOn();
}

void XferWindowV7::OwnerSetPointer(std::optional<int> pointer) { setOwnerPointer(m_wakeUpWnd, pointer); }

std::optional<std::string> XferWindowV7::OwnerMnemonic() const {
  if (const auto* role = answers<MnemonicRole>(m_wakeUpWnd)) return role->Mnemonic();
  return std::nullopt;
}

void XferWindowV7::Force() { YieldMessageLoop(this); }

void XferWindowV7::Show(const std::string& text) {
  if (!text.empty()) showFitted(*VariableText, q(text));
  if (m_soundFlag) playWaitSound();
  CancelButtonControl->setFocus();
  if (!isVisible()) centreOver(*this, ownerWidget());
  show();
}

void XferWindowV7::playWaitSound() { playOwnerWaitSound(m_wakeUpWnd); }

void XferWindowV7::SetupForInterruptProcessing(const std::string& table) {
  if (m_engine) m_engine->SetInteruptInfo(table);
}

// ---- buttons and menu ----

void XferWindowV7::CancelButton() {
  if (m_runState != 2) {
    // A second press while the confirmation is open is not a second request.
    if (!m_engine || m_askingCancel || m_stopping) return;
    m_askingCancel = true;
    m_engine->DoCancelBreak();
    m_askingCancel = false;
    if (m_engine->stopRequested()) showStopping();
    return;
  }
  const std::string act = m_engine->ActivityLiteral();
  infoBox(
      "What to do now...",
      "The " + act + " processing has completed." + "\n\n" + "To view the log file for this " + act +
          " activity, click on the magnifying-glass button found at the bottom of the window.  " +
          "The log file contains table/row-count and date/time information for the " + act + "." + "\n\n" +
          "To print a 'snapshot' image of the " + act +
          " window, use a CTRL+SHIFT+P keystroke, or select the 'Print Window Image' item from the "
          "right-click menu." +
          "\n\n" + "To close the " + act +
          " window and continue with the invoking process, click on the middle button found at the bottom "
          "of the window (showing a folder and red checkmark)." +
          "\n",
      boxOwner());
}

void XferWindowV7::showStopping() {
  // The rest of the run is skipped at the engine's next check: say so at
  // once, and take no second request.
  m_stopping = true;
  CancelButtonControl->setEnabled(false);
  CancelButtonControl->setToolTip("Stopping...");
  showFitted(*VariableText,
             q(std::string(kStopping) + "the current step ends, the remaining steps are skipped."));
  Force();
}

void XferWindowV7::OKButton() { EndDialog(m_cancelled ? 0 : 1); }

void XferWindowV7::ViewButton() {
  const std::string path = m_engine ? TransferLog::pathFor(m_engine->fullDatabaseName()) : m_logPath;
  const int opened = path.empty() ? win::kDocumentNotFound : win::openDocument(path, RepaintWhileWaiting);
  if (opened == win::kDocumentNotFound) {
    infoBox("Request to View Log File", "Request cancelled.  Can't locate log file:\n" + path, boxOwner());
  } else if (opened != win::kOpenedDocument) {
    infoBox("Request to View Log File",
            "The log file could not be opened: no program to show it is installed (xdg-open).\n\n"
            "The log file is:\n" +
                path,
            boxOwner());
  }
}

void XferWindowV7::SnapWindow() {
  if (!m_engine) return;
  const QString started = StartedText->text();
  // The image shows the query basis and the window's start and end times.
  showFitted(*DbugText, q("Query basis for this update:\n\n" + sql::maskPasswords(m_engine->SQLBasis())));
  const QPixmap image = grab();
  StartedText->setText("Printing data transfer window.  One moment please...");
  setCursor(Qt::WaitCursor);
  Force();

  // Without a printer of the owner's the image goes to a PDF file beside the log.
  std::string file = win::resolvePath(m_logPath.empty() ? "transfer_window.log" : m_logPath);
  if (file.size() > 4 && file.compare(file.size() - 4, 4, ".log") == 0) file.resize(file.size() - 4);
  const std::string where = printWindowImage(image, m_wakeUpWnd, file);

  setCursor(Qt::ArrowCursor);
  StartedText->setText(started);
  DbugText->setText("Thank-you for waiting!");
  Force();
  infoBox("Print Window Image", printedImageMessage(where), boxOwner());
}

void XferWindowV7::EndDialog(int result) {
  if (m_ended) return;
  m_ended = true;
  hide();
  DoEvents();
  m_log.closeWithRule();
  finishTransferDialog(*this, m_engine.get(), m_wakeUpWnd, m_endResult, result);
}

// ---- window events ----

// While the run is on, Escape or a close from the window system would end the
// dialog behind the engine's back; after it they close the window as the
// Close button does.
void XferWindowV7::reject() {
  if (m_runState == 2) OKButton();
}

void XferWindowV7::closeEvent(QCloseEvent* event) {
  event->ignore();
  if (m_runState == 2) OKButton();
}

void XferWindowV7::contextMenuEvent(QContextMenuEvent* event) {
  RightClickMenuV7 menu(this);
  connect(&menu, &RightClickMenuV7::SnapWindow, this, [this] { SnapWindow(); });
  runMenu(menu, event->globalPos());
}

void XferWindowV7::runMenu(QMenu& menu, const QPoint& at) {
  // The engine waits while the menu is open: so does the busy bar.
  if (m_busyPause) m_busyPause->hold(true);
  menu.exec(at);
  if (m_busyPause) m_busyPause->hold(false);
}

void XferWindowV7::centreOverOwner() { centreOver(*this, ownerWidget()); }

QWidget* XferWindowV7::ownerWidget() const { return dynamic_cast<QWidget*>(m_wakeUpWnd); }

}  // namespace kx
