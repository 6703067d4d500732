#include "transfer_v7/xfer_window_v7_form.h"

#include <QLabel>
#include <QPushButton>

namespace kx {

namespace {

// The banner across the top: a blue band with the product's caption.
const BannerStyle kBanner{QColor(12, 40, 96), QColor(70, 130, 200), 13, 16};

// Where the controls every transfer window has stand, in the order of
// TransferForm::SharedControl.
constexpr TransferForm::Place kPlaces[] = {
    {0, 0, 351, 46},    {120, 73, 175, 29}, {304, 198, 20, 16}, {12, 55, 316, 10},  {312, 73, 26, 25},
    {12, 114, 332, 24}, {12, 147, 331, 45}, {8, 193, 272, 23},  {324, 197, 18, 18}, {12, 201, 260, 11}};

}  // namespace

_XferWindowV7::_XferWindowV7(Owner* owner)
    : _XferWindowV7(owner,
                    {"_XferWindowV7", kCaption, 351, 222, kBanner, kCaption, QStyle::SP_DialogApplyButton},
                    kPlaces) {}

_XferWindowV7::_XferWindowV7(Owner* owner, const Design& design, SharedPlaces places)
    : TransferWindowBase(owner, design, places) {
  ViewButtonControl = new QPushButton(this);
  ViewButtonControl->setObjectName("ViewButton");
  ViewButtonControl->setGeometry(dialogRect(284, 197, 18, 18));
  ViewButtonControl->setEnabled(false);
  ViewButtonControl->setAccessibleDescription("View Log File");

  OKBtnBack = new QLabel(this);
  OKBtnBack->setObjectName("OKBtnBack");
  OKBtnBack->setGeometry(dialogRect(302, 195, 24, 22));
  OKBtnBack->setFrameShape(QFrame::Box);
  OKBtnBack->hide();
  OKBtnBack->lower();

  orderButtons({ViewButtonControl, OKButtonControl, CancelButtonControl});
}

}  // namespace kx
