#pragma once
// The script a run reads: opened once, and read through that handle alone.
// The list export hands over, after the script's name, the identity of the
// script it wrote (kExporterScriptIdentity): the file at the name is then
// run only when it is that very file, a plain file of this user's own with
// no other name; a link, or a file another user of the folder put at the
// name since, is refused. A script named by hand, without an identity, is
// the file the name reaches as it is opened.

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

// Reads the whole script into `text`, through one handle; an error text
// that names the reason (the file read is not the script the export wrote,
// or cannot be read), or empty.
std::string readScriptFile(const std::filesystem::path& script, const std::string& identity,
                           std::string& text);

}  // namespace kx::exporter
