// The transfer log file: its path beside the target and its appending.

#include "transfer_v7/transfer_log.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "kx/temp_env.h"

namespace fs = std::filesystem;

namespace {

TEST(TransferLogPath, DerivedFromTheTargetPath) {
  const struct {
    const char* target;
    const char* log;
  } cases[] = {
      {"/data/AP4_V7.MDB", "/data/AP4_V7.log"},  // the name keeps its case
      {"/data/ap4_v7.mdb", "/data/ap4_v7.log"},
      {"/data/old.mdb.d/net.mdb", "/data/old.log.d/net.log"},  // every ".mdb" is replaced
      // Without ".mdb" the log must not be the database file itself.
      {"/data/Target", "/data/Target.log"},
      {"/data/net.accdb", "/data/net.accdb.log"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(kx::TransferLog::pathFor(c.target), c.log) << c.target;
}

TEST(TransferLogFile, AppendsLinesWithCrLfAndIgnoresWritesWhenClosed) {
  kx::test::TempEnv env;
  fs::create_directories(env.root() / "Runs");
  // The lower-cased path finds the folder as it is spelled on disk.
  const std::string path = (env.root() / "runs" / "net.log").string();

  for (int run = 0; run < 2; ++run) {
    kx::TransferLog log;
    ASSERT_TRUE(log.open(path));
    EXPECT_EQ(log.state(), kx::TransferLog::State::Open);
    log.writeLine("run " + std::to_string(run));
    log.writeLine("with blank", true);
    log.closeWithRule();
    EXPECT_EQ(log.state(), kx::TransferLog::State::Closed);
    log.writeLine("after close");
  }
  const std::string rule(60, '-');
  EXPECT_EQ(kx::test::TempEnv::readFile(env.root() / "Runs" / "net.log"),
            "run 0\r\nwith blank\r\n \r\n" + rule + "\r\n \r\n" + "run 1\r\nwith blank\r\n \r\n" + rule +
                "\r\n \r\n");
}

TEST(TransferLogFile, ALinkAtTheLogsNameIsRefusedAndWhatItPointsAtKept) {
  kx::test::TempEnv env;
  env.writeFile("victim.txt", "keep me\n");
  for (const char* pointsAt : {"victim.txt", "nothing-yet.txt"}) {
    const fs::path link = env.root() / (std::string("to-") + pointsAt + ".log");
    fs::create_symlink(env.root() / pointsAt, link);
    kx::TransferLog log;
    EXPECT_FALSE(log.open(link.string())) << pointsAt;
    EXPECT_EQ(log.state(), kx::TransferLog::State::None);
    EXPECT_THAT(log.refusal(), ::testing::HasSubstr("symbolic link"));
    log.writeLine("forged");
  }
  EXPECT_EQ(kx::test::TempEnv::readFile(env.root() / "victim.txt"), "keep me\n");
  EXPECT_FALSE(fs::exists(env.root() / "nothing-yet.txt"));
}

TEST(TransferLogFile, ControlCharactersAreWrittenOut) {
  kx::test::TempEnv env;
  const auto path = env.root() / "x.log";
  kx::TransferLog log;
  ASSERT_TRUE(log.open(path.string()));
  log.writeLine("SQL = select * from com_el\n2026/01/01 forged line\x1b[2J\r\t");
  log.closeWithRule();
  const auto text = kx::test::TempEnv::readFile(path);
  EXPECT_EQ(text.substr(0, text.find("\r\n") + 2),
            "SQL = select * from com_el\\n2026/01/01 forged line\\x1b[2J\\r\\t\r\n");
}

TEST(TransferLogFile, NoLogForAnEmptyPathOrAMissingFolder) {
  kx::test::TempEnv env;
  kx::TransferLog none;
  EXPECT_FALSE(none.open(""));
  EXPECT_EQ(none.state(), kx::TransferLog::State::None);
  none.writeLine("ignored");

  kx::TransferLog missing;
  EXPECT_FALSE(missing.open((env.root() / "no" / "such" / "x.log").string()));
  EXPECT_EQ(missing.state(), kx::TransferLog::State::None);
}

}  // namespace
