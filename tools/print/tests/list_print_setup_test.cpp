/*
 * Qt tests of the list print setup window, which reads LastPrintInfo and PrintingInfo from an INI
 * file, lets the user edit them, and writes them back on OK or Save. SetupHost creates the single
 * QApplication before anything else, writes the INI text into a temporary environment and supplies
 * the string lookup and the prompter that records message boxes. Most tests replace the window's
 * chooseColor, chooseFont and choosePrinter hooks so that no dialog opens. Two tests instead drive
 * the real font dialog and printer chooser from a timer that fires inside the dialog's modal loop.
 */
#include "tools/list_print_setup.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QFontDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPrinterInfo>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include "common/ini_file_spec.h"
#include "common/prompt.h"
#include "kx/temp_env.h"
#include "kx/text_fit.h"
#include "tools/printer_chooser.h"

namespace kx {
namespace {

// Qt needs argc and argv to stay valid while the application lives, so they are static. The
// application is created on first use, never deleted, and shared by every test.
QApplication& app() {
  static int argc = 1;
  static char name[] = "dunmire_setup_test";
  static char* argv[] = {name, nullptr};
  static auto* a = new QApplication(argc, argv);
  return *a;
}

struct SetupHost {
  // Members are built in declaration order, so putting this first makes the QApplication exist
  // before the members after it.
  struct AppFirst {
    AppFirst() { app(); }
  } appFirst;
  test::TempEnv env;
  ScriptedPrompter prompter;
  std::filesystem::path file;
  std::unique_ptr<IniFileSpec> ini;
  // Only id 876 has text; the font button's tooltip test depends on it.
  StringModule strings = [](int id) -> std::optional<std::string> {
    if (id == 876) return "Choose the list font";
    return std::nullopt;
  };

