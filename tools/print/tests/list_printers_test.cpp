/*
 * Checks the list printers against a fake print device and against real PDF output from Qt. Each
 * test builds a Host that wires a settings file, a prompter that records boxes, a 72-dpi fake
 * device, a shell and a list window over an array of notice rows. A printer is then built over the
 * list window, started, and sometimes destroyed. The test reads back what came out: the device's
 * text operations grouped into pages, the boxes raised, and the PDF files written. The
 * QApplication must exist before any widget is made, which Host's first member ensures.
 */
#include "tools/list_printers.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDate>
#include <QLabel>
#include <QPrinter>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "common/prompt.h"
#include "common/wait_window.h"
#include "fake_browser.h"
#include "fake_print_device.h"
#include "kx/file_digests.h"
#include "kx/run_program.h"
#include "kx/small_disk.h"
#include "kx/temp_env.h"
#include "tools/array_server.h"
#include "tools/qt_print_device.h"

namespace kx {
namespace {

// Created once and never deleted, so every test in the program shares one application. argc and
// argv are static because QApplication keeps referring to them for as long as it lives.
QApplication& app() {
  static int argc = 1;
  static char name[] = "dunmire_print_test";
  static char* argv[] = {name, nullptr};
  static auto* a = new QApplication(argc, argv);
  return *a;
}

// The printers reach the device, the QPrinter and the debug switch through these roles. Tests that
// print to a QPrinter set device to null and point printer at it.
struct Shell final : QWidget, Owner, DebugTurnedOnRole, ShellPrintDeviceRole, ShellPrinterRole {
  bool debug = false;
  PrintDevice* device = nullptr;
  QPrinter* printer = nullptr;
  bool DebugTurnedOn() const override { return debug; }
  PrintDevice* ShellPrintDevice() override { return device; }
  QPrinter* ShellPrinter() override { return printer; }
};

// The caption "Networks" is what the debug trace box quotes as the requesting window.
struct ListWindow final : ListWindowRole {
  Shell* shell = nullptr;
  ArrayServer* server = nullptr;
  test::FakeBrowser* browser = nullptr;
  DataServer* Server() override { return server; }
  DataBrowser* Browser() override { return browser; }
  Owner* owner() override { return shell; }
  std::string Caption() const override { return "Networks"; }
};

// A host with a list of notices (ntc_id, adm), a settings file and a fake
// printing device of 72 dots per inch, so a point is a dot.
struct Host {
  // Members are built in declaration order, so this first member makes the QApplication before
  // Shell, a QWidget, is constructed.
  struct AppFirst {
    AppFirst() { app(); }
  } appFirst;
  test::TempEnv env;
  ScriptedPrompter prompter;
  test::FakePrintDevice device;
  Shell shell;
  std::shared_ptr<RowArray> rows = std::make_shared<RowArray>();
  // Widths 9 and 3 give the column rules " --------- ---" and rows 14 characters wide. For
  // example, "      1001 F  " is a space, 1001 right-aligned in 9, a space, and F left-aligned in
  // 3.
  ArrayServer server{HyperLabel{"notices", "", ""}, rows,
                     std::make_shared<StructArray>(StructArray{{"ntc_id", 'N', 9, 0}, {"adm", 'C', 3, 0}})};
  test::FakeBrowser browser;
  ListWindow list;

  // Rows get ids 1001 to 1000+count, and the first count/2 of them get adm "F", the rest "G". With
  // count 4 that is 1001 and 1002 as F, then 1003 and 1004 as G. With count 1, count/2 is 0, so
  // the single row is G.
  explicit Host(int count = 0, std::string ini = {}) {
    device.dpiX = device.dpiY = 72;
    // 612 by 792 dots is an 8.5 by 11 inch page at 72 dpi. With a 6-dot character, 14 characters
    // span 84 dots.
    device.canvas = {0, 612, 792, 0};
    device.charWidth = 6;
    shell.device = &device;
    for (int i = 1; i <= count; ++i)
      rows->push_back({FieldValue::integer(1000 + i), FieldValue::text(i <= count / 2 ? "F" : "G")});
    // The array is reloaded only after all rows are pushed, so the server sees the full count.
    server.ReloadArray(rows);
    // Naming the browser columns after the array fields is what makes browserOrder come out as
    // NTC_ID and ADM.
    browser.addColumn("ntc_id", {FieldValue()});
    browser.addColumn("adm", {FieldValue()});
    list.shell = &shell;
    list.server = &server;
    list.browser = &browser;
    // An empty text still writes a settings file. That empty file is the case that yields the
    // built-in defaults.
    writeIni(ini);
  }
  void writeIni(const std::string& text) { env.writeFile("c/kx_soft/telvaris/telvaris.ini", text); }

