// The main dialog: its fields and status help, and the source and target
// checks, driven offscreen with scripted answers.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <fstream>
#include <functional>
#include <optional>

#include "harness.h"
#include "kx/safety_stop.h"
#include "kx/text.h"
#include "kx/text_fit.h"

namespace kx::test {
namespace {

QLineEdit* field(MySDIWindow& dlg, const char* name) { return dlg.findChild<QLineEdit*>(name); }
QPushButton* button(MySDIWindow& dlg, const char* name) { return dlg.findChild<QPushButton*>(name); }
QLabel* label(MySDIWindow& dlg, const char* name) { return dlg.findChild<QLabel*>(name); }

// Types a text into a field and leaves it, as the Tab key does.
void typeAndLeave(MySDIWindow& dlg, const char* name, const std::string& text) {
  // setText alone runs no check. The FocusOut with TabFocusReason is what makes the dialog check
  // the field, and it works without the window being shown or focused.
  auto* edit = field(dlg, name);
  edit->setText(QString::fromStdString(text));
  QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
  QCoreApplication::sendEvent(edit, &out);
}

TEST(MainDialog, OpensInSourceEntryWithItsControls) {
  Harness h;
  auto dlg = h.dialog();
  EXPECT_EQ(dlg->windowTitle(), "KRV Conversion Utility");
  EXPECT_TRUE(dlg->windowFlags() & Qt::FramelessWindowHint);
  EXPECT_EQ(label(*dlg, "TitleText")->text(), "KRV (v6 -> v7) Database Conversion Utility");
  EXPECT_EQ(label(*dlg, "FixedText1")->text(), "Source database:");
  EXPECT_EQ(label(*dlg, "FixedText2")->text(), "Target database:");
  EXPECT_EQ(dlg->message(), "\nPlease enter the database to be converted and hit the 'Tab' key");
  EXPECT_FALSE(field(*dlg, "SourceSLE")->isReadOnly());
  EXPECT_TRUE(field(*dlg, "TargetSLE")->isReadOnly());
  EXPECT_FALSE(button(*dlg, "ConvertBtn")->isEnabled());
  EXPECT_EQ(button(*dlg, "ConvertBtn")->toolTip(), "Begin conversion");
  EXPECT_FALSE(label(*dlg, "SrcErrTxt")->isVisibleTo(dlg.get()));
  EXPECT_FALSE(dlg->findChild<QWidget*>("ProgressBar1")->isVisibleTo(dlg.get()));
  EXPECT_FALSE(dlg->menuAction(MySDIWindow::kConvertFull)->isEnabled());
  EXPECT_FALSE(dlg->menuAction(MySDIWindow::kCopyDeleteTables)->isEnabled());
  // Both data sources are defined when the dialog opens, the source read-only.
  ASSERT_EQ(h.databases.added, (std::vector<std::string>{"KRV-UPD-FROM", "KRV-UPD-TO"}));
  // std::map::operator[] inserts an empty spec for an unknown name; the assertion above makes sure
  // both names exist.
  EXPECT_TRUE(h.databases.sources["KRV-UPD-FROM"].readOnly);
  EXPECT_FALSE(h.databases.sources["KRV-UPD-TO"].readOnly);
  EXPECT_EQ(h.databases.sources["KRV-UPD-TO"].description, "Telvaris access to download databases");
  EXPECT_EQ(h.databases.sources["KRV-UPD-TO"].maxBufferSize, "1024");
}

TEST(MainDialog, StatusLineShowsTheHelpOfControlsAndMenuItems) {
  Harness h;
  auto dlg = h.dialog();
  QFocusEvent in(QEvent::FocusIn);
  QCoreApplication::sendEvent(button(*dlg, "ExitBtn"), &in);
  EXPECT_EQ(dlg->statusLine(), "Exit the KRV Database Conversion Utility");

  // Emitting hovered directly stands in for moving the mouse over the item.
  emit dlg->contextMenu()->hovered(dlg->menuAction(MySDIWindow::kConstructSql));
  EXPECT_EQ(dlg->statusLine(), "Construct an SQL statement with which to limit the data scope ");
  emit dlg->contextMenu()->hovered(dlg->menuAction(MySDIWindow::kShowDetails));
  EXPECT_EQ(dlg->statusLine(), "");  // an item without description empties the line

  // After a reset the status line holds a single space, not an empty string.
  dlg->ResetEverything();
  EXPECT_EQ(dlg->statusLine(), " ");
}

TEST(MainDialog, SettingsOfTheUtilitySection) {
  struct Case {
    const char* settings;
    int showHow;
    bool deleteTables;
  };
  // Each settings text is appended to kx_soft.ini. With no section, the show mode is 0;
  // NonModalShowHow=-1 gives 2 and 1 gives 1; IncludeDeleteTables=Yes turns the delete-tables
  // command on.
  for (const auto& c : {Case{"", 0, false}, Case{"[Kestrin627]\nNonModalShowHow=-1\n", 2, false},
                        Case{"[Kestrin627]\nNonModalShowHow=1\nIncludeDeleteTables=Yes\n", 1, true}}) {
    Harness h(c.settings);
    auto dlg = h.dialog();
    EXPECT_EQ(dlg->nNonModalShowHow(), c.showHow) << c.settings;
    EXPECT_EQ(dlg->DoingDeleteTables(), c.deleteTables) << c.settings;
    // With false as the first argument the conversion commands are enabled, and the delete-tables
    // item follows the second argument.
    dlg->ProtectMenuItems(false, dlg->DoingDeleteTables());
    EXPECT_TRUE(dlg->menuAction(MySDIWindow::kConvertFull)->isEnabled());
    EXPECT_EQ(dlg->menuAction(MySDIWindow::kCopyDeleteTables)->isEnabled(), c.deleteTables) << c.settings;
  }
}

TEST(MainDialog, OwnerProtocolAndDetails) {
  Harness h;
  auto dlg = h.dialog();
  EXPECT_EQ(dlg->Mnemonic(), "Kestrin");
  EXPECT_EQ(dlg->ShellPrinter(), nullptr);
  EXPECT_FALSE(dlg->DebugTurnedOn());
  dlg->DebugToggle();
  EXPECT_TRUE(dlg->DebugOn());
  EXPECT_TRUE(dlg->menuAction(MySDIWindow::kDebugTrace)->isChecked());
  EXPECT_NE(answers<WakeUpRole>(static_cast<Owner*>(dlg.get())), nullptr);

  // With no names given, both database lines stay empty and the condition reads "none specified".
  dlg->ShowDetails();
  ASSERT_EQ(h.prompter.boxes().size(), 1u);
  EXPECT_EQ(h.prompter.boxes()[0].title, "KRV Conversion Utility v7.0");
  EXPECT_EQ(h.prompter.boxes()[0].text, "Source database : \nTarget database : \n\nSQL : none specified");
}

TEST(MainDialog, HelpOpensTheFirstDocumentThatExists) {
  Harness h;
  auto dlg = h.dialog();
  // Kestrin.doc is written under kx, the RootDir the Harness sets, and the second ShowInfo picks
  // it over the .wri name handed on the first time.
  dlg->ShowInfo();  // none exists: the ".wri" name is handed on all the same
  h.env.writeFile("kx/Kestrin.doc", "help");
  dlg->ShowInfo();
  ASSERT_EQ(h.documents.size(), 2u);
  EXPECT_EQ(std::filesystem::path(h.documents[0]).filename(), "Kestrin.wri");
  EXPECT_EQ(std::filesystem::path(h.documents[1]).filename(), "Kestrin.doc");
}

// F1 and More Info open the installation's document, else the one shipped
// with the program, and say so when nothing can be opened.
TEST(MainDialog, HelpFallsBackToTheShippedDocumentAndSaysWhenItCannotOpen) {
  Harness h;
  h.env.writeFile("shipped/Kestrin.pdf", "%PDF");
  h.helpDocument = h.path("shipped/Kestrin.pdf").string();
  auto dlg = h.dialog();
  dlg->show();
  dlg->activateWindow();
  // The window must be active, or the F1 key click reaches nothing.
  ASSERT_TRUE(QTest::qWaitForWindowActive(dlg.get()));
  QTest::keyClick(dlg.get(), Qt::Key_F1);
  ASSERT_EQ(h.documents.size(), 1u);
  EXPECT_EQ(h.documents[0], h.helpDocument);
  EXPECT_TRUE(h.prompter.boxes().empty());

  // openFails makes the harness opener report failure, which produces the box; the opener's
  // message then names xdg-open.
  h.openFails = true;  // no program to show it
  dlg->menuAction(MySDIWindow::kMoreInfo)->trigger();
  ASSERT_EQ(h.prompter.boxes().size(), 1u);
  EXPECT_EQ(h.prompter.boxes()[0].title, "More Info on KRV Conversion");
  EXPECT_EQ(h.prompter.boxes()[0].text, "The help document could not be opened:\n" + h.helpDocument +
                                            "\n\nNo program to show it is installed (xdg-open).");
}

// The help document ships with the program and was written for it.
TEST(MainDialog, TheHelpDocumentShipsWithTheProgram) {
  // KX_BINARY_DIR comes from the build. A file over 2000 bytes that starts with the PDF header
  // separates a real document from a placeholder.
  const std::filesystem::path pdf = std::filesystem::path(KX_BINARY_DIR) / "convert" / "Kestrin.pdf";
  ASSERT_TRUE(std::filesystem::is_regular_file(pdf));
  EXPECT_GT(std::filesystem::file_size(pdf), 2000u);
  EXPECT_EQ(TempEnv::readFile(pdf).substr(0, 4), "%PDF");
}

TEST(MainDialog, DraggingStopsAtTheScreenEdgesAndCenterBringsItBack) {
  Harness h;
  auto dlg = h.dialog();
  dlg->show();
  const QRect screen = dlg->screen()->geometry();
  const auto drag = [&](QPoint from, QPoint to) {
    // Each press is at local (5, 5) with the global position from; the move carries NoButton as
    // its button and LeftButton among the held buttons, as a real drag does.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(from), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(dlg.get(), &press);
    QMouseEvent move(QEvent::MouseMove, QPointF(5, 5), QPointF(to), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(dlg.get(), &move);
  };
  dlg->move(100, 100);
  // The window moves by the pointer's offset: (230 - 200, 210 - 200) added to (100, 100) gives
  // (130, 110).
  drag({200, 200}, {230, 210});
  EXPECT_EQ(dlg->pos(), QPoint(130, 110));
  // A drag far past the bottom right stops with the window's edges on the screen's edges. The
  // expected values use the screen's width and height, so they assume a screen whose origin is at
  // (0, 0).
  drag({0, 0}, {20000, 20000});
  EXPECT_EQ(dlg->pos(), QPoint(screen.width() - dlg->width(), screen.height() - dlg->height()));
  drag({20000, 20000}, {-20000, -20000});
  EXPECT_EQ(dlg->pos(), QPoint(0, 0));

  dlg->menuAction(MySDIWindow::kCenterWindow)->trigger();
  // Centering places the window at half the free space on each axis.
  EXPECT_EQ(dlg->pos(), QPoint((screen.width() - dlg->width()) / 2, (screen.height() - dlg->height()) / 2));
  EXPECT_EQ(dlg->menuAction(MySDIWindow::kCenterWindow)->text(), "Center window\tF8");
}

// Exit always exits: a half-typed source is not checked on the way out,
// whether Exit is clicked, pressed by its mnemonic or reached with the keys.
TEST(MainDialog, ExitExitsWithAHalfTypedSource) {
  struct Case {
    const char* name;
    std::function<void(MySDIWindow&)> exit;
  };
  const Case cases[] = {
      {"click", [](MySDIWindow& d) { QTest::mouseClick(button(d, "ExitBtn"), Qt::LeftButton); }},
      {"Alt+X", [](MySDIWindow& d) { QTest::keyClick(&d, Qt::Key_X, Qt::AltModifier); }},
      {"Escape", [](MySDIWindow& d) { QTest::keyClick(field(d, "SourceSLE"), Qt::Key_Escape); }},
  };
  // A fresh Harness and dialog for each road, so boxes and results from one case never reach the
  // next.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Harness h;
    auto dlg = h.dialog();
    dlg->show();
    dlg->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(dlg.get()));
    field(*dlg, "SourceSLE")->setFocus();
    // The half-typed path sits in the field without a focus-out, so nothing has checked it yet.
    QTest::keyClicks(field(*dlg, "SourceSLE"), "/home/us");
    c.exit(*dlg);
    // Closing may finish only after events are processed, so the test polls for up to the safety
    // stop.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dlg->isVisible(); }, kSafetyStopMs))
        << safetyStopped("the dialog did not close");
    EXPECT_EQ(dlg->result(), QDialog::Accepted);
    // The streamed title is evaluated only when the expectation fails, that is when at least one
    // box exists.
    EXPECT_TRUE(h.prompter.boxes().empty()) << h.prompter.boxes().front().title;
  }
}

// Accepted paths are shown in read-only fields: readable and selectable,
// never greyed out, and showing the start of a long path.
TEST(MainDialog, AcceptedPathsAreReadOnlyNotDisabled) {
  Harness h;
  auto dlg = h.dialog();
  makeKrvDatabase(h.path("old.mdb"), 6);
  typeAndLeave(*dlg, "SourceSLE", h.path("old.mdb").string());
  auto* source = field(*dlg, "SourceSLE");
  EXPECT_TRUE(source->isEnabled());
  EXPECT_TRUE(source->isReadOnly());
  // Cursor position 0 keeps the start of a long path in view.
  EXPECT_EQ(source->cursorPosition(), 0);
  // Compares the active text colour with the dialog's own; a disabled field would use the greyed
  // colour.
  EXPECT_EQ(source->palette().color(QPalette::Active, QPalette::Text),
            dlg->palette().color(QPalette::Active, QPalette::Text));
  // Leaving the read-only field checks nothing again.
  const auto boxes = h.prompter.boxes().size();
  QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
  QCoreApplication::sendEvent(source, &out);
  EXPECT_EQ(h.prompter.boxes().size(), boxes);
  // Accepting the source opens the target field for entry.
  EXPECT_FALSE(field(*dlg, "TargetSLE")->isReadOnly());
}

// The context menu opens from the keyboard: the Menu key and Shift+F10.
TEST(MainDialog, TheMenuOpensFromTheKeyboard) {
  // The same check for the Menu key and for Shift+F10, each on its own Harness.
  for (const QKeyCombination key : {QKeyCombination(Qt::Key_Menu), QKeyCombination(Qt::SHIFT, Qt::Key_F10)}) {
    Harness h;
    auto dlg = h.dialog();
    dlg->show();
    dlg->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(dlg.get()));
    field(*dlg, "SourceSLE")->setFocus();
    QTest::keyClick(field(*dlg, "SourceSLE"), key.key(), key.keyboardModifiers());
    EXPECT_TRUE(dlg->contextMenu()->isVisible());
    // A non-null active action means an item is already selected when the menu opens.
    EXPECT_NE(dlg->contextMenu()->activeAction(), nullptr);
    dlg->contextMenu()->close();
  }
}

