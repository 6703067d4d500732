#pragma once
// The printing device a report printer draws on: device metrics, the
// printer escapes for the printable offset and the paper size, the selected
// font, pen and brush, and the drawing calls. Device coordinates are dots
// with y growing upward: the top of the canvas has the largest y.
//
// QtPrintDevice (qt_print_device.h) draws on a QPrinter; tests use a fake.

#include <optional>
#include <string>

namespace kx {

struct DevicePoint {
  int x = 0;
  int y = 0;
  bool operator==(const DevicePoint&) const = default;
};

struct Rgb {
  int red = 0;
  int green = 0;
  int blue = 0;
  bool operator==(const Rgb&) const = default;
};

// A colour number of the GUI layer: 0 black, 1 blue, 2 green, 3 cyan,
// 4 red, 5 magenta, 6 yellow, 7 white; others black.
Rgb colorFromNumber(int number);

// Line style 5 draws no line.
inline constexpr int kPenStyleSolid = 0;
inline constexpr int kPenStyleNull = 5;

struct PrintPen {
  std::optional<Rgb> color;  // none: black
  int style = kPenStyleSolid;
  int width = 0;  // dots; 0 is the thinnest line the device draws
  bool operator==(const PrintPen&) const = default;
};

struct PrintBrush {
  Rgb color;
  bool operator==(const PrintBrush&) const = default;
};

struct PrintFont {
  int family = 0;
  std::optional<int> height;  // negative: a character height in dots; none: the device's default size
  std::string face;
  bool bold = false;
  bool italic = false;
  bool underline = false;
  bool strikethru = false;
  bool light = false;
  bool normal = true;
  bool pitchFixed = false;
  bool pitchVariable = false;
  bool operator==(const PrintFont&) const = default;
};

struct TextMetrics {
  int height = 0;
  int externalLeading = 0;
};

struct CanvasBox {
  int left = 0;
  int right = 0;
  int top = 0;
  int bottom = 0;
};

// Printer escapes the report printer asks about.
inline constexpr int kQueryEscSupport = 8;
inline constexpr int kGetPhysPageSize = 12;
inline constexpr int kGetPrintingOffset = 13;

class PrintDevice {
 public:
  virtual ~PrintDevice() = default;

  virtual std::string name() const = 0;
  virtual bool isValid() const = 0;
  // 1 portrait, 2 landscape; 0 keeps the device's own.
  virtual void setOrientation(int orientation) = 0;
  virtual int orientation() const = 0;

  virtual CanvasBox canvasArea() const = 0;
  virtual int logPixelsX() const = 0;
  virtual int logPixelsY() const = 0;
  virtual int horzRes() const = 0;
  virtual int vertRes() const = 0;
  virtual bool queryEscSupport(int escape) const = 0;
  // Top-left corner of the printable area on the paper, in dots.
  virtual DevicePoint printingOffset() const = 0;
  // Paper width and height in dots.
  virtual DevicePoint physPageSize() const = 0;
  // Of the font now selected.
  virtual TextMetrics textMetrics() const = 0;

  virtual void setFont(const PrintFont& font) = 0;
  virtual PrintFont font() const = 0;
  virtual void setPen(const PrintPen& pen) = 0;
  virtual PrintPen pen() const = 0;
  virtual void setForeground(const std::optional<PrintBrush>& brush) = 0;
  virtual std::optional<PrintBrush> foreground() const = 0;

  // The text in the current font and pen colour, the lower-left corner of its
  // cell at the point.
  virtual void textPrint(const std::string& text, DevicePoint point) = 0;
  // The text's width in dots in the current font.
  virtual int sizeText(const std::string& text) const = 0;
  // Absent pen or brush: the current one.
  virtual void drawLine(DevicePoint from, DevicePoint to, const std::optional<PrintPen>& pen) = 0;
  // Width to the right, height upward from the origin (negative: downward).
  virtual void drawRectangle(DevicePoint origin, int width, int height, const std::optional<PrintPen>& pen,
                             const std::optional<PrintBrush>& brush) = 0;
  virtual void drawEllipse(DevicePoint origin, int width, int height, const std::optional<PrintPen>& pen,
                           const std::optional<PrintBrush>& brush) = 0;
  virtual void drawText(DevicePoint origin, const std::string& text, const PrintFont& font, Rgb color) = 0;

  // The file the job is written to, when the device writes a file (a PDF);
  // empty for a printer.
  virtual std::string outputFile() const { return {}; }

  // The print job.
  virtual bool startDoc(const std::string& jobName) = 0;
  virtual void newPage() = 0;
  // Ends the job: empty when the job was handed over whole, else why it was
  // not (a job file not written whole is not left behind).
  virtual std::string endDoc() = 0;
};

}  // namespace kx
