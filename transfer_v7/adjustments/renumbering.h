#pragma once
// The renumbering that closes the gaps in fdg_ref's seq_no once the moved
// date rows are gone. The rule is a walk: the rows are taken in the order of
// grp_id and seq_no; within a group (a row whose grp_id differs from the
// previous row's starts one) the position counts from 1, and a row whose
// seq_no is above its position has every row of its group with that number
// moved down to the position, one statement per move. After 10,000,000 rows
// the walk stops with the "Resequencing run away" warning.
//
// The same result comes from a few set-based statements on the SQLite
// stand-in: the positions by a window function, the moves applied at once.
// Where those cannot run (another database, rows without a group, which the
// key of the table forbids) or one of them fails, nothing they did stays and
// the walk runs instead, with its own failure texts.

#include <cstdint>
#include <optional>
#include <string>

#include "adjustment_steps.h"

namespace kx::adjust {

class FdgRefRenumbering {
 public:
  static constexpr std::int64_t kRunawayLimit = 10'000'000;

  // groupCondition: empty for the whole table, otherwise the condition
  //   ("grp_id in (...)") that keeps the renumbering to the run's groups.
  // runawayLimit: the rows the walk reads before it gives up.
  FdgRefRenumbering(StepRunner& runner, std::string groupCondition,
                    std::int64_t runawayLimit = kRunawayLimit);

  // Renumbers, set-based where it can, else by the walk. False after a
  // failure was reported (box, log lines); a run-away is no failure.
  bool run();

  // The set-based form: nullopt when it did not run here (it changed
  // nothing; fdg_ref may have triggers, rows without a group), otherwise
  // run()'s result.
  std::optional<bool> setBased();

  // The walk itself.
  bool walk();

 private:
  std::string listingCondition() const;
  // The first column of the first row of a Jet query on the target.
  std::optional<std::int64_t> integerOf(const std::string& query);
  // Both statements of the set-based form, in the open transaction.
  bool moveAtOnce(std::int64_t rows, std::int64_t below);
  // The runaway warning; the renumbering still ends with success.
  void warnRunaway();

  StepRunner& m_runner;
  std::string m_groupCondition;
  std::int64_t m_runawayLimit;
};

}  // namespace kx::adjust
