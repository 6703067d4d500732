#pragma once
// Records of the list export formats, built from the current row of a data
// server or a data browser. None of them writes a file or moves the row
// pointer: the caller writes each record and moves on.

#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "tools/data_server.h"
#include "tools/table_formatting.h"

namespace kx {

// The browser's column names, left to right as the user sees them.
void BrowserOrder2Array(const DataBrowser& browser, FieldList& fields);

// Delimited: names (upper case) or trimmed values joined with the delimiter.
std::string FormatCSVHeader(const FieldList& fields, std::string_view delimiter);
std::string FormatAsCSV(const RowSource& source, const FieldList& fields, std::string_view delimiter);

// Fixed width: one text per field, its width chosen by the field's name.
std::string FormatAsSDF(const RowSource& source, const FieldList& fields);

// HTML: the header row (without its closing tag) and one table row.
// A heading is a name (shown in upper case) or another text.
struct HtmlHeading {
  std::string text;
  bool symbol = false;
};
std::string FormatHTMLHeader(const std::vector<HtmlHeading>& headings);
// Mode 1 colours red every cell of a row whose sever_code is "F".
std::string FormatAsHTML(const RowSource& source, const FieldList& fields, int mode);

// Spreadsheet feed: one trimmed value per line, each line ending CR LF.
std::string FormatAsXL(const RowSource& source, const FieldList& fields);

}  // namespace kx
