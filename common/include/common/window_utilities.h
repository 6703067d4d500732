#pragma once
// Window helpers: centring and keeping a window on top, and the sound output
// of the desktop program.

#include <QPoint>
#include <QSize>
#include <optional>

#include "platform/win/sound.h"

class QWidget;

namespace kx {

// The origin that centres the window in the area (the screen when none is
// given): half the difference of the sizes, each cut to a whole number, so a
// window larger than the area gets negative coordinates. The window is not
// moved.
QPoint CenterForm(const QWidget& window, std::optional<QSize> area = std::nullopt);

// Keeps the window above all others (or stops doing so). Returns 1.
int StayOnTop(QWidget& window, bool onTop);

// Sounds through the windowing system's bell; plays no wave files. The
// program installs it with win::setSoundOutput.
class DesktopSound final : public win::SoundOutput {
 public:
  bool playWave(const std::string& path, bool loop) override;
  bool beep(std::uint32_t type) override;
};

}  // namespace kx
