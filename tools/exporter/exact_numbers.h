#pragma once
// The number cells of a workbook that libxlsxwriter wrote, made exact: the
// library writes a number with 16 significant digits, which does not keep
// every double (0.30000000000000004 would read 0.3, and the largest double
// 1.797693134862316E+308, beyond it, infinity). Each cell whose value that
// form does not keep gets the shortest text that reads back as the same
// double, as an added worksheet's cells have.

#include <string>
#include <vector>

#include "export_script.h"

namespace kx::exporter {

// Rewrites, in the workbook at path (the sheets written in order, one
// worksheet part each), the value of every number cell that 16 significant
// digits do not keep. An error text, or empty.
std::string keepNumbersExact(const std::string& path, const std::vector<Sheet>& sheets);

}  // namespace kx::exporter
