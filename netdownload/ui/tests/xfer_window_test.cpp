// The network download window driving real runs on fixtures, offscreen:
// wording, counters, the run and its end, cancel, batch closing and a failed
// set-up.

#include "netdownload/xfer_window.h"

#include <gmock/gmock.h>

#include <QApplication>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <cstdlib>

#include "../../tests/download_fixture.h"
#include "common/roles.h"
#include "kx/drain_gaps.h"
#include "kx/text_fit.h"
#include "kx/title_line.h"
#include "transfer_v7/transfer_window_support.h"
#include "window_test_support.h"

namespace kx::test {
namespace {

// The owner as the conversion utility is one: it answers SetPointer and
// WakeUp and has a debug switch.
class TestOwner final : public RecordingOwner, public DebugOnRole {
 public:
  bool DebugOn() const override { return false; }
};

// A window whose user presses Cancel when the given message appears.
class CancellingWindow final : public XferWindow {
 public:
  using XferWindow::XferWindow;
  std::string cancelAt;
  void ResetMessage(const std::string& text, bool sound) override {
    XferWindow::ResetMessage(text, sound);
    if (text == cancelAt) CancelButton();
  }
};

class NetworkXferWindow : public DownloadTest {
 protected:
  TestOwner owner;

  void SetUp() override {
    DownloadTest::SetUp();
    ensureApplication();
  }

  std::unique_ptr<XferWindow> window(std::int16_t activity = 0, const std::string& condition = "",
                                     const std::string& subject = "ZEZ") {
    return std::make_unique<XferWindow>(&owner, &source, &target, condition, activity, targetPath.string(),
                                        false, subject, settings.get());
  }

