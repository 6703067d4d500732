#include "common/spawn_process.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "kx/temp_env.h"

namespace kx {
namespace {

namespace fs = std::filesystem;

// A script that writes its arguments, one a line, and its folder to a file.
fs::path argumentScript(const test::TempEnv& env) {
  const auto script =
      env.writeFile("c/tools/Echo Args.sh",
                    "#!/bin/sh\nfor a in \"$@\"; do echo \"[$a]\"; done > \"$OUT\"\npwd >> \"$OUT\"\n");
  fs::permissions(script, fs::perms::owner_all);
  return script;
}

bool waitFor(const fs::path& path) {
  for (int i = 0; i < 200 && !fs::exists(path); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  return fs::exists(path);
}

TEST(SpawnProcess, NothingToStart) {
  for (const auto& [program, arguments] :
       {std::pair<std::optional<std::string>, std::optional<std::string>>{std::nullopt, std::nullopt},
        {"", "   "}}) {
    SpawnProcess process(program, arguments);
    EXPECT_FALSE(process.spawnedOK());
    EXPECT_EQ(process.dwProcessID(), 0u);
    EXPECT_EQ(process.DWLASTERRCODE, 0u);
    EXPECT_EQ(process.ErrorString(), "0");
    EXPECT_TRUE(process.isStillActive());  // no process to report an end
    process.waitUntilFinished().endProcess().killProcess();
    EXPECT_EQ(process.ShowCommand(), 1);
  }
}

TEST(SpawnProcess, MissingProgramGivesItsErrorCode) {
  test::TempEnv env;
  // A search path of readable folders only: an unreadable folder on the
  // path would answer "access denied" instead of "not found".
  env.setEnv("PATH", "/usr/bin:/bin");
  const char* const programs[] = {"c:\\no\\such\\program.exe", "/no/such/program"};
  for (const char* program : programs) {
    SpawnProcess process(program, "a b");
    EXPECT_FALSE(process.spawnedOK());
    EXPECT_EQ(process.DWLASTERRCODE, 2u);
    EXPECT_EQ(process.ErrorString(), "2");
  }
  SpawnProcess commandLine(std::nullopt, "no-such-program-kx arg");
  EXPECT_EQ(commandLine.ErrorString(), "2");
}

TEST(SpawnProcess, ProgramGetsItsArgumentsAndFolderWithoutAShell) {
  test::TempEnv env;
  argumentScript(env);
  env.setEnv("OUT", (env.root() / "out.txt").string());
  fs::create_directories(env.driveC() / "Work");
  SpawnProcess process("C:\\TOOLS\\echo args.sh", "one \"two words\" $(id) ;x", 0, "c:\\work");
  ASSERT_TRUE(process.spawnedOK()) << process.ErrorString();
  EXPECT_NE(process.dwProcessID(), 0u);
  EXPECT_EQ(process.ShowCommand(), 0);
  process.waitUntilFinished();
  EXPECT_FALSE(process.isStillActive());
  EXPECT_EQ(test::TempEnv::readFile(env.root() / "out.txt"),
            "[one]\n[two words]\n[$(id)]\n[;x]\n" + (env.driveC() / "Work").string() + "\n");
}

TEST(SpawnProcess, CommandLineAloneNamesTheProgram) {
  test::TempEnv env;
  const auto script = argumentScript(env);
  env.setEnv("OUT", (env.root() / "out.txt").string());
  SpawnProcess process(std::nullopt, "  \"" + script.string() + "\" a  ");
  ASSERT_TRUE(process.spawnedOK()) << process.ErrorString();
  process.waitUntilFinished();
  EXPECT_EQ(test::TempEnv::readFile(env.root() / "out.txt"), "[a]\n" + fs::current_path().string() + "\n");
}

TEST(SpawnProcess, StillActiveEndedAndKilled) {
  SpawnProcess ended(std::nullopt, "sleep 30");
  ASSERT_TRUE(ended.spawnedOK());
  EXPECT_TRUE(ended.isStillActive());
  ended.endProcess();
  ended.waitUntilFinished();
  EXPECT_FALSE(ended.isStillActive());
  ended.endProcess().killProcess();  // nothing left to end

  SpawnProcess killed("/bin/sleep", "30");
  ASSERT_TRUE(killed.spawnedOK());
  EXPECT_TRUE(killed.isStillActive());
  killed.killProcess();
  killed.waitUntilFinished();
  EXPECT_FALSE(killed.isStillActive());

  EXPECT_EQ(killed.hWnd(), nullptr);
  killed.show(3).show();  // no known window: nothing happens
}

TEST(SpawnProcess, ProgramOutlivesTheObject) {
  test::TempEnv env;
  const auto flag = env.root() / "done";
  { SpawnProcess process("/bin/sh", "-c \"sleep 0.3; touch '" + flag.string() + "'\""); }
  EXPECT_TRUE(waitFor(flag));
}

}  // namespace
}  // namespace kx
