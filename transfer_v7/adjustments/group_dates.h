#pragma once
// The group updates of the date adjustment: the Q- and G-dates of fdg_ref go
// into the group's d_rcv_start and d_reg_limit, and the groups with a J row
// whose notice has ntf_rsn "N" are flagged f_biu "C". The rule is three
// statements, one per column, each rewriting the groups it finds.
//
// On the SQLite stand-in one statement does the work of the three from a
// temporary table of the dates per group, and rewrites only the groups it
// changes, each once.
// Where that cannot give the same rows (a group with two Q or two G rows, of
// which the rule keeps whichever the database meets last; triggers on grp,
// which the rule fires once per statement) or one of its statements fails,
// nothing it did stays and the three statements run instead, with their own
// failure texts.

#include <optional>
#include <vector>

#include "adjustment_steps.h"

namespace kx::adjust {

class GroupDates {
 public:
  GroupDates(StepRunner& runner, const RunScope& scope);

  // Both forms, the one statement where it can; false after a failure was
  // reported (box, log lines).
  bool run();

  // The one statement: nullopt when it did not run here (it changed
  // nothing), otherwise true.
  std::optional<bool> atOnce();

  // The three statements, each committed.
  bool stepByStep();

  // The three statements as the rule writes them.
  std::vector<Step> steps() const;

 private:
  bool updateAtOnce();

  StepRunner& m_runner;
  const RunScope& m_scope;
};

}  // namespace kx::adjust
