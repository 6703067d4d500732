/*
 * Appends a run's lines, with control characters escaped, to the conversion log that TransferLog
 * places for the target; when that log cannot be opened they go to the fallback stream instead.
 * plugConversionLog installs this as the services' writeLog hook.
 */
#include "convert/conversion_log.h"

#include "convert/services.h"
#include "platform/sql/odbc.h"
#include "transfer_v7/transfer_log.h"

namespace kx {

void appendToConversionLog(const std::string& targetPath, const std::vector<std::string>& lines,
                           std::ostream& fallback) {
  TransferLog log;
  const std::string path = TransferLog::pathFor(targetPath);
  if (!log.open(path, targetPath)) {
    // The refusal text is added only when TransferLog gives one.
    fallback << "kestrin: the conversion log " << sql::escapeControls(path) << " cannot be written"
             << (log.refusal().empty() ? std::string() : ": " + log.refusal()) << "; its lines follow\n";
    for (const auto& line : lines) fallback << sql::escapeControls(line) << "\n";
    fallback.flush();
    return;
  }
  for (const auto& line : lines) log.writeLine(sql::escapeControls(line));
}

void plugConversionLog(KestrinServices& services, std::ostream& fallback) {
  // The fallback stream is captured by reference, so it must outlive the services' hook.
  services.writeLog = [&fallback](const std::string& target, const std::vector<std::string>& lines) {
    appendToConversionLog(target, lines, fallback);
  };
}

}  // namespace kx
