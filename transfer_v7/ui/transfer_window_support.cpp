/*
 * Shared helpers for the transfer windows. One group reaches the owner only through the roles it
 * answers: setting its pointer, playing a wait sound and waking it. Another draws icons and end
 * marks with QPainter, prints a window image to the owner's printer or to a PDF file, and fits
 * titles and places windows. Small QObject helpers attach as event filters owned by their widget:
 * DragToMove drags a window with the left button, BusyBarPause stops a busy bar while the window
 * is blocked, and LateClickGuard drops input inside a grace period. finishTransferDialog fixes the
 * order in which a run's dialog ends.
 */
#include "transfer_v7/transfer_window_support.h"

#include <QDate>
#include <QDialog>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QIcon>
#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPolygon>
#include <QPrinter>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <algorithm>
#include <filesystem>
#include <optional>

#include "common/message_pump.h"
#include "common/roles.h"
#include "common/written_file.h"
#include "platform/win/paths.h"
#include "platform/win/sound.h"
#include "transfer_v7/krv_database_pair.h"

namespace kx {

// The date uses the system locale's short format, so the text differs from one user's settings to
// another's.
std::string today() {
  return QLocale::system().toString(QDate::currentDate(), QLocale::ShortFormat).toStdString();
}

// An owner answering SetPointerRole gets the value itself; otherwise a widget owner shows a wait
// cursor for any value and an arrow for nullopt, and any other owner is left alone.
void setOwnerPointer(Owner* owner, std::optional<int> pointer) {
  if (auto* role = answers<SetPointerRole>(owner)) {
    role->SetPointer(pointer);
  } else if (auto* widget = dynamic_cast<QWidget*>(owner)) {
    widget->setCursor(pointer ? Qt::WaitCursor : Qt::ArrowCursor);
  }
}

// Nothing plays unless the owner answers WaitSoundRole with sound on; a wave that cannot be played
// falls back to the OK beep.
void playOwnerWaitSound(Owner* owner) {
  auto* sound = answers<WaitSoundRole>(owner);
  if (!sound || !sound->SoundOn()) return;
  const std::string wave = sound->NextWaitSound();
  if (!win::soundOutput().playWave(win::resolvePath(wave), false)) win::soundOutput().beep(win::kBeepOk);
}

// A range of 0 to 0 turns the bar into a moving busy indicator. It takes the placeholder's
// geometry at this moment, so the placeholder must already be placed. Both start hidden, and the
// caller shows the bar.
QProgressBar* makeAnimation(QWidget* window, QLabel* placeholder) {
  auto* animation = new QProgressBar(window);
  animation->setObjectName("Animation");
  animation->setGeometry(placeholder->geometry());
  animation->setRange(0, 0);
  animation->setTextVisible(false);
  animation->hide();
  placeholder->hide();
  return animation;
}

// The owner's printer is used when its role gives one; otherwise a new PDF file is made beside
// pdfBase. The result carries where the image went, or a failure text.
PrintedImage printWindowImage(const QPixmap& image, Owner* owner, const std::string& pdfBase) {
  QPrinter* printer = nullptr;
  if (auto* role = answers<ShellPrinterRole>(owner)) printer = role->ShellPrinter();
  QPrinter pdf(QPrinter::HighResolution);
  std::optional<MadeFile> file;
  std::string where;
  if (printer) {
    where = printer->printerName().toStdString();
    if (where.empty()) where = printer->outputFileName().toStdString();
  } else {
    const std::filesystem::path base(pdfBase);
    file.emplace(base.parent_path().string(), base.filename().string(), ".pdf");
    // A made file with an empty path could not be created, and its failure text is passed back.
    if (file->path().empty()) return {{}, file->failure()};
    where = file->path();
    pdf.setOutputFormat(QPrinter::PdfFormat);
    pdf.setOutputFileName(QString::fromStdString(where));
    printer = &pdf;
  }
  QPainter painter;
  bool ended = false;
  if (painter.begin(printer)) {
    const QRect page = painter.viewport();
    // The image keeps its proportions: a 400x300 image on an 8000x10000 viewport becomes
    // 8000x6000, drawn from the page's top-left.
    const QSize size = image.size().scaled(page.size(), Qt::KeepAspectRatio);
    painter.drawPixmap(QRect(page.topLeft(), size), image);
    ended = painter.end();
  } else if (!file) {
    return {};
  }
  if (!file) {
    if (ended) return {where, {}};
    return {{}, "the printer " + where + " did not take the end of the job"};
  }
  // A PDF counts only if the painter ended and the file on disk passes pdfWrittenWhole; any other
  // file is removed so no partial PDF stays behind.
  if (ended && pdfWrittenWhole(where)) return {where, {}};
  const std::string reason = whyNotWrittenWhole(where);
  file->remove();
  return {{}, "the file " + where + " could not be written whole: " + reason};
}

// A failure text gives the first message, an empty result the bare one, and a where puts the
// destination on its own line.
std::string printedImageMessage(const PrintedImage& printed) {
  if (printed.where.empty() && !printed.failure.empty())
    return "The image of this window could not be printed: " + printed.failure + ".";
  if (printed.where.empty()) return "The image of this window could not be printed.";
  return "The image of this window was written to\n" + printed.where;
}

QIcon folderWithCheck() {
  QPixmap pixmap(32, 32);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(QColor(150, 110, 20), 1));
  painter.setBrush(QColor(240, 200, 80));
  painter.drawRect(3, 8, 13, 5);
  painter.drawRect(3, 11, 24, 16);
  painter.setPen(QPen(QColor(210, 0, 0), 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  painter.drawPolyline(QPolygon({QPoint(12, 17), QPoint(18, 25), QPoint(29, 5)}));
  return QIcon(pixmap);
}

QIcon printerIcon() {
  QPixmap pixmap(32, 32);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(QColor(60, 60, 60), 1));
  painter.setBrush(Qt::white);
  painter.drawRect(9, 3, 14, 10);  // the sheet going in
  painter.setBrush(QColor(150, 150, 160));
  painter.drawRoundedRect(3, 12, 26, 11, 2, 2);  // the body
  painter.setBrush(Qt::white);
  painter.drawRect(8, 20, 16, 9);  // the sheet coming out
  painter.setPen(QPen(QColor(120, 120, 120), 1));
  painter.drawLine(11, 23, 21, 23);
  painter.drawLine(11, 26, 19, 26);
  painter.setBrush(QColor(40, 180, 60));
  painter.setPen(Qt::NoPen);
  painter.drawEllipse(24, 15, 3, 3);
  return QIcon(pixmap);
}

QPixmap endMark(bool failed, int side) {
  QPixmap pixmap(side, side);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  const double u = side / 32.0;
  painter.setPen(Qt::NoPen);
  painter.setBrush(failed ? QColor(200, 30, 30) : QColor(30, 150, 60));
  painter.drawEllipse(QRectF(1 * u, 1 * u, 30 * u, 30 * u));
  painter.setPen(QPen(Qt::white, 4 * u, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  if (failed) {
    painter.drawLine(QPointF(10 * u, 10 * u), QPointF(22 * u, 22 * u));
    painter.drawLine(QPointF(22 * u, 10 * u), QPointF(10 * u, 22 * u));
  } else {
    painter.drawPolyline(
        QPolygonF({QPointF(9 * u, 17 * u), QPointF(14 * u, 22 * u), QPointF(23 * u, 10 * u)}));
  }
  return pixmap;
}

// Only the name is shortened, in the middle. Room is the label width less the head and tail and 2
// pixels, but never less than the width of "...", so a narrow label still shows an ellipsis. The
// tooltip keeps the full text.
void showTitleLine(QLabel& title, const std::string& before, const std::string& name,
                   const std::string& after) {
  const QString head = QString::fromStdString(before);
  const QString tail = QString::fromStdString(after);
  const QString whole = QString::fromStdString(name);
  const QFontMetrics fm(title.font());
  const int room = title.contentsRect().width() - fm.horizontalAdvance(head + tail) - 2;
  title.setText(head + fm.elidedText(whole, Qt::ElideMiddle, std::max(room, fm.horizontalAdvance("..."))) +
                tail);
  title.setToolTip(head + whole + tail);
}

void showEndMark(QLabel& icon, bool failed) {
  // The mark is the label's smaller side, capped at 32 pixels.
  icon.setPixmap(endMark(failed, std::min({icon.width(), icon.height(), 32})));
  const QString words = failed ? "The run did not complete" : "The run completed";
  icon.setToolTip(words);
  icon.setAccessibleName(words);
  icon.show();
}

// The screen is the owner's, then the window's, then the primary one. The window is centred on the
// owner's frame when the owner is visible, else on the screen area. The max keeps clamp's lower
// bound at or below its upper one when the window is larger than the area. For example, with the
// area at x 0 to 1919, a 400-wide window at x 1700 moves to 1519.
void centreOver(QWidget& window, const QWidget* owner) {
  const QScreen* screen = owner && owner->screen() ? owner->screen() : window.screen();
  if (!screen) screen = QGuiApplication::primaryScreen();
  const QRect area = screen ? screen->availableGeometry() : QRect();
  const QRect over = owner && owner->isVisible() ? owner->frameGeometry() : area;
  QPoint corner = over.center() - QPoint(window.width() / 2, window.height() / 2);
  if (area.isValid()) {
    corner.setX(std::clamp(corner.x(), area.left(), std::max(area.left(), area.right() - window.width())));
    corner.setY(std::clamp(corner.y(), area.top(), std::max(area.top(), area.bottom() - window.height())));
  }
  window.move(corner);
}

// The frame is a sibling of the button and ignores the mouse and focus, so clicks still reach the
// button. It stays hidden until showAround.
ButtonFrame::ButtonFrame(QWidget& button) : QWidget(button.parentWidget()), m_button(button) {
  setObjectName("CloseFrame");
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setFocusPolicy(Qt::NoFocus);
  hide();
}

// The geometry is read from the button at each call, so the frame must be shown again if the
// button moves; raise keeps it above the button.
void ButtonFrame::showAround() {
  constexpr int kOutside = 2;  // between the button's edge and the pen
  constexpr int kPen = 2;
  setGeometry(
      m_button.geometry().adjusted(-kOutside - kPen, -kOutside - kPen, kOutside + kPen, kOutside + kPen));
  show();
  raise();
}

void ButtonFrame::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setPen(QPen(QColor(200, 0, 0), 2, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
  // The inset of one pixel keeps the whole 2-pixel pen inside the widget.
  painter.drawRect(QRectF(rect()).adjusted(1, 1, -1, -1));
}

DragToMove::DragToMove(QWidget& window) : QObject(&window), m_window(window) {
  window.installEventFilter(this);
}

// m_grab is the cursor's offset from the frame's top-left, taken on a left press. Moves are
// consumed only while it is set and the left button is down, and any release clears it.
bool DragToMove::eventFilter(QObject* watched, QEvent* event) {
  if (watched != &m_window) return false;
  switch (event->type()) {
    case QEvent::MouseButtonPress: {
      auto* mouse = static_cast<QMouseEvent*>(event);
      if (mouse->button() == Qt::LeftButton)
        m_grab = mouse->globalPosition().toPoint() - m_window.frameGeometry().topLeft();
      break;
    }
    case QEvent::MouseMove: {
      auto* mouse = static_cast<QMouseEvent*>(event);
      if (m_grab && (mouse->buttons() & Qt::LeftButton)) {
        m_window.move(mouse->globalPosition().toPoint() - *m_grab);
        return true;
      }
      break;
    }
    case QEvent::MouseButtonRelease:
      m_grab.reset();
      break;
    default:
      break;
  }
  return false;
}

BusyBarPause::BusyBarPause(QWidget& window, QProgressBar& bar) : QObject(&window), m_bar(bar) {
  window.installEventFilter(this);
}

// Holds are counted, never below zero: two blocks and one unblock still leave the bar held, and an
// extra unblock has no effect.
void BusyBarPause::hold(bool held) {
  m_holds = std::max(0, m_holds + (held ? 1 : -1));
  apply();
}

bool BusyBarPause::eventFilter(QObject*, QEvent* event) {
  // A modal box anywhere in the program blocks the window: the engine that
  // asked is waiting for the answer.
  if (event->type() == QEvent::WindowBlocked) hold(true);
  if (event->type() == QEvent::WindowUnblocked) hold(false);
  return false;
}

void BusyBarPause::apply() {
  // A bar with a range moves only when told; an empty one shows no progress.
  if (held()) {
    m_bar.setRange(0, 1);
    m_bar.setValue(0);
  } else {
    m_bar.setRange(0, 0);
  }
}

LateClickGuard::LateClickGuard(QPushButton& button, int graceMs) : QObject(&button), m_graceMs(graceMs) {
  button.installEventFilter(this);
}

// While m_since is valid and under m_graceMs has passed, these mouse and key events are swallowed;
// all other events pass on.
bool LateClickGuard::eventFilter(QObject*, QEvent* event) {
  switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
      return m_since.isValid() && m_since.elapsed() < m_graceMs;
    default:
      return false;
  }
}

// The owner's pointer is restored and the engine destroyed before events are pumped. endResult is
// set before done, the owner is woken with false, and the caller's pointer is then cleared so
// later calls do not reach it.
void finishTransferDialog(QDialog& window, KRVDatabasePair* engine, Owner*& wakeUpWnd,
                          std::optional<int>& endResult, int result) {
  setOwnerPointer(wakeUpWnd, std::nullopt);
  if (engine) engine->Destroy();
  DoEvents();
  endResult = result;
  window.done(result);
  if (auto* role = answers<WakeUpRole>(wakeUpWnd)) role->WakeUp(false);
  wakeUpWnd = nullptr;
}

}  // namespace kx
