#include "netdownload/xfer_window_form.h"

#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionGroupBox>
#include <algorithm>

#include "transfer_v7/transfer_window_support.h"

namespace kx {

namespace {

// The window's caption, also the caption of its label.
constexpr const char* kCaption = "One moment please...";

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

// Where the controls every transfer window has stand, in the order of
// TransferForm::SharedControl (the banner ends above the title line, which
// ends as far from the window's right edge as the version-7 window's does).
constexpr TransferForm::Place kPlaces[] = {
    {0, 0, 334, 20},    {141, 37, 175, 25},  {290, 204, 18, 17}, {12, 21, 298, 10},  {302, 38, 26, 24},
    {133, 66, 196, 47}, {133, 113, 196, 84}, {6, 200, 258, 23},  {310, 204, 18, 17}, {10, 209, 252, 11}};

}  // namespace

_XferWindow::_XferWindow(Owner* owner)
    : TransferWindowBase(
          owner,
          {"_XferWindow", kCaption, 333, 225, kBanner, "Telvaris Network Download", QStyle::SP_ComputerIcon},
          kPlaces) {
  PrintButtonControl = new QPushButton(this);
  PrintButtonControl->setObjectName("PrintButton");
  PrintButtonControl->setGeometry(dialogRect(270, 204, 18, 17));
  PrintButtonControl->setEnabled(false);
  PrintButtonControl->setToolTip("Print a bitmap image of this window");
  PrintButtonControl->setAccessibleDescription("Print a bitmap image of this window");
  PrintButtonControl->setIcon(printerIcon());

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

  orderButtons({PrintButtonControl, OKButtonControl, CancelButtonControl});
}

void _XferWindow::showStatisticsTitle(const QString& title) {
  theGroupBox2->setTitle(title);
  theGroupBox2->setToolTip(title);
  // Where the style puts the title: the group needs the title's width with
  // the style's margin on either side, and at least a few pixels of room
  // beside it for the frame's corners.
  QStyleOptionGroupBox option;
  option.initFrom(theGroupBox2);
  option.text = title;
  option.textAlignment = theGroupBox2->alignment();
  option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
  option.lineWidth = 1;
  const QRect label = theGroupBox2->style()->subControlRect(QStyle::CC_GroupBox, &option,
                                                            QStyle::SC_GroupBoxLabel, theGroupBox2);
  constexpr int kCornerRoom = 6;
  const int text = std::max(label.width(), theGroupBox2->fontMetrics().horizontalAdvance(title));
  const int margins = 2 * std::max(label.left(), kCornerRoom);
  const int wider = text + margins - theGroupBox2->width();
  if (wider <= 0) return;
  // The lines beside keep half their width at least: a subject word too long
  // for that (the host's to choose) is shortened, the tool tip holding it whole.
  const int grown = std::min(wider, VariableText->width() / 2);
  theGroupBox2->resize(theGroupBox2->width() + grown, theGroupBox2->height());
  for (QWidget* beside : {static_cast<QWidget*>(AnimationText), static_cast<QWidget*>(VariableText),
                          static_cast<QWidget*>(DbugText)})
    beside->setGeometry(beside->geometry().adjusted(grown, 0, 0, 0));
  if (grown < wider)
    theGroupBox2->setTitle(
        theGroupBox2->fontMetrics().elidedText(title, Qt::ElideRight, theGroupBox2->width() - margins));
}

}  // namespace kx
