#pragma once
// Writes worksheets into a workbook file (Office Open XML, through
// libxlsxwriter): a header row of column names, then one row per record;
// whole numbers and numbers as numbers, text as text, empty values blank.

#include <string>
#include <vector>

#include "export_script.h"

namespace kx::exporter {

// Whether a value is written as a number: a text that is wholly a finite
// number, in a column of whole numbers or numbers; its value.
bool cellNumber(const Column& column, const std::string& text, double& value);

// Writes the workbook at path with the sheets in order; an error text, or
// empty when it was written.
std::string writeWorkbook(const std::string& path, const std::vector<Sheet>& sheets);

}  // namespace kx::exporter