// The Menu key in a field: the platform sends the field a context-menu
// request from the keyboard, which opens the program's menu, not the
// field's own.
TEST(MainDialog, TheMenuKeyInAFieldOpensTheProgramsMenu) {
  Harness h;
  auto dlg = h.dialog();
  dlg->show();
  dlg->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(dlg.get()));
  auto* source = field(*dlg, "SourceSLE");
  source->setFocus();
  // Built with the Keyboard reason and the field's centre, in local and in global coordinates, as
  // the platform sends it.
  QContextMenuEvent request(QContextMenuEvent::Keyboard, source->rect().center(),
                            source->mapToGlobal(source->rect().center()));
  QCoreApplication::sendEvent(source, &request);
  EXPECT_TRUE(dlg->contextMenu()->isVisible());
  EXPECT_EQ(QApplication::activePopupWidget(), dlg->contextMenu());
  dlg->contextMenu()->close();
}

// The program's menu asked for from the keyboard opens alike wherever the
// focus is, in a field or on a button: its first item selected, so that
// Enter runs the same command.
TEST(MainDialog, TheMenuFromTheKeyboardOpensAlikeFromAFieldAndFromAButton) {
  Harness h;
  auto dlg = h.dialog();
  dlg->show();
  dlg->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(dlg.get()));
  // A field and two buttons: the menu must open the same way whichever kind of widget has the
  // focus.
  QWidget* const from[] = {field(*dlg, "SourceSLE"), button(*dlg, "ExitBtn"), button(*dlg, "BrowseBtn")};
  for (QWidget* widget : from) {
    ASSERT_NE(widget, nullptr);
    SCOPED_TRACE(widget->objectName().toStdString());
    widget->setFocus();
    QContextMenuEvent request(QContextMenuEvent::Keyboard, widget->rect().center(),
                              widget->mapToGlobal(widget->rect().center()));
    QCoreApplication::sendEvent(widget, &request);
    ASSERT_TRUE(dlg->contextMenu()->isVisible());
    // The first item selected means Enter runs the menu's first command.
    EXPECT_EQ(dlg->contextMenu()->activeAction(), dlg->contextMenu()->actions().first());
    dlg->contextMenu()->close();
  }
}

