#pragma once
// A transfer window without a screen for the benchmark: it stamps what the
// engine sends and hands it to a phase ledger, keeps the failure lines the
// engine logs, and answers as an unattended window does (never cancelled).

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "bench/phase_ledger.h"
#include "transfer_v7/transfer_window.h"

namespace kx::bench {

class TimingWindow final : public TransferWindow {
 public:
  using Now = std::function<PhaseLedger::Clock::time_point()>;

  explicit TimingWindow(PhaseLedger& ledger, Now now = &PhaseLedger::Clock::now);
  TimingWindow(const TimingWindow&) = delete;
  TimingWindow& operator=(const TimingWindow&) = delete;

  // The engine's construction ends here (its time is the set-up phase).
  void engineConstructed();

  void WriteLine2Log(const std::string& text, bool blankAfter = false) override;
  void ResetMessage(const std::string& text, bool sound = false) override;
  void ResetDbugMsg(const std::string& text) override;
  void RecordTableCount(const std::string& table, std::int64_t count, const std::string& note = "") override;
  void NotifyUpdateInterrupt(const std::string& table) override;
  void WrapUp(const std::string& title, const std::string& message,
              const std::string& fullDatabaseName = "DBname.not.passed.to.WrapUp?") override;

  bool lCancelled() const override { return false; }
  bool lNormalPause() const override { return true; }
  bool debugTurnedOn() const override { return false; }
  void OwnerSetPointer(std::optional<int>) override {}
  std::optional<std::string> OwnerMnemonic() const override { return std::string("KX_BENCH"); }

  // The failure lines the engine logged (a statement that failed, a size
  // pause), and the title the run ended with ("" before WrapUp).
  const std::vector<std::string>& problems() const { return m_problems; }
  const std::string& wrapUpTitle() const { return m_wrapUpTitle; }

 private:
  PhaseLedger& m_ledger;
  Now m_now;
  std::string m_previousLine;
  std::vector<std::string> m_problems;
  std::string m_wrapUpTitle;
};

}  // namespace kx::bench
