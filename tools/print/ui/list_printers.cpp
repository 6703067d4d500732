/*
 * Prints database lists on a printer device chosen from the LastPrintInfo INI settings.
 * ListPrinterDevice is a base of BrowserPrinter that is constructed before ReportPrinter. It picks
 * and validates the device, sets the orientation and reads the break character, and ReportPrinter
 * is then built on chosenDevice. BrowserPrinter reads the font, justification, margin and column
 * order, then rewinds the data server. Its SetUpHeaders prints the page heading, footers and
 * column header. NoticeListPrinter and GridPrinter each print a page per PrinterExpose call and
 * return whether rows remain, and nextRow rewinds the server when the list ends.
 */
#include "tools/list_printers.h"

#include <QDateTime>
#include <QLocale>
#include <QPrinter>
#include <cctype>
#include <cstdio>

#include "common/ini_file_spec.h"
#include "common/prompt.h"
#include "common/wait_window.h"
#include "text_helpers.h"
#include "tools/export_script.h"
#include "tools/list_export.h"
#include "tools/list_font.h"
#include "tools/qt_print_device.h"

namespace kx {

namespace {

const char* const kDefaultJob = "BrowseLst";
const char* const kDefaultTitle = "KX Telvaris Satellite/Earth Station List";
const char* const kTraceTitle = "Browser Printer INIT";

// Formats a value as upper-case hexadecimal for the debug trace; for example, 255 gives "FF".
std::string hex(std::uintptr_t value) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%lX", static_cast<unsigned long>(value));
  return buf;
}

// True only for a non-empty string of ASCII digits, so a sign, space or decimal point makes the
// setting a literal character.
bool isNumber(const std::string& s) {
  if (s.empty()) return false;
  for (char c : s)
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

std::string repeat(const std::string& s, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out += s;
  return out;
}

// Gives a null parent to the wait window when the owner is missing or is not a QWidget.
QWidget* asWidget(Owner* owner) { return owner ? dynamic_cast<QWidget*>(owner) : nullptr; }

}  // namespace

// Parses "r,g,b" by commas. For example, "128,64,0" has commas at 3 and 6, giving green "64" and
// blue "0". A value with no comma is a colour number passed to colorFromNumber.
Rgb colorFromSetting(const std::string& value) {
  const auto first = value.find(',');
  if (first == std::string::npos) return colorFromNumber(leadingNumber(value));
  const auto second = value.find(',', first + 1);
  const std::string green =
      value.substr(first + 1, second == std::string::npos ? std::string::npos : second - first - 1);
  const std::string blue = second == std::string::npos ? std::string() : value.substr(second + 1);
  return {leadingNumber(value.substr(0, first)), leadingNumber(green), leadingNumber(blue)};
}

detail::ListPrinterDevice::ListPrinterDevice(std::unique_ptr<WaitWindow> wait, const std::string& jobName,
                                             ListWindowRole& listWindow, std::uintptr_t traceValue,
                                             int orientation)
    : waitWindow(std::move(wait)) {
  Owner* shell = listWindow.owner();
  // Trace boxes appear only when the shell answers DebugTurnedOnRole and reports debugging on.
  auto* debugRole = answers<DebugTurnedOnRole>(shell);
  debug = debugRole && debugRole->DebugTurnedOn();
  auto traceBox = [this](const std::string& text) {
    if (debug) infoBox(kTraceTitle, text);
  };
  traceBox("Request From: " + jobName + " and window [" + listWindow.Caption() +
           "].  Preparing to Instantiate printing device: " + hex(traceValue));

  const std::string ini = GetININame();
  breakChar = trim(GetQuickProfileString(ini, "Defaults", "BreakChar"));
  // A numeric BreakChar is a character code. At most four digits reach stoi, and the result is
  // masked to one byte; for example, "300" gives 300 & 0xFF = 44. Any other non-empty value keeps
  // only its first byte.
  if (isNumber(breakChar))
    // The code is a Windows code-page character.
    breakChar = windows1252ToUtf8(static_cast<unsigned char>(std::stoi(breakChar.substr(0, 4)) & 0xFF));
  else if (!breakChar.empty())
    breakChar = breakChar.substr(0, 1);
  traceBox("Preparing TO Instantiate ReportPrinter super...");

  const std::string printerName = trim(GetQuickProfileString(ini, "LastPrintInfo", "DefaultPrinter"));
  // With no printer named in the INI, the shell's own print device comes first, then a device
  // built on the shell's QPrinter, then QtPrintDevice::named("").
  if (printerName.empty()) {
    if (auto* own = answers<ShellPrintDeviceRole>(shell)) chosenDevice = own->ShellPrintDevice();
    if (!chosenDevice) {
      auto* role = answers<ShellPrinterRole>(shell);
      QPrinter* shellPrinter = role ? role->ShellPrinter() : nullptr;
      owned = shellPrinter ? std::make_unique<QtPrintDevice>(*shellPrinter) : QtPrintDevice::named("");
      chosenDevice = owned.get();
    }
  } else {
    owned = QtPrintDevice::named(printerName);
    chosenDevice = owned.get();
  }
  valid = chosenDevice->isValid();
  // On an invalid device the orientation is not set. BrowserPrinter then sees valid false, leaves
  // lPrinterReady false and skips setUp.
  if (!valid) {
    warningBox(
        "Print Request Problem",
        "The following printer is not valid: " + (printerName.empty() ? chosenDevice->name() : printerName) +
            "\n\nPlease select a valid printer using the 'Print Setup' option of "
            "the 'File' menu.");
    return;
  }
  // Orientation 0 means the caller left it to the INI: "L" becomes 2, "P" becomes 1, and anything
  // else stays 0.
  if (orientation == 0) {
    const std::string o = upper(GetQuickProfileString(ini, "LastPrintInfo", "Orientation").substr(0, 1));
    orientation = o == "L" ? 2 : o == "P" ? 1 : 0;
  }
  chosenDevice->setOrientation(orientation);
}

detail::ListPrinterDevice::~ListPrinterDevice() = default;

BrowserPrinter::BrowserPrinter(std::string jobName, ListWindowRole& listWindow, std::string title,
                               std::vector<std::string> headingLines, DataServer* server, ColumnOrder order,
                               std::uintptr_t traceValue, int orientation)
    : BrowserPrinter(nullptr, std::move(jobName), listWindow, std::move(title), std::move(headingLines),
                     server, std::move(order), traceValue, orientation) {}

// The job defaults to BrowseLst. ReportPrinter receives *chosenDevice, which the ListPrinterDevice
// base has set by then even when the device is invalid.
BrowserPrinter::BrowserPrinter(std::unique_ptr<WaitWindow> wait, std::string jobName,
                               ListWindowRole& listWindow, std::string title,
                               std::vector<std::string> headingLines, DataServer* server, ColumnOrder order,
                               std::uintptr_t traceValue, int orientation)
    : detail::ListPrinterDevice(std::move(wait), jobName.empty() ? kDefaultJob : jobName, listWindow,
                                traceValue, orientation),
      ReportPrinter(jobName.empty() ? kDefaultJob : jobName, *chosenDevice) {
  BreakChar = breakChar;
  if (!valid) return;
  lPrinterReady = true;
  setUp(listWindow, server, std::move(order), std::move(headingLines), title.empty() ? kDefaultTitle : title);
}

BrowserPrinter::~BrowserPrinter() {
  // Destroy resets the wait window, so a printer already destroyed explicitly is not destroyed a
  // second time here.
  if (detail::ListPrinterDevice::waitWindow) BrowserPrinter::Destroy();
}

void BrowserPrinter::trace(const std::string& text) const {
  if (debug) infoBox(kTraceTitle, text);
}

// Order matters: the font is applied before anything measures lines. lColorObjects is reset here,
// so SetColorObjects has effect only when called after construction.
void BrowserPrinter::setUp(ListWindowRole& listWindow, DataServer* server, ColumnOrder order,
                           std::vector<std::string> headingLines, std::string title) {
  trace("Alles geht gut...  Setting font business...");
  applyListFont();
  const std::string ini = GetININame();
  lColorObjects = false;
  cJustification = upper(GetQuickProfileString(ini, "LastPrintInfo", "Justification", "C"));
  IndentCount = GetQuickProfileInt(ini, "LastPrintInfo", "Margin", 0);
  SetLeftMargin(0.5);
  SetRightMargin(0.5);
  SetTopMargin(0.25);
  SetBottomMargin(0.25);
  LineHeightMethod(true);
  trace("Getting ready to set up browser and browser array...");
  oListServer = server ? server : listWindow.Server();
  aHeadingLines = std::move(headingLines);
  // A FieldList is used as given. Otherwise the DataBrowser in order is used, or the list window's
  // browser when that is null. With no browser at all, aBrowserOrder stays empty.
  if (auto* fields = std::get_if<FieldList>(&order)) {
    aBrowserOrder = *fields;
  } else {
    DataBrowser* browser =
        std::holds_alternative<DataBrowser*>(order) ? std::get<DataBrowser*>(order) : nullptr;
    if (!browser) browser = listWindow.Browser();
    // The lister's hidden filler column is no column of the list.
    if (browser) aBrowserOrder = exportColumns(*browser);
  }
  cTitle = std::move(title);
  trace("Browser order and browser array has been set up.  Array size: " +
        std::to_string(aBrowserOrder.size()));
  // Starts at the first row, so rowsRemain is false for an empty list and PrinterExpose prints no
  // rows.
  if (oListServer) {
    oListServer->GoTop();
    setRowsRemain(!oListServer->Eof());
  }
}

void BrowserPrinter::applyListFont() {
  const ListFont listFont =
      readListFont(GetQuickProfileString(GetININame(), "LastPrintInfo", "ListFont", "Courier New, 10"));
  const std::string& face = listFont.face;
  const int size = listFont.pointSize;
  PrintFont font;
  font.face = face;
  // The division is integer, so nLogPixelsY 600 gives 8 and a 10 point font gets height -80. At
  // 300 it gives 4, and the height becomes -40.
  font.height = -(size * (nLogPixelsY / 72));
  FontColor = 0;
  // Only a bold choice clears normal and light; otherwise the PrintFont defaults stay.
  if (listFont.bold) {
    font.bold = true;
    font.normal = false;
    font.light = false;
  }
  font.italic = listFont.italic;
  font.pitchFixed = true;
  font.pitchVariable = false;
  device().setFont(font);
  SetFontHeight();
  cFontFace = face;
  nFontSize = size;
}

bool BrowserPrinter::IsValid() const { return lPrinterReady && ReportPrinter::IsValid(); }

// Ends and drops the wait window before releasing the printer. ReportPrinter::Destroy runs only
// when construction found a valid printer.
void BrowserPrinter::Destroy() {
  oListServer = nullptr;
  if (auto& wait = detail::ListPrinterDevice::waitWindow) {
    wait->EndDialog();
    wait.reset();
  }
  if (lPrinterReady) ReportPrinter::Destroy();
}

// The justification's first letter picks the mode. R and L indent by IndentCount blanks, C uses no
// indent, and any other value becomes the indent itself. An empty string therefore prints
// everything flush left.
void BrowserPrinter::SetUpHeaders(int pageNo, std::optional<std::string> justification) {
  const std::string just = justification ? *justification : cJustification;
  const char mode =
      just.empty() ? '\0' : static_cast<char>(std::toupper(static_cast<unsigned char>(just[0])));
  std::string indent;
  if (mode == 'R' || mode == 'L')
    indent = blanks(IndentCount);
  else if (mode != 'C')
    indent = just;
  // The heading is set on page 1 and kept in cHeading for the later pages.
  if (pageNo == 1) cHeading = "KX Orvantis Query List";

  ClearTabs();
  SetFont(0, 14.0, "Arial");
  Home();
  PrintCenter(cHeading, 4.25);
  SetFont(0, 12.0, "Arial");
  PrintLine();
  PrintLine();
  PrintLine(cTitle);
  SetFont(0, 8.0, "Arial");
  PrintLine();

  // The footers are printed between PushPos and PopPos so the header lines continue where the
  // title left off.
  PushPos();
  PrintFooter("Page " + std::to_string(pageNo), 3);
  const QDateTime now = QDateTime::currentDateTime();
  const QLocale english(QLocale::English);
  PrintFooter(std::to_string(now.date().day()) + " " + english.monthName(now.date().month()).toStdString() +
                  " " + std::to_string(now.date().year()) + "   @ " +
                  now.time().toString("hh:mm:ss").toStdString(),
              2);
  PopPos();

  SetFont(0, static_cast<double>(nFontSize), cFontFace);

  // Heading lines print on the first page only. Each "--" in them becomes two break characters
  // when BreakChar is set.
  if (pageNo == 1) {
    for (const std::string& line : aHeadingLines)
      PrintLine(indent + (BreakChar.empty() ? line : replaceAll(line, "--", BreakChar + BreakChar)));
  }
  // The underline from FormatPrintHeader sets the width. A rule of that many break characters (or
  // "-") goes above the column header, and the underline goes below it with its dashes replaced by
  // BreakChar.
  const std::string underline = FormatPrintHeader(aBrowserOrder, true);
  const std::string lines[] = {
      repeat(BreakChar.empty() ? "-" : BreakChar, underline.size()),
      FormatPrintHeader(aBrowserOrder, false),
      BreakChar.empty() ? underline : replaceAll(underline, "-", BreakChar),
  };
  for (const std::string& line : lines) {
    if (mode == 'C')
      PrintLineCentered(line);
    else if (mode == 'R')
      PrintLine(line + indent);
    else
      PrintLine(indent + line);
  }
}

// With colour objects on, bold lines use oBoldColor and other lines the initial pen. Otherwise
// only a colour number above 0 changes the pen.
void BrowserPrinter::setLinePen(bool bold, int color) {
  if (lColorObjects) {
    if (bold) {
      Bold(true);
      SetPen(oBoldColor, kPenStyleSolid, 1);
    } else {
      Bold(false);
      device().setPen(oInitialPen);
    }
  } else {
    if (bold) Bold(true);
    if (color > 0) SetPen(colorFromNumber(color), kPenStyleSolid, 1);
  }
}

// Undoes setLinePen, restoring oInitialPen whenever setLinePen may have changed the pen.
void BrowserPrinter::resetLinePen(bool bold, int color) {
  if (bold) Bold(false);
  if (lColorObjects || color > 0) device().setPen(oInitialPen);
}

BrowserPrinter& BrowserPrinter::PrintLineCentered(const std::string& text, bool bold, int color) {
  setLinePen(bold, color);
  PrintCenter(text);
  CRLF();
  resetLinePen(bold, color);
  return *this;
}

// Uses cJustification when no position is given. Only a leading 'L' or 'R' indents; any other
// value is centred.
BrowserPrinter& BrowserPrinter::PrintLinePositioned(std::optional<std::string> position,
                                                    const std::string& text, bool bold, int color) {
  const std::string where = position ? *position : cJustification;
  setLinePen(bold, color);
  const std::string indent = blanks(IndentCount);
  if (!where.empty() && where[0] == 'L') {
    PrintLine(indent + text);
  } else if (!where.empty() && where[0] == 'R') {
    PrintLine(text + indent);
  } else {
    PrintCenter(text);
    CRLF();
  }
  if (bold) Italic(false);
  resetLinePen(bold, color);
  return *this;
}

// Reads NormalColor (default "0") and BoldColor (default "4") in the forms colorFromSetting
// accepts. From here on, setLinePen uses these colours in place of colour numbers.
BrowserPrinter& BrowserPrinter::SetColorObjects() {
  const std::string ini = GetININame();
  oNormalColor = colorFromSetting(trim(GetQuickProfileString(ini, "LastPrintInfo", "NormalColor", "0")));
  oBoldColor = colorFromSetting(trim(GetQuickProfileString(ini, "LastPrintInfo", "BoldColor", "4")));
  lColorObjects = true;
  oInitialPen = PrintPen{oNormalColor, kPenStyleSolid, 1};
  device().setPen(oInitialPen);
  return *this;
}

// Compares lengths in bytes. On a tie the earlier candidate wins: the prefixed column underline,
// then the title, then the heading lines in order.
std::string BrowserPrinter::FindLongestLine(const std::string& prefix) const {
  std::string longest = prefix + FormatPrintHeader(aBrowserOrder, true);
  if (cTitle.size() > longest.size()) longest = cTitle;
  for (const std::string& line : aHeadingLines)
    if (line.size() > longest.size()) longest = line;
  return longest;
}

// Returns true when Fetch, or failing that Skip, succeeds. Otherwise it rewinds the server to its
// top and reports the list ended.
bool BrowserPrinter::nextRow() {
  if (oListServer->Fetch() || oListServer->Skip()) return true;
  oListServer->GoTop();
  return false;
}

// Passes no server, so setUp takes the list window's server. Trace value 0 and orientation 0 leave
// orientation to the INI.
NoticeListPrinter::NoticeListPrinter(ListWindowRole& listWindow, std::string title, bool separateAdms,
                                     std::vector<std::string> headingLines)
    : BrowserPrinter(
          std::make_unique<WaitWindow>(asWidget(listWindow.owner()), "Printing Network List...", false),
          "NtwkList", listWindow, std::move(title), std::move(headingLines), nullptr, {}, 0, 0),
      lSeparateAdms(separateAdms) {}

bool NoticeListPrinter::PrinterExpose(int pageNo) {
  if (WaitWindow* wait = waitWindow())
    wait->ResetMessage("Printing Network List  (page " + std::to_string(pageNo) + ")...", false);
  // The empty justification prints the header lines flush left with no indent.
  SetUpHeaders(pageNo, std::string());
  int printed = 0;
  // A page takes at least one row, so that a list always comes to its end.
  while (rowsRemain() && oListServer && (LinesLeft() > 1 || printed == 0)) {
    const FieldValue adm = oListServer->FieldGet("ADM");
    const std::string admText = adm.isNil() ? std::string() : adm.asString();
    // Prints a blank line before each row whose ADM differs from the previous row's; a nil ADM
    // counts as empty text.
    if (lSeparateAdms && admText != cLastAdm) {
      cLastAdm = admText;
      PrintLine();
    }
    PrintLine(FormatKXField4Print(oListServer, aBrowserOrder));
    ++printed;
    setRowsRemain(nextRow());
  }
  // True tells the caller another page is needed.
  return rowsRemain();
}

// An empty list name becomes "Query". The job name drops its spaces, so "Earth Station" becomes
// job "EarthStation". A null browser falls back to the list window's browser, both for the column
// order and for oGridBrowser.
GridPrinter::GridPrinter(std::string listName, ListWindowRole& listWindow, std::string title,
                         std::vector<std::string> headingLines, DataServer* server, DataBrowser* browser,
                         std::uintptr_t traceValue, int orientation)
    : BrowserPrinter(std::make_unique<WaitWindow>(
                         asWidget(listWindow.owner()),
                         "Printing " + (listName.empty() ? "Query" : listName) + " List...", false),
                     replaceAll(listName.empty() ? "Query" : listName, " ", ""), listWindow, std::move(title),
                     std::move(headingLines), server,
                     browser ? ColumnOrder(browser) : ColumnOrder(listWindow.Browser()), traceValue,
                     orientation),
      oGridBrowser(browser ? browser : listWindow.Browser()),
      cListName(listName.empty() ? "Query" : std::move(listName)) {}

bool GridPrinter::PrinterExpose(int pageNo) {
  if (WaitWindow* wait = waitWindow())
    wait->ResetMessage("Printing " + cListName + " List  (page " + std::to_string(pageNo) + ")...", false);
  // "CENTER" starts with C, so the header lines are centred with no indent, matching the centred
  // rows below.
  SetUpHeaders(pageNo, std::string("CENTER"));
  int printed = 0;
  // At least one row is printed per page, even when only one line is left, so printing always
  // advances. Otherwise the last line on each page is left unused.
  while (rowsRemain() && oListServer && (LinesLeft() > 1 || printed == 0)) {
    PrintLineCentered(FormatKXField4Print(oListServer, aBrowserOrder));
    ++printed;
    setRowsRemain(nextRow());
  }
  return rowsRemain();
}

}  // namespace kx