// The program's menu opened from a field that holds a name not yet checked
// opens without a check: the menu takes the focus only while it is open, the
// user has not left the field.
TEST(MainDialog, TheMenuOpensOverAFieldHoldingAnUncheckedName) {
  for (const QKeyCombination key : {QKeyCombination(Qt::Key_Menu), QKeyCombination(Qt::SHIFT, Qt::Key_F10)}) {
    Harness h;
    auto dlg = h.dialog();
    dlg->show();
    dlg->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(dlg.get()));
    auto* source = field(*dlg, "SourceSLE");
    source->setFocus();
    // Typed but never left, so the name has not been checked.
    QTest::keyClicks(source, "missing.mdb");
    QTest::keyClick(source, key.key(), key.keyboardModifiers());
    EXPECT_TRUE(dlg->contextMenu()->isVisible());
    // No box was shown; the streamed title is read only when that fails.
    EXPECT_TRUE(h.titles().empty()) << h.titles().front();
    EXPECT_FALSE(label(*dlg, "SrcErrTxt")->isVisible());
    EXPECT_EQ(source->text(), "missing.mdb");
    dlg->contextMenu()->close();
  }
}

// At source entry the target field is closed: greyed, no focus on a click.
// A refused source's cross goes away when the user empties the field.
TEST(MainDialog, TheClosedTargetFieldIsDisabledAndAnEmptiedFieldLosesItsCross) {
  Harness h;
  auto dlg = h.dialog();
  dlg->show();
  dlg->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(dlg.get()));
  auto* target = field(*dlg, "TargetSLE");
  EXPECT_FALSE(target->isEnabled());
  // A click on a disabled field does not move the focus there.
  QTest::mouseClick(target, Qt::LeftButton);
  EXPECT_NE(QApplication::focusWidget(), target);

  // A missing file is refused, which shows the cross next to the source field.
  typeAndLeave(*dlg, "SourceSLE", h.path("missing.mdb").string());
  auto* source = field(*dlg, "SourceSLE");
  ASSERT_TRUE(label(*dlg, "SrcErrTxt")->isVisibleTo(dlg.get()));
  source->setFocus();
  source->selectAll();
  // Selecting all and pressing Backspace empties the field through editing, the way a user does,
  // and that alone hides the cross.
  QTest::keyClick(source, Qt::Key_Backspace);
  EXPECT_TRUE(source->text().isEmpty());
  EXPECT_FALSE(label(*dlg, "SrcErrTxt")->isVisibleTo(dlg.get()));
}

// A conversion with a long limiting condition: the message area shows what
// fits inside its frame, ending with "...", and the whole in its tool tip.
TEST(MainDialog, ALongConditionStaysInsideTheMessageArea) {
  Harness h;
  // wakeOnStart is false, so StartXfer returns with the run still going and the message stays on
  // screen.
  h.registerV7(false, {true, ""}, false);  // the run goes on while we look
  makeKrvDatabase(h.path("src.mdb"), 6);
  std::string condition = "select * from com_el where adm in (";
  // Sixty quoted values, 'A0' to 'A59', make the condition far longer than the message area can
  // show.
  for (int i = 0; i < 60; ++i) condition += "'A" + std::to_string(i) + "',";
  condition += "'ZZZ') and ntc_id > 1000";
  auto dlg = h.dialog();
  dlg->SetupParams(h.path("src.mdb").string(), h.path("dst.mdb").string(), condition);
  dlg->show();
  dlg->ConvertBtn();
  // message() keeps the full text; only the label shows the shortened form.
  ASSERT_THAT(dlg->message(), ::testing::StartsWith("Now converting: "));
  EXPECT_THAT(dlg->message(), ::testing::EndsWith(condition));
  EXPECT_THAT(textThatDoesNotFit(*dlg), ::testing::IsEmpty());
  auto* area = label(*dlg, "SQLText");
  EXPECT_EQ(area->toolTip().toStdString(), dlg->message());
  // The label ends with U+2026, the ellipsis character, after the part that fits.
  EXPECT_TRUE(area->text().endsWith(QChar(0x2026)));
  EXPECT_TRUE(area->text().startsWith("Now converting: "));
}

