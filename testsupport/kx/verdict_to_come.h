#pragma once
// The system's opener of documents (xdg-open, as found on the search path,
// a held program in a test), whose wait for the opener's verdict ends once
// the test says so instead of on the clock: the caller's own wait (its
// windows' events) runs until then, and the verdict is still to come, as
// when the system's wait ends before the opener does. The opener must
// still run then (a held program not yet released). Header only: the test
// programs that use it link the platform library.

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <utility>

#include "kx/safety_stop.h"
#include "platform/win/document.h"

namespace kx::test {

class VerdictToCome final : public win::DocumentOpener {
 public:
  // `waitEnds`: whether the wait is over (asked between the caller's turns).
  explicit VerdictToCome(std::function<bool()> waitEnds) : m_waitEnds(std::move(waitEnds)) {}

  win::DocumentOpening open(const std::string& path, const win::WhileWaiting& whileWaiting) override {
    // Started as the system's opener starts it, with no wait of its own.
    win::DocumentOpening opening = win::XdgDocumentOpener(std::chrono::milliseconds(0)).open(path, {});
    const auto stop = std::chrono::steady_clock::now() + kSafetyStop;
    while (opening.later && !m_waitEnds() && std::chrono::steady_clock::now() < stop) {
      if (whileWaiting) whileWaiting();
      std::this_thread::sleep_for(std::chrono::milliseconds(15));
    }
    m_safetyStopped = opening.later && !m_waitEnds();
    return opening;
  }

  // Whether the last wait ended at the safety stop, not as the test said.
  bool safetyStopped() const { return m_safetyStopped; }

 private:
  std::function<bool()> m_waitEnds;
  bool m_safetyStopped = false;
};

}  // namespace kx::test
