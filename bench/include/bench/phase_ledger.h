#pragma once
// Where the time of a conversion goes. The engine tells its window what it
// does (message lines, log lines, table counts); each of these that closes a
// piece of work is charged with the time since the previous one. Events that
// close nothing (a blank log line, a "Counting ..." message) leave their time
// to the next event that does.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kx::bench {

enum class PhaseKind { SetUp, KeyLists, History, Table, Adjustment, WrapUp };

// The caption of a kind in the report ("key lists", "table", ...).
const char* kindCaption(PhaseKind kind);

struct Phase {
  PhaseKind kind;
  std::string name;        // the table or adjustment; the kind's caption otherwise
  double seconds = 0;      // summed over every charge
  std::int64_t rows = -1;  // tables: the count the engine reported; -1 when none
};

// The phase an engine event closes.
struct PhaseLabel {
  PhaseKind kind;
  std::string name;
};

// "Executing SQL statement..." (list set-up) and "<mode> Comel Table..."
// (the query basis) close key-list work.
std::optional<PhaseLabel> phaseOfMessage(const std::string& text);
// "Date/time stamp ..." closes the notice-list fill; "Update History record
// ..." the history row; "Special processing for table X completed ..." the
// adjustment of X.
std::optional<PhaseLabel> phaseOfLogLine(const std::string& text);

class PhaseLedger final {
 public:
  using Clock = std::chrono::steady_clock;

  void start(Clock::time_point at);
  // Charges the time since the previous charge (or the start) to the phase,
  // which is created at its first charge; phases keep that order.
  void charge(const PhaseLabel& label, Clock::time_point at, std::int64_t rows = -1);

  const std::vector<Phase>& phases() const { return m_phases; }
  double seconds(PhaseKind kind) const;
  double total() const;
  // Time after the last charge, not yet given to any phase.
  double unchargedSince(Clock::time_point at) const;

 private:
  std::vector<Phase> m_phases;
  Clock::time_point m_last{};
};

}  // namespace kx::bench
