/*
 * Handles a list export's wait for another export. goOn is polled with what the export waits for:
 * it switches the wait window's message and asks the user to wait or cancel after three seconds of
 * waiting, then again each minute after an answer, or at once if the window was closed.
 * awaitExporter polls a spawned exporter every 20 ms, passing goOn the waiting text from the
 * exporter's result file; on cancel it ends the process and returns what the exporter still waited
 * for.
 */
#include "export_wait.h"

#include <thread>
#include <utility>

#include "common/message_pump.h"
#include "common/prompt.h"
#include "common/spawn_process.h"
#include "common/wait_window.h"
#include "tools/exporter_files.h"

namespace kx {

ExportWait::ExportWait(WaitWindow* wait, std::string exporting, std::string written, std::string caption,
                       Owner* owner)
    : m_wait(wait),
      m_exporting(std::move(exporting)),
      m_written(std::move(written)),
      m_caption(std::move(caption)),
      m_owner(owner) {}

bool ExportWait::goOn(const std::string& waiting) {
  using Clock = std::chrono::steady_clock;
  // Lets windows draw and answer between polls.
  DoEvents();
  // A window the user closed stays closed until the user was asked: its
  // message is set only while it shows.
  const bool closed = m_wait && !m_wait->isVisible();
  if (waiting.empty()) {
    if (m_seen && m_wait && !closed) m_wait->ResetMessage(m_exporting);
    m_seen = false;
    return true;
  }
  const std::string shown = "Waiting until the other export is done: " + waiting + "...";
  if (!m_seen) {
    m_seen = true;
    m_askAt = Clock::now() + std::chrono::seconds(3);
    if (m_wait && !closed) m_wait->ResetMessage(shown);
  }
  // Before the ask time, the wait goes on without a question unless the window is closed.
  if (Clock::now() < m_askAt && !closed) return true;
  const int choice = optionBox(m_caption,
                               "The " + m_written + " cannot be written yet: " + waiting +
                                   ".\n\nWait until that export is done, or cancel this export?",
                               {"Wait", "Cancel Export"}, {}, 0, m_owner, CancelButton::None);
  if (choice != 1) return false;
  if (closed) m_wait->ResetMessage(shown);
  m_askAt = Clock::now() + std::chrono::minutes(1);
  return true;
}

ExporterWait awaitExporter(SpawnProcess& exporter, const std::filesystem::path& resultFile,
                           ExportWait& wait) {
  while (exporter.isStillActive()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (wait.goOn(readExporterResult(resultFile).waiting)) continue;
    // If the exporter ended while the user was asked, its normal end is awaited and nothing is
    // reported as cancelled.
    if (!exporter.isStillActive()) break;
    ExporterWait cancelled{true, readExporterResult(resultFile).waiting};
    exporter.endProcess();
    exporter.waitUntilFinished();
    return cancelled;
  }
  exporter.waitUntilFinished();
  return {};
}

}  // namespace kx