// While a conversion runs and after it, the status line does not hold the
// description of a button the run disabled (the focus passing over Exit).
TEST(MainDialog, TheStatusLineDoesNotNameExitDuringOrAfterARun) {
  Harness h;
  h.registerV7(false, {true, ""}, false);
  makeKrvDatabase(h.path("src.mdb"), 6);
  auto dlg = h.dialog();
  dlg->show();
  dlg->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(dlg.get()));
  typeAndLeave(*dlg, "SourceSLE", h.path("src.mdb").string());
  typeAndLeave(*dlg, "TargetSLE", h.path("dst.mdb").string());
  auto* convert = button(*dlg, "ConvertBtn");
  ASSERT_TRUE(convert->isEnabled());
  convert->setFocus();
  // Space on a focused push button presses it, as a key user would.
  QTest::keyClick(convert, Qt::Key_Space);
  EXPECT_EQ(h.windows.starts, 1);
  EXPECT_NE(dlg->statusLine(), "Exit the KRV Database Conversion Utility");
  // The window was registered without wakeOnStart, so the test ends the transfer itself, the way
  // the window would.
  dlg->WakeUp(false);
  // The follow-up runs after WakeUp returns, so the test waits for it, up to the safety stop.
  EXPECT_TRUE(QTest::qWaitFor([&] { return !dlg->isWaitingForFollowUp(); }, kSafetyStopMs))
      << safetyStopped("the follow-up did not happen");
  EXPECT_NE(dlg->statusLine(), "Exit the KRV Database Conversion Utility");
}

// The dialog at its default size, when it opens, with long paths accepted
// and with a refused source: every text fits its control.
TEST(MainDialog, EveryTextFitsItsControl) {
  Harness h;
  auto dlg = h.dialog();
  dlg->show();
  EXPECT_THAT(textThatDoesNotFit(*dlg), ::testing::IsEmpty());

  // A long folder name makes both paths too long for their fields at the default size.
  const std::string folder = "a_rather_long_folder_name_for_the_databases_of_the_year_2026";
  makeKrvDatabase(h.path(folder + "/source_database_v6.mdb"), 6);
  typeAndLeave(*dlg, "SourceSLE", h.path(folder + "/source_database_v6.mdb").string());
  typeAndLeave(*dlg, "TargetSLE", h.path(folder + "/converted_database_v7.mdb").string());
  EXPECT_THAT(textThatDoesNotFit(*dlg), ::testing::IsEmpty());

  // A refused source adds the cross and the refusal text to the layout.
  typeAndLeave(*dlg, "SourceSLE", h.path("missing.mdb").string());
  EXPECT_THAT(textThatDoesNotFit(*dlg), ::testing::IsEmpty());
}

TEST(SourceAndTargetEntry, FieldChecksReportWithCrossMarks) {
  Harness h;
  auto dlg = h.dialog();
  h.env.writeFile("notes.txt", "x");
  makeKrvDatabase(h.path("old.mdb"), 6);

  // A path that does not exist is refused with its own box and the cross beside the field.
  typeAndLeave(*dlg, "SourceSLE", h.path("missing.mdb").string());
  ASSERT_NE(h.box("Source Database Selection Error"), nullptr);
  EXPECT_EQ(h.box("Source Database Selection Error")->text,
            "The file specified as the source database does not exist.");
  EXPECT_TRUE(label(*dlg, "SrcErrTxt")->isVisibleTo(dlg.get()));

  // An existing file without .mdb in its name is refused for its extension.
  typeAndLeave(*dlg, "SourceSLE", h.path("notes.txt").string());
  EXPECT_EQ(
      h.prompter.boxes().back().text,
      "The file specified as the source database MUST be a MS-Access database with an extension of '.mdb'");

  // Upper case is stored lower-cased and ".MDB" passes; the version is not read yet.
  std::filesystem::rename(h.path("old.mdb"), h.path("OLD.MDB"));
  typeAndLeave(*dlg, "SourceSLE", h.path("OLD.MDB").string());
  // Stored lower-cased: a path ending in OLD.MDB is kept ending in old.mdb.
  EXPECT_EQ(dlg->cSourceDB(), text::lower(h.path("old.mdb").string()));
  EXPECT_FALSE(label(*dlg, "SrcErrTxt")->isVisibleTo(dlg.get()));
  EXPECT_FALSE(field(*dlg, "TargetSLE")->isReadOnly());
  EXPECT_EQ(dlg->message(), "Please enter a name for the new version 7.0 database and hit the 'Tab' key");
  // Accepting a source opens no connection; connections come only with Convert.
  EXPECT_EQ(h.databases.openConnections, 0);

  const auto boxesBefore = h.prompter.boxes().size();
  typeAndLeave(*dlg, "TargetSLE", h.path("new.txt").string());
  EXPECT_EQ(h.prompter.boxes().back().title, "Target Database Selection Error");
  EXPECT_EQ(h.prompter.boxes().back().text, "The specified Target file is not a database file.");
  // Exactly one more box, so the refusal was reported once.
  EXPECT_EQ(h.prompter.boxes().size(), boxesBefore + 1);

  typeAndLeave(*dlg, "TargetSLE", h.path("new.mdb.bak").string());  // ".mdb" anywhere will do
  EXPECT_TRUE(button(*dlg, "ConvertBtn")->isEnabled());
  EXPECT_EQ(dlg->message(), "To convert the database click on the <Convert> button");
  EXPECT_TRUE(dlg->menuAction(MySDIWindow::kConvertFull)->isEnabled());
}

TEST(SourceAndTargetEntry, CommandLineValuesAreChecked) {
  Harness h;
  makeKrvDatabase(h.path("a.mdb"), 6);
  {
    auto dlg = h.dialog();
    dlg->SetupParams(h.path("a.mdb").string(), h.path("b.txt").string(), "");
    EXPECT_EQ(h.prompter.boxes().back().title, "Target Database Selection Error");
    // A refused target keeps its lower-cased name with " [not an mdb]" appended.
    EXPECT_EQ(dlg->cTargetDB(), text::lower(h.path("b.txt").string()) + " [not an mdb]");
    EXPECT_TRUE(dlg->XferredTo());
  }
  auto dlg = h.dialog();
  // A.mdb differs in case from the file written as a.mdb, and the source is still accepted.
  dlg->SetupParams(h.path("A.mdb").string(), h.path("b.mdb").string(), "adm='f'");
  EXPECT_EQ(dlg->message(), "To begin conversion click on the <Convert> button");
  // With names from the command line the Exit button reads Cancel.
  EXPECT_EQ(button(*dlg, "ExitBtn")->text(), "Cancel");
  EXPECT_TRUE(button(*dlg, "ConvertBtn")->isEnabled());
  EXPECT_TRUE(field(*dlg, "SourceSLE")->isReadOnly());
  EXPECT_EQ(dlg->cSQL(), "adm='f'");
}

