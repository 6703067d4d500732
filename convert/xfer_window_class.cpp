// The network download window, registered under its class name.

#include "common/ini_file_spec.h"
#include "convert/my_sdi_window.h"
#include "convert/xfer_window_handle.h"
#include "netdownload/space_database_pair.h"
#include "netdownload/xfer_window.h"

namespace kx {

void registerXferWindow(TransferWindowRegistry& registry) {
  registerXferWindowClass<XferWindow>(registry, "XferWindow", &SpaceDatabasePair::basisFor);
}

}  // namespace kx
