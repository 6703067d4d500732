#pragma once
// The list printers: a query list on paper, page by page, with a fixed
// heading, the list title, the column headings in the browser's order, one
// line per row and two footers (page number, date and time).
//
// BrowserPrinter does the set-up from the host settings file ([Defaults]
// BreakChar, [LastPrintInfo] printer, orientation, font, justification,
// margin, colours); NoticeListPrinter prints network lists, optionally with
// a blank line between administrations; GridPrinter prints any list centred.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tools/list_window.h"
#include "tools/report_printer.h"
#include "tools/table_formatting.h"

namespace kx {

class WaitWindow;

namespace detail {
// The printing device and what is read before the report printer is set up
// on it; kept in a base so that it outlives the report printer.
struct ListPrinterDevice {
  // Reads the debug switch, the rule character and the printer settings and
  // chooses the device; a device that is not valid is reported here.
  ListPrinterDevice(std::unique_ptr<WaitWindow> wait, const std::string& jobName, ListWindowRole& listWindow,
                    std::uintptr_t traceValue, int orientation);
  ~ListPrinterDevice();
  std::unique_ptr<PrintDevice> owned;
  PrintDevice* chosenDevice = nullptr;
  std::unique_ptr<WaitWindow> waitWindow;
  bool valid = false;
  bool debug = false;
  std::string breakChar;
};
}  // namespace detail

// A colour value of the print settings: "r,g,b" or one colour number.
Rgb colorFromSetting(const std::string& value);

class BrowserPrinter : private detail::ListPrinterDevice, public ReportPrinter {
 public:
  // Column order: the names themselves, or a browser to take them from.
  using ColumnOrder = std::variant<std::monostate, FieldList, DataBrowser*>;

  BrowserPrinter(std::string jobName, ListWindowRole& listWindow, std::string title = {},
                 std::vector<std::string> headingLines = {}, DataServer* server = nullptr,
                 ColumnOrder order = {}, std::uintptr_t traceValue = 0, int orientation = 0);
  ~BrowserPrinter() override;

  bool IsValid() const override;
  void Destroy() override;

  void SetUpHeaders(int pageNo, std::optional<std::string> justification = std::nullopt);
  BrowserPrinter& PrintLineCentered(const std::string& text, bool bold = false, int color = 0);
  BrowserPrinter& PrintLinePositioned(std::optional<std::string> position, const std::string& text,
                                      bool bold = false, int color = 0);
  BrowserPrinter& SetColorObjects();
  std::string FindLongestLine(const std::string& prefix) const;

  std::string BreakChar;
  int FontColor = 0;
  int IndentCount = 0;

  // Read access.
  const FieldList& browserOrder() const { return aBrowserOrder; }
  const std::string& title() const { return cTitle; }
  const std::string& heading() const { return cHeading; }
  const std::string& fontFace() const { return cFontFace; }
  int fontSize() const { return nFontSize; }
  const std::string& justification() const { return cJustification; }
  bool printerReady() const { return lPrinterReady; }
  DataServer* listServer() const { return oListServer; }
  WaitWindow* waitWindow() const { return detail::ListPrinterDevice::waitWindow.get(); }

 protected:
  BrowserPrinter(std::unique_ptr<WaitWindow> wait, std::string jobName, ListWindowRole& listWindow,
                 std::string title, std::vector<std::string> headingLines, DataServer* server,
                 ColumnOrder order, std::uintptr_t traceValue, int orientation);
  // Moves the server on one row; false (and back to the first row) at the end.
  bool nextRow();
  // Prints one row line unless the page is full; true while rows remain.
  bool rowsRemain() const { return m_rowsRemain; }
  void setRowsRemain(bool remain) { m_rowsRemain = remain; }
  void trace(const std::string& text) const;

  DataServer* oListServer = nullptr;
  std::vector<std::string> aHeadingLines;
  FieldList aBrowserOrder;
  std::string cTitle;
  std::string cHeading;
  std::string cFontFace;
  Rgb oNormalColor;
  Rgb oBoldColor;
  int nFontSize = 0;
  std::string cJustification;
  bool lColorObjects = false;
  bool lPrinterReady = false;

 private:
  void setUp(ListWindowRole& listWindow, DataServer* server, ColumnOrder order,
             std::vector<std::string> headingLines, std::string title);
  void applyListFont();
  void setLinePen(bool bold, int color);
  void resetLinePen(bool bold, int color);

  bool m_rowsRemain = false;
};

class NoticeListPrinter final : public BrowserPrinter {
 public:
  NoticeListPrinter(ListWindowRole& listWindow, std::string title = {}, bool separateAdms = false,
                    std::vector<std::string> headingLines = {});
  bool PrinterExpose(int pageNo) override;

 private:
  std::string cLastAdm = "?";
  bool lSeparateAdms = false;
};

class GridPrinter final : public BrowserPrinter {
 public:
  GridPrinter(std::string listName, ListWindowRole& listWindow, std::string title = {},
              std::vector<std::string> headingLines = {}, DataServer* server = nullptr,
              DataBrowser* browser = nullptr, std::uintptr_t traceValue = 0, int orientation = 0);
  bool PrinterExpose(int pageNo) override;

 private:
  DataBrowser* oGridBrowser = nullptr;
  std::string cListName;
};

}  // namespace kx
