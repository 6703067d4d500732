#pragma once
// What the workbook export's closing box says of what the exporter wrote:
// the worksheets by the names the exporter gave them, a part of the list
// they do not hold, and the values written changed.

#include <string>
#include <vector>

#include "tools/exporter_files.h"

namespace kx {

// The worksheets written, into a workbook added to (`insert`) or made.
std::string worksheetsWritten(bool insert, const std::vector<std::string>& sheets, const std::string& path);

// A part of the list the worksheets do not hold.
std::string incompleteText(const ExporterResult& result);

// The values written changed.
std::string changedText(const std::vector<std::string>& changed);

}  // namespace kx
