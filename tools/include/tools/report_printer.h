#pragma once
// Printer and ReportPrinter.
//
// Printer drives a print job on a printing device: Start() asks
// PrinterExpose for one page after another while it answers true.
//
// ReportPrinter is a line-oriented report writer on a Printer: a text
// cursor moving line by line down a page laid out in inches (x from the
// left paper edge, y down from the top edge), margins, side-by-side
// columns, tab-stop cells, remembered positions, and fonts, pens and
// drawing. Device positions are dots with y growing upward; the cursor's
// y is the bottom edge of the current line.

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "tools/print_device.h"

namespace kx {

// What a print job written to a file tells the user: the job and the file.
std::string printedToFileText(const std::string& jobName, const std::string& file);
// What a print job that failed at its end tells the user: the job and why.
std::string notPrintedText(const std::string& jobName, const std::string& failure);

class Printer {
 public:
  Printer(std::string jobName, PrintDevice& device);
  virtual ~Printer() = default;
  Printer(const Printer&) = delete;
  Printer& operator=(const Printer&) = delete;

  virtual bool IsValid() const { return m_device.isValid(); }
  // Lays out one page; true when another page follows.
  virtual bool PrinterExpose(int /*pageNo*/) { return false; }
  // Runs the job: pages until PrinterExpose answers false, at most maxPages.
  // Returns the number of pages printed; 0, with an error box, when the
  // device is not valid, the job could not begin or it was not handed over
  // whole at its end (a PDF file on a full disk).
  int Start(int maxPages = 10000);
  virtual void Destroy() {}

  const std::string& jobName() const { return m_jobName; }
  PrintDevice& device() const { return m_device; }

 private:
  std::string m_jobName;
  PrintDevice& m_device;
};

// A tab stop: a cell across the line.
struct TabStop {
  int x = 0;
  int justification = 0;  // 1 centre, 2 left, 3 right
  int width = 0;
  int indent = 0;
  int leftBorder = 0;
  int rightBorder = 0;
  int topBorder = 0;
  int bottomBorder = 0;
  int shade = 0;
};

// A draw object placed at a page position by DrawItem.
class DrawObject {
 public:
  virtual ~DrawObject() = default;
  virtual void setOrigin(DevicePoint origin) = 0;
  virtual void draw(PrintDevice& device) = 0;
};

class ReportPrinter : public Printer {
 public:
  static constexpr int kMaxTabs = 20;
  static constexpr int kSlots = 10;

  ReportPrinter(std::string jobName, PrintDevice& device);
  ~ReportPrinter() override;

  void Destroy() override;
  // Hooks: PrePrint is the constructor's last step (there it is this class's
  // own, empty one: subclasses set themselves up in their constructors),
  // PostPrint the first step of Destroy.
  virtual void PrePrint() {}
  virtual void PostPrint() {}

  // ---- page model, cursor and line flow ----
  ReportPrinter& SetLeftMargin(std::optional<double> inches = std::nullopt);
  ReportPrinter& SetRightMargin(std::optional<double> inches = std::nullopt);
  ReportPrinter& SetTopMargin(std::optional<double> inches = std::nullopt);
  ReportPrinter& SetBottomMargin(std::optional<double> inches = std::nullopt);
  ReportPrinter& SetTopOfPage(std::optional<double> inches = std::nullopt);
  int CalcXPos(double x) const;
  int CalcYPos(double y) const;
  double CursorX() const;
  double CursorY() const;
  int LinesPerInch() const { return nLinesPerInch; }
  int LinesPerInch(int lines);
  bool LineHeightMethod() const { return lLineHeightMethod; }
  bool LineHeightMethod(bool fromFont);
  int LineHeight() const;
  ReportPrinter& SetFontHeight();
  int LineStartPos() const;
  ReportPrinter& CR();
  ReportPrinter& LF();
  ReportPrinter& CRLF();
  ReportPrinter& GotoLine(int line, std::optional<int> column = std::nullopt);
  ReportPrinter& Home();
  ReportPrinter& GotoXY(std::optional<double> x = std::nullopt, std::optional<double> y = std::nullopt);
  ReportPrinter& GotoColumn(int column);
  ReportPrinter& GotoFooter();
  int Column() const { return nColumn; }
  int Column(int column);
  int LineNum() const { return nLineNum; }
  int LineNum(int line);
  int LinesLeft() const;
  int ColumnLinesLeft() const;
  ReportPrinter& SetColumns(int columns, std::optional<double> gutter = std::nullopt);
  ReportPrinter& SetColumnWidth(double width, double gutter);
  ReportPrinter& ResetTabs();
  ReportPrinter& ClearTabs();
  bool PushPos();
  bool PopPos();
  bool SavePos(int slot);
  bool RestorePos(int slot);

  // ---- text output and tab stops ----
  ReportPrinter& PrintLeftDots(const std::string& text, int x);
  ReportPrinter& PrintRightDots(const std::string& text, int x);
  ReportPrinter& PrintCenterDots(const std::string& text, int x);
  ReportPrinter& PrintLeft(const std::string& text, double x);
  ReportPrinter& PrintRight(const std::string& text, double x);
  ReportPrinter& PrintCenter(const std::string& text, std::optional<double> x = std::nullopt);
  ReportPrinter& PrintJustify(const std::string& text, int x, int justification, int indent, int width);
  ReportPrinter& PrintFooter(const std::string& text, int justification);
  ReportPrinter& PrintPiece(const std::string& text);
  ReportPrinter& Print(const std::string& text = {});
  ReportPrinter& PrintLine(const std::string& text = {});
  // Position and width in inches, indent in hundredths of an inch, borders
  // as bits 1 left, 2 right, 4 top, 8 bottom, shade in percent.
  ReportPrinter& SetTab(std::optional<double> position, int justification,
                        std::optional<double> width = std::nullopt,
                        std::optional<double> indent = std::nullopt,
                        std::optional<int> borders = std::nullopt,
                        std::optional<double> shade = std::nullopt);
  // Pen widths of the left, right, top and bottom borders (negative: in
  // hundredths of an inch) and a shade in percent.
  ReportPrinter& Tab(std::optional<int> left = std::nullopt, std::optional<int> right = std::nullopt,
                     std::optional<int> top = std::nullopt, std::optional<int> bottom = std::nullopt,
                     std::optional<double> shade = std::nullopt);
  ReportPrinter& SetTabBrush(std::variant<std::monostate, double, PrintBrush> brush);
  ReportPrinter& PrintStats();

