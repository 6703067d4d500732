#include "netdownload/xfer_window_form.h"

#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QStyle>
#include <algorithm>

#include "transfer_v7/transfer_window_support.h"

namespace kx {

namespace {

// The banner across the top: a blue band with the product's name.
const BannerStyle kBanner{QColor(12, 40, 96), QColor(70, 130, 200), 12, 16};

// One row of the statistics group: caption, counter name, its status help,
// and the vertical position of the row in dialog units.
struct CounterRow {
  const char* caption;
  const char* name;
  const char* description;
  int y;
};

constexpr CounterRow kCounterRows[] = {
    {"Notices :", "nbrNotices", "Total number of Networks being updated.", 48},
    {"Straps :", "nbrStraps", "Total number of Straps being updated.", 62},
    {"Noise-Gammas :", "nbrNgmas", "Total number of Noise-Gamma records being updated.", 76},
    {"Orbits :", "nbrOrbits", "Total number of Orbital Plane records being updated.", 91},
    {"Beams :", "nbrBeams", "Total number of Antenna and/or Beam records being updated.", 104},
    {"Groups :", "nbrGrps", "Total number of Group records being updated.", 118},
    {"Frequencies :", "nbrAssgns", "Total number of Assigned Frequency records  being updated.", 131},
    {"Emissions :", "nbrEmiss", "Total number of Emission records being updated.", 145},
    {"Coordinations :", "nbrProvns", "Total number of Provision records being updated.", 158},
    {"Assoc. Earth :", "nbrAEStns", "Total number of Associated Earth Stations being updated.", 172},
    {"Assoc. Vivuv :", "nbrASStns", "Total number of Associated Vivuv Stations being updated.", 185},
};

}  // namespace

_XferWindow::_XferWindow(QWidget* owner) : QDialog(owner, Qt::Dialog | Qt::FramelessWindowHint) {
  setObjectName("_XferWindow");
  setModal(false);
  setWindowTitle(kCaption);
  QFont dialogFont = font();
  dialogFont.setPointSize(8);
  setFont(dialogFont);
  m_units = DialogUnits(dialogFont);
  setFixedSize(dialogRect(0, 0, 333, 225).size());
  // A pop-up with a frame of its own: no caption bar to draw one.
  setStyleSheet("kx--_XferWindow { border: 2px solid #5a5a5a; }");

  m_banner = new QLabel(this);
  m_banner->setObjectName("banner");
  // The banner ends above the title line.
  m_banner->setGeometry(dialogRect(0, 0, 334, 20));
  m_banner->setPixmap(bannerPixmap(m_banner->size(), kBanner, "Telvaris Network Download"));

  AnimationText = new QLabel("Animation Place holder", this);
  AnimationText->setObjectName("AnimationText");
  AnimationText->setGeometry(dialogRect(141, 37, 175, 25));

  PrintButtonControl = new QPushButton(this);
  PrintButtonControl->setObjectName("PrintButton");
  PrintButtonControl->setGeometry(dialogRect(270, 204, 18, 17));
  PrintButtonControl->setEnabled(false);
  PrintButtonControl->setToolTip("Print a bitmap image of this window");
  PrintButtonControl->setAccessibleDescription("Print a bitmap image of this window");
  PrintButtonControl->setIcon(printerIcon());

  OKButtonControl = new QPushButton(this);
  OKButtonControl->setObjectName("OKButton");
  OKButtonControl->setGeometry(dialogRect(290, 204, 18, 17));
  OKButtonControl->setEnabled(false);
  OKButtonControl->setDefault(true);
  OKButtonControl->setToolTip("Close transfer window");
  OKButtonControl->setAccessibleDescription("Close transfer window");
  OKButtonControl->setIcon(folderWithCheck());

  TitleText = new QLabel("One Moment Please...", this);
  TitleText->setObjectName("TitleText");
  TitleText->setGeometry(dialogRect(44, 21, 284, 10));
  TitleText->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  QFont bold = dialogFont;
  bold.setBold(true);
  TitleText->setFont(bold);

  theGroupBox2 = new QGroupBox(" Statistics ", this);
  theGroupBox2->setObjectName("theGroupBox2");
  theGroupBox2->setGeometry(dialogRect(6, 33, 119, 166));

  int number = 1;
  for (int i = 0; i < kCounters; ++i) {
    const CounterRow& row = kCounterRows[i];
    auto* caption = new QLabel(row.caption, this);
    caption->setObjectName(QString("theFixedText%1").arg(number++));
    caption->setGeometry(dialogRect(14, row.y, 62, 8));
    caption->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_counters[i] = new QLabel("0 ", this);
    m_counters[i]->setObjectName(row.name);
    m_counters[i]->setGeometry(dialogRect(80, row.y, 36, 8));
    m_counters[i]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_counters[i]->setToolTip(row.description);
    m_counters[i]->setAccessibleDescription(row.description);
  }

  EndIcon = new QLabel(this);
  EndIcon->setObjectName("EndIcon");
  EndIcon->setGeometry(dialogRect(302, 38, 26, 24));
  EndIcon->setPixmap(
      style()->standardIcon(QStyle::SP_ComputerIcon).pixmap(EndIcon->size().boundedTo(QSize(32, 32))));
  EndIcon->setAccessibleDescription("Telvaris Icon");

  VariableText = new QLabel("Variable Text goes here", this);
  VariableText->setObjectName("VariableText");
  VariableText->setGeometry(dialogRect(133, 66, 196, 47));
  VariableText->setWordWrap(true);
  VariableText->setAlignment(Qt::AlignLeft | Qt::AlignTop);

  DbugText = new QLabel("debug text goes here", this);
  DbugText->setObjectName("DbugText");
  DbugText->setGeometry(dialogRect(133, 113, 196, 84));
  DbugText->setWordWrap(true);
  DbugText->setAlignment(Qt::AlignLeft | Qt::AlignTop);

  m_startFrame = new QGroupBox(this);
  m_startFrame->setGeometry(dialogRect(6, 200, 258, 23));

  CancelButtonControl = new QPushButton(this);
  CancelButtonControl->setObjectName("CancelButton");
  CancelButtonControl->setGeometry(dialogRect(310, 204, 18, 17));
  CancelButtonControl->setToolTip("Stop download");
  CancelButtonControl->setIcon(style()->standardIcon(QStyle::SP_BrowserStop));

  StartedText = new QLabel("Process started at ", this);
  StartedText->setObjectName("StartedText");
  StartedText->setGeometry(dialogRect(10, 209, 252, 11));

  for (QPushButton* button : {PrintButtonControl, OKButtonControl, CancelButtonControl}) {
    button->setFocusPolicy(Qt::StrongFocus);
    button->setIconSize(button->size() - QSize(4, 4));
  }
  setAttribute(Qt::WA_DeleteOnClose, false);
}

QRect _XferWindow::dialogRect(int x, int y, int w, int h) const { return m_units.rect(x, y, w, h); }

}  // namespace kx
