// The View button of the transfer window: what it says when the log cannot
// be shown, at once or only after the wait for the opener's verdict.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QPushButton>
#include <QTest>
#include <chrono>
#include <string>

#include "platform/win/document.h"
#include "transfer_v7/transfer_log.h"
#include "xfer_window_fixture.h"

namespace {

// The test world of the window's other tests, as a suite of its own.
class ViewButtonTest : public XferWindowTest {};

// View, and Print Window Image, say what they did.
TEST_F(ViewButtonTest, ViewAndPrintSayWhatHappened) {
  connect(targetPath);
  auto w = window(targetPath);
  w->StartXfer(false, true, true, false);
  // xdg-open on a machine without a program for a ".log" ends at once with
  // status 3: the View button says so instead of doing nothing.
  env.fakeProgram("xdg-open", "exit 3");
  kx::win::DocumentOpener* recording = kx::win::setDocumentOpener(nullptr);  // the real opener
  const std::size_t before = prompter.boxes().size();
  QTest::mouseClick(button(w.get(), "ViewButton"), Qt::LeftButton);
  kx::win::setDocumentOpener(recording);
  ASSERT_EQ(prompter.boxes().size(), before + 1);
  EXPECT_EQ(prompter.boxes().back().title, "Request to View Log File");
  EXPECT_THAT(prompter.boxes().back().text, AllOf(HasSubstr("could not be opened"),
                                                  HasSubstr(kx::TransferLog::pathFor(targetPath.string()))));

  w->SnapWindow();
  EXPECT_EQ(prompter.boxes().back().title, "Print Window Image");
  EXPECT_THAT(prompter.boxes().back().text, HasSubstr((data / "AP4_V7.pdf").string()));
}

// On a busy machine the opener may fail only after the wait for its verdict
// has ended: the View button's box comes then. An opener that ends well
// after the wait shows none, and neither does a window closed before the
// verdict comes.
TEST_F(ViewButtonTest, ViewSaysSoWhenTheOpenerFailsAfterTheWait) {
  connect(targetPath);
  kx::win::XdgDocumentOpener late(std::chrono::milliseconds(200));
  kx::win::DocumentOpener* recording = kx::win::setDocumentOpener(&late);
  struct Case {
    const char* opener;
    bool closedFirst;
    bool box;
  };
  for (const Case& c : {Case{"sleep 1\nexit 3", false, true}, Case{"sleep 1\nexit 0", false, false},
                        Case{"sleep 1\nexit 3", true, false}}) {
    SCOPED_TRACE(std::string(c.opener) + (c.closedFirst ? ", window closed first" : ""));
    auto w = window(targetPath);
    w->StartXfer(false, true, true, false);
    env.fakeProgram("xdg-open", c.opener);
    const std::size_t before = prompter.boxes().size();
    QTest::mouseClick(button(w.get(), "ViewButton"), Qt::LeftButton);
    EXPECT_EQ(prompter.boxes().size(), before);  // no verdict yet: a viewer may be showing the log
    if (c.closedFirst) w.reset();
    (void)QTest::qWaitFor([&] { return prompter.boxes().size() > before; }, c.box ? 5000 : 2000);
    ASSERT_EQ(prompter.boxes().size(), before + (c.box ? 1 : 0));
    if (c.box) {
      EXPECT_EQ(prompter.boxes().back().title, "Request to View Log File");
      EXPECT_THAT(
          prompter.boxes().back().text,
          AllOf(HasSubstr("could not be opened"), HasSubstr(kx::TransferLog::pathFor(targetPath.string()))));
    }
  }
  kx::win::setDocumentOpener(recording);
}

}  // namespace
