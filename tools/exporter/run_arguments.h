#pragma once
// The exporter's command line: the script alone, and what the list export
// hands over besides in the environment, which another exporter ignores.

#include <filesystem>
#include <optional>
#include <string>

namespace kx::exporter {

// What a run is asked: the script, its one argument, and what the list
// export hands over in the environment (kExporterWorkbookVariable and the
// two identities): whether the workbook's name was free when the user chose
// it, whether the answer is Overwrite, the identity of the workbook the
// answer is about (or none), that of the script the export wrote (or none),
// and that of the workbook's folder as the export held it (or none).
struct RunArguments {
  std::filesystem::path script;
  bool chosenFree = false;
  bool overwrite = false;
  std::string asked;
  std::string scriptIdentity;
  std::string folderIdentity;
};

// The one argument "<script>" and the environment's answers; nothing when
// there is another argument, or the workbook's variable says no answer this
// program knows.
std::optional<RunArguments> runArguments(int argc, char** argv);

}  // namespace kx::exporter