  // The default text has no LastPrintInfo section, so the window starts from its defaults.
  explicit SetupHost(const std::string& text = "[Other]\nx=1\n") {
    file = env.writeFile("c/kx_soft/telvaris/telvaris.ini", text);
    ini = std::make_unique<IniFileSpec>(file.string());
  }
  // Flattens a section into key=value lines in the order GetSection returns them, so a test can
  // compare it whole.
  std::string section(const char* name) {
    std::string out;
    for (const auto& [key, value] : ini->GetSection(name)) out += key + "=" + value + "\n";
    return out;
  }
};

// OK on a file without the window's sections writes every LastPrintInfo default but leaves
// PrintingInfo empty, and shows no message box.
TEST(ListPrintSetupWnd, OkWritesTheDefaultsOfAnEmptyFile) {
  SetupHost host;
  ListPrintSetupWnd window(nullptr, host.ini.get(), host.strings);
  EXPECT_EQ(window.windowTitle().toStdString(), "Telvaris List Print Setup");
  EXPECT_TRUE(window.PortraitIcon->isVisibleTo(&window));
  EXPECT_FALSE(window.LandscapeIcon->isVisibleTo(&window));
  EXPECT_EQ(window.findChild<QPushButton*>("FontButton")->toolTip().toStdString(), "Choose the list font");
  EXPECT_EQ(window.PrinterIsColorBox->toolTip().toStdString(), "?");
  window.findChild<QPushButton*>("OKBtn")->click();
  EXPECT_EQ(window.result(), 1);
  EXPECT_EQ(
      host.section("LastPrintInfo"),
      "DefaultPrinter=\nDefaultPrinterIsColor=No\nListFont=Courier New, 10\nOrientation=P\nJustification=C\n"
      "Margin=5\nNormalColor=0\nBoldColor=0\n");
  EXPECT_EQ(host.section("PrintingInfo"), "");
  EXPECT_TRUE(host.prompter.boxes().empty());
}

// The window at its default size: every text fits its control and no two
// controls answer the same Alt key.
TEST(ListPrintSetupWnd, EveryTextFitsItsControl) {
  SetupHost host;
  ListPrintSetupWnd window(nullptr, host.ini.get(), host.strings);
  window.show();
  QApplication::processEvents();
  const auto faults = test::textThatDoesNotFit(window);
  EXPECT_TRUE(faults.empty()) << (faults.empty() ? "" : faults.front());
  const auto keys = test::sharedMnemonics(window);
  EXPECT_TRUE(keys.empty()) << (keys.empty() ? "" : keys.front());
}

// Colours are stored as "r,g,b". A BoldColor that matches no fixed button selects the Other
// button, which shows the value in its tooltip and text colour, and the Orientation L shows the
// landscape icon.
TEST(ListPrintSetupWnd, CustomHighlightColourRoundTrips) {
  SetupHost host("[LastPrintInfo]\nBoldColor=12,200,7\nNormalColor=128,128,128\nOrientation=L\n");
  ListPrintSetupWnd window(nullptr, host.ini.get(), host.strings);
  EXPECT_TRUE(window.BOtherColorBtn->isChecked());
  EXPECT_EQ(window.BOtherColorBtn->toolTip().toStdString(), "12,200,7");
  EXPECT_EQ(window.BOtherColorBtn->palette().color(QPalette::ButtonText), QColor(12, 200, 7));
  EXPECT_TRUE(window.NGreyBtn->isChecked());
  EXPECT_TRUE(window.LandscapeIcon->isVisibleTo(&window));
  window.OKBtn();
  EXPECT_EQ(host.ini->GetString("LastPrintInfo", "BoldColor"), "12,200,7");
  EXPECT_EQ(host.ini->GetString("LastPrintInfo", "NormalColor"), "128,128,128");
  EXPECT_EQ(host.ini->GetString("LastPrintInfo", "Orientation"), "L");

  // Checking red first shows that the colour dialog is still seeded from the stored custom colour,
  // and that its answer moves the choice back to Other.
  ListPrintSetupWnd again(nullptr, host.ini.get(), host.strings);
  again.chooseColor = [](Rgb initial) {
    EXPECT_EQ(initial, (Rgb{12, 200, 7})) << "the dialog starts from the custom colour";
    return Rgb{1, 2, 3};
  };
  again.BRedBtn->setChecked(true);
  again.findChild<QPushButton*>("PaletteBtn")->click();
  EXPECT_TRUE(again.BOtherColorBtn->isChecked());
  again.OKBtn();
  EXPECT_EQ(host.ini->GetString("LastPrintInfo", "BoldColor"), "1,2,3");
}

// Save writes Margin to PrintingInfo, while OK writes only LastPrintInfo, so PrintingInfo keeps 7
// after the later OK with 2. Each block ends one window before the next opens on the same INI.
TEST(ListPrintSetupWnd, SaveRestoreAndCancel) {
  SetupHost host;
  {
    ListPrintSetupWnd window(nullptr, host.ini.get(), host.strings);
    window.MarginSLE->setText("7");
    window.RightBtn->setChecked(true);
    window.SaveBtn();
    EXPECT_EQ(window.result(), 1);
  }
  EXPECT_EQ(host.ini->GetString("PrintingInfo", "Margin"), "7");
  EXPECT_EQ(host.ini->GetString("LastPrintInfo", "Justification"), "R");
  {
    ListPrintSetupWnd window(nullptr, host.ini.get(), host.strings);
    window.MarginSLE->setText("2");
    window.LeftBtn->setChecked(true);
    window.OKBtn();
  }
  EXPECT_EQ(host.ini->GetString("PrintingInfo", "Margin"), "7");
  EXPECT_EQ(host.ini->GetString("LastPrintInfo", "Margin"), "2");
  // The file text is taken before Restore so the test can show that neither Restore nor Cancel
  // changes it.
  const std::string before = test::TempEnv::readFile(host.file);
  ListPrintSetupWnd window(nullptr, host.ini.get(), host.strings);
  window.RestoreBtn();
  EXPECT_EQ(window.MarginSLE->text().toStdString(), "7");
  EXPECT_TRUE(window.RightBtn->isChecked());
  EXPECT_EQ(test::TempEnv::readFile(host.file), before) << "Restore writes nothing";
  window.findChild<QPushButton*>("CancelBtn")->click();
  EXPECT_EQ(window.result(), 0);
  EXPECT_EQ(test::TempEnv::readFile(host.file), before);
}

// The label shows name, size, then bold and italic when set. A chooser that returns no value
// counts as a cancel.
TEST(ListPrintSetupWnd, FontAndPrinterChoices) {
  SetupHost host;
  ListPrintSetupWnd window(nullptr, host.ini.get(), host.strings);
  window.chooseFont = [](const std::string&, const ListPrintSetupWnd::FontChoice&) {
    return ListPrintSetupWnd::FontChoice{"Courier New", 12, true, true};
  };
  window.FontButton();
  EXPECT_EQ(window.FontName->text().toStdString(), "Courier New, 12, bold, italic");
  window.chooseFont = [](const std::string&, const ListPrintSetupWnd::FontChoice&) {
    return std::optional<ListPrintSetupWnd::FontChoice>();
  };
  window.FontButton();
  EXPECT_EQ(window.FontName->text().toStdString(), "Courier New, 12, bold, italic")
      << "a cancel changes nothing";
  // The printer hook receives the typed text and its answer replaces it, so "Office " becomes
  // "Office Laser".
  window.choosePrinter = [](const std::string& current) { return current + "Laser"; };
  window.PrinterLocationSLE->setText("Office ");
  window.PrinterLocationBtn();
  EXPECT_EQ(window.PrinterLocationSLE->text().toStdString(), "Office Laser");
}

// The font button opens the real font dialog at the font now set: the one
// read from the settings, then the one chosen last.
TEST(ListPrintSetupWnd, TheFontDialogOpensAtTheCurrentFont) {
  // The window is shown so the modal font dialog has a parent on screen.
  SetupHost host("[LastPrintInfo]\nListFont=DejaVu Sans Mono, 14, bold\n");
  ListPrintSetupWnd window(nullptr, host.ini.get(), host.strings);
  window.show();
  QFont shown;
  bool opened = false;
  // The timer must be armed before FontButton, because FontButton does not return until the dialog
  // closes. The callback runs inside the dialog's event loop, reads the font of every visible font
  // dialog and rejects it.
  auto readAndCancel = [&] {
    QTimer::singleShot(50, [&] {
      for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* dialog = qobject_cast<QFontDialog*>(widget);
        if (!dialog || !dialog->isVisible()) continue;
        opened = true;
        shown = dialog->currentFont();
        dialog->reject();
      }
    });
  };
  readAndCancel();
  window.FontButton();
  ASSERT_TRUE(opened);
  EXPECT_TRUE(shown.family().startsWith("DejaVu Sans Mono")) << shown.family().toStdString();
  EXPECT_EQ(shown.pointSize(), 14);
  EXPECT_TRUE(shown.bold());
  EXPECT_FALSE(shown.italic());
  EXPECT_EQ(window.FontName->text().toStdString(), "DejaVu Sans Mono, 14, bold") << "a cancel keeps it";