  // The texts printed on each page.
  std::vector<std::vector<std::string>> pages() const {
    // Starts with one page, and each "page" operation opens the next. n page operations therefore
    // give n+1 pages, which equals Start()'s count only if page operations separate pages rather
    // than close each one.
    std::vector<std::vector<std::string>> out(1);
    for (const auto& op : device.ops) {
      if (op.kind == "page") out.emplace_back();
      if (op.kind == "text") out.back().push_back(op.text);
    }
    return out;
  }
};

// A row line is exactly 14 characters and starts with six spaces and a 1, as ids 1001 to 1999 do
// in the 9-wide column. The column heading is also 14 characters but begins "  N", and separator
// lines are empty, so neither is counted.
int countRows(const std::vector<std::string>& texts) {
  int n = 0;
  for (const auto& t : texts)
    if (t.size() == 14 && t.rfind("      1", 0) == 0) ++n;
  return n;
}

// 100 rows cannot fit on one 792-dot page, so this test checks that the headings repeat on every
// page and that rows are neither lost nor repeated across page breaks.
TEST(NoticeListPrinter, PagesCarryHeadingsAndEveryRowOnce) {
  Host host(100);
  NoticeListPrinter printer(host.list, "Test list");
  ASSERT_TRUE(printer.IsValid());
  EXPECT_EQ(host.device.font().face, "Courier New");
  // -10 is the 10-point height at 72 dpi, with the sign the device's own convention.
  EXPECT_EQ(host.device.font().height, -10);
  const int pages = printer.Start();
  ASSERT_GE(pages, 2);
  const auto texts = host.pages();
  ASSERT_EQ(texts.size(), static_cast<std::size_t>(pages));
  int rows = 0;
  for (std::size_t p = 0; p < texts.size(); ++p) {
    const auto& page = texts[p];
    ASSERT_GE(page.size(), 10u);
    EXPECT_EQ(page[0], "KX Orvantis Query List");
    EXPECT_EQ(page[3], "Test list");
    EXPECT_EQ(page[5], "Page " + std::to_string(p + 1));
    // The date line begins with today's day of the month and a space, so the test reads QDate at
    // run time rather than comparing a fixed text.
    EXPECT_EQ(page[6].rfind(std::to_string(QDate::currentDate().day()) + " ", 0), 0u);
    EXPECT_NE(page[6].find("   @ "), std::string::npos);
    EXPECT_EQ(page[7], "--------------");
    EXPECT_EQ(page[8], "  Ntwk ID  Adm");
    EXPECT_EQ(page[9], " --------- ---");
    if (p == 0) {
      EXPECT_EQ(page[10], "      1001 F  ");
    }
    rows += countRows(page);
  }
  // The counts summed over all pages must come to exactly 100, which catches a row printed twice
  // at a break or dropped.
  EXPECT_EQ(rows, 100);
  EXPECT_EQ(host.server.RecNo(), 1) << "the list ends back on its first row";
  EXPECT_EQ(printer.waitWindow()->variableText().text().toStdString(),
            "Printing Network List  (page " + std::to_string(pages) + ")...");
  // Destroy releases both the wait window and the list server, which the getters then report as
  // null.
  printer.Destroy();
  EXPECT_EQ(printer.waitWindow(), nullptr);
  EXPECT_EQ(printer.listServer(), nullptr);
}

TEST(NoticeListPrinter, BlankLineBeforeEachNewAdministration) {
  Host host(4);
  // The third argument asks for separation by administration. With four rows, a blank line comes
  // before the F group and again before the G group, including before the very first row.
  NoticeListPrinter printer(host.list, "t", true);
  EXPECT_EQ(printer.Start(), 1);
  const auto page = host.pages()[0];
  // The ten heading lines come first, so the body starts at index 10.
  const std::vector<std::string> body(page.begin() + 10, page.end());
  EXPECT_EQ(body, (std::vector<std::string>{"", "      1001 F  ", "      1002 F  ", "", "      1003 G  ",
                                            "      1004 G  "}));
}

TEST(NoticeListPrinter, TallHeadingsStillPrintOneRowPerPage) {
  Host host(3);
  // A 110-dot-high canvas holds the headings but no further line. The printer must still place one
  // row per page, so three rows need three pages.
  host.device.canvas = {0, 612, 110, 0};  // room for the headings only
  NoticeListPrinter printer(host.list, "t");
  EXPECT_EQ(printer.Start(100), 3);
  int rows = 0;
  for (const auto& page : host.pages()) rows += countRows(page);
  EXPECT_EQ(rows, 3);
}

// Each case is a settings file and the font, break character and orientation it should give. An
// empty file gives Courier New 10 in portrait code 0.
TEST(BrowserPrinter, SettingsOfTheHostFile) {
  struct Case {
    std::string ini;
    std::string face;
    int size;
    bool bold;
    bool italic;
    std::string breakChar;
    int orientation;
  };
  // Read from the cases: "Arial, 100" keeps the face but falls back to size 10. "Courier" with no
  // size gives an empty face and size 0. Orientation "landscape" gives 2, "p" gives 1, and
  // anything else gives 0. "BreakChar===" leaves a value of "==" and keeps one "=". A numeric
  // break character is a code-page code, shown here with 196, 151 and 61 against their characters.
  const Case cases[] = {
      {"", "Courier New", 10, false, false, "", 0},
      {"[LastPrintInfo]\nListFont=Arial, 100\nOrientation=landscape\n", "Arial", 10, false, false, "", 2},
      {"[LastPrintInfo]\nListFont=Courier New, 12, bold, italic\nOrientation=p\n", "Courier New", 12, true,
       true, "", 1},
      {"[LastPrintInfo]\nListFont=Courier\nOrientation=x\n[Defaults]\nBreakChar===\n", "", 0, false, false,
       "=", 0},
      // A code is a Windows code-page character, kept as UTF-8.
      {"[Defaults]\nBreakChar=196\n", "Courier New", 10, false, false, "\u00C4", 0},
      {"[Defaults]\nBreakChar=151\n", "Courier New", 10, false, false, "\u2014", 0},
      {"[Defaults]\nBreakChar=61\n", "Courier New", 10, false, false, "=", 0},
  };
  for (const Case& c : cases) {
    // A fresh Host per case, so each printer reads only its own settings file.
    Host host(1, c.ini);
    BrowserPrinter printer("job", host.list);
    EXPECT_EQ(printer.fontFace(), c.face) << c.ini;
    EXPECT_EQ(printer.fontSize(), c.size) << c.ini;
    EXPECT_EQ(host.device.font().bold, c.bold) << c.ini;
    EXPECT_EQ(host.device.font().italic, c.italic) << c.ini;
    // The font asked for is fixed-pitch in every case, even when face and size come out empty.
    EXPECT_TRUE(host.device.font().pitchFixed);
    EXPECT_EQ(printer.BreakChar, c.breakChar) << c.ini;
    EXPECT_EQ(host.device.orientation(), c.orientation) << c.ini;
    EXPECT_EQ(printer.justification(), "C");
    EXPECT_EQ(printer.IndentCount, 0);
    EXPECT_EQ(printer.title(), "KX Telvaris Satellite/Earth Station List");
    EXPECT_EQ(printer.browserOrder(), (FieldList{"NTC_ID", "ADM"}));
  }
}

TEST(BrowserPrinter, BreakCharacterDrawsTheRulesAndHeadingLines) {
  // The break character "=" replaces the dashes both in the heading text and in the rules. Margin
  // 2 puts two spaces before each line, so "a--b" prints as "  a==b".
  Host host(1, "[Defaults]\nBreakChar==\n[LastPrintInfo]\nJustification=left\nMargin=2\n");
  BrowserPrinter printer("job", host.list, "t", {"a--b"});
  // Only the heading lines are printed; index 7 is where the heading text starts, after the fixed
  // banner lines.
  printer.SetUpHeaders(1);
  const auto page = host.pages()[0];
  EXPECT_EQ(std::vector<std::string>(page.begin() + 7, page.end()),
            (std::vector<std::string>{"  a==b", "  ==============", "    Ntwk ID  Adm", "   ========= ==="}));
}

TEST(BrowserPrinter, PositionedLines) {
  Host host(1);
  BrowserPrinter printer("job", host.list);
  // With an indent of 5, right placement pads five spaces after the text and left placement puts
  // five before it. Centring ignores the indent.
  printer.IndentCount = 5;
  printer.GotoLine(5);
  const int left = printer.leftMarginDots();
  printer.PrintLinePositioned("R", "text");
  printer.PrintLinePositioned("Left", "text");
  printer.PrintLinePositioned("c", "text");
  ASSERT_EQ(host.device.texts(), (std::vector<std::string>{"text     ", "     text", "text"}));
  EXPECT_EQ(host.device.ops[0].a.x, left);
  // Centring "text" at 6 dots per character spans 24 dots, so it starts 12 dots left of the
  // midpoint of the margins.
  EXPECT_EQ(host.device.ops[2].a.x, (printer.leftMarginDots() + printer.rightMarginDots()) / 2 - 12);
}

TEST(BrowserPrinter, ColourObjectsGoThroughThePen) {
  Host host(1, "[LastPrintInfo]\nNormalColor=128,128,128\n");
  BrowserPrinter printer("job", host.list);
  // The colour objects come from the settings. Bold lines get a red pen, and plain lines get
  // NormalColor, here 128,128,128.
  printer.SetColorObjects();
  printer.PrintLineCentered("bold", true);
  printer.PrintLineCentered("plain");
  ASSERT_EQ(host.device.ops.size(), 2u);
  EXPECT_EQ(host.device.ops[0].currentPen.color, (Rgb{255, 0, 0}));
  EXPECT_TRUE(host.device.ops[0].currentFont.bold);
  EXPECT_EQ(host.device.ops[1].currentPen.color, (Rgb{128, 128, 128}));
  EXPECT_FALSE(host.device.ops[1].currentFont.bold);
  // Read from the assertions: three components are taken as red, green and blue, a component that
  // does not parse counts as 0 ("x,2" gives 0,2,0), and a single "1" gives 0,0,255.
  EXPECT_EQ(colorFromSetting("12,200,7"), (Rgb{12, 200, 7}));
  EXPECT_EQ(colorFromSetting("1"), (Rgb{0, 0, 255}));
  EXPECT_EQ(colorFromSetting("x,2"), (Rgb{0, 2, 0}));
}

TEST(BrowserPrinter, LongestLine) {
  Host host(1);
  BrowserPrinter printer("job", host.list, "short", {"a heading line longer than all"});
  // A heading longer than every other line is the longest line itself. Without one, the longest is
  // the column rule with the prefix in place of its leading space, giving "> --------- ---".
  EXPECT_EQ(printer.FindLongestLine(">"), "a heading line longer than all");
  BrowserPrinter plain("job", host.list, "t");
  EXPECT_EQ(plain.FindLongestLine(">"), "> --------- ---");
}

TEST(BrowserPrinter, UnknownPrinterIsReportedAndNothingIsSetUp) {
  // A named default printer that does not exist raises exactly one warning box. The printer is
  // then invalid, has no list server and an empty browser order, yet still owns a wait window that
  // Destroy must release.
  Host host(2, "[LastPrintInfo]\nDefaultPrinter=No Such Printer\n");
  NoticeListPrinter printer(host.list, "t");
  ASSERT_EQ(host.prompter.boxes().size(), 1u);
  EXPECT_EQ(host.prompter.boxes()[0].kind, BoxKind::Warning);
  EXPECT_EQ(host.prompter.boxes()[0].title, "Print Request Problem");
  EXPECT_EQ(
      host.prompter.boxes()[0].text,
      "The following printer is not valid: No Such Printer\n\nPlease select a valid printer using the 'Print "
      "Setup' option of the 'File' menu.");
  EXPECT_FALSE(printer.IsValid());
  EXPECT_EQ(printer.listServer(), nullptr);
  EXPECT_TRUE(printer.browserOrder().empty());
  ASSERT_NE(printer.waitWindow(), nullptr);
  printer.Destroy();
  EXPECT_EQ(printer.waitWindow(), nullptr);
}

TEST(BrowserPrinter, TraceBoxesWhenTheShellDebugs) {
  Host host(1);
  host.shell.debug = true;
  // The last argument is shown in hex in the first trace box, so 0xBEEF appears as "BEEF".
  BrowserPrinter printer("Job", host.list, "t", {}, nullptr, {}, 0xBEEF);
  const auto& boxes = host.prompter.boxes();
  ASSERT_EQ(boxes.size(), 5u);
  for (const auto& box : boxes) EXPECT_EQ(box.title, "Browser Printer INIT");
  EXPECT_EQ(boxes[0].text,
            "Request From: Job and window [Networks].  Preparing to Instantiate printing device: BEEF");
  // Array size 2 is the two browser columns.
  EXPECT_EQ(boxes[4].text, "Browser order and browser array has been set up.  Array size: 2");
}

TEST(GridPrinter, JobNameWaitTextAndCentredLines) {
  Host host(100);
  GridPrinter printer("My Query", host.list, "Grid");
  // The job name drops its spaces: "My Query" becomes "MyQuery".
  EXPECT_EQ(printer.jobName(), "MyQuery");
  EXPECT_EQ(printer.waitWindow()->variableText().text().toStdString(), "Printing My Query List...");
  ASSERT_EQ(printer.Start(2), 2);
  EXPECT_EQ(printer.waitWindow()->variableText().text().toStdString(), "Printing My Query List  (page 2)...");
  const auto page = host.pages()[0];
  const auto* row = host.device.findText("      1001 F  ");
  ASSERT_NE(row, nullptr);
  // The 14-character row spans 84 dots at 6 dots per character, so centring puts it 42 dots left
  // of the margins' midpoint.
  EXPECT_EQ(row->a.x, (printer.leftMarginDots() + printer.rightMarginDots()) / 2 - 42);
}

TEST(ListPrinting, ShellPrinterWritesAPdf) {
  Host host(50);
  // With no fake device the printer goes through the shell's QPrinter, here set to write a PDF
  // file.
  host.shell.device = nullptr;
  QPrinter pdf(QPrinter::HighResolution);
  const auto file = host.env.root() / "list.pdf";
  pdf.setOutputFormat(QPrinter::PdfFormat);
  pdf.setOutputFileName(QString::fromStdString(file.string()));
  host.shell.printer = &pdf;
  NoticeListPrinter printer(host.list, "PDF list");
  ASSERT_TRUE(printer.IsValid());
  EXPECT_GE(printer.Start(), 1);
  printer.Destroy();
  ASSERT_TRUE(std::filesystem::exists(file));
  std::ifstream in(file, std::ios::binary);
  std::string head(5, '\0');
  in.read(head.data(), 5);
  // Every PDF file begins with the bytes "%PDF-".
  EXPECT_EQ(head, "%PDF-");
}

// A list printed on the PDF writer chosen in the set-up goes to a PDF file
// named after the job in the user's documents (or home) folder; a second
// print takes a new name and leaves the first file as it was, and each job
// says where it went.
TEST(ListPrinting, ThePdfWriterChosenInTheSetUpWritesTheFile) {
  // DefaultPrinter=PDF selects the PDF writer, whose file is named after the job. For this list
  // printer the job is "NtwkList" whatever the title.
  Host host(5, "[LastPrintInfo]\nDefaultPrinter=PDF\n");
  host.shell.device = nullptr;
  auto print = [&host] {
    NoticeListPrinter printer(host.list, "PDF list");
    ASSERT_TRUE(printer.IsValid());
    EXPECT_GE(printer.Start(), 1);
    printer.Destroy();
  };
  auto pdfs = [&host] {
    std::vector<std::filesystem::path> found;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(host.env.root()))
      if (entry.path().extension() == ".pdf") found.push_back(entry.path());
    // Sorted paths put "NtwkList (2).pdf" before "NtwkList.pdf", because a space sorts before a
    // dot. That is why the second job's file is both[0] below.
    std::sort(found.begin(), found.end());
    return found;
  };
  print();
  const auto first = pdfs();
  ASSERT_EQ(first.size(), 1u) << "no PDF below " << host.env.root();
  EXPECT_EQ(first[0].filename(), "NtwkList.pdf");
  ASSERT_EQ(host.prompter.boxes().size(), 1u);
  EXPECT_EQ(host.prompter.boxes().back().title, "Print Request");
  EXPECT_EQ(host.prompter.boxes().back().text,
            "The print job \"NtwkList\" was written to the file\n" + first[0].string());
  // A digest of the first file taken now lets the test prove that the second print leaves its
  // bytes unchanged.
  const auto before = test::fileDigests(first[0].parent_path());

