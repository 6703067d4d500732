#pragma once
// The printer chooser of the print set-up: the system's printers (CUPS
// through Qt's printer list) and the PDF writer, the current name chosen
// when it is one of them.

#include <QDialog>
#include <optional>
#include <string>
#include <vector>

class QListWidget;

namespace kx {

class PrinterChooser final : public QDialog {
 public:
  PrinterChooser(QWidget* owner, const std::string& current);

  // The printers offered, in order: the system's, then the PDF writer.
  static std::vector<std::string> offeredPrinters();

  QListWidget* printerList() const { return m_list; }
  // The printer chosen (after OK), or nothing.
  std::optional<std::string> chosen() const;

 private:
  QListWidget* m_list = nullptr;
};

// Runs the chooser: the chosen printer, or nothing when it was cancelled.
std::optional<std::string> choosePrinter(QWidget* owner, const std::string& current);

}  // namespace kx
