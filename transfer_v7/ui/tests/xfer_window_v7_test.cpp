// The transfer window driving real engine runs on fixtures: a version-6
// fixture converted into a fresh version-7 container, offscreen.

#include "transfer_v7/xfer_window_v7.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <memory>
#include <optional>
#include <regex>
#include <sstream>

#include "common/ini_file_spec.h"
#include "common/message_pump.h"
#include "common/prompt.h"
#include "common/roles.h"
#include "common/written_file.h"
#include "kx/drain_gaps.h"
#include "kx/safety_stop.h"
#include "kx/small_disk.h"
#include "kx/sqlite_file.h"
#include "kx/temp_env.h"
#include "kx/text_fit.h"
#include "layout/database.h"
#include "layout/fixture_builder.h"
#include "platform/sql/driver_setup.h"
#include "platform/sql/odbc.h"
#include "platform/sql/progress.h"
#include "platform/win/document.h"
#include "platform/win/profile.h"
#include "platform/win/sound.h"
#include "transfer_v7/transfer_window_support.h"
#include "window_test_support.h"
#include "xfer_window_fixture.h"

namespace {

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  for (std::size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", start)) {
    out.push_back(text.substr(start, at - start));
    start = at + 2;
  }
  if (start < text.size()) out.push_back(text.substr(start) + "<no CRLF>");
  return out;
}

// The end icon shows the mark of the outcome, with words for it.
void expectEndMark(const kx::XferWindowV7& w, bool failed) {
  auto* mark = w.findChild<QLabel*>("EndIcon");
  ASSERT_TRUE(mark->isVisible());
  const int side = mark->pixmap().width();
  EXPECT_EQ(mark->pixmap().toImage(), kx::endMark(failed, side).toImage());
  EXPECT_EQ(mark->toolTip(), failed ? "The run did not complete" : "The run completed");
}

TEST_F(XferWindowTest, ConversionRunShowsCountsWritesTheLogAndEndsOnClose) {
  connect(targetPath);
  auto w = window(targetPath);
  ASSERT_FALSE(w->lCancelled());
  EXPECT_TRUE(w->isVisible());
  EXPECT_EQ(text(w.get(), "TitleText"), "Converting  database  'AP4_V7.mdb'.  One moment please...");
  EXPECT_EQ(text(w.get(), "VariableText"), "Beginning data transfer...");
  EXPECT_FALSE(button(w.get(), "OKButton")->isEnabled());
  EXPECT_FALSE(button(w.get(), "ViewButton")->isEnabled());
  EXPECT_EQ(owner.pointers, std::vector<int>{kx::kPointerHourglass});

  w->StartXfer(false, true, true, false);

  // Finished and waiting for the user.
  EXPECT_EQ(w->runState(), 2);
  EXPECT_TRUE(w->isVisible());
  EXPECT_FALSE(w->lCancelled());
  EXPECT_FALSE(w->transferFailed());
  EXPECT_EQ(w->sFailedTableList(), "");
  EXPECT_EQ(w->NewDBName(), targetPath.string());
  EXPECT_THAT(text(w.get(), "TitleText"), MatchesRegex("KRV Conversion Completed  on .*  at [0-9:]{8}"));
  EXPECT_EQ(text(w.get(), "DbugText"), "Thank-you for waiting!");
  EXPECT_THAT(text(w.get(), "StartedText"),
              MatchesRegex("Process started at : [0-9:]{8}      and finished at [0-9:]{8}"));
  EXPECT_TRUE(button(w.get(), "OKButton")->isEnabled());
  EXPECT_TRUE(button(w.get(), "ViewButton")->isEnabled());
  EXPECT_THAT(button(w.get(), "ViewButton")->toolTip().toStdString(),
              "Show the log file for this Conversion\n" + kx::TransferLog::pathFor(targetPath.string()));
  EXPECT_TRUE(boxTitles().empty());
  EXPECT_EQ(w->logState(), kx::TransferLog::State::Closed);

  // The log: header, the engine's lines with the per-table counts, the closing rule.
  const auto log = lines(kx::test::TempEnv::readFile(logPath));
  ASSERT_GE(log.size(), 8u);
  EXPECT_EQ(log[0], std::string(60, '='));
  EXPECT_THAT(log[1], MatchesRegex(" KRV Database update on .*  @ [0-9]{2}:[0-9]{2}:[0-9]{2}"));
  EXPECT_EQ(log[2], std::string(log[1].size() + 1, '-'));
  EXPECT_EQ(log[3], "DB  = " + targetPath.string());
  EXPECT_EQ(log[4], "SQL = ");
  const std::string notices =
      std::to_string(kx::test::sqliteScalar(sourcePath, "select count(*) from notice"));
  std::regex tableLine(R"(  - [a-z0-9_ ]{12}:[ 0-9]{7}    completed @[0-9]{2}:[0-9]{2}:[0-9]{2})");
  int tableLines = 0;
  for (const auto& line : log) tableLines += std::regex_match(line, tableLine) ? 1 : 0;
  EXPECT_GT(tableLines, 20);
  EXPECT_THAT(log, Contains(MatchesRegex("  - notice      :[ ]*" + notices + "    completed @.*")));
  EXPECT_THAT(log, Contains(MatchesRegex("Special processing for table gpub        completed @.*")));
  EXPECT_EQ(log[log.size() - 2], std::string(60, '-'));
  EXPECT_EQ(log.back(), " ");

  // Close: result 1, the owner's pointer reset and the owner woken.
  button(w.get(), "OKButton")->click();
  EXPECT_EQ(w->endResult(), 1);
  EXPECT_FALSE(w->isVisible());
  EXPECT_EQ(owner.pointers.back(), -1);
  EXPECT_THAT(owner.wakeUps, ElementsAre(false));
  EXPECT_EQ(w->oWakeUpWnd(), nullptr);
  // The log was closed at WrapUp: closing the window adds nothing.
  EXPECT_EQ(lines(kx::test::TempEnv::readFile(logPath)).size(), log.size());
}