  print();
  const auto both = pdfs();
  ASSERT_EQ(both.size(), 2u);
  EXPECT_EQ(both[0].filename(), "NtwkList (2).pdf");
  EXPECT_EQ(host.prompter.boxes().back().text,
            "The print job \"NtwkList\" was written to the file\n" + both[0].string());
  EXPECT_EQ(test::fileDigests(first[0].parent_path()).at("NtwkList.pdf"), before.at("NtwkList.pdf"))
      << "the earlier print keeps its bytes";
}

// A PDF printer the host supplies prints every job into a file of its own,
// never an earlier print's: without a file name of its own, into the
// documents folder under the job's name; with one, into that name first and
// then into free names beside it. Each job says where it went, and the
// printer keeps the host's own setting.
TEST(ListPrinting, EveryJobOnTheHostsPdfPrinterGetsAFileOfItsOwn) {
  // Each preset runs on a fresh Host. With no preset, files go to home/Documents under the job
  // name; with "list.pdf", they go beside it as list.pdf and then "list (2).pdf".
  for (const std::string preset : {"", "list.pdf"}) {
    SCOPED_TRACE(preset);
    Host host(5);
    host.shell.device = nullptr;
    const auto documents = host.env.root() / "home" / "Documents";
    std::filesystem::create_directories(documents);
    QPrinter pdf(QPrinter::HighResolution);
    pdf.setOutputFormat(QPrinter::PdfFormat);
    if (!preset.empty()) pdf.setOutputFileName(QString::fromStdString((host.env.root() / preset).string()));
    // The host's own output name is kept, so the test can check the printer restores it after
    // every job.
    const QString hostsName = pdf.outputFileName();
    host.shell.printer = &pdf;
    const auto folder = preset.empty() ? documents : host.env.root();
    const std::string stem = preset.empty() ? "NtwkList" : "list";
    const std::filesystem::path files[] = {folder / (stem + ".pdf"), folder / (stem + " (2).pdf")};
    std::string firstBytes;
    for (const auto& file : files) {
      NoticeListPrinter printer(host.list, "PDF list");
      ASSERT_TRUE(printer.IsValid());
      EXPECT_GE(printer.Start(), 1);
      printer.Destroy();
      EXPECT_EQ(host.prompter.boxes().back().text,
                "The print job \"NtwkList\" was written to the file\n" + file.string());
      ASSERT_TRUE(std::filesystem::exists(file));
      EXPECT_EQ(pdf.outputFileName().toStdString(), hostsName.toStdString());
      // Only the first job's bytes are kept, and the second job must not change them.
      if (firstBytes.empty()) firstBytes = test::TempEnv::readFile(file);
    }
    EXPECT_EQ(test::TempEnv::readFile(files[0]), firstBytes) << "the earlier print keeps its bytes";
  }
}

// A print whose file the disk cannot hold is reported with the reason, as
// nothing printed, and leaves no empty or cut file behind as if it were a
// print: on the host's PDF printer with a file name of its own, and on the
// PDF writer in the documents folder.
TEST(ListPrinting, APrintOnAFullDiskIsReportedAndLeavesNoFile) {
  Host host(5);
  const auto documents = host.env.root() / "home" / "Documents";
  // The documents folder is a small mounted disk that fills up. Where mounting is not possible,
  // the test skips rather than fails.
  test::SmallDisk disk(documents);
  if (!disk.mounted()) GTEST_SKIP() << disk.why();
  auto pdfsOnTheDisk = [&] {
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(documents))
      if (entry.path().extension() == ".pdf") found.push_back(entry.path().filename().string());
    return found;
  };
  auto expectFailure = [&](const std::string& job) {
    ASSERT_FALSE(host.prompter.boxes().empty());
    const auto& box = host.prompter.boxes().back();
    EXPECT_EQ(box.kind, BoxKind::Error);
    EXPECT_EQ(box.title, "Print Request Problem");
    for (const std::string& part :
         {"The print job \"" + job + "\" failed", "the disk holding " + documents.string() + " is full",
          std::string("Nothing was printed.")})
      EXPECT_NE(box.text.find(part), std::string::npos) << box.text;
    // No box of the whole test may claim a file was written, since a failed print must not look
    // like a successful one.
    for (const auto& shown : host.prompter.boxes())
      EXPECT_EQ(shown.text.find("was written to"), std::string::npos) << shown.text;
    EXPECT_EQ(pdfsOnTheDisk(), std::vector<std::string>{});
  };

