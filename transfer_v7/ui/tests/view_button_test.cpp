// The View button of the transfer window: what it says when the log cannot
// be shown, at once or only after the wait for the opener's verdict.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>

#include "kx/held_program.h"
#include "kx/safety_stop.h"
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
  EXPECT_THAT(
      prompter.boxes().back().text,
      AllOf(HasSubstr("could not be opened"), HasSubstr(kx::TransferLog::pathFor(targetPath.string())),
            HasSubstr("The program that opens it (xdg-open) failed: it ended with status 3."),
            Not(HasSubstr("installed"))));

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
    (void)QTest::qWaitFor([&] { return prompter.boxes().size() > before; },
                          c.box ? kx::test::kSafetyStopMs : 2000);
    ASSERT_EQ(prompter.boxes().size(), before + (c.box ? 1 : 0));
    if (c.box) {
      EXPECT_EQ(prompter.boxes().back().title, "Request to View Log File");
      EXPECT_THAT(
          prompter.boxes().back().text,
          AllOf(HasSubstr("could not be opened"), HasSubstr(kx::TransferLog::pathFor(targetPath.string())),
                HasSubstr("The program that opens it (xdg-open) failed: it ended with status 3.")));
    }
  }
  kx::win::setDocumentOpener(recording);
}

// Only where the opener cannot be started at all does the box say that no
// program to show the log is installed.
TEST_F(ViewButtonTest, ViewSaysNoProgramIsInstalledOnlyWhenNoneCouldBeStarted) {
  connect(targetPath);
  auto w = window(targetPath);
  w->StartXfer(false, true, true, false);
  env.setEnv("PATH", (env.root() / "nowhere").string());
  kx::win::DocumentOpener* recording = kx::win::setDocumentOpener(nullptr);  // the real opener
  const std::size_t before = prompter.boxes().size();
  QTest::mouseClick(button(w.get(), "ViewButton"), Qt::LeftButton);
  kx::win::setDocumentOpener(recording);
  ASSERT_EQ(prompter.boxes().size(), before + 1);
  EXPECT_THAT(prompter.boxes().back().text, HasSubstr("No program to show it is installed (xdg-open)."));
}

// While View waits for the opener's verdict, a key or a click made on the
// window is dropped: it neither acts during the wait nor is delivered after
// it (where it would press View again or answer the failure box).
TEST_F(ViewButtonTest, InputMadeWhileTheOpenerRunsIsDropped) {
  connect(targetPath);
  // An opener that fails once the test lets it go; its verdict is waited
  // for as long as it runs.
  kx::test::HeldProgram xdgOpen(env, "xdg-open", "exit 3");
  kx::win::XdgDocumentOpener opener(kx::test::kSafetyStop);
  kx::win::DocumentOpener* recording = kx::win::setDocumentOpener(&opener);
  struct Case {
    const char* how;
    std::function<void(QPushButton*)> input;
  };
  const auto post = [](QObject* to, QEvent* event) { QCoreApplication::postEvent(to, event); };
  const Case cases[] = {
      {"a click", [](QPushButton* view) { QTest::mouseClick(view, Qt::LeftButton); }},
      {"the space bar", [](QPushButton* view) { QTest::keyClick(view, Qt::Key_Space); }},
      {"a posted click",
       [&](QPushButton* view) {
         const QPointF at = view->rect().center();
         const QPointF global = view->mapToGlobal(at);
         post(view, new QMouseEvent(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton,
                                    Qt::NoModifier));
         post(view, new QMouseEvent(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton,
                                    Qt::NoModifier));
       }},
      {"a posted space bar",
       [&](QPushButton* view) {
         post(view, new QKeyEvent(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, " "));
         post(view, new QKeyEvent(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, " "));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    xdgOpen.hold();
    auto w = window(targetPath);
    w->StartXfer(false, true, true, false);
    w->show();
    QPushButton* view = button(w.get(), "ViewButton");
    view->setFocus();
    const std::size_t before = prompter.boxes().size();
    bool madeDuringTheWait = false;
    xdgOpen.whenStarted(w.get(), [&] {
      madeDuringTheWait = prompter.boxes().size() == before;
      c.input(view);
      xdgOpen.release();
    });
    QTest::mouseClick(view, Qt::LeftButton);
    ASSERT_TRUE(madeDuringTheWait) << (xdgOpen.starts() == 0
                                           ? kx::test::safetyStopped("the opener did not mark its start")
                                           : std::string("the box came before the input was made"));
    QTest::qWait(500);               // whatever was held back would come now
    EXPECT_EQ(xdgOpen.starts(), 1);  // View pressed once
    EXPECT_EQ(prompter.boxes().size(), before + 1);
    // The window takes input again.
    QTest::mouseClick(view, Qt::LeftButton);
    EXPECT_EQ(xdgOpen.starts(), 2);
    EXPECT_EQ(prompter.boxes().size(), before + 2);
  }
  kx::win::setDocumentOpener(recording);
}

}  // namespace
