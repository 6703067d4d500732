#pragma once
// The form of the network download window, 333 x 225 dialog units: the
// controls every transfer window has, the statistics group with its eleven
// counters, and a Print button. The window class adds what they do beyond
// what every transfer window does.

#include "transfer_v7/transfer_window_base.h"

class QLabel;
class QPushButton;
class QGroupBox;
class QString;

namespace kx {

class _XferWindow : public TransferWindowBase {
  Q_OBJECT

 public:
  explicit _XferWindow(Owner* owner);

 protected:
  // Gives the statistics group its title, whole: a title wider than the
  // group widens it, and the message lines and the animation beside it give
  // up that much of their width on their left.
  void showStatisticsTitle(const QString& title);

  QPushButton* PrintButtonControl = nullptr;
  QGroupBox* theGroupBox2 = nullptr;
  // The counters, in the order of the statistics group: nbrNotices,
  // nbrStraps, nbrNgmas, nbrOrbits, nbrBeams, nbrGrps, nbrAssgns, nbrEmiss,
  // nbrProvns, nbrAEStns, nbrASStns.
  static constexpr int kCounters = 11;
  QLabel* m_counters[kCounters] = {};
};

}  // namespace kx
