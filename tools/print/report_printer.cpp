// Printer, and the ReportPrinter's page model, cursor and line flow.
#include "tools/report_printer.h"

#include <algorithm>
#include <cmath>

#include "common/prompt.h"

namespace kx {

namespace {
// Rounds half away from zero to a whole number of dots.
int whole(double v) { return static_cast<int>(std::lround(v)); }
}  // namespace

Rgb colorFromNumber(int number) {
  static const Rgb colours[] = {{0, 0, 0},   {0, 0, 255},   {0, 255, 0},   {0, 255, 255},
                                {255, 0, 0}, {255, 0, 255}, {255, 255, 0}, {255, 255, 255}};
  // Numbers 0 to 7 index the eight-entry table; any other number gives a default Rgb.
  return number >= 0 && number < 8 ? colours[number] : Rgb{};
}

std::string printedToFileText(const std::string& jobName, const std::string& file) {
  return "The print job \"" + jobName + "\" was written to the file\n" + file;
}

std::string notPrintedText(const std::string& jobName, const std::string& failure) {
  return "The print job \"" + jobName + "\" failed: " + failure + ".\n\nNothing was printed.";
}

Printer::Printer(std::string jobName, PrintDevice& device)
    : m_jobName(std::move(jobName)), m_device(device) {}

// Drives the page loop. PrinterExpose is called with page numbers from 1, and a new page begins
// while it returns true and the cap is not reached. The result is the last page number reached, or
// 0 when the job could not start or end. With maxPages 3 and PrinterExpose always true, pages 1 to
// 3 are exposed and 3 is returned.
int Printer::Start(int maxPages) {
  // A job that cannot begin prints nothing: the user is told, never left
  // to think it printed.
  if (!IsValid() || !m_device.startDoc(m_jobName)) {
    errorBox("Print Request Problem", "The print job \"" + m_jobName +
                                          "\" could not be started on the printer " + m_device.name() +
                                          ".\n\nNothing was printed.");
    return 0;
  }
  int page = 1;
  // The cap ends a job whose pages never finish the list.
  while (PrinterExpose(page) && page < maxPages) {
    m_device.newPage();
    ++page;
  }
  // A job that did not reach its printer or file whole printed nothing.
  if (const std::string failure = m_device.endDoc(); !failure.empty()) {
    errorBox("Print Request Problem", notPrintedText(m_jobName, failure));
    return 0;
  }
  // A job written to a file says where it went.
  if (const std::string file = m_device.outputFile(); !file.empty())
    infoBox("Print Request", printedToFileText(m_jobName, file));
  return page;
}

ReportPrinter::ReportPrinter(std::string jobName, PrintDevice& device) : Printer(std::move(jobName), device) {
  oInitialFont = device.font();
  oInitialPen = device.pen();
  oInitialBrush = device.foreground();
  lLineHeightMethod = false;
  nFontLineHeight = 0;
  const CanvasBox canvas = device.canvasArea();
  nCanvasLeft = canvas.left;
  nCanvasRight = canvas.right;
  nCanvasTop = canvas.top;
  nCanvasBottom = canvas.bottom;
  // At least 1, so the inch conversions never divide by zero.
  nLogPixelsX = std::max(1, device.logPixelsX());
  nLogPixelsY = std::max(1, device.logPixelsY());
  nLinesPerInch = 6;
  // At 600 dots per inch this gives 100 dots per line.
  nFixedLineHeight = nLogPixelsY / 6;
  nTurtleX = nCanvasLeft;
  nTurtleY = nCanvasTop;
  // Offsets of the printable area from the paper edges, in inches; they are left unchanged when
  // the device lacks either query. Each right or bottom offset is the paper size minus the
  // printable size and the left or top offset.
  if (device.queryEscSupport(kGetPrintingOffset) && device.queryEscSupport(kGetPhysPageSize)) {
    const DevicePoint offset = device.printingOffset();
    const DevicePoint page = device.physPageSize();
    fLeftOffset = static_cast<double>(offset.x) / nLogPixelsX;
    fRightOffset = static_cast<double>(page.x - (device.horzRes() + offset.x)) / nLogPixelsX;
    fTopOffset = static_cast<double>(offset.y) / nLogPixelsY;
    fBottomOffset = static_cast<double>(page.y - (device.vertRes() + offset.y)) / nLogPixelsY;
  }
  SetLeftMargin();
  SetRightMargin();
  SetTopMargin();
  SetBottomMargin();
  SetColumns(1);
  SetFontHeight();
  GotoLine(1);
  PrePrint();
}

ReportPrinter::~ReportPrinter() {
  // The qualified call runs this class's Destroy, and only when it has not run yet.
  if (!m_destroyed) ReportPrinter::Destroy();
}

// Runs once. It calls PostPrint, clears tabs and saved positions, and drops the report font, pen
// and brushes. It then restores the device's initial font, pen and brush before the base teardown.
void ReportPrinter::Destroy() {
  if (m_destroyed) return;
  m_destroyed = true;
  PostPrint();
  ClearTabs();
  // Pops until empty so that no pushed position survives.
  while (PopPos()) {
  }
  aSavedPos.fill(std::nullopt);
  oReportFont.reset();
  oReportPen.reset();
  oReportBrush.reset();
  oTabBrush.reset();
  device().setFont(oInitialFont);
  device().setPen(oInitialPen);
  device().setForeground(oInitialBrush);
  Printer::Destroy();
}

ReportPrinter& ReportPrinter::SetLeftMargin(std::optional<double> d) {
  // Inches are measured from the paper edge, and subtracting the left offset makes them relative
  // to the printable area. At 600 dpi with a 0.25 offset, 1 inch gives 450 dots right of the
  // canvas left. No value resets to the canvas edge.
  nLeftMargin = d ? nCanvasLeft + whole(nLogPixelsX * (*d - fLeftOffset)) : nCanvasLeft;
  return *this;
}

ReportPrinter& ReportPrinter::SetRightMargin(std::optional<double> d) {
  nRightMargin = d ? nCanvasRight - whole(nLogPixelsX * (*d - fRightOffset)) : nCanvasRight;
  return *this;
}

ReportPrinter& ReportPrinter::SetTopMargin(std::optional<double> d) {
  // Y grows upward, so the top margin lies below the canvas top and the bottom margin lies above
  // the canvas bottom.
  nTopMargin = d ? nCanvasTop - whole(nLogPixelsY * (*d - fTopOffset)) : nCanvasTop;
  return *this;
}

ReportPrinter& ReportPrinter::SetBottomMargin(std::optional<double> d) {
  nBottomMargin = d ? nCanvasBottom + whole(nLogPixelsY * (*d - fBottomOffset)) : nCanvasBottom;
  return *this;
}

ReportPrinter& ReportPrinter::SetTopOfPage(std::optional<double> d) {
  // With no value, the cursor's current line becomes the new top. Line counting restarts at 0
  // either way.
  if (d)
    SetTopMargin(d);
  else
    nTopMargin = nCursorY;
  nLineNum = 0;
  return *this;
}

int ReportPrinter::CalcXPos(double x) const { return whole(nLogPixelsX * (x - fLeftOffset)); }

// Inches down from the paper top map to dots below the canvas top.
int ReportPrinter::CalcYPos(double y) const { return nCanvasTop - whole(nLogPixelsY * (y - fTopOffset)); }

// Inverse of CalcXPos and CalcYPos, giving inches from the paper edge.
double ReportPrinter::CursorX() const { return static_cast<double>(nCursorX) / nLogPixelsX + fLeftOffset; }

double ReportPrinter::CursorY() const {
  return static_cast<double>(nCanvasTop - nCursorY) / nLogPixelsY + fTopOffset;
}

int ReportPrinter::LinesPerInch(int lines) {
  // Zero or fewer lines per inch would leave no line height: ignored.
  if (lines >= 1) {
    nLinesPerInch = lines;
    // Integer division: 600 dpi at 8 lines gives 75 dots.
    nFixedLineHeight = nLogPixelsY / lines;
  }
  return nLinesPerInch;
}

bool ReportPrinter::LineHeightMethod(bool fromFont) {
  lLineHeightMethod = fromFont;
  return lLineHeightMethod;
}

// Uses the font-based height after LineHeightMethod(true); otherwise the fixed lines-per-inch
// height.
int ReportPrinter::LineHeight() const { return lLineHeightMethod ? nFontLineHeight : nFixedLineHeight; }

// Kept at least 1 for the divisions in the lines-left counts.
int ReportPrinter::safeLineHeight() const { return std::max(1, LineHeight()); }

ReportPrinter& ReportPrinter::SetFontHeight() {
  const TextMetrics metrics = device().textMetrics();
  // Font height plus external leading, refreshed after every font change made here.
  nFontLineHeight = metrics.height + metrics.externalLeading;
  return *this;
}

// Column n starts n-1 column widths right of the left margin.
int ReportPrinter::LineStartPos() const { return nLeftMargin + (nColumn - 1) * nColumnWidth; }

ReportPrinter& ReportPrinter::CR() {
  nCursorX = LineStartPos();
  return *this;
}

ReportPrinter& ReportPrinter::LF() {
  ++nLineNum;
  nCursorY -= LineHeight();
  return *this;
}

ReportPrinter& ReportPrinter::CRLF() {
  if (nColumn < nColumns && LinesLeft() <= 1) {
    GotoLine(1, nColumn + 1);
  } else {
    CR();
    LF();
  }
  return ResetTabs();
}

ReportPrinter& ReportPrinter::GotoLine(int line, std::optional<int> column) {
  // Line n sits n line heights below the top margin. The column changes before LineStartPos, so x
  // uses the new column.
  nCursorY = nTopMargin - LineHeight() * line;
  nLineNum = line;
  if (column) GotoColumn(*column);
  nCursorX = LineStartPos();
  return ResetTabs();
}

ReportPrinter& ReportPrinter::Home() { return GotoLine(1, 1); }

ReportPrinter& ReportPrinter::GotoXY(std::optional<double> x, std::optional<double> y) {
  if (x) nCursorX = CalcXPos(*x);
  if (y) nCursorY = CalcYPos(*y);
  return *this;
}

ReportPrinter& ReportPrinter::GotoColumn(int column) {
  nColumn = column;
  return ResetTabs();
}

ReportPrinter& ReportPrinter::GotoFooter() {
  // Moves to the bottom margin, staying in the current column.
  nCursorX = LineStartPos();
  nCursorY = nBottomMargin;
  return *this;
}

int ReportPrinter::Column(int column) {
  GotoColumn(column);
  return nColumn;
}

int ReportPrinter::LineNum(int line) {
  GotoLine(line);
  return nLineNum;
}

int ReportPrinter::LinesLeft() const {
  if (nCursorY < nBottomMargin) return 0;
  // Counts lines from the cursor down to the bottom margin inclusive: a cursor 500 dots above it,
  // with 100-dot lines, gives 6.
  return (nCursorY - nBottomMargin) / safeLineHeight() + 1;
}

int ReportPrinter::ColumnLinesLeft() const {
  if (nCursorY < nBottomMargin && nColumn >= nColumns) return 0;
  const int h = safeLineHeight();
  // Adds the full columns still to the right, each holding (top - bottom) / h lines.
  return (nCursorY - nBottomMargin) / h + (nTopMargin - nBottomMargin) / h * std::max(0, nColumns - nColumn) +
         1;
}

ReportPrinter& ReportPrinter::SetColumns(int columns, std::optional<double> gutter) {
  // At least one column: a division by none would end the program.
  const int n = std::max(1, columns);
  // The margin span plus one gutter is split evenly, so each column holds its width plus a gutter,
  // and n columns with n-1 gutters fill the span exactly. The width is truncated to whole dots;
  // the gutter is in inches.
  const double span = (nRightMargin - nLeftMargin) + (gutter ? *gutter * nLogPixelsX : 0.0);
  nColumnWidth = static_cast<int>(span / n);
  nColumns = n;
  nColumn = 1;
  return *this;
}

ReportPrinter& ReportPrinter::SetColumnWidth(double width, double gutter) {
  // Width plus gutter in inches, at least 1 dot. The column count is how many whole columns fit: a
  // 650-dot span with 200-dot columns fits 3.
  nColumnWidth = std::max(1, whole((width + gutter) * nLogPixelsX));
  nColumns = (nRightMargin - nLeftMargin) / nColumnWidth;
  nColumn = 1;
  return *this;
}

ReportPrinter& ReportPrinter::ResetTabs() {
  // The next Tab starts again from the first stop, with no piece pending.
  nCurrentTab = 0;
  lTabPending = false;
  return *this;
}

ReportPrinter& ReportPrinter::ClearTabs() {
  // Only the stops in use are reset.
  for (int i = 0; i < nTabCount; ++i) aTabStops[static_cast<std::size_t>(i)] = TabStop{};
  nTabCount = 0;
  return ResetTabs();
}

bool ReportPrinter::PushPos() {
  aPosStack.push_back({nCursorX, nCursorY});
  return true;
}

bool ReportPrinter::PopPos() {
  if (aPosStack.empty()) return false;
  nCursorX = aPosStack.back().x;
  nCursorY = aPosStack.back().y;
  aPosStack.pop_back();
  return true;
}

bool ReportPrinter::SavePos(int slot) {
  // Slots are numbered from 1 to kSlots; a slot out of range returns false and changes nothing.
  if (slot < 1 || slot > kSlots) return false;
  aSavedPos[static_cast<std::size_t>(slot - 1)] = DevicePoint{nCursorX, nCursorY};
  return true;
}

bool ReportPrinter::RestorePos(int slot) {
  // Also fails for a slot that was never saved.
  if (slot < 1 || slot > kSlots || !aSavedPos[static_cast<std::size_t>(slot - 1)]) return false;
  const DevicePoint p = *aSavedPos[static_cast<std::size_t>(slot - 1)];
  nCursorX = p.x;
  nCursorY = p.y;
  return true;
}

}  // namespace kx
