// The scratch folder of the rows worked out ahead: a run that was killed
// leaves its folder, which the next run removes; folders of running
// processes and anything else in the temporary folder stay.

#include "../prepared_rows.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "kx/temp_env.h"
#include "platform/sql/scratch_folder.h"

namespace fs = std::filesystem;

namespace {

// The number of a process that has ended.
pid_t endedProcess() {
  const pid_t child = fork();
  if (child == 0) _exit(0);
  int status = 0;
  waitpid(child, &status, 0);
  return child;
}

TEST(PreparedRows, TheFolderOfAKilledRunGoesWithTheNextRun) {
  kx::test::TempEnv env;
  const fs::path temp = kx::sql::scratchFolder();
  const fs::path killed = temp / ("kestrin-rows-" + std::to_string(endedProcess()) + "-aB3dE9");
  const fs::path running = temp / ("kestrin-rows-" + std::to_string(getppid()) + "-Xy12Zq");
  const fs::path other = temp / "kestrin-rows-notanumber-Qq1234";
  for (const fs::path& folder : {killed, running, other}) {
    fs::create_directories(folder);
    std::ofstream(folder / "rows.db") << "rows";
  }
  {
    kx::adjust::PreparedRows rows;
    rows.start((env.root() / "missing.mdb").string());
    EXPECT_TRUE(rows.parts().empty());  // nothing to read: nothing worked out
    EXPECT_TRUE(fs::exists(rows.file().parent_path()));
    rows.discard();
    EXPECT_TRUE(rows.file().empty());
  }
  EXPECT_FALSE(fs::exists(killed));
  EXPECT_TRUE(fs::exists(running));
  EXPECT_TRUE(fs::exists(other));
  fs::remove_all(running);
  fs::remove_all(other);
}

}  // namespace