TEST_F(XferWindowTest, TwoRunsIntoOneTargetAppendToOneLog) {
  connect(targetPath);
  for (int run = 0; run < 2; ++run) {
    auto w = window(targetPath, run == 0 ? "" : "select * from com_el where ntc_id < 0");
    ASSERT_FALSE(w->lCancelled());
    w->StartXfer(false, true, run == 0, false);
    w->OKButton();
  }
  const auto log = lines(kx::test::TempEnv::readFile(logPath));
  int headers = 0;
  for (const auto& line : log) headers += line == std::string(60, '=') ? 1 : 0;
  EXPECT_EQ(headers, 2);
  EXPECT_THAT(log, Contains("SQL = select * from com_el where ntc_id < 0"));
}

TEST_F(XferWindowTest, BatchRunClosesItselfAndExposesTheOutcome) {
  connect(targetPath);
  auto w = window(targetPath);
  w->hide();
  w->StartXfer(false, false, true, false);

  EXPECT_EQ(w->endResult(), 1);
  EXPECT_FALSE(w->isVisible());
  EXPECT_FALSE(w->transferFailed());
  EXPECT_THAT(owner.wakeUps, ElementsAre(false));
  EXPECT_TRUE(boxTitles().empty());
  // The log gets its closing rule when the window ends.
  const auto log = lines(kx::test::TempEnv::readFile(logPath));
  EXPECT_EQ(log[log.size() - 2], std::string(60, '-'));
}

// Cancel pressed while the engine works: the confirmation comes through the
// prompt service, the run stops at the next table and the window reports the
// tables that were bypassed.
class CancelledRunTest : public XferWindowTest {
 protected:
  std::unique_ptr<kx::XferWindowV7> runCancelled(bool pause) {
    connect(targetPath);
    auto w = window(targetPath);
    prompter.answer(kx::kAnswerYes);  // "Request to Cancel"
    prompter.answer(kx::kAnswerNo);   // "Full update failure!": keep the update lists?
    int drains = 0;
    kx::ScopedMessagePump pump([&](QObject*) {
      if (++drains == 12) w->CancelButton();
    });
    w->StartXfer(false, pause, true, false);
    EXPECT_EQ(boxTitles().at(0), "Request to Cancel");
    EXPECT_THAT(w->sFailedTableList(), HasSubstr("All tables after "));
    EXPECT_TRUE(w->transferFailed());
    EXPECT_THAT(w->outcomeTitle(), HasSubstr("NOT Completed"));
    return w;
  }
};

TEST_F(CancelledRunTest, PausingShowsTheTablesNotUpdatedAndEndsWithZero) {
  auto w = runCancelled(true);
  EXPECT_TRUE(w->lCancelled());
  EXPECT_THAT(boxTitles(), Contains("Update Incomplete!"));
  const auto& box = prompter.boxes().back();
  EXPECT_EQ(box.title, "Update Incomplete!");
  EXPECT_THAT(box.text,
              HasSubstr("The following list of tables were not updated.  \nin the case of using an older "
                        "database structure, \n"));
  EXPECT_THAT(box.text, HasSubstr("the Manual Update flag set: \n\n=> All tables after "));
  const auto log = lines(kx::test::TempEnv::readFile(logPath));
  EXPECT_THAT(log, Contains("The following list of tables were not updated:"));  // no missing structure
  // The list on one line, without its arrows.
  EXPECT_THAT(log, Contains(MatchesRegex("All tables after [a-z0-9_]+ were bypassed *")));
  EXPECT_EQ(w->sFailedTableList().find("=> "), std::string::npos);

  w->OKButton();
  EXPECT_EQ(w->endResult(), 0);
  EXPECT_THAT(owner.wakeUps, ElementsAre(false));
}

TEST_F(CancelledRunTest, BatchEndsByItselfAndTheCallerSeesTheFailure) {
  auto w = runCancelled(false);
  EXPECT_THAT(boxTitles(), Not(Contains("Update Incomplete!")));
  EXPECT_EQ(w->endResult(), 1);  // the dialog result stays as it was; transferFailed() carries the outcome
  EXPECT_THAT(owner.wakeUps, ElementsAre(false));
}

// A table the target lacks: the run completes, the window lists the table.
TEST_F(XferWindowTest, TableMissingInTheTargetIsListedAsNotUpdated) {
  rebuildSource("7", 5);
  connect(targetPath);
  target.execute("drop table gpub");
  target.commit();

  auto w = window(targetPath);
  w->StartXfer(false, true, true, false);

  // Not a success: the words beside the red cross say so.
  EXPECT_EQ(w->outcomeTitle(), "KRV Data Export NOT Completed");
  EXPECT_THAT(text(w.get(), "VariableText"), HasSubstr("has NOT been successfully extracted to"));
  EXPECT_TRUE(w->transferFailed());
  EXPECT_TRUE(w->lCancelled());
  ASSERT_THAT(boxTitles(), ElementsAre("Update Incomplete!"));
  EXPECT_THAT(prompter.boxes()[0].text, ::testing::EndsWith("\n\n=> gpub: table absent;\n"));
  EXPECT_EQ(w->sFailedTableList(), "gpub: table absent; ");
  const auto log = lines(kx::test::TempEnv::readFile(logPath));
  ASSERT_GE(log.size(), 5u);
  EXPECT_THAT(std::vector<std::string>(log.end() - 5, log.end()),
              ElementsAre("The following list of tables were not updated due to missing structures:",
                          "gpub: table absent; ", " ", std::string(60, '-'), " "));
  w->OKButton();
  EXPECT_EQ(w->endResult(), 0);
}

// An adjustment that fails: the history row says 'P' and the window's title
// and message say the conversion did not complete, beside the red cross.
TEST_F(XferWindowTest, AFailedAdjustmentEndsWithTheNotCompletedWords) {
  kx::test::sqliteExec(sourcePath, "alter table grp drop column diag_area");
  connect(targetPath);
  auto w = window(targetPath);
  w->StartXfer(false, true, true, false);

  EXPECT_THAT(w->sFailedTableList(), HasSubstr("diag_grp: adjustment failed"));
  ASSERT_TRUE(w->engine()->HistoryFlag());
  EXPECT_EQ(*w->engine()->HistoryFlag(), "P");
  EXPECT_TRUE(w->transferFailed());
  EXPECT_THAT(text(w.get(), "TitleText"), MatchesRegex("KRV Conversion NOT Completed  on .*"));
  EXPECT_EQ(text(w.get(), "VariableText"),
            "The data associated with the current query has NOT been successfully converted to the database: "
            "AP4_V7.mdb");
  expectEndMark(*w, true);
  w->OKButton();
}

