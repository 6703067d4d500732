#pragma once
// A window timer bound to an owner. Every tick arrives at the owner as a timer
// event (QTimerEvent) carrying the timer's id, which the owner handles in its
// own event dispatch and tells its timers apart by. The timer does nothing on
// a tick and never stops by itself.
//
// Ids are unique in the process: the first timer has 2032, each new timer the
// next number; they are never reused.

#include <QPointer>
#include <cstdint>

class QObject;
class QTimer;

namespace kx {

class KRVTimer final {
 public:
  static constexpr int kDefaultInterval = 1000;

  // Not started. Throws std::overflow_error when the process has used up the ids.
  explicit KRVTimer(QObject* owner, int interval = kDefaultInterval);
  // Dropping a running timer does not stop it: the ticks go on until the
  // owner is destroyed.
  ~KRVTimer() = default;
  KRVTimer(const KRVTimer&) = delete;
  KRVTimer& operator=(const KRVTimer&) = delete;

  // Sets the timer; false when it is already running or has no owner.
  bool Start();
  // Kills a running timer; a stopped one is left alone.
  KRVTimer& Stop();

  std::uint16_t Id() const { return m_id; }
  bool Running() const { return m_running; }
  QObject* Owner() const { return m_owner; }
  std::uint16_t Interval() const { return m_interval; }

  // A new interval (0 to 65535 ms; anything else is ignored) restarts a
  // running timer. Returns the stored interval.
  std::uint16_t Interval(int milliseconds);
  // A new owner (null is ignored) restarts a running timer on that owner.
  // Returns the stored owner.
  QObject* Owner(QObject* owner);

 private:
  QPointer<QObject> m_owner;
  std::uint16_t m_id;
  std::uint16_t m_interval;
  bool m_running = false;
  QPointer<QTimer> m_timer;
};

}  // namespace kx