  static std::string text(const QWidget* w, const char* name) { return labelText(w, name); }
};

TEST_F(NetworkXferWindow, CreationChoosesTheWordingAndZeroesTheCounters) {
  makeSource(4);
  makeTarget();
  struct Case {
    std::int16_t activity;
    int sourceVersion;
    std::string group, titleStart, description;
  };
  const Case cases[] = {
      {2, 3, " KRV Conversion Append Statistics ",
       "Appending to  KRV Conversion  'target.mdb'.  One moment please...",
       "The process of appending to a Network-Station List is in progress..."},
      {0, 3, " KRV Conversion Creation Statistics ", "Creating  KRV Conversion  'target.mdb'.", "creating"},
      {1, 3, " KRV Conversion Update Statistics ", "Updating  KRV Conversion  'target.mdb'.", "updating"},
      {3, 3, " KRV Conversion Purge Statistics ", "Purging  KRV Conversion  'target.mdb'.", "purging"},
      {2, 2, " KRV Conversion Statistics ", "Converting  KRV Conversion  'target.mdb'.", "converting"},
  };
  for (const Case& c : cases) {
    sqliteExec(sourcePath, "update krv_ooak set version_no = " + std::to_string(c.sourceVersion));
    connect();
    auto w = window(c.activity, "", "KRV Conversion");
    EXPECT_FALSE(w->lCancelled());
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->findChild<QGroupBox*>("theGroupBox2")->title().toStdString(), c.group);
    EXPECT_EQ(text(w.get(), "TitleText").rfind(c.titleStart, 0), 0u) << text(w.get(), "TitleText");
    EXPECT_NE(w->labelDescription().toStdString().find(c.description), std::string::npos);
    for (const char* counter : {"nbrNotices", "nbrStraps", "nbrGrps", "nbrASStns"})
      EXPECT_EQ(w->counterText(counter), "0") << counter;
    EXPECT_EQ(text(w.get(), "VariableText"), "Beginning data transfer...");
    EXPECT_FALSE(w->findChild<QPushButton*>("OKButton")->isEnabled());
    w.reset();
    source.disconnect();
    target.disconnect();
  }
}

// The statistics group shows its whole title, with the subject the
// conversion utility gives ("KRV Conversion") and the default one: the title
// is not shortened, its text fits inside the group's frame, and the lines
// beside the group stay clear of it.
TEST_F(NetworkXferWindow, TheStatisticsGroupShowsItsWholeTitle) {
  makeSource(4);
  makeTarget();
  struct Case {
    std::int16_t activity;
    const char* subject;
    std::string title;
  };
  const Case cases[] = {
      {0, "KRV Conversion", " KRV Conversion Creation Statistics "},
      {2, "KRV Conversion", " KRV Conversion Append Statistics "},
      {1, "KRV Conversion", " KRV Conversion Update Statistics "},
      {0, "ZEZ", " ZEZ Creation Statistics "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    sqliteExec(sourcePath, "update krv_ooak set version_no = 3");
    connect();
    auto w = window(c.activity, "", c.subject);
    auto* group = w->findChild<QGroupBox*>("theGroupBox2");
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->title().toStdString(), c.title);
    // The text in the group's font fits the group's width, with room for the
    // frame's corners.
    const int text = QFontMetrics(group->font()).horizontalAdvance(group->title());
    EXPECT_LE(text + 12, group->width())
        << "text " << text << " px in a group of " << group->width() << " px";
    EXPECT_LE(group->geometry().right() + 1, w->findChild<QLabel*>("VariableText")->x());
    EXPECT_LE(group->geometry().right() + 1, w->findChild<QLabel*>("DbugText")->x());
    EXPECT_LE(group->geometry().right() + 1, w->findChild<QWidget*>("Animation")->x());
    EXPECT_LE(group->geometry().right(), w->width());
    w.reset();
    source.disconnect();
    target.disconnect();
  }
  // A subject word far too long for the window: the lines beside the group
  // keep half their width, the title is shortened and its tool tip whole.
  connect();
  const std::string subject(80, 'W');
  auto w = window(0, "", subject);
  auto* group = w->findChild<QGroupBox*>("theGroupBox2");
  auto* message = w->findChild<QLabel*>("VariableText");
  EXPECT_EQ(group->toolTip().toStdString(), " " + subject + " Creation Statistics ");
  EXPECT_NE(group->title(), group->toolTip());
  EXPECT_LE(QFontMetrics(group->font()).horizontalAdvance(group->title()) + 12, group->width());
  EXPECT_LE(group->geometry().right() + 1, message->x());
  EXPECT_GE(message->width(), w->findChild<QLabel*>("DbugText")->width());
  EXPECT_GT(message->width(), w->width() / 4);
}

TEST_F(NetworkXferWindow, TableCountsAddUpPerCounter) {
  prepare(2);
  auto w = window();
  w->UpdateTableCount("strap", 3);
  w->UpdateTableCount("PL_Strap", 2);
  w->UpdateTableCount("e_ant", 4);
  w->UpdateTableCount("s_beam", 1);
  w->UpdateTableCount("notice", 7);
  w->UpdateTableCount("grp", 10);
  w->UpdateTableCount("grp", 10);
  EXPECT_EQ(w->counterText("nbrStraps"), "5");
  EXPECT_EQ(w->counterText("nbrBeams"), "5");
  EXPECT_EQ(w->counterText("nbrGrps"), "20");
  EXPECT_EQ(w->counterText("nbrNotices"), "0");  // notice feeds no counter
  w->UpdateTableCount("grp", 0, "ok");
  EXPECT_EQ(w->counterText("nbrGrps"), "ok");
  w->UpdateTableCount("grp", 5);
  EXPECT_EQ(w->counterText("nbrGrps"), "5");
  w->nbrNotices(12);
  EXPECT_EQ(w->counterText("nbrNotices"), "12");
}

TEST_F(NetworkXferWindow, RunShowsTheCountsAndEndsWithTheOwnerWoken) {
  prepare();
  auto w = window();
  w->StartXfer(false, true, true);
  EXPECT_EQ(w->runState(), 2);
  EXPECT_EQ(w->counterText("nbrNotices"), "12");
  EXPECT_EQ(w->counterText("nbrGrps"), std::to_string(sourceCount("select count(*) from grp")));
  EXPECT_EQ(
      w->counterText("nbrBeams"),
      std::to_string(sourceCount("select (select count(*) from e_ant) + (select count(*) from s_beam)")));
  EXPECT_EQ(w->counterText("nbrASStns"), std::to_string(sourceCount("select count(*) from s_as_stn")));
  EXPECT_TRUE(w->findChild<QPushButton*>("OKButton")->isEnabled());
  EXPECT_TRUE(w->findChild<QPushButton*>("PrintButton")->isEnabled());
  EXPECT_NE(text(w.get(), "StartedText").find("Process started at "), std::string::npos);
  EXPECT_NE(text(w.get(), "StartedText").find("      and finished at "), std::string::npos);
  EXPECT_EQ(text(w.get(), "TitleText").rfind("KRV Data Export Completed  on ", 0), 0u);
  EXPECT_EQ(text(w.get(), "DbugText"), "Thank-you for waiting!");
  EXPECT_TRUE(prompter.boxes().empty());
  EXPECT_FALSE(w->transferFailed());

  // After the run, Cancel explains the window and leaves the engine alone.
  w->CancelButton();
  ASSERT_EQ(prompter.boxes().size(), 1u);
  EXPECT_EQ(prompter.boxes()[0].title, "What to do now...");
  EXPECT_EQ(
      prompter.boxes()[0].text,
      "The export processing has completed.\n\nTo print a 'snapshot' image of the export window, click on "
      "the printer button found at the bottom of the window.\n\nTo close the export window and continue "
      "with the invoking process, click on the middle button found at the bottom of the window (showing a "
      "folder and red checkmark).\n");
  EXPECT_FALSE(w->engine()->stopRequested());

  // Without a printer of the owner's the image goes to a PDF file beside the
  // target; the lines are restored afterwards.
  const std::string started = text(w.get(), "StartedText");
  w->PrintButton();
  EXPECT_TRUE(fs::exists(data / "target.pdf"));
  EXPECT_GT(fs::file_size(data / "target.pdf"), 0u);
  EXPECT_EQ(text(w.get(), "StartedText"), started);
  EXPECT_EQ(text(w.get(), "DbugText"), "Thank-you for waiting!");

  w->OKButton();
  EXPECT_EQ(w->endResult(), 1);
  EXPECT_FALSE(w->isVisible());
  EXPECT_EQ(w->NewDBName(), targetPath.string());
  EXPECT_EQ(owner.wakeUps, std::vector<bool>{false});
  EXPECT_EQ(owner.pointers, (std::vector<int>{5, 5, -1, -1}));
}

TEST_F(NetworkXferWindow, FailedTablesAreShownOnlyWhenPausing) {
  for (const bool pause : {true, false}) {
    makeSource(4);
    makeTarget();
    sqliteExec(targetPath, "drop table strap");
    connect();
    auto w = window();
    w->StartXfer(false, pause, true);
    EXPECT_EQ(w->sFailedTableList(), "=> strap: table absent;\n");
    if (pause) {
      ASSERT_EQ(prompter.boxes().size(), 1u);
      EXPECT_EQ(prompter.boxes()[0].title, "Update Incomplete!");
      EXPECT_EQ(prompter.boxes()[0].text,
                "The following list of tables were not updated.\nIn the case of using an older database "
                "structure, \nthis may not be a problem; however, if this is not,\nthe case, you may wish to "
                "re-run the transfer with\nthe Manual Update flag set: \n\n=> strap: table absent;\n");
      EXPECT_FALSE(w->endResult().has_value());
      EXPECT_FALSE(w->lCancelled());
    } else {
      // Batch: the window closes as soon as the run has ended, without a box.
      EXPECT_EQ(prompter.boxes().size(), 1u);
      EXPECT_EQ(w->endResult(), 1);
    }
    EXPECT_TRUE(w->transferFailed());
    w.reset();
    source.disconnect();
    target.disconnect();
  }
}

TEST_F(NetworkXferWindow, CancelDuringTheRunEndsItAfterTheCurrentTable) {
  prepare();
  prompter.answer(kAnswerYes);  // yes, cancel
  prompter.answer(kAnswerNo);   // do not keep the update lists
  CancellingWindow w(&owner, &source, &target, "", 0, targetPath.string(), false, "ZEZ", settings.get());
  w.cancelAt = "Copying Common Elements data ...";
  w.StartXfer(false, true, true);
  // From the confirmed cancel on, the window says that the run stops.
  EXPECT_TRUE(w.isStopping());
  EXPECT_EQ(w.findChild<QLabel*>("EndIcon")->toolTip(), "The run did not complete");
  EXPECT_EQ(w.sFailedTableList(), "=> All tables after com_el were bypassed\n");
  EXPECT_TRUE(w.transferFailed());
  EXPECT_EQ(text(&w, "TitleText").rfind("KRV Data Export NOT Completed  on ", 0), 0u);
  EXPECT_EQ(targetCount("select count(*) from com_el"), 12);
  EXPECT_EQ(targetCount("select count(*) from notice"), 0);
  EXPECT_EQ(boxTitles(),
            (std::vector<std::string>{"Request to Cancel", "Full update failure!", "Update Incomplete!"}));
}

// At the end the window is what its help text says: a printer on the print
// button, a folder with a red check mark on Close, which has the focus (Enter
// closes); the end mark tells the outcome; Escape closes the finished window.
TEST_F(NetworkXferWindow, TheFinishedWindowMatchesItsHelpAndEnterCloses) {
  const auto image = [](const QIcon& icon) { return icon.pixmap(32, 32).toImage(); };
  for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Escape}) {
    prepare();
    auto w = window();
    auto* close = w->findChild<QPushButton*>("OKButton");
    EXPECT_EQ(image(w->findChild<QPushButton*>("PrintButton")->icon()), image(printerIcon()));
    EXPECT_EQ(image(close->icon()), image(folderWithCheck()));

    w->StartXfer(false, true, true);
    ASSERT_EQ(w->focusWidget(), close);
    auto* mark = w->findChild<QLabel*>("EndIcon");
    EXPECT_EQ(mark->pixmap().toImage(), endMark(false, mark->pixmap().width()).toImage());
    EXPECT_EQ(mark->toolTip(), "The run completed");

    QTest::keyClick(w->focusWidget(), key);
    EXPECT_EQ(w->endResult(), 1);
    w.reset();
    source.disconnect();
    target.disconnect();
  }
}