TEST_F(XferWindowTest, CancelBeforeTheRunAsksTheEngine) {
  connect(targetPath);
  auto w = window(targetPath);
  prompter.answer(kx::kAnswerNo);
  w->CancelButton();
  EXPECT_THAT(boxTitles(), ElementsAre("Request to Cancel"));
  EXPECT_FALSE(w->engine()->stopRequested());
}

TEST_F(XferWindowTest, AfterTheRunCancelGivesHelpAndViewOpensTheLog) {
  connect(targetPath);
  auto w = window(targetPath);
  w->StartXfer(false, true, true, false);

  w->CancelButton();
  ASSERT_EQ(prompter.boxes().size(), 1u);
  EXPECT_EQ(prompter.boxes()[0].title, "What to do now...");
  const std::string act = w->engine()->ActivityLiteral();
  EXPECT_THAT(prompter.boxes()[0].text,
              AllOf(::testing::StartsWith("The " + act +
                                          " processing has completed.\n\nTo view the log file for this " +
                                          act + " activity, click on the magnifying-glass button"),
                    HasSubstr("use a CTRL+SHIFT+P keystroke, or select the 'Print Window Image' item"),
                    ::testing::EndsWith("(showing a folder and red checkmark).\n")));

  w->ViewButton();
  ASSERT_EQ(opener.opened().size(), 1u);
  EXPECT_EQ(fs::canonical(opener.opened()[0]), fs::canonical(logPath));

  fs::remove(logPath);
  w->ViewButton();
  EXPECT_EQ(prompter.boxes().back().title, "Request to View Log File");
  EXPECT_EQ(prompter.boxes().back().text,
            "Request cancelled.  Can't locate log file:\n" + kx::TransferLog::pathFor(targetPath.string()));
}

TEST_F(XferWindowTest, AutoShowDownloadStatsOpensTheLogAtTheEnd) {
  fs::create_directories(env.driveC() / "kx_soft" / "telvaris");
  ASSERT_TRUE(kx::win::writeProfileString("Defaults", "AutoShowDownloadStats", "yes",
                                          "c:\\kx_soft\\telvaris\\telvaris.ini"));
  connect(targetPath);
  auto w = window(targetPath);
  w->StartXfer(false, true, true, false);
  ASSERT_EQ(opener.opened().size(), 1u);
  EXPECT_EQ(fs::canonical(opener.opened()[0]), fs::canonical(logPath));
}

TEST_F(XferWindowTest, TargetWithoutMdbKeepsItsLogApart) {
  const fs::path plain = data / "Target";
  connect(plain);
  const auto before = fs::file_size(plain);
  auto w = window(plain);
  EXPECT_EQ(w->logPath(), kx::TransferLog::pathFor(plain.string()));
  EXPECT_TRUE(fs::exists(data / "Target.log"));
  w->WriteLine2Log("a line");
  w->EndDialog(1);
  EXPECT_EQ(fs::file_size(plain), before);
  EXPECT_THAT(lines(kx::test::TempEnv::readFile(data / "Target.log")), Contains("a line"));
}

TEST_F(XferWindowTest, LogThatCannotBeOpenedGivesABoxAndTheRunGoesOn) {
  fs::create_directories(logPath);  // a folder where the log file should be
  connect(targetPath);
  auto w = window(targetPath);
  ASSERT_EQ(prompter.boxes().size(), 1u);
  EXPECT_EQ(prompter.boxes()[0].title, "Log File Error");
  EXPECT_EQ(prompter.boxes()[0].text,
            "FYI: Cannot create/open log file: " + kx::TransferLog::pathFor(targetPath.string()) +
                "\n(it is a folder, not a file; the log is written only into a file of its own)");
  EXPECT_EQ(w->logState(), kx::TransferLog::State::None);

  w->StartXfer(false, true, true, false);
  EXPECT_FALSE(w->transferFailed());
  EXPECT_EQ(w->outcomeTitle(), "KRV Conversion Completed");
}

TEST_F(XferWindowTest, TableLinesAreLowerCasedCutOrPaddedToTwelve) {
  connect(targetPath);
  auto w = window(targetPath);
  w->RecordTableCount("SCRAFT_CMR_SYST", 12);
  w->RecordTableCount("grp", 1234567);
  w->RecordTableCount("notice", 12345678);  // wider than its field: shown whole
  w->RecordTableCount("ntc_mod", 5, "ok");  // a note stands in for count and time
  w->EndDialog(1);
  const auto log = lines(kx::test::TempEnv::readFile(logPath));
  ASSERT_GE(log.size(), 9u);
  EXPECT_THAT(log[5], MatchesRegex("  - scraft_cmr_s:     12    completed @[0-9]{2}:[0-9]{2}:[0-9]{2}"));
  EXPECT_THAT(log[6], MatchesRegex("  - grp         :1234567    completed @.*"));
  EXPECT_THAT(log[7], MatchesRegex("  - notice      :12345678    completed @.*"));
  EXPECT_EQ(log[8], "  - ntc_mod     :ok");
}

// The words of the title line by the engine's state; the caller's subject
// word shows only when the run does not convert.
TEST_F(XferWindowTest, TitleWordsFollowTheTransferMode) {
  rebuildSource("7", 3);
  connect(targetPath);
  const struct {
    std::int16_t mode;
    const char* subject;
    const char* title;
    const char* tip;
  } cases[] = {
      {0, "KRV Conversion", "Creating  KRV Conversion  '", "Show the log file for this Creation"},
      {1, "KRV Conversion", "Updating  KRV Conversion  '", "Show the log file for this Update"},
      {2, "ZEZ", "Appending to  ZEZ  '", "Show the log file for this Append"},
      {3, "x", "Purging  x  '", "Show the log file for this Purge"},
  };
  for (const auto& c : cases) {
    kx::XferWindowV7 w(&owner, &source, &target, "", c.mode, targetPath.string(), false, c.subject,
                       settings.get());
    EXPECT_THAT(text(&w, "TitleText"), ::testing::StartsWith(c.title)) << c.mode;
    EXPECT_THAT(text(&w, "TitleText"), ::testing::EndsWith("'.  One moment please...")) << c.mode;
    EXPECT_EQ(button(&w, "ViewButton")->toolTip().toStdString(), c.tip);
    w.EndDialog(1);
  }
}

