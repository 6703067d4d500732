#pragma once
// The script a run reads: opened once, and read through that handle alone.
// The list export hands over, in the environment, the identity of the
// script it wrote (kExporterScriptVariable): the file at the name is then
// run only when it is that very file, a plain file of this user's own with
// no other name; a link, or a file another user of the folder put at the
// name since, is refused. A script named by hand, without an identity, is
// the file the name reaches as it is opened.

#include <filesystem>
#include <string>

namespace kx::exporter {

// Reads the whole script into `text`, through one handle; an error text
// that names the reason (the file read is not the script the export wrote,
// or cannot be read), or empty.
std::string readScriptFile(const std::filesystem::path& script, const std::string& identity,
                           std::string& text);

}  // namespace kx::exporter
