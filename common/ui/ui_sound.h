#pragma once
// Sounds of the windows: message beeps and wave files, through the system's
// replaceable sound output (tests record them there).

#include <string>

#include "platform/win/sound.h"

namespace kx::ui {

inline constexpr unsigned kBeepDefault = kx::win::kBeepOk;
inline constexpr unsigned kBeepQuestion = kx::win::kBeepQuestion;

void messageBeep(unsigned type);
// Plays a wave file; when it cannot be played, the information beep.
void playWave(const std::string& wave);

}  // namespace kx::ui
