/*
 * Hands beeps to the replaceable system sound output and wave files to MakeSound.
 */
#include "ui_sound.h"

#include "common/system_utilities.h"

namespace kx::ui {

void messageBeep(unsigned type) { kx::win::soundOutput().beep(type); }

void playWave(const std::string& wave) { MakeSound(wave); }

}  // namespace kx::ui
