/*
 * Exercises the data browser and data lister against an in-memory row server. Each test builds a
 * BrowserHost, which starts the one QApplication, a scratch environment, a shell and a data window
 * that stand in as owners, and a server over two rows of three text fields. fill adds columns
 * named after those fields and then binds the server. The tests check what reaches the owners
 * (status text, messages, ViewForm and DeleteColumn calls), the clipboard and the exports. They
 * also check that the current row stays in step between the view and the server in both
 * directions.
 */
#include "tools/data_browser.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTest>

#include "kx/temp_env.h"
#include "kx/text_fit.h"
#include "tools/list_export.h"
#include "tools/list_window.h"
#include "tools/table_formatting.h"

namespace kx {
namespace {

// The QApplication is made on the first call and kept for the whole run. argc and argv are static
// because QApplication keeps referring to them, so they must outlive it.
QApplication& app() {
  static int argc = 1;
  static char name[] = "dunmire_browser_test";
  static char* argv[] = {name, nullptr};
  static auto* a = new QApplication(argc, argv);
  return *a;
}

// Records the last status bar text. It starts as "-" so a test can tell that nothing was set.
struct Shell final : QWidget, Owner, SpaceShellRole {
  std::string status = "-";
  void setStatusBarText(const std::string& text) override { status = text; }
};

// Counts ViewForm and DeleteColumn calls and keeps each status message with its type. owner() is
// the link the browser follows up towards the shell.
struct DataWindow final : QWidget, Owner, OwnedRole, BrowserOwnerRole {
  Owner* ownerWindow = nullptr;
  int viewForms = 0;
  int deletes = 0;
  std::vector<std::pair<HyperLabel, int>> messages;
  Owner* owner() const override { return ownerWindow; }
  void ViewForm() override { ++viewForms; }
  void StatusMessage(const HyperLabel& label, int type) override { messages.emplace_back(label, type); }
  void DeleteColumn() override { ++deletes; }
};

struct BrowserHost {
  // AppFirst is declared first because members are built in declaration order, so the QApplication
  // exists before any QWidget member below is constructed.
  struct AppFirst {
    AppFirst() { app(); }
  } appFirst;
  test::TempEnv env;
  Shell shell;
  DataWindow window;
  // The first row's adm is padded and its remark is empty. The copy test relies on both: the cell
  // copies trimmed, and the row copy ends in a bare delimiter.
  std::shared_ptr<RowArray> rows = std::make_shared<RowArray>(
      RowArray{{FieldValue::text(" F "), FieldValue::text("ALPHA"), FieldValue::text("")},
               {FieldValue::text("G"), FieldValue::text("BETA"), FieldValue::text("x")}});
  ArrayServer server{
      HyperLabel{"list", "", ""}, rows,
      std::make_shared<StructArray>(StructArray{{"adm", 'C'}, {"sat_name", 'C'}, {"remark", 'C'}})};

  // With the shell as the window's owner, column help set by the browser lands in shell.status.
  BrowserHost() { window.ownerWindow = &shell; }

