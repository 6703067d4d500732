// Pellorin, the spreadsheet exporter of the list exports: reads the script
// named by its one argument and writes the worksheet the script names into
// the workbook it names, "<location>/<export>.xls" (Office Open XML content).
//
// A new workbook gets the new worksheet. A workbook this program wrote
// before keeps its worksheets and gets the new one beside them, under a name
// none of them bears: the worksheets are kept beside the workbook in
// ".<workbook name>.sheets", since the writing library cannot read a
// workbook back. A workbook written by anything else is left untouched.
// Rows beyond what one worksheet holds go on in further worksheets of the
// same name with a number; a text longer than a cell holds is cut, and said.
// The worksheets written and what was left out go to "<script>.result".
//
// Exit status: 0 written; 1 usage; 2 the script cannot be read or is not a
// script; 3 the workbook cannot be written; 4 the workbook exists and was not
// written by this program; 5 written, but a part of the list was left out
// (said in the result and on standard error). The reason goes to standard
// error.

#include <filesystem>
#include <fstream>
#include <iostream>

#include "export_script.h"
#include "platform/win/paths.h"
#include "tools/exporter_files.h"
#include "workbook.h"
#include "worksheet_fit.h"

namespace fs = std::filesystem;
using namespace kx::exporter;

namespace {

int fail(int status, const std::string& text) {
  std::cerr << "Pellorin: " << text << "\n";
  return status;
}

bool replaceFile(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  fs::rename(from, to, ec);
  if (ec) fs::remove(from, ec);
  return !ec;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return fail(1, "usage: Pellorin <script file>");
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) return fail(2, std::string("cannot read the script ") + argv[1]);
  Script script;
  try {
    script = readScript(in);
  } catch (const ScriptError& error) {
    return fail(2, std::string(argv[1]) + ": " + error.what());
  }

  const fs::path folder = kx::win::resolvePath(script.location.empty() ? "." : script.location);
  const fs::path book = folder / (script.book + kx::kWorkbookExtension);
  const fs::path kept = kx::workbookSheetsFile(book);
  std::error_code ec;
  std::vector<Sheet> sheets;
  if (fs::exists(book, ec)) {
    std::ifstream keptIn(kept, std::ios::binary);
    if (!keptIn)
      return fail(4, book.string() + " exists and was not written by this exporter; it is left as it is");
    try {
      sheets = readSheets(keptIn);
    } catch (const ScriptError& error) {
      return fail(4, kept.string() + ": " + error.what());
    }
  }
  LaidOut laid = layOut(std::move(script.sheet), sheets);
  kx::ExporterResult result;
  result.leftOut = laid.leftOut;
  for (Sheet& sheet : laid.sheets) {
    result.sheets.push_back(sheet.name);
    sheets.push_back(std::move(sheet));
  }

  // Written beside the workbook first, so that a failure leaves the old one.
  const fs::path temporary = folder / ("." + book.filename().string() + ".writing");
  if (const std::string error = writeWorkbook(temporary.string(), sheets); !error.empty()) {
    fs::remove(temporary, ec);
    return fail(3, error);
  }
  if (!replaceFile(temporary, book)) return fail(3, "cannot replace " + book.string());
  const fs::path keptTemporary = folder / ("." + book.filename().string() + ".sheets.writing");
  {
    std::ofstream out(keptTemporary, std::ios::binary | std::ios::trunc);
    writeSheets(out, sheets);
    if (!out) return fail(3, "cannot write " + keptTemporary.string());
  }
  if (!replaceFile(keptTemporary, kept)) return fail(3, "cannot replace " + kept.string());
  const fs::path resultFile = kx::exporterResultFile(argv[1]);
  if (!kx::writeExporterResult(resultFile, result)) return fail(3, "cannot write " + resultFile.string());
  for (const std::string& left : result.leftOut) std::cerr << "Pellorin: left out: " << left << "\n";
  return result.leftOut.empty() ? 0 : kx::kExporterIncomplete;
}
