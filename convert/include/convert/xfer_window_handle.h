#pragma once
// The handle the utility keeps of a transfer window of the version-7 family
// (the version-7 window and the version-6 window built on it): created with
// the nine arguments, started, and asked for its outcome.

#include <cstdint>
#include <memory>

#include "common/roles.h"
#include "convert/transfer_window.h"
#include "transfer_v7/krv_database_pair.h"

namespace kx {

template <class Window>
class XferWindowHandle final : public TransferWindowHandle {
 public:
  explicit XferWindowHandle(const TransferWindowArgs& args)
      : m_window(std::make_unique<Window>(
            static_cast<Owner*>(args.owner), args.source ? args.source->connection() : nullptr,
            args.target ? args.target->connection() : nullptr, args.sql, static_cast<std::int16_t>(args.mode),
            args.targetPath, args.sound, args.subject, args.settings)) {}

  bool lCancelled() const override { return m_window->lCancelled(); }
  void Hide() override { m_window->hide(); }
  void StartXfer(bool pause, bool noCondition) override { m_window->StartXfer(false, pause, noCondition); }
  TransferOutcome Outcome() const override {
    TransferOutcome outcome{!m_window->transferFailed(), m_window->sFailedTableList(), std::nullopt};
    if (const auto* engine = m_window->engine()) {
      outcome.historyFlag = engine->HistoryFlag();
      outcome.notCarried = engine->NotCarriedList();
      outcome.failedInFull = engine->FailedTableListInFull();
      outcome.rowsMayBeDeleted = engine->RowsMayBeDeleted();
    }
    return outcome;
  }

 private:
  std::unique_ptr<Window> m_window;
};

// Registers Window under its class name, with the query basis its engine
// composes.
template <class Window>
void registerXferWindowClass(TransferWindowRegistry& registry, const char* className,
                             TransferWindowRegistry::BasisComposer basis) {
  registry.registerClass(
      className,
      [](const TransferWindowArgs& args) -> std::unique_ptr<TransferWindowHandle> {
        return std::make_unique<XferWindowHandle<Window>>(args);
      },
      std::move(basis));
}

}  // namespace kx
