// The version-6 transfer window offscreen: a version-4 database converted
// into a fresh version-6 container, in batch mode and pausing at the end.

#include "transfer_v6/new_xfer_window.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "common/ini_file_spec.h"
#include "common/message_pump.h"
#include "common/prompt.h"
#include "common/roles.h"
#include "kx/safety_stop.h"
#include "kx/sqlite_file.h"
#include "kx/temp_env.h"
#include "kx/text_fit.h"
#include "kx/title_line.h"
#include "layout/database.h"
#include "layout/fixture_builder.h"
#include "platform/sql/driver_setup.h"
#include "platform/sql/odbc.h"
#include "platform/win/document.h"
#include "platform/win/paths.h"
#include "platform/win/profile.h"
#include "platform/win/sound.h"
#include "transfer_v6/krv_v6_database_pair.h"
#include "window_test_support.h"

namespace fs = std::filesystem;
using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::MatchesRegex;
using ::testing::Not;

namespace {

using Owner = kx::test::RecordingOwner;
using kx::test::WidgetOwner;

class QuickPair final : public kx::KRVv6DatabasePair {
 public:
  using KRVv6DatabasePair::KRVv6DatabasePair;

 protected:
  void pause(int) const override {}
};

class NewXferWindowTest : public kx::test::TransferWindowWorld {
 protected:
  NewXferWindowTest() : TransferWindowWorld("4", 15, "Source_v4.mdb", "AP4_V6.mdb") {}

  Owner owner;

  void SetUp() override {
    TransferWindowWorld::SetUp();
    connect("6", targetPath);
  }

  std::unique_ptr<kx::NewXferWindow> window() {
    return std::make_unique<kx::NewXferWindow>(
        &owner, &source, &target, "", 0, targetPath.string(), false, "KRV Conversion", settings.get(),
        [](kx::TransferWindow* w, kx::sql::Connection* s, kx::sql::Connection* t, const std::string& q,
           std::int16_t mode, const std::string& path,
           kx::IniFileSpec* ini) { return std::make_unique<QuickPair>(w, s, t, q, mode, path, ini); });
  }

  static std::string text(const QWidget* w, const char* name) { return kx::test::labelText(w, name); }
  static std::string logText(const kx::NewXferWindow& w) {
    std::ifstream in(kx::win::resolvePath(w.logPath()));
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
};

TEST_F(NewXferWindowTest, ConversionKeepsTheSubjectWordAndRunsTheVersionSixEngine) {
  auto w = window();
  ASSERT_FALSE(w->lCancelled());
  EXPECT_EQ(text(w.get(), "TitleText"), "Converting  KRV Conversion  'AP4_V6.mdb'.  One moment please...");
  EXPECT_EQ(w->size(), w->dialogRect(0, 0, 333, 188).size());
  EXPECT_EQ(w->findChild<QPushButton*>("CancelButton")->geometry(), w->dialogRect(310, 165, 19, 18));

  w->StartXfer(false, false, true, false);

  // Batch mode: the window has closed itself with the outcome.
  EXPECT_FALSE(w->transferFailed());
  EXPECT_EQ(w->sFailedTableList(), "");
  EXPECT_EQ(owner.wakeUps.size(), 1u);
  const std::string log = logText(*w);

  EXPECT_THAT(log, HasSubstr("Special processing for table e_ant       completed @"));
  EXPECT_THAT(log, HasSubstr("Special processing for table cmr_syst    completed @"));
}

// A cancel confirmed while the propagation steps run: they run to their end
// (none tests the stop), so the run reports what happened (cancelled after
// the last step that ran) and lists nothing as bypassed.
TEST_F(NewXferWindowTest, CancelDuringThePropagationStepsNamesTheLastStepAndBypassesNothing) {
  auto w = window();
  prompter.answer(kx::kAnswerYes);  // "Request to Cancel"
  prompter.answer(kx::kAnswerNo);   // "Full update failure!": keep the update lists?
  bool asked = false;
  {
    kx::ScopedMessagePump pump([&](QObject*) {
      if (asked || text(w.get(), "VariableText").rfind("Performing Vivuv Beam propagation", 0) != 0) return;
      asked = true;
      w->CancelButton();
    });
    w->StartXfer(false, false, true, false);
  }
  ASSERT_TRUE(asked);
  EXPECT_TRUE(w->transferFailed());
  EXPECT_EQ(w->sFailedTableList(),
            "=> Cancelled after cmr_syst (Performing RS49 propagation); nothing was bypassed\n");
  const std::string log = logText(*w);
  // Every step after the cancel still ran.
  for (const char* step : {"s_beam     ", "e_as_stn   ", "beam_tr    ", "cmr_syst   "})
    EXPECT_THAT(log, HasSubstr(std::string("Special processing for table ") + step + " completed @")) << step;
  EXPECT_THAT(log,
              HasSubstr("=> Cancelled after cmr_syst (Performing RS49 propagation); nothing was bypassed"));
  EXPECT_THAT(log, Not(HasSubstr("were bypassed")));
  target.disconnect();
  EXPECT_EQ(kx::test::sqliteRows(targetPath, "select f_success, comments from upd_hist"),
            std::vector<std::string>{"X|=> Cancelled after cmr_syst (Performing RS49 propa"});
}

TEST_F(NewXferWindowTest, DefaultEngineIsTheVersionSixPair) {
  auto w = std::make_unique<kx::NewXferWindow>(&owner, &source, &target, "", 0, targetPath.string(), false,
                                               "KRV Conversion", settings.get());
  ASSERT_NE(w->engine(), nullptr);
  EXPECT_NE(dynamic_cast<kx::KRVv6DatabasePair*>(w->engine()), nullptr);
}

bool pdfIn(const fs::path& folder) {
  for (const auto& entry : fs::directory_iterator(folder))
    if (entry.path().extension() == ".pdf") return true;
  return false;
}

TEST_F(NewXferWindowTest, ContextMenuPrintsTheWindow) {
  auto w = window();
  std::string menuName;
  QTimer::singleShot(0, [&] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (!menu) return;
    menuName = menu->objectName().toStdString();
    if (auto* item = menu->findChild<QAction*>("SnapWindow")) item->trigger();
    menu->close();
  });
  QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), w->mapToGlobal(QPoint(5, 5)));
  QApplication::sendEvent(w.get(), &event);
  EXPECT_EQ(menuName, "RightClickMenu");
  EXPECT_TRUE(pdfIn(data));
}

