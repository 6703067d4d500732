#include "common/system_utilities.h"

#include <unistd.h>

#include <QCoreApplication>
#include <QTimer>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <system_error>

#include "common/message_pump.h"
#include "common/prompt.h"
#include "platform/win/document.h"
#include "platform/win/paths.h"
#include "platform/win/sound.h"
#include "platform/win/system_info.h"

namespace kx {

namespace {

int playWithFallback(std::string_view wavePath, bool loop) {
  win::SoundOutput& output = win::soundOutput();
  if (output.playWave(win::resolvePath(wavePath), loop)) return 1;
  if (output.beep(win::kBeepAsterisk)) return 1;
  return output.beep(win::kBeepSimple) ? 1 : 0;
}

}  // namespace

int MakeSound(std::string_view wavePath) { return playWithFallback(wavePath, false); }

int MakeSoundContinuous(std::string_view wavePath) { return playWithFallback(wavePath, true); }

int LaunchDocByExtension(std::string_view documentPath) { return win::openDocument(documentPath); }

int LaunchDocForWindow(std::string_view documentPath, std::function<void(const std::string& why)> failedLater,
                       QObject* context, std::string* why) {
  // The window may be closed, and destroyed, while the opener is waited for.
  const QPointer<QObject> window(context);
  win::DocumentOpening opening;
  {
    InputDroppedWhileWaiting waiting;
    opening = win::openDocumentAwaitingVerdict(documentPath, [&waiting] { waiting.tick(); });
  }
  // Nothing is told to a window that has gone: its opener's verdict, should
  // one be still to come, is collected in the background.
  if (context && !window) return kDocumentWindowGone;
  if (why)
    *why = opening.result == win::kOpenedDocument ? std::string()
           : !opening.why.empty()                 ? opening.why
                                                  : win::whyNotOpened(opening.result);
  if (!context) context = QCoreApplication::instance();
  if (!opening.later || !context) return opening.result;
  // The timer goes with its context, and with it the opener's verdict: its
  // end is then collected in the background.
  auto* watch = new QTimer(context);
  std::shared_ptr<win::LateVerdict> later(std::move(opening.later));
  QObject::connect(watch, &QTimer::timeout, watch, [watch, later, failedLater = std::move(failedLater)] {
    const std::optional<int> verdict = later->verdict();
    if (!verdict) return;
    watch->stop();
    watch->deleteLater();
    if (*verdict == win::kOpenedDocument || !failedLater) return;
    const std::string cause = later->why();
    failedLater(cause.empty() ? win::whyNotOpened(*verdict) : cause);
  });
  watch->start(100);
  return opening.result;
}

std::string GetFileNameToken(std::string_view path) {
  std::size_t start = path.rfind('\\');
  if (start == std::string_view::npos) start = path.rfind(':');
  start = start == std::string_view::npos ? 0 : start + 1;
  std::size_t end = path.rfind('.');
  // A dot before the name belongs to a folder: the name has no extension.
  if (end == std::string_view::npos || end < start) end = path.size();
  return std::string(path.substr(start, end - start));
}

bool IsDirectory(std::string_view path) {
  if (path.empty()) return false;
  const std::string local = win::resolvePath(path);
  std::error_code ec;
  return std::filesystem::is_directory(local, ec) && ::access(local.c_str(), X_OK) == 0;
}

std::string GetOSVersion() {
  char text[9];
  std::snprintf(text, sizeof text, "%08X", static_cast<unsigned>(win::systemVersion()));
  return text;
}

bool IsDestroyed(const QPointer<QObject>& object) { return object.isNull(); }

void GetWordPadExeString() { infoBox("Register Test", "not STRING"); }

}  // namespace kx