TEST_F(XferWindowTest, PasswordsStayOffTheDebugLineTheLogAndThePrint) {
  connect(targetPath);
  auto w = window(targetPath, "select * from com_el where adm in '' [ODBC;DSN=x;UID=u;PWD=hush]");
  w->ResetDbugMsg("connect string DSN=x;UID=u;PWD=hush;");
  EXPECT_THAT(text(w.get(), "DbugText"), Not(HasSubstr("hush")));
  w->WriteLine2Log("UID=u;PWD=hush;");

  // What the printed image shows: the debug line with the query basis.
  std::string printed;
  {
    kx::ScopedMessagePump pump([&](QObject*) {
      if (printed.empty()) printed = text(w.get(), "DbugText");
    });
    w->SnapWindow();
  }
  EXPECT_THAT(printed,
              HasSubstr("Query basis for this update:\n\nselect * from com_el where adm in '' [ODBC;"));
  EXPECT_THAT(printed, Not(HasSubstr("hush")));

  w->EndDialog(1);
  EXPECT_THAT(kx::test::TempEnv::readFile(logPath), Not(HasSubstr("hush")));
  EXPECT_THAT(kx::test::TempEnv::readFile(logPath),
              HasSubstr("SQL = select * from com_el where adm in '' [ODBC;"));
}

TEST_F(XferWindowTest, SnapWindowPrintsToAPdfAndRestoresTheLines) {
  connect(targetPath);
  auto w = window(targetPath);
  const std::string started = text(w.get(), "StartedText");
  w->SnapWindow();
  EXPECT_TRUE(fs::exists(data / "AP4_V7.pdf"));
  EXPECT_GT(fs::file_size(data / "AP4_V7.pdf"), 1000u);
  EXPECT_EQ(text(w.get(), "StartedText"), started);
  EXPECT_EQ(text(w.get(), "DbugText"), "Thank-you for waiting!");
}

// The window's image goes to a PDF file of its own: files already there
// under the names it would take (the user's, a link) stay as they were, and
// the box names the file it went to.
TEST_F(XferWindowTest, AWindowImageLeavesTheFilesThereAsTheyAre) {
  connect(targetPath);
  const std::string notes = "my own notes\n";
  const fs::path elsewhere = env.writeFile("elsewhere.txt", notes);
  struct Case {
    const char* there;  // beside the plain name
    const char* image;  // where the image goes
  };
  for (const Case& c : {Case{nullptr, "AP4_V7 (2).pdf"}, Case{"AP4_V7 (2).pdf", "AP4_V7 (3).pdf"}}) {
    SCOPED_TRACE(c.image);
    for (const char* name : {"AP4_V7.pdf", "AP4_V7 (2).pdf", "AP4_V7 (3).pdf"}) fs::remove(data / name);
    env.writeFile("Data/AP4_V7.pdf", notes);
    if (c.there) fs::create_symlink(elsewhere, data / c.there);
    auto w = window(targetPath);
    w->SnapWindow();
    for (const fs::path& file : {data / "AP4_V7.pdf", elsewhere})
      EXPECT_TRUE(kx::test::TempEnv::readFile(file) == notes) << file << " was written over";
    EXPECT_TRUE(kx::pdfWrittenWhole((data / c.image).string()));
    EXPECT_EQ(prompter.boxes().back().text,
              "The image of this window was written to\n" + (data / c.image).string());
  }
}

// A window image that cannot be written whole (its disk is full) is told
// with the reason, never as written, and leaves no cut file behind; a file
// of the user's under the name it would take stays as it was.
TEST_F(XferWindowTest, AWindowImageOnAFullDiskIsToldAndLeavesNoFile) {
  // Noise: its image does not fit in the room a small file of the user's
  // would leave if it were written over.
  QImage noise(400, 300, QImage::Format_RGB32);
  std::uint32_t seed = 1;
  for (int y = 0; y < noise.height(); ++y)
    for (int x = 0; x < noise.width(); ++x) noise.setPixel(x, y, seed = seed * 1664525u + 1013904223u);
  const QPixmap image = QPixmap::fromImage(noise);
  for (const bool usersFile : {false, true}) {
    kx::test::SmallDisk disk(data / "full", 256 * 1024, kx::test::SmallDisk::Start::Empty);
    // Skipped before the trace is set: the reason is then the skip's whole message.
    if (!disk.mounted()) GTEST_SKIP() << disk.why();
    SCOPED_TRACE(usersFile ? "a file of the user's there" : "no file there");
    if (usersFile) env.writeFile("Data/full/AP4_V7.pdf", "my own notes\n");
    disk.fill();
    const kx::PrintedImage printed = kx::printWindowImage(image, &owner, (disk.folder() / "AP4_V7").string());
    EXPECT_TRUE(printed.where.empty());
    EXPECT_THAT(kx::printedImageMessage(printed),
                AllOf(HasSubstr("could not be printed"), HasSubstr("is full"), Not(HasSubstr("written to"))));
    EXPECT_EQ(fs::exists(disk.folder() / "AP4_V7.pdf"), usersFile);
    if (usersFile) {
      EXPECT_TRUE(kx::test::TempEnv::readFile(disk.folder() / "AP4_V7.pdf") == "my own notes\n");
    }
    EXPECT_FALSE(fs::exists(disk.folder() / "AP4_V7 (2).pdf"));
  }
}

