#pragma once
// The wait of a list export for another export that holds the file it
// writes: the wait window says what it waits for, and the user is asked
// whether to wait on or to cancel the export.

#include <chrono>
#include <filesystem>
#include <string>

namespace kx {

class Owner;
class SpawnProcess;
class WaitWindow;

// Answers an export's wait, the windows drawn and answering meanwhile. While
// the export waits, the wait window says for what; after a few seconds of
// that, again after each further minute, and at once when the user has
// closed the wait window (before the wait began or during it), the user is
// asked whether to wait or to cancel the export. Once the wait is over, the
// wait window says again what the export does.
class ExportWait {
 public:
  // `exporting` is what the wait window says while the export does not
  // wait; `written` names what cannot be written yet ("database",
  // "workbook"); the question goes under `caption`, from `owner`.
  ExportWait(WaitWindow* wait, std::string exporting, std::string written, std::string caption, Owner* owner);

  // Called again and again while the export runs, with what it waits for
  // (empty while it does not wait). False once the user cancelled.
  bool goOn(const std::string& waiting);

 private:
  WaitWindow* m_wait;
  std::string m_exporting;
  std::string m_written;
  std::string m_caption;
  Owner* m_owner;
  bool m_seen = false;  // the export is seen to wait
  std::chrono::steady_clock::time_point m_askAt{};
};

// What became of the wait for the exporter: whether the user cancelled the
// export, and what the exporter still waited for then (empty when it no
// longer waited).
struct ExporterWait {
  bool cancelled = false;
  std::string waiting;
};

// Waits until the exporter has ended, answering its wait for another export
// that holds the workbook (it tells what it waits for in its result file).
// A cancelled exporter is asked to end: it removes its own files and ends,
// unless it was putting the workbook in place already, which it then
// finishes (its exit status tells which).
ExporterWait awaitExporter(SpawnProcess& exporter, const std::filesystem::path& resultFile, ExportWait& wait);

}  // namespace kx
