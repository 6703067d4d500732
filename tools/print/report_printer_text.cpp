// ReportPrinter: text output, tab stops, fonts, pens and drawing.
#include <cmath>

#include "tools/report_printer.h"

namespace kx {

namespace {
int whole(double v) { return static_cast<int>(std::lround(v)); }

// A grey brush with equal red, green and blue: 255 is white, and lower values are darker.
PrintBrush grey(int g) { return PrintBrush{Rgb{g, g, g}}; }
}  // namespace

ReportPrinter& ReportPrinter::PrintLeftDots(const std::string& text, int x) {
  // Prints with the left edge at x on the cursor line, then moves the cursor past the text's
  // width.
  device().textPrint(text, {x, nCursorY});
  nCursorX = x + device().sizeText(text);
  return *this;
}

ReportPrinter& ReportPrinter::PrintRightDots(const std::string& text, int x) {
  // The text ends at x, and the cursor stays at x.
  device().textPrint(text, {x - device().sizeText(text), nCursorY});
  nCursorX = x;
  return *this;
}

ReportPrinter& ReportPrinter::PrintCenterDots(const std::string& text, int x) {
  // Half the width, rounded, is taken off x so the text centres on x; the cursor ends at the
  // text's right edge.
  const int half = whole(device().sizeText(text) / 2.0);
  device().textPrint(text, {x - half, nCursorY});
  nCursorX = x + half;
  return *this;
}

ReportPrinter& ReportPrinter::PrintLeft(const std::string& text, double x) {
  return PrintLeftDots(text, CalcXPos(x));
}

ReportPrinter& ReportPrinter::PrintRight(const std::string& text, double x) {
  return PrintRightDots(text, CalcXPos(x));
}

ReportPrinter& ReportPrinter::PrintCenter(const std::string& text, std::optional<double> x) {
  // With no x, the text centres between the margins.
  return PrintCenterDots(text, x ? CalcXPos(*x) : (nLeftMargin + nRightMargin) / 2);
}

ReportPrinter& ReportPrinter::PrintJustify(const std::string& text, int x, int justification, int indent,
                                           int width) {
  // Justification codes: 2 is left plus indent, 3 is right minus indent, 1 is the centre of the
  // width, and any other code prints nothing. A stop at 1000 with width 600 and indent 30 starts
  // left text at 1030, ends right text at 1570 and centres on 1300.
  switch (justification) {
    case 2:
      return PrintLeftDots(text, x + indent);
    case 3:
      return PrintRightDots(text, x + (width - indent));
    case 1:
      return PrintCenterDots(text, x + whole(width / 2.0));
    default:
      return *this;
  }
}

ReportPrinter& ReportPrinter::PrintFooter(const std::string& text, int justification) {
  // Prints on the bottom-margin line, at the left margin, the right margin or midway, using the
  // same codes. Other codes only move the cursor down.
  nCursorY = nBottomMargin;
  switch (justification) {
    case 2:
      nCursorX = nLeftMargin;
      return PrintLeftDots(text, nCursorX);
    case 3:
      nCursorX = nRightMargin;
      return PrintRightDots(text, nCursorX);
    case 1:
      nCursorX = (nLeftMargin + nRightMargin) / 2;
      return PrintCenterDots(text, nCursorX);
    default:
      return *this;
  }
}

ReportPrinter& ReportPrinter::PrintPiece(const std::string& text) {
  // After a Tab, the next piece goes into that stop, shifted by the current column's offset. The
  // pending flag is then cleared so later pieces follow on from the cursor.
  if (lTabPending && nCurrentTab != 0) {
    const TabStop& s = aTabStops[static_cast<std::size_t>(nCurrentTab - 1)];
    PrintJustify(text, s.x + (nColumn - 1) * nColumnWidth, s.justification, s.indent, s.width);
    lTabPending = false;
    return *this;
  }
  return PrintLeftDots(text, nCursorX);
}

ReportPrinter& ReportPrinter::Print(const std::string& text) {
  // Splits the text at tab characters: "A\tB" prints A, moves to stop 1 and prints B justified
  // there. Adjacent tabs skip empty pieces.
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\t') continue;
    if (i != start) PrintPiece(text.substr(start, i - start));
    Tab();
    start = i + 1;
  }
  return PrintPiece(text.substr(start));
}

