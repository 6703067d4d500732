/*
 * KRVTimer makes an owner object receive repeated QTimerEvents carrying a fixed id taken from a
 * process-wide counter, driven by a QTimer that is parented to the owner. Start creates that
 * QTimer and Stop stops it and schedules its deletion. Interval and Owner change their setting by
 * stopping the timer and starting it again if it was running, so a running timer always matches
 * its current owner and interval.
 */
#include "common/krv_timer.h"

#include <QCoreApplication>
#include <QTimer>
#include <QTimerEvent>
#include <limits>
#include <stdexcept>

namespace kx {

namespace {

// The last id handed out; the first timer takes 2032.
std::uint16_t g_lastTimerId = 2031;

// Ids increase by one and are never reused; once 65535 has been given, every later construction
// throws std::overflow_error.
std::uint16_t nextTimerId() {
  if (g_lastTimerId == std::numeric_limits<std::uint16_t>::max()) {
    throw std::overflow_error("no window timer ids left in this process (the last is 65535)");
  }
  return ++g_lastTimerId;
}

// Intervals outside 0..65535 fall back to kDefaultInterval, so -1 or 70000 both give the default,
// while 0 is kept as 0.
std::uint16_t clampedDefault(int interval) {
  if (interval < 0 || interval > std::numeric_limits<std::uint16_t>::max()) return KRVTimer::kDefaultInterval;
  return static_cast<std::uint16_t>(interval);
}

}  // namespace

KRVTimer::KRVTimer(QObject* owner, int interval)
    : m_owner(owner), m_id(nextTimerId()), m_interval(clampedDefault(interval)) {}

bool KRVTimer::Start() {
  // Start fails without changing state when the timer is already running, has no owner, or no
  // QCoreApplication exists yet.
  if (m_running || m_owner == nullptr || QCoreApplication::instance() == nullptr) return false;
  // The timer object lives with the owner, as a window's timer ends with its window.
  auto* timer = new QTimer(m_owner);
  timer->setInterval(m_interval);
  const int id = m_id;
  QObject* owner = m_owner;
  // The owner and id are captured by value, and each timeout sends the owner a QTimerEvent with
  // this id synchronously, so the owner's timerEvent handles it like a timer it started itself.
  QObject::connect(timer, &QTimer::timeout, owner, [owner, id] {
    QTimerEvent tick(id);
    QCoreApplication::sendEvent(owner, &tick);
  });
  timer->start();
  m_timer = timer;
  m_running = true;
  return true;
}

KRVTimer& KRVTimer::Stop() {
  if (!m_running) return *this;
  if (m_timer) {
    m_timer->stop();
    // deleteLater defers destruction to the event loop instead of destroying the QTimer on the
    // spot.
    m_timer->deleteLater();
  }
  m_timer = nullptr;
  m_running = false;
  return *this;
}

std::uint16_t KRVTimer::Interval(int milliseconds) {
  // Out-of-range values leave the interval unchanged and return the current one.
  if (milliseconds < 0 || milliseconds > std::numeric_limits<std::uint16_t>::max()) return m_interval;
  const bool restart = m_running;
  Stop();
  m_interval = static_cast<std::uint16_t>(milliseconds);
  if (restart) Start();
  return m_interval;
}

QObject* KRVTimer::Owner(QObject* owner) {
  // A null owner only queries the current owner and changes nothing.
  if (owner == nullptr) return m_owner;
  const bool restart = m_running;
  Stop();
  m_owner = owner;
  if (restart) Start();
  return m_owner;
}

}  // namespace kx
