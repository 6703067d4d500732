/*
 * Forwards the engine's progress callbacks to a phase ledger, stamping each with the injected
 * clock. The construction, recognised log lines, messages, table counts and the wrap-up each
 * charge a phase at the moment the call arrives. Failed statements, size warnings and a size-guard
 * pause are kept as problem texts instead of being charged.
 */
#include "bench/timing_window.h"

namespace kx::bench {

TimingWindow::TimingWindow(PhaseLedger& ledger, Now now) : m_ledger(ledger), m_now(std::move(now)) {}

void TimingWindow::engineConstructed() {
  m_ledger.charge({PhaseKind::SetUp, kindCaption(PhaseKind::SetUp)}, m_now());
}

void TimingWindow::WriteLine2Log(const std::string& text, bool) {
  // The time is read before the line is parsed, so parsing does not count toward the phase.
  const auto at = m_now();
  if (auto label = phaseOfLogLine(text)) m_ledger.charge(*label, at);
  // A failed statement is logged as its reason followed by "SQL= <text>".
  if (text.rfind("SQL= ", 0) == 0) m_problems.push_back(m_previousLine + " (" + text + ")");
  if (text.rfind("DB approaching", 0) == 0) m_problems.push_back(text);
  // Kept so that the "SQL= " line after a failure can be paired with the reason logged just before
  // it.
  m_previousLine = text;
}

void TimingWindow::ResetMessage(const std::string& text, bool) {
  const auto at = m_now();
  if (auto label = phaseOfMessage(text)) m_ledger.charge(*label, at);
}

void TimingWindow::ResetDbugMsg(const std::string&) {}

void TimingWindow::RecordTableCount(const std::string& table, std::int64_t count, const std::string& note) {
  // A count is passed only when the note is empty; any note turns it into -1.
  m_ledger.charge({PhaseKind::Table, table}, m_now(), note.empty() ? count : -1);
}

void TimingWindow::NotifyUpdateInterrupt(const std::string& table) {
  m_problems.push_back("the size guard paused the run after table " + table);
}

void TimingWindow::WrapUp(const std::string& title, const std::string&, const std::string&) {
  m_ledger.charge({PhaseKind::WrapUp, kindCaption(PhaseKind::WrapUp)}, m_now());
  m_wrapUpTitle = title;
}

}  // namespace kx::bench
