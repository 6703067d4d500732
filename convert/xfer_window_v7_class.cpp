// The version-7 transfer window, registered under its class name.

#include "common/ini_file_spec.h"
#include "convert/my_sdi_window.h"
#include "convert/transfer_window.h"
#include "transfer_v7/xfer_window_v7.h"

namespace kx {

namespace {

class XferWindowV7Handle final : public TransferWindowHandle {
 public:
  explicit XferWindowV7Handle(const TransferWindowArgs& args)
      : m_window(std::make_unique<XferWindowV7>(
            static_cast<Owner*>(args.owner), args.source ? args.source->connection() : nullptr,
            args.target ? args.target->connection() : nullptr, args.sql, static_cast<std::int16_t>(args.mode),
            args.targetPath, args.sound, args.subject, args.settings)) {}

  bool lCancelled() const override { return m_window->lCancelled(); }
  void Hide() override { m_window->hide(); }
  void StartXfer(bool pause, bool noCondition) override { m_window->StartXfer(false, pause, noCondition); }
  TransferOutcome Outcome() const override {
    return TransferOutcome{!m_window->transferFailed(), m_window->sFailedTableList()};
  }

 private:
  std::unique_ptr<XferWindowV7> m_window;
};

}  // namespace

void registerXferWindowV7(TransferWindowRegistry& registry) {
  registry.registerClass("XferWindowV7",
                         [](const TransferWindowArgs& args) -> std::unique_ptr<TransferWindowHandle> {
                           return std::make_unique<XferWindowV7Handle>(args);
                         });
}

}  // namespace kx
