#pragma once
// The files of a workbook that the spreadsheet exporter writes: the workbook
// "<folder>/<name>.xls" and beside it ".<name>.xls.sheets", the worksheets it
// holds, which only the exporter writes: the mark of a workbook it wrote.
// And the exporter's result beside its script, "<script>.result": the
// worksheets it wrote and what of the list they could not hold.
// Header only: the exporter program and the list exports both read it.

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace kx {

// The extension of every workbook the exporter writes, in this case.
inline constexpr const char* kWorkbookExtension = ".xls";

// The exporter's exit status when it wrote the workbook but left out a part
// of the list (said in its result).
inline constexpr int kExporterIncomplete = 5;

inline std::filesystem::path workbookSheetsFile(const std::filesystem::path& book) {
  return book.parent_path() / ("." + book.filename().string() + ".sheets");
}

// What one run of the exporter wrote: its lines are "sheet <name>", one per
// worksheet written, in order, and "left <what>", one per value not held
// whole.
struct ExporterResult {
  std::vector<std::string> sheets;
  std::vector<std::string> leftOut;
};

inline std::filesystem::path exporterResultFile(const std::filesystem::path& script) {
  return script.parent_path() / (script.filename().string() + ".result");
}

inline bool writeExporterResult(const std::filesystem::path& file, const ExporterResult& result) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  for (const std::string& sheet : result.sheets) out << "sheet " << sheet << "\n";
  for (const std::string& left : result.leftOut) out << "left " << left << "\n";
  out.close();
  return static_cast<bool>(out);
}

// The result an exporter left, or nothing (an exporter that writes none).
inline ExporterResult readExporterResult(const std::filesystem::path& file) {
  ExporterResult result;
  std::ifstream in(file, std::ios::binary);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.rfind("sheet ", 0) == 0) result.sheets.push_back(line.substr(6));
    if (line.rfind("left ", 0) == 0) result.leftOut.push_back(line.substr(5));
  }
  return result;
}

}  // namespace kx
