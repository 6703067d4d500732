#pragma once
// The save dialog a window opens, as the real file dialog of the program's
// prompt service: what is asked, read while the dialog is up; the dialog is
// then cancelled, and any other box that comes up is closed.

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QTimer>
#include <functional>
#include <optional>

#include "common/prompt.h"
#include "common/qt_prompter.h"

namespace kx::test {

// Runs `ask`, which opens a save dialog through the prompt service: whether
// that dialog asks before it gives a file that exists; none when no file
// dialog came up.
inline std::optional<bool> saveDialogConfirmsOverwrite(const std::function<void()>& ask) {
  QtPrompter real;
  PromptService* previous = setPrompts(&real);
  std::optional<bool> confirms;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&confirms] {
    auto* modal = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (!modal) return;
    if (auto* dialog = qobject_cast<QFileDialog*>(modal); dialog && !confirms)
      confirms = !dialog->testOption(QFileDialog::DontConfirmOverwrite);
    modal->reject();
  });
  poll.start(10);
  ask();
  poll.stop();
  setPrompts(previous);
  return confirms;
}

}  // namespace kx::test
