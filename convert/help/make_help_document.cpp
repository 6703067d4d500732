// Writes the utility's help document as a PDF file from its HTML text:
// make_help_document <input.html> <output.pdf>
#include <QFile>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QTextDocument>
#include <cstdio>

int main(int argc, char** argv) {
  // Set before QGuiApplication is built, so the platform plugin needs no display.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  if (argc != 3) {
    std::fprintf(stderr, "usage: make_help_document <input.html> <output.pdf>\n");
    return 2;
  }
  QFile input(QString::fromLocal8Bit(argv[1]));
  if (!input.open(QIODevice::ReadOnly)) {
    std::fprintf(stderr, "make_help_document: cannot read %s\n", argv[1]);
    return 1;
  }
  QTextDocument document;
  // The file's bytes are read as UTF-8 HTML.
  document.setHtml(QString::fromUtf8(input.readAll()));
  QPdfWriter pdf(QString::fromLocal8Bit(argv[2]));
  pdf.setTitle("Kestrin, the KRV Database Conversion Utility");
  pdf.setPageSize(QPageSize(QPageSize::A4));
  pdf.setPageMargins(QMarginsF(20, 20, 20, 20), QPageLayout::Millimeter);
  document.print(&pdf);
  // QTextDocument::print reports no result, so success is judged only by whether the output file
  // exists.
  return QFile::exists(QString::fromLocal8Bit(argv[2])) ? 0 : 1;
}
