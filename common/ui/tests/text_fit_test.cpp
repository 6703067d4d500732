// Every window of the common foundation at its default size, offscreen with
// the fonts of this platform: no text wider or taller than its control, no
// text over another control.

#include "kx/text_fit.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QScopeGuard>
#include <QScreen>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QTimer>
#include <QTimerEvent>
#include <QTreeView>
#include <filesystem>
#include <functional>
#include <memory>

#include "common/news_flash.h"
#include "common/option_box.h"
#include "common/prompt.h"
#include "common/qt_prompter.h"
#include "common/select_dir.h"
#include "common/wait_window.h"
#include "kx/safety_stop.h"
#include "kx/temp_env.h"
#include "ui_test_support.h"

namespace kx {
namespace {

// Puts each fault on its own indented line, so a failure message lists them one per line.
std::string joined(const std::vector<std::string>& faults) {
  std::string out;
  for (const auto& f : faults) out += "\n  " + f;
  return out;
}

// Shows a window, lets it settle and checks it.
testing::AssertionResult fitsWhenShown(QWidget& window) {
  // Three rounds of events let the window lay out before it is measured. The check passes only
  // when textThatDoesNotFit reports nothing.
  window.show();
  for (int i = 0; i < 3; ++i) QApplication::processEvents();
  const auto faults = test::textThatDoesNotFit(window);
  if (faults.empty()) return testing::AssertionSuccess();
  return testing::AssertionFailure() << joined(faults);
}

// The part after ';' is a path with no blank in it, so it cannot be wrapped at a word break.
const std::string kLongSql =
    "select com_el.ntc_id, com_el.adm, com_el.ntc_type, notice.d_rcv, notice.st_cur from com_el inner join "
    "notice on com_el.ntc_id = notice.ntc_id where com_el.adm in ('ABC','DEF','GHI','JKL','MNO','PQR','STU') "
    "and notice.d_rcv between #01/01/1990# and #12/31/2025# and com_el.ntc_id in (select ntc_id from grp "
    "where grp.prov_cd='RR9.11A' or grp.prov_cd='RR9.21' or grp.prov_cd='RR11.2')"
    ";c:\\kx_soft\\data\\a_rather_long_folder_name_for_the_databases_of_the_year\\krv_database_v7_copy.mdb";

class TextFit : public testing::Test {
 protected:
  void SetUp() override { test::app(); }
  test::SoundRecorder sounds;
};

// Checks both kinds of option box: one with three choices, and one with two options plus its own
// Cancel.
TEST_F(TextFit, OptionBoxes) {
  OptionBox three(nullptr, nullptr, "Conversion Warning!!!",
                  "The target database already exists and will (normally) be replaced.\n\nDo you wish to "
                  "continue by replacing the target database?",
                  {"Replace", {}}, OptionChoice{"Cancel", {}}, OptionChoice{"Override", {}});
  EXPECT_TRUE(fitsWhenShown(three)) << "option box with three choices";
  OptionBox two(nullptr, nullptr, "Export", "The file exists. Append to it or overwrite it?", {"Append", {}},
                OptionChoice{"Overwrite", {}}, std::nullopt);
  EXPECT_TRUE(fitsWhenShown(two)) << "option box with Cancel";
}

// The wait windows are measured with an owner widget to attach to, one at its default width and
// one made wide.
TEST_F(TextFit, WaitWindows) {
  QWidget owner;
  owner.resize(600, 400);
  WaitWindow small(&owner, "Exporting table com_el, please wait...");
  EXPECT_TRUE(fitsWhenShown(small)) << "wait window";
  WaitWindow wide(&owner, "Copying the container of the version-7 database...", false, 161);
  EXPECT_TRUE(fitsWhenShown(wide)) << "wide wait window";
}

// The news text is written into the temporary environment. The window is checked both with its
// action and info buttons set and without them.
TEST_F(TextFit, NewsWindows) {
  test::TempEnv env;
  const auto news = env.root() / "news.txt";
  env.writeFile("news.txt", "Version 7.2 of the conversion utility is available.\n");
  InfoFlashWnd configured(nullptr, news.string());
  configured.SetActionBtn();
  configured.SetInfoBtn();
  EXPECT_TRUE(fitsWhenShown(configured)) << "news window with its buttons";
  InfoFlashWnd plain(nullptr, news.string());
  EXPECT_TRUE(fitsWhenShown(plain)) << "news window with unconfigured buttons";
}

TEST_F(TextFit, DirectoryDialog) {
  SelectDir dialog(nullptr, "/usr/share/");
  EXPECT_TRUE(fitsWhenShown(dialog)) << "directory dialog";
}

// Message boxes wrap a long statement and scroll what does not fit the screen.
TEST_F(TextFit, MessageBoxesWrapAndScrollLongText) {
  QtPrompter qt;
  PromptService* previous = setPrompts(&qt);
  struct Case {
    const char* name;
    std::string text;
  };
  std::string tall;
  // 120 lines are meant to be taller than the screen, so the box must scroll instead of growing.
  for (int i = 0; i < 120; ++i) tall += "Line " + std::to_string(i) + " of a long list of tables\n";
  const Case cases[] = {{"long SQL", "Cannot insert ntc_del table data; sql: " + kLongSql},
                        {"many lines", tall}};
  for (const auto& c : cases) {
    bool checked = false;
    QTimer::singleShot(0, [&] {
      auto* box = QApplication::activeModalWidget();
      ASSERT_NE(box, nullptr);
      for (int i = 0; i < 3; ++i) QApplication::processEvents();
      const auto faults = test::textThatDoesNotFit(*box);
      EXPECT_TRUE(faults.empty()) << c.name << ":" << joined(faults);
      // The box must stay within the screen's available area in both directions.
      const QRect screen = box->screen()->availableGeometry();
      EXPECT_LE(box->width(), screen.width()) << c.name;
      EXPECT_LE(box->height(), screen.height()) << c.name;
      checked = true;
      // Closing the box ends infoBox, so the loop moves on to the next case.
      box->close();
    });
    infoBox("Delete Table Error", c.text);
    EXPECT_TRUE(checked) << c.name;
  }
  setPrompts(previous);
}

// A file box for a folder that is not there opens in its nearest folder that
// is, with no name typed; once the folder is read, the size, type and date
// of its files show whole.
TEST_F(TextFit, FileBoxesOpenInAFolderThatIsThereAndShowTheirColumnsWhole) {
  test::TempEnv env;
  const auto big = env.writeFile("kx_soft/krv_database_of_the_year.mdb", "x");
  std::filesystem::resize_file(big, 353'000'000);  // sparse: "336.6 MiB"
  QtPrompter qt;
  PromptService* previous = setPrompts(&qt);
  bool checked = false;
  QTimer::singleShot(0, [&] {
    auto* box = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    // The box opened in kx_soft, the nearest existing folder above kx_soft/data.
    EXPECT_EQ(box->directory().absolutePath().toStdString(), (env.root() / "kx_soft").string());
    auto* name = box->findChild<QLineEdit*>("fileNameEdit");
    ASSERT_NE(name, nullptr);
    EXPECT_TRUE(name->text().isEmpty());
    auto* view = box->findChild<QTreeView*>("treeView");
    ASSERT_NE(view, nullptr);
    // The file dialog lists the folder asynchronously, so the test waits until the root index has
    // rows, for at most kSafetyStopMs.
    auto* model = view->model();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return view->rootIndex().isValid() && model->rowCount(view->rootIndex()) > 0; },
                        kx::test::kSafetyStopMs))
        << kx::test::safetyStopped("the folder's files were not listed");
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    const QModelIndex file = model->index(0, 0, view->rootIndex());
    const QFontMetrics fm(view->font());
    // Columns 1 to 3 hold size, type and date. Each needs its text width plus 6 pixels of room.
    for (int column = 1; column < 4; ++column) {
      const QModelIndex cell = file.siblingAtColumn(column);
      const QString shown = cell.data().toString();
      EXPECT_LE(fm.horizontalAdvance(shown) + 6, view->visualRect(cell).width())
          << "column " << column << " cut: " << shown.toStdString();
      // ... and within the view, not behind its right edge.
      EXPECT_LE(view->visualRect(cell).right(), view->viewport()->width())
          << "column " << column << " beyond the view: " << shown.toStdString();
    }
    checked = true;
    // Rejecting the box makes ask return kAnswerCancel.
    box->reject();
  });
  BoxRequest request;
  request.kind = BoxKind::OpenFile;
  request.title = "Select Source KRV Database File";
  // Starts in a folder that does not exist, the case this test checks.
  request.startFolder = (env.root() / "kx_soft" / "data").string();
  request.options = {"KRV databases (krv*.mdb)", "MS-Access databases (*.mdb)"};
  EXPECT_EQ(prompts().ask(request).result, kAnswerCancel);
  EXPECT_TRUE(checked);
  setPrompts(previous);
}

