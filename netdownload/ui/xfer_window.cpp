#include "netdownload/xfer_window.h"

#include <QCloseEvent>
#include <QDate>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLocale>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QTime>
#include <algorithm>
#include <array>
#include <cctype>

#include "common/fitted_text.h"
#include "common/message_pump.h"
#include "common/prompt.h"
#include "common/roles.h"
#include "netdownload/space_database_pair.h"
#include "platform/sql/odbc.h"
#include "platform/sql/progress.h"
#include "platform/win/paths.h"
#include "platform/win/sound.h"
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

std::string trimmed(const std::string& text) {
  const auto b = text.find_first_not_of(' ');
  if (b == std::string::npos) return {};
  return text.substr(b, text.find_last_not_of(' ') - b + 1);
}

// The wording of the group box, the window's description and the title line
// by the engine's state (first match wins).
struct Words {
  const char* insert;
  const char* gerund;
  const char* verb;
};
constexpr Words kConverting{"", "converting", "Converting"};
constexpr std::array<std::pair<int, Words>, 3> kWordsByActivity{{
    {1, {" Update", "updating", "Updating"}},
    {3, {" Purge", "purging", "Purging"}},
    {2, {" Append", "appending to", "Appending to"}},
}};
constexpr Words kCreating{" Creation", "creating", "Creating"};

// Which counter a table feeds (the counter's position in the form).
struct CounterFeed {
  const char* table;
  int counter;
};
constexpr CounterFeed kCounterFeeds[] = {
    {"strap", 1}, {"pl_strap", 1}, {"ngma", 2},  {"orbit", 3}, {"e_ant", 4},    {"s_beam", 4},
    {"grp", 5},   {"assgn", 6},    {"emiss", 7}, {"provn", 8}, {"e_as_stn", 9}, {"s_as_stn", 10},
};

constexpr const char* kStopping = "Stopping:  ";

constexpr const char* kCounterNames[] = {"nbrNotices", "nbrStraps", "nbrNgmas",  "nbrOrbits",
                                         "nbrBeams",   "nbrGrps",   "nbrAssgns", "nbrEmiss",
                                         "nbrProvns",  "nbrAEStns", "nbrASStns"};

}  // namespace

XferWindow::XferWindow(Owner* owner, sql::Connection* source, sql::Connection* target,
                       const std::string& sqlText, std::int16_t activity, const std::string& targetPath,
                       bool soundFlag, const std::string& subject, IniFileSpec* settings)
    : _XferWindow(dynamic_cast<QWidget*>(owner)), m_wakeUpWnd(owner) {
  OwnerSetPointer(kPointerHourglass);
  setCursor(Qt::WaitCursor);
  m_soundFlag = soundFlag;

  VariableText->setText(" ");
  DbugText->setText(" ");
  EndIcon->hide();
  for (QLabel* counter : m_counters) counter->setText("0");

  m_engine =
      std::make_unique<SpaceDatabasePair>(this, source, target, sqlText, activity, targetPath, settings);
  if (m_engine->InitializationError()) {
    m_cancelled = true;
    return;
  }

  chooseWords(subject);

  connect(PrintButtonControl, &QPushButton::clicked, this, [this] { PrintButton(); });
  connect(OKButtonControl, &QPushButton::clicked, this, [this] { OKButton(); });
  connect(CancelButtonControl, &QPushButton::clicked, this, [this] { CancelButton(); });

  m_animation = makeAnimation(this, AnimationText);
  m_busyPause = new BusyBarPause(*this, *m_animation);
  new DragToMove(*this);
  m_lateClicks = new LateClickGuard(*CancelButtonControl);

  Show("Beginning data transfer...");
}

XferWindow::~XferWindow() = default;

void XferWindow::chooseWords(const std::string& subject) {
  Words words = kCreating;
  if (m_engine->ConvertingDatabase()) {
    words = kConverting;
  } else {
    for (const auto& [activity, candidate] : kWordsByActivity) {
      if (m_engine->Activity() == activity) {
        words = candidate;
        break;
      }
    }
  }
  // A title longer than the frame is shortened; the tool tip holds the whole.
  const QString groupTitle = q(" " + subject + words.insert) + theGroupBox2->title();
  const QFontMetrics fm(theGroupBox2->font());
  theGroupBox2->setTitle(fm.elidedText(groupTitle, Qt::ElideRight, theGroupBox2->width() - 14));
  theGroupBox2->setToolTip(groupTitle);
  showTitleLine(*TitleText, std::string(words.verb) + "  " + subject + "  '", m_engine->databaseName(),
                "'.  One moment please...");
  setLabelDescription(
      q("The process of " + std::string(words.gerund) + " a Network-Station List is in progress..."));
}

