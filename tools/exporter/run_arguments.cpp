/*
 * Builds a RunArguments from the single command-line argument and three environment variables. The
 * workbook variable holds an answer word, optionally followed by a blank and the identity that
 * answer is about. Nothing is returned when the argument count is wrong or the answer is unknown.
 */
#include "run_arguments.h"

#include <cstdlib>

#include "tools/exporter_files.h"

namespace kx::exporter {

namespace {

// The variable's value, empty when it is not set.
std::string environmentValue(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : std::string();
}

}  // namespace

std::optional<RunArguments> runArguments(int argc, char** argv) {
  if (argc != 2) return std::nullopt;
  RunArguments arguments;
  arguments.script = argv[1];
  arguments.scriptIdentity = environmentValue(kExporterScriptVariable);
  arguments.folderIdentity = environmentValue(kExporterFolderVariable);
  const std::string workbook = environmentValue(kExporterWorkbookVariable);
  const std::size_t blank = workbook.find(' ');
  const std::string answer = workbook.substr(0, blank);
  // For "<answer> <identity>", asked is everything after the first blank; with no blank, asked is
  // empty.
  arguments.asked = blank == std::string::npos ? std::string() : workbook.substr(blank + 1);
  arguments.chosenFree = answer == kExporterNew;
  arguments.overwrite = answer == kExporterOverwrite;
  // An unset variable is accepted. Otherwise the answer must be kExporterInsert,
  // kExporterOverwrite, or kExporterNew with no identity after it.
  if (!workbook.empty() && answer != kExporterInsert && !arguments.overwrite &&
      !(arguments.chosenFree && arguments.asked.empty()))
    return std::nullopt;
  return arguments;
}

}  // namespace kx::exporter