  host.shell.device = nullptr;
  QPrinter pdf(QPrinter::HighResolution);
  pdf.setOutputFormat(QPrinter::PdfFormat);
  pdf.setOutputFileName(QString::fromStdString((documents / "list.pdf").string()));
  host.shell.printer = &pdf;
  {
    NoticeListPrinter printer(host.list, "PDF list");
    ASSERT_TRUE(printer.IsValid());
    // A print the disk cannot hold reports 0 pages.
    EXPECT_EQ(printer.Start(), 0);
    printer.Destroy();
  }
  expectFailure("NtwkList");

  auto device = QtPrintDevice::named(QtPrintDevice::kPdfPrinter);
  ReportPrinter printer("Notice list", *device);
  EXPECT_EQ(printer.Start(), 0);
  // After the failure the device names no output file.
  EXPECT_EQ(device->outputFile(), "");
  expectFailure("Notice list");
}

// A job's name never takes its file out of the documents folder: folder
// signs become part of a plain name inside it, leading dots go.
TEST(QtPrintDevice, AJobNameNeverLeavesTheDocumentsFolder) {
  Host host;
  const auto documents = host.env.root() / "home" / "Documents";
  std::filesystem::create_directories(documents);
  const std::string absolute = (host.env.root() / "abs").string();
  std::string absoluteName = absolute;
  std::replace(absoluteName.begin(), absoluteName.end(), '/', '_');
  // "" expects "print (2).pdf" because ".." in the same loop has already made "print.pdf" in that
  // folder. An absolute path keeps its text with every "/" turned into "_".
  const std::pair<std::string, std::string> cases[] = {
      {"../escape", "_escape.pdf"},      {"..", "print.pdf"},       {absolute, absoluteName + ".pdf"},
      {"a/b\\c", "a_b_c.pdf"},           {".hidden", "hidden.pdf"}, {"Notice list", "Notice list.pdf"},
      {"line\nbreak", "line_break.pdf"}, {"", "print (2).pdf"},
  };
  for (const auto& [job, name] : cases) {
    SCOPED_TRACE(job);
    auto device = QtPrintDevice::named(QtPrintDevice::kPdfPrinter);
    ReportPrinter printer(job, *device);
    EXPECT_EQ(printer.Start(), 1);
    EXPECT_EQ(device->outputFile(), (documents / name).string());
    EXPECT_TRUE(std::filesystem::exists(documents / name));
  }
  // Any PDF anywhere under the root that is not directly in the documents folder means a job name
  // escaped it.
  std::vector<std::string> outside;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(host.env.root()))
    if (entry.path().extension() == ".pdf" && entry.path().parent_path() != documents)
      outside.push_back(entry.path().string());
  EXPECT_EQ(outside, std::vector<std::string>{});
}