void XferWindow::StartXfer(bool extra, bool pause, bool wholeTables) {
  if (!m_engine || m_engine->InitializationError() || m_runState != 0) return;
  m_normalPause = pause;
  m_runState = 1;
  StartedText->setText(StartedText->text() + q(timeOfDay()));
  if (m_animation) m_animation->show();
  // Long statements let the window's events run too, so it repaints, moves
  // and takes Cancel while the database engine works.
  const sql::ScopedProgressHook drain([this] { Force(); });
  m_engine->DownLoad(extra, wholeTables);
}

// ---- messages of the engine ----

void XferWindow::ResetMessage(const std::string& text, bool sound) {
  if (isVisible()) setFocus();
  showFitted(*VariableText, q(m_stopping ? kStopping + text : text));
  if (sound) playWaitSound();
  Force();
}

void XferWindow::ResetDbugMsg(const std::string& text) {
  if (isVisible()) setFocus();
  showFitted(*DbugText, q(sql::maskPasswords(text)));
  Force();
}

void XferWindow::nbrNotices(std::int64_t count) { m_counters[0]->setText(QString::number(count)); }

QLabel* XferWindow::counterFor(const std::string& table) const {
  const std::string name = lowerCase(table);
  for (const CounterFeed& feed : kCounterFeeds) {
    if (name == feed.table) return m_counters[feed.counter];
  }
  return nullptr;
}

void XferWindow::UpdateTableCount(const std::string& table, std::int64_t rows, const std::string& text) {
  if (QLabel* counter = counterFor(table)) {
    if (text.empty()) {
      // A counter holding a text without numeric value ("ok") counts as 0.
      const std::string current = trimmed(counter->text().toStdString());
      bool numeric = false;
      const qlonglong value = q(current).toLongLong(&numeric);
      counter->setText(QString::number((numeric ? value : 0) + rows));
    } else {
      counter->setText(q(text));
    }
  }
  Force();
}

std::string XferWindow::counterText(const std::string& name) const {
  for (int i = 0; i < kCounters; ++i) {
    if (name == kCounterNames[i]) return m_counters[i]->text().toStdString();
  }
  return {};
}

void XferWindow::WrapUp(const std::string& title, const std::string& message) {
  CancelButtonControl->setToolTip("What do I do now?");
  CancelButtonControl->setIcon(style()->standardIcon(QStyle::SP_MessageBoxInformation));
  CancelButtonControl->setEnabled(true);
  if (m_lateClicks) m_lateClicks->roleChanged();
  OKButtonControl->setEnabled(true);
  PrintButtonControl->setEnabled(true);

  StartedText->setText(StartedText->text() + "      and finished at " + q(timeOfDay()));
  DbugText->setText("Thank-you for waiting!");
  // What this run did not carry (source tables, columns the source lacks)
  // stands under the outcome: this window keeps no log to name it in.
  std::string shown = message;
  for (const auto& line : m_engine->NotCarriedList()) shown += "\n" + line;
  showFitted(*VariableText, q(shown));
  if (m_animation) m_animation->hide();

  m_failedTableList = m_engine->FailedTableList();
  setCursor(Qt::ArrowCursor);
  TitleText->setText(q(title + "  on " + today() + "  at " + timeOfDay()));

  // Tables left out, a confirmed cancel or an outcome the engine calls not
  // completed: the caller of a batch run must see it.
  m_failed =
      !m_failedTableList.empty() || m_engine->stopRequested() || title.find("NOT ") != std::string::npos;
  showEndMark(*EndIcon, m_failed);

  m_runState = 2;
  win::soundOutput().beep(win::kBeepAsterisk);
  Force();

  if (!m_normalPause) {
    OKButton();
    return;
  }
  if (!m_failedTableList.empty()) {
    infoBox("Update Incomplete!",
            std::string("The following list of tables were not updated.\n") +
                "In the case of using an older database structure, \n" +
                "this may not be a problem; however, if this is not,\n" +
                "the case, you may wish to re-run the transfer with\n" + "the Manual Update flag set: \n\n" +
                m_failedTableList,
            boxOwner());
  }
  // Enter closes the window now.
  OKButtonControl->setFocus();
}