  // Column names match the server's field names. The server is bound with Use only after all three
  // columns exist.
  template <class B>
  void fill(B& browser) {
    browser.AddColumn(std::make_unique<DataColumn>(HyperLabel{"adm", "Adm", "Administration"}));
    browser.AddColumn(
        std::make_unique<CenterDataColumn>(HyperLabel{"sat_name", "Satellite", "Satellite name"}));
    browser.AddColumn(std::make_unique<DataColumn>(HyperLabel{"remark", "Remark", "Remarks"}));
    browser.Use(&server);
  }
};

TEST(BrowserSettings, DelimiterAndLineEnd) {
  BrowserHost host;
  // The ini path is relative to the scratch root. Each case rewrites the file, so no earlier value
  // carries over. A null value writes an empty file, leaving the key absent and the default in
  // force.
  const std::string ini = "c/kx_soft/telvaris/telvaris.ini";
  struct Case {
    const char* value;
    std::string delimiter;
  };
  // Codes of 128 and above are Windows code-page characters, written as UTF-8.
  const Case delimiters[] = {{nullptr, ";"},   {"tab", "\t"},  {"TAB", "\t"},     {"9", "\t"},
                             {"124", "|"},     {"crlf", "\n"}, {"X", "x"},        {"0", "0"},
                             {"300", "300"},   {"lf", "\n"},   {"166", "\u00a6"}, {"128", "\u20ac"},
                             {"149", "\u2022"}};
  // Per the table, the names tab, crlf and lf and numeric codes become characters. Any other text,
  // including "0" and "300", is returned as written.
  for (const Case& c : delimiters) {
    host.env.writeFile(ini, c.value ? std::string("[Defaults]\nDelimChar=") + c.value + "\n" : "");
    EXPECT_EQ(GetDelimeterCharacter(), c.delimiter) << (c.value ? c.value : "absent");
  }
  // The default line end is "\r\n". An unknown name such as "crlfx" comes back unchanged.
  const Case ends[] = {{nullptr, "\r\n"}, {"LFCR", "\n\r"},  {"13", "\r"},     {"crlfx", "crlfx"},
                       {"lf", "\n"},      {"182", "\u00b6"}, {"255", "\u00ff"}};
  for (const Case& c : ends) {
    host.env.writeFile(ini, c.value ? std::string("[Defaults]\nLineFeedChar=") + c.value + "\n" : "");
    EXPECT_EQ(GetEndLine(), c.delimiter) << (c.value ? c.value : "absent");
  }
}

// The browser at its default size with its rows: every text fits its control
// and no two controls answer the same Alt key.
TEST(SpaceDataBrowser, EveryTextFitsItsControl) {
  BrowserHost host;
  SpaceDataBrowser browser(&host.window, host.window);
  host.fill(browser);
  host.window.show();
  // Lets show and layout events run, so the controls have their real sizes before their texts are
  // measured.
  QApplication::processEvents();
  const auto faults = test::textThatDoesNotFit(host.window);
  EXPECT_TRUE(faults.empty()) << (faults.empty() ? "" : faults.front());
  const auto keys = test::sharedMnemonics(host.window);
  EXPECT_TRUE(keys.empty()) << (keys.empty() ? "" : keys.front());
}

// A date column at its default width shows its whole date.
TEST(SpaceDataBrowser, DateColumnsShowTheirWholeText) {
  BrowserHost host;
  // The date format is process-wide: it is saved here and restored at the end so later tests see
  // it unchanged.
  const std::string format = processDateFormat();
  // With this format, the date {1998, 5, 28} is shown as "28.05.1998", which the check below
  // expects.
  setProcessDateFormat("dd.mm.yyyy");
  auto rows =
      std::make_shared<RowArray>(RowArray{{FieldValue::integer(1), FieldValue::date({1998, 5, 28})},
                                          {FieldValue::integer(2), FieldValue::date({2088, 12, 30})}});
  ArrayServer server{HyperLabel{"dates", "", ""}, rows,
                     std::make_shared<StructArray>(StructArray{{"ntc_id", 'N', 9, 0}, {"d_rcv", 'D', 8, 0}})};
  SpaceDataBrowser browser(&host.window, host.window);
  browser.AddColumn(std::make_unique<DataColumn>(HyperLabel{"ntc_id", "Ntc", ""}));
  browser.AddColumn(std::make_unique<DataColumn>(HyperLabel{"d_rcv", "Received", ""}));
  browser.Use(&server);
  browser.resize(600, 200);
  host.window.resize(600, 200);
  host.window.show();
  QApplication::processEvents();
  EXPECT_EQ(browser.model()->index(0, 1).data().toString().toStdString(), "28.05.1998");
  const auto faults = test::textThatDoesNotFit(host.window);
  EXPECT_TRUE(faults.empty()) << (faults.empty() ? "" : faults.front());
  setProcessDateFormat(format);
}

TEST(SpaceDataBrowser, CopiesTrimmedCellsAndRows) {
  BrowserHost host;
  SpaceDataBrowser browser(&host.window, host.window);
  host.fill(browser);
  // Record numbers count from 1, so GoTo(1) selects the first row. Column 1 is adm, whose " F "
  // copies as "F".
  host.server.GoTo(1);
  browser.SetColumnFocus(static_cast<DataColumn*>(browser.GetColumn(1)));
  browser.CellCopy();
  EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), "F");
  // Fields are joined with the default ";". The empty remark leaves a trailing delimiter:
  // "F;ALPHA;".
  browser.RowCopy();
  EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), "F;ALPHA;");
  browser.RowCopy(true);
  EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), "ALPHA;");
  // The delimiter is read again at each copy, and it may be several characters long.
  host.env.writeFile("c/kx_soft/telvaris/telvaris.ini", "[Defaults]\nDelimChar=::\n");
  browser.RowCopy();
  EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), "F::ALPHA::");
}