TEST_F(XferWindowTest, CtrlShiftPPrintsTheWindow) {
  connect(targetPath);
  auto w = window(targetPath);
  w->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
  QTest::keyClick(w.get(), Qt::Key_P, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_TRUE(QTest::qWaitFor([&] { return fs::exists(data / "AP4_V7.pdf"); }, kx::test::kSafetyStopMs))
      << kx::test::safetyStopped("the window was not printed");
}

TEST_F(XferWindowTest, EngineThatCannotStartLeavesNoLogAndNoWindow) {
  connect(targetPath);
  auto w = std::make_unique<kx::XferWindowV7>(
      &owner, &source, &target, "", 0, targetPath.string(), false, "KRV Conversion", settings.get(),
      [](kx::TransferWindow* win, kx::sql::Connection* s, kx::sql::Connection* t, const std::string& q,
         std::int16_t mode, const std::string& path,
         kx::IniFileSpec* ini) { return std::make_unique<BrokenPair>(win, s, t, q, mode, path, ini); });
  EXPECT_TRUE(w->lCancelled());
  EXPECT_FALSE(w->isVisible());
  EXPECT_FALSE(fs::exists(logPath));
  EXPECT_TRUE(boxTitles().empty());
}

TEST_F(XferWindowTest, EscapeDoesNotEndTheWindow) {
  connect(targetPath);
  auto w = window(targetPath);
  QTest::keyClick(w.get(), Qt::Key_Escape);
  w->close();
  EXPECT_TRUE(w->isVisible());
  EXPECT_FALSE(w->endResult().has_value());
}

}  // namespace

namespace {

// About a second of work for the database engine on the 20-notice fixture.
constexpr const char* kLongCount =
    "select count(*) from notice a, notice b, notice c, notice d, notice e, notice f";

using kx::test::WidgetOwner;

// A statement of the database engine that goes on until the test lets it
// end: rows counted as they are made, one more for as long as kx_held()
// says so. The function is given to every connection opened while the
// statement is held; at the safety stop it lets the statement end by itself.
class HeldStatement {
 public:
  static constexpr const char* kText =
      "with recursive n(i) as (select 1 union all select i + 1 from n where kx_held()) select count(*) from "
      "n";

  HeldStatement() {
    s_holding = true;
    s_safetyStop = std::chrono::steady_clock::now() + kx::test::kSafetyStop;
    sqlite3_auto_extension(reinterpret_cast<void (*)()>(&addFunction));
  }
  ~HeldStatement() {
    s_holding = false;
    sqlite3_cancel_auto_extension(reinterpret_cast<void (*)()>(&addFunction));
  }
  HeldStatement(const HeldStatement&) = delete;
  HeldStatement& operator=(const HeldStatement&) = delete;

  void release() { s_holding = false; }
  bool released() const { return !s_holding; }

 private:
  static void held(sqlite3_context* context, int, sqlite3_value**) {
    sqlite3_result_int(context, s_holding && std::chrono::steady_clock::now() < s_safetyStop);
  }
  static int addFunction(sqlite3* db, char**, const sqlite3_api_routines*) {
    return sqlite3_create_function(db, "kx_held", 0, SQLITE_UTF8, nullptr, &held, nullptr, nullptr);
  }
  static inline std::atomic<bool> s_holding{false};
  static inline std::chrono::steady_clock::time_point s_safetyStop{};
};

// An engine whose "Adjusting Group date info" step is one long statement,
// as it is on a large database: one that goes on until the test lets it end.
class LongStatementPair final : public kx::KRVDatabasePair {
 public:
  using KRVDatabasePair::KRVDatabasePair;
  std::function<void(bool)> onStatement;  // told when the statement starts and ends

 protected:
  void pause(int) const override {}
  bool AdditionalStuff(const std::string& table, const std::string& description) override {
    const bool result = KRVDatabasePair::AdditionalStuff(table, description);
    if (table != "fdg_ref") return result;
    if (onStatement) onStatement(true);
    EXPECT_TRUE(sourceConnection()->nativeInteger(HeldStatement::kText).has_value())
        << sourceConnection()->status().describe();
    if (onStatement) onStatement(false);
    return result;
  }
};

// An engine whose "Adjusting Group date info" step is many short statements,
// each committed, as the fdg_ref renumbering is on a large database: it works
// for at least the given time of the thread's own before it goes on.
class ManyShortStatementsPair final : public kx::KRVDatabasePair {
 public:
  using KRVDatabasePair::KRVDatabasePair;
  double workMs = 400;
  int statements = 0;

 protected:
  void pause(int) const override {}
  bool AdditionalStuff(const std::string& table, const std::string& description) override {
    const bool result = KRVDatabasePair::AdditionalStuff(table, description);
    if (table != "fdg_ref") return result;
    const auto cpuMs = [] {
      timespec ts{};
      clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
      return ts.tv_sec * 1000.0 + ts.tv_nsec / 1e6;
    };
    const double start = cpuMs();
    kx::sql::Statement update(*targetConnection(), "update krv_ooak set version_no = version_no");
    while (cpuMs() - start < workMs) {
      EXPECT_TRUE(update.execute()) << targetConnection()->status().describe();
      update.freeCursor();
      targetConnection()->commit();
      ++statements;
    }
    return result;
  }
};

}  // namespace

// The end mark tells the outcome: a tick for a completed run, a cross for a
// cancelled one, told apart by the colour of the disc.
TEST_F(CancelledRunTest, TheEndMarkTellsTheOutcome) {
  auto cancelled = runCancelled(true);
  expectEndMark(*cancelled, true);
  EXPECT_NE(kx::endMark(true, 32).toImage().pixelColor(16, 3),
            kx::endMark(false, 32).toImage().pixelColor(16, 3));
}

TEST_F(XferWindowTest, TheEndMarkOfACompletedRunIsATick) {
  connect(targetPath);
  auto w = window(targetPath);
  w->StartXfer(false, true, true, false);
  ASSERT_EQ(w->runState(), 2);  // the run has ended
  expectEndMark(*w, false);
}

