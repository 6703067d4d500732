#pragma once
// Sounds of the windows: message beeps and wave files. Replaceable, so tests
// can record what a window sounds; by default a beep is the desktop bell and
// a wave file, which has no player here, falls back to the information beep.

#include <functional>
#include <string>

namespace kx::ui {

// Message-beep types, as the windows name them.
inline constexpr unsigned kBeepDefault = 0;
inline constexpr unsigned kBeepHand = 0x10;
inline constexpr unsigned kBeepQuestion = 0x20;
inline constexpr unsigned kBeepExclamation = 0x30;
inline constexpr unsigned kBeepAsterisk = 0x40;

struct UiSound {
  std::function<void(unsigned type)> beep;
  std::function<void(const std::string& wave)> play;
};

// Installs the sound functions (an empty member keeps the default) and
// returns the previous ones.
UiSound setUiSound(UiSound sound);

void messageBeep(unsigned type);
void playWave(const std::string& wave);

}  // namespace kx::ui
