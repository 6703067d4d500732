// The version-6 transfer window, registered under its class name.

#include "common/ini_file_spec.h"
#include "convert/my_sdi_window.h"
#include "convert/xfer_window_handle.h"
#include "transfer_v6/krv_v6_database_pair.h"
#include "transfer_v6/new_xfer_window.h"

namespace kx {

void registerNewXferWindow(TransferWindowRegistry& registry) {
  registerXferWindowClass<NewXferWindow>(registry, "NewXferWindow", &KRVv6DatabasePair::basisFor);
}

}  // namespace kx
