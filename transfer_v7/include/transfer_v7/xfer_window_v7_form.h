#pragma once
// The form of the version-7 transfer window, 351 x 222 dialog units: the
// controls every transfer window has, a View button and the frame place
// behind the Close button. The window class adds what they do beyond what
// every transfer window does.

#include "transfer_v7/transfer_window_base.h"

class QLabel;
class QPushButton;

namespace kx {

class _XferWindowV7 : public TransferWindowBase {
  Q_OBJECT

 public:
  explicit _XferWindowV7(Owner* owner);
  // The form of a window of another design: its own size, banner and places
  // of the shared controls (the View button and the Close button's frame
  // place are the window's to move).
  _XferWindowV7(Owner* owner, const Design& design, SharedPlaces places);

  // The caption of the window and of its label.
  static constexpr const char* kCaption = "KRV Database Conversion Utility";

 protected:
  QPushButton* ViewButtonControl = nullptr;
  QLabel* OKBtnBack = nullptr;
};

}  // namespace kx
