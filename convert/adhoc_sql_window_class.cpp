// The ad-hoc SQL window, registered under its class name.

#include "convert/my_sdi_window.h"
#include "convert/transfer_window.h"
#include "tools/adhoc_sql_window.h"

namespace kx {

namespace {

// Adapts an AdHocSQLWindow to the registry's SqlLimitationWindow interface by forwarding Show,
// Result and sSQLstatement to the window it holds.
class AdHocSQLWindowHandle final : public SqlLimitationWindow {
 public:
  // The owner fills both of the window's first two arguments; without a source database the window
  // gets a null connection.
  AdHocSQLWindowHandle(MySDIWindow& owner, Database* source, const std::string& text)
      : m_window(&owner, &owner, source ? source->connection() : nullptr, text) {}
  void Show() override { m_window.Show(); }
  int Result() const override { return m_window.Result(); }
  std::string sSQLstatement() const override { return m_window.sSQLstatement(); }

 private:
  AdHocSQLWindow m_window;
};

}  // namespace

void registerAdHocSQLWindow(TransferWindowRegistry& registry) {
  // Registered under its class name; each call of the factory builds a fresh handle and window.
  registry.registerSqlWindow("AdHocSQLWindow",
                             [](MySDIWindow& owner, Database* source,
                                const std::string& text) -> std::unique_ptr<SqlLimitationWindow> {
                               return std::make_unique<AdHocSQLWindowHandle>(owner, source, text);
                             });
}

}  // namespace kx
