#pragma once
// The form of the version-7 transfer window: a modeless dialog without caption
// bar, 351 x 222 dialog units, with the banner, the title, message, debug and
// start lines, the end mark and the View, Close and Cancel buttons. The
// window class adds the behaviour.

#include <QColor>
#include <QDialog>
#include <QPixmap>

class QLabel;
class QPushButton;
class QGroupBox;

namespace kx {

// How a transfer window paints its banner: a diagonal gradient between two
// colours with a bold caption on the left.
struct BannerStyle {
  QColor from;
  QColor to;
  int pointSize;
  int margin;  // pixels left and right of the caption
};

// The dialog units of a dialog's font: pixels of positions and sizes given in
// them (a quarter of the average character width, an eighth of the height).
class DialogUnits {
 public:
  DialogUnits() = default;
  explicit DialogUnits(const QFont& font);
  QRect rect(int x, int y, int w, int h) const;

 private:
  int m_baseX = 6;
  int m_baseY = 13;
};

// The banner of a transfer window, the size of its label.
QPixmap bannerPixmap(const QSize& size, const BannerStyle& style, const QString& caption);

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
  DialogUnits m_units;
  QString m_labelDescription;
};

}  // namespace kx