TEST(SourceAndTargetEntry, BrowseChoosesSourceThenTarget) {
  Harness h;
  auto dlg = h.dialog();
  makeKrvDatabase(h.path("data/krv1.mdb"), 6);
  // The prompter's next answer is Ok with this path, which the open-file box returns.
  h.prompter.answer(kAnswerOk, h.path("data/krv1.mdb").string());
  dlg->BrowseBtn();
  ASSERT_EQ(h.prompter.boxes().size(), 1u);
  EXPECT_EQ(h.prompter.boxes()[0].kind, BoxKind::OpenFile);
  EXPECT_EQ(h.prompter.boxes()[0].title, "Select Source KRV Database File");
  EXPECT_EQ(dlg->cSourceDB(), text::lower(h.path("data/krv1.mdb").string()));  // stored lower-cased

  // The second Browse, with a source already accepted, asks for the target in a save-file box.
  h.prompter.answer(kAnswerOk, h.path("data/out.mdb").string());
  dlg->BrowseBtn();
  EXPECT_EQ(h.prompter.boxes()[1].kind, BoxKind::SaveFile);
  EXPECT_EQ(h.prompter.boxes()[1].title, "Select Target KRV Database File");
  EXPECT_EQ(h.prompter.boxes()[1].startFolder, h.path("data").string());  // the source's folder
  EXPECT_EQ(dlg->cTargetDB(), text::lower(h.path("data/out.mdb").string()));
  EXPECT_TRUE(button(*dlg, "ConvertBtn")->isEnabled());
  // Browse is disabled once both names are accepted.
  EXPECT_FALSE(button(*dlg, "BrowseBtn")->isEnabled());
}

// A refused Convert leads back to a usable source entry whichever road gave
// the names, typed and left with Tab or chosen with Browse: a source is given
// again either way, the name still in the target field is checked again when
// the field is left, and the next Convert starts its conversion.
TEST(SourceAndTargetEntry, ARefusedConvertLeadsBackToAUsableSourceEntry) {
  struct Refusal {
    const char* name;
    std::optional<int> version;  // of the refused source; nothing: no version table
    std::vector<int> answers;    // to the version question
  };
  const Refusal refusals[] = {{"version 7 answered No", 7, {kAnswerNo}},
                              {"no KRV database", std::nullopt, {}}};
  // One walk: the names given by one road, refused, then given again.
  const auto walk = [](bool browse, const Refusal& refusal, bool browseAgain) {
    Harness h;
    h.registerV7(false, {true, ""}, false);
    // Sub-version 1 makes the version-7 case a 7.1 database, which asks before it goes on; nullopt
    // gives no version table.
    makeKrvDatabase(h.path("data/refused.mdb"), refusal.version, 1);
    makeKrvDatabase(h.path("data/good.mdb"), 6);
    auto dlg = h.dialog();
    dlg->show();
    dlg->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(dlg.get()));
    auto* source = field(*dlg, "SourceSLE");
    auto* target = field(*dlg, "TargetSLE");
    auto* convert = button(*dlg, "ConvertBtn");
    auto* browseButton = button(*dlg, "BrowseBtn");
    // A name typed and left with Tab, or chosen in Browse's file box.
    const auto give = [&](QLineEdit* into, bool withBrowse, const std::string& path) {
      if (withBrowse) {
        h.prompter.answer(kAnswerOk, path);
        // The same Browse button chooses the source or the target, depending on which entry step
        // the dialog is in.
        QTest::mouseClick(browseButton, Qt::LeftButton);
      } else {
        QTest::keyClicks(into, QString::fromStdString(path));
        QTest::keyClick(into, Qt::Key_Tab);
      }
    };

    give(source, browse, h.path("data/refused.mdb").string());
    // An accepted source moves the focus to the target field, and an accepted target moves it to
    // Convert.
    ASSERT_EQ(QApplication::focusWidget(), target);
    give(target, browse, h.path("data/out.mdb").string());
    ASSERT_EQ(QApplication::focusWidget(), convert);
    // Answers are queued before Convert asks; pending() being 0 afterwards shows every one was
    // used.
    for (const int answer : refusal.answers) h.prompter.answer(answer);
    QTest::keyClick(convert, Qt::Key_Space);
    // The refusal happens before any transfer window is created.
    ASSERT_TRUE(h.windows.created.empty());
    EXPECT_EQ(h.prompter.pending(), 0u);

    // Source entry: the source field open, empty and focused, Browse and
    // Exit usable, the Convert commands off.
    EXPECT_EQ(dlg->message(),
              "Please enter the name of the version 6/6.1 database to be converted and hit the 'Tab' key");
    EXPECT_FALSE(source->isReadOnly());
    EXPECT_TRUE(source->text().isEmpty());
    EXPECT_EQ(QApplication::focusWidget(), source);
    EXPECT_TRUE(browseButton->isEnabled());
    EXPECT_FALSE(convert->isEnabled());
    EXPECT_FALSE(dlg->menuAction(MySDIWindow::kConvertFull)->isEnabled());

    give(source, browseAgain, h.path("data/good.mdb").string());
    EXPECT_EQ(QApplication::focusWidget(), target);
    EXPECT_FALSE(target->isReadOnly());
    // The target field still holds the earlier name, and the Tab below checks it again.
    ASSERT_FALSE(target->text().isEmpty());  // the name given before
    QTest::keyClick(target, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), convert);
    EXPECT_TRUE(convert->isEnabled());
    QTest::keyClick(convert, Qt::Key_Space);
    ASSERT_EQ(h.windows.created.size(), 1u);
    EXPECT_EQ(h.windows.args.at(0).targetPath, h.path("data/out.mdb").string());
    // The source data source now points at the good file, not the refused one.
    EXPECT_EQ(h.databases.sources["KRV-UPD-FROM"].file, h.path("data/good.mdb").string());
  };
  // Two roads for the first names, two refusals and two roads for the second source give eight
  // walks.
  for (const bool browse : {false, true})
    for (const auto& refusal : refusals)
      for (const bool browseAgain : {false, true}) {
        SCOPED_TRACE(std::string(browse ? "Browse" : "typed") + ", " + refusal.name + ", then " +
                     (browseAgain ? "Browse" : "typed"));
        walk(browse, refusal, browseAgain);
      }
}

// A source that is neither an Access nor a SQLite database is refused where
// it is given: typed in, chosen with Browse, or named on the command line.
TEST(SourceAndTargetEntry, AFileThatIsNoDatabaseIsRefusedWhereverItIsGiven) {
  const std::string reason =
      "is not a database file: it is neither an Access database (Jet or ACE) nor a SQLite database.";
  // An Access file of the later format keeps its own extension: the header
  // decides, as for any source.
  for (const char* name : {"notes.mdb", "notes.accdb"}) {
    SCOPED_TRACE(name);
    Harness h;
    // A plain text file, so only its header, not its extension, can refuse it.
    h.env.writeFile(name, "These are notes.\n");
    const std::string notes = h.path(name).string();
    {
      auto dlg = h.dialog();
      typeAndLeave(*dlg, "SourceSLE", notes);
      EXPECT_EQ(h.prompter.boxes().back().title, "Source Database Selection Error");
      EXPECT_EQ(h.prompter.boxes().back().text, notes + " " + reason);
      EXPECT_TRUE(label(*dlg, "SrcErrTxt")->isVisibleTo(dlg.get()));
      EXPECT_TRUE(field(*dlg, "TargetSLE")->isReadOnly());
    }
    {
      auto dlg = h.dialog();
      // Browse's file box returns the notes file as if the user had chosen it.
      h.prompter.answer(kAnswerOk, notes);
      dlg->BrowseBtn();
      EXPECT_EQ(h.prompter.boxes().back().text, notes + " " + reason);
      EXPECT_FALSE(field(*dlg, "SourceSLE")->isReadOnly());
      EXPECT_TRUE(field(*dlg, "TargetSLE")->isReadOnly());
    }
    {
      auto dlg = h.dialog();
      dlg->SetupParams(notes, h.path("out.mdb").string(), "");
      EXPECT_EQ(h.prompter.boxes().back().text, notes + " " + reason);
      EXPECT_FALSE(button(*dlg, "ConvertBtn")->isEnabled());
    }
    // No road opened a connection for the refused file.
    EXPECT_EQ(h.databases.openConnections, 0);
  }
}

