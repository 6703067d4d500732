#include "ui_sound.h"

#include <QApplication>
#include <utility>

namespace kx::ui {

namespace {

UiSound g_sound;

void defaultBeep(unsigned) {
  if (qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr) QApplication::beep();
}

}  // namespace

UiSound setUiSound(UiSound sound) { return std::exchange(g_sound, std::move(sound)); }

void messageBeep(unsigned type) {
  if (g_sound.beep) {
    g_sound.beep(type);
  } else {
    defaultBeep(type);
  }
}

void playWave(const std::string& wave) {
  if (g_sound.play) {
    g_sound.play(wave);
  } else {
    messageBeep(kBeepAsterisk);
  }
}

}  // namespace kx::ui
