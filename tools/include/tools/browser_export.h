#pragma once
// Export of a whole list: into a new table of an Access database (one
// select-into statement on the list's own connection), or into a worksheet
// through the spreadsheet exporter program, which reads a script file.

#include <QDateTime>
#include <string>

#include "tools/list_window.h"
#include "tools/table_formatting.h"

namespace kx {

// The query with its select list following the browser's visible columns in
// their order, extra columns first. The query comes in lower case.
std::string AdjustSQL2Browser(const std::string& query, const DataBrowser& browser,
                              const FieldList& extraColumns);

// The list name without points and blanks, "_", yyyymmdd, "_", hhmmss.
std::string exportTableName(const std::string& listName, const QDateTime& when);

// True when the table was written.
bool ExportBrowser2Table(ListWindowRole& listWindow, const std::string& listName, const std::string& folder,
                         const FieldList& extraColumns);

// Writes "<table name>.pqm" into the folder and runs the exporter on it.
void ExportBrowser2XL(ListWindowRole& listWindow, const std::string& listName, const std::string& folder);

// The type suffix of a script's column line for an ODBC SQL type and length.
std::string exporterTypeSuffix(int odbcType, int length);

}  // namespace kx