// Browse after a source was refused for what the file holds chooses the
// source again, whichever road gave the refused name, without showing the
// refusal once more on the way; the source chosen then is the one converted.
TEST(SourceAndTargetEntry, BrowseAfterARefusedSourceChoosesTheSource) {
  enum class Road { Typed, Browse, CommandLine };
  const auto walk = [](Road road) {
    Harness h;
    h.registerV7(false, {true, ""}, false);
    // writeFile returns the path it wrote, which is used as the refused source name.
    const std::string notes = h.env.writeFile("data/notes.mdb", "These are notes.\n").string();
    makeKrvDatabase(h.path("data/good.mdb"), 6);
    auto dlg = h.dialog();
    dlg->show();
    dlg->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(dlg.get()));
    auto* source = field(*dlg, "SourceSLE");
    auto* browse = button(*dlg, "BrowseBtn");
    switch (road) {
      case Road::Typed:
        source->setFocus();
        QTest::keyClicks(source, QString::fromStdString(notes));
        QTest::keyClick(source, Qt::Key_Tab);
        break;
      case Road::Browse:
        h.prompter.answer(kAnswerOk, notes);
        QTest::mouseClick(browse, Qt::LeftButton);
        break;
      case Road::CommandLine:
        // Command-line names with an empty target and no condition.
        dlg->SetupParams(notes, "", "");
        break;
    }
    ASSERT_FALSE(h.prompter.boxes().empty());
    ASSERT_EQ(h.prompter.boxes().back().title, "Source Database Selection Error");
    ASSERT_TRUE(label(*dlg, "SrcErrTxt")->isVisible());
    // The number of boxes up to the refusal, so that only later boxes are examined.
    const auto refusals = h.prompter.boxes().size();

    h.prompter.answer(kAnswerOk, h.path("data/good.mdb").string());
    QTest::mouseClick(browse, Qt::LeftButton);
    std::vector<std::string> titles;
    // Every box after the refusal; there must be just the file box, with no second refusal.
    for (auto box = h.prompter.boxes().begin() + refusals; box != h.prompter.boxes().end(); ++box)
      titles.push_back(box->title);
    EXPECT_EQ(titles, std::vector<std::string>{"Select Source KRV Database File"});
    EXPECT_EQ(h.prompter.boxes().back().kind, BoxKind::OpenFile);
    EXPECT_EQ(dlg->cSourceDB(), text::lower(h.path("data/good.mdb").string()));
    EXPECT_EQ(source->text().toStdString(), dlg->cSourceDB());
    EXPECT_FALSE(label(*dlg, "SrcErrTxt")->isVisible());
    EXPECT_FALSE(field(*dlg, "TargetSLE")->isReadOnly());

    h.prompter.answer(kAnswerOk, h.path("data/out.mdb").string());
    // With the source accepted, this Browse chooses the target.
    QTest::mouseClick(browse, Qt::LeftButton);
    EXPECT_EQ(h.prompter.boxes().back().title, "Select Target KRV Database File");
    auto* convert = button(*dlg, "ConvertBtn");
    ASSERT_TRUE(convert->isEnabled());
    QTest::mouseClick(convert, Qt::LeftButton);
    ASSERT_EQ(h.windows.created.size(), 1u);
    EXPECT_EQ(h.databases.sources["KRV-UPD-FROM"].file, h.path("data/good.mdb").string());
  };
  const std::pair<Road, const char*> roads[] = {
      {Road::Typed, "typed"}, {Road::Browse, "Browse"}, {Road::CommandLine, "command line"}};
  for (const auto& [road, name] : roads) {
    SCOPED_TRACE(name);
    walk(road);
  }
}

// The version check of Convert, one row per kind of source.
struct VersionCase {
  const char* name;
  // -1 gives a NULL version_no in the file.
  std::optional<int> version;  // nothing: no version table; -1: an empty version
  int sub;
  // When false no file is written, so the source path does not exist.
  bool makeFile;
  std::vector<int> answers;  // to the version question
  const char* lastTitle;
  // An empty text matches any box, since every string starts with the empty string.
  const char* lastText;  // start of the last box's text ("" for no box)
  bool windowCreated;
};

class VersionCheck : public testing::TestWithParam<VersionCase> {};

TEST_P(VersionCheck, JudgesTheSource) {
  const auto& c = GetParam();
  Harness h;
  h.registerV7(false, {true, ""}, false);
  const auto source = h.path("src.mdb");
  // Only the ten cases below, one row per kind of source, are run.
  if (c.makeFile) makeKrvDatabase(source, c.version, c.sub);
  auto dlg = h.dialog();
  dlg->SetupParams(source.string(), h.path("dst.mdb").string(), "");
  for (int a : c.answers) h.prompter.answer(a);
  dlg->ConvertBtn();

  ASSERT_FALSE(h.prompter.boxes().empty()) << c.name;
  const auto& last = h.prompter.boxes().back();
  EXPECT_EQ(last.title, c.lastTitle) << c.name;
  // rfind with position 0 is true only when the text starts with lastText.
  EXPECT_EQ(last.text.rfind(c.lastText, 0), 0u) << c.name << ": " << last.text;
  EXPECT_EQ(h.windows.created.size(), c.windowCreated ? 1u : 0u) << c.name;
  if (!c.windowCreated) {
    // A refused source leaves no connection; a version whose window class is
    // not registered keeps the opened one, as every later failure tail does.
    const bool refused = std::string(c.lastText).find("not registered") == std::string::npos;
    EXPECT_EQ(dlg->sourceConnection() == nullptr, refused) << c.name;
    EXPECT_EQ(dlg->cSourceDB(), "") << c.name;  // back to source entry
    EXPECT_FALSE(dlg->findChild<QLineEdit*>("SourceSLE")->isReadOnly()) << c.name;
  }
  EXPECT_EQ(h.prompter.pending(), 0u) << c.name;
}

