// The fixture cache: a file per size, seed and layout, built once.

#include "bench/fixture_cache.h"

#include <gmock/gmock.h>

#include <filesystem>

#include "kx/temp_env.h"
#include "layout/database.h"

namespace kx::bench {
namespace {

namespace fs = std::filesystem;

TEST(FixtureCache, NameHoldsWhatDecidesTheContents) {
  test::TempEnv env;
  const FixtureCache cache(env.root(), 7);
  EXPECT_THAT(cache.fileName(1000), ::testing::MatchesRegex("v6\\.1-n1000-seed7-[0-9a-f]{12}\\.mdb"));
  EXPECT_NE(cache.fileName(1000), cache.fileName(10000));
  EXPECT_NE(cache.fileName(1000), FixtureCache(env.root(), 8).fileName(1000));
  // Another layout: another version and another fingerprint of its tables.
  const std::string other = FixtureCache(env.root(), 7, "6.0").fileName(1000);
  EXPECT_THAT(other, ::testing::StartsWith("v6.0-n1000-seed7-"));
  EXPECT_NE(other.substr(other.size() - 16), cache.fileName(1000).substr(other.size() - 16));
}

TEST(FixtureCache, BuildsOnceAndReusesTheFile) {
  test::TempEnv env;
  const FixtureCache cache(env.root() / "cache", 3);
  bool built = false;
  const fs::path first = cache.fixture(20, &built);
  EXPECT_TRUE(built);
  EXPECT_EQ(layout::countRows(first).at("com_el"), 20);
  const auto written = fs::last_write_time(first);

  const fs::path again = cache.fixture(20, &built);
  EXPECT_FALSE(built);
  EXPECT_EQ(again, first);
  EXPECT_EQ(fs::last_write_time(again), written);

  // Nothing but the finished file is left in the folder.
  int files = 0;
  for (const auto& entry : fs::directory_iterator(env.root() / "cache")) {
    ++files;
    EXPECT_EQ(entry.path(), first);
  }
  EXPECT_EQ(files, 1);
}

}  // namespace
}  // namespace kx::bench
