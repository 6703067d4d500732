/*
 * Tests the directory support: Directory2 lists a temporary tree by attribute filter and wildcard,
 * and two pure SelectDir helpers cover path trimming and placement on resize. The rest drives the
 * SelectDir dialog itself. DirectoryFixture builds drive C inside a TempEnv and points KX_DRIVE_D
 * at a second folder, so that "D:\" resolves as well. The dialog tests check that the tree reads
 * only the levels it needs, that the edit and the tree selection follow each other, and that OK
 * and Cancel set exec's result.
 */
#include "common/select_dir.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <filesystem>

#include "common/directory2.h"
#include "kx/temp_env.h"
#include "ui_test_support.h"

namespace kx {
namespace {

namespace fs = std::filesystem;

// Drive C: data/ (sub/, a.mdb, .secret), empty/, .hidden/, notes.txt.
// Drive D: one folder only.
class DirectoryFixture : public testing::Test {
 protected:
  // The application comes first, then the files and folders. The final line makes drive D name the
  // folder that holds only "only".
  void SetUp() override {
    test::app();
    env.writeFile("c/data/a.mdb", "12345");
    env.writeFile("c/data/.secret", "x");
    fs::create_directories(env.driveC() / "data" / "sub");
    fs::create_directories(env.driveC() / "empty");
    fs::create_directories(env.driveC() / ".hidden");
    env.writeFile("c/notes.txt", "n");
    fs::create_directories(env.root() / "d" / "only");
    env.setEnv("KX_DRIVE_D", (env.root() / "d").string());
  }

  // Joins name and attributes into one string, so a single vector comparison checks both.
  static std::vector<std::string> names(const std::vector<DirEntry>& entries) {
    std::vector<std::string> r;
    for (const auto& e : entries) r.push_back(e.name + ":" + e.attributes);
    return r;
  }

  // Collects the column-0 texts of the direct children. Folders show with a leading blank, as in "
  // data".
  static std::vector<std::string> childTexts(QTreeWidgetItem* item) {
    std::vector<std::string> r;
    for (int i = 0; i < item->childCount(); ++i) r.push_back(item->child(i)->text(0).toStdString());
    return r;
  }

  test::TempEnv env;
};

// The letter filter widens the listing: "D" adds folders and "HD" adds hidden ones, while 0u lists
// plain files only. The dotted .hidden and .secret are left out unless H is asked for.
TEST_F(DirectoryFixture, Directory2ListsByAttributes) {
  using V = std::vector<std::string>;
  EXPECT_EQ(names(Directory2("C:\\*.*", "D")), (V{"data:D", "empty:D", "notes.txt:"}));
  EXPECT_EQ(names(Directory2("c:\\", "HD")), (V{".hidden:HD", "data:D", "empty:D", "notes.txt:"}));
  EXPECT_EQ(names(Directory2("C:\\*.*", 0u)), (V{"notes.txt:"}));
  // A folder below a root lists itself and its parent first.
  EXPECT_EQ(names(Directory2("C:\\DATA\\*.*", kAttrDirectory)), (V{".:D", "..:D", "a.mdb:", "sub:D"}));
  // *.MDB matches a.mdb regardless of case, and the pattern keeps out the sub folder.
  EXPECT_EQ(names(Directory2("C:\\data\\*.MDB", kAttrDirectory)), (V{"a.mdb:"}));
  EXPECT_TRUE(Directory2("C:\\missing\\*.*", "D").empty());

  // A path naming a single file lists just that file. Its size of 5 is the length of "12345", and
  // its time is an 8-character string.
  const auto file = Directory2("C:\\data\\a.mdb", 0u);
  ASSERT_EQ(file.size(), 1u);
  EXPECT_EQ(file[0].size, 5u);
  EXPECT_TRUE(file[0].date.isValid());
  EXPECT_EQ(file[0].time.size(), 8u);

  // "V" yields a single volume entry that carries a zero time.
  const auto volume = Directory2("C:\\*.*", "V");
  ASSERT_EQ(volume.size(), 1u);
  EXPECT_EQ(volume[0].attributes, "V");
  EXPECT_EQ(volume[0].time, "00:00:00 AM");
  EXPECT_EQ(attributesFromLetters("rhsvdato?"), 1u + 2 + 4 + 8 + 16 + 32 + 256 + 4096);
}

// A root such as "C:\" or "/" keeps its only separator, and an empty path stays empty.
TEST(SelectDirNames, ChosenPathWithoutItsTrailingSeparator) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"C:\\", "C:\\"}, {"C:\\data\\", "C:\\data"},  {"C:\\data", "C:\\data"},  // not cut short
      {"/", "/"},       {"/home/ann/", "/home/ann"}, {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(withoutTrailingSeparator(c.in), c.out) << c.in;
}

// A new placement is returned only when the new size exceeds the opening size in both width and
// height; 299 wide or 399 high gives none.
TEST(SelectDirLayout, ResizeBelowTheOpeningSizeChangesNothing) {
  const QRect edit(9, 8, 200, 20);
  const QSize button(80, 20), icon(30, 28);
  EXPECT_FALSE(selectDirPlacement({300, 400}, {299, 500}, edit, button, button, icon));
  EXPECT_FALSE(selectDirPlacement({300, 400}, {400, 399}, edit, button, button, icon));
  const auto p = selectDirPlacement({300, 400}, {400, 500}, edit, button, button, icon);
  ASSERT_TRUE(p);
  // The edit widens to 376, so its right edge is at 9+376=385.
  EXPECT_EQ(p->edit, QRect(9, 8, 376, 20));
  EXPECT_EQ(p->tree, QRect(9, 61, 376, 409));  // bottom edge 30 above the dialog's bottom
  EXPECT_EQ(p->ok, QRect(9, 475, 80, 20));
  EXPECT_EQ(p->cancel, QRect(308, 475, 80, 20));  // right edge 12 from the right
  EXPECT_EQ(p->icon, QRect(170, 472, 30, 28));
}

// The initial folder gets a final separator. Drive C opens with its folders listed first and data
// selected, and data's own level is read in the same step.
TEST_F(DirectoryFixture, OpensOnTheInitialFolderReadingOnlyThePathToIt) {
  SelectDir dialog(nullptr, "C:\\data");
  EXPECT_EQ(dialog.DirName(), "C:\\data\\");  // the final separator appended
  EXPECT_EQ(dialog.DirNameNoSlash(), "C:\\data");
  QTreeWidgetItem* c = dialog.node("C:\\");
  ASSERT_NE(c, nullptr);
  EXPECT_TRUE(c->isExpanded());
  EXPECT_EQ(childTexts(c), (std::vector<std::string>{" data", " empty", "notes.txt"}));  // folders first
  ASSERT_NE(dialog.tree().currentItem(), nullptr);
  EXPECT_EQ(dialog.tree().currentItem()->text(0), " data");
  // data/ has content: a placeholder until it is read, then its level.
  QTreeWidgetItem* data = dialog.node("c:\\DATA\\");
  EXPECT_TRUE(data->data(0, SelectDir::ReadRole).toBool());
  EXPECT_EQ(childTexts(data), (std::vector<std::string>{" sub", "a.mdb"}));
  QTreeWidgetItem* sub = dialog.node("C:\\data\\sub\\");
  // sub was not read and has no children. Since it is empty, it gets no placeholder.
  EXPECT_FALSE(sub->data(0, SelectDir::ReadRole).toBool());
  EXPECT_EQ(sub->childCount(), 0);  // empty: no expand button
  // The drive with a single entry is read as well.
  QTreeWidgetItem* d = dialog.node("D:\\");
  ASSERT_NE(d, nullptr);
  // Drive D is not read beyond one level, and "DUMMY" stands in for its content until the node is
  // expanded.
  EXPECT_EQ(childTexts(d), (std::vector<std::string>{"DUMMY"}));
  dialog.tree().expandItem(d);
  EXPECT_EQ(childTexts(d), (std::vector<std::string>{" only"}));
}

TEST_F(DirectoryFixture, TurboGivesEveryFolderAPlaceholder) {
  // Opening on D leaves drive C unread until the edit names it.
  SelectDir dialog(nullptr, "D:\\");  // reads drive D only
  dialog.Turbo(true);
  dialog.edit().setText("C:\\");
  // With Turbo on, even the empty folder gets a placeholder child, which expanding it removes.
  QTreeWidgetItem* empty = dialog.node("C:\\empty\\");
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->childCount(), 1);
  dialog.tree().expandItem(empty);
  EXPECT_EQ(empty->childCount(), 0);
}

