/*
 * Tests the option box at two levels: first the pure function optionBoxLayout, checked against a
 * table of expected coordinates, then real dialogs that are shown modally and answered by code
 * that runs once they are up. runBox and pressLater schedule that code on a zero-delay timer
 * before the blocking call, so it fires inside the modal loop and ends it with a click, a key or a
 * close. The dialog tests share the OptionBoxDialog fixture, which creates the application and
 * records the beeps played. The last two tests install a QtPrompter as the prompt service and put
 * the previous one back at their end.
 */
#include "common/option_box.h"

#include <gtest/gtest.h>

#include <QFocusEvent>
#include <QLabel>
#include <QMessageBox>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>

#include "common/better_controls.h"
#include "common/qt_prompter.h"
#include "ui_test_support.h"

namespace kx {
namespace {

// One row of expected layout: buttonX holds the x of buttons 1 to 3, and buttonY is the one y that
// all three must share.
struct LayoutCase {
  const char* name;
  bool hasOption2;
  // The third option's text, or std::nullopt when no third option is given.
  std::optional<std::string> option3;
  // Extra height asked of the layout; the test expects a negative value to act as zero
  // (std::max(0, ...) below).
  int extraHeight;
  std::array<int, 3> buttonX;
  int buttonY;
  bool secondShown;
  bool logoShown;
  int logoX;
  int height;
};

// gtest finds this overload by argument-dependent lookup, so a failing case is printed by its name
// rather than as raw bytes.
void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.name; }

class OptionBoxLayoutCases : public testing::TestWithParam<LayoutCase> {};

// Besides the table's values, two values are derived from the extra height: with 20 the question
// is 43+20=63 high and the logo sits at y 56+20=76, while with -8 both stay at 43 and 56.
TEST_P(OptionBoxLayoutCases, PlacesButtonsAndLogo) {
  const LayoutCase c = GetParam();
  const OptionBoxLayout l = optionBoxLayout(c.hasOption2, c.option3, c.extraHeight);
  EXPECT_EQ(l.buttons[0].x, c.buttonX[0]);
  EXPECT_EQ(l.buttons[1].x, c.buttonX[1]);
  EXPECT_EQ(l.buttons[2].x, c.buttonX[2]);
  for (const auto& b : l.buttons) EXPECT_EQ(b.y, c.buttonY);
  EXPECT_EQ(l.secondButtonShown, c.secondShown);
  EXPECT_EQ(l.logoShown, c.logoShown);
  EXPECT_EQ(l.logo.x, c.logoX);
  EXPECT_EQ(l.height, c.height);
  EXPECT_EQ(l.question.h, 43 + std::max(0, c.extraHeight));
  EXPECT_EQ(l.logo.y, 56 + std::max(0, c.extraHeight));
  EXPECT_EQ(l.questionIcon, (OptionBoxLayout::Rect{4, 14, 27, 25}));  // never moves
}

// A third option that is missing or is a plain cancel word in any case (Cancel, CANCEL, Annuler,
// cancelar) keeps the logo row {37, 92, 205}. A real third option such as Override gives {52, 108,
// 166} and hides the logo, and "&Cancel" counts as a real option here. The last lambda names each
// instance after its case.
INSTANTIATE_TEST_SUITE_P(
    Cases, OptionBoxLayoutCases,
    testing::Values(
        // Three real choices: markers, no logo.
        LayoutCase{"ReplaceCancelOverride", true, "Override", 0, {52, 108, 166}, 59, true, false, 162, 77},
        LayoutCase{
            "AmpersandCancelIsNoCancelWord", true, "&Cancel", 0, {52, 108, 166}, 59, true, false, 162, 77},
        // The third button stays a cancel: designed row with the logo.
        LayoutCase{"NoThirdOption", true, std::nullopt, 0, {37, 92, 205}, 59, true, true, 162, 77},
        LayoutCase{"Cancel", true, "Cancel", 0, {37, 92, 205}, 59, true, true, 162, 77},
        LayoutCase{"CANCEL", true, "CANCEL", 0, {37, 92, 205}, 59, true, true, 162, 77},
        LayoutCase{"Annuler", true, "Annuler", 0, {37, 92, 205}, 59, true, true, 162, 77},
        LayoutCase{"cancelar", true, "cancelar", 0, {37, 92, 205}, 59, true, true, 162, 77},
        // No second option: centred logo, first and third at their distances.
        LayoutCase{"NoSecondOption", false, std::nullopt, 0, {49, 92, 162}, 59, false, true, 119, 77},
        // Extra height moves the row down; none or negative changes nothing.
        LayoutCase{"ExtraHeight", true, std::nullopt, 20, {37, 92, 205}, 79, true, true, 162, 97},
        LayoutCase{"ZeroExtraHeight", true, "Override", 0, {52, 108, 166}, 59, true, false, 162, 77},
        LayoutCase{"NegativeExtraHeight", true, std::nullopt, -8, {37, 92, 205}, 59, true, true, 162, 77}),
    [](const auto& info) { return std::string(info.param.name); });

// An owner with nothing added, used below to show that a status report to an owner without
// UpdateStatus is dropped.
struct PlainOwner : Owner {};

// Runs the box and presses what `act` presses once it is up.
int runBox(OptionBox& box, std::function<void(OptionBox&)> act) {
  // With zero delay the call runs only once the event loop turns, which is inside Show's modal
  // loop. The box is the timer's context, so the call is dropped if the box is gone first.
  // Capturing the box by reference is sound because Show blocks until the box is answered.
  QTimer::singleShot(0, &box, [&box, act] { act(box); });
  // Blocks until a button, Escape or the close box ends the dialog, then returns the answer.
  return box.Show().Result();
}

class OptionBoxDialog : public testing::Test {
 protected:
  // Makes sure an application object exists before any widget is built.
  void SetUp() override { test::app(); }
  // Records the sounds played, so a test can check that showing a box beeps.
  test::SoundRecorder sounds;
};

TEST_F(OptionBoxDialog, ButtonsCarryTheOptionsAndGiveTheirNumber) {
  // Each option is a text and an optional tooltip; the second and third may be std::nullopt.
  OptionBox box(nullptr, nullptr, "Target database exists", "What do you want to do?", {"Replace", {}},
                OptionChoice{"Cancel", {}},
                OptionChoice{"Override", "Convert data into the existing target"});
  EXPECT_EQ(box.windowTitle(), "Target database exists");
  EXPECT_EQ(box.question().text(), "What do you want to do?");
  EXPECT_EQ(box.button(1).text(), "Replace");
  EXPECT_EQ(box.button(2).text(), "Cancel");
  EXPECT_EQ(box.button(3).text(), "Override");
  EXPECT_EQ(box.button(3).toolTip(), "Convert data into the existing target");
  // Three real options hide the logo, as in the ReplaceCancelOverride layout case.
  EXPECT_FALSE(box.logo().isVisibleTo(&box));
  // A text option keeps the designed label.
  EXPECT_EQ(box.button(1).hyperLabel()->caption, "Option 1");

  // A button answers with its number, 2 here, even when its text is Cancel; only Escape or the
  // close box give kOptionCancelled.
  EXPECT_EQ(runBox(box, [](OptionBox& b) { b.button(2).click(); }), 2);
  // Showing the box played exactly one sound, the question beep.
  EXPECT_EQ(sounds.beeps(), (std::vector<unsigned>{ui::kBeepQuestion}));
}

// Each way of leaving is tried on a box of its own, and neither of them gives 1.
TEST_F(OptionBoxDialog, EscapeAndTheCloseBoxCancelInsteadOfChoosingTheFirstOption) {
  OptionBox a(nullptr, nullptr, "t", "q", {"Replace", {}}, OptionChoice{"Cancel", {}},
              OptionChoice{"Override", {}});
  EXPECT_EQ(runBox(a, [](OptionBox& b) { QTest::keyClick(&b, Qt::Key_Escape); }), kOptionCancelled);
  OptionBox b(nullptr, nullptr, "t", "q", {"Replace", {}}, OptionChoice{"Cancel", {}},
              OptionChoice{"Override", {}});
  EXPECT_EQ(runBox(b, [](OptionBox& box) { box.close(); }), kOptionCancelled);
}

// Enter presses the button that has the focus (as Space does); the first
// button answers Enter only while no button has the focus.
struct EnterCase {
  const char* name;
  int tabs;      // Tab presses before Enter, from the first button
  bool noFocus;  // the focus is taken off the buttons first
  // The key pressed last: Return, keypad Enter or Space.
  Qt::Key key;
  // The answer the box must give.
  int expected;
};

class OptionBoxEnter : public OptionBoxDialog, public testing::WithParamInterface<EnterCase> {};

// The window is activated and awaited first, so that the focus and the key clicks reach its
// buttons. The wait's result is ignored.
TEST_P(OptionBoxEnter, ActivatesTheFocusedButton) {
  const EnterCase& c = GetParam();
  OptionBox box(nullptr, nullptr, "Conversion Warning!!!", "The target database already exists.",
                {"Replace", {}}, OptionChoice{"Cancel", {}}, OptionChoice{"Override", {}});
  const int result = runBox(box, [&c](OptionBox& b) {
    b.activateWindow();
    (void)QTest::qWaitForWindowActive(&b);
    // Tabs are counted from button 1: one Tab reaches button 2 and two reach button 3.
    b.button(1).setFocus(Qt::OtherFocusReason);
    for (int i = 0; i < c.tabs; ++i) QTest::keyClick(b.focusWidget(), Qt::Key_Tab);
    // Putting the focus on the box itself leaves no button focused.
    if (c.noFocus) b.setFocus(Qt::OtherFocusReason);
    // Keys go to the focused widget, or to the box when nothing has the focus.
    QTest::keyClick(b.focusWidget() ? b.focusWidget() : &b, c.key);
  });
  EXPECT_EQ(result, c.expected);
}

// EnterWithNoButtonFocused tabs to the third button and then removes the focus, and still gets 1.
// This shows that the first button answers Enter by default rather than because it held the focus
// last.
INSTANTIATE_TEST_SUITE_P(Keys, OptionBoxEnter,
                         testing::Values(EnterCase{"EnterOnFirst", 0, false, Qt::Key_Return, 1},
                                         EnterCase{"EnterOnSecond", 1, false, Qt::Key_Return, 2},
                                         EnterCase{"KeypadEnterOnSecond", 1, false, Qt::Key_Enter, 2},
                                         EnterCase{"EnterOnThird", 2, false, Qt::Key_Return, 3},
                                         EnterCase{"SpaceOnSecond", 1, false, Qt::Key_Space, 2},
                                         EnterCase{"EnterWithNoButtonFocused", 2, true, Qt::Key_Return, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

// Without a second option, button 2 is hidden and the third shows the box's own "&Cancel" in place
// of the "Ignored" option given. Clicking it still answers 3.
TEST_F(OptionBoxDialog, WithoutSecondOptionTheThirdButtonKeepsCancel) {
  OptionBox box(nullptr, nullptr, "t", "q", {"Append", {}}, std::nullopt, OptionChoice{"Ignored", {}});
  EXPECT_FALSE(box.button(2).isVisibleTo(&box));
  EXPECT_EQ(box.button(3).text(), "&Cancel");
  EXPECT_EQ(box.button(3).toolTip(), "Cancel / Annuler / Cancelar");
  EXPECT_TRUE(box.logo().isVisibleTo(&box));
  EXPECT_EQ(runBox(box, [](OptionBox& b) { b.button(3).click(); }), 3);
}

// When a button gains the focus, its status text goes to the owner: button 1 reports its given
// text, and the cancel button reports its trilingual text.
TEST_F(OptionBoxDialog, StatusReportsReachAnOwnerThatAnswersUpdateStatus) {
  test::StatusRecorder owner;
  OptionBox box(&owner, nullptr, "t", "q", {"Override", "Convert data into the existing target database"},
                OptionChoice{"Overwrite", {}}, std::nullopt);
  // One FocusIn event is reused for every send.
  QFocusEvent in(QEvent::FocusIn, Qt::TabFocusReason);
  QCoreApplication::sendEvent(&box.button(1), &in);
  QCoreApplication::sendEvent(&box.button(3), &in);
  // ASSERT stops the test here, so the two indexings below stay in range.
  ASSERT_EQ(owner.items.size(), 2u);
  EXPECT_EQ(statusText(owner.items[0]), "Convert data into the existing target database");
  EXPECT_EQ(statusText(owner.items[1]), "Cancel / Annuler / Cancelar");

  PlainOwner plain;  // no UpdateStatus: the report is dropped
  OptionBox quiet(&plain, nullptr, "t", "q", {"A", "status"}, std::nullopt, std::nullopt);
  // The test passes as long as the send completes without throwing.
  EXPECT_NO_THROW(QCoreApplication::sendEvent(&quiet.button(1), &in));
}

// With 40 extra units the dialog grows and the button row moves down by the same amount. The
// distance from the buttons to the bottom edge stays the same, and the question stays where it is.
TEST_F(OptionBoxDialog, ExtraHeightGrowsTheDialogAndMovesTheRowDown) {
  OptionBox plain(nullptr, nullptr, "t", "q", {"A", {}}, OptionChoice{"B", {}}, std::nullopt, 0);
  OptionBox taller(nullptr, nullptr, "t", "q", {"A", {}}, OptionChoice{"B", {}}, std::nullopt, 40);
  EXPECT_GT(taller.height(), plain.height());
  EXPECT_GT(taller.button(1).y(), plain.button(1).y());
  EXPECT_EQ(taller.height() - taller.button(1).y(), plain.height() - plain.button(1).y());
  EXPECT_EQ(taller.question().y(), plain.question().y());
}

// Removes every whitespace character, so a question whose line breaks were changed by wrapping
// still compares equal to the text given.
std::string withoutBlanks(QString text) {
  text.remove(QRegularExpression("\\s"));
  return text.toStdString();
}

// The question shows whole inside the box and above its buttons: its text,
// wrapped at the question's width in the question's font, fits the
// question's place. A question that fits the designed box keeps it; a longer
// one (a path wider than a line among them) makes the box taller, and
// nothing of it is lost.
TEST_F(OptionBoxDialog, TheQuestionShowsWholeAboveTheButtons) {
  // Builds a question that holds the folder twice, once in the file path and once in the lock
  // path, so a long folder lengthens it twice.
  auto waitQuestion = [](const std::string& folder) {
    return "The workbook cannot be written yet: " + folder + "/book.xls is being written by another export " +
           "(process 4321), which holds its lock " + folder +
           "/.book.xls.lock.\n\nWait until that export is done, or cancel this export?";
  };
  struct Case {
    const char* name;
    std::string text;
    bool designedSize;
  };
  // Only "short" is expected to keep the designed height. The 35-character folder, the
  // 150-character folder and the twelve leading newlines each make the box taller.
  const Case cases[] = {
      {"short", "Wait until that export is done, or cancel this export?", true},
      {"a folder of 35 characters", waitQuestion("/home/ann/" + std::string(35, 'f')), false},
      {"a folder wider than a line", waitQuestion("/home/ann/" + std::string(150, 'g')), false},
      {"many lines", std::string(12, '\n') + "Wait until that export is done, or cancel this export?", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OptionBox box(nullptr, nullptr, "Sat list Export to MS-Excel", c.text, {"Wait", {}},
                  OptionChoice{"Cancel Export", {}}, std::nullopt);
    // The box is shown and its events processed, so the geometry below is the one actually laid
    // out.
    box.show();
    QApplication::processEvents();
    const QLabel& question = box.question();
    const QRect room = question.contentsRect();
    // Measures the text wrapped at the label's content width, with 1 << 20 (1048576) as an
    // effectively unlimited height. The result is then shifted by the label's position into box
    // coordinates.
    const QRect text = QFontMetrics(question.font())
                           .boundingRect(QRect(room.topLeft(), QSize(room.width(), 1 << 20)),
                                         Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, question.text())
                           .translated(question.pos());
    EXPECT_TRUE(question.geometry().contains(text))
        << "text " << text.width() << "x" << text.height() << " in a question of " << question.width() << "x"
        << question.height();
    EXPECT_TRUE(box.rect().contains(text));
    // Only visible buttons count: in a two-option box the third button may be hidden.
    for (int n = 1; n <= 3; ++n) {
      if (box.button(n).isVisibleTo(&box)) {
        EXPECT_LT(text.bottom(), box.button(n).y()) << "button " << n;
      }
    }
    EXPECT_EQ(withoutBlanks(question.text()), withoutBlanks(QString::fromStdString(c.text)));
    // 77 is the designed height, the same as the no-extra-height rows of the layout table.
    EXPECT_EQ(box.layoutUnits().height == 77, c.designedSize) << box.layoutUnits().height;
  }
}

TEST_F(OptionBoxDialog, QtPrompterAsksWithRealBoxes) {
  QtPrompter qt;
  // setPrompts returns the service it replaces; that service is put back at the end of the test.
  PromptService* previous = setPrompts(&qt);
  auto pressLater = [](std::function<void(QWidget*)> press) {
    // The press reads activeModalWidget when the timer fires, which is after the prompt call below
    // has opened its box.
    QTimer::singleShot(0, [press] { press(QApplication::activeModalWidget()); });
  };

  // yesNoBox and okCancelBox appear as QMessageBox, so their standard buttons are found by role.
  pressLater([](QWidget* w) { qobject_cast<QMessageBox*>(w)->button(QMessageBox::No)->click(); });
  EXPECT_EQ(yesNoBox("Question", "Go on?"), kAnswerNo);
  pressLater([](QWidget* w) { qobject_cast<QMessageBox*>(w)->button(QMessageBox::Yes)->click(); });
  EXPECT_EQ(yesNoBox("Question", "Go on?"), kAnswerYes);
  pressLater([](QWidget* w) { qobject_cast<QMessageBox*>(w)->button(QMessageBox::Cancel)->click(); });
  EXPECT_EQ(okCancelBox("Question", "Go on?"), kAnswerCancel);
  pressLater([](QWidget* w) { QTest::keyClick(w, Qt::Key_Escape); });
  // optionBox with three options opens an OptionBox; Escape answers kOptionCancelled.
  EXPECT_EQ(optionBox("Target", "Exists.", {"Replace", "Cancel", "Override"}), kOptionCancelled);
  // static_cast relies on the modal widget being the OptionBox that optionBox opened.
  pressLater([](QWidget* w) { static_cast<OptionBox*>(w)->button(3).click(); });
  EXPECT_EQ(optionBox("Target", "Exists.", {"Replace", "Cancel", "Override"}), 3);

  setPrompts(previous);
}

// A box keeps its own "&Cancel" beside fewer than three options unless it
// is asked without it: then only the options given show, and Escape still
// answers that nothing was chosen.
TEST_F(OptionBoxDialog, TheBoxShowsItsOwnCancelOnlyWhenItKeepsIt) {
  QtPrompter qt;
  PromptService* previous = setPrompts(&qt);
  struct Case {
    std::vector<std::string> options;
    CancelButton cancel;
    std::vector<std::string> shown;
  };
  // With fewer than three options, Kept adds "&Cancel" and None shows only the options given. With
  // three options and None, a "Cancel" option is shown as an ordinary option.
  const Case cases[] = {
      {{"Append", "Overwrite"}, CancelButton::Kept, {"Append", "Overwrite", "&Cancel"}},
      {{"Wait", "Cancel Export"}, CancelButton::None, {"Wait", "Cancel Export"}},
      {{"Go on"}, CancelButton::Kept, {"Go on", "&Cancel"}},
      {{"Go on"}, CancelButton::None, {"Go on"}},
      {{"Replace", "Cancel", "Override"}, CancelButton::None, {"Replace", "Cancel", "Override"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options.front() + (c.cancel == CancelButton::Kept ? ", cancel kept" : ", no cancel"));
    // Each case runs twice: pressing button 1 must give 1, and Escape must give kOptionCancelled
    // even when no cancel button is shown.
    for (const bool escape : {false, true}) {
      std::vector<std::string> shown;
      QTimer::singleShot(0, [&] {
        auto* box = static_cast<OptionBox*>(QApplication::activeModalWidget());
        // The visible button texts are recorded before any press, because the box is gone once it
        // answers.
        for (int n = 1; n <= 3; ++n)
          if (box->button(n).isVisible()) shown.push_back(box->button(n).text().toStdString());
        if (escape) {
          QTest::keyClick(box, Qt::Key_Escape);
        } else {
          box->button(1).click();
        }
      });
      EXPECT_EQ(optionBox("Export", "Which?", c.options, {}, 0, nullptr, c.cancel),
                escape ? kOptionCancelled : 1);
      EXPECT_EQ(shown, c.shown);
    }
  }
  setPrompts(previous);
}

}  // namespace
}  // namespace kx
