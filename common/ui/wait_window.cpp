/*
 * Shows a small modeless window with an animation and a message, laid out in dialog units and
 * centred over its owner. The constructor sets the owner's hourglass pointer, builds the labels,
 * takes the wide layout for animation numbers past kLastSmallAnimation, puts the animation control
 * where the placeholder ends up, then shows itself and pumps pending events. Every text change
 * goes through setMessage, which also sizes the window for it. EndDialog clears the pointer and
 * closes.
 */
#include "common/wait_window.h"

#include <QFontMetrics>
#include <QLabel>
#include <QScreen>
#include <algorithm>
#include <stdexcept>

#include "animation_control.h"
#include "common/fitted_text.h"
#include "common/message_pump.h"
#include "common/roles.h"
#include "dialog_units.h"
#include "ui_sound.h"

namespace kx {

namespace {

constexpr int kCaptionString = 637;
const char* const kDefaultCaption = "One Moment please...";

std::string captionFor(QWidget* owner) {
  // An owner that answers MenuDllRef but lacks the string gives "?"; an owner without that role
  // gives the default caption.
  if (auto* menu = answers<MenuDllRefRole>(owner)) return menu->MenuDllRef(kCaptionString).value_or("?");
  return kDefaultCaption;
}

// Centres a window over an area; the result may be negative when the window is larger.
QPoint centredOver(const QRect& area, const QSize& size) {
  // For an 800×600 area at the origin and a 400×100 window the result is (200, 250); a 400-wide
  // window over a 300-wide area starts at x = -50.
  return QPoint(area.x() + (area.width() - size.width()) / 2, area.y() + (area.height() - size.height()) / 2);
}

}  // namespace

WaitWindow::WaitWindow(QWidget* owner, const std::string& text, bool sound, int animation)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), m_owner(owner) {
  // Set before the layout is built; EndDialog clears it again.
  if (auto* pointer = answers<SetPointerRole>(m_owner)) pointer->SetPointer(kPointerHourglass);

  setObjectName("_WaitWindow");
  setModal(false);
  const ui::DialogUnits du(font());
  setFixedSize(du.size(217, 41));

  const std::string caption = captionFor(m_owner);
  setWindowTitle(QString::fromStdString(caption));
  m_label = HyperLabel{"_WaitWindow", caption, text};

  m_placeHolder = new QLabel("AVI goes here", this);
  m_placeHolder->setObjectName("ANIMATIONTEXT");
  m_placeHolder->setGeometry(du.rect({1, 2, 40, 35}));
  m_bottomText = new QLabel("Fixed Text", this);
  m_bottomText->setObjectName("BOTTOMTEXT");
  m_bottomText->setAlignment(Qt::AlignCenter);
  m_bottomText->setGeometry(du.rect({0, 32, 216, 9}));
  m_bottomText->hide();
  m_variableText = new QLabel("Variable text goes here", this);
  m_variableText->setObjectName("VARIABLETEXT");
  m_variableText->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  m_variableText->setWordWrap(true);
  m_variableText->setGeometry(du.rect({44, 11, 168, 22}));
  // Designed sizes kept before setMessage runs, since it sizes the label and the window relative
  // to them; a short message later returns exactly to these.
  m_textHeight = m_variableText->height();
  m_windowHeight = height();

  m_wide = animation > kLastSmallAnimation;
  setMessage(text);

  if (m_wide) {
    // The message line holds a whole line of the font, descenders included:
    // the window grows when the line needs more than its designed height.
    QRect line = m_bottomText->geometry();
    line.setHeight(std::max(line.height(), m_bottomText->fontMetrics().height() + 2));
    m_bottomText->setGeometry(line);
    setFixedSize(width(), std::max(height(), line.bottom() + 2));
    // The animation spans the window, its bottom 2 pixels above the message
    // line; it is cut at the window's top edge.
    QRect place = m_placeHolder->geometry();
    place.setWidth(width() - 10);
    const int bottom = m_bottomText->geometry().top() - 2;
    // moveBottom takes the last pixel row, so with the line's top at 100 the animation ends on row
    // 97, leaving rows 98 and 99 free.
    place.moveBottom(bottom - 1);
    if (place.top() < 0) place.setTop(0);
    m_placeHolder->setGeometry(place);
    m_variableText->hide();
    m_bottomText->show();
  }

  m_animation = new ui::AnimationControl(this);
  m_animation->setObjectName("AnimationControl");
  m_animation->setGeometry(m_placeHolder->geometry());
  m_placeHolder->hide();
  m_animation->open(animation);
  m_animation->play();
  m_animation->show();

  // Centred over the owner's frame, else over the screen's free area, else left at the origin.
  const QRect area = m_owner != nullptr    ? m_owner->frameGeometry()
                     : screen() != nullptr ? screen()->availableGeometry()
                                           : QRect(QPoint(0, 0), size());
  move(centredOver(area, size()));
  show();
  // Paints and drains pending events, so the window shows before the constructor returns.
  Force();
  soundIfAsked(sound);
}

WaitWindow::~WaitWindow() = default;

void WaitWindow::setMessage(const std::string& text) {
  const QString message = QString::fromStdString(text);
  // The message shows whole: the window grows below its designed size for
  // the lines a long message takes (a path is broken where it must be).
  QRect place = m_variableText->geometry();
  // Back to the designed height before measuring, so a short message after a long one shrinks the
  // window again.
  place.setHeight(m_textHeight);
  m_variableText->setGeometry(place);
  int lines = 1;
  m_variableText->setText(wrappedWhole(*m_variableText, message, lines));
  const QFontMetrics fm(m_variableText->font());
  // With a 16-pixel font height, 17-pixel line spacing and 3 lines: 16 + 2×17 + 2 = 52; the larger
  // of that and Qt's height for the width wins.
  const int needed = std::max(fm.height() + (lines - 1) * fm.lineSpacing() + 2,
                              m_variableText->heightForWidth(m_variableText->width()));
  if (!m_wide) {
    place.setHeight(std::max(m_textHeight, needed));
    m_variableText->setGeometry(place);
    // The window grows by what the label grew: a 36-pixel label needing 52 adds 16 pixels. The
    // wide layout keeps its size.
    setFixedSize(width(), m_windowHeight + place.height() - m_textHeight);
  }
  m_bottomText->setText(message);
  m_label.description = text;
}

void WaitWindow::soundIfAsked(bool sound) {
  if (!sound) return;
  auto* owner = answers<WaitSoundRole>(m_owner);
  if (owner == nullptr) {
    throw std::logic_error(
        "a wait window asked for sound needs an owner that answers SoundOn and NextWaitSound");
  }
  if (owner->SoundOn()) ui::playWave(owner->NextWaitSound());
}

WaitWindow& WaitWindow::ResetMessage(const std::string& text, bool sound) {
  show();
  activateWindow();
  setFocus(Qt::OtherFocusReason);
  setMessage(text);
  soundIfAsked(sound);
  return Force();
}

WaitWindow& WaitWindow::ChangeAVI(int animation, const std::string& text) {
  // An empty text keeps the current message; an unknown number leaves an empty animation area
  // while the message still shows.
  if (!text.empty()) setMessage(text);
  m_animation->open(animation);
  m_animation->play();
  m_animation->show();
  return *this;
}

WaitWindow& WaitWindow::Force() {
  repaint();
  DoEvents();
  return *this;
}

void WaitWindow::EndDialog() {
  // Undoes the constructor's hourglass, stops the animation, then closes.
  if (auto* pointer = answers<SetPointerRole>(m_owner)) pointer->SetPointer(std::nullopt);
  m_animation->stop();
  close();
}

}  // namespace kx