  // Editing the label directly shows that the dialog opens at the font in the label, not the one
  // in the settings.
  window.FontName->setText("Nimbus Mono PS, 9, italic");
  opened = false;
  readAndCancel();
  window.FontButton();
  ASSERT_TRUE(opened);
  EXPECT_TRUE(shown.family().startsWith("Nimbus Mono PS")) << shown.family().toStdString();
  EXPECT_EQ(shown.pointSize(), 9);
  EXPECT_FALSE(shown.bold());
  EXPECT_TRUE(shown.italic());
}

// The printer button runs the real chooser: the system's printers and the
// PDF writer are offered, OK takes the one chosen, Cancel keeps what the user
// typed.
TEST(ListPrintSetupWnd, PrinterButtonOffersTheSystemsPrintersAndPdf) {
  // The chooser is expected to list the system's printers in the order Qt gives them, with PDF
  // last.
  SetupHost host;
  ListPrintSetupWnd window(nullptr, host.ini.get(), host.strings);
  std::vector<std::string> expectedOffer;
  for (const QString& name : QPrinterInfo::availablePrinterNames())
    expectedOffer.push_back(name.toStdString());
  expectedOffer.emplace_back("PDF");
  struct Case {
    const char* typed;
    const char* pick;  // the entry clicked; nullptr: the one preselected
    bool ok;
    const char* expected;
  };
  // Typing "pdf" and pressing OK without a click gives "PDF", so the chooser preselects the entry
  // that matches the typed text regardless of case. Cancel always keeps what was typed.
  const Case cases[] = {
      {"My Office Laser", "PDF", false, "My Office Laser"},
      {"My Office Laser", "PDF", true, "PDF"},
      {"pdf", nullptr, true, "PDF"},
      {"Front Desk,winspool,Ne01:", nullptr, false, "Front Desk,winspool,Ne01:"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    std::vector<std::string> offered;
    bool seen = false;
    // A zero timer fires once the chooser's modal loop runs, which is when it becomes the active
    // modal widget.
    QTimer::singleShot(0, [&] {
      auto* chooser = dynamic_cast<PrinterChooser*>(QApplication::activeModalWidget());
      ASSERT_NE(chooser, nullptr);
      seen = true;
      QListWidget* list = chooser->printerList();
      for (int i = 0; i < list->count(); ++i) offered.push_back(list->item(i)->text().toStdString());
      if (c.pick) list->setCurrentItem(list->findItems(c.pick, Qt::MatchExactly).front());
      chooser->findChild<QPushButton*>(c.ok ? "OKButton" : "CancelButton")->click();
    });
    window.PrinterLocationSLE->setText(c.typed);
    window.PrinterLocationBtn();
    EXPECT_TRUE(seen);
    EXPECT_EQ(offered, expectedOffer);
    EXPECT_EQ(window.PrinterLocationSLE->text().toStdString(), c.expected);
  }
}

// With no INI file and no strings, the constructor shows two Programming Error boxes, which the
// host's prompter records. The window still works afterwards: OK sets a result of 1.
TEST(ListPrintSetupWnd, MissingFileAndStringsAreProgrammingErrors) {
  SetupHost host;
  ListPrintSetupWnd window(nullptr, nullptr, {});
  ASSERT_EQ(host.prompter.boxes().size(), 2u);
  EXPECT_EQ(host.prompter.boxes()[0].title, "Programming Error!");
  EXPECT_EQ(host.prompter.boxes()[0].text,
            "ListPrintSetupWnd class has not been passed a reference to application INI file! ");
  EXPECT_EQ(host.prompter.boxes()[1].text,
            "ListPrintSetupWnd class has not been passed a reference to Menu string dll! ");
  window.OKBtn();
  EXPECT_EQ(window.result(), 1);
}

}  // namespace
}  // namespace kx
