// The pick list: its texts by language, appending choices to the caller's
// edit, and the pointer glide.

#include "tools/popup_list.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include "inspection_env.h"

namespace kx {
namespace {

// Tests the pick list dialog that fills a caller's line edit: its captions and tooltips for each
// language, how Select appends a chosen or typed value, and the path of the pointer glide. Each
// list is built over a Caller widget that owns an opener button and the target edit. While the
// list is open, the opener shows a blank text and is disabled. The modal list in
// UseValueNeverMarksAndModalClosesAfterOneChoice puts the opener back after its choice and calls
// the caller's ClearPopUp.
struct Caller final : QWidget, Owner, ClearPopUpRole {
  // Counts ClearPopUp calls, so a test can see that the list released its caller.
  void ClearPopUp() override { ++cleared; }
  int cleared = 0;
};

struct FrenchHost final : QWidget, Owner, GetAppLanguageRole {
  // Answers French, so the list switches its texts to their French forms.
  std::string GetAppLanguage() const override { return "f"; }
};

struct PopUpEnv : test::InspectionEnv {
  Caller caller;
  QPushButton* opener = new QPushButton("...", &caller);
  QLineEdit* edit = new QLineEdit(&caller);
  // The list reads the opener's object name; FixedPitchForFinderLists renames it to get a
  // fixed-pitch font.
  PopUpEnv() { opener->setObjectName("admButton"); }
};

TEST(PopUpList, CaptionDescriptionAndTooltipsFollowTitleAndLanguage) {
  PopUpEnv e;
  // A title with no bar gets the default description line.
  PopUpList plain(&e.caller, {"B", "A"}, "Satellites", e.opener, e.edit);
  EXPECT_EQ(plain.windowTitle(), "List of Satellites");
  EXPECT_EQ(plain.descriptionLine()->text(), "Values found in current database");
  EXPECT_EQ(plain.list()->toolTip(), "Select desired item from the 'List of Satellites'");
  EXPECT_EQ(plain.list()->item(0)->text(), "A");  // sorted
  EXPECT_EQ(e.opener->text(), " ");
  EXPECT_FALSE(e.opener->isEnabled());

  FrenchHost host;
  auto* inner = new QWidget(&host);  // the language comes from the owner's owner
  // Text after the bar replaces the description, and the part before it makes the caption.
  PopUpList split(inner, {PopUpValue("x")}, "Notice IDs|Satellite Name: X\n\n heading", nullptr, e.edit);
  EXPECT_EQ(split.languageCode(), "f");
  EXPECT_EQ(split.windowTitle(), "List of Notice IDs");
  EXPECT_EQ(split.descriptionLine()->text(), "Satellite Name: X\n\n heading");
  EXPECT_EQ(split.list()->toolTip(), QString::fromUtf8("Choisir l'article désiré à partir de la liste"));
  PopUpList french(inner, {PopUpValue("x")}, "Sat", nullptr, e.edit);
  EXPECT_EQ(french.descriptionLine()->text(),
            QString::fromUtf8("Valeurs trouvé dans la base de données actuelle"));
}

TEST(PopUpList, ChoicesAreAppendedToTheEdit) {
  PopUpEnv e;
  e.edit->setText("   ");
  PopUpList list(&e.caller, {"ABC - Some text", "XYZ"}, "Codes", e.opener, e.edit);
  // Select with nothing chosen only raises a warning.
  list.SelectButton();  // nothing chosen
  ASSERT_EQ(e.prompter.boxes().size(), 1u);
  EXPECT_EQ(e.prompter.boxes()[0].title, "Selection Criteria");
  EXPECT_EQ(e.prompter.boxes()[0].text,
            "You must choose an item from the list before clicking the Select button!");

  list.choose("XYZ");
  list.SelectButton();
  EXPECT_EQ(e.edit->text(), "XYZ");
  list.choose("ABC - Some text");
  list.SelectButton();
  EXPECT_EQ(e.edit->text(), "XYZ, ABC - Some text");
  // Typed text that was not taken from the list is appended with a trailing star.
  list.listText()->setText("typed");
  list.SelectButton();
  EXPECT_EQ(e.edit->text(), "XYZ, ABC - Some text, typed*");

  e.edit->clear();
  // With true as the last argument, only the code before the dash is taken.
  list.ReSet({"ABC - Some text", "NODASH"}, "Codes", e.opener, e.edit, true);
  list.choose("ABC - Some text");
  list.SelectButton();
  EXPECT_EQ(e.edit->text(), "ABC ");
  list.choose("NODASH");
  list.SelectButton();
  EXPECT_EQ(e.edit->text(), "ABC, ");  // the earlier text trimmed, nothing after the separator
}

TEST(PopUpList, UseValueNeverMarksAndModalClosesAfterOneChoice) {
  PopUpEnv e;
  // With these flags the entry's value is used, so the edited text is ignored and Spain's value E
  // is written.
  PopUpList list(&e.caller, {PopUpValue("France", "F"), PopUpValue("Spain", "E")}, "Adm", e.opener, e.edit,
                 false, true, true);
  list.choose("Spain");
  list.listText()->setText("Spain (edited)");
  list.SelectButton();
  EXPECT_EQ(e.edit->text(), "E");
  EXPECT_EQ(e.opener->text(), "...");
  EXPECT_TRUE(e.opener->isEnabled());
  EXPECT_EQ(e.caller.cleared, 1);
}

TEST(PopUpList, FixedPitchForFinderLists) {
  PopUpEnv e;
  e.opener->setObjectName("FindNetworkBtn");
  PopUpList modal(&e.caller, {PopUpValue("1")}, "T", e.opener, e.edit, false, false, true);
  EXPECT_TRUE(modal.list()->font().fixedPitch());
  PopUpList plain(&e.caller, {PopUpValue("1")}, "T", e.opener, e.edit);  // not modal
  EXPECT_FALSE(plain.list()->font().fixedPitch());
}

// From (200,200) to (300,200) at two pixels per step: 100 / 2 = 50 moves, the fiftieth landing on
// the target, followed by a final exact move onto it.
TEST(PointerGlide, MovesTwoPixelsPerVisibleStep) {
  const QPoint target(300, 200);
  const auto path = pointerGlidePath(QPoint(200, 200), target);
  ASSERT_EQ(path.size(), 51u);  // 50 visible moves, then exactly onto the target
  EXPECT_EQ(path[0], QPoint(202, 200));
  EXPECT_EQ(path[49], target);
  EXPECT_EQ(path.back(), target);
  const auto diagonal = pointerGlidePath(QPoint(0, 0), QPoint(6, 2));
  EXPECT_EQ(diagonal[0], QPoint(2, 2));  // diagonal until one axis is reached, then straight
  EXPECT_EQ(diagonal[1], QPoint(4, 2));
  EXPECT_EQ(diagonal[2], QPoint(6, 2));
  // Equal start and end points yield just the target.
  EXPECT_EQ(pointerGlidePath(target, target), std::vector<QPoint>{target});
}

}  // namespace
}  // namespace kx