ReportPrinter& ReportPrinter::PrintLine(const std::string& text) {
  Print(text);
  return CRLF();
}

ReportPrinter& ReportPrinter::SetTab(std::optional<double> position, int justification,
                                     std::optional<double> width, std::optional<double> indent,
                                     std::optional<int> borders, std::optional<double> shade) {
  // Stops beyond kMaxTabs are ignored.
  if (nTabCount >= kMaxTabs) return *this;
  ++nTabCount;
  TabStop stop;
  // Stop position: the given inches; else the left margin for the first stop; else just after the
  // previous stop's width, so stops with widths line up.
  if (position) {
    stop.x = CalcXPos(*position);
  } else if (nTabCount == 1) {
    stop.x = nLeftMargin;
  } else {
    const TabStop& previous = aTabStops[static_cast<std::size_t>(nTabCount - 2)];
    stop.x = previous.x + previous.width;
  }
  stop.justification = justification;
  // Indent, borders and shade are only read when a width is given. Indent is in hundredths of an
  // inch: 25 at 600 dpi gives 150 dots.
  if (width) {
    stop.width = whole(*width * nLogPixelsX);
    if (indent) stop.indent = whole(*indent / 100.0 * nLogPixelsX);
    if (borders) {
      // Border bits: 1 left, 2 right, 4 top, 8 bottom, so 5 gives left and top.
      stop.leftBorder = (*borders & 1) ? 1 : 0;
      stop.rightBorder = (*borders & 2) ? 1 : 0;
      stop.topBorder = (*borders & 4) ? 1 : 0;
      stop.bottomBorder = (*borders & 8) ? 1 : 0;
    }
    if (shade) stop.shade = whole(*shade);
  }
  aTabStops[static_cast<std::size_t>(nTabCount - 1)] = stop;
  return *this;
}

ReportPrinter& ReportPrinter::Tab(std::optional<int> left, std::optional<int> right, std::optional<int> top,
                                  std::optional<int> bottom, std::optional<double> shade) {
  // Past the last stop, Tab does nothing.
  if (nCurrentTab >= nTabCount) return *this;
  const int o = (nColumn - 1) * nColumnWidth;
  ++nCurrentTab;
  lTabPending = true;
  const TabStop& s = aTabStops[static_cast<std::size_t>(nCurrentTab - 1)];
  // A zero-width stop only positions text; boxes need a width.
  if (s.width < 1) return *this;
  const int y = nCursorY;
  const int h = LineHeight();
  const int x0 = s.x + o;
  const int x1 = s.x + s.width + o;

  std::optional<PrintBrush> fill;
  // Fill precedence: the call's shade percent, then the stop's shade, then the tab brush. The
  // percent maps to grey with 0 as white and 100 as black, so 20 gives 204. The fill is drawn with
  // a null pen.
  if (shade)
    fill = grey(255 - whole(*shade * 255 / 100));
  else if (s.shade >= 1)
    fill = grey(255 - (s.shade * 255) / 100);
  else if (oTabBrush)
    fill = oTabBrush;
  if (fill) device().drawRectangle({x0, y}, s.width, h, PrintPen{std::nullopt, kPenStyleNull, 0}, fill);

  // A given width draws a solid pen through CreatePen, so a negative width means hundredths of an
  // inch. With no width, drawLine is passed no pen.
  auto border = [this](DevicePoint a, DevicePoint b, const std::optional<int>& width) {
    if (width)
      device().drawLine(a, b, CreatePen(std::nullopt, kPenStyleSolid, *width));
    else
      device().drawLine(a, b, std::nullopt);
  };
  if (s.leftBorder) border({x0, y}, {x0, y + h}, left);
  if (s.rightBorder) border({x1, y}, {x1, y + h}, right);
  // The top border is at y + h because y grows upward.
  if (s.topBorder) border({x0, y + h}, {x1, y + h}, top);
  if (s.bottomBorder) border({x0, y}, {x1, y}, bottom);
  return *this;
}

