#include "transfer_v7/xfer_window_v7_form.h"

#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QStyle>

namespace kx {

namespace {

// The banner across the top: a blue band with the product's caption.
const BannerStyle kBanner{QColor(12, 40, 96), QColor(70, 130, 200), 13, 16};

}  // namespace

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

_XferWindowV7::_XferWindowV7(QWidget* owner) : QDialog(owner, Qt::Dialog | Qt::FramelessWindowHint) {
  setObjectName("_XferWindowV7");
  setModal(false);
  setWindowTitle(kCaption);
  QFont dialogFont = font();
  dialogFont.setPointSize(8);
  setFont(dialogFont);
  m_units = DialogUnits(dialogFont);
  setFixedSize(dialogRect(0, 0, 351, 222).size());
  // A popup with a frame of its own: no caption bar to draw one.
  setStyleSheet("kx--_XferWindowV7 { border: 2px solid #5a5a5a; }");

  m_banner = new QLabel(this);
  m_banner->setObjectName("banner");
  m_banner->setGeometry(dialogRect(0, 0, 351, 46));
  m_banner->setPixmap(bannerPixmap(m_banner->size(), kBanner, kCaption));

  AnimationText = new QLabel("Animation Place holder", this);
  AnimationText->setObjectName("AnimationText");
  AnimationText->setGeometry(dialogRect(120, 73, 175, 29));

  ViewButtonControl = new QPushButton(this);
  ViewButtonControl->setObjectName("ViewButton");
  ViewButtonControl->setGeometry(dialogRect(284, 197, 18, 18));
  ViewButtonControl->setEnabled(false);
  ViewButtonControl->setAccessibleDescription("View Log File");

  OKButtonControl = new QPushButton(this);
  OKButtonControl->setObjectName("OKButton");
  OKButtonControl->setGeometry(dialogRect(304, 198, 20, 16));
  OKButtonControl->setEnabled(false);
  OKButtonControl->setDefault(true);
  OKButtonControl->setAccessibleDescription("Close transfer window");

  TitleText = new QLabel("One Moment Please...", this);
  TitleText->setObjectName("TitleText");
  TitleText->setGeometry(dialogRect(12, 55, 316, 10));
  TitleText->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  QFont bold = dialogFont;
  bold.setBold(true);
  TitleText->setFont(bold);

  EndIcon = new QLabel(this);
  EndIcon->setObjectName("EndIcon");
  EndIcon->setGeometry(dialogRect(312, 73, 26, 25));
  EndIcon->setPixmap(
      style()->standardIcon(QStyle::SP_DialogApplyButton).pixmap(EndIcon->size().boundedTo(QSize(32, 32))));
  EndIcon->setAccessibleDescription("Telvaris Icon");

  VariableText = new QLabel("Variable Text goes here", this);
  VariableText->setObjectName("VariableText");
  VariableText->setGeometry(dialogRect(12, 114, 332, 24));
  VariableText->setWordWrap(true);
  VariableText->setAlignment(Qt::AlignLeft | Qt::AlignTop);

  DbugText = new QLabel("debug text goes here", this);
  DbugText->setObjectName("DbugText");
  DbugText->setGeometry(dialogRect(12, 147, 331, 45));
  DbugText->setWordWrap(true);
  DbugText->setAlignment(Qt::AlignLeft | Qt::AlignTop);

  m_startFrame = new QGroupBox(this);
  m_startFrame->setGeometry(dialogRect(8, 193, 272, 23));

  CancelButtonControl = new QPushButton(this);
  CancelButtonControl->setObjectName("CancelButton");
  CancelButtonControl->setGeometry(dialogRect(324, 197, 18, 18));

  StartedText = new QLabel("Process started at ", this);
  StartedText->setObjectName("StartedText");
  StartedText->setGeometry(dialogRect(12, 201, 260, 11));

  OKBtnBack = new QLabel(this);
  OKBtnBack->setObjectName("OKBtnBack");
  OKBtnBack->setGeometry(dialogRect(302, 195, 24, 22));
  OKBtnBack->setFrameShape(QFrame::Box);
  OKBtnBack->hide();
  OKBtnBack->lower();

  for (QPushButton* button : {ViewButtonControl, OKButtonControl, CancelButtonControl}) {
    button->setFocusPolicy(Qt::StrongFocus);
    button->setIconSize(button->size() - QSize(4, 4));
  }
  setAttribute(Qt::WA_DeleteOnClose, false);
}

DialogUnits::DialogUnits(const QFont& font) {
  QFontMetrics metrics(font);
  const QString sample = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
  m_baseX = std::max(1, (metrics.horizontalAdvance(sample) / 26 + 1) / 2);
  m_baseY = std::max(1, metrics.height());
}

QRect DialogUnits::rect(int x, int y, int w, int h) const {
  return QRect(x * m_baseX / 4, y * m_baseY / 8, w * m_baseX / 4, h * m_baseY / 8);
}

QRect _XferWindowV7::dialogRect(int x, int y, int w, int h) const { return m_units.rect(x, y, w, h); }

}  // namespace kx