// The text of a PDF file as an independent reader (poppler's pdftotext) sees it.
std::string pdfText(const std::filesystem::path& pdf) {
  // The text goes to a file beside the PDF. On failure a message is returned instead, so the
  // caller's find assertions fail and print it.
  const auto out = pdf.string() + ".txt";
  if (kx::test::programStatus({"pdftotext", "-enc", "UTF-8", pdf.string(), out}) != 0)
    return "pdftotext failed on " + pdf.string();
  std::ifstream in(out, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A break character above 127 is printed as the code page's character, not
// as a replacement mark.
TEST(ListPrinting, CodePageBreakCharacterReachesThePdf) {
  const std::pair<const char*, const char*> cases[] = {
      {"151", "\u2014"}, {"196", "\u00C4"}, {"128", "\u20AC"}};
  for (const auto& [code, character] : cases) {
    SCOPED_TRACE(code);
    Host host(3, std::string("[Defaults]\nBreakChar=") + code + "\n");
    host.shell.device = nullptr;
    QPrinter pdf(QPrinter::HighResolution);
    const auto file = host.env.root() / "rule.pdf";
    pdf.setOutputFormat(QPrinter::PdfFormat);
    pdf.setOutputFileName(QString::fromStdString(file.string()));
    host.shell.printer = &pdf;
    {
      NoticeListPrinter printer(host.list, "Rules");
      ASSERT_TRUE(printer.IsValid());
      EXPECT_GE(printer.Start(), 1);
      printer.Destroy();
    }
    const std::string text = pdfText(file);
    // The rules repeat the break character, so three in a row show it reached the page as itself.
    EXPECT_NE(text.find(std::string(character) + character + character), std::string::npos) << text;
    // U+FFFD is the replacement character a reader shows for a code it could not map.
    EXPECT_EQ(text.find("\uFFFD"), std::string::npos) << text;
  }
}

}  // namespace
}  // namespace kx

