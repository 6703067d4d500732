/*
 * Charges wall-clock time to the phases of a conversion. phaseOfMessage and phaseOfLogLine turn a
 * progress message or log line into a phase label, or into nothing when the text marks no phase
 * boundary. The ledger keeps one clock mark: start clears the phases and sets the mark, and each
 * charge gives the time since the mark to one phase and then moves the mark, so no interval is
 * counted twice. Phases keep the order in which they were first charged.
 */
#include "bench/phase_ledger.h"

#include <algorithm>

namespace kx::bench {

namespace {

// True when prefix sits at index 0; rfind starting at position 0 cannot match any later position.
bool startsWith(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

bool endsWith(const std::string& text, const std::string& suffix) {
  // The size check keeps compare from starting before the text, which would throw when the suffix
  // is longer than the text.
  return text.size() >= suffix.size() &&
         text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

double secondsBetween(PhaseLedger::Clock::time_point from, PhaseLedger::Clock::time_point to) {
  return std::chrono::duration<double>(to - from).count();
}

}  // namespace

const char* kindCaption(PhaseKind kind) {
  switch (kind) {
    case PhaseKind::SetUp:
      return "engine set-up";
    case PhaseKind::KeyLists:
      return "key lists";
    case PhaseKind::History:
      return "history";
    case PhaseKind::Table:
      return "table";
    case PhaseKind::Adjustment:
      return "adjustment";
    case PhaseKind::WrapUp:
      return "wrap-up";
  }
  // Reached only for a value outside the enumerators, such as one cast from an integer.
  return "?";
}

std::optional<PhaseLabel> phaseOfMessage(const std::string& text) {
  if (text == "Executing SQL statement..." || endsWith(text, " Comel Table..."))
    return PhaseLabel{PhaseKind::KeyLists, kindCaption(PhaseKind::KeyLists)};
  return std::nullopt;
}

std::optional<PhaseLabel> phaseOfLogLine(const std::string& text) {
  if (startsWith(text, "Date/time stamp "))
    return PhaseLabel{PhaseKind::KeyLists, kindCaption(PhaseKind::KeyLists)};
  if (startsWith(text, "Update History record "))
    return PhaseLabel{PhaseKind::History, kindCaption(PhaseKind::History)};
  const std::string adjusted = "Special processing for table ";
  if (startsWith(text, adjusted)) {
    std::string name = text.substr(adjusted.size());
    // Keeps only the first word after the prefix: "Special processing for table orders 12 rows"
    // gives "orders".
    name = name.substr(0, name.find(' '));
    // An empty name, as when the prefix is followed straight by a space, yields no label.
    if (!name.empty()) return PhaseLabel{PhaseKind::Adjustment, name};
  }
  return std::nullopt;
}

void PhaseLedger::start(Clock::time_point at) {
  m_phases.clear();
  m_last = at;
}

void PhaseLedger::charge(const PhaseLabel& label, Clock::time_point at, std::int64_t rows) {
  // Phases are matched on kind and name together, so adjustments of different tables stay apart
  // while repeated charges to one label add up.
  auto it = std::find_if(m_phases.begin(), m_phases.end(),
                         [&](const Phase& p) { return p.kind == label.kind && p.name == label.name; });
  if (it == m_phases.end()) {
    m_phases.push_back(Phase{label.kind, label.name});
    it = m_phases.end() - 1;
  }
  // Example: started at t and charged to one label at t+1.5 s and again at t+4 s, that label holds
  // 4 s in all.
  it->seconds += secondsBetween(m_last, at);
  // A negative count leaves the stored rows alone; a non-negative one replaces them rather than
  // adding to them.
  if (rows >= 0) it->rows = rows;
  m_last = at;
}

double PhaseLedger::seconds(PhaseKind kind) const {
  double sum = 0;
  for (const Phase& p : m_phases)
    if (p.kind == kind) sum += p.seconds;
  return sum;
}

double PhaseLedger::total() const {
  double sum = 0;
  for (const Phase& p : m_phases) sum += p.seconds;
  return sum;
}

// Time elapsed since the last charge or start that no phase holds yet.
double PhaseLedger::unchargedSince(Clock::time_point at) const { return secondsBetween(m_last, at); }

}  // namespace kx::bench