// The right-aligned title line ends as far from the window's right edge as
// the version-7 window's (23 dialog units: its line ends at 328 of 351), not
// against the frame.
TEST_F(NetworkXferWindow, TheTitleLineEndsAsFarFromTheEdgeAsTheVersionSevenWindows) {
  prepare();
  auto w = window();
  kx::test::expectTitleLineEndsAsTheVersionSevenWindows(*w);
}

// The end text: the outcome's sentence, then, a blank line apart, what the
// run did not carry (a source table it leaves out).
TEST_F(NetworkXferWindow, TheEndTextSetsWhatWasNotCarriedApartFromTheOutcome) {
  prepare();
  sqliteExec(sourcePath, "create table spare_notes (n INTEGER); insert into spare_notes values (1), (2);");
  auto w = window();
  w->StartXfer(false, true, true);
  auto* shown = w->findChild<QLabel*>("VariableText");
  ASSERT_NE(shown, nullptr);
  // The whole text: the label's own, or its tool tip where the label cuts it.
  const std::string whole = (shown->toolTip().isEmpty() ? shown->text() : shown->toolTip()).toStdString();
  const auto gap = whole.find("\n\n");
  ASSERT_NE(gap, std::string::npos) << whole;
  const std::string outcome = whole.substr(0, gap);
  const std::string list = whole.substr(gap + 2);
  EXPECT_NE(outcome.find("successfully"), std::string::npos) << whole;
  EXPECT_EQ(outcome.find("not carried"), std::string::npos) << whole;
  EXPECT_NE(list.find("spare_notes: 2 rows not carried by this conversion"), std::string::npos) << whole;
  w->OKButton();
}

