/*
 * Stands in for a printer so tests can check layout without hardware: each drawing call appends an
 * Op to ops, and the metric calls answer from the public fields the test sets beforehand. Each Op
 * captures the pen and font current at the time of the call, so a test can see which font or pen a
 * caller had set before drawing. The job calls keep their own state: startDoc records the job name
 * and starts the page count at one, newPage adds a page marker and counts it, and endDoc marks the
 * job ended and hands back endFailure.
 */
#pragma once
// A printing device that records what is drawn, with chosen metrics: each
// character is charWidth dots wide, and a font's character height is its
// own height (or defaultHeight), with the set external leading.

#include <optional>
#include <string>
#include <vector>

#include "tools/print_device.h"

namespace kx::test {

class FakePrintDevice final : public PrintDevice {
 public:
  // Only the fields that suit the kind are filled; the rest keep their default values.
  struct Op {
    std::string kind;  // "text", "line", "rect", "ellipse", "drawtext", "page"
    std::string text;
    DevicePoint a;
    DevicePoint b;  // line end, or width and height
    std::optional<PrintPen> pen;
    std::optional<PrintBrush> brush;
    PrintPen currentPen;
    PrintFont currentFont;
  };

  int dpiX = 600;
  int dpiY = 600;
  CanvasBox canvas{0, 4800, 6600, 0};  // 8 x 11 inches at 600 dots
  bool escapes = false;
  bool pageSizeEscape = true;
  DevicePoint offset{0, 0};
  DevicePoint paper{0, 0};
  int charWidth = 10;
  int defaultHeight = 50;
  int leading = 0;
  bool valid = true;
  std::string deviceName = "Fake";
  int orientationValue = 0;

  std::vector<Op> ops;
  int pages = 0;
  std::string job;
  bool ended = false;

  // Text from textPrint only, in call order; drawText output is left out.
  std::vector<std::string> texts() const {
    std::vector<std::string> out;
    for (const Op& op : ops)
      if (op.kind == "text") out.push_back(op.text);
    return out;
  }
  // Returns the first matching text op, so a string printed twice is found at its first place.
  const Op* findText(const std::string& text) const {
    for (const Op& op : ops)
      if (op.kind == "text" && op.text == text) return &op;
    return nullptr;
  }

  std::string name() const override { return deviceName; }
  bool isValid() const override { return valid; }
  void setOrientation(int o) override { orientationValue = o; }
  int orientation() const override { return orientationValue; }
  CanvasBox canvasArea() const override { return canvas; }
  int logPixelsX() const override { return dpiX; }
  int logPixelsY() const override { return dpiY; }
  int horzRes() const override { return canvas.right - canvas.left; }
  int vertRes() const override { return canvas.top - canvas.bottom; }
  // The page size escape is offered only when escapes is also on, so a test can model a device
  // that has the printing offset but not the page size.
  bool queryEscSupport(int escape) const override {
    if (escape == kGetPrintingOffset) return escapes;
    if (escape == kGetPhysPageSize) return escapes && pageSizeEscape;
    return false;
  }
  DevicePoint printingOffset() const override { return offset; }
  DevicePoint physPageSize() const override { return paper; }
  // A font that has a height set is taken to hold it as a negative number, which is negated here;
  // without one, defaultHeight is used. Bold adds two dots, so a bold font with height -40 gives
  // 42.
  TextMetrics textMetrics() const override {
    const int h = m_font.height ? -*m_font.height : defaultHeight;
    return {h + (m_font.bold ? 2 : 0), leading};
  }
  void setFont(const PrintFont& font) override { m_font = font; }
  PrintFont font() const override { return m_font; }
  void setPen(const PrintPen& pen) override { m_pen = pen; }
  PrintPen pen() const override { return m_pen; }
  void setForeground(const std::optional<PrintBrush>& brush) override { m_brush = brush; }
  std::optional<PrintBrush> foreground() const override { return m_brush; }
  void textPrint(const std::string& text, DevicePoint point) override {
    ops.push_back({"text", text, point, {}, {}, {}, m_pen, m_font});
  }
  int sizeText(const std::string& text) const override { return static_cast<int>(text.size()) * charWidth; }
  void drawLine(DevicePoint from, DevicePoint to, const std::optional<PrintPen>& pen) override {
    ops.push_back({"line", "", from, to, pen, {}, m_pen, m_font});
  }
  void drawRectangle(DevicePoint origin, int w, int h, const std::optional<PrintPen>& pen,
                     const std::optional<PrintBrush>& brush) override {
    ops.push_back({"rect", "", origin, {w, h}, pen, brush, m_pen, m_font});
  }
  void drawEllipse(DevicePoint origin, int w, int h, const std::optional<PrintPen>& pen,
                   const std::optional<PrintBrush>& brush) override {
    ops.push_back({"ellipse", "", origin, {w, h}, pen, brush, m_pen, m_font});
  }
  // Unlike the other ops, this records the font passed in rather than the current font.
  void drawText(DevicePoint origin, const std::string& text, const PrintFont& font, Rgb) override {
    ops.push_back({"drawtext", text, origin, {}, {}, {}, m_pen, font});
  }
  // The job name is kept even when the start is refused, so a test can check what was asked for.
  bool startDoc(const std::string& jobName) override {
    job = jobName;
    if (refuseStart) return false;
    pages = 1;
    return true;
  }
  void newPage() override {
    ++pages;
    ops.push_back({"page", "", {}, {}, {}, {}, m_pen, m_font});
  }
  std::string endDoc() override {
    ended = true;
    return endFailure;
  }

  // Set before startDoc to make the start fail.
  bool refuseStart = false;  // the job cannot begin (printer gone, file not writable)
  // Returned as is by endDoc.
  std::string endFailure;    // why the job's end was not handed over (a full disk)

 private:
  PrintFont m_font{0, std::nullopt, "Initial"};
  PrintPen m_pen;
  std::optional<PrintBrush> m_brush;
};

}  // namespace kx::test
