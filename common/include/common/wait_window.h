#pragma once
// The wait window: a small modeless dialog with an animation, a caption and a
// message that the caller replaces as the work goes on, optionally with a
// sound; a message longer than the designed lines hold makes the window
// taller, so that it shows whole. It has no buttons and no close box; the caller ends it.
//
// The owner is a window. It may answer SetPointer (hourglass while the window
// is up) and MenuDllRef (string 637 is the caption); when a sound is asked
// for it must answer SoundOn and NextWaitSound.

#include <QDialog>
#include <string>

#include "common/hyper_label.h"

class QLabel;

namespace kx {

namespace ui {
class AnimationControl;
}

class WaitWindow final : public QDialog {
 public:
  static constexpr int kDefaultAnimation = 151;
  // Animations above this number are wide: they span the window above the message.
  static constexpr int kLastSmallAnimation = 152;

  // Builds, places, shows and paints the window.
  WaitWindow(QWidget* owner, const std::string& text, bool sound = false, int animation = kDefaultAnimation);
  ~WaitWindow() override;

  // Shows the window again with the focus and the new text, with the owner's
  // next wait sound when asked, and paints it at once.
  WaitWindow& ResetMessage(const std::string& text, bool sound = false);
  // Puts a non-empty text into the message lines, then plays another animation.
  WaitWindow& ChangeAVI(int animation, const std::string& text = {});
  // Lets the waiting events run so that the window is painted during the caller's work.
  WaitWindow& Force();
  // Gives the owner its pointer back, then closes the window.
  void EndDialog();

  const HyperLabel& hyperLabel() const { return m_label; }
  bool wideLayout() const { return m_wide; }
  QLabel& variableText() const { return *m_variableText; }
  QLabel& bottomText() const { return *m_bottomText; }
  ui::AnimationControl& animation() const { return *m_animation; }

 private:
  void setMessage(const std::string& text);
  void soundIfAsked(bool sound);

  QWidget* m_owner;
  HyperLabel m_label;
  bool m_wide = false;
  int m_textHeight = 0;    // the message's designed height
  int m_windowHeight = 0;  // the window's, for a message of that height
  QLabel* m_placeHolder = nullptr;
  QLabel* m_bottomText = nullptr;
  QLabel* m_variableText = nullptr;
  ui::AnimationControl* m_animation = nullptr;
};

}  // namespace kx
