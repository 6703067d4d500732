#include "common/message_pump.h"

#include <QCoreApplication>
#include <QEvent>

namespace kx {

namespace {

void drainQt(QObject*) {
  if (QCoreApplication::instance()) QCoreApplication::processEvents(QEventLoop::AllEvents);
}

bool isUserInput(QEvent::Type type) {
  switch (type) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::InputMethod:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::NonClientAreaMouseButtonRelease:
    case QEvent::NonClientAreaMouseButtonDblClick:
    case QEvent::NonClientAreaMouseMove:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::TabletRelease:
    case QEvent::NativeGesture:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
      return true;
    default:
      return false;
  }
}

// Installed on the application object, it sees every event of the thread
// before its receiver does.
class InputDropper final : public QObject {
 public:
  bool eventFilter(QObject*, QEvent* event) override { return isUserInput(event->type()); }
};

MessagePump& currentPump() {
  static MessagePump pump = drainQt;
  return pump;
}

}  // namespace

void DoEvents() { YieldMessageLoop(nullptr); }

void YieldMessageLoop(QObject* window) {
  // A copy, so a pump that replaces itself while running stays alive.
  const MessagePump pump = currentPump();
  pump(window);
}

InputDroppedWhileWaiting::InputDroppedWhileWaiting() {
  if (auto* application = QCoreApplication::instance()) {
    m_filter = std::make_unique<InputDropper>();
    application->installEventFilter(m_filter.get());
  }
}

InputDroppedWhileWaiting::~InputDroppedWhileWaiting() {
  if (!m_filter) return;
  tick();
  if (auto* application = QCoreApplication::instance()) application->removeEventFilter(m_filter.get());
}

void InputDroppedWhileWaiting::tick() {
  // Every event, the user's input included: held back instead, it would be
  // delivered after the wait.
  if (m_filter) QCoreApplication::processEvents(QEventLoop::AllEvents);
}

MessagePump setMessagePump(MessagePump pump) {
  MessagePump previous = std::move(currentPump());
  currentPump() = pump ? std::move(pump) : MessagePump(drainQt);
  return previous;
}

}  // namespace kx
