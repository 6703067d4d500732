#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <thread>

#include "kx/safety_stop.h"
#include "kx/temp_env.h"
#include "platform/win/document.h"
#include "platform/win/sound.h"
#include "platform/win/system_info.h"

namespace kx::win {
namespace {

// The verdict an opener gives after the wait, waited for up to the safety stop.
std::optional<int> laterVerdict(const DocumentOpening& opening) {
  const auto until = std::chrono::steady_clock::now() + test::kSafetyStop;
  std::optional<int> verdict;
  while (!(verdict = opening.later->verdict()) && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_TRUE(verdict.has_value()) << test::safetyStopped("the opener gave no verdict");
  return verdict;
}

TEST(OpenDocument, ResolvesThePathAndSkipsMissingFiles) {
  test::TempEnv env;
  env.writeFile("c/Help/Kestrin.pdf", "%PDF");
  RecordingDocumentOpener opener;
  EXPECT_EQ(openDocument("c:\\help\\kestrin.pdf"), kOpenedDocument);
  EXPECT_EQ(openDocument("c:\\help\\missing.pdf"), kDocumentNotFound);
  EXPECT_EQ(openDocument(""), kDocumentNotFound);
  ASSERT_EQ(opener.opened().size(), 1u);
  EXPECT_EQ(opener.opened()[0], (env.driveC() / "Help/Kestrin.pdf").string());
}

TEST(OpenDocument, RelativeNamesBecomeAbsolute) {
  test::TempEnv env;
  env.writeFile("-x.txt", "x");
  RecordingDocumentOpener opener;
  const auto previous = std::filesystem::current_path();
  std::filesystem::current_path(env.root());
  EXPECT_EQ(openDocument("-x.txt"), kOpenedDocument);
  std::filesystem::current_path(previous);
  ASSERT_EQ(opener.opened().size(), 1u);
  EXPECT_EQ(opener.opened()[0], (env.root() / "-x.txt").string());
}

// The default opener waits for xdg-open's verdict: status 3 ("no method
// available" on a machine without a viewer for the type) is no association,
// status 0 is opened, and an opener still running when the wait ends is
// running the viewer itself. The file it was given is the absolute path.
TEST(XdgDocumentOpener, TakesTheOpenersVerdict) {
  test::TempEnv env;
  env.writeFile("run.log", "x");
  const std::string told = (env.root() / "told").string();
  const auto released = env.root() / "released";
  const auto ended = env.root() / "ended";
  // The fake opener's text names no path: the files it reaches come whole in its environment.
  env.setEnv("KX_TOLD", told);
  env.setEnv("KX_RELEASED", released.string());
  env.setEnv("KX_ENDED", ended.string());
  // A viewer that stays until the test lets it go (or its own safety stop of
  // three minutes), then says that it ended.
  const std::string viewer =
      "i=0\nwhile [ ! -e \"$KX_RELEASED\" ] && [ $i -lt 1800 ]; do sleep 0.1; i=$((i+1)); done\n"
      "touch \"$KX_ENDED\"";
  struct Case {
    std::string body;
    int expected;
  };
  for (const Case& c : {Case{"exit 3", kNoAssociation}, Case{"exit 4", kNoAssociation},
                        Case{"exit 0", kOpenedDocument}, Case{viewer, kOpenedDocument}}) {
    SCOPED_TRACE(c.body);
    env.fakeProgram("xdg-open", "printf '%s' \"$1\" > \"$KX_TOLD\"\n" + c.body);
    std::filesystem::remove(told);
    XdgDocumentOpener opener(std::chrono::seconds(3));
    DocumentOpener* previous = setDocumentOpener(&opener);
    int waits = 0;
    EXPECT_EQ(openDocument((env.root() / "run.log").string(), [&] { ++waits; }), c.expected);
    setDocumentOpener(previous);
    EXPECT_EQ(test::TempEnv::readFile(told), (env.root() / "run.log").string());
    if (c.body == viewer) {
      EXPECT_FALSE(std::filesystem::exists(ended))
          << "the opening waited for the viewer's end, which came only at its safety stop";
      EXPECT_GT(waits, 0);  // the window repainted meanwhile
      env.writeFile("released", "");
      // The viewer ends before its folder goes with the test.
      const auto until = std::chrono::steady_clock::now() + test::kSafetyStop;
      while (!std::filesystem::exists(ended) && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      EXPECT_TRUE(std::filesystem::exists(ended)) << test::safetyStopped("the viewer let go did not end");
    }
  }
}

// An opener still running when the wait ends is no verdict yet: it counts as
// opened for now, and its exit status, whenever it comes, is the verdict.
TEST(XdgDocumentOpener, AnOpenerThatOutlivesTheWaitGivesItsVerdictLater) {
  test::TempEnv env;
  env.writeFile("run.log", "x");
  struct Case {
    const char* body;
    int verdict;
  };
  for (const Case& c : {Case{"sleep 1\nexit 3", kNoAssociation}, Case{"sleep 1\nexit 0", kOpenedDocument},
                        Case{"sleep 1\nkill -9 $$", kNoAssociation}}) {
    SCOPED_TRACE(c.body);
    env.fakeProgram("xdg-open", c.body);
    XdgDocumentOpener opener(std::chrono::milliseconds(200));
    DocumentOpener* previous = setDocumentOpener(&opener);
    DocumentOpening opening = openDocumentAwaitingVerdict((env.root() / "run.log").string());
    setDocumentOpener(previous);
    EXPECT_EQ(opening.result, kOpenedDocument);
    ASSERT_NE(opening.later, nullptr);
    EXPECT_EQ(opening.later->verdict(), std::nullopt);
    EXPECT_EQ(laterVerdict(opening), c.verdict);
  }
  // An opener that gives its verdict within the wait leaves none to come.
  env.fakeProgram("xdg-open", "exit 3");
  XdgDocumentOpener opener(std::chrono::seconds(3));
  DocumentOpener* previous = setDocumentOpener(&opener);
  const DocumentOpening opening = openDocumentAwaitingVerdict((env.root() / "run.log").string());
  setDocumentOpener(previous);
  EXPECT_EQ(opening.result, kNoAssociation);
  EXPECT_EQ(opening.later, nullptr);
}

// The cause of a failure, in words: the opener's own status where it ran and
// failed, "no program installed" only where none could be started.
TEST(XdgDocumentOpener, SaysWhyTheDocumentWasNotOpened) {
  test::TempEnv env;
  env.writeFile("run.log", "x");
  const std::string document = (env.root() / "run.log").string();
  struct Case {
    const char* body;  // the opener's script; null: no opener at all
    bool executable;
    const char* why;
  };
  const Case cases[] = {
      {"exit 3", true, "The program that opens it (xdg-open) failed: it ended with status 3."},
      {"/bin/sleep 1\nexit 4", true, "The program that opens it (xdg-open) failed: it ended with status 4."},
      {"exit 0", true, ""},
      {"exit 3", false, "The program that opens it (xdg-open) could not be started: Permission denied."},
      {nullptr, false, "No program to show it is installed (xdg-open)."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body ? c.body : "no opener");
    test::TempEnv world;
    world.setEnv("PATH", (world.root() / "bin").string());
    if (c.body) world.fakeProgram("xdg-open", c.body);
    if (!c.executable && c.body)
      std::filesystem::permissions(world.root() / "bin" / "xdg-open",
                                   std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    XdgDocumentOpener opener(std::chrono::seconds(3));
    DocumentOpener* previous = setDocumentOpener(&opener);
    const DocumentOpening opening = openDocumentAwaitingVerdict(document);
    setDocumentOpener(previous);
    EXPECT_EQ(opening.why, c.why);
  }
  // A failure that comes after the wait says the same.
  env.fakeProgram("xdg-open", "sleep 1\nexit 3");
  XdgDocumentOpener opener(std::chrono::milliseconds(200));
  DocumentOpener* previous = setDocumentOpener(&opener);
  DocumentOpening opening = openDocumentAwaitingVerdict(document);
  setDocumentOpener(previous);
  ASSERT_NE(opening.later, nullptr);
  laterVerdict(opening);
  EXPECT_EQ(opening.later->why(), "The program that opens it (xdg-open) failed: it ended with status 3.");
  EXPECT_EQ(whyNotOpened(kDocumentNotFound), "The file does not exist.");
}

TEST(XdgDocumentOpener, NoOpenerProgramIsNoAssociation) {
  test::TempEnv env;
  env.writeFile("run.log", "x");
  env.setEnv("PATH", (env.root() / "nowhere").string());
  EXPECT_EQ(openDocument((env.root() / "run.log").string()), kNoAssociation);
}

TEST(SoundOutput, RecorderReplacesAndRestoresTheOutput) {
  SoundOutput* before = &soundOutput();
  {
    RecordingSound sound;
    EXPECT_EQ(&soundOutput(), &sound);
    soundOutput().beep(kBeepAsterisk);
    ASSERT_EQ(sound.calls().size(), 1u);
    EXPECT_EQ(sound.calls()[0].type, kBeepAsterisk);
  }
  EXPECT_EQ(&soundOutput(), before);
}

TEST(SystemInfo, NamesComeFromTheSystemNotTheEnvironment) {
  test::TempEnv env;
  env.setEnv("USER", "mallory");
  env.setEnv("LOGNAME", "mallory");
  env.setEnv("USERNAME", "mallory");
  const std::string login = loginName();
  EXPECT_FALSE(login.empty());
  EXPECT_NE(login, "mallory");
  char host[256] = {};
  ASSERT_EQ(gethostname(host, sizeof host - 1), 0);
  EXPECT_EQ(computerName(), host);
  EXPECT_NE(systemVersion() & 0xFF, 0u);  // a major version
}

}  // namespace
}  // namespace kx::win
