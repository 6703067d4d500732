#include "transfer_v7/transfer_window_base.h"

#include <QCloseEvent>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <array>
#include <utility>

#include "common/fitted_text.h"
#include "common/message_pump.h"
#include "common/prompt.h"
#include "common/roles.h"
#include "platform/sql/odbc.h"
#include "platform/sql/progress.h"
#include "platform/win/sound.h"
#include "transfer_v7/krv_database_pair.h"
#include "transfer_v7/transfer_window_support.h"

namespace kx {

namespace {

QString q(const std::string& text) { return QString::fromStdString(text); }

constexpr const char* kStopping = "Stopping:  ";

// By the engine's state, first match wins: converting, then the activity,
// else creating.
constexpr RunWords kConverting{"Converting", "converting", "Conversion"};
constexpr std::array<std::pair<int, RunWords>, 3> kWordsByActivity{{
    {1, {"Updating", "updating", "Update"}},
    {3, {"Purging", "purging", "Purge"}},
    {2, {"Appending to", "appending to", "Append"}},
}};
constexpr RunWords kCreating{"Creating", "creating", "Creation"};

}  // namespace

RunWords runWords(const KRVDatabasePair& engine) {
  if (engine.ConvertingDatabase()) return kConverting;
  for (const auto& [activity, words] : kWordsByActivity) {
    if (engine.Activity() == activity) return words;
  }
  return kCreating;
}

TransferWindowBase::TransferWindowBase(Owner* owner, const Design& design, SharedPlaces places)
    : TransferForm(dynamic_cast<QWidget*>(owner), design, places), m_wakeUpWnd(owner) {
  // Busy pointer for the owner and the window.
  setOwnerPointer(m_wakeUpWnd, kPointerHourglass);
  setCursor(Qt::WaitCursor);
  VariableText->setText(" ");
  DbugText->setText(" ");
  EndIcon->hide();
}

TransferWindowBase::~TransferWindowBase() = default;

void TransferWindowBase::windowReady() {
  connect(OKButtonControl, &QPushButton::clicked, this, [this] { OKButton(); });
  connect(CancelButtonControl, &QPushButton::clicked, this, [this] { CancelButton(); });
  m_animation = makeAnimation(this, AnimationText);
  m_busyPause = new BusyBarPause(*this, *m_animation);
  new DragToMove(*this);
  m_lateClicks = new LateClickGuard(*CancelButtonControl);
  Show("Beginning data transfer...");
}

void TransferWindowBase::runXfer(bool pause, const std::string& startedJoin,
                                 const std::function<void()>& downLoad) {
  if (!pair() || pair()->InitializationError() || m_runState != 0) return;
  m_normalPause = pause;
  m_runState = 1;
  StartedText->setText(StartedText->text() + q(startedJoin + timeOfDay()));
  if (m_animation) m_animation->show();
  // Long statements let the window's events run too, so it repaints, moves
  // and takes Cancel while the database engine works.
  const sql::ScopedProgressHook drain([this] { Force(); });
  downLoad();
}

// ---- messages of the engine ----

void TransferWindowBase::ResetMessage(const std::string& text, bool sound) {
  if (isVisible()) setFocus();
  showFitted(*VariableText, q(m_stopping ? kStopping + text : text));
  if (sound) playOwnerWaitSound(m_wakeUpWnd);
  Force();
}

void TransferWindowBase::ResetDbugMsg(const std::string& text) {
  if (isVisible()) setFocus();
  showFitted(*DbugText, q(sql::maskPasswords(text)));
  Force();
}

void TransferWindowBase::DoGroupWarning(const std::string& limit) {
  ResetDbugMsg(DbugText->text().toStdString() + "\n\n" + "NB.,  the number of groups exceeds the system" +
               "\n" + "limit of " + limit + ".  Group structure processing is now" + "\n" +
               "in iteration...");
}

void TransferWindowBase::showOutcome(const std::string& title, const std::string& message, bool failedToo,
                                     QStyle::StandardPixmap helpPicture) {
  CancelButtonControl->setToolTip("What do I do now?");
  CancelButtonControl->setIcon(style()->standardIcon(helpPicture));
  CancelButtonControl->setEnabled(true);
  if (m_lateClicks) m_lateClicks->roleChanged();
  OKButtonControl->setEnabled(true);

  StartedText->setText(StartedText->text() + "      and finished at " + q(timeOfDay()));
  DbugText->setText("Thank-you for waiting!");
  showFitted(*VariableText, q(message));
  if (m_animation) m_animation->hide();

  m_failedTableList = pair()->FailedTableList();
  setCursor(Qt::ArrowCursor);
  TitleText->setText(q(title + "  on " + today() + "  at " + timeOfDay()));

  // Tables left out, a confirmed cancel or an outcome the engine calls not
  // completed: the caller of a batch run must see it.
  m_failed = failedToo || !m_failedTableList.empty() || pair()->stopRequested() ||
             title.find("NOT ") != std::string::npos;
  showEndMark(*EndIcon, m_failed);

  m_runState = 2;
  win::soundOutput().beep(win::kBeepAsterisk);
  Force();
}

void TransferWindowBase::Force() { YieldMessageLoop(this); }

void TransferWindowBase::Show(const std::string& text) {
  if (!text.empty()) showFitted(*VariableText, q(text));
  if (m_soundFlag) playOwnerWaitSound(m_wakeUpWnd);
  CancelButtonControl->setFocus();
  if (!isVisible()) centreOverOwner();
  show();
}

// ---- buttons and commands ----

void TransferWindowBase::CancelButton() {
  if (m_runState != 2) {
    // A second press while the confirmation is open is not a second request.
    if (!pair() || m_askingCancel || m_stopping) return;
    m_askingCancel = true;
    pair()->DoCancelBreak();
    m_askingCancel = false;
    if (pair()->stopRequested()) showStopping();
    return;
  }
  infoBox("What to do now...", helpAfterRun(pair()->ActivityLiteral()), static_cast<const QWidget*>(this));
}

void TransferWindowBase::showStopping() {
  // The rest of the run is skipped at the engine's next check: say so at
  // once, and take no second request.
  m_stopping = true;
  CancelButtonControl->setEnabled(false);
  CancelButtonControl->setToolTip("Stopping...");
  showFitted(*VariableText,
             q(std::string(kStopping) + "the current step ends, the remaining steps are skipped."));
  Force();
}

void TransferWindowBase::SnapWindow() {
  if (!pair()) return;
  const QString started = StartedText->text();
  // The image shows the query basis and the window's start and end times.
  showFitted(*DbugText, q("Query basis for this update:\n\n" + sql::maskPasswords(pair()->SQLBasis())));
  const QPixmap image = grab();
  StartedText->setText("Printing data transfer window.  One moment please...");
  setCursor(Qt::WaitCursor);
  Force();

  const PrintedImage printed = printWindowImage(image, m_wakeUpWnd, imageFile());

  setCursor(Qt::ArrowCursor);
  StartedText->setText(started);
  DbugText->setText("Thank-you for waiting!");
  Force();
  infoBox("Print Window Image", printedImageMessage(printed), static_cast<const QWidget*>(this));
}

void TransferWindowBase::EndDialog(int result) {
  if (m_ended) return;
  m_ended = true;
  hide();
  DoEvents();
  closing();
  finishTransferDialog(*this, pair(), m_wakeUpWnd, m_endResult, result);
}

// ---- window events ----

void TransferWindowBase::reject() {
  if (m_runState == 2) OKButton();
}

void TransferWindowBase::closeEvent(QCloseEvent* event) {
  event->ignore();
  if (m_runState == 2) OKButton();
}

void TransferWindowBase::runMenu(QMenu& menu, const QPoint& at) {
  // The engine waits while the menu is open: so does the busy bar.
  if (m_busyPause) m_busyPause->hold(true);
  menu.exec(at);
  if (m_busyPause) m_busyPause->hold(false);
}

void TransferWindowBase::centreOverOwner() { centreOver(*this, ownerWidget()); }

QWidget* TransferWindowBase::ownerWidget() const { return dynamic_cast<QWidget*>(m_wakeUpWnd); }

}  // namespace kx
