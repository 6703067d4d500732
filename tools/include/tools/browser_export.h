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
// name and renamed into place only when the export succeeded. The export
// holds the database's lock (as the spreadsheet exporter holds a
// workbook's) from before it looks at the name until its table is in: a
// database that another export made at a free name, or wrote since the user
// agreed to replace it, is added to. In both exports a read-only file is
// neither written into nor replaced, a link at the chosen name is written
// through to the file it points to, and a file that another program put at
// the name while the question about it was asked (or changed, for
// Overwrite) is not written: the box says so. While an export of a list
// window runs, a second export of that window is held off with a box.
bool ExportBrowser2Table(ListWindowRole& listWindow, const std::string& listName, const std::string& folder,
                         const FieldList& extraColumns);

// Writes "<table name>.pqm" into the folder (the name kept in it) and runs
// the exporter on it with full paths. The workbook is "<name>.xls"; Insert
// adds a worksheet to it, Overwrite replaces only a workbook the exporter
// made, and the workbook stays whole under its name until the new one
// replaces it. The box names the worksheets the exporter wrote; an export
// that left a part of the list out is told as incomplete, with what was left
// out, one that wrote values changed says which, and a failure gives the
// exporter's reason. The windows answer while the exporter runs; a cancelled
// export says whether the exporter wrote nothing or had already put the
// workbook in place.
void ExportBrowser2XL(ListWindowRole& listWindow, const std::string& listName, const std::string& folder);

}  // namespace kx
