#pragma once
// NewXferWindow: the progress window of a version-6 transfer. It is the
// version-7 transfer window in every respect (arguments, log, messages,
// buttons, wrap-up, end of dialog) except that its engine is a
// KRVv6DatabasePair, its form is the smaller "_NewXferWindow" layout with a
// banner of its own, and a conversion keeps the subject word the caller
// passed in its title line.

#include <cstdint>
#include <string>

#include "transfer_v7/xfer_window_v7.h"

namespace kx {

class NewXferWindow : public XferWindowV7 {
  Q_OBJECT

 public:
  // The nine arguments of the version-7 window; the engine is built by the
  // factory (by default a KRVv6DatabasePair; tests may build a derived one).
  NewXferWindow(Owner* owner, sql::Connection* source = nullptr, sql::Connection* target = nullptr,
                std::string sqlText = std::string(), std::int16_t mode = 0,
                std::string targetPath = std::string(), bool soundFlag = true, std::string subject = "ZEZ",
                IniFileSpec* settings = nullptr, EngineFactory factory = EngineFactory());

  // The engine of a version-6 window: a KRVv6DatabasePair.
  static EngineFactory versionSixEngine();

 protected:
  // The context menu "RightClickMenu": Print Window Image (Ctrl+Shift+P).
  void contextMenuEvent(QContextMenuEvent* event) override;
};

}  // namespace kx
