#pragma once
// What the transfer windows share beside their forms: the owner's pointer and
// wait sound, the busy animation, and the printed snapshot of a window.

#include <optional>
#include <string>

class QLabel;
class QProgressBar;
class QWidget;

namespace kx {

class Owner;

// The owner's busy (or normal) pointer: through its pointer role, else on
// the owner's own widget.
void setOwnerPointer(Owner* owner, std::optional<int> pointer);

// The owner's next wait sound when its sound is on; a beep when the file
// cannot be played.
void playOwnerWaitSound(Owner* owner);

// The busy animation in the place of its placeholder label; both hidden.
QProgressBar* makeAnimation(QWidget* window, QLabel* placeholder);

// The window's image on the owner's printer, or in "<pdfBase>.pdf" when the
// owner has none.
void printWindowImage(QWidget& window, Owner* owner, const std::string& pdfBase);

}  // namespace kx
