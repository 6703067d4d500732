/*
 * Tests the news window and its InfoFlashWnd variant: how a news file is classified and backed up,
 * loading plain or rich text, the blinking icons, the optional buttons and the result Show
 * returns, headlines, and the edit mode the globe unlocks and OK saves. Each test runs in a
 * TempEnv that holds its files and KX_SOFT.INI. A SoundRecorder captures beeps, and a
 * ScriptedPrompter answers each message box and records it.
 */
#include "common/news_flash.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QTimerEvent>
#include <QToolButton>
#include <filesystem>

#include "common/better_controls.h"
#include "common/prompt.h"
#include "kx/temp_env.h"
#include "platform/win/system_info.h"
#include "ui_test_support.h"

namespace kx {
namespace {

namespace fs = std::filesystem;

// Through readRtf the font table is skipped, the bold group gives "release" and \par starts a
// second block, so the text reads "New release 7.2\nSecond line".
const char* const kRtf = "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0 New {\\b release} 7.2\\par Second line}";

class NewsFlashTest : public testing::Test {
 protected:
  void SetUp() override { test::app(); }

  // Sends the blink timer's event directly, so each call advances the blinking one step without
  // waiting on the timer.
  static void tick(NewsFlashWnd& w) {
    QTimerEvent event(w.blinkTimerId());
    QCoreApplication::sendEvent(&w, &event);
  }

  static void clickGlobe(NewsFlashWnd& w) {
    // A click inside the globe icon.
    QTest::mouseClick(&w.editIcon(), Qt::LeftButton, Qt::NoModifier, QPoint(3, 3));
  }

  void allowEditing() {
    // Another name comes first in the list, so the account must be found among several.
    env.writeFile("windows/KX_SOFT.INI", "[NewsFlash]\nEditors=nobody, " + win::loginName() + "\n");
  }