ReportPrinter& ReportPrinter::SetTabBrush(std::variant<std::monostate, double, PrintBrush> brush) {
  oTabBrush.reset();
  // A number is a shade percent, a brush is used as given, and the empty alternative clears the
  // tab brush.
  if (const auto* shade = std::get_if<double>(&brush))
    oTabBrush = grey(255 - whole(*shade * 255 / 100));
  else if (const auto* b = std::get_if<PrintBrush>(&brush))
    oTabBrush = *b;
  return *this;
}

ReportPrinter& ReportPrinter::PrintStats() {
  PrintDevice& d = device();
  const TextMetrics metrics = d.textMetrics();
  const bool offset = d.queryEscSupport(kGetPrintingOffset);
  const bool size = d.queryEscSupport(kGetPhysPageSize);
  // Zeros are printed for a query the device does not support.
  const DevicePoint o = offset ? d.printingOffset() : DevicePoint{};
  const DevicePoint p = size ? d.physPageSize() : DevicePoint{};
  PrintLine("LOGPIXELSX = " + std::to_string(d.logPixelsX()));
  PrintLine("LOGPIXELSY = " + std::to_string(d.logPixelsY()));
  PrintLine("HORZRES = " + std::to_string(d.horzRes()));
  PrintLine("VERTRES = " + std::to_string(d.vertRes()));
  PrintLine("HEIGHT = " + std::to_string(metrics.height));
  PrintLine("EXTERNAL LEADING = " + std::to_string(metrics.externalLeading));
  PrintLine(offset ? "PRINTING OFFSET SUPPORTED" : "PRINTING OFFSET NOT SUPPORTED");
  PrintLine(size ? "PAGE SIZE SUPPORTED" : "PAGE SIZE NOT SUPPORTED");
  PrintLine("PRINTING OFFSET = " + std::to_string(o.x) + " " + std::to_string(o.y));
  PrintLine("PAGE SIZE = " + std::to_string(p.x) + " " + std::to_string(p.y));
  return *this;
}

ReportPrinter& ReportPrinter::SetFont(int family, std::variant<std::monostate, double, FontHeight> size,
                                      const std::string& face) {
  PrintFont font;
  font.family = family;
  font.face = face;
  // A point size becomes a negative height in dots, and a FontHeight is used as is. With the empty
  // alternative, the height is left at its default. The line height is refreshed afterwards.
  if (const auto* points = std::get_if<double>(&size))
    font.height = -whole(*points * (nLogPixelsY / 72));
  else if (const auto* ready = std::get_if<FontHeight>(&size))
    font.height = ready->dots;
  oReportFont = font;
  device().setFont(*oReportFont);
  return SetFontHeight();
}

void ReportPrinter::applyFontAttribute(bool PrintFont::*attribute, bool on) {
  // Starts from the device's current font when no report font is set, sets one flag through the
  // member pointer, then reapplies the font and the line height.
  if (!oReportFont) oReportFont = device().font();
  (*oReportFont).*attribute = on;
  device().setFont(*oReportFont);
  SetFontHeight();
}

// Each expansion defines a getter that reports the report font's flag, false when none is set, and
// a setter that returns what the device reports after the change.
#define KX_FONT_ATTRIBUTE(Name, member)                                           \
  bool ReportPrinter::Name() const { return oReportFont && oReportFont->member; } \
  bool ReportPrinter::Name(bool on) {                                             \
    applyFontAttribute(&PrintFont::member, on);                                   \
    return device().font().member;                                                \
  }
KX_FONT_ATTRIBUTE(Bold, bold)
KX_FONT_ATTRIBUTE(Italic, italic)
KX_FONT_ATTRIBUTE(Underline, underline)
KX_FONT_ATTRIBUTE(Strikethru, strikethru)
KX_FONT_ATTRIBUTE(Light, light)
KX_FONT_ATTRIBUTE(Normal, normal)
KX_FONT_ATTRIBUTE(PitchFixed, pitchFixed)
KX_FONT_ATTRIBUTE(PitchVariable, pitchVariable)
#undef KX_FONT_ATTRIBUTE

