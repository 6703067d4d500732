#include "convert/class_registration.h"

#include "convert/transfer_window.h"
#include "schema/table_catalogue.h"

namespace kx {

void registerXferWindowV7(TransferWindowRegistry& registry);
void registerNewXferWindow(TransferWindowRegistry& registry);
void registerXferWindow(TransferWindowRegistry& registry);
void registerAdHocSQLWindow(TransferWindowRegistry& registry);

void registerWindowClasses(TransferWindowRegistry& registry) {
  registerXferWindowV7(registry);
  registerNewXferWindow(registry);
  registerXferWindow(registry);
  registerAdHocSQLWindow(registry);
  // The schema library's table and field classes are declared with the
  // windows; nothing in the program creates them, but they are part of it.
  for (const schema::ClassEntry& entry : schema::registeredClasses())
    registry.declareClass(entry.name, entry.superclass);
}

}  // namespace kx
