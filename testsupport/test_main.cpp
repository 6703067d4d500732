// Shared main of every test program. Test discovery starts the programs outside
// the test environment, so the headless platform is chosen here as well. The
// program's ODBCSYSINI folder is named before any test can reach the driver
// manager, which keeps the first folder it sees.
#include <gtest/gtest.h>

#include <cstdlib>

#include "kx/temp_env.h"

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  kx::test::processOdbcSysDir();
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
