#include "platform/win/process.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "kx/temp_env.h"

namespace kx::win {
namespace {

TEST(SplitCommandLine, FollowsTheWindowsRules) {
  struct Case {
    const char* line;
    std::vector<std::string> arguments;
  } cases[] = {
      {"", {}},
      {"   ", {}},
      {"prog a  b\tc", {"prog", "a", "b", "c"}},
      {"\"c:\\program files\\x.exe\" \"two words\"", {"c:\\program files\\x.exe", "two words"}},
      {"a\\\\b \\\"q\\\"", {"a\\\\b", "\"q\""}},
      {"\"a\\\\\" b", {"a\\", "b"}},
      {"\"say \"\"hi\"\"\"", {"say \"hi\""}},
      {"x;rm -rf $(HOME)", {"x;rm", "-rf", "$(HOME)"}},
  };
  for (const auto& c : cases) EXPECT_EQ(splitCommandLine(c.line), c.arguments) << c.line;
}

TEST(ChildProcess, RunsWaitsAndReportsItsExit) {
  test::TempEnv env;
  ChildProcess child;
  ASSERT_EQ(child.start({"/bin/sh", "-c", "pwd > out.txt; exit 3"}, env.root().string()), 0);
  EXPECT_TRUE(child.started());
  child.wait();
  EXPECT_FALSE(child.isRunning());
  EXPECT_EQ(child.exitCode(), 3);
  EXPECT_EQ(test::TempEnv::readFile(env.root() / "out.txt"), env.root().string() + "\n");
}

// The entries given take the place of the caller's of the same names (one
// entry each: a program reads the first it finds); every other of the
// caller's stays, and the caller's own environment is not changed.
TEST(ChildProcess, GetsTheCallersEnvironmentWithTheEntriesGiven) {
  test::TempEnv env;
  env.setEnv("KX_CHILD_A", "the caller's");
  env.setEnv("KX_CHILD_B", "kept");
  ChildProcess child;
  ASSERT_EQ(child.start({"/bin/sh", "-c", "env > env.txt"}, env.root().string(), false,
                        {"KX_CHILD_A=given", "KX_CHILD_C=new"}),
            0);
  child.wait();
  EXPECT_EQ(child.exitCode(), 0);
  std::vector<std::string> seen;
  std::istringstream lines(test::TempEnv::readFile(env.root() / "env.txt"));
  for (std::string line; std::getline(lines, line);)
    if (line.rfind("KX_CHILD_", 0) == 0) seen.push_back(line);
  std::sort(seen.begin(), seen.end());
  EXPECT_EQ(seen, (std::vector<std::string>{"KX_CHILD_A=given", "KX_CHILD_B=kept", "KX_CHILD_C=new"}));
  EXPECT_STREQ(std::getenv("KX_CHILD_A"), "the caller's");
}

TEST(ChildProcess, EndsAndKills) {
  ChildProcess asked;
  ASSERT_EQ(asked.start({"sleep", "30"}, {}, true), 0);
  EXPECT_TRUE(asked.isRunning());
  EXPECT_TRUE(asked.terminate());
  asked.wait();
  EXPECT_EQ(asked.exitCode(), 128 + 15);
  EXPECT_FALSE(asked.kill());  // already ended

  ChildProcess killed;
  ASSERT_EQ(killed.start({"sleep", "30"}, {}, true), 0);
  EXPECT_TRUE(killed.kill());
  killed.wait();
  EXPECT_EQ(killed.exitCode(), 128 + 9);
}

TEST(ChildProcess, MissingProgramGivesItsErrorCode) {
  // A search path of readable folders only: an unreadable folder on the
  // path would answer "access denied" instead of "not found".
  test::TempEnv env;
  env.setEnv("PATH", "/usr/bin:/bin");
  ChildProcess child;
  EXPECT_EQ(child.start({"/no/such/program"}), ENOENT);
  EXPECT_EQ(child.start({"no-such-program-kx"}, {}, true), ENOENT);
  // Without the search a bare name is a path in the current folder.
  EXPECT_EQ(child.start({"sleep", "1"}), ENOENT);
  EXPECT_FALSE(child.started());
  EXPECT_FALSE(child.isRunning());
  child.wait();  // returns at once
}

TEST(ChildProcess, ChildOutlivesTheObject) {
  test::TempEnv env;
  const auto flag = env.root() / "done";
  {
    ChildProcess child;
    // The path reaches the shell as an argument, never as part of its script.
    ASSERT_EQ(child.start({"/bin/sh", "-c", "sleep 0.3; touch \"$1\"", "sh", flag.string()}), 0);
  }
  for (int i = 0; i < 100 && !std::filesystem::exists(flag); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_TRUE(std::filesystem::exists(flag));
}

}  // namespace
}  // namespace kx::win