// Version 3 and version 7.1 ask a question, so those rows queue a Yes or No answer; versions 3 and
// 5 stop for lack of a registered window class, and 7.1 accepted creates the version-7 window.
INSTANTIATE_TEST_SUITE_P(
    Cases, VersionCheck,
    testing::Values(
        VersionCase{"missing", 6, 0, false, {}, "KRV Conversion Error", "The source database <", false},
        VersionCase{"not a database",
                    std::nullopt,
                    0,
                    true,
                    {},
                    "KRV Conversion Error",
                    "The source database is not a valid KRV database.",
                    false},
        VersionCase{"version 2",
                    2,
                    0,
                    true,
                    {},
                    "KRV Conversion Error",
                    "The source database must be at least a version 3 database.\n(",
                    false},
        VersionCase{"empty version",
                    -1,
                    0,
                    true,
                    {},
                    "KRV Conversion Error",
                    "The source database must be at least a version 3 database.",
                    false},
        VersionCase{"version 3 refused",
                    3,
                    0,
                    true,
                    {kAnswerNo},
                    "KRV Conversion Error",
                    "Conversion request cancelled",
                    false},
        VersionCase{"version 3 accepted",
                    3,
                    0,
                    true,
                    {kAnswerYes},
                    "KRV Conversion Error",
                    "The transfer window class XferWindow of a version 3 database is not registered",
                    false},
        VersionCase{"version 5",
                    5,
                    0,
                    true,
                    {},
                    "KRV Conversion Error",
                    "The transfer window class NewXferWindow of a version 5 database is not registered",
                    false},
        VersionCase{"version 7.1 refused",
                    7,
                    1,
                    true,
                    {kAnswerNo},
                    "KRV Conversion Error",
                    "Conversion request cancelled",
                    false},
        VersionCase{"version 7.1 accepted", 7, 1, true, {kAnswerYes}, "Possible Version Conflict", "", true},
        VersionCase{"version 8",
                    8,
                    0,
                    true,
                    {},
                    "KRV Conversion Error",
                    "Backward conversion is no longer allowed.\n(",
                    false}),
    [](const auto& info) {
      // Test names may hold only letters, digits and underscores, so "version 7.1 refused" becomes
      // "version_7_1_refused".
      std::string n = info.param.name;
      for (auto& ch : n)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return n;
    });

TEST(VersionCheckText, SevenAsksWithTheSubVersion) {
  Harness h;
  h.registerV7(false, {true, ""}, false);
  makeKrvDatabase(h.path("src.mdb"), 7, 1);
  auto dlg = h.dialog();
  dlg->SetupParams(h.path("src.mdb").string(), h.path("dst.mdb").string(), "");
  // Answering Yes lets the run go on after the question.
  h.prompter.answer(kAnswerYes);
  dlg->ConvertBtn();
  const auto* question = h.box("Possible Version Conflict");
  ASSERT_NE(question, nullptr);
  EXPECT_EQ(question->kind, BoxKind::YesNo);
  EXPECT_EQ(question->text,
            h.path("src.mdb").string() +
                " is a version 7.1 database.\n\nSince backward conversion is no longer allowed, you "
                "will be attempting to convert this database into another version 7 database.\n\n"
                "Do you wish to continue?");
  EXPECT_EQ(dlg->nSourceVersion(), 7);
  EXPECT_EQ(dlg->nSourceSubVersion(), 1);
  // The question comes without a beep.
  EXPECT_EQ(h.beeps, std::vector<Beep>{});
}

TEST(VersionCheckText, RefusalBeepsAndVersionSixAsksNothing) {
  Harness h;
  h.registerV7(false, {true, ""}, false);
  makeKrvDatabase(h.path("v8.mdb"), 8);
  makeKrvDatabase(h.path("v6.mdb"), 6, 1);
  auto dlg = h.dialog();
  dlg->SetupParams(h.path("v8.mdb").string(), h.path("dst.mdb").string(), "");
  dlg->ConvertBtn();
  // A refused version beeps once, with the exclamation sound.
  EXPECT_EQ(h.beeps, std::vector<Beep>{Beep::Exclamation});
  EXPECT_EQ(h.prompter.boxes().back().text, "Backward conversion is no longer allowed.\n(" +
                                                h.path("v8.mdb").string() + " is a version 8 database.)");
  // A refusal sends the dialog back to source entry.
  EXPECT_EQ(dlg->message(),
            "Please enter the name of the version 6/6.1 database to be converted and hit the 'Tab' key");

  const auto before = h.prompter.boxes().size();
  // The same dialog, reused: SetupParams gives it new names after the refusal.
  dlg->SetupParams(h.path("v6.mdb").string(), h.path("dst.mdb").string(), "");
  dlg->ConvertBtn();
  // A 6.1 source goes on without any question.
  EXPECT_EQ(h.prompter.boxes().size(), before);  // no question for 6.1
  EXPECT_EQ(dlg->nSourceSubVersion(), 1);
}

TEST(DataSources, PointAtTheChosenFiles) {
  Harness h;
  h.registerV7(false, {true, ""}, false);
  makeKrvDatabase(h.path("in/src.mdb"), 6);
  auto dlg = h.dialog();
  dlg->SetupParams(h.path("in/src.mdb").string(), h.path("out/dst.mdb").string(), "");
  // The target's folder is created before Convert.
  std::filesystem::create_directories(h.path("out"));
  dlg->ConvertBtn();
  EXPECT_EQ(h.databases.sources["KRV-UPD-FROM"].file, h.path("in/src.mdb").string());
  EXPECT_TRUE(h.databases.sources["KRV-UPD-FROM"].readOnly);
  EXPECT_EQ(h.databases.sources["KRV-UPD-TO"].file, h.path("out/dst.mdb").string());
  EXPECT_FALSE(h.databases.sources["KRV-UPD-TO"].readOnly);
  // Convert opens a connection to the source and one to the target, and both stay open.
  EXPECT_EQ(h.databases.openConnections, 2);
}

