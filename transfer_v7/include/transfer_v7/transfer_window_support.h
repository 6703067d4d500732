#pragma once
// What the transfer windows share beside their forms: the owner's pointer and
// wait sound, the busy animation, and the printed snapshot of a window.

#include <QElapsedTimer>
#include <QObject>
#include <QPoint>
#include <QWidget>
#include <optional>
#include <string>

#include "transfer_v7/time_of_day.h"

class QDialog;
class QIcon;
class QLabel;
class QPixmap;
class QProgressBar;
class QPushButton;

namespace kx {

class Owner;
class KRVDatabasePair;

// Today's date (the system's short form), as the windows and their logs show
// it; the time of day beside it is timeOfDay() (time_of_day.h).
std::string today();

// The owner's busy (or normal) pointer: through its pointer role, else on
// the owner's own widget.
void setOwnerPointer(Owner* owner, std::optional<int> pointer);

// The owner's next wait sound when its sound is on; a beep when the file
// cannot be played.
void playOwnerWaitSound(Owner* owner);

// The busy animation in the place of its placeholder label; both hidden.
QProgressBar* makeAnimation(QWidget* window, QLabel* placeholder);

// The last steps of a transfer window's EndDialog, once the window is hidden
// and its own clean-up done: the owner's pointer back, the engine let go (it
// stays allocated: it may still be on the stack), the dialog ended with its
// result, and the window to wake woken once.
void finishTransferDialog(QDialog& window, KRVDatabasePair* engine, Owner*& wakeUpWnd,
                          std::optional<int>& endResult, int result);

// Where a printed window image went: the PDF file's path or the printer's
// name, empty when nothing could be written; and why not, when it is known.
struct PrintedImage {
  std::string where;
  std::string failure;
};

// An image of the window (as it looks now) on the owner's printer, or, when
// the owner has none, in a new PDF file beside pdfBase: "<pdfBase>.pdf", or
// "<pdfBase> (2).pdf", ... when that name is taken (a file already there is
// never written over). A PDF not written to its end (a full disk) is removed
// and its failure given.
PrintedImage printWindowImage(const QPixmap& image, Owner* owner, const std::string& pdfBase);

// The sentence that tells the user where a printed window image went, or why
// it could not be printed.
std::string printedImageMessage(const PrintedImage& printed);

// The Close button's picture: a folder with a red check mark.
QIcon folderWithCheck();
// The print button's picture: a printer with a sheet.
QIcon printerIcon();
// The end mark: a green tick when the run completed, a red cross otherwise.
QPixmap endMark(bool failed, int side);

// Puts "<before><name><after>" into a one-line title: a name too long for
// the line is shortened in its middle ("..."); the tool tip holds the whole.
void showTitleLine(QLabel& title, const std::string& before, const std::string& name,
                   const std::string& after);

// Shows the end mark in the window's end icon, with words for the outcome.
void showEndMark(QLabel& icon, bool failed);

// Places the window centred over its owner's window (over the screen when
// there is none), kept on the screen.
void centreOver(QWidget& window, const QWidget* owner);

// The frame round the Close button at the end of a run, 2 pixels outside the
// button's edges with a pen 2 pixels wide. It is a control of its own above
// the buttons beside it, so that none of them covers part of it; mouse
// presses go through it to the button.
class ButtonFrame final : public QWidget {
 public:
  explicit ButtonFrame(QWidget& button);
  // Shows the frame where the button is now.
  void showAround();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QWidget& m_button;
};

// Lets a window without a caption bar be moved by dragging it anywhere that
// is not a control.
class DragToMove final : public QObject {
 public:
  explicit DragToMove(QWidget& window);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget& m_window;
  std::optional<QPoint> m_grab;  // pointer position relative to the window's corner
};

// Stops the busy bar while the engine waits for the user (a box of the
// engine or a menu of the window is open) and lets it run again after: the
// bar never claims progress that is not being made.
class BusyBarPause final : public QObject {
 public:
  BusyBarPause(QWidget& window, QProgressBar& bar);
  // A menu or box opened by the window itself.
  void hold(bool held);
  bool held() const { return m_holds > 0; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void apply();
  QProgressBar& m_bar;
  int m_holds = 0;
};

// A button that changes its role (Cancel becomes help at the end of a run):
// presses of the mouse or keys that reach it within a short time of the
// change were meant for its former role and are dropped.
class LateClickGuard final : public QObject {
 public:
  explicit LateClickGuard(QPushButton& button, int graceMs = 400);
  void roleChanged() { m_since.start(); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  int m_graceMs;
  QElapsedTimer m_since;
};

}  // namespace kx
