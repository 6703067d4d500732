#pragma once
// The form of the network download window: a modeless dialog without caption
// bar, 333 x 225 dialog units, with the banner, the statistics group and its
// eleven counters, the title, message, debug and start lines, the end mark
// and the Print, Close and Cancel buttons. The window class adds the
// behaviour.

#include <QDialog>
#include <QString>

#include "transfer_v7/xfer_window_v7_form.h"

class QLabel;
class QPushButton;
class QGroupBox;

namespace kx {

class _XferWindow : public QDialog {
  Q_OBJECT

 public:
  explicit _XferWindow(QWidget* owner);

  // The window's caption, also the caption of its label.
  static constexpr const char* kCaption = "One moment please...";

  // The window's label description (status help).
  const QString& labelDescription() const { return m_labelDescription; }
  void setLabelDescription(const QString& description) { m_labelDescription = description; }

  // Pixels of a position or size given in dialog units.
  QRect dialogRect(int x, int y, int w, int h) const;

 protected:
  QLabel* m_banner = nullptr;
  QLabel* AnimationText = nullptr;
  QPushButton* PrintButtonControl = nullptr;
  QPushButton* OKButtonControl = nullptr;
  QLabel* TitleText = nullptr;
  QGroupBox* theGroupBox2 = nullptr;
  QLabel* EndIcon = nullptr;
  QLabel* VariableText = nullptr;
  QLabel* DbugText = nullptr;
  QGroupBox* m_startFrame = nullptr;
  QPushButton* CancelButtonControl = nullptr;
  QLabel* StartedText = nullptr;
  // The counters, in the order of the statistics group: nbrNotices,
  // nbrStraps, nbrNgmas, nbrOrbits, nbrBeams, nbrGrps, nbrAssgns, nbrEmiss,
  // nbrProvns, nbrAEStns, nbrASStns.
  static constexpr int kCounters = 11;
  QLabel* m_counters[kCounters] = {};

 private:
  DialogUnits m_units;
  QString m_labelDescription;
};

}  // namespace kx
