/*
 * Tests ReportPrinter against a FakePrintDevice that records each drawing call as an op. Unless a
 * test changes it, the device reports 600 dots per inch and a 4800 by 6600 dot printable area.
 * Inches turn into device dots with y counted down from the top, so a point y inches down lands at
 * 6600 − 600·y. The cases cover offsets and margins, line and column flow, saved positions, tab
 * cells, fonts and pens, and the page loop that Start drives through the overridable
 * PrinterExpose.
 */
#include "tools/report_printer.h"

#include <gtest/gtest.h>

#include "common/prompt.h"
#include "fake_print_device.h"

namespace kx {
namespace {

using test::FakePrintDevice;

TEST(ReportPrinterPage, OffsetsComeFromTheEscapesOnlyWhenBothAreSupported) {
  FakePrintDevice device;
  device.escapes = true;
  device.pageSizeEscape = false;
  device.offset = {60, 120};
  ReportPrinter without("job", device);
  EXPECT_EQ(without.leftOffset(), 0.0);
  // Without offsets one inch is plainly 600 dots.
  EXPECT_EQ(without.CalcXPos(1.0), 600);

  device.pageSizeEscape = true;
  device.paper = {5100, 6900};  // 8.5 x 11.5 inches
  ReportPrinter with("job", device);
  EXPECT_DOUBLE_EQ(with.leftOffset(), 0.1);
  EXPECT_DOUBLE_EQ(with.topOffset(), 0.2);
  EXPECT_DOUBLE_EQ(with.rightOffset(), (5100.0 - (4800 + 60)) / 600);
  EXPECT_DOUBLE_EQ(with.bottomOffset(), (6900.0 - (6600 + 120)) / 600);
  // With offsets the left one is taken off: 600 − 60 = 540. Likewise 1.2 inches down is 1.0 inch
  // into the printable area, 600 dots below its top.
  EXPECT_EQ(with.CalcXPos(1.0), 540);
  EXPECT_EQ(with.CalcYPos(1.2), 6600 - 600);
  with.SetLeftMargin(0.5).SetTopMargin(0.5);
  // A half-inch margin is 300 dots less the offset: 300 − 60 = 240 across, and 300 − 120 = 180
  // down from the top.
  EXPECT_EQ(with.leftMarginDots(), 240);
  EXPECT_EQ(with.topMarginDots(), 6600 - 180);
}

// The default height is 100 dots at 600 dpi; 7 lines per inch gives 600/7 = 85.7, kept as 85.
TEST(ReportPrinterPage, FixedLineHeightFollowsLinesPerInch) {
  FakePrintDevice device;
  ReportPrinter printer("job", device);
  EXPECT_EQ(printer.LineHeight(), 100);
  printer.LinesPerInch(7);
  EXPECT_EQ(printer.LineHeight(), 85);
  printer.LinesPerInch(0);
  EXPECT_EQ(printer.LineHeight(), 85) << "no lines per inch is refused";
  EXPECT_EQ(printer.LineNum(), 1);
  EXPECT_EQ(printer.cursorYDots(), 6600 - 85 * 0 - 100) << "construction put line 1 one line below the top";
}

// The canvas is 1000 dots tall, so it holds ten 100-dot lines, and two columns split its 4800 dots
// into 2400 each.
TEST(ReportPrinterPage, CrlfFlowsIntoTheNextColumnThenPastTheBottom) {
  FakePrintDevice device;
  device.canvas = {0, 4800, 1000, 0};  // ten lines of 100 dots
  ReportPrinter printer("job", device);
  printer.SetColumns(2);
  EXPECT_EQ(printer.columnWidthDots(), 2400);
  printer.GotoLine(10);
  EXPECT_EQ(printer.LinesLeft(), 1);
  // On the last line of the first column, one line is left in it, plus the ten of the second
  // column ahead.
  EXPECT_EQ(printer.ColumnLinesLeft(), 1 + 10);
  printer.CRLF();
  EXPECT_EQ(printer.Column(), 2);
  EXPECT_EQ(printer.LineNum(), 1);
  EXPECT_EQ(printer.cursorXDots(), 2400);
  printer.GotoLine(10);
  // A CRLF on the last line of the last column stays in that column and drops below the bottom
  // margin, leaving no lines.
  printer.CRLF();
  EXPECT_EQ(printer.Column(), 2);
  EXPECT_LT(printer.cursorYDots(), printer.bottomMarginDots());
  EXPECT_EQ(printer.LinesLeft(), 0);
  EXPECT_EQ(printer.ColumnLinesLeft(), 0);
}

TEST(ReportPrinterPage, CursorMovesAndColumns) {
  FakePrintDevice device;
  ReportPrinter printer("job", device);
  printer.GotoLine(3);
  const int y = printer.cursorYDots();
  printer.SetTopOfPage();
  EXPECT_EQ(printer.LineNum(), 0);
  printer.GotoLine(1);
  EXPECT_EQ(printer.cursorYDots(), y - 100);
  EXPECT_EQ(printer.LineNum(), 1);

  printer.SetColumns(2);
  const int x = printer.cursorXDots();
  printer.GotoColumn(2);
  EXPECT_EQ(printer.cursorXDots(), x) << "a column change alone does not move the cursor";
  printer.CR();
  EXPECT_EQ(printer.cursorXDots(), 2400);

  printer.SetLeftMargin(1.0);
  EXPECT_EQ(printer.columnWidthDots(), 2400) << "margins do not change the pitch";
  // 1.5 and 0.5 inch add up to a pitch of 2.0 inches, which is 1200 dots.
  printer.SetColumnWidth(1.5, 0.5);
  EXPECT_EQ(printer.columnWidthDots(), 1200);
  EXPECT_EQ(printer.columns(), 3);
  printer.SetColumns(0);
  EXPECT_EQ(printer.columns(), 1) << "no columns is one column";
}

// Slot 11 is refused, and no slot restores before it is saved. A slot holds only x and y and
// restores any number of times.
TEST(ReportPrinterPage, PositionSlotsAndStack) {
  FakePrintDevice device;
  ReportPrinter printer("job", device);
  EXPECT_FALSE(printer.SavePos(11));
  EXPECT_FALSE(printer.RestorePos(0));
  EXPECT_FALSE(printer.RestorePos(4));
  printer.GotoLine(5);
  EXPECT_TRUE(printer.SavePos(4));
  const int y = printer.cursorYDots();
  printer.GotoLine(9);
  EXPECT_TRUE(printer.RestorePos(4));
  EXPECT_EQ(printer.cursorYDots(), y);
  printer.GotoLine(9);
  EXPECT_TRUE(printer.RestorePos(4));
  EXPECT_EQ(printer.cursorYDots(), y);
  EXPECT_EQ(printer.LineNum(), 9) << "only x and y are remembered";

  // An empty stack pops nothing and leaves the cursor alone; Destroy empties a stack left with
  // five entries.
  EXPECT_FALSE(printer.PopPos());
  EXPECT_EQ(printer.cursorYDots(), y);
  for (int i = 0; i < 5; ++i) printer.PushPos();
  printer.Destroy();
  EXPECT_EQ(printer.stackDepth(), 0u);
}

TEST(ReportPrinterText, TabsPlacePiecesInTheirCells) {
  FakePrintDevice device;
  ReportPrinter printer("job", device);
  // The stops sit at 1 and 3 inches, 600 and 1800 dots. The empty print at 100 dots puts the
  // cursor there, so A prints at 100 and the tab sends B to 600.
  printer.SetTab(1.0, 2).SetTab(3.0, 2);
  printer.PrintLeftDots("", 100);
  printer.Print("A\tB");
  ASSERT_EQ(device.texts(), (std::vector<std::string>{"", "A", "B"}));
  EXPECT_EQ(device.ops[1].a.x, 100);
  EXPECT_EQ(device.ops[2].a.x, 600);

  device.ops.clear();
  printer.CRLF();
  printer.Print("\tX");
  ASSERT_EQ(device.texts(), std::vector<std::string>{"X"});
  EXPECT_EQ(device.ops[0].a.x, 600) << "a leading tab moves to the first stop first";

  device.ops.clear();
  printer.CRLF();
  // Four pieces meet two stops: c lands on the 1800 stop and d runs on from c's end, 10 dots
  // along.
  printer.Print("a\tb\tc\td");
  ASSERT_EQ(device.texts(), (std::vector<std::string>{"a", "b", "c", "d"}));
  EXPECT_EQ(device.ops[3].a.x, 1800 + 10) << "pieces beyond the last stop run on";
}

TEST(ReportPrinterText, JustificationsIndentsAndUnknownCodes) {
  FakePrintDevice device;
  device.dpiX = device.dpiY = 300;
  ReportPrinter printer("job", device);
  // At 300 dpi the first stop sits at 300, with a 2-inch (600-dot) right-aligned cell and an
  // indent of 10.0 stored as 30 dots. RR, 20 dots wide, ends at 300 + 600 − 30 = 870, and the stop
  // with code 4 drops "gone".
  printer.SetTab(1.0, 3, 2.0, 10.0).SetTab(4.0, 4, 1.0).SetTab(5.0, 1, 1.0);
  EXPECT_EQ(printer.tabStop(1).indent, 30);
  printer.Print("\tRR\tgone\tC");
  ASSERT_EQ(device.texts(), (std::vector<std::string>{"RR", "C"}));
  EXPECT_EQ(device.ops[0].a.x + 20, 300 + 570) << "right-aligned text ends width minus indent into the cell";
  // C is centred in the 1-inch cell at 1500: 1500 + 300/2, less half its 10-dot width.
  EXPECT_EQ(device.ops[1].a.x, 1500 + 150 - 5);

  device.ops.clear();
  printer.CRLF();
  printer.GotoXY(0.5);
  printer.Tab().Tab();
  printer.PrintPiece("x");  // the stop with code 4 swallows it
  printer.PrintPiece("y");
  EXPECT_EQ(device.texts(), std::vector<std::string>{"y"});
  EXPECT_EQ(device.findText("y")->a.x, 150) << "the cursor stayed where it was";
}

// Stops without an x go side by side. With no widths they share an x, and a stop after a 1-inch
// one starts at 600; the count caps at 20.
TEST(ReportPrinterText, SetTabLimitsAndSideBySideStops) {
  FakePrintDevice device;
  ReportPrinter printer("job", device);
  printer.SetTab(std::nullopt, 2).SetTab(std::nullopt, 2);
  EXPECT_EQ(printer.tabStop(1).x, printer.tabStop(2).x);
  printer.ClearTabs();
  printer.SetTab(std::nullopt, 2, 1.0).SetTab(std::nullopt, 2, 0.5, std::nullopt, 15);
  EXPECT_EQ(printer.tabStop(2).x, 600);
  EXPECT_EQ(printer.tabStop(2).bottomBorder, 1);
  for (int i = 0; i < 25; ++i) printer.SetTab(1.0, 2);
  EXPECT_EQ(printer.tabCount(), 20);
}

TEST(ReportPrinterText, CellFillAndBorders) {
  FakePrintDevice device;
  ReportPrinter printer("job", device);
  // Here the border bits are 1 and 8 and the brush is 40. The Tab first fills the cell with a null
  // pen, then draws border lines, the first a vertical at 600 one 100-dot line high.
  printer.SetTab(1.0, 2, 1.0, std::nullopt, 1 | 8, 40);
  printer.Tab(std::nullopt, std::nullopt, std::nullopt, std::nullopt, 20.0);
  ASSERT_EQ(device.ops.size(), 3u);
  EXPECT_EQ(device.ops[0].kind, "rect");
  EXPECT_EQ(device.ops[0].brush, (PrintBrush{Rgb{204, 204, 204}}));
  EXPECT_EQ(device.ops[0].pen->style, kPenStyleNull);
  EXPECT_EQ(device.ops[1].a, (DevicePoint{600, printer.cursorYDots()}));
  EXPECT_EQ(device.ops[1].b, (DevicePoint{600, printer.cursorYDots() + 100}));
  EXPECT_FALSE(device.ops[1].pen.has_value()) << "no width given: the printer's pen";

  device.ops.clear();
  printer.ResetTabs();
  // A negative Tab argument gives a darker fill than brush 40 did (153 against 204) and an 18-dot
  // pen.
  printer.Tab(-3);
  EXPECT_EQ(device.ops[0].brush, (PrintBrush{Rgb{153, 153, 153}}));
  EXPECT_EQ(device.ops[1].pen->width, 18);

  device.ops.clear();
  printer.ClearTabs();
  // A zero-width stop draws no cell, even with a brush set.
  printer.SetTab(1.0, 2, 0.0);
  printer.SetTabBrush(50.0);
  printer.Print("\tz");
  ASSERT_EQ(device.ops.size(), 1u) << "a cell without width is not drawn";
  EXPECT_EQ(device.ops[0].a.x, 600) << "but its text still goes there";
}

TEST(ReportPrinterText, FooterLineAndStats) {
  FakePrintDevice device;
  ReportPrinter printer("job", device);
  // Code 5 prints nothing but moves the cursor to the bottom margin. Code 3 puts "Page 1", 60 dots
  // wide, so that it ends at the right edge, 4800.
  printer.PrintFooter("f", 5);
  EXPECT_TRUE(device.texts().empty());
  EXPECT_EQ(printer.cursorYDots(), printer.bottomMarginDots());
  printer.PrintFooter("Page 1", 3);
  EXPECT_EQ(device.ops.back().a, (DevicePoint{4800 - 60, 0}));

  device.ops.clear();
  printer.GotoLine(1);
  const int y = printer.cursorYDots();
  // PrintLine prints an empty string and steps down one 100-dot line.
  printer.PrintLine();
  EXPECT_EQ(device.texts(), std::vector<std::string>{""});
  EXPECT_EQ(printer.cursorYDots(), y - 100);

  device.ops.clear();
  // Without the escapes, the stats report both as unsupported and as zero.
  printer.PrintStats();
  EXPECT_EQ(device.texts(), (std::vector<std::string>{
                                "LOGPIXELSX = 600", "LOGPIXELSY = 600", "HORZRES = 4800", "VERTRES = 6600",
                                "HEIGHT = 50", "EXTERNAL LEADING = 0", "PRINTING OFFSET NOT SUPPORTED",
                                "PAGE SIZE NOT SUPPORTED", "PRINTING OFFSET = 0 0", "PAGE SIZE = 0 0"}));
}

TEST(ReportPrinterFonts, SizesAttributesAndRestore) {
  FakePrintDevice device;
  ReportPrinter printer("job", device);
  printer.SetFont(0, 10.0, "Arial");
  EXPECT_EQ(device.font().height, -80);
  // The line height now comes from the font: 80 dots for this one, and 82 once bold. A new font
  // drops bold, and Destroy restores the initial font and the default pen.
  printer.LineHeightMethod(true);
  EXPECT_EQ(printer.LineHeight(), 80);
  EXPECT_TRUE(printer.Bold(true));
  EXPECT_TRUE(printer.Bold());
  EXPECT_EQ(printer.LineHeight(), 82) << "the bold font's metrics";
  printer.SetFont(0, 12.0, "Courier New");
  EXPECT_FALSE(printer.Bold());
  printer.SetPen(Rgb{1, 2, 3}, 0, 1);
  printer.Destroy();
  EXPECT_EQ(device.font().face, "Initial");
  EXPECT_EQ(device.pen(), PrintPen{});
}

TEST(ReportPrinterFonts, PensTurtleAndShapes) {
  FakePrintDevice device;
  device.dpiX = device.dpiY = 150;
  ReportPrinter low("job", device);
  // At 150 dpi a pen width of −1 still makes a 1-dot pen, while 0 stays 0.
  EXPECT_EQ(low.CreatePen(std::nullopt, 0, -1).width, 1);
  EXPECT_EQ(low.CreatePen(std::nullopt, 0, 0).width, 0);

  FakePrintDevice d600;
  ReportPrinter printer("job", d600);
  // Turtle moves are in inches from the top left. (1,1) moved by (1,1) is (2,2), and a line by
  // (1,0) ends 3 inches across (1800) and 2 down (6600 − 1200).
  printer.MoveTo(1, 1).MoveRel(1, 1);
  EXPECT_DOUBLE_EQ(printer.TurtleX(), 2.0);
  EXPECT_DOUBLE_EQ(printer.TurtleY(), 2.0);
  printer.LineRel(1, 0);
  EXPECT_EQ(d600.ops.back().b, (DevicePoint{1800, 6600 - 1200}));

  // The rectangle's corner (1,1) maps to (600, 6000). Its 2 by 0.5 inch size becomes 1200 across
  // and −300, negative because device y falls as the page goes down.
  printer.DrawRectangle(1, 1, 2, 0.5);
  EXPECT_EQ(d600.ops.back().a, (DevicePoint{600, 6000}));
  EXPECT_EQ(d600.ops.back().b, (DevicePoint{1200, -300}));
  // The ellipse at (4,5), 2 by 1, has its box start half its size away: 3 inches across (1800) and
  // 5.5 down (6600 − 3300).
  printer.DrawEllipse(4, 5, 2, 1);
  EXPECT_EQ(d600.ops.back().a, (DevicePoint{1800, 6600 - 3300}));
  EXPECT_EQ(d600.ops.back().b, (DevicePoint{1200, 600}));
  EXPECT_DOUBLE_EQ(printer.TurtleX(), 3.0) << "shapes leave the turtle";
}

class CountingPrinter final : public ReportPrinter {
 public:
  using ReportPrinter::ReportPrinter;
  int pagesWanted = 3;
  // Returning true asks for another page, so pages 1 and 2 go on, and page 3, equal to
  // pagesWanted, ends the job.
  bool PrinterExpose(int page) override {
    PrintLine("page " + std::to_string(page));
    return page < pagesWanted;
  }
};

TEST(PrintJob, PagesUntilExposeSaysStopWithACap) {
  FakePrintDevice device;
  CountingPrinter printer("Job", device);
  EXPECT_EQ(printer.Start(), 3);
  EXPECT_EQ(device.pages, 3);
  EXPECT_EQ(device.job, "Job");
  EXPECT_TRUE(device.ended);

  FakePrintDevice endless;
  CountingPrinter runaway("Job", endless);
  runaway.pagesWanted = 1000000;
  // The argument to Start caps the pages even while PrinterExpose keeps asking for more.
  EXPECT_EQ(runaway.Start(5), 5);
}

// A job that cannot begin, or a device that is not valid, prints no page and
// says so; a job that ran says nothing.
TEST(PrintJob, AJobThatCannotBeginIsReported) {
  struct Case {
    const char* what;
    bool valid, refuseStart;
    // pages is what Start should return; a zero also means exactly one problem box is expected.
    int pages;
  };
  for (const Case c :
       {Case{"ran", true, false, 3}, Case{"refused", true, true, 0}, Case{"invalid", false, false, 0}}) {
    SCOPED_TRACE(c.what);
    ScriptedPrompter prompter;
    FakePrintDevice device;
    device.valid = c.valid;
    device.refuseStart = c.refuseStart;
    CountingPrinter printer("Job", device);
    EXPECT_EQ(printer.Start(), c.pages);
    if (c.pages) {
      EXPECT_TRUE(prompter.boxes().empty());
    } else {
      ASSERT_EQ(prompter.boxes().size(), 1u);
      EXPECT_EQ(prompter.boxes()[0].title, "Print Request Problem");
      EXPECT_NE(prompter.boxes()[0].text.find("could not be started on the printer " + device.name()),
                std::string::npos);
      // A job that never began is never ended on the device.
      EXPECT_FALSE(device.ended);
    }
  }
}

}  // namespace
}  // namespace kx
