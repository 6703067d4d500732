#pragma once
// Export of a whole list: into a new table of an Access database (one
// select-into statement on the list's own connection), or into a worksheet
// through the spreadsheet exporter program, which reads a script file.

#include <string>

#include "tools/export_script.h"
#include "tools/list_window.h"
#include "tools/table_formatting.h"

namespace kx {

// True when the table was written. The template is refused as a target, and
// Overwrite refuses a database open in this program (the list's own or one
// another window reads); a new or overwritten database is made beside its
// name and renamed into place only when the export succeeded. In both
// exports a read-only file is neither written into nor replaced, and a link
// at the chosen name is written through to the file it points to.
bool ExportBrowser2Table(ListWindowRole& listWindow, const std::string& listName, const std::string& folder,
                         const FieldList& extraColumns);

// Writes "<table name>.pqm" into the folder (the name kept in it) and runs
// the exporter on it with full paths. The workbook is "<name>.xls"; Insert
// adds a worksheet to it, Overwrite replaces only a workbook the exporter
// made, and the workbook stays whole under its name until the new one
// replaces it. The box names the worksheets the exporter wrote; an export
// that left a part of the list out is told as incomplete, with what was left
// out, one that wrote values changed says which, and a failure gives the
// exporter's reason.
void ExportBrowser2XL(ListWindowRole& listWindow, const std::string& listName, const std::string& folder);

}  // namespace kx
