#include "common/wait_window.h"

#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QLabel>
#include <QRegularExpression>
#include <QTest>

#include "animation_control.h"
#include "common/message_pump.h"
#include "kx/safety_stop.h"
#include "ui_test_support.h"

namespace kx {
namespace {

// A main window that answers the optional messages and counts what it is asked.
struct FullOwner : QWidget, Owner, SetPointerRole, MenuDllRefRole, WaitSoundRole {
  std::vector<std::optional<int>> pointers;
  std::optional<std::string> caption = "Please wait";
  bool soundOn = true;
  int soundOnAsked = 0;
  int soundsAsked = 0;
  void SetPointer(std::optional<int> p) override { pointers.push_back(p); }
  std::optional<std::string> MenuDllRef(int id) const override { return id == 637 ? caption : std::nullopt; }
  bool SoundOn() const override {
    const_cast<FullOwner*>(this)->soundOnAsked++;
    return soundOn;
  }
  std::string NextWaitSound() override {
    ++soundsAsked;
    return "wait" + std::to_string(soundsAsked) + ".wav";
  }
};

class WaitWindowTest : public testing::Test {
 protected:
  void SetUp() override { test::app(); }
  test::SoundRecorder sounds;
};

TEST_F(WaitWindowTest, SmallAnimationPutsTheMessageBesideIt) {
  QWidget owner;
  WaitWindow w(&owner, "Exporting table ntc...");
  EXPECT_TRUE(w.isVisible());
  EXPECT_FALSE(w.wideLayout());
  EXPECT_TRUE(w.variableText().isVisible());
  EXPECT_FALSE(w.bottomText().isVisible());
  EXPECT_EQ(w.variableText().text(), "Exporting table ntc...");
  EXPECT_EQ(w.bottomText().text(), "Exporting table ntc...");
  EXPECT_LT(w.animation().geometry().right(), w.variableText().geometry().left());
  EXPECT_TRUE(w.animation().playing());
  EXPECT_EQ(w.windowTitle(), "One Moment please...");  // the owner has no MenuDllRef
  EXPECT_EQ(w.hyperLabel(), (HyperLabel{"_WaitWindow", "One Moment please...", "Exporting table ntc..."}));
}

TEST_F(WaitWindowTest, WideAnimationSpansTheWindowAboveTheBottomLine) {
  QWidget owner;
  WaitWindow w(&owner, "Copying...", false, 161);
  EXPECT_TRUE(w.wideLayout());
  EXPECT_FALSE(w.variableText().isVisible());
  EXPECT_TRUE(w.bottomText().isVisible());
  EXPECT_EQ(w.bottomText().text(), "Copying...");
  EXPECT_EQ(w.animation().width(), w.width() - 10);
  EXPECT_EQ(w.animation().geometry().bottom(), w.bottomText().geometry().top() - 3);
}

TEST_F(WaitWindowTest, OwnerMessagesOnOpeningAndEnding) {
  FullOwner owner;
  WaitWindow w(&owner, "Printing page 1");
  EXPECT_EQ(owner.pointers, (std::vector<std::optional<int>>{kPointerHourglass}));
  EXPECT_EQ(w.windowTitle(), "Please wait");
  EXPECT_EQ(owner.soundOnAsked, 0);  // no sound asked: SoundOn is not read
  w.EndDialog();
  EXPECT_EQ(owner.pointers, (std::vector<std::optional<int>>{kPointerHourglass, std::nullopt}));
  EXPECT_FALSE(w.isVisible());

  owner.caption.reset();  // the module lacks string 637
  WaitWindow untitled(&owner, "x");
  EXPECT_EQ(untitled.windowTitle(), "?");
}

TEST_F(WaitWindowTest, SoundsComeFromTheOwnerOnlyWhenAskedAndOn) {
  FullOwner owner;
  WaitWindow w(&owner, "Start", true);
  EXPECT_EQ(sounds.waves(), (std::vector<std::string>{"wait1.wav"}));
  w.ResetMessage("Page 2");
  EXPECT_EQ(owner.soundOnAsked, 1);
  owner.soundOn = false;
  w.ResetMessage("Page 3", true);
  EXPECT_EQ(owner.soundOnAsked, 2);
  EXPECT_EQ(owner.soundsAsked, 1);
  owner.soundOn = true;
  w.ResetMessage("Page 4", true);
  EXPECT_EQ(sounds.waves(), (std::vector<std::string>{"wait1.wav", "wait2.wav"}));

  QWidget mute;  // asked for sound without answering SoundOn: a clear error
  EXPECT_THROW(WaitWindow(&mute, "x", true), std::logic_error);
}

TEST_F(WaitWindowTest, ResetMessageShowsAHiddenWindowWithTheNewTextAndDrains) {
  QWidget owner;
  owner.show();
  WaitWindow w(&owner, "first");
  w.hide();
  int drains = 0;
  ScopedMessagePump pump([&](QObject*) { ++drains; });
  w.ResetMessage("second");
  EXPECT_TRUE(w.isVisible());
  EXPECT_EQ(w.variableText().text(), "second");
  EXPECT_EQ(w.bottomText().text(), "second");
  EXPECT_EQ(w.hyperLabel().description, "second");
  EXPECT_EQ(drains, 1);
  // The headless platform keeps no active window across hide and show; the
  // window asked for the focus if it holds the platform's focus.
  EXPECT_TRUE(QTest::qWaitFor([&] { return QGuiApplication::focusWindow() == w.windowHandle(); },
                              kx::test::kSafetyStopMs))
      << kx::test::safetyStopped("what it waited for did not come");
}

TEST_F(WaitWindowTest, ChangeAVIKeepsAnEmptyTextAndToleratesUnknownNumbers) {
  QWidget owner;
  WaitWindow w(&owner, "kept");
  w.ChangeAVI(152);
  EXPECT_EQ(w.variableText().text(), "kept");
  EXPECT_EQ(w.animation().number(), 152);
  w.ChangeAVI(999, "new text");
  EXPECT_EQ(w.variableText().text(), "new text");
  EXPECT_FALSE(w.animation().loaded());  // an empty area; the message still shows
  EXPECT_TRUE(w.variableText().isVisible());
}

// Whether a label shows its whole text: no word wider than the label (its
// wrapping breaks lines between words), all lines within its height, and
// the label within the window.
bool showsWhole(const QLabel& label) {
  const QFontMetrics fm(label.font());
  bool whole = label.heightForWidth(label.width()) <= label.height() &&
               label.geometry().bottom() < label.parentWidget()->height();
  for (const QString& word : label.text().split(QRegularExpression("\\s+"), Qt::SkipEmptyParts))
    whole = whole && fm.horizontalAdvance(word) <= label.contentsRect().width();
  return whole;
}

QString withoutBlanks(QString text) { return text.remove(QRegularExpression("\\s")); }

// A message longer than the designed lines hold, a long path among it, shows
// whole: the window grows for it, and goes back to its size for a short one.
TEST_F(WaitWindowTest, ALongMessageShowsWhole) {
  QWidget owner;
  WaitWindow w(&owner, "short");
  const QSize designed = w.size();
  const QString lock =
      "/tmp/A Longer-Scratch.Folder/kx-test-12345/out1/.a-workbook-with-a-rather-long-name.xls.lock";
  const QString message =
      "Waiting until the other export is done: /tmp/A Longer-Scratch.Folder/out1/held.xls "
      "is being written by another export (process 123456), which holds its lock " +
      lock + "...";
  for (const QString& text :
       {message, QString("Exporting Sat list query results to MS-Excel spreadsheet...")}) {
    SCOPED_TRACE(text.toStdString());
    w.ResetMessage(text.toStdString());
    EXPECT_EQ(withoutBlanks(w.variableText().text()), withoutBlanks(text));
    EXPECT_TRUE(showsWhole(w.variableText())) << w.variableText().text().toStdString();
    EXPECT_EQ(w.hyperLabel().description, text.toStdString());
  }
  EXPECT_EQ(w.size(), designed) << "a message the designed lines hold keeps the designed size";
  w.ResetMessage(message.toStdString());
  EXPECT_GT(w.height(), designed.height());
  EXPECT_EQ(w.width(), designed.width());
}

}  // namespace
}  // namespace kx
