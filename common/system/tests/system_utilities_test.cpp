/*
 * Checks the system helpers with table-driven cases: file-name tokens, the sound fallback chain,
 * opening documents, folder tests, the OS version string, destroyed-object checks and the registry
 * test box. Several tests first build a test::TempEnv; the expected paths show that drive C then
 * maps onto a folder it owns, so drive-letter paths reach real files. Recording objects such as
 * win::RecordingSound and ScriptedPrompter are created before the call under test, and their
 * recorded calls are checked afterwards.
 */
#include "common/system_utilities.h"

#include <gtest/gtest.h>

#include <QObject>
#include <regex>

#include "common/prompt.h"
#include "kx/temp_env.h"
#include "platform/win/document.h"
#include "platform/win/sound.h"

namespace kx {
namespace {

// The token is the last path component without its final extension, so "archive.2012.mdb" keeps
// "archive.2012", and a component that starts with a dot, such as ".hidden", gives an empty token.
TEST(GetFileNameToken, NameWithoutFolderAndExtension) {
  struct Case {
    const char* path;
    const char* token;
  } cases[] = {
      {"c:\\data\\net.mdb", "net"},
      {"c:net.mdb", "net"},
      {"net.mdb", "net"},
      {"net", "net"},
      {"c:\\data\\archive.2012.mdb", "archive.2012"},
      {"c:\\my.dir\\file", "file"},  // the dot belongs to the folder
      {"c:\\my.dir\\", ""},
      {"c:\\data\\.hidden", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(GetFileNameToken(c.path), c.token) << c.path;
}

// Each case sets whether the wave and the beep succeed; calls is how many attempts MakeSound made:
// a failed wave and a working beep give two calls and result 1, and both failing give three calls
// and result 0.
TEST(MakeSound, FallsBackFromWaveToInformationToSimpleBeep) {
  test::TempEnv env;
  struct Case {
    bool waveOk, beepOk;
    int calls;
    int result;
  } cases[] = {{true, true, 1, 1}, {false, true, 2, 1}, {false, false, 3, 0}};
  for (const auto& c : cases) {
    win::RecordingSound sound;
    sound.waveResult = c.waveOk;
    sound.beepResult = c.beepOk;
    EXPECT_EQ(MakeSound("c:\\sounds\\done.wav"), c.result);
    ASSERT_EQ(static_cast<int>(sound.calls().size()), c.calls);
    EXPECT_TRUE(sound.calls()[0].wave);
    EXPECT_EQ(sound.calls()[0].path, env.driveC().string() + "/sounds/done.wav");
    EXPECT_FALSE(sound.calls()[0].loop);
    if (c.calls > 1) {
      EXPECT_EQ(sound.calls()[1].type, win::kBeepAsterisk);
    }
    if (c.calls > 2) {
      EXPECT_EQ(sound.calls()[2].type, win::kBeepSimple);
    }
  }
  win::RecordingSound sound;
  EXPECT_EQ(MakeSoundContinuous("x.wav"), 1);
  EXPECT_TRUE(sound.calls().at(0).loop);
}

TEST(LaunchDocByExtension, OpensExistingDocumentsThroughTheOpener) {
  test::TempEnv env;
  env.writeFile("c/kx_soft/log/run.log", "log");
  win::RecordingDocumentOpener opener;
  // The path is asked for in upper case while the file was written in lower case, so the lookup
  // must ignore case; a result above 32 counts as opened, and only the existing file reaches the
  // opener.
  EXPECT_GT(LaunchDocByExtension("C:\\KX_SOFT\\LOG\\RUN.LOG"), 32);
  EXPECT_LE(LaunchDocByExtension("c:\\kx_soft\\log\\none.log"), 32);
  EXPECT_EQ(opener.opened(), std::vector<std::string>{(env.driveC() / "kx_soft/log/run.log").string()});
}

TEST(IsDirectory, FoldersOnly) {
  test::TempEnv env;
  env.writeFile("c/Data/file.txt", "x");
  EXPECT_TRUE(IsDirectory("c:\\data"));
  EXPECT_TRUE(IsDirectory("c:\\"));
  EXPECT_TRUE(IsDirectory(env.root().string()));
  EXPECT_FALSE(IsDirectory("c:\\data\\file.txt"));
  EXPECT_FALSE(IsDirectory("c:\\missing"));
  EXPECT_FALSE(IsDirectory(""));
}

TEST(GetOSVersion, EightHexadecimalDigits) {
  // The version must be exactly eight upper-case hexadecimal digits; the actual string is printed
  // on failure.
  EXPECT_TRUE(std::regex_match(GetOSVersion(), std::regex("[0-9A-F]{8}"))) << GetOSVersion();
}

TEST(IsDestroyed, NoObjectOrADeletedOne) {
  // With no argument IsDestroyed reports true, the same as for a deleted object.
  EXPECT_TRUE(IsDestroyed());
  auto* object = new QObject;
  QPointer<QObject> pointer(object);
  EXPECT_FALSE(IsDestroyed(pointer));
  delete object;
  EXPECT_TRUE(IsDestroyed(pointer));
}

// The call is expected to show exactly one information box with no owner, which the prompter
// records instead of showing.
TEST(GetWordPadExeString, ShowsItsTestBox) {
  ScriptedPrompter prompter;
  GetWordPadExeString();
  ASSERT_EQ(prompter.boxes().size(), 1u);
  EXPECT_EQ(prompter.boxes()[0].kind, BoxKind::Info);
  EXPECT_EQ(prompter.boxes()[0].title, "Register Test");
  EXPECT_EQ(prompter.boxes()[0].text, "not STRING");
  EXPECT_EQ(prompter.boxes()[0].owner, nullptr);
}

}  // namespace
}  // namespace kx