// A long statement breaks between its words, never inside a quoted literal
// (a condition on a name with blanks reads as two names when cut there).
TEST_F(TextFit, LongStatementsBreakOutsideTheirLiterals) {
  QtPrompter qt;
  PromptService* previous = setPrompts(&qt);
  // The statement holds twelve quoted names with blanks, a quoted path with blanks and an 80-digit
  // number, which gives many places to break, both inside and outside literals.
  std::string statement = "Cannot copy; sql: select * from com_el where";
  for (int i = 0; i < 12; ++i)
    statement += " adm_name = 'Administration of the " + std::to_string(i) + " territory' or";
  statement += " src = 'c:/kx soft/data/the sources/of the year.mdb' or";
  statement += " ntc_id = " + std::string(80, '9');
  bool checked = false;
  QTimer::singleShot(0, [&] {
    auto* box = QApplication::activeModalWidget();
    ASSERT_NE(box, nullptr);
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
    // A statement this long is shown in a text field named "text" instead of a plain label.
    auto* field = box->findChild<QPlainTextEdit*>("text");
    ASSERT_NE(field, nullptr);
    int breaks = 0;
    for (QTextBlock block = field->document()->begin(); block.isValid(); block = block.next()) {
      const QString line = block.text();
      for (int i = 1; i < block.layout()->lineCount(); ++i) {
        const int at = block.layout()->lineAt(i).textStart();
        EXPECT_EQ(line.left(at).count('\'') % 2, 0)
            << "cut inside a literal: " << line.mid(at, 30).toStdString();
        ++breaks;
      }
    }
    // More than two breaks shows that the text really wrapped.
    EXPECT_GT(breaks, 2);
    // Copied whole as given.
    field->selectAll();
    field->copy();
    // The copied text equals the statement, so wrapping changed nothing in the text itself.
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), statement);
    checked = true;
    box->close();
  });
  infoBox("SQL Statement Failed!?!", statement);
  EXPECT_TRUE(checked);
  setPrompts(previous);
}

