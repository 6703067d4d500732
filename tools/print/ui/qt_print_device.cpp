/*
 * Adapts a device-style drawing interface (fonts, pens, brushes, text, shapes, escape queries and
 * page metrics) to a QPrinter that the device either borrows or owns. named builds a device for a
 * printer name, and the PDF entry gets a PDF-format printer. A job runs startDoc, then drawing
 * calls and newPage, then endDoc. The QPainter begins on the first call that needs it and is ended
 * by endDoc or the destructor. PdfJobFile gives a PDF job a free file name, checks the file when
 * the job finishes, removes it when it is not whole, and restores the printer's earlier output
 * name. printWindowImage prints a grab of a window through the same PdfJobFile.
 */
#include "tools/qt_print_device.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QPageLayout>
#include <QPixmap>
#include <QPrinter>
#include <QPrinterInfo>
#include <QStandardPaths>
#include <QWidget>
#include <algorithm>

#include "common/prompt.h"
#include "common/written_file.h"
#include "tools/report_printer.h"

namespace kx {

namespace {
QColor toQColor(const Rgb& c) { return QColor(c.red, c.green, c.blue); }

QPen toQPen(const PrintPen& pen) {
  // The null style draws no outline, whatever the pen's colour or width.
  if (pen.style == kPenStyleNull) return QPen(Qt::NoPen);
  QPen p(pen.color ? toQColor(*pen.color) : QColor(Qt::black));
  p.setWidth(pen.width);
  static const Qt::PenStyle styles[] = {Qt::SolidLine, Qt::DashLine, Qt::DotLine, Qt::DashDotLine,
                                        Qt::DashDotDotLine};
  // Styles 0 to 4 index the table. Any other value keeps QPen's solid line. A pen with no colour
  // draws black.
  if (pen.style >= 0 && pen.style < 5) p.setStyle(styles[pen.style]);
  return p;
}

// The file name a job's name gives inside a folder, without extension: a
// plain name that cannot leave the folder.
std::string pdfJobStem(const std::string& jobName) {
  std::string stem = jobName;
  for (char& c : stem)
    if (c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '_';
  // The `min` covers a name made only of dots and spaces, where find gives npos and the whole name
  // is erased. For example, "../a/b" becomes ".._a_b" and then "_a_b".
  stem.erase(0, std::min(stem.size(), stem.find_first_not_of(". ")));
  stem.erase(std::min(stem.size(), stem.find_last_not_of(' ') + 1));
  return stem.empty() ? std::string("print") : stem;
}

}  // namespace

QFont toQFont(const PrintFont& font) {
  QFont f(QString::fromStdString(font.face));
  // The sign of the height is dropped and the height is taken as pixels. A zero height leaves
  // QFont's default size, while a missing height gets 10 points in setFont.
  if (font.height && *font.height != 0) f.setPixelSize(std::abs(*font.height));
  f.setBold(font.bold);
  // Light weight applies only to a font that is not bold, so that it does not undo setBold.
  if (font.light && !font.bold) f.setWeight(QFont::Light);
  f.setItalic(font.italic);
  f.setUnderline(font.underline);
  f.setStrikeOut(font.strikethru);
  if (font.pitchFixed) {
    f.setFixedPitch(true);
    f.setStyleHint(QFont::TypeWriter);
  }
  return f;
}

// Borrows the caller's printer, which must outlive the device. setFont brings m_qfont in line with
// the starting m_font.
QtPrintDevice::QtPrintDevice(QPrinter& printer) : m_printer(printer) { setFont(m_font); }

QtPrintDevice::QtPrintDevice(std::unique_ptr<QPrinter> printer)
    : m_owned(std::move(printer)), m_printer(*m_owned) {
  setFont(m_font);
}

QtPrintDevice::~QtPrintDevice() {
  // An active painter is ended so that the printer does not stay inside an open job.
  if (m_painter.isActive()) m_painter.end();
}

std::unique_ptr<QtPrintDevice> QtPrintDevice::named(const std::string& printerName) {
  const QString name = QString::fromStdString(printerName);
  // The PDF entry is matched after trimming and without regard to case, the same way the chooser
  // offers it.
  if (name.trimmed().compare(kPdfPrinter, Qt::CaseInsensitive) == 0) {
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    printer->setOutputFormat(QPrinter::PdfFormat);
    return std::make_unique<QtPrintDevice>(std::move(printer));  // the file is named at the job's start
  }
  const QPrinterInfo info = QPrinterInfo::printerInfo(name);
  // A name Qt does not know still gets a printer carrying that name, but m_validName is false, so
  // isValid reports false and callers can refuse the job.
  auto printer = info.isNull() ? std::make_unique<QPrinter>(QPrinter::HighResolution)
                               : std::make_unique<QPrinter>(info, QPrinter::HighResolution);
  printer->setPrinterName(name);
  auto device = std::make_unique<QtPrintDevice>(std::move(printer));
  device->m_validName = !info.isNull();
  return device;
}

std::string QtPrintDevice::name() const {
  const QString n = m_printer.printerName();
  // A PDF printer has no printer name, so its output file name stands in for it.
  return n.isEmpty() ? m_printer.outputFileName().toStdString() : n.toStdString();
}

bool QtPrintDevice::isValid() const { return m_validName && m_printer.isValid(); }

// 1 means portrait and 2 means landscape. Any other value leaves the page as it is.
void QtPrintDevice::setOrientation(int orientation) {
  if (orientation == 1) m_printer.setPageOrientation(QPageLayout::Portrait);
  if (orientation == 2) m_printer.setPageOrientation(QPageLayout::Landscape);
}

int QtPrintDevice::orientation() const {
  return m_printer.pageLayout().orientation() == QPageLayout::Landscape ? 2 : 1;
}

CanvasBox QtPrintDevice::canvasArea() const {
  const QRectF page = m_printer.pageRect(QPrinter::DevicePixel);
  // The canvas is the printable page rectangle in device pixels.
  return {0, static_cast<int>(page.width()), static_cast<int>(page.height()), 0};
}

int QtPrintDevice::logPixelsX() const { return m_printer.resolution(); }
int QtPrintDevice::logPixelsY() const { return m_printer.resolution(); }
int QtPrintDevice::horzRes() const {
  return static_cast<int>(m_printer.pageRect(QPrinter::DevicePixel).width());
}
int QtPrintDevice::vertRes() const {
  return static_cast<int>(m_printer.pageRect(QPrinter::DevicePixel).height());
}

bool QtPrintDevice::queryEscSupport(int escape) const {
  // Only these two escapes have answers, from printingOffset and physPageSize.
  return escape == kGetPrintingOffset || escape == kGetPhysPageSize;
}

DevicePoint QtPrintDevice::printingOffset() const {
  const QRectF page = m_printer.pageRect(QPrinter::DevicePixel);
  const QRectF paper = m_printer.paperRect(QPrinter::DevicePixel);
  // The offset is the margin between the paper's corner and the printable area's corner.
  return {static_cast<int>(page.left() - paper.left()), static_cast<int>(page.top() - paper.top())};
}

DevicePoint QtPrintDevice::physPageSize() const {
  const QRectF paper = m_printer.paperRect(QPrinter::DevicePixel);
  return {static_cast<int>(paper.width()), static_cast<int>(paper.height())};
}

TextMetrics QtPrintDevice::textMetrics() const {
  const QFontMetrics metrics(m_qfont, &m_printer);
  return {metrics.height(), metrics.leading()};
}

void QtPrintDevice::setFont(const PrintFont& font) {
  m_font = font;
  m_qfont = toQFont(font);
  // A font with no height falls back to 10 points, so text is never drawn at an undefined size.
  if (!m_font.height) m_qfont.setPointSize(10);
}

// Callers' y runs the opposite way to Qt's, so each y is subtracted from the canvas top.
double QtPrintDevice::qtY(int y) const { return canvasArea().top - y; }

QPainter& QtPrintDevice::painter() {
  // Beginning the painter starts the printer's job. startDoc therefore has to come before any
  // drawing, or a PDF job would start before PdfJobFile has named its file.
  if (!m_painter.isActive()) m_painter.begin(&m_printer);
  return m_painter;
}

void QtPrintDevice::applyPenAndBrush(const std::optional<PrintPen>& pen,
                                     const std::optional<PrintBrush>& brush) {
  QPainter& p = painter();
  p.setPen(toQPen(pen ? *pen : m_pen));
  const std::optional<PrintBrush> b = brush ? brush : m_brush;
  // A brush passed to the call wins over the stored one. With neither, shapes are drawn hollow.
  p.setBrush(b ? QBrush(toQColor(b->color)) : QBrush(Qt::NoBrush));
}

void QtPrintDevice::textPrint(const std::string& text, DevicePoint point) {
  QPainter& p = painter();
  p.setFont(m_qfont);
  // Text takes only the stored pen's colour. Its style and width do not apply.
  p.setPen(m_pen.color ? toQColor(*m_pen.color) : QColor(Qt::black));
  const QFontMetrics metrics(m_qfont, &m_printer);
  // The given y is lifted by the descent, so descenders end at that y. With y at 1000 in Qt terms
  // and a descent of 12, the baseline is 988.
  p.drawText(QPointF(point.x, qtY(point.y) - metrics.descent()), QString::fromStdString(text));
}

int QtPrintDevice::sizeText(const std::string& text) const {
  return QFontMetrics(m_qfont, &m_printer).horizontalAdvance(QString::fromStdString(text));
}

void QtPrintDevice::drawLine(DevicePoint from, DevicePoint to, const std::optional<PrintPen>& pen) {
  applyPenAndBrush(pen, std::nullopt);
  painter().drawLine(QPointF(from.x, qtY(from.y)), QPointF(to.x, qtY(to.y)));
}

void QtPrintDevice::drawRectangle(DevicePoint origin, int width, int height,
                                  const std::optional<PrintPen>& pen,
                                  const std::optional<PrintBrush>& brush) {
  applyPenAndBrush(pen, brush);
  // A positive height grows upward from the origin, and a negative one grows downward. With
  // origin.y 100 and height 50, the top is qtY(150). With height -50, the top is qtY(100). Both
  // give a height of 50.
  const double top = qtY(height > 0 ? origin.y + height : origin.y);
  painter().drawRect(QRectF(origin.x, top, width, std::abs(height)));
}

void QtPrintDevice::drawEllipse(DevicePoint origin, int width, int height, const std::optional<PrintPen>& pen,
                                const std::optional<PrintBrush>& brush) {
  applyPenAndBrush(pen, brush);
  const double top = qtY(height > 0 ? origin.y + height : origin.y);
  painter().drawEllipse(QRectF(origin.x, top, width, std::abs(height)));
}

void QtPrintDevice::drawText(DevicePoint origin, const std::string& text, const PrintFont& font, Rgb color) {
  QPainter& p = painter();
  p.setFont(toQFont(font));
  p.setPen(toQColor(color));
  // This call uses its own font and colour, not the stored ones, and puts the baseline at origin.y
  // with no descent shift.
  p.drawText(QPointF(origin.x, qtY(origin.y)), QString::fromStdString(text));
}

bool QtPrintDevice::startDoc(const std::string& jobName) {
  m_printer.setDocName(QString::fromStdString(jobName));
  // For a printer that is not PDF, PdfJobFile only remembers the output name, and m_jobFile stays
  // empty.
  m_job = std::make_unique<PdfJobFile>(m_printer, jobName);
  m_jobFile = m_job->file();
  return painter().isActive();
}

std::string QtPrintDevice::outputFile() const { return m_jobFile; }

void QtPrintDevice::newPage() { m_printer.newPage(); }

std::string QtPrintDevice::endDoc() {
  // A painter that never began counts as ended.
  const bool ended = !m_painter.isActive() || m_painter.end();
  std::string failure = m_job ? m_job->finish(ended) : std::string();
  // Without a job (endDoc with no startDoc), the only failure is the painter refusing to end.
  if (!m_job && !ended) failure = "the printer " + name() + " did not take the end of the job";
  // Resetting the job restores the printer's earlier output name.
  m_job.reset();
  // After a failure outputFile reports no file, because finish has removed it.
  if (!failure.empty()) m_jobFile.clear();
  return failure;
}

PdfJobFile::PdfJobFile(QPrinter& printer, const std::string& jobName)
    : m_printer(printer), m_own(printer.outputFileName()) {
  if (printer.outputFormat() != QPrinter::PdfFormat) return;
  QString folder;
  QString stem;
  QString extension = ".pdf";
  // A name the printer already had keeps its folder, base name and suffix. For example,
  // "/tmp/r.list.pdf" gives the folder /tmp, the stem "r.list" and the extension ".pdf". A name
  // with no suffix gives no extension.
  if (!m_own.isEmpty()) {
    const QFileInfo own(m_own);
    folder = own.absolutePath();
    stem = own.completeBaseName();
    extension = own.suffix().isEmpty() ? QString() : "." + own.suffix();
  } else {
    folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // Without a Documents folder that exists, the file goes to the home folder.
    if (folder.isEmpty() || !QDir(folder).exists()) folder = QDir::homePath();
    stem = QString::fromStdString(pdfJobStem(jobName));
  }
  // An earlier print keeps its file: the job takes the first free name.
  m_file = freeFileName(folder.toStdString(), stem.toStdString(), extension.toStdString());
  m_printer.setOutputFileName(QString::fromStdString(m_file));
}

std::string PdfJobFile::finish(bool ended) {
  // A job that is not PDF has no file, so only the painter's end decides the outcome.
  if (m_file.empty())
    return ended
               ? std::string()
               : "the printer " + m_printer.printerName().toStdString() + " did not take the end of the job";
  if (ended && pdfWrittenWhole(m_file)) return {};
  // The reason is read before the file is removed, while the file can still be looked at.
  const std::string reason = whyNotWrittenWhole(m_file);
  QFile::remove(QString::fromStdString(m_file));
  return "the file " + m_file + " could not be written whole: " + reason;
}

PdfJobFile::~PdfJobFile() {
  // The user's own output name comes back, so the next job picks its free name starting from it
  // again.
  if (!m_file.empty()) m_printer.setOutputFileName(m_own);
}

bool printWindowImage(QWidget& window, QPrinter& printer, const std::string& jobName,
                      const std::string& title) {
  // The window is grabbed before the job begins.
  const QPixmap image = window.grab();
  PdfJobFile job(printer, jobName);
  QPainter painter;
  if (!painter.begin(&printer)) {
    errorBox(title,
             "The print job could not be started on the printer " + printer.printerName().toStdString() +
                 (printer.outputFileName().isEmpty() ? std::string()
                                                     : " (" + printer.outputFileName().toStdString() + ")") +
                 ".\n\nNothing was printed.",
             &window);
    return false;
  }
  const QRect page = painter.viewport();
  // The image is scaled to the page, keeping its shape. An 800x600 grab on a 4800x6800 page scales
  // by min(6, 11.3), giving 4800x3600 at the page's corner.
  const QSize size = image.size().scaled(page.size(), Qt::KeepAspectRatio);
  painter.setViewport(page.x(), page.y(), size.width(), size.height());
  // With the window set to the image's own rectangle, drawing at 0,0 fills the scaled viewport.
  painter.setWindow(image.rect());
  painter.drawPixmap(0, 0, image);
  if (const std::string failure = job.finish(painter.end()); !failure.empty()) {
    errorBox(title, notPrintedText(jobName, failure), &window);
    return false;
  }
  // Only a PDF job has a file to point the user to.
  if (!job.file().empty()) infoBox("Print Request", printedToFileText(jobName, job.file()), &window);
  return true;
}

}  // namespace kx
