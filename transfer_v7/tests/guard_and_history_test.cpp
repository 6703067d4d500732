// Cancellation, the size guard with its pause and the resumed run, and the
// history row with its three outcomes.

#include <gmock/gmock.h>

#include "engine_fixture.h"

namespace kx::test {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::MatchesRegex;
using ::testing::StartsWith;

// Only the confirmed answer sets the stop flag: after No it stays clear, and after Yes it is set
// and the next UpdateTable throws TransferBreak instead of returning.
TEST_F(EngineTest, CancelSetsTheStopFlagOnlyWhenConfirmed) {
  makeSource("7", 3);
  makeTarget();
  connect();
  auto engine = pair();
  // The answer is given before the call, so it is ready when DoCancelBreak shows its box.
  prompter.answer(kAnswerNo);
  engine->DoCancelBreak();
  EXPECT_FALSE(engine->stopRequested());
  prompter.answer(kAnswerYes);
  engine->DoCancelBreak();
  EXPECT_TRUE(engine->stopRequested());
  EXPECT_EQ(prompter.boxes().back().title, "Request to Cancel");
  EXPECT_THROW(engine->UpdateTable("com_el", "x ", "Common Elements"), TransferBreak);
}

TEST_F(EngineTest, SizeGuardPausesAfterATableAndSkipsTheRest) {
  makeSource("7", 5);
  makeTarget();
  connect();
  auto engine = pair();
  engine->lWholeTables = true;
  // With a limit of 0, the size question is asked after each table, so both tables below show the
  // box and play a sound.
  engine->CriticalDBSize(0);  // every file is at the limit

  prompter.answer(kAnswerNo);  // declined: the copy goes on
  EXPECT_TRUE(engine->UpdateTable("com_el", "x ", "Common Elements"));
  EXPECT_FALSE(engine->interruptPending());
  EXPECT_THAT(window.log,
              Contains(MatchesRegex("DB approaching the 2GByte limit\\. After table  com_el: [0-9]+Bytes")));

  prompter.answer(kAnswerYes);  // pause after notice
  EXPECT_TRUE(engine->UpdateTable("notice", "x ", "Notice"));
  EXPECT_TRUE(engine->interruptPending());
  EXPECT_THAT(window.interrupts, ElementsAre("notice"));
  const auto titles = boxTitles();
  EXPECT_EQ(titles.back(), "KRV Database File Size Check");

  // After a Yes, later tables are skipped. UpdateTable still returns true, logs the skip and
  // leaves e_stn empty in the target.
  EXPECT_TRUE(engine->UpdateTable("e_stn", "x ", "Earth Station"));
  EXPECT_EQ(window.log.back(), "  - In interrupt processing; skipping table: e_stn");
  EXPECT_EQ(targetCount("select count(*) from e_stn"), 0);
  // Two sounds match the two size questions asked. The skipped e_stn adds none.
  EXPECT_EQ(sound.calls().size(), 2u);

  // 3000000000 is beyond the signed 32-bit range but within the unsigned one, so it is kept as
  // given.
  engine->CriticalDBSize(3000000000ULL);
  EXPECT_EQ(engine->CriticalDBSize(), 3000000000u);
}

// The limit as the settings give it. A negative number (once wrapped into a
// limit of 4 GB, which never asks) and a text without a number ask after
// every table; a number beyond 32 bits is the largest limit, not what is
// left of it after a wrap.
TEST_F(EngineTest, SizeLimitSettingIsReadAsAnUnsignedNumberWithoutWrapping) {
  makeSource("7", 5);
  makeTarget();
  connect();
  // The leading number of the text is what counts. "2000000000 bytes" gives 2000000000 and "1.5e9"
  // gives 1500000000. Empty or blank text gives the default of 2000000000.
  const struct {
    const char* text;
    std::uint32_t limit;
  } cases[] = {
      {"", 2000000000u},
      {"   ", 2000000000u},
      {" 1500 ", 1500u},
      {"3000000000", 3000000000u},
      {"+12", 12u},
      {"1.5e9", 1500000000u},
      {"2000000000 bytes", 2000000000u},
      {"-1", 0u},
      {"-2000000000", 0u},
      {"-1e400", 0u},
      {"abc", 0u},
      {"5000000000", 4294967295u},
      {"1e400", 4294967295u},
      {"nan", 0u},
  };
  // Each case builds a new engine after writing the setting, so the limit it reports comes from
  // that case's text.
  for (const auto& c : cases) {
    setting("Update", "CriticalDBSize", c.text);
    EXPECT_EQ(pair()->CriticalDBSize(), c.limit) << "\"" << c.text << "\"";
  }
  auto engine = pair();
  // The setter clamps as well: 5000000000 becomes 4294967295, the largest unsigned 32-bit value.
  engine->CriticalDBSize(5000000000ULL);
  EXPECT_EQ(engine->CriticalDBSize(), 4294967295u);

  // A negative limit: the question comes after the first table.
  setting("Update", "CriticalDBSize", "-1");
  engine = pair();
  engine->lWholeTables = true;
  prompter.answer(kAnswerNo);
  EXPECT_TRUE(engine->UpdateTable("com_el", "x ", "Common Elements"));
  // A single box proves that "-1", read as a limit of 0, asked right after the first table.
  EXPECT_THAT(boxTitles(), ElementsAre("KRV Database File Size Check"));
}

TEST_F(EngineTest, ResumedRunSkipsUpToAndIncludingTheInterruptTable) {
  makeSource("7", 5);
  makeTarget();
  connect();
  auto engine = pair();
  engine->lWholeTables = true;
  // Tables up to and including e_stn count as done. com_el and e_stn stay empty, while e_ant,
  // which comes after it, is copied in full and clears the pending interrupt.
  engine->SetupForInterruptProcessing("e_stn");
  for (const char* table : {"com_el", "notice", "e_stn", "e_ant"})
    EXPECT_TRUE(engine->UpdateTable(table, "x ", table));
  EXPECT_FALSE(engine->interruptPending());
  EXPECT_EQ(targetCount("select count(*) from com_el"), 0);
  EXPECT_EQ(targetCount("select count(*) from e_stn"), 0);
  EXPECT_EQ(targetCount("select count(*) from e_ant"), sourceCount("select count(*) from e_ant"));
}

TEST_F(EngineTest, HistoryRowIsWrittenAbortedAndCompletedWithTheOutcome) {
  makeSource("7", 3);
  makeTarget();
  connect();
  // Dropping upd_hist makes the first WriteHistory create the table and its index. Only the first
  // case checks the log for that.
  sqliteExec(targetPath, "drop table if exists upd_hist");
  struct Case {
    bool failed;
    std::string failedTables;
    std::string message;
    std::string flag;
    std::string comment;  // regex
  } cases[] = {
      {false, "", "", "Y", "Successfully updated @ [0-9]{2}:[0-9]{2}:[0-9]{2}"},
      {false, "=> pub_ssn: table absent;\n", "", "P", "Completed with problems"},
      {true, "", "=> All tables after o'brien were bypassed", "X",
       "=> All tables after o'brien were bypassed"},
  };
  // Without Mnemonic the owner gives no program name, and prog_mne is written as "unknown".
  window.mnemonic.reset();  // an owner without Mnemonic
  bool first = true;
  for (const Case& c : cases) {
    auto engine = pair("", 2);
    // WriteHistory first inserts the row as aborted ("N", "Update aborted") and returns its stamp.
    // UpdateHistory later takes that stamp to rewrite the same row with the outcome.
    const std::string stamp = engine->WriteHistory();
    ASSERT_FALSE(stamp.empty());
    if (first) {
      EXPECT_THAT(window.log, Contains("Update-History table successfully created."));
      EXPECT_THAT(window.log, Contains("Update-History index successfully created."));
      first = false;
    }
    EXPECT_THAT(window.log, Contains("Update History record inserted into database: " + stamp));
    settle();
    EXPECT_THAT(targetRows("select f_success, comments, prog_mne from upd_hist"),
                ElementsAre("N|Update aborted|unknown"));
    // The outcome is chosen as follows: a failure gives "X" with the message as comment, failed
    // tables without a failure give "P", and otherwise "Y" with the time.
    if (!c.failedTables.empty()) engine->sFailedTables = c.failedTables;
    engine->UpdateHistory(stamp, c.failed, c.message);
    settle();
    const auto rows = targetRows("select f_success, comments from upd_hist");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_THAT(rows[0], MatchesRegex(c.flag + "\\|" + c.comment)) << c.flag;
    // Emptying the table keeps the next case's check to the single row it writes.
    sqliteExec(targetPath, "delete from upd_hist");
  }
}

TEST_F(EngineTest, HistoryRowKeepsTheSourcePathUpToTheColumnWidth) {
  // The source's path and name in upd_hist: whole up to 255 characters, a
  // longer path keeps its last 255 (the file name).
  struct Case {
    std::string folder;
    std::string file;
  } cases[] = {
      {"a folder with a rather long name for the source databases of the test", "Source Of The Notices.mdb"},
      {std::string(120, 'a') + "/" + std::string(120, 'b'), std::string(40, 's') + ".mdb"},
  };
  // The second case is longer than 255 characters whatever the root, since its folder and file
  // name alone come to 285. Only the tail of its path is kept.
  for (const auto& c : cases) {
    // Only the source moves. targetPath was worked out from the first data folder and stays where
    // it was.
    data = env.root() / c.folder;
    sourcePath = data / c.file;
    fs::create_directories(data);
    makeSource("7", 3);
    makeTarget();
    connect();
    {
      auto engine = pair();
      const std::string path = engine->sourceDBFile();
      ASSERT_EQ(path, sourcePath.string());
      const std::string stamp = engine->WriteHistory();
      EXPECT_FALSE(stamp.empty());
      const std::string kept = path.size() <= 255 ? path : path.substr(path.size() - 255);
      // upd_src holds the file name without its extension, here the stem of c.file.
      EXPECT_THAT(targetRows("select upd_db, upd_src from upd_hist"),
                  ElementsAre(kept + "|" + fs::path(c.file).stem().string()));
    }
    // Both connections are closed and the target removed, so the next case connects again to a
    // fresh container copy holding no history row.
    source.disconnect();
    target.disconnect();
    fs::remove(targetPath);
  }
}

}  // namespace
}  // namespace kx::test
