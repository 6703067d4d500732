#pragma once
// Writes worksheets into a workbook file (Office Open XML, through
// libxlsxwriter): a header row of column names, then one row per record;
// whole numbers and numbers as numbers, text as text, empty values blank.

#include <string>
#include <vector>

#include "export_script.h"

namespace kx::exporter {

// Whether a value is written as a number: a text that is wholly a finite
// number, in a column of whole numbers or numbers, that a number cell holds
// exactly; its value. A whole number of more digits than a number cell keeps
// exactly (beyond 2^53) is written as the text it is.
bool cellNumber(const Column& column, const std::string& text, double& value);

// One line in `changed` for each value of a number column written as text
// because a number cell would not keep all its digits (rows counted from 1
// below the header).
void noteNumbersWrittenAsText(const Sheet& sheet, std::vector<std::string>& changed);

// Writes the workbook at path with the sheets in order; an error text, or
// empty when it was written (errno then the system's error of the write,
// where there was one).
std::string writeWorkbook(const std::string& path, const std::vector<Sheet>& sheets);

}  // namespace kx::exporter
