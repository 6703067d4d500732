#include "common/spawn_process.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <thread>

#include "kx/temp_env.h"
#include "kx/x_session.h"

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

// Without an X display there are no windows to find: SIGTERM ends the
// program, and show() does nothing.
TEST(SpawnProcess, StillActiveEndedAndKilled) {
  test::TempEnv env;
  env.setEnv("DISPLAY", "");
  SpawnProcess ended(std::nullopt, "sleep 30");
  ASSERT_TRUE(ended.spawnedOK());
  EXPECT_TRUE(ended.isStillActive());
  ended.endProcess();
  ended.waitUntilFinished();
  EXPECT_FALSE(ended.isStillActive());
  EXPECT_EQ(ended.exitCode(), 128 + SIGTERM);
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

// Under X with a window manager the program's window is found once it has
// one, shown as the command says, and asked to close by endProcess: the
// program ends by itself rather than by a signal. A program without a
// window is still ended with SIGTERM.
TEST(SpawnProcess, FindsShowsAndClosesTheProgramsWindow) {
  test::XSession session;
  if (!session.failure().empty()) GTEST_SKIP() << "no X server for this test: " << session.failure();

  // The shell becomes xlogo after a pause, keeping its process id.
  SpawnProcess logo("/bin/sh", "-c \"sleep 0.5; exec xlogo\"");
  ASSERT_TRUE(logo.spawnedOK());
  EXPECT_EQ(logo.hWnd(), nullptr);
  EXPECT_EQ(logo.getProcessHwnd(), nullptr);
  logo.show();  // no window yet: nothing happens
  ASSERT_TRUE(test::XSession::waitUntil([&] { return logo.hWnd() != nullptr; })) << "xlogo showed no window";
  const auto window = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(logo.hWnd()));
  EXPECT_EQ(logo.getProcessHwnd(), logo.hWnd());

  SpawnProcess other(std::nullopt, "xlogo");
  ASSERT_TRUE(test::XSession::waitUntil([&] { return other.hWnd() != nullptr; }));
  other.show(5);
  const auto otherWindow = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(other.hWnd()));
  ASSERT_TRUE(test::XSession::waitUntil([&] { return session.activeWindow() == otherWindow; }));

  struct Case {
    int command;
    std::uint32_t state;  // WM_STATE: 1 normal, 3 iconic
    bool maximized;
    bool toTheFront;
  };
  for (const Case& c : {Case{2, 3, false, false}, Case{9, 1, false, true}, Case{6, 3, false, false},
                        Case{3, 1, true, true}, Case{1, 1, false, true}}) {
    SCOPED_TRACE("show " + std::to_string(c.command));
    other.show(5);
    ASSERT_TRUE(test::XSession::waitUntil([&] { return session.activeWindow() == otherWindow; }));
    logo.show(c.command);
    EXPECT_TRUE(test::XSession::waitUntil([&] {
      return session.wmState(window) == c.state && session.maximized(window) == c.maximized &&
             (session.activeWindow() == window) == c.toTheFront;
    }));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(session.activeWindow() == window, c.toTheFront);
  }
  logo.show(0);
  EXPECT_TRUE(test::XSession::waitUntil([&] { return !session.viewable(window); }));
  logo.show();
  EXPECT_TRUE(test::XSession::waitUntil([&] { return session.viewable(window); }));

  logo.endProcess();
  logo.waitUntilFinished();
  EXPECT_EQ(logo.exitCode(), 0);  // closed through its window, not by SIGTERM
  other.killProcess();

  SpawnProcess windowless(std::nullopt, "sleep 30");
  windowless.endProcess();
  windowless.waitUntilFinished();
  EXPECT_EQ(windowless.exitCode(), 128 + SIGTERM);
}

TEST(SpawnProcess, ProgramOutlivesTheObject) {
  test::TempEnv env;
  const auto flag = env.root() / "done";
  { SpawnProcess process("/bin/sh", "-c \"sleep 0.3; touch '" + flag.string() + "'\""); }
  EXPECT_TRUE(waitFor(flag));
}

}  // namespace
}  // namespace kx