TEST_F(NewXferWindowTest, CtrlShiftPPrintsTheWindow) {
  auto w = window();
  w->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
  QTest::keyClick(w.get(), Qt::Key_P, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_TRUE(QTest::qWaitFor([&] { return pdfIn(data); }, kx::test::kSafetyStopMs))
      << kx::test::safetyStopped("the window was not printed");
}

}  // namespace

namespace {

// The window opens centred on the main dialog at its own (smaller) size, and
// at the end the frame round the Close button is whole: the help button
// beside it does not cover its right side.
TEST_F(NewXferWindowTest, OpensCentredAndFramesTheCloseButtonWhole) {
  WidgetOwner mainDialog;
  mainDialog.setGeometry(150, 120, 700, 420);
  mainDialog.show();
  kx::NewXferWindow w(
      &mainDialog, &source, &target, "", 0, targetPath.string(), false, "KRV Conversion", settings.get(),
      [](kx::TransferWindow* tw, kx::sql::Connection* s, kx::sql::Connection* t, const std::string& q,
         std::int16_t mode, const std::string& path,
         kx::IniFileSpec* ini) { return std::make_unique<QuickPair>(tw, s, t, q, mode, path, ini); });
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  const QPoint offCentre = w.frameGeometry().center() - mainDialog.frameGeometry().center();
  EXPECT_LE(std::abs(offCentre.x()), 1);
  EXPECT_LE(std::abs(offCentre.y()), 1);

  w.StartXfer(false, true, true, false);
  auto* close = w.findChild<QPushButton*>("OKButton");
  auto* frame = w.findChild<QWidget*>("CloseFrame");
  ASSERT_NE(frame, nullptr);
  EXPECT_TRUE(frame->isVisible());
  EXPECT_EQ(frame->geometry(), close->geometry().adjusted(-4, -4, 4, 4));
  const QImage image = w.grab().toImage();
  const int y = close->geometry().center().y();
  for (const int x : {frame->geometry().left() + 1, frame->geometry().right() - 1})
    EXPECT_EQ(image.pixelColor(x, y), QColor(200, 0, 0)) << "frame cut at x " << x;
  w.OKButton();
}

// The right-aligned title line ends as far from the window's right edge as
// the version-7 window's (23 dialog units: its line ends at 328 of 351), not
// against the frame; the window is shown at its own size from the start.
TEST_F(NewXferWindowTest, TheTitleLineEndsAsFarFromTheEdgeAsTheVersionSevenWindows) {
  auto w = window();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
  EXPECT_EQ(w->size(), w->dialogRect(0, 0, 333, 188).size());
  kx::test::expectTitleLineEndsAsTheVersionSevenWindows(*w);
}

// The window at its default size, while running and at the end: every text
// fits its control, and the title line stands below the banner.
TEST_F(NewXferWindowTest, EveryTextFitsItsControl) {
  auto w = window();
  EXPECT_THAT(
      kx::test::textThatDoesNotFitWhileRunning(*w, 5, [&] { w->StartXfer(false, true, true, false); }),
      ::testing::IsEmpty());
  EXPECT_THAT(kx::test::textThatDoesNotFit(*w), ::testing::IsEmpty());
  EXPECT_FALSE(
      w->findChild<QLabel*>("TitleText")->geometry().intersects(w->findChild<QLabel*>("banner")->geometry()));
}

}  // namespace
