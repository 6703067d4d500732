/*
 * A modal dialog lists the printers Qt finds, with the PDF entry always last, preselects the one
 * named by `current`, and reports the row the user accepts. choosePrinter builds the dialog, runs
 * it with exec and then reads chosen. chosen gives an empty optional unless the dialog was
 * accepted, by OK or by a double-click, with a row selected.
 */
#include "tools/printer_chooser.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QPrinterInfo>
#include <QPushButton>
#include <QVBoxLayout>

#include "tools/qt_print_device.h"

namespace kx {

PrinterChooser::PrinterChooser(QWidget* owner, const std::string& current) : QDialog(owner) {
  setObjectName("PrinterChooser");
  setModal(true);
  setWindowTitle("Choose a Printer");
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel("Print lists on:", this));
  m_list = new QListWidget(this);
  m_list->setObjectName("PrinterList");
  for (const std::string& name : offeredPrinters()) m_list->addItem(QString::fromStdString(name));
  const QString wanted = QString::fromStdString(current).trimmed();
  const auto found = m_list->findItems(wanted, Qt::MatchFixedString);
  // The match ignores case and must cover the whole name. An empty `current` selects the first
  // row. A name not in the list, such as "Lab" when only "Office" is offered, selects no row (-1),
  // so OK alone then yields no choice.
  m_list->setCurrentRow(found.isEmpty() ? (wanted.isEmpty() ? 0 : -1) : m_list->row(found.front()));
  layout->addWidget(m_list);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->button(QDialogButtonBox::Ok)->setObjectName("OKButton");
  buttons->button(QDialogButtonBox::Cancel)->setObjectName("CancelButton");
  layout->addWidget(buttons);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(m_list, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
}

std::vector<std::string> PrinterChooser::offeredPrinters() {
  std::vector<std::string> names;
  for (const QString& name : QPrinterInfo::availablePrinterNames()) names.push_back(name.toStdString());
  names.emplace_back(QtPrintDevice::kPdfPrinter);
  return names;
}

std::optional<std::string> PrinterChooser::chosen() const {
  // Cancel, closing the window, or OK with no row selected all give no choice, so callers can keep
  // their current printer.
  if (result() != QDialog::Accepted || m_list->currentItem() == nullptr) return std::nullopt;
  return m_list->currentItem()->text().toStdString();
}

std::optional<std::string> choosePrinter(QWidget* owner, const std::string& current) {
  PrinterChooser chooser(owner, current);
  chooser.exec();
  return chooser.chosen();
}

}  // namespace kx