// Escape and the close box are ignored while the run is on; after it they
// close the window as the Close button does.
TEST_F(XferWindowTest, EscapeAndTheCloseBoxCloseTheWindowOnlyAfterTheRun) {
  struct Case {
    const char* name;
    std::function<void(QDialog&)> act;
  };
  const Case cases[] = {
      {"Escape", [](QDialog& d) { QTest::keyClick(&d, Qt::Key_Escape); }},
      {"close box", [](QDialog& d) { d.close(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each run on connections of its own: the engine lets the target go at
    // its end, and a run on a lost target fails every table.
    source.disconnect();
    target.disconnect();
    connect(targetPath);
    auto w = window(targetPath);
    bool endedDuringRun = false;
    int drains = 0;
    {
      kx::ScopedMessagePump pump([&](QObject*) {
        if (++drains != 5) return;
        c.act(*w);
        endedDuringRun = w->endResult().has_value() || !w->isVisible();
      });
      w->StartXfer(false, true, true, false);
    }
    EXPECT_FALSE(endedDuringRun);
    ASSERT_EQ(w->runState(), 2);
    c.act(*w);
    EXPECT_EQ(w->endResult(), 1) << w->sFailedTableList();
    EXPECT_FALSE(w->isVisible());
  }
}

// A long statement lets the window's events run while it goes on (how long
// the window goes without them is measured by the freeze probe, bench/):
// Cancel is taken during the statement and the window shows at once that the
// run is stopping.
TEST_F(XferWindowTest, TheWindowAnswersDuringALongStatementAndShowsThatItStops) {
  HeldStatement statement;  // before the connections are opened
  connect(targetPath);
  LongStatementPair* engine = nullptr;
  auto w = std::make_unique<kx::XferWindowV7>(
      &owner, &source, &target, "", 0, targetPath.string(), false, "KRV Conversion", settings.get(),
      [&engine](kx::TransferWindow* win, kx::sql::Connection* s, kx::sql::Connection* t, const std::string& q,
                std::int16_t mode, const std::string& path, kx::IniFileSpec* ini) {
        auto made = std::make_unique<LongStatementPair>(win, s, t, q, mode, path, ini);
        engine = made.get();
        return made;
      });
  ASSERT_NE(engine, nullptr);
  prompter.answer(kx::kAnswerYes);  // "Request to Cancel"
  prompter.answer(kx::kAnswerNo);   // keep the update lists?

  bool inStatement = false;
  bool endedBeforeTheRelease = false;
  int drainsInStatement = 0;
  bool stoppingShown = false;
  bool cancelEnabledAfter = true;
  std::string stepText;
  engine->onStatement = [&](bool starts) {
    inStatement = starts;
    if (!starts) endedBeforeTheRelease = !statement.released();
  };
  kx::ScopedMessagePump pump([&](QObject*) {
    if (!inStatement) return;
    if (++drainsInStatement == 2) {
      QTest::mouseClick(w->findChild<QPushButton*>("CancelButton"), Qt::LeftButton);
      stoppingShown = w->isStopping();
      cancelEnabledAfter = w->findChild<QPushButton*>("CancelButton")->isEnabled();
      stepText = text(w.get(), "VariableText");
      statement.release();  // the statement may end now
    }
  });
  w->StartXfer(false, true, true, false);

  ASSERT_FALSE(endedBeforeTheRelease) << "the statement ended before the window took Cancel during it, or "
                                      << kx::test::safetyStopped("the window took no Cancel during it");
  ASSERT_TRUE(statement.released()) << "the statement never ran";
  EXPECT_GE(drainsInStatement, 2);
  EXPECT_THAT(boxTitles(), Contains("Request to Cancel"));
  EXPECT_TRUE(stoppingShown);
  EXPECT_FALSE(cancelEnabledAfter);
  EXPECT_THAT(stepText, ::testing::StartsWith("Stopping:"));
  EXPECT_TRUE(w->transferFailed());
}

// A statement started from inside the drain would re-enter the database
// engine: it fails with a clear error instead.
TEST_F(XferWindowTest, AStatementFromInsideTheDrainFailsCleanly) {
  connect(targetPath);
  std::string error;
  int drains = 0;
  {
    kx::sql::ScopedProgressHook hook([&] {
      if (++drains != 1) return;
      kx::sql::Select inner(target, "select count(*) from krv_ooak");
      EXPECT_FALSE(inner.execute());
      error = inner.status().message;
    });
    kx::sql::Select slow(source, kLongCount);
    ASSERT_TRUE(slow.execute() && slow.fetch()) << source.status().describe();
  }
  EXPECT_GE(drains, 1);
  EXPECT_THAT(error, HasSubstr("cannot start while another statement is running"));
}

// Notes when a button last had its tool tip changed: a transfer window's
// Cancel button is given its help role (and tip) at the end of the run.
class TipChanges final : public QObject {
 public:
  explicit TipChanges(QWidget* button) { button->installEventFilter(this); }
  std::optional<std::chrono::steady_clock::time_point> last;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::ToolTipChange) last = std::chrono::steady_clock::now();
    return false;
  }
};

// The Cancel button turns into a help button at the end: a press that
// reaches it right after the change was meant for Cancel and is dropped; a
// press once that moment is past opens the help. A busy machine may come
// to the first press only after the moment: such a run says nothing, and
// the run is made again until a press came within it.
TEST_F(XferWindowTest, APressMeantForCancelNeverReachesTheHelpButton) {
  constexpr auto kMeantForCancel = std::chrono::milliseconds(400);  // the window's
  connect(targetPath);
  bool pressedInTime = false;
  for (int run = 0; run < 20 && !pressedInTime; ++run) {
    SCOPED_TRACE(run);
    auto w = window(targetPath);
    auto* help = button(w.get(), "CancelButton");
    const TipChanges tip(help);
    w->StartXfer(false, true, true, false);
    ASSERT_TRUE(tip.last) << "the Cancel button was given no help role";
    const std::size_t before = prompter.boxes().size();
    const auto titlesSince = [&] {
      std::vector<std::string> titles;
      for (std::size_t i = before; i < prompter.boxes().size(); ++i)
        titles.push_back(prompter.boxes()[i].title);
      return titles;
    };
    QTest::mouseClick(help, Qt::LeftButton);
    // The press and its release both came before this moment, the change
    // of role no earlier than the change of tip.
    if (std::chrono::steady_clock::now() - *tip.last >= kMeantForCancel) continue;
    pressedInTime = true;
    EXPECT_THAT(titlesSince(), Not(Contains("What to do now...")));
    QTest::qWait(450);
    QTest::mouseClick(help, Qt::LeftButton);
    EXPECT_THAT(titlesSince(), Contains("What to do now..."));
  }
  EXPECT_TRUE(pressedInTime) << "in 20 runs no press came within " << kMeantForCancel.count()
                             << " ms of the change of role";
}

// The window opens centred on its owner and moves when dragged.
TEST_F(XferWindowTest, OpensCentredOnTheMainDialogAndCanBeDragged) {
  WidgetOwner mainDialog;
  mainDialog.setGeometry(150, 120, 700, 420);
  mainDialog.show();
  connect(targetPath);
  kx::XferWindowV7 w(&mainDialog, &source, &target, "", 0, targetPath.string(), false, "KRV Conversion",
                     settings.get());
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  const QPoint offCentre = w.frameGeometry().center() - mainDialog.frameGeometry().center();
  EXPECT_LE(offCentre.manhattanLength(), 16);

  const QPoint before = w.pos();
  const QPoint grip(w.width() / 2, 4);  // on the banner, not on a control
  QTest::mousePress(&w, Qt::LeftButton, {}, grip);
  QTest::mouseMove(&w, grip + QPoint(40, 30));
  QTest::mouseRelease(&w, Qt::LeftButton, {}, grip + QPoint(40, 30));
  EXPECT_EQ(w.pos(), before + QPoint(40, 30));
  w.EndDialog(0);
}

// An engine whose pauses can be called from the test.
class PausingPair final : public kx::KRVDatabasePair {
 public:
  using KRVDatabasePair::KRVDatabasePair;
  void pauseFor(int milliseconds) const { pause(milliseconds); }
};

// The run's pauses (the second after the history row) let the window's
// events run: it repaints, moves and takes Cancel while the run waits, a
// slice of the pause after another. A busy machine may keep the run from
// its next slice for longer than the slice: such a pause says nothing, and
// the pause is made again until each of its slices came in time.
TEST_F(XferWindowTest, TheWindowTakesItsEventsWhileTheRunPauses) {
  using Clock = std::chrono::steady_clock;
  constexpr auto kInTime = std::chrono::milliseconds(60);  // three slices of the pause
  connect(targetPath);
  PausingPair* engine = nullptr;
  kx::XferWindowV7 w(
      &owner, &source, &target, "", 0, targetPath.string(), false, "KRV Conversion", settings.get(),
      [&](kx::TransferWindow* tw, kx::sql::Connection* s, kx::sql::Connection* t, const std::string& q,
          std::int16_t mode, const std::string& path, kx::IniFileSpec* ini) {
        auto pair = std::make_unique<PausingPair>(tw, s, t, q, mode, path, ini);
        engine = pair.get();
        return pair;
      });
  ASSERT_NE(engine, nullptr);
  int drains = 0;
  Clock::time_point last;
  Clock::duration longestWithout{};
  const kx::ScopedMessagePump pump([&](QObject*) {
    ++drains;
    longestWithout = std::max(longestWithout, Clock::now() - last);
    last = Clock::now();
  });
  bool inTime = false;
  for (int pause = 0; pause < 20 && !inTime; ++pause) {
    SCOPED_TRACE(pause);
    drains = 0;
    longestWithout = {};
    const auto start = Clock::now();
    last = start;
    engine->pauseFor(300);
    const auto end = Clock::now();
    longestWithout = std::max(longestWithout, end - last);
    EXPECT_GE(end - start, std::chrono::milliseconds(300));
    ASSERT_GE(drains, 1) << "the pause let no event run";
    inTime = longestWithout < kInTime;
  }
  ASSERT_TRUE(inTime) << "in 20 pauses the window went " << kInTime.count()
                      << " ms or more without its events in each";
  // Every stretch shorter than 60 ms over 300 ms: at least five drains.
  EXPECT_GE(drains, 5);
  w.EndDialog(0);
}

// A step of many short statements, each committed (the fdg_ref renumbering):
// the window lets its events run between them, where the database engine's
// own calls never come, so it never goes a quarter of a second of its own
// work without repainting or taking a press of Cancel.
TEST_F(XferWindowTest, TheWindowStaysAliveThroughAStepOfShortStatements) {
  connect(targetPath);
  ManyShortStatementsPair* engine = nullptr;
  kx::XferWindowV7 w(
      &owner, &source, &target, "", 0, targetPath.string(), false, "KRV Conversion", settings.get(),
      [&](kx::TransferWindow* tw, kx::sql::Connection* s, kx::sql::Connection* t, const std::string& q,
          std::int16_t mode, const std::string& path, kx::IniFileSpec* ini) {
        auto pair = std::make_unique<ManyShortStatementsPair>(tw, s, t, q, mode, path, ini);
        engine = pair.get();
        return pair;
      });
  kx::test::DrainGaps gaps([&] { return text(&w, "VariableText"); });
  w.StartXfer(false, false, true, false);
  ASSERT_NE(engine, nullptr);
  EXPECT_GT(engine->statements, 100);
  EXPECT_LT(gaps.longestCpuMs(), 250)
      << "without events for " << gaps.longestCpuMs() << " ms (clock: " << gaps.longestWallMs()
      << " ms) until: " << gaps.longestWhere();
}

// Cancel confirmed while a large table is copied: the copy ends, and the
// count of its rows that follows lets the window's events run as the copy
// did (a count of a whole table is otherwise one step of the database
// engine, in which the engine never calls back).
TEST_F(XferWindowTest, TheCountAfterACancelAtALargeTableKeepsTheWindowAlive) {
  // Small pages make the count of a whole table as long as that of a table
  // several times its size: the source's srv_cls gets 3.5 million rows.
  kx::test::sqliteExec(sourcePath,
                       "pragma page_size = 512; vacuum; "
                       "with recursive r(i) as (select 0 union all select i + 1 from r where i < 3499999) "
                       "insert into srv_cls (grp_id, seq_no, stn_cls, nat_srv) "
                       "select 900000000 + i / 10, 100 + i % 10, 'XY', 'ZW' from r");
  connect(targetPath);
  auto w = window(targetPath);
  prompter.answer(kx::kAnswerYes);  // "Request to Cancel"
  prompter.answer(kx::kAnswerNo);   // keep the update lists?
  bool pressed = false;
  std::unique_ptr<kx::test::DrainGaps> gaps;
  gaps = std::make_unique<kx::test::DrainGaps>(
      [&] { return text(w.get(), "VariableText"); },
      [&] {
        if (pressed || text(w.get(), "VariableText").find("Class of Station") == std::string::npos) return;
        pressed = true;
        QTest::mouseClick(button(w.get(), "CancelButton"), Qt::LeftButton);
        gaps->restart();
      });
  w->StartXfer(false, true, true, false);

  ASSERT_TRUE(pressed) << "Cancel was not pressed during the copy of srv_cls";
  EXPECT_THAT(boxTitles(), Contains("Request to Cancel"));
  EXPECT_TRUE(w->transferFailed());
  EXPECT_LT(gaps->longestCpuMs(), 250)
      << "without events for " << gaps->longestCpuMs() << " ms (clock: " << gaps->longestWallMs()
      << " ms) after Cancel, until: " << gaps->longestWhere();
}

// At the end of a pausing run the frame round the Close button is whole: the
// help button right beside it does not cover its right side.
TEST_F(XferWindowTest, TheFrameRoundTheCloseButtonIsWhole) {
  connect(targetPath);
  auto w = window(targetPath);
  w->StartXfer(false, true, true, false);
  auto* close = button(w.get(), "OKButton");
  auto* frame = w->findChild<QWidget*>("CloseFrame");
  ASSERT_NE(frame, nullptr);
  EXPECT_TRUE(frame->isVisible());
  EXPECT_EQ(frame->geometry(), close->geometry().adjusted(-4, -4, 4, 4));
  EXPECT_TRUE(frame->geometry().intersects(button(w.get(), "CancelButton")->geometry()));
  const QImage image = w->grab().toImage();
  const int y = close->geometry().center().y();
  for (const int x : {frame->geometry().left() + 1, frame->geometry().right() - 1})
    EXPECT_EQ(image.pixelColor(x, y), QColor(200, 0, 0)) << "frame cut at x " << x;
  // Presses go through the frame to the button.
  EXPECT_EQ(w->childAt(close->geometry().center()), close);
  w->OKButton();
}

// The busy bar rests while a box of the program or the window's menu waits
// for the user, and moves again after.
TEST_F(XferWindowTest, TheBusyBarRestsWhileABoxOrTheMenuIsOpen) {
  connect(targetPath);
  auto w = window(targetPath);
  auto* bar = w->findChild<QProgressBar*>("Animation");
  ASSERT_NE(bar, nullptr);
  bar->show();
  ASSERT_EQ(bar->maximum(), 0);  // busy

  int duringBox = -1;
  QTimer::singleShot(50, [&] {
    duringBox = bar->maximum();
    if (auto* box = QApplication::activeModalWidget()) box->close();
  });
  QMessageBox::information(nullptr, "A question of the engine", "Waiting for you");
  EXPECT_EQ(duringBox, 1);
  EXPECT_EQ(bar->maximum(), 0);

  int duringMenu = -1;
  QTimer::singleShot(50, [&] {
    duringMenu = bar->maximum();
    if (auto* menu = QApplication::activePopupWidget()) menu->close();
  });
  QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, QPoint(10, 10), w->mapToGlobal(QPoint(10, 10)));
  QCoreApplication::sendEvent(w.get(), &menuEvent);
  EXPECT_EQ(duringMenu, 1);
  EXPECT_EQ(bar->maximum(), 0);
}