TEST(SpaceDataBrowser, MenuItemsFromTheStringModule) {
  BrowserHost host;
  // Only ids 282 and 283 have text, giving CellCopy its caption and help. RowCopy has none and
  // falls back to "crow" and "?".
  StringModule strings = [](int id) -> std::optional<std::string> {
    if (id == 282) return "Copy cell";
    if (id == 283) return "Copies the cell";
    return std::nullopt;
  };
  // With these flags, View form is enabled and Delete column is disabled. The lister below gets
  // the reverse.
  SpaceDataBrowser browser(&host.window, host.window, strings, true, false);
  BrowserContextMenu& menu = browser.ContextMenu();
  EXPECT_TRUE(menu.item(BrowserContextMenu::kViewForm)->isEnabled());
  EXPECT_FALSE(menu.item(BrowserContextMenu::kDeleteColumn)->isEnabled());
  EXPECT_EQ(menu.hyperLabel(BrowserContextMenu::kCellCopy),
            (HyperLabel{"CellCopy", "Copy cell", "Copies the cell"}));
  EXPECT_EQ(menu.hyperLabel(BrowserContextMenu::kRowCopy), (HyperLabel{"RowCopy", "crow", "?"}));

  SpaceDataLister lister(&host.window, host.window);
  EXPECT_FALSE(lister.ContextMenu().item(BrowserContextMenu::kViewForm)->isEnabled());
  EXPECT_TRUE(lister.ContextMenu().item(BrowserContextMenu::kDeleteColumn)->isEnabled());

  // Triggering a menu item calls the owner window, which the DataWindow counters record.
  menu.item(BrowserContextMenu::kViewForm)->trigger();
  EXPECT_EQ(host.window.viewForms, 1);
  lister.ContextMenu().item(BrowserContextMenu::kDeleteColumn)->trigger();
  EXPECT_EQ(host.window.deletes, 1);
}

TEST(SpaceDataBrowser, MouseHighlightSendsHelpKeyboardDoesNot) {
  BrowserHost host;
  SpaceDataBrowser browser(&host.window, host.window);
  BrowserContextMenu& menu = browser.ContextMenu();
  menu.popup(QPoint(10, 10));
  // actionGeometry and event delivery are only meaningful once the menu is on screen.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu));
  // Moving the highlight with the keyboard must send no help message.
  QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
  QApplication::sendEvent(&menu, &down);
  EXPECT_TRUE(host.window.messages.empty());
  const QRect rowCopy = menu.actionGeometry(menu.item(BrowserContextMenu::kRowCopy));
  // A mouse move over Row copy sends exactly one message, named RowCopy, with type 3.
  QMouseEvent move(QEvent::MouseMove, rowCopy.center(), menu.mapToGlobal(rowCopy.center()), Qt::NoButton,
                   Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(&menu, &move);
  ASSERT_EQ(host.window.messages.size(), 1u);
  EXPECT_EQ(host.window.messages[0].first.name, "RowCopy");
  EXPECT_EQ(host.window.messages[0].second, 3);
  menu.hide();
}

TEST(SpaceDataBrowser, ColumnFocusShowsHelpOnTheShell) {
  BrowserHost host;
  SpaceDataBrowser browser(&host.window, host.window);
  host.fill(browser);
  // Column 2 is sat_name, and its help text "Satellite name" goes to the shell.
  browser.SetColumnFocus(static_cast<DataColumn*>(browser.GetColumn(2)));
  EXPECT_EQ(host.shell.status, "Satellite name");
  host.shell.status = "-";
  // A focus change passed false leaves the status as it was.
  browser.ColumnFocusChange(static_cast<DataColumn*>(browser.GetColumn(1)), false);
  EXPECT_EQ(host.shell.status, "-");

  // Three owners up: data window, sub-window, shell.
  DataWindow sub;
  sub.ownerWindow = &host.shell;
  host.window.ownerWindow = &sub;
  browser.SetColumnFocus(static_cast<DataColumn*>(browser.GetColumn(3)));
  EXPECT_EQ(host.shell.status, "Remarks");
}

TEST(SpaceDataBrowser, DoubleClickOpensTheFormInABrowserOnly) {
  BrowserHost host;
  host.window.resize(400, 300);
  SpaceDataBrowser browser(&host.window, host.window);
  host.fill(browser);
  browser.resize(400, 300);
  host.window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&host.window));
  // A double-click in the browser calls ViewForm once. The lister's double-click below leaves the
  // count at 1.
  const QPoint cell = browser.visualRect(browser.model()->index(0, 1)).center();
  QTest::mouseDClick(browser.viewport(), Qt::LeftButton, Qt::NoModifier, cell);
  EXPECT_EQ(host.window.viewForms, 1);

  SpaceDataLister lister(&host.window, host.window);
  host.fill(lister);
  lister.resize(400, 300);
  lister.show();
  EXPECT_EQ(lister.CurrentColumn(), lister.ODBDUMMY) << "the hidden column takes the focus";
  QTest::mouseDClick(lister.viewport(), Qt::LeftButton, Qt::NoModifier,
                     lister.visualRect(lister.model()->index(0, 2)).center());
  EXPECT_EQ(host.window.viewForms, 1);
}