PrintPen ReportPrinter::CreatePen(std::optional<Rgb> color, int style, int width) const {
  // A negative width is in hundredths of an inch: -2 at 300 dpi gives 6 dots, and the result is
  // kept at least 1.
  if (width < 0) {
    width = -width * (nLogPixelsX / 100);
    if (width == 0) width = 1;
  }
  return PrintPen{color, style, width};
}

ReportPrinter& ReportPrinter::SetPen(std::optional<Rgb> color, int style, int width) {
  // The pen is kept so that Destroy can drop it and restore the device's initial pen.
  oReportPen = CreatePen(color, style, width);
  device().setPen(*oReportPen);
  return *this;
}

ReportPrinter& ReportPrinter::SetBrush(Rgb color) {
  oReportBrush = PrintBrush{color};
  device().setForeground(oReportBrush);
  return *this;
}

ReportPrinter& ReportPrinter::MoveTo(double x, double y) {
  // The turtle position is separate from the text cursor; MoveTo and MoveRel set it, and LineTo
  // and LineRel draw from it.
  nTurtleX = CalcXPos(x);
  nTurtleY = CalcYPos(y);
  return *this;
}

ReportPrinter& ReportPrinter::MoveRel(double dx, double dy) {
  nTurtleX += whole(dx * nLogPixelsX);
  // A positive dy moves down the page, so y in dots decreases.
  nTurtleY -= whole(dy * nLogPixelsY);
  return *this;
}

ReportPrinter& ReportPrinter::LineTo(double x, double y, std::optional<PrintPen> pen) {
  device().drawLine({nTurtleX, nTurtleY}, {CalcXPos(x), CalcYPos(y)}, pen);
  // Draws first, then moves the turtle to the end point.
  return MoveTo(x, y);
}

ReportPrinter& ReportPrinter::LineRel(double dx, double dy, std::optional<PrintPen> pen) {
  device().drawLine({nTurtleX, nTurtleY},
                    {nTurtleX + whole(dx * nLogPixelsX), nTurtleY - whole(dy * nLogPixelsY)}, pen);
  return MoveRel(dx, dy);
}

// Inverse of CalcXPos and CalcYPos, giving the turtle's position in inches.
double ReportPrinter::TurtleX() const { return static_cast<double>(nTurtleX) / nLogPixelsX + fLeftOffset; }

double ReportPrinter::TurtleY() const {
  return static_cast<double>(nCanvasTop - nTurtleY) / nLogPixelsY + fTopOffset;
}

ReportPrinter& ReportPrinter::DrawLine(double x1, double y1, double x2, double y2,
                                       std::optional<PrintPen> pen) {
  device().drawLine({CalcXPos(x1), CalcYPos(y1)}, {CalcXPos(x2), CalcYPos(y2)}, pen);
  return *this;
}

ReportPrinter& ReportPrinter::DrawRectangle(double x, double y, double width, double height,
                                            std::optional<PrintPen> pen, std::optional<PrintBrush> brush) {
  // The height is negated so the box extends down the page from (x, y).
  device().drawRectangle({CalcXPos(x), CalcYPos(y)}, whole(width * nLogPixelsX), -whole(height * nLogPixelsY),
                         pen, brush);
  return *this;
}

ReportPrinter& ReportPrinter::DrawEllipse(double x, double y, double width, double height,
                                          std::optional<PrintPen> pen, std::optional<PrintBrush> brush) {
  // Here x, y is the centre, so the corner passed is half a width left and half a height up.
  device().drawEllipse({CalcXPos(x - width / 2), CalcYPos(y + height / 2)}, whole(width * nLogPixelsX),
                       whole(height * nLogPixelsY), pen, brush);
  return *this;
}

ReportPrinter& ReportPrinter::DrawItem(double x, double y, DrawObject& object) {
  // The object receives its origin in dots and then draws itself on the device.
  object.setOrigin({CalcXPos(x), CalcYPos(y)});
  object.draw(device());
  return *this;
}

ReportPrinter& ReportPrinter::DrawText(double x, double y, const std::string& text, const PrintFont& font,
                                       Rgb color) {
  // The text cursor is left where it was.
  device().drawText({CalcXPos(x), CalcYPos(y)}, text, font, color);
  return *this;
}

}  // namespace kx