TEST(DataSources, LoginComesFromTheQuerySettings) {
  using Login = FakeDatabases::Login;
  struct Case {
    // The defaults are user Admin with an empty password; a blank user such as two spaces also
    // falls back to Admin, while a password given alone is kept.
    const char* update;  // the [Update] section of the query product's INI file
    Login source, target;
  } cases[] = {
      {"", {"KRV-UPD-FROM", "Admin", ""}, {"KRV-UPD-TO", "Admin", ""}},
      {"SourceUserID=reader\nSourcePassword=pw-src\nTargetUserID=writer\nTargetPassword=pw-tgt\n",
       {"KRV-UPD-FROM", "reader", "pw-src"},
       {"KRV-UPD-TO", "writer", "pw-tgt"}},
      {"SourceUserID=  \nTargetPassword=pw-tgt\n",
       {"KRV-UPD-FROM", "Admin", ""},
       {"KRV-UPD-TO", "Admin", "pw-tgt"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.update);
    Harness h;
    // Rewrites the file the Harness wrote, keeping VersionOverride and replacing the rest with an
    // [Update] section.
    h.env.writeFile("telvaris.ini", std::string("[KXInternal]\nVersionOverride=Yes\n[Update]\n") + c.update);
    h.registerV7(false, {true, ""}, false);
    makeKrvDatabase(h.path("src.mdb"), 6);
    auto dlg = h.dialog();
    // The definitions made when the dialog opens name the user, never the password.
    EXPECT_EQ(h.databases.sources["KRV-UPD-FROM"].userId, c.source.user);
    EXPECT_EQ(h.databases.sources["KRV-UPD-TO"].userId, c.target.user);
    dlg->SetupParams(h.path("src.mdb").string(), h.path("dst.mdb").string(), "");
    dlg->ConvertBtn();
    // Exactly two logins, source then target.
    EXPECT_EQ(h.databases.logins, (std::vector<Login>{c.source, c.target}));
    EXPECT_EQ(h.databases.sources["KRV-UPD-TO"].userId, c.target.user);
  }
}

TEST(DataSources, AFailedDefinitionStopsTheRun) {
  Harness h;
  // The default flags: not cancelled, a successful outcome, and wakeOnStart set.
  h.registerV7();
  makeKrvDatabase(h.path("src.mdb"), 6);
  auto dlg = h.dialog();
  dlg->SetupParams(h.path("src.mdb").string(), h.path("dst.mdb").string(), "");
  // Definitions made when the dialog opens go through addDataSource, so only the later re-pointing
  // fails.
  h.databases.failUpdates = true;
  dlg->ConvertBtn();
  EXPECT_EQ(h.prompter.boxes().back().title, "KRV Update Error");
  EXPECT_EQ(
      h.prompter.boxes().back().text,
      "Can't point ODBC source [ KRV-UPD-FROM ] at the source database " + h.path("src.mdb").string() + ".");
  // The failure comes before any connection is opened or any window is created.
  EXPECT_EQ(h.databases.openConnections, 0);
  EXPECT_TRUE(h.windows.created.empty());
}

TEST(DataSources, PathsThatCouldChangeAStatementAreRefused) {
  Harness h;
  h.registerV7();
  // An apostrophe in the file name is enough to refuse the path.
  makeKrvDatabase(h.path("it's.mdb"), 6);
  auto dlg = h.dialog();
  dlg->SetupParams(h.path("it's.mdb").string(), h.path("dst.mdb").string(), "");
  dlg->ConvertBtn();
  EXPECT_EQ(h.prompter.boxes().back().title, "KRV Conversion Error");
  EXPECT_NE(h.prompter.boxes().back().text.find("(an apostrophe or a control character)"), std::string::npos);
  // The source still has the empty file it was given when the dialog opened.
  EXPECT_EQ(h.databases.sources["KRV-UPD-FROM"].file, "");  // never defined with that path
  EXPECT_TRUE(h.windows.created.empty());
}

TEST(DialogRoutines, ValuesAsSqlText) {
  struct NumberCase {
    std::optional<double> number;
    int length, decimals;
    const char* text;
  };
  const NumberCase numbers[] = {
      {std::nullopt, 10, 2, "NULL"}, {12.345, 10, 2, "12.35"}, {-3, 6, 0, "-3"}, {0.5, 1, 3, "0.500"}};
  for (const auto& c : numbers)
    EXPECT_EQ(MySDIWindow::DBNumber2String(c.number, c.length, c.decimals), c.text);

  struct TextCase {
    std::optional<std::string> text;
    const char* literal;
  };
  // Surrounding spaces are trimmed, an empty string gives two quotes, and an apostrophe inside the
  // text is doubled.
  const TextCase texts[] = {{std::nullopt, "NULL"}, {"  ABC ", "'ABC'"}, {"", "''"}, {"O'Hara", "'O''Hara'"}};
  for (const auto& c : texts) EXPECT_EQ(MySDIWindow::Field2String(c.text), c.literal);
}

TEST(DialogRoutines, WhichConvertFollowsTheSourceVersion) {
  struct Case {
    int version;
    std::vector<int> answers;
    bool l3To4, l4To5, l5To6, l6To61;
  };
  // Version 3 needs a Yes before it goes on; version 6 marks no step against the 7.0 reference
  // database.
  const Case cases[] = {{3, {kAnswerYes}, true, false, false, false},
                        {4, {}, false, true, false, false},
                        {5, {}, false, false, true, false},
                        {6, {}, false, false, false, false}};
  for (const auto& c : cases) {
    Harness h;
    makeKrvDatabase(h.path("src.mdb"), c.version);
    auto dlg = h.dialog();
    dlg->SetupParams(h.path("src.mdb").string(), h.path("dst.mdb").string(), "");
    for (int a : c.answers) h.prompter.answer(a);
    dlg->ConvertBtn();  // no window registered: the road stops after the version check
    // The version is stored before the run stops, so ResetWhichConvert has one to work from.
    ASSERT_EQ(dlg->nSourceVersion(), c.version);
    dlg->ResetWhichConvert();
    EXPECT_EQ(dlg->l3To4(), c.l3To4) << c.version;
    EXPECT_EQ(dlg->l4To5(), c.l4To5) << c.version;
    EXPECT_EQ(dlg->l5To6(), c.l5To6) << c.version;
    EXPECT_EQ(dlg->l6To61(), c.l6To61) << c.version;
  }
}

// The sub-version step is marked when the target's sub-version is above the
// source's; a version-6 source reaches it through the version-7 container.
TEST(DialogRoutines, WhichConvertMarksTheSubVersionStepBelowTheTarget) {
  struct Case {
    int version, subVersion, containerSubVersion;
    std::vector<int> answers;
    bool l6To61;
  };
  // 6.0 into 7.1 and 7.0 into 7.1 mark the sub-version step; 6.1 into 7.1 and 7.1 into 7.0 do not.
  const Case cases[] = {{6, 0, 1, {}, true},
                        {6, 1, 1, {}, false},
                        {7, 0, 1, {kAnswerYes}, true},
                        {7, 1, 0, {kAnswerYes}, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.version) + "." + std::to_string(c.subVersion) + " into 7." +
                 std::to_string(c.containerSubVersion));
    Harness h;
    h.registerV7();
    // Replaces the reference database the Harness wrote with one of the case's sub-version.
    makeKrvDatabase(h.path("refdata/ap4_v7.mdb"), 7, c.containerSubVersion);
    makeKrvDatabase(h.path("src.mdb"), c.version, c.subVersion);
    auto dlg = h.dialog();
    dlg->SetupParams(h.path("src.mdb").string(), h.path("dst.mdb").string(), "");
    for (int a : c.answers) h.prompter.answer(a);
    dlg->ConvertBtn();
    // A target connection shows the run got far enough to read the target's version.
    ASSERT_NE(dlg->targetConnection(), nullptr);
    dlg->ResetWhichConvert();
    EXPECT_FALSE(dlg->l3To4() || dlg->l4To5() || dlg->l5To6());
    EXPECT_EQ(dlg->l6To61(), c.l6To61);
  }
}

TEST(DialogRoutines, FieldListOfAnUnreadableCatalogueIsEmptyAndDisconnects) {
  Harness h;
  h.registerV7();
  makeKrvDatabase(h.path("src.mdb"), 6);
  auto dlg = h.dialog();
  dlg->SetupParams(h.path("src.mdb").string(), h.path("dst.mdb").string(), "");
  dlg->ConvertBtn();
  ASSERT_NE(dlg->sourceConnection(), nullptr);
  // The upper-case name finds the lower-case table, and the names come joined by commas.
  EXPECT_EQ(dlg->GetFieldList("COM_EL", *dlg->sourceConnection()), "ntc_id,adm");
  const int open = h.databases.openConnections;
  // The source file is overwritten under the open connection: its catalogue
  // can no longer be read.
  std::ofstream(h.path("src.mdb"), std::ios::binary | std::ios::in) << std::string(4096, 'x');
  // The unreadable catalogue gives an empty list after an SQL Error box.
  EXPECT_EQ(dlg->GetFieldList("com_el", *dlg->sourceConnection()), "");
  ASSERT_FALSE(h.prompter.boxes().empty());
  EXPECT_EQ(h.prompter.boxes().back().title, "SQL Error");
  EXPECT_NE(h.prompter.boxes().back().text.find("not a database"), std::string::npos)
      << h.prompter.boxes().back().text;
  EXPECT_EQ(h.databases.openConnections, open - 1);  // GetFieldList disconnected it
}

}  // namespace
}  // namespace kx::test