void XferWindow::DoGroupWarning(std::int64_t limit) {
  ResetDbugMsg(DbugText->text().toStdString() + "\n\n" + "NB.,  the number of groups exceeds the system" +
               "\n" + "limit of " + std::to_string(limit) + ".  Group structure processing is now" + "\n" +
               "in iteration...");
}

bool XferWindow::debugTurnedOn() const {
  const auto* role = answers<DebugOnRole>(m_wakeUpWnd);
  return role && role->DebugOn();
}

void XferWindow::OwnerSetPointer(std::optional<int> pointer) { setOwnerPointer(m_wakeUpWnd, pointer); }

void XferWindow::Force() { YieldMessageLoop(this); }

void XferWindow::Show(const std::string& text) {
  if (!text.empty()) showFitted(*VariableText, q(text));
  if (m_soundFlag) playWaitSound();
  CancelButtonControl->setFocus();
  if (!isVisible()) centreOver(*this, dynamic_cast<QWidget*>(m_wakeUpWnd));
  show();
}

void XferWindow::playWaitSound() { playOwnerWaitSound(m_wakeUpWnd); }

// ---- buttons ----

void XferWindow::CancelButton() {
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
      "The " + act + " processing has completed." + "\n" + "\n" + "To print a 'snapshot' image of the " +
          act + " window, click on the printer button found at the bottom of the window." + "\n" + "\n" +
          "To close the " + act +
          " window and continue with the invoking process, click on the middle button found at the bottom "
          "of the window (showing a folder and red checkmark)." +
          "\n",
      boxOwner());
}

void XferWindow::showStopping() {
  // The rest of the run is skipped at the engine's next check: say so at
  // once, and take no second request.
  m_stopping = true;
  CancelButtonControl->setEnabled(false);
  CancelButtonControl->setToolTip("Stopping...");
  showFitted(*VariableText,
             q(std::string(kStopping) + "the current step ends, the remaining steps are skipped."));
  Force();
}

void XferWindow::PrintButton() {
  if (!m_engine) return;
  const QString started = StartedText->text();
  // The image shows the query basis and the window's start and end times.
  showFitted(*DbugText, q("Query basis for this update:\n\n" + sql::maskPasswords(m_engine->SQLBasis())));
  const QPixmap image = grab();
  StartedText->setText("Printing data transfer window.  One moment please...");
  setCursor(Qt::WaitCursor);
  Force();

  // Without a printer of the owner's the image goes to a PDF file beside the
  // target database.
  std::string file = win::resolvePath(m_engine->fullDatabaseName());
  const auto dot = file.find_last_of('.');
  const auto slash = file.find_last_of('/');
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) file.resize(dot);
  const std::string where = printWindowImage(image, m_wakeUpWnd, file);

  setCursor(Qt::ArrowCursor);
  StartedText->setText(started);
  DbugText->setText("Thank-you for waiting!");
  Force();
  infoBox("Print Window Image", printedImageMessage(where), boxOwner());
}

void XferWindow::EndCancelled() {
  m_cancelled = true;
  EndDialog(0);
}

void XferWindow::EndDialog(int result) {
  if (m_ended) return;
  m_ended = true;
  hide();
  DoEvents();
  if (m_engine) m_newDbName = m_engine->fullDatabaseName();
  finishTransferDialog(*this, m_engine.get(), m_wakeUpWnd, m_endResult, result);
}

// While the run is on, Escape or a close from the window system would end the
// dialog behind the engine's back; after it they close the window as the
// Close button does.
void XferWindow::reject() {
  if (m_runState == 2) OKButton();
}

void XferWindow::closeEvent(QCloseEvent* event) {
  event->ignore();
  if (m_runState == 2) OKButton();
}

QWidget* XferWindow::ownerWidget() const { return dynamic_cast<QWidget*>(m_wakeUpWnd); }

}  // namespace kx