namespace kx {
namespace {

TEST(QtPrintDevice, GeometryOfAPdfPrinter) {
  app();
  QPrinter pdf(QPrinter::HighResolution);
  pdf.setOutputFormat(QPrinter::PdfFormat);
  pdf.setPageSize(QPageSize(QPageSize::Letter));
  // Margins are 0.25 inch left and right and 0.5 inch top and bottom. The printing offset is the
  // top-left margin in dots, so it is dpi/4 across and dpi/2 down.
  pdf.setPageMargins(QMarginsF(0.25, 0.5, 0.25, 0.5), QPageLayout::Inch);
  QtPrintDevice device(pdf);
  const int dpi = device.logPixelsX();
  ASSERT_GT(dpi, 0);
  EXPECT_EQ(device.physPageSize().x, static_cast<int>(8.5 * dpi));
  EXPECT_EQ(device.printingOffset().x, dpi / 4);
  EXPECT_EQ(device.printingOffset().y, dpi / 2);
  ReportPrinter printer("job", device);
  EXPECT_NEAR(printer.leftOffset(), 0.25, 0.01);
  EXPECT_NEAR(printer.topOffset(), 0.5, 0.01);
  EXPECT_NEAR(printer.rightOffset(), 0.25, 0.01);
  // One inch from the paper's edge, less the 0.25-inch printable offset, lands 0.75 inch into the
  // printable area, which is dpi*3/4 dots.
  EXPECT_EQ(printer.CalcXPos(1.0), dpi * 3 / 4);
  EXPECT_EQ(device.canvasArea().top, device.vertRes()) << "device y grows upward from the canvas bottom";

  // Orientation 2 is landscape, so the page's width becomes 11 inches.
  device.setOrientation(2);
  EXPECT_EQ(device.orientation(), 2);
  EXPECT_EQ(device.physPageSize().x, static_cast<int>(11 * dpi));

  printer.SetFont(0, 10.0, "Courier New");
  // The 10-point height scales by dpi/72 in integer division. At 1200 dpi, for example, that is
  // 16, giving -160.
  EXPECT_EQ(device.font().height, -10 * (dpi / 72));
  EXPECT_GT(printer.LineHeightMethod(true) ? printer.LineHeight() : 0, 0);
}

}  // namespace
}  // namespace kx
