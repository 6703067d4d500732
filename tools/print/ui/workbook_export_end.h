#pragma once
// The closing box of the workbook export: what the exporter did, as its exit
// status and its result tell, and, when it ended without saying why
// (killed), as the file it left at the workbook's name tells.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "export_wait.h"
#include "workbook_box_words.h"

namespace kx {

struct WorkbookExportEnd {
  std::string caption;  // of the box
  std::string table;    // the worksheet the export asked for
  std::string path;     // the workbook, as the user knows it
  std::string script;   // the script's path
  std::string scriptIdentity;
  bool insert = false;               // the user answered Insert
  std::filesystem::path atName;      // the workbook's name, reached through its folder held
  FileAtName before;                 // the file there as the exporter started
  std::vector<std::string> changed;  // values the export wrote changed
};

// Shows the box of an exporter that started (`started`) and ended with
// `exitCode` after the wait `waited`, its result read from `resultFile` (and
// removed: removeExportersResult), or of one that could not be started.
void tellWorkbookExportEnd(WorkbookExportEnd end, bool started, std::optional<int> exitCode,
                           const ExporterWait& waited, const std::filesystem::path& resultFile);

}  // namespace kx