  test::TempEnv env;
  test::SoundRecorder sounds;
  ScriptedPrompter prompts;
};

TEST(NewsFiles, PlainTextByExtensionAndTheBackupName) {
  // Plain text is recognised by extension in any case. The backup name replaces only an extension
  // of the file name itself.
  struct Case {
    const char* file;
    bool plain;
    const char* backup;
  } cases[] = {
      {"c:\\kx\\news.TXT", true, "c:\\kx\\news.old"},
      {"/srv/News.Log", true, "/srv/News.old"},
      {"setup.bat", true, "setup.old"},
      {"kx.ini", true, "kx.old"},
      {"/srv/flash.rtf", false, "/srv/flash.old"},
      {"/srv/flash", false, "/srv/flash.old"},                // no extension: appended
      {"/srv/my.dir/flash", false, "/srv/my.dir/flash.old"},  // a dot in the folder is not one
      {"c:\\my.dir\\flash", false, "c:\\my.dir\\flash.old"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(isPlainTextNewsFile(c.file), c.plain) << c.file;
    EXPECT_EQ(newsBackupName(c.file), c.backup) << c.file;
  }
}

TEST_F(NewsFlashTest, LoadsPlainAndRichTextOrSaysWhyNot) {
  // A mixed-case .txt extension still counts as plain, and its braces stay as text.
  const auto txt = env.writeFile("news/News.TxT", "plain {text}\nline 2");
  NewsFlashWnd plain(nullptr, txt.string());
  EXPECT_TRUE(plain.plainText());
  EXPECT_EQ(plain.richEdit().toPlainText(), "plain {text}\nline 2");
  EXPECT_TRUE(plain.richEdit().isReadOnly());

  const auto rtf = env.writeFile("news/flash.rtf", kRtf);
  NewsFlashWnd rich(nullptr, rtf.string());
  EXPECT_FALSE(rich.plainText());
  EXPECT_EQ(rich.richEdit().toPlainText(), "New release 7.2\nSecond line");
  EXPECT_TRUE(sounds.beeps().empty());

  const std::string missing = (env.root() / "news" / "missing.rtf").string();
  NewsFlashWnd broken(nullptr, missing);
  // A missing file leaves its reason in the text area and gives one default beep.
  EXPECT_EQ(broken.richEdit().toPlainText().toStdString(), "Can't load RTF text from : " + missing);
  EXPECT_EQ(sounds.beeps(), (std::vector<unsigned>{ui::kBeepDefault}));

  // Without a file the window opens empty.
  NewsFlashWnd none(nullptr);
  EXPECT_TRUE(none.richEdit().toPlainText().isEmpty());
}

TEST_F(NewsFlashTest, BlinksItsPairAndShowsItsIcons) {
  NewsFlashWnd news(nullptr);
  // The news window blinks icons 107 and 108 and has no light bulb; the info window blinks 102.
  EXPECT_FALSE(news.lightBulb());
  EXPECT_NE(news.blinkTimerId(), 0);
  for (int id : {102, 103, 107, 108}) EXPECT_TRUE(news.blinkIcon(id).isHidden()) << id;
  tick(news);
  EXPECT_FALSE(news.blinkIcon(107).isHidden());  // the first tick shows the first icon
  EXPECT_TRUE(news.blinkIcon(108).isHidden());
  tick(news);
  EXPECT_TRUE(news.blinkIcon(107).isHidden());
  EXPECT_FALSE(news.blinkIcon(108).isHidden());
  EXPECT_TRUE(news.blinkIcon(102).isHidden());
  EXPECT_FALSE(news.actionButton().isHidden());  // shown as designed
  EXPECT_EQ(news.windowTitle(), " T e l v a r i s   N e w s   F l a s h   (for  KX  Users) !");

  InfoFlashWnd info(nullptr);
  EXPECT_TRUE(info.lightBulb());
  EXPECT_TRUE(info.actionButton().isHidden());
  EXPECT_TRUE(info.moreInfoButton().isHidden());
  tick(info);
  EXPECT_FALSE(info.blinkIcon(102).isHidden());
  EXPECT_TRUE(info.blinkIcon(107).isHidden());
}

TEST_F(NewsFlashTest, OptionalButtonsAndTheirResults) {
  InfoFlashWnd info(nullptr);
  info.SetInfoBtn(false);
  EXPECT_TRUE(info.moreInfoButton().isHidden());
  EXPECT_EQ(info.okButton().text(), "Ok");

  info.SetActionBtn();
  EXPECT_FALSE(info.actionButton().isHidden());
  EXPECT_EQ(info.actionButton().toolTip(), "Close Telvaris and perform update now");
  EXPECT_EQ(info.okButton().text(), "Cancel");
  info.SetInfoBtn(true, "Details", "What changed");
  EXPECT_EQ(info.moreInfoLabel(), (HyperLabel{"MoreInfoBtn", "Details", "What changed"}));

  // Show runs modally, so the click is queued to run once its event loop is going.
  QTimer::singleShot(0, &info, [&] { info.actionButton().click(); });
  EXPECT_EQ(info.Show(), NewsFlashWnd::kResultAction);
  EXPECT_EQ(info.blinkTimerId(), 0);  // the blinking stopped

  InfoFlashWnd more(nullptr);
  // With no arguments SetInfoBtn shows the More info button.
  more.SetInfoBtn();
  QTimer::singleShot(0, &more, [&] { more.moreInfoButton().click(); });
  EXPECT_EQ(more.Show(), NewsFlashWnd::kResultMoreInfo);

  InfoFlashWnd ok(nullptr);
  ok.SetActionBtn();
  QTimer::singleShot(0, &ok, [&] { ok.okButton().click(); });
  EXPECT_EQ(ok.Show(), NewsFlashWnd::kResultOk);  // "Cancel" still answers 1
  EXPECT_TRUE(prompts.boxes().empty());           // no edit mode: no question
}

TEST_F(NewsFlashTest, Headlines) {
  NewsFlashWnd news(nullptr);
  // Each appended piece follows a single space.
  news.ReplaceHeadline("Release 7");
  news.Append2Headline("is out");
  news.Append2Headline("today");
  EXPECT_EQ(news.headline().text(), "Release 7 is out today");
}

TEST_F(NewsFlashTest, TheGlobeUnlocksEditingForAnyoneUnlessEditorsAreListed) {
  const auto file = env.writeFile("news/flash.rtf", kRtf);
  {
    NewsFlashWnd news(nullptr, file.string());
    clickGlobe(news);  // no list: whoever may write the file may edit it
    EXPECT_TRUE(news.editMode());
    EXPECT_FALSE(news.richEdit().isReadOnly());
  }
  env.writeFile("windows/KX_SOFT.INI", "[NewsFlash]\nEditors=no.such.editor, someone.else\n");
  {
    NewsFlashWnd news(nullptr, file.string());
    clickGlobe(news);  // a list without this account
    // The refusal adds no beep, so the two beeps expected below come from the first and third
    // windows.
    EXPECT_FALSE(news.editMode());
    EXPECT_TRUE(news.richEdit().isReadOnly());
  }

  allowEditing();  // a list with this account
  NewsFlashWnd news(nullptr, file.string());
  // A click near the bottom middle, away from the globe.
  QTest::mouseClick(&news, Qt::LeftButton, Qt::NoModifier, QPoint(news.width() / 2, news.height() - 2));
  EXPECT_FALSE(news.editMode());  // a click elsewhere
  clickGlobe(news);
  EXPECT_TRUE(news.editMode());
  EXPECT_FALSE(news.richEdit().isReadOnly());
  clickGlobe(news);                                            // a second click changes nothing
  EXPECT_EQ(sounds.beeps(), (std::vector<unsigned>{1u, 1u}));  // one per window switched
}

TEST_F(NewsFlashTest, SavingAnEditedTextKeepsTheOldFileAsBackup) {
  const auto folder = env.root() / "my.dir";
  const auto file = env.writeFile("my.dir/flash.rtf", kRtf);
  // my.old sits beside the folder, where a backup name cut at the dot of my.dir would land; it
  // must stay untouched.
  const auto unrelated = env.writeFile("my.old", "keep me");
  // An older backup that saving replaces with the text from before the edit.
  const auto oldBackup = env.writeFile("my.dir/flash.old", "older");
  allowEditing();
  NewsFlashWnd news(nullptr, file.string());
  clickGlobe(news);
  news.richEdit().setPlainText("Edited {news}");
  // Answers Yes to the save question that OK asks in edit mode.
  prompts.answer(kAnswerYes);
  QTimer::singleShot(0, &news, [&] { news.okButton().click(); });
  EXPECT_EQ(news.Show(), NewsFlashWnd::kResultOk);

  ASSERT_EQ(prompts.boxes().size(), 1u);
  EXPECT_EQ(prompts.boxes()[0].title, "News Flash Edit");
  EXPECT_EQ(prompts.boxes()[0].text, "Do you wish to save changes?");
  EXPECT_EQ(test::TempEnv::readFile(folder / "flash.old"), kRtf);
  EXPECT_EQ(test::TempEnv::readFile(unrelated), "keep me");
  const std::string saved = test::TempEnv::readFile(file);
  // Saved as RTF, starting with writeRtf's header.
  EXPECT_EQ(saved.rfind("{\\rtf1", 0), 0u);
  NewsFlashWnd again(nullptr, file.string());
  // Reloading gives the braces back: escaped on writing, unescaped on reading.
  EXPECT_EQ(again.richEdit().toPlainText(), "Edited {news}");
  // Only flash.rtf and flash.old remain, so no temporary file is left behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 2);  // no leftovers
  (void)oldBackup;
}

TEST_F(NewsFlashTest, PlainTextIsSavedPlainAndNoLeavesTheFileAlone) {
  const auto file = env.writeFile("news/news.txt", "old text");
  allowEditing();
  NewsFlashWnd keep(nullptr, file.string());
  clickGlobe(keep);
  keep.richEdit().setPlainText("discarded");
  prompts.answer(kAnswerNo);
  // OKButton is called directly, without running Show.
  keep.OKButton();
  EXPECT_EQ(test::TempEnv::readFile(file), "old text");
  // Answering No writes no backup either.
  EXPECT_FALSE(fs::exists(env.root() / "news" / "news.old"));

  NewsFlashWnd save(nullptr, file.string());
  clickGlobe(save);
  save.richEdit().setPlainText("new text");
  prompts.answer(kAnswerYes);
  save.OKButton();
  EXPECT_EQ(test::TempEnv::readFile(file), "new text");
  // The plain file gets the text as it is, and the old text goes to news.old.
  EXPECT_EQ(test::TempEnv::readFile(env.root() / "news" / "news.old"), "old text");
}

TEST_F(NewsFlashTest, AFailedSaveIsReportedAndKeepsTheFileAndTheWindow) {
  const auto file = env.writeFile("news/news.txt", "old text");
  // A folder named news.old stands where the backup must go, so saving fails.
  env.writeFile("news/news.old/inside", "a folder in the backup's place");
  allowEditing();
  NewsFlashWnd news(nullptr, file.string());
  news.show();
  clickGlobe(news);
  news.richEdit().setPlainText("new text");
  prompts.answer(kAnswerYes);
  news.OKButton();
  // First the save question, then an error box.
  ASSERT_EQ(prompts.boxes().size(), 2u);
  EXPECT_EQ(prompts.boxes()[1].kind, BoxKind::Error);
  EXPECT_EQ(prompts.boxes()[1].title, "News Flash Edit");
  EXPECT_EQ(test::TempEnv::readFile(file), "old text");
  EXPECT_TRUE(news.isVisible());  // the edited text is still there to save again
  EXPECT_EQ(news.richEdit().toPlainText(), "new text");
  // Still only news.txt and the news.old folder.
  EXPECT_EQ(std::distance(fs::directory_iterator(env.root() / "news"), fs::directory_iterator()), 2);
}

}  // namespace
}  // namespace kx
