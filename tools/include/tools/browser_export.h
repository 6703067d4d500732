#pragma once
// Export of a whole list: into a new table of an Access database (one
// select-into statement on the list's own connection), or into a worksheet
// through the spreadsheet exporter program, which reads a script file.

#include <string>

#include "tools/export_script.h"
#include "tools/list_window.h"
#include "tools/table_formatting.h"

namespace kx {

// True when the table was written.
bool ExportBrowser2Table(ListWindowRole& listWindow, const std::string& listName, const std::string& folder,
                         const FieldList& extraColumns);

// Writes "<table name>.pqm" into the folder and runs the exporter on it.
void ExportBrowser2XL(ListWindowRole& listWindow, const std::string& listName, const std::string& folder);

}  // namespace kx
