#include "convert/class_registration.h"

#include "convert/transfer_window.h"

namespace kx {

#ifdef KX_HAVE_XFER_WINDOW_V7
void registerXferWindowV7(TransferWindowRegistry& registry);
#endif
#ifdef KX_HAVE_NEW_XFER_WINDOW
void registerNewXferWindow(TransferWindowRegistry& registry);
#endif
#ifdef KX_HAVE_XFER_WINDOW
void registerXferWindow(TransferWindowRegistry& registry);
#endif
#ifdef KX_HAVE_ADHOC_SQL_WINDOW
void registerAdHocSQLWindow(TransferWindowRegistry& registry);
#endif

void registerWindowClasses([[maybe_unused]] TransferWindowRegistry& registry) {
#ifdef KX_HAVE_XFER_WINDOW_V7
  registerXferWindowV7(registry);
#endif
#ifdef KX_HAVE_NEW_XFER_WINDOW
  registerNewXferWindow(registry);
#endif
#ifdef KX_HAVE_XFER_WINDOW
  registerXferWindow(registry);
#endif
#ifdef KX_HAVE_ADHOC_SQL_WINDOW
  registerAdHocSQLWindow(registry);
#endif
}

}  // namespace kx
