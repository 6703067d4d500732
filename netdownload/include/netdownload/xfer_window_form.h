#pragma once
// The form of the network download window, 333 x 225 dialog units: the
// controls every transfer window has, the statistics group with its eleven
// counters, and a Print button. The window class adds what they do beyond
// what every transfer window does.

#include "transfer_v7/transfer_window_base.h"

class QLabel;
class QPushButton;
class QGroupBox;

namespace kx {

class _XferWindow : public TransferWindowBase {
  Q_OBJECT

 public:
  explicit _XferWindow(Owner* owner);

 protected:
  QPushButton* PrintButtonControl = nullptr;
  QGroupBox* theGroupBox2 = nullptr;
  // The counters, in the order of the statistics group: nbrNotices,
  // nbrStraps, nbrNgmas, nbrOrbits, nbrBeams, nbrGrps, nbrAssgns, nbrEmiss,
  // nbrProvns, nbrAEStns, nbrASStns.
  static constexpr int kCounters = 11;
  QLabel* m_counters[kCounters] = {};
};

}  // namespace kx
