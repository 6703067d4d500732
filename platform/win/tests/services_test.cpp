#include <gtest/gtest.h>
#include <unistd.h>

#include "kx/temp_env.h"
#include "platform/win/document.h"
#include "platform/win/sound.h"
#include "platform/win/system_info.h"

namespace kx::win {
namespace {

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
