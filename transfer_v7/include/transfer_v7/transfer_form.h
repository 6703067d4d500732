#pragma once
// The form every transfer window is built on: a modeless dialog without
// caption bar, laid out in the dialog units of its 8-point font, with the
// banner, the title, message, debug and start lines, the place of the busy
// animation, the end mark and the Close and Cancel buttons. A window's own
// form gives their places and adds the controls only it has.

#include <QColor>
#include <QDialog>
#include <QPixmap>
#include <QStyle>
#include <initializer_list>
#include <span>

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

class TransferForm : public QDialog {
  Q_OBJECT

 public:
  // A control's place in dialog units.
  struct Place {
    int x, y, w, h;
  };
  // The controls every transfer window has, in the order a form gives their
  // places.
  enum SharedControl {
    kBannerPlace,
    kAnimationPlace,
    kClosePlace,
    kTitlePlace,
    kEndMarkPlace,
    kMessagePlace,
    kDebugPlace,
    kStartFramePlace,
    kCancelPlace,
    kStartLinePlace,
    kSharedControls
  };
  using SharedPlaces = std::span<const Place, kSharedControls>;
  // One window's form: its name, caption, size (dialog units) and banner.
  struct Design {
    const char* objectName;
    const char* caption;
    int width, height;
    BannerStyle bannerStyle;
    const char* bannerCaption;
    QStyle::StandardPixmap endIconPicture;  // until the run's end mark replaces it
  };

  // The window's label description (status help).
  const QString& labelDescription() const { return m_labelDescription; }
  void setLabelDescription(const QString& description) { m_labelDescription = description; }

  // Pixels of a position or size given in dialog units.
  QRect dialogRect(int x, int y, int w, int h) const;

 protected:
  TransferForm(QWidget* owner, const Design& design, SharedPlaces places);

  // Ends the form once its own controls are made: the buttons take the
  // keyboard focus in the order given and show their icons at the buttons'
  // size.
  void orderButtons(std::initializer_list<QPushButton*> buttons);

  QLabel* m_banner = nullptr;
  QLabel* AnimationText = nullptr;
  QPushButton* OKButtonControl = nullptr;
  QLabel* TitleText = nullptr;
  QLabel* EndIcon = nullptr;
  QLabel* VariableText = nullptr;
  QLabel* DbugText = nullptr;
  QGroupBox* m_startFrame = nullptr;
  QPushButton* CancelButtonControl = nullptr;
  QLabel* StartedText = nullptr;

 private:
  DialogUnits m_units;
  QString m_labelDescription;
};

}  // namespace kx