TEST(SpaceDataLister, RightClickShowsTheMenuLeftClickSelects) {
  BrowserHost host;
  SpaceDataLister lister(&host.window, host.window);
  host.fill(lister);
  lister.resize(400, 300);
  host.window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&host.window));
  const QModelIndex before = lister.currentIndex();
  const QPoint cell = lister.visualRect(lister.model()->index(1, 2)).center();
  // A right click opens the menu without moving the current index.
  QTest::mouseClick(lister.viewport(), Qt::RightButton, Qt::NoModifier, cell);
  EXPECT_TRUE(lister.ContextMenu().isVisible());
  EXPECT_EQ(lister.currentIndex(), before) << "the right button does not reach the table";
  lister.ContextMenu().hide();
  QTest::mouseClick(lister.viewport(), Qt::LeftButton, Qt::NoModifier, cell);
  // Row 1 in the view is record 2 in the server, because the server counts from 1.
  EXPECT_EQ(lister.currentIndex().row(), 1);
  EXPECT_EQ(host.server.RecNo(), 2) << "the server follows the browser";

  // And the browser follows the server, also over new rows.
  host.server.GoTo(1);
  EXPECT_EQ(lister.currentIndex().row(), 0);
  // The model follows a reload to three rows. GoBottom then moves the current index to the last
  // row while keeping column 2.
  host.server.ReloadArray(std::make_shared<RowArray>(
      RowArray{{FieldValue::text("H")}, {FieldValue::text("I")}, {FieldValue::text("J")}}));
  EXPECT_EQ(lister.model()->rowCount(), 3);
  host.server.GoBottom();
  EXPECT_EQ(lister.currentIndex().row(), 2);
  EXPECT_EQ(lister.currentIndex().column(), 2) << "the column stays";
}

TEST(SpaceDataBrowser, ColumnOrderAndValuesForTheExports) {
  BrowserHost host;
  SpaceDataLister lister(&host.window, host.window);
  host.fill(lister);
  // Moves remark to visual position 1, just after the hidden dummy column at 0.
  lister.horizontalHeader()->moveSection(3, 1);  // remark before adm
  FieldList fields;
  BrowserOrder2Array(lister, fields);
  // Names come out upper-cased in visual order, with the dummy column first.
  EXPECT_EQ(fields, (FieldList{"DUMMY", "REMARK", "ADM", "SAT_NAME"}));
  host.server.GoTo(2);
  // With record 2 current, the explicit field list gives that row in field order, joined with the
  // given delimiter.
  EXPECT_EQ(FormatAsCSV(&lister, {"adm", "sat_name", "remark"}, ";"), "G;BETA;x");
  EXPECT_EQ(lister.GetColumn("SAT_NAME")->Value(), FieldValue::text("BETA"));
}

}  // namespace
}  // namespace kx
