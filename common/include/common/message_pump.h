#pragma once
// Letting waiting events run during long work on the user-interface thread.
//
// DoEvents() and YieldMessageLoop() hand every waiting event of the thread to
// its handlers (a Cancel button pressed during a transfer runs inside the
// call) and return as soon as the queue is empty; they never wait. Callers
// must expect their own state to have changed across such a call.
//
// The draining itself is replaceable: by default it is
// QCoreApplication::processEvents() when an application object exists and
// nothing otherwise. Tests install their own pump to act "while the work runs",
// e.g. press Cancel at the third drain:
//
//   int drains = 0;
//   kx::ScopedMessagePump pump([&](QObject*) { if (++drains == 3) window.CancelButton(); });

#include <functional>
#include <memory>

class QObject;

namespace kx {

// Called with the window whose events are wanted, or null for all events of
// the thread. Qt has no per-window filter: the default drains everything.
using MessagePump = std::function<void(QObject* window)>;

// Runs every waiting event of the thread.
void DoEvents();
// Runs the waiting events for a window (all events of the thread when null).
void YieldMessageLoop(QObject* window = nullptr);
// While the program waits for something outside it on the user-interface
// thread: as long as the object lives, the user's input (keys, mouse, wheel,
// touch, the context-menu key, dropped files) is dropped as it arrives, so a
// key or a click made during the wait is neither handled then nor delivered
// afterwards to whatever is in front. tick() lets the windows repaint (and
// close) meanwhile.
class InputDroppedWhileWaiting final {
 public:
  InputDroppedWhileWaiting();
  // Drops the input that arrived since the last tick, then lets input through.
  ~InputDroppedWhileWaiting();
  InputDroppedWhileWaiting(const InputDroppedWhileWaiting&) = delete;
  InputDroppedWhileWaiting& operator=(const InputDroppedWhileWaiting&) = delete;

  // Runs the waiting events; the user's input among them goes.
  void tick();

 private:
  std::unique_ptr<QObject> m_filter;
};

// Installs a pump and returns the previous one; an empty function restores
// the default.
MessagePump setMessagePump(MessagePump pump);

// Installs a pump for the lifetime of the object and restores the previous one.
class ScopedMessagePump final {
 public:
  explicit ScopedMessagePump(MessagePump pump) : m_previous(setMessagePump(std::move(pump))) {}
  ~ScopedMessagePump() { setMessagePump(std::move(m_previous)); }
  ScopedMessagePump(const ScopedMessagePump&) = delete;
  ScopedMessagePump& operator=(const ScopedMessagePump&) = delete;

 private:
  MessagePump m_previous;
};

}  // namespace kx
