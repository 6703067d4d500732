#pragma once
// What the transfer windows share beside their forms: the owner's pointer and
// wait sound, the busy animation, and the printed snapshot of a window.

#include <optional>
#include <string>

class QDialog;
class QLabel;
class QProgressBar;
class QWidget;

namespace kx {

class Owner;
class KRVDatabasePair;

// The owner's busy (or normal) pointer: through its pointer role, else on
// the owner's own widget.
void setOwnerPointer(Owner* owner, std::optional<int> pointer);

// The owner's next wait sound when its sound is on; a beep when the file
// cannot be played.
void playOwnerWaitSound(Owner* owner);

// The busy animation in the place of its placeholder label; both hidden.
QProgressBar* makeAnimation(QWidget* window, QLabel* placeholder);

// The last steps of a transfer window's EndDialog, once the window is hidden
// and its own clean-up done: the owner's pointer back, the engine let go (it
// stays allocated: it may still be on the stack), the dialog ended with its
// result, and the window to wake woken once.
void finishTransferDialog(QDialog& window, KRVDatabasePair* engine, Owner*& wakeUpWnd,
                          std::optional<int>& endResult, int result);

// The window's image on the owner's printer, or in "<pdfBase>.pdf" when the
// owner has none.
void printWindowImage(QWidget& window, Owner* owner, const std::string& pdfBase);

}  // namespace kx
