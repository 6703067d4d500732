// The version-7 transfer window, registered under its class name.

#include "common/ini_file_spec.h"
#include "convert/my_sdi_window.h"
#include "convert/xfer_window_handle.h"
#include "transfer_v7/xfer_window_v7.h"

namespace kx {

void registerXferWindowV7(TransferWindowRegistry& registry) {
  registerXferWindowClass<XferWindowV7>(registry, "XferWindowV7", &KRVDatabasePair::basisFor);
}

}  // namespace kx
