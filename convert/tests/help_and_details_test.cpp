// The help document and the details box of the main dialog: F1 and More Info
// when the opener gives its verdict only after the wait for it, what the
// help says of a target's name, and a details box that holds its title.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDeadlineTimer>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <filesystem>
#include <functional>

#include "common/qt_prompter.h"
#include "harness.h"
#include "kx/held_program.h"
#include "kx/safety_stop.h"
#include "kx/verdict_to_come.h"
#include "platform/win/document.h"

namespace kx::test {
namespace {

using ::testing::AllOf;
using ::testing::HasSubstr;
using ::testing::Not;

// The details box, shown as the program shows it, is wide enough for its
// whole title on a title bar: the title in the bar's bold font beside the
// window's icon and three buttons (100 px at least).
TEST(MainDialog, TheDetailsBoxHoldsItsWholeTitle) {
  Harness h;
  auto dlg = h.dialog();
  QtPrompter qt;
  PromptService* previous = setPrompts(&qt);
  int width = 0;
  QString title;
  QTimer::singleShot(0, [&] {
    auto* box = QApplication::activeModalWidget();
    if (!box) return;
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
    width = box->width();
    title = box->windowTitle();
    box->close();
  });
  dlg->ShowDetails();
  setPrompts(previous);
  QFont font = QApplication::font("QMdiSubWindowTitleBar");
  font.setBold(true);
  EXPECT_EQ(title.toStdString(), "KRV Conversion Utility v7.0");
  EXPECT_GE(width, QFontMetrics(font).horizontalAdvance(title) + 100);
}

// On a busy machine the opener may give its verdict only after the wait for
// it has ended: F1 and More Info show the box when that verdict is a
// failure, and none when the opener succeeded.
TEST(MainDialog, HelpSaysSoWhenTheOpenerFailsAfterTheWait) {
  Harness h;
  h.env.writeFile("shipped/Kestrin.pdf", "%PDF");
  h.helpDocument = h.path("shipped/Kestrin.pdf").string();
  h.programsOpener = true;
  win::XdgDocumentOpener opener(std::chrono::milliseconds(200));
  win::DocumentOpener* previous = win::setDocumentOpener(&opener);
  auto dlg = h.dialog();
  dlg->show();
  dlg->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(dlg.get()));
  struct Case {
    const char* how;
    std::function<void()> ask;
    const char* opener;
    bool box;
    const char* why = "";
  };
  const Case cases[] = {
      {"F1", [&] { QTest::keyClick(dlg.get(), Qt::Key_F1); }, "sleep 1\nexit 3", true,
       "The program that opens it (xdg-open) failed: it ended with status 3."},
      {"More Info", [&] { dlg->menuAction(MySDIWindow::kMoreInfo)->trigger(); }, "sleep 1\nexit 4", true,
       "The program that opens it (xdg-open) failed: it ended with status 4."},
      {"F1, a viewer", [&] { QTest::keyClick(dlg.get(), Qt::Key_F1); }, "sleep 1\nexit 0", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    h.env.fakeProgram("xdg-open", c.opener);
    const std::size_t before = h.prompter.boxes().size();
    c.ask();
    EXPECT_EQ(h.prompter.boxes().size(), before);  // no verdict yet: a viewer may be showing it
    (void)QTest::qWaitFor([&] { return h.prompter.boxes().size() > before; },
                          c.box ? kx::test::kSafetyStopMs : 2000);
    ASSERT_EQ(h.prompter.boxes().size(), before + (c.box ? 1 : 0));
    if (c.box) {
      EXPECT_EQ(h.prompter.boxes().back().title, "More Info on KRV Conversion");
      EXPECT_EQ(h.prompter.boxes().back().text,
                "The help document could not be opened:\n" + h.helpDocument + "\n\n" + c.why);
    }
  }
  EXPECT_EQ(h.documents, std::vector<std::string>(3, h.helpDocument));
  win::setDocumentOpener(previous);
}

// F1 waits for the opener's verdict: a failure within the wait gives its box
// at once, naming the opener's status, and F1 pressed again meanwhile (typed
// or posted) is dropped, neither run during the wait nor after it.
TEST(MainDialog, HelpTakesNoKeysWhileItsOpenerRuns) {
  Harness h;
  h.env.writeFile("shipped/Kestrin.pdf", "%PDF");
  h.helpDocument = h.path("shipped/Kestrin.pdf").string();
  h.programsOpener = true;
  // An opener that fails once the test lets it go; its verdict is waited
  // for as long as it runs.
  HeldProgram xdgOpen(h.env, "xdg-open", "exit 3");
  win::XdgDocumentOpener opener(kSafetyStop);
  win::DocumentOpener* previous = win::setDocumentOpener(&opener);
  auto dlg = h.dialog();
  dlg->show();
  dlg->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(dlg.get()));
  bool pressed = false;
  xdgOpen.whenStarted(dlg.get(), [&] {
    pressed = h.prompter.boxes().empty();
    QTest::keyClick(dlg.get(), Qt::Key_F1);
    QCoreApplication::postEvent(dlg.get(), new QKeyEvent(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier));
    QCoreApplication::postEvent(dlg.get(), new QKeyEvent(QEvent::KeyRelease, Qt::Key_F1, Qt::NoModifier));
    xdgOpen.release();
  });
  QTest::keyClick(dlg.get(), Qt::Key_F1);
  QTest::qWait(500);  // whatever was held back would come now
  win::setDocumentOpener(previous);
  EXPECT_TRUE(pressed) << (xdgOpen.starts() == 0 ? safetyStopped("the opener did not mark its start")
                                                 : std::string("the box came before F1 was pressed again"));
  EXPECT_EQ(xdgOpen.starts(), 1);
  EXPECT_EQ(h.documents.size(), 1u);
  ASSERT_EQ(h.prompter.boxes().size(), 1u);
  EXPECT_EQ(h.prompter.boxes()[0].text, "The help document could not be opened:\n" + h.helpDocument +
                                            "\n\nThe program that opens it (xdg-open) failed: it ended with "
                                            "status 3.");
}

// What the help document says of the target's name is what the program
// does: a file in another case than typed is taken, several are refused.
TEST(MainDialog, TheHelpDocumentSaysWhichFileATargetInAnotherCaseIs) {
  const std::string help =
      TempEnv::readFile(std::filesystem::path(KX_SOURCE_DIR) / "convert" / "help" / "kestrin_help.html");
  std::string flat;
  for (char c : help) {
    if (c == '\n') c = ' ';
    if (c != ' ' || flat.empty() || flat.back() != ' ') flat += c;
  }
  EXPECT_THAT(flat, Not(HasSubstr("The file is created with the name exactly as you typed it")));
  EXPECT_THAT(flat, AllOf(HasSubstr("one file of that name in another case does"),
                          HasSubstr("that file is the target and counts as existing"),
                          HasSubstr("the target is refused as ambiguous")));
}

// The dialog closed, which ends the program, while F1 or More Info waits for
// the opener's verdict (within the wait, or still to come when it ends): the
// dialog ends as its Exit button ends it once the wait is over.
TEST(MainDialog, ClosedWhileHelpWaitsTheDialogEnds) {
  Harness h;
  h.env.writeFile("shipped/Kestrin.pdf", "%PDF");
  h.helpDocument = h.path("shipped/Kestrin.pdf").string();
  h.programsOpener = true;
  // An opener that fails once the test lets it go.
  HeldProgram xdgOpen(h.env, "xdg-open", "exit 3");
  struct Case {
    const char* how;
    std::function<void(MySDIWindow&)> ask;
    bool withinTheWait;  // the verdict comes within the wait, else only after it
  };
  const Case cases[] = {
      {"F1", [](MySDIWindow& d) { QTest::keyClick(&d, Qt::Key_F1); }, true},
      {"More Info", [](MySDIWindow& d) { d.menuAction(MySDIWindow::kMoreInfo)->trigger(); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    xdgOpen.hold();
    // Waited for as long as the opener runs, or until the dialog was closed:
    // the opener, held, gives its verdict only after such a wait.
    bool closed = false;
    win::XdgDocumentOpener waitingOn{std::chrono::milliseconds(kSafetyStop)};
    VerdictToCome waitingUntilClosed([&] { return closed; });
    win::DocumentOpener* previous = win::setDocumentOpener(
        c.withinTheWait ? static_cast<win::DocumentOpener*>(&waitingOn) : &waitingUntilClosed);
    h.documents.clear();
    auto dlg = h.dialog();
    QTimer::singleShot(0, dlg.get(), [&] {
      ASSERT_TRUE(QTest::qWaitForWindowActive(dlg.get()));
      xdgOpen.whenStarted(dlg.get(), [&] {
        dlg->close();
        closed = true;
        if (c.withinTheWait) xdgOpen.release();
      });
      c.ask(*dlg);
    });
    EXPECT_EQ(dlg->exec(), QDialog::Accepted);
    EXPECT_TRUE(closed) << "the dialog ended before the opener started";
    EXPECT_FALSE(waitingUntilClosed.safetyStopped()) << safetyStopped("the dialog was not closed");
    // Within the wait, the opener gave its verdict before the dialog ended;
    // else it gives it only now.
    EXPECT_EQ(xdgOpen.ends(), c.withinTheWait ? 1 : 0);
    xdgOpen.release();
    QDeadlineTimer stop(kSafetyStop);
    while (xdgOpen.ends() == 0 && !stop.hasExpired()) QTest::qWait(10);
    EXPECT_EQ(xdgOpen.ends(), 1) << safetyStopped("the opener did not end");
    QTest::qWait(1000);  // the verdict to come, should anything take it, is told meanwhile
    win::setDocumentOpener(previous);
    EXPECT_EQ(xdgOpen.starts(), 1);
    EXPECT_FALSE(dlg->isVisible());
    EXPECT_EQ(h.documents, std::vector<std::string>{h.helpDocument});
  }
}

}  // namespace
}  // namespace kx::test
