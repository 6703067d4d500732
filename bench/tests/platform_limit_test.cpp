// The plain copy that sets the limit: every data table the two databases
// share, row for row, with the source only read.

#include "bench/platform_limit.h"

#include <gmock/gmock.h>

#include <filesystem>

#include "kx/temp_env.h"
#include "layout/database.h"
#include "layout/fixture_builder.h"

namespace kx::bench {
namespace {

namespace fs = std::filesystem;

// Each test gets a fresh TempEnv, a source database built by FixtureBuilder for 20 notices, and a
// container written by writeContainer.
class PlatformLimitTest : public ::testing::Test {
 protected:
  test::TempEnv env;
  fs::path source = env.root() / "source.mdb";
  fs::path container = env.root() / "container.mdb";

  void SetUp() override {
    layout::FixtureOptions options;
    options.notices = 20;
    layout::FixtureBuilder(options).build(source);
    layout::writeContainer("7", container);
  }
};

TEST_F(PlatformLimitTest, CopiesEveryDataTableRowForRow) {
  const auto sourceRows = layout::countRows(source);
  // The write time is taken before the copy, so the last check shows that measurePlatformLimit
  // only read the source.
  const auto sourceWritten = fs::last_write_time(source);

  const LimitResult result = measurePlatformLimit(source, container);

  const auto copiedRows = layout::countRows(container);
  // More than 40 tables are expected, and each one listed must be a data table whose copied row
  // count equals its source row count.
  ASSERT_GT(result.tables.size(), 40u);
  for (const LimitTable& t : result.tables) {
    EXPECT_FALSE(isBookkeepingTable(t.name)) << t.name;
    EXPECT_EQ(t.rows, sourceRows.at(t.name)) << t.name;
    EXPECT_EQ(copiedRows.at(t.name), t.rows) << t.name;
  }
  EXPECT_EQ(result.table("com_el")->rows, 20);
  EXPECT_EQ(copiedRows.at("krv_ooak"), 1);  // the container's own version row only
  EXPECT_GT(result.rows(), 20);
  // seconds covers the whole copy, so it must be at least commitSeconds.
  EXPECT_GE(result.seconds, result.commitSeconds);
  EXPECT_EQ(fs::last_write_time(source), sourceWritten);
}

TEST_F(PlatformLimitTest, NamedTablesOnlyInTheContainersOrder) {
  // The unknown name is dropped, and the result follows the container's order (com_el, then grp)
  // rather than the order asked for; notice is not copied and keeps 0 rows.
  const LimitResult result = measurePlatformLimit(source, container, {"grp", "com_el", "no_such_table"});
  ASSERT_EQ(result.tables.size(), 2u);
  EXPECT_EQ(result.tables[0].name, "com_el");
  EXPECT_EQ(result.tables[1].name, "grp");
  EXPECT_EQ(layout::countRows(container).at("notice"), 0);
}

TEST_F(PlatformLimitTest, AMissingSourceFailsWithoutBeingCreated) {
  const fs::path missing = env.root() / "missing.mdb";
  // A missing source must throw without the call creating the file.
  EXPECT_THROW(measurePlatformLimit(missing, container), std::runtime_error);
  EXPECT_FALSE(fs::exists(missing));
}

}  // namespace
}  // namespace kx::bench