// The host's entry points: an interruption is passed on to an owner that
// takes it (and to no other), the group warning joins the debug line, and
// ByeBye ends the dialog with 0 and wakes the owner.
TEST_F(XferWindowTest, HostEntryPointsReachTheOwnerAndEndTheDialog) {
  struct InterruptOwner final : kx::Owner, kx::SetUpdateInterruptRole {
    void SetUpdateInterrupt(const std::string& table, bool flag) override { calls.emplace_back(table, flag); }
    std::vector<std::pair<std::string, bool>> calls;
  } interruptOwner;
  connect(targetPath);
  {
    kx::XferWindowV7 w(&interruptOwner, &source, &target, "", 0, targetPath.string(), false, "KRV Conversion",
                       settings.get());
    w.NotifyUpdateInterrupt("grp");
    EXPECT_EQ(interruptOwner.calls, (std::vector<std::pair<std::string, bool>>{{"grp", true}}));
  }

  auto w = window(targetPath);
  w->NotifyUpdateInterrupt("grp");  // this owner takes no interruptions: nothing to pass on
  const std::string before = text(w.get(), "DbugText");
  w->DoGroupWarning("5000");
  EXPECT_EQ(text(w.get(), "DbugText"),
            before +
                "\n\nNB.,  the number of groups exceeds the system\nlimit of 5000.  "
                "Group structure processing is now\nin iteration...");
  const std::size_t wakes = owner.wakeUps.size();
  w->ByeBye();
  EXPECT_EQ(w->endResult(), 0);
  EXPECT_FALSE(w->isVisible());
  EXPECT_EQ(owner.wakeUps.size(), wakes + 1);
}

// The window at its default size, with a long target name, while running and
// at the end: every text fits its control and none lies over the banner.
TEST_F(XferWindowTest, EveryTextFitsItsControl) {
  const fs::path longTarget = data / "a_long_name_for_the_converted_krv_database_of_the_year_2026_copy.mdb";
  connect(longTarget);
  auto w = window(longTarget);
  EXPECT_THAT(
      kx::test::textThatDoesNotFitWhileRunning(*w, 8, [&] { w->StartXfer(false, true, true, false); }),
      ::testing::IsEmpty());
  EXPECT_THAT(kx::test::textThatDoesNotFit(*w), ::testing::IsEmpty());
  // The whole name is in the title's tool tip.
  EXPECT_THAT(w->findChild<QLabel*>("TitleText")->toolTip().toStdString(),
              HasSubstr(longTarget.filename().string()));
}