  // ---- fonts, pens and drawing ----
  // A number is a point size; a ready height (negative dots) is used as it is.
  struct FontHeight {
    int dots;
  };
  ReportPrinter& SetFont(int family, std::variant<std::monostate, double, FontHeight> size,
                         const std::string& face);
  bool Bold() const;
  bool Bold(bool on);
  bool Italic() const;
  bool Italic(bool on);
  bool Underline() const;
  bool Underline(bool on);
  bool Strikethru() const;
  bool Strikethru(bool on);
  bool Light() const;
  bool Light(bool on);
  bool Normal() const;
  bool Normal(bool on);
  bool PitchFixed() const;
  bool PitchFixed(bool on);
  bool PitchVariable() const;
  bool PitchVariable(bool on);
  PrintPen CreatePen(std::optional<Rgb> color, int style, int width) const;
  ReportPrinter& SetPen(std::optional<Rgb> color, int style, int width);
  ReportPrinter& SetBrush(Rgb color);
  ReportPrinter& MoveTo(double x, double y);
  ReportPrinter& MoveRel(double dx, double dy);
  ReportPrinter& LineTo(double x, double y, std::optional<PrintPen> pen = std::nullopt);
  ReportPrinter& LineRel(double dx, double dy, std::optional<PrintPen> pen = std::nullopt);
  double TurtleX() const;
  double TurtleY() const;
  ReportPrinter& DrawLine(double x1, double y1, double x2, double y2,
                          std::optional<PrintPen> pen = std::nullopt);
  ReportPrinter& DrawRectangle(double x, double y, double width, double height,
                               std::optional<PrintPen> pen = std::nullopt,
                               std::optional<PrintBrush> brush = std::nullopt);
  ReportPrinter& DrawEllipse(double x, double y, double width, double height,
                             std::optional<PrintPen> pen = std::nullopt,
                             std::optional<PrintBrush> brush = std::nullopt);
  ReportPrinter& DrawItem(double x, double y, DrawObject& object);
  ReportPrinter& DrawText(double x, double y, const std::string& text, const PrintFont& font, Rgb color);

  // Read access for callers and tests.
  int cursorXDots() const { return nCursorX; }
  int cursorYDots() const { return nCursorY; }
  int tabCount() const { return nTabCount; }
  const TabStop& tabStop(int index) const { return aTabStops.at(static_cast<std::size_t>(index - 1)); }
  const std::optional<PrintBrush>& tabBrush() const { return oTabBrush; }
  const std::optional<PrintFont>& reportFont() const { return oReportFont; }
  int leftMarginDots() const { return nLeftMargin; }
  int rightMarginDots() const { return nRightMargin; }
  int topMarginDots() const { return nTopMargin; }
  int bottomMarginDots() const { return nBottomMargin; }
  int columnWidthDots() const { return nColumnWidth; }
  int columns() const { return nColumns; }
  std::size_t stackDepth() const { return aPosStack.size(); }
  double leftOffset() const { return fLeftOffset; }
  double topOffset() const { return fTopOffset; }
  double rightOffset() const { return fRightOffset; }
  double bottomOffset() const { return fBottomOffset; }
  bool destroyed() const { return m_destroyed; }

 protected:
  // A line height of at least one dot for the divisions of the line flow.
  int safeLineHeight() const;
  void applyFontAttribute(bool PrintFont::*attribute, bool on);

  int nLogPixelsX = 0;
  int nLogPixelsY = 0;
  int nLinesPerInch = 6;
  int nFixedLineHeight = 0;
  int nCanvasLeft = 0;
  int nCanvasRight = 0;
  int nCanvasTop = 0;
  int nCanvasBottom = 0;
  int nLineNum = 0;
  int nCursorX = 0;
  int nCursorY = 0;
  int nTurtleX = 0;
  int nTurtleY = 0;
  int nLeftMargin = 0;
  int nRightMargin = 0;
  int nTopMargin = 0;
  int nBottomMargin = 0;
  PrintFont oInitialFont;
  PrintPen oInitialPen;
  std::optional<PrintBrush> oInitialBrush;
  std::optional<PrintFont> oReportFont;
  std::optional<PrintPen> oReportPen;
  std::optional<PrintBrush> oReportBrush;
  std::optional<PrintBrush> oTabBrush;
  bool lLineHeightMethod = false;
  double fLeftOffset = 0.0;
  double fRightOffset = 0.0;
  double fTopOffset = 0.0;
  double fBottomOffset = 0.0;
  int nFontLineHeight = 0;
  std::array<TabStop, kMaxTabs> aTabStops{};
  int nTabCount = 0;
  int nCurrentTab = 0;
  bool lTabPending = false;
  int nColumn = 1;
  int nColumns = 1;
  int nColumnWidth = 0;
  std::array<std::optional<DevicePoint>, kSlots> aSavedPos{};
  std::vector<DevicePoint> aPosStack;

 private:
  bool m_destroyed = false;
};

}  // namespace kx
