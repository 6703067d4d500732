#pragma once
// The wait window's animation control: plays one of the library's own
// animations, chosen by number. Numbers up to 152 are the small square ones
// (a magnifier searching), 160 and 161 the wide ones (a page flying from
// folder to folder). Any other number leaves the area empty.

#include <QTimer>
#include <QWidget>

namespace kx::ui {

class AnimationControl final : public QWidget {
 public:
  explicit AnimationControl(QWidget* parent);

  // Loads an animation; false (and an empty area) when there is none of that number.
  bool open(int number);
  void play();
  void stop();

  int number() const { return m_number; }
  bool loaded() const { return m_kind != Kind::None; }
  bool playing() const { return m_timer.isActive(); }

  static bool exists(int number);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  enum class Kind { None, Search, Transfer };
  static Kind kindOf(int number);

  QTimer m_timer;
  Kind m_kind = Kind::None;
  int m_number = 0;
  int m_frame = 0;
};

}  // namespace kx::ui
