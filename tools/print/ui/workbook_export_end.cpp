#include "workbook_export_end.h"

#include "common/prompt.h"
#include "export_own_files.h"
#include "platform/win/sound.h"
#include "tools/exporter_files.h"
#include "workbook_box_words.h"

namespace kx {

void tellWorkbookExportEnd(WorkbookExportEnd end, bool started, std::optional<int> status,
                           const ExporterWait& waited, const std::filesystem::path& resultFile) {
  const std::string& caption = end.caption;
  const std::string& path = end.path;
  // An exporter that ran but wrote nothing is a failure, not a worksheet.
  const bool incomplete = status && *status == kExporterIncomplete;
  bool written = started && (!status || *status == 0 || incomplete);
  const bool cancelled = started && status && *status == kExporterCancelled;
  ExporterResult result = readExporterResult(resultFile);
  removeExportersResult(resultFile, result, end.scriptIdentity);
  // An exporter ended by a signal (killed: its status 128 and the signal's
  // number) without saying why it ended may have put the workbook in place:
  // the file at the name tells. A status of the exporter's own is its word.
  const bool unsaid =
      started && !written && *status > 128 && (result.fileRead.empty() || result.error.empty());
  const LeftAtName left =
      unsaid ? leftAtName(end.before, result.workbook, fileAtName(end.atName)) : LeftAtName{};
  written = written || (unsaid && left == LeftAtName::Written);
  // The exporter says whether it made the workbook or added to one; an
  // exporter that says nothing did what was asked.
  const bool added = result.sheets.empty() ? end.insert : !result.newWorkbook;
  if (result.sheets.empty()) result.sheets.push_back(end.table);
  std::vector<std::string>& changed = end.changed;
  changed.insert(changed.end(), result.changed.begin(), result.changed.end());
  // A cancel that came once the exporter was putting the workbook in place
  // found it written: the box says so.
  const std::string tooLate =
      waited.cancelled && written ? "\n\nThe export was done before it could be cancelled." : "";
  if (cancelled) {
    win::soundOutput().beep(win::kBeepOk);
    warningBox(caption,
               "The export is cancelled: nothing was written into the file " + path + "." +
                   (waited.waiting.empty() ? std::string() : "\nIt waited because " + waited.waiting + "."));
  } else if (unsaid && !written) {
    win::soundOutput().beep(win::kBeepOk);
    if (left == LeftAtName::AsBefore)
      errorBox(caption,
               endedAsBeforeText(end.table, path, !end.before.identity.empty(), *status, end.script));
    else
      warningBox(caption, endedUnknownText(end.table, path, *status, end.script));
  } else if (started && !written) {
    win::soundOutput().beep(win::kBeepOk);
    errorBox(caption,
             "The exporting process could not write the worksheet [" + end.table +
                 "] into the file: " + path + (result.error.empty() ? std::string() : "\n" + result.error) +
                 "\n(exit status " + std::to_string(*status) + ", script " + end.script + ")" +
                 (result.error.empty() || result.wayOn.empty() ? std::string() : "\n\n" + result.wayOn));
  } else if (started && (incomplete || !changed.empty() || unsaid)) {
    win::soundOutput().beep(win::kBeepOk);
    std::string text = worksheetsWritten(added, result.sheets, path);
    if (incomplete || !result.leftOut.empty()) text += "\n\n" + incompleteText(result);
    if (!changed.empty()) text += "\n\n" + changedText(changed);
    if (unsaid) text += "\n\n" + endedWrittenNote(*status, end.script);
    warningBox(caption, text + tooLate);
  } else if (started) {
    infoBox(caption, worksheetsWritten(added, result.sheets, path) + tooLate);
  } else {
    win::soundOutput().beep(win::kBeepOk);
    infoBox(
        caption,
        "Unable to spawn the exporting process.\nPlease verify that you have installed the QEL's 'Pellorin' "
        "software!");
  }
}

}  // namespace kx
