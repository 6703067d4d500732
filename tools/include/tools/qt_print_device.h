#pragma once
// The printing device on a QPrinter. By default a QPrinter writes a PDF
// file, so printing works without a printer. The painter starts with the
// print job; metrics are read from the printer itself.

#include <QFont>
#include <QPainter>
#include <QString>
#include <memory>

#include "tools/print_device.h"

class QPrinter;
class QWidget;

namespace kx {

// The file of one print job on a printer that writes PDF files: a name no
// file bears yet. With a file name of the printer's own, that name, or
// "<name> (2).pdf", ... beside it; without, "<job name>.pdf", ... in the
// user's documents folder (or home folder), the job's name made a plain
// name inside that folder (folder signs and control characters become "_",
// leading dots and blanks go). The printer writes the job there; its own
// setting returns when this object goes, after the job has ended.
class PdfJobFile {
 public:
  PdfJobFile(QPrinter& printer, const std::string& jobName);
  ~PdfJobFile();
  PdfJobFile(const PdfJobFile&) = delete;
  PdfJobFile& operator=(const PdfJobFile&) = delete;

  // The job's file; empty when the printer writes no PDF file.
  std::string file() const { return m_file; }

  // After the painter ended the job (`ended`, its answer): empty when the
  // job was handed over whole, its file written to its end; else why not,
  // and a job file not written whole is removed.
  std::string finish(bool ended);

 private:
  QPrinter& m_printer;
  QString m_own;
  std::string m_file;
};

// Prints the image of a window as one page on the printer, scaled to fit
// the page, as the job `jobName`. A job that cannot begin or is not handed
// over whole (a PDF file on a full disk) says so in an error box titled
// `title`, and leaves no file; a job written to a file says where it went.
// True when the page was printed.
bool printWindowImage(QWidget& window, QPrinter& printer, const std::string& jobName,
                      const std::string& title);

class QtPrintDevice final : public PrintDevice {
 public:
  // A device on the caller's printer (not owned).
  explicit QtPrintDevice(QPrinter& printer);
  // A device that owns its printer.
  explicit QtPrintDevice(std::unique_ptr<QPrinter> printer);
  ~QtPrintDevice() override;
  QtPrintDevice(const QtPrintDevice&) = delete;
  QtPrintDevice& operator=(const QtPrintDevice&) = delete;

  // The name of the PDF writer among the printers: its jobs go to
  // "<job name>.pdf" in the user's documents folder (or home folder), or to
  // "<job name> (2).pdf", ... when an earlier print holds that name (see
  // PdfJobFile).
  static constexpr const char* kPdfPrinter = "PDF";

  // A device for a printer known to the system by name, or the PDF writer;
  // not valid when the system has no such printer.
  static std::unique_ptr<QtPrintDevice> named(const std::string& printerName);

  QPrinter& printer() const { return m_printer; }

  std::string name() const override;
  bool isValid() const override;
  void setOrientation(int orientation) override;
  int orientation() const override;
  CanvasBox canvasArea() const override;
  int logPixelsX() const override;
  int logPixelsY() const override;
  int horzRes() const override;
  int vertRes() const override;
  bool queryEscSupport(int escape) const override;
  DevicePoint printingOffset() const override;
  DevicePoint physPageSize() const override;
  TextMetrics textMetrics() const override;
  void setFont(const PrintFont& font) override;
  PrintFont font() const override { return m_font; }
  void setPen(const PrintPen& pen) override { m_pen = pen; }
  PrintPen pen() const override { return m_pen; }
  void setForeground(const std::optional<PrintBrush>& brush) override { m_brush = brush; }
  std::optional<PrintBrush> foreground() const override { return m_brush; }
  void textPrint(const std::string& text, DevicePoint point) override;
  int sizeText(const std::string& text) const override;
  void drawLine(DevicePoint from, DevicePoint to, const std::optional<PrintPen>& pen) override;
  void drawRectangle(DevicePoint origin, int width, int height, const std::optional<PrintPen>& pen,
                     const std::optional<PrintBrush>& brush) override;
  void drawEllipse(DevicePoint origin, int width, int height, const std::optional<PrintPen>& pen,
                   const std::optional<PrintBrush>& brush) override;
  void drawText(DevicePoint origin, const std::string& text, const PrintFont& font, Rgb color) override;
  std::string outputFile() const override;
  bool startDoc(const std::string& jobName) override;
  void newPage() override;
  std::string endDoc() override;

 private:
  QPainter& painter();
  void applyPenAndBrush(const std::optional<PrintPen>& pen, const std::optional<PrintBrush>& brush);
  double qtY(int y) const;

  std::unique_ptr<QPrinter> m_owned;
  QPrinter& m_printer;
  std::unique_ptr<PdfJobFile> m_job;  // while a job runs
  std::string m_jobFile;              // the file of the last job
  QPainter m_painter;
  bool m_validName = true;
  PrintFont m_font;
  QFont m_qfont;
  PrintPen m_pen;
  std::optional<PrintBrush> m_brush;
};

// The Qt font for a printing font.
QFont toQFont(const PrintFont& font);

}  // namespace kx
