#pragma once
// The window-free part of list exports: the select-into statement's query,
// the new table's name and the exporter's script (column lines with their
// types, one value a line, the command block).

#include <QDateTime>
#include <ostream>
#include <string>
#include <vector>

#include "tools/data_server.h"
#include "tools/table_formatting.h"

namespace kx {

// The position of the FROM keyword of the outer query: a whole word outside
// quotes, brackets and parentheses; npos when there is none.
std::size_t outerFrom(const std::string& query);

// The query in lower case, but for its quoted texts ('...', "...") and
// bracketed names ([...]), which keep their case: the words are matched in
// lower case, while a text compared or shown and a name keep what they say.
std::string lowerOutsideQuotes(std::string query);

// The browser's columns in their visible order, without the lister's hidden
// filler column (DUMMY): the columns a list prints and exports.
FieldList exportColumns(const DataBrowser& browser);

// The query with its select list following the browser's visible columns in
// their order, extra columns first. The query comes in lower case outside
// its quoted texts and bracketed names (lowerOutsideQuotes).
std::string AdjustSQL2Browser(const std::string& query, const DataBrowser& browser,
                              const FieldList& extraColumns);

// A query rewritten to follow a browser, and the columns it cannot give.
struct BrowserQuery {
  std::string query;
  FieldList missing;  // the columns, as named, that no item of the select list gives
};

// AdjustSQL2Browser that also ties the columns to the items by position:
// `resultColumns` are the names of the columns the query gives, in its order
// (DataServer::ResultColumns), so that a column the database names by its
// own text of an expression (ucase(adm), ntc_id*2) takes the item it came
// from. The columns that no item gives are named in `missing`, and left out
// of the query.
BrowserQuery selectForBrowser(const std::string& query, const DataBrowser& browser,
                              const FieldList& extraColumns, const FieldList& resultColumns);

// The list name without points and blanks, "_", yyyymmdd, "_", hhmmss.
std::string exportTableName(const std::string& listName, const QDateTime& when);

// The type suffix of a script's column line for an ODBC SQL type and length.
std::string exporterTypeSuffix(int odbcType, int length);

// The name of a file made from an export table name: one that stays in its
// folder, whatever the list was named ("/", "\\" and control characters
// become "_").
std::string exportFileName(const std::string& table);

// Writes the exporter's script for the server's rows (from the first; the
// server is left on its first row): the columns with their types, the
// values, and the command that saves worksheet `table` into `workbookPath`.
// A value is one line: its line breaks are written as blanks. The values
// so changed, one line each ("row <n>, column <name>: ...").
std::vector<std::string> WriteExporterScript(std::ostream& script, DataServer& server,
                                             const FieldList& columns, const std::string& workbookPath,
                                             const std::string& table);

}  // namespace kx