// The window at its default size, at the start and at the end: every text
// fits its control, and the title line stands below the banner.
TEST_F(NetworkXferWindow, EveryTextFitsItsControl) {
  prepare();
  auto w = window(0, "", "KRV Conversion");
  w->show();
  EXPECT_THAT(textThatDoesNotFit(*w), ::testing::IsEmpty());
  w->StartXfer(false, true, true);
  EXPECT_THAT(textThatDoesNotFit(*w), ::testing::IsEmpty());
  EXPECT_FALSE(
      w->findChild<QLabel*>("TitleText")->geometry().intersects(w->findChild<QLabel*>("banner")->geometry()));
}

// A caller's group-key repair that the user cancels (the keys would
// collide) closes the window as cancelled and wakes its owner.
TEST_F(NetworkXferWindow, CancelledGroupKeyRepairClosesTheWindowAsCancelled) {
  prepare(3);
  sqliteExec(targetPath,
             "insert into grp (grp_id, ntc_id) values (110000001, 90000001), (310000001, 90000001)");
  auto w = window();
  prompter.answer(kAnswerNo);  // "Group ID Duplication Error!!!": do not go on
  EXPECT_TRUE(w->engine()->AlterGroupID("grp", "Frequency Groups"));
  EXPECT_TRUE(w->lCancelled());
  EXPECT_EQ(w->endResult(), 0);
  EXPECT_FALSE(w->isVisible());
  EXPECT_EQ(owner.wakeUps, std::vector<bool>{false});
  ASSERT_EQ(prompter.boxes().size(), 2u);
  EXPECT_EQ(prompter.boxes()[1].title, "Vostrane Production");
  EXPECT_EQ(prompter.boxes()[1].owner, static_cast<const void*>(static_cast<QWidget*>(w.get())));
  EXPECT_EQ(targetRows("select grp_id from grp order by grp_id"),
            (std::vector<std::string>{"110000001", "310000001"}));
}

