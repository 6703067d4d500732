// The version-6 transfer window, registered under its class name.

#include "common/ini_file_spec.h"
#include "convert/my_sdi_window.h"
#include "convert/transfer_window.h"
#include "transfer_v6/new_xfer_window.h"

namespace kx {

namespace {

class NewXferWindowHandle final : public TransferWindowHandle {
 public:
  explicit NewXferWindowHandle(const TransferWindowArgs& args)
      : m_window(std::make_unique<NewXferWindow>(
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
  std::unique_ptr<NewXferWindow> m_window;
};

}  // namespace

void registerNewXferWindow(TransferWindowRegistry& registry) {
  registry.registerClass("NewXferWindow",
                         [](const TransferWindowArgs& args) -> std::unique_ptr<TransferWindowHandle> {
                           return std::make_unique<NewXferWindowHandle>(args);
                         });
}

}  // namespace kx
