// The program's class registration: every version step's window, the SQL
// limitation window and the schema library's classes are there by name.

#include "convert/class_registration.h"

#include <gtest/gtest.h>

#include "convert/transfer_window.h"
#include "schema/table_catalogue.h"

namespace kx::test {
namespace {

TEST(ClassRegistration, DeclaresEveryWindowAndTheSchemaClasses) {
  TransferWindowRegistry registry;
  registerWindowClasses(registry);

  for (const char* window : {"XferWindowV7", "NewXferWindow", "XferWindow"})
    EXPECT_TRUE(registry.has(window)) << window;

  for (const char* cls : {"SpaceSQLTable", "ZOR4_COM_EL", "ZOR4_GRP", "CAPS4_COM_EL", "ADMINISTRATION_NAME"})
    EXPECT_TRUE(registry.declares(cls)) << cls;
  EXPECT_EQ(registry.declaredCount(), schema::registeredClasses().size());
  EXPECT_FALSE(registry.declares("NoSuchClass"));
}

}  // namespace
}  // namespace kx::test