// A statement short enough for a plain box: its quoted path is not cut in two
// at a slash, a hyphen or a blank either, wherever the line ends fall.
TEST_F(TextFit, StatementsInAPlainBoxKeepTheirLiteralsWhole) {
  QtPrompter qt;
  PromptService* previous = setPrompts(&qt);
  int breaks = 0;
  // The prefix grows from 1 to 37 characters in steps of 3, which moves every line end across 13
  // statements.
  for (int shift = 1; shift < 40; shift += 3) {
    const std::string statement =
        "Cannot execute service area copy. " + std::string(shift, 'x') +
        " SQL= insert into diag_grp select grp_id, 'SA' as diag_type, area_no as diag_no, diag_area as "
        "attch_no, NULL as change_ts from grp in '/work/kx-build/walk/data/the source.mdb' where (area_no > "
        "0)";
    bool checked = false;
    QTimer::singleShot(0, [&] {
      QWidget* shown = QApplication::activeModalWidget();
      ASSERT_NE(shown, nullptr);
      // The guard closes the box even when an ASSERT below returns early, so infoBox always comes
      // back.
      const QScopeGuard close([shown] { shown->close(); });
      auto* box = qobject_cast<QMessageBox*>(shown);
      ASSERT_NE(box, nullptr) << "not a plain box";
      for (int i = 0; i < 3; ++i) QApplication::processEvents();
      auto* label = box->findChild<QLabel*>("qt_msgbox_label");
      ASSERT_NE(label, nullptr);
      // The label's lines, laid out as the label lays them out.
      QTextDocument document;
      document.setDefaultFont(label->font());
      document.setDocumentMargin(0);
      document.setPlainText(label->text());
      document.setTextWidth(label->contentsRect().width());
      // Calling size forces the layout, so the line counts below are filled in.
      document.size();  // lays it out
      for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        const QString line = block.text();
        for (int i = 1; i < block.layout()->lineCount(); ++i) {
          const int at = block.layout()->lineAt(i).textStart();
          EXPECT_EQ(line.left(at).count('\'') % 2, 0)
              << "cut inside a literal: " << line.mid(at, 30).toStdString();
          ++breaks;
        }
      }
      checked = true;
    });
    infoBox("Propagate2DiagGrp Error", statement);
    EXPECT_TRUE(checked);
  }
  // Over the 13 statements, more than ten breaks must have been checked.
  EXPECT_GT(breaks, 10);
  // An apostrophe in a word quotes nothing: the text wraps in a plain box.
  bool plain = false;
  QTimer::singleShot(0, [&] {
    QWidget* shown = QApplication::activeModalWidget();
    ASSERT_NE(shown, nullptr);
    plain = qobject_cast<QMessageBox*>(shown) != nullptr;
    shown->close();
  });
  // "Can't" and "source's" each hold one apostrophe. The box must still be a plain QMessageBox,
  // not the text field used for long statements.
  infoBox("KRV Update Error",
          "Can't connect to ODBC source: [ KRV-UPD-TO ] because the data source's driver could not load the "
          "file it names for the target database");
  EXPECT_TRUE(plain);
  setPrompts(previous);
}

}  // namespace
}  // namespace kx
