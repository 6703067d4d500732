#pragma once
// The files of a workbook that the spreadsheet exporter writes: the workbook
// "<folder>/<name>.xls" and beside it ".<name>.xls.sheets", the worksheets it
// holds, which only the exporter writes: the mark of a workbook it wrote.
// Header only: the exporter program and the list exports both read it.

#include <filesystem>

namespace kx {

// The extension of every workbook the exporter writes, in this case.
inline constexpr const char* kWorkbookExtension = ".xls";

inline std::filesystem::path workbookSheetsFile(const std::filesystem::path& book) {
  return book.parent_path() / ("." + book.filename().string() + ".sheets");
}

}  // namespace kx