TEST_F(DirectoryFixture, TypingAndSelectingFollowEachOther) {
  SelectDir dialog(nullptr, "C:\\");
  // Without the final separator: the levels open, nothing is selected.
  dialog.edit().setText("C:\\data\\sub");
  // A typed path without the final separator opens the levels above it but selects nothing, and
  // DirName returns the typed text as it stands.
  EXPECT_TRUE(dialog.node("C:\\data\\")->isExpanded());
  EXPECT_NE(dialog.tree().currentItem(), dialog.node("C:\\data\\sub\\"));
  EXPECT_EQ(dialog.DirName(), "C:\\data\\sub");
  // With the final separator, the matching node is selected and DirName gives the node's own
  // spelling, C:\data\sub\, whatever case was typed.
  dialog.edit().setText("c:\\data\\sub\\");
  EXPECT_EQ(dialog.tree().currentItem(), dialog.node("C:\\data\\sub\\"));
  EXPECT_EQ(dialog.DirName(), "C:\\data\\sub\\");  // the node's own key comes back
  // The cursor is put at the end of the text.
  EXPECT_EQ(dialog.edit().cursorPosition(), dialog.edit().text().size());

  // Selecting a file gives its folder.
  QTreeWidgetItem* file = dialog.node("C:\\data\\")->child(1);
  ASSERT_EQ(file->text(0), "a.mdb");
  dialog.tree().setCurrentItem(file);
  EXPECT_EQ(dialog.DirName(), "C:\\data\\");

  // The file system from its root.
  const std::string local = (env.driveC() / "data").string() + "/";
  dialog.edit().setText(QString::fromStdString(local));
  ASSERT_NE(dialog.tree().currentItem(), nullptr);
  EXPECT_EQ(dialog.tree().currentItem()->text(0), " data");
  EXPECT_EQ(dialog.DirNameNoSlash(), local.substr(0, local.size() - 1));
}

TEST_F(DirectoryFixture, OkAndCancelGiveTheResult) {
  SelectDir ok(nullptr, "C:\\data");
  // The dialog is the timer's context, and the click runs only after exec has started its loop. OK
  // gives 1 and Cancel gives 0.
  QTimer::singleShot(0, &ok, [&] { ok.okButton().click(); });
  EXPECT_EQ(ok.exec(), 1);
  EXPECT_EQ(ok.DirName(), "C:\\data\\");  // still readable after the end
  SelectDir cancel(nullptr, "C:\\data");
  QTimer::singleShot(0, &cancel, [&] { cancel.cancelButton().click(); });
  EXPECT_EQ(cancel.exec(), 0);
}

}  // namespace
}  // namespace kx
