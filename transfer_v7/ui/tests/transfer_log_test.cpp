// The transfer log file: its path beside the target and its appending.

#include "transfer_v7/transfer_log.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <thread>

#include "kx/safety_stop.h"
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
      // Only the file's name changes: a folder's ".mdb" stays, or the log
      // would be looked for in a folder that does not exist.
      {"/data/old.mdb.d/net.mdb", "/data/old.mdb.d/net.log"},
      {"/data/arch.MDB/t.mdb", "/data/arch.MDB/t.log"},
      {"/data/arch.mdb/target", "/data/arch.mdb/target.log"},
      {"C:\\kx.mdb\\net.mdb", "C:\\kx.mdb\\net.log"},
      {"/data/net.mdb.mdb", "/data/net.log.log"},  // every ".mdb" of the name
      {"net.mdb", "net.log"},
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

// A named pipe would hold the run until something reads it; a folder or a
// device is no log either. Each is refused at once, with what it is.
TEST(TransferLogFile, AnythingButAFileIsRefusedWithoutWaiting) {
  kx::test::TempEnv env;
  const fs::path pipe = env.root() / "pipe.log";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  fs::create_directories(env.root() / "folder.log");
  const struct {
    fs::path path;
    const char* kind;
  } cases[] = {
      {pipe, "it is a named pipe (FIFO), not a file"},
      {env.root() / "folder.log", "it is a folder, not a file"},
      {"/dev/null", "it is a device, not a file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path.string());
    kx::TransferLog log;
    std::promise<bool> opened;
    auto result = opened.get_future();
    std::thread opener([&] { opened.set_value(log.open(c.path.string())); });
    if (result.wait_for(kx::test::kSafetyStop) != std::future_status::ready) {
      ADD_FAILURE() << kx::test::safetyStopped("the log's open waited and did not return");
      // A reader lets a writer waiting at the pipe go.
      const int reader = ::open(c.path.c_str(), O_RDONLY | O_NONBLOCK);
      opener.join();
      if (reader >= 0) ::close(reader);
      continue;
    }
    opener.join();
    EXPECT_FALSE(result.get());
    EXPECT_EQ(log.state(), kx::TransferLog::State::None);
    EXPECT_THAT(log.refusal(), ::testing::HasSubstr(c.kind));
  }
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
