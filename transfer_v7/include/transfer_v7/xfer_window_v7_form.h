#pragma once
// The form of the version-7 transfer window: a modeless dialog without caption
// bar, 351 x 222 dialog units, with the banner, the title, message, debug and
// start lines, the end mark and the View, Close and Cancel buttons. The
// window class adds the behaviour.

#include <QDialog>

class QLabel;
class QPushButton;
class QGroupBox;

namespace kx {

class _XferWindowV7 : public QDialog {
  Q_OBJECT

 public:
  explicit _XferWindowV7(QWidget* owner);

  // The caption of the window and of its label.
  static constexpr const char* kCaption = "KRV Database Conversion Utility";

  // The window's label: name, caption and description (status help).
  const QString& labelDescription() const { return m_labelDescription; }
  void setLabelDescription(const QString& description) { m_labelDescription = description; }

  // Pixels of a position or size given in dialog units.
  QRect dialogRect(int x, int y, int w, int h) const;

 protected:
  QLabel* m_banner = nullptr;
  QLabel* AnimationText = nullptr;
  QPushButton* ViewButtonControl = nullptr;
  QPushButton* OKButtonControl = nullptr;
  QLabel* TitleText = nullptr;
  QLabel* EndIcon = nullptr;
  QLabel* VariableText = nullptr;
  QLabel* DbugText = nullptr;
  QGroupBox* m_startFrame = nullptr;
  QPushButton* CancelButtonControl = nullptr;
  QLabel* StartedText = nullptr;
  QLabel* OKBtnBack = nullptr;

 private:
  int m_baseX = 6;
  int m_baseY = 13;
  QString m_labelDescription;
};

}  // namespace kx