// The window lets its events run all through a run, between the statements
// as well as inside them: it never goes a quarter of a second (of its own
// work) without repainting or taking a press of Cancel.
TEST_F(NetworkXferWindow, TheWindowStaysAliveThroughoutTheRun) {
  const char* notices = std::getenv("KX_DRAIN_GAP_NOTICES");  // larger runs by hand
  setting("KXInternal", "XferFreqMinMax", "Yes");
  prepare(notices ? std::atoi(notices) : 2000);
  auto w = window(0, "", "KRV Conversion");
  DrainGaps gaps([&] { return text(w.get(), "VariableText"); });
  w->StartXfer(false, false, true);
  ASSERT_EQ(w->runState(), 2);
  EXPECT_LT(gaps.longestCpuMs(), 250)
      << "without events for " << gaps.longestCpuMs() << " ms (clock: " << gaps.longestWallMs()
      << " ms) until: " << gaps.longestWhere();
}

TEST_F(NetworkXferWindow, FailedSetupLeavesTheWindowCancelledAndHidden) {
  makeSource(2);
  connect("KRV-UPD-FROM", false);
  prompter.answer(kAnswerCancel);  // no target chosen
  XferWindow w(&owner, &source, nullptr, "", 0, "", false, "ZEZ", settings.get());
  EXPECT_TRUE(w.lCancelled());
  EXPECT_FALSE(w.isVisible());
  EXPECT_EQ(boxTitles().back(), "Export Query");
}

}  // namespace
}  // namespace kx::test
