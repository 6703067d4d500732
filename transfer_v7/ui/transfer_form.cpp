/*
 * Builds a frameless, non-modal transfer dialog whose controls are laid out in dialog units taken
 * from its 8-point font. DialogUnits turns unit rectangles into pixels, and each control's
 * rectangle comes from the shared place table. bannerPixmap paints the banner image. orderButtons
 * then chains the buttons' tab order and fits their icons.
 */
#include "transfer_v7/transfer_form.h"

#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPushButton>
#include <algorithm>

#include "transfer_v7/transfer_window_support.h"

namespace kx {

DialogUnits::DialogUnits(const QFont& font) {
  QFontMetrics metrics(font);
  const QString sample = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
  // The sample holds 52 letters, so dividing by 26 gives twice the mean letter width, and (n+1)/2
  // rounds it. For example, an advance of 312 gives 12, then 6. The result is at least 1.
  m_baseX = std::max(1, (metrics.horizontalAdvance(sample) / 26 + 1) / 2);
  m_baseY = std::max(1, metrics.height());
}

QRect DialogUnits::rect(int x, int y, int w, int h) const {
  // x and w count quarters of the base width, y and h eighths of the line height. For example,
  // with base 6×13, x=40 gives 60 px and y=16 gives 26 px.
  return QRect(x * m_baseX / 4, y * m_baseY / 8, w * m_baseX / 4, h * m_baseY / 8);
}

// Fills a diagonal gradient from style.from at the top-left to style.to at the bottom-right. The
// caption is drawn bold in white, vertically centred and inset by style.margin on both sides.
QPixmap bannerPixmap(const QSize& size, const BannerStyle& style, const QString& caption) {
  QPixmap pixmap(size);
  QPainter painter(&pixmap);
  QLinearGradient gradient(0, 0, size.width(), size.height());
  gradient.setColorAt(0, style.from);
  gradient.setColorAt(1, style.to);
  painter.fillRect(pixmap.rect(), gradient);
  painter.setPen(Qt::white);
  QFont font = painter.font();
  font.setBold(true);
  font.setPointSize(style.pointSize);
  painter.setFont(font);
  painter.drawText(pixmap.rect().adjusted(style.margin, 0, -style.margin, 0),
                   Qt::AlignVCenter | Qt::AlignLeft, caption);
  return pixmap;
}

TransferForm::TransferForm(QWidget* owner, const Design& design, SharedPlaces places)
    : QDialog(owner, Qt::Dialog | Qt::FramelessWindowHint) {
  setObjectName(design.objectName);
  setModal(false);
  setWindowTitle(design.caption);
  QFont dialogFont = font();
  dialogFont.setPointSize(8);
  setFont(dialogFont);
  // The units must exist before dialogRect is used here and by every place call below. Otherwise
  // sizes come from default units.
  m_units = DialogUnits(dialogFont);
  setFixedSize(dialogRect(0, 0, design.width, design.height).size());
  // A pop-up with a frame of its own: no caption bar to draw one.
  setStyleSheet("kx--TransferForm { border: 2px solid #5a5a5a; }");
  // Each control is positioned before anything is sized from it. The banner pixmap and the end
  // icon read the control's size right after placement.
  const auto place = [this, places](QWidget* control, SharedControl which) {
    const Place& at = places[which];
    control->setGeometry(dialogRect(at.x, at.y, at.w, at.h));
  };

  m_banner = new QLabel(this);
  m_banner->setObjectName("banner");
  place(m_banner, kBannerPlace);
  // The pixmap is made at the banner's placed size, so it fills the label without scaling.
  m_banner->setPixmap(bannerPixmap(m_banner->size(), design.bannerStyle, design.bannerCaption));

  AnimationText = new QLabel("Animation Place holder", this);
  AnimationText->setObjectName("AnimationText");
  place(AnimationText, kAnimationPlace);

  OKButtonControl = new QPushButton(this);
  OKButtonControl->setObjectName("OKButton");
  place(OKButtonControl, kClosePlace);
  OKButtonControl->setEnabled(false);
  OKButtonControl->setDefault(true);
  OKButtonControl->setToolTip("Close transfer window");
  OKButtonControl->setAccessibleDescription("Close transfer window");
  OKButtonControl->setIcon(folderWithCheck());

  TitleText = new QLabel("One Moment Please...", this);
  TitleText->setObjectName("TitleText");
  place(TitleText, kTitlePlace);
  TitleText->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  QFont bold = dialogFont;
  bold.setBold(true);
  TitleText->setFont(bold);

  EndIcon = new QLabel(this);
  EndIcon->setObjectName("EndIcon");
  place(EndIcon, kEndMarkPlace);
  // The icon is drawn no larger than 32×32, and smaller if the placed label is smaller.
  EndIcon->setPixmap(
      style()->standardIcon(design.endIconPicture).pixmap(EndIcon->size().boundedTo(QSize(32, 32))));
  EndIcon->setAccessibleDescription("Telvaris Icon");

  VariableText = new QLabel("Variable Text goes here", this);
  VariableText->setObjectName("VariableText");
  place(VariableText, kMessagePlace);
  VariableText->setWordWrap(true);
  VariableText->setAlignment(Qt::AlignLeft | Qt::AlignTop);

  DbugText = new QLabel("debug text goes here", this);
  DbugText->setObjectName("DbugText");
  place(DbugText, kDebugPlace);
  DbugText->setWordWrap(true);
  DbugText->setAlignment(Qt::AlignLeft | Qt::AlignTop);

  m_startFrame = new QGroupBox(this);
  place(m_startFrame, kStartFramePlace);

  CancelButtonControl = new QPushButton(this);
  CancelButtonControl->setObjectName("CancelButton");
  place(CancelButtonControl, kCancelPlace);
  CancelButtonControl->setToolTip("Stop download");
  CancelButtonControl->setIcon(style()->standardIcon(QStyle::SP_BrowserStop));

  StartedText = new QLabel("Process started at ", this);
  StartedText->setObjectName("StartedText");
  place(StartedText, kStartLinePlace);

  // Closing hides the dialog instead of deleting it.
  setAttribute(Qt::WA_DeleteOnClose, false);
}

// Tab order follows the list order. Each icon is 4 px smaller than its button in both directions,
// so buttons must already be placed. An empty list does nothing.
void TransferForm::orderButtons(std::initializer_list<QPushButton*> buttons) {
  QPushButton* before = nullptr;
  for (QPushButton* button : buttons) {
    button->setFocusPolicy(Qt::StrongFocus);
    button->setIconSize(button->size() - QSize(4, 4));
    if (before) setTabOrder(before, button);
    before = button;
  }
}

QRect TransferForm::dialogRect(int x, int y, int w, int h) const { return m_units.rect(x, y, w, h); }

}  // namespace kx
