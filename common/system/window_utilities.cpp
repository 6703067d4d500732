/*
 * Window helpers: computing the origin that centres a window in an area or on its screen,
 * switching the stay-on-top flag while keeping a shown window shown, and a desktop sound that can
 * only beep.
 */
#include "common/window_utilities.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace kx {

QPoint CenterForm(const QWidget& window, std::optional<QSize> area) {
  if (!area) {
    // A window without a screen falls back to the primary one; with no screen at all the area is 0
    // by 0, giving an origin of minus half the window size.
    const QScreen* screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
    area = screen ? screen->size() : QSize(0, 0);
  }
  return {(area->width() - window.width()) / 2, (area->height() - window.height()) / 2};
}

int StayOnTop(QWidget& window, bool onTop) {
  const bool visible = window.isVisible();
  window.setWindowFlag(Qt::WindowStaysOnTopHint, onTop);
  if (visible) window.show();  // changing the flags hides the window
  return 1;
}

bool DesktopSound::playWave(const std::string&, bool) { return false; }

bool DesktopSound::beep(std::uint32_t) {
  // Beeping needs a widget application; under a bare QCoreApplication or none the call reports
  // false.
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return false;
  QApplication::beep();
  return true;
}

}  // namespace kx
