#include "common/message_pump.h"

#include <QCoreApplication>

namespace kx {

namespace {

void drainQt(QObject*) {
  if (QCoreApplication::instance()) QCoreApplication::processEvents(QEventLoop::AllEvents);
}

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

void RepaintWhileWaiting() {
  if (QCoreApplication::instance()) QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

MessagePump setMessagePump(MessagePump pump) {
  MessagePump previous = std::move(currentPump());
  currentPump() = pump ? std::move(pump) : MessagePump(drainQt);
  return previous;
}

}  // namespace kx
