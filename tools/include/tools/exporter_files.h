#pragma once
// The files of a workbook that the spreadsheet exporter writes: the workbook
// "<folder>/<name>.xls" and beside it ".<name>.xls.sheets", which only the
// exporter writes when it makes a workbook: the mark of a workbook it wrote,
// which Overwrite alone replaces (a worksheet it adds to any workbook leaves
// no mark). And the exporter's result beside its script, "<script>.result":
// the worksheets it wrote, what of the list they could not hold or hold
// changed, and why it wrote nothing.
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

// The exporter's argument after the script that makes it replace an
// existing workbook with a new one (Overwrite); without it a worksheet is
// added to the workbook.
inline constexpr const char* kExporterOverwrite = "--overwrite";

inline std::filesystem::path workbookSheetsFile(const std::filesystem::path& book) {
  return book.parent_path() / ("." + book.filename().string() + ".sheets");
}

// What one run of the exporter wrote: its lines are "sheet <name>", one per
// worksheet written, in order, "left <what>", one per value not held
// whole, "changed <what>", one per text written changed, and "error
// <reason>" when it wrote nothing.
struct ExporterResult {
  std::vector<std::string> sheets;
  std::vector<std::string> leftOut;
  std::vector<std::string> changed;
  std::string error;
};

inline std::filesystem::path exporterResultFile(const std::filesystem::path& script) {
  return script.parent_path() / (script.filename().string() + ".result");
}

inline bool writeExporterResult(const std::filesystem::path& file, const ExporterResult& result) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  // One line each, whatever a text holds.
  auto line = [&out](const char* kind, std::string text) {
    for (char& c : text)
      if (c == '\n' || c == '\r') c = ' ';
    out << kind << ' ' << text << "\n";
  };
  for (const std::string& sheet : result.sheets) line("sheet", sheet);
  for (const std::string& left : result.leftOut) line("left", left);
  for (const std::string& changed : result.changed) line("changed", changed);
  if (!result.error.empty()) line("error", result.error);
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
    if (line.rfind("changed ", 0) == 0) result.changed.push_back(line.substr(8));
    if (line.rfind("error ", 0) == 0) result.error = line.substr(6);
  }
  return result;
}

}  // namespace kx
