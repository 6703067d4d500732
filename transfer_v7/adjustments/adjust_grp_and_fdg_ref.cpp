// Moves the Q- and G-dates of fdg_ref into the group, flags the groups with a
// J row of a notice with ntf_rsn "N", deletes the rows that were moved and
// closes the gaps in seq_no: in the groups of the run's notices, or in all.

#include <string>
#include <vector>

#include "adjusted_copies.h"
#include "adjustment_steps.h"
#include "group_dates.h"
#include "renumbering.h"
#include "transfer_v7/v7_adjustments.h"

namespace kx {

bool V7Adjustments::AdjustGrpAndFdgRef(const std::string&) {
  const std::string title = "AdjustGrpAndFdgRef Error";
  adjust::StepRunner runner(m_target, m_window, title, &m_failure);
  const adjust::RunScope scope(m_rows == Rows::WholeTables);
  if (m_copies) {
    // Copied without the moved rows and renumbered, after a grp copy that
    // took their dates: nothing is left to do.
    if (m_copies->adjusted("fdg_ref")) {
      m_copies->settled("grp");
      m_copies->settled("fdg_ref");
      return true;
    }
    // A grp copy that took the dates from the source's rows stands only
    // beside those rows: without them the groups go back to the plain copy.
    // When they cannot go back the adjustment stops here: the groups stay
    // unsettled, and the end of the run tries again and names them.
    std::string failure;
    if (m_copies->adjusted("grp") && !m_copies->copiedWhole("fdg_ref") &&
        !m_copies->restore(m_target, "grp", &failure)) {
      runner.reportProblem("Cannot put the groups back as copied (" + failure + ")");
      return false;
    }
    m_copies->settled("grp");
  }
  // The group updates: one statement where it can, else the three.
  if (!adjust::GroupDates(runner, scope).run()) return false;

  const std::vector<adjust::Step> steps = {
      {"delete * from fdg_ref "
       "where " +
           scope.groups("d_type ='G' or d_type ='Q'", "grp_id"),
       "Cannot delete G- and Q-date rows.  SQL= ", title + ": Cannot delete G- and Q-date rows"},
      {"delete * from fdg_ref "
       "where " +
           scope.groups("d_type ='J' "
                        "and grp_id in "
                        "(select distinct grp_id from grp where ntc_id in "
                        "(select distinct ntc_id from notice where ntf_rsn = 'N')) ",
                        "grp_id"),
       "Cannot delete J-date rows.  SQL= ", title + ": Cannot delete J-date rows"},
  };
  // The rows of both deletes go at once where the stand-in can (the second
  // reads grp and notice, which the first leaves as they are).
  const std::vector<std::string> atOnce = {
      "DELETE FROM fdg_ref WHERE (" +
      scope.groups("d_type = 'G' COLLATE NOCASE OR d_type = 'Q' COLLATE NOCASE", "grp_id") + ") OR (" +
      scope.groups("d_type = 'J' COLLATE NOCASE AND grp_id IN (SELECT grp_id FROM grp WHERE ntc_id IN "
                   "(SELECT ntc_id FROM notice WHERE ntf_rsn = 'N' COLLATE NOCASE))",
                   "grp_id") +
      ")"};
  if (!runner.atOnce("fdg_ref", atOnce) && !runner.runAll(steps)) return false;

  // Renumbering: the gaps the deleted rows left close.
  return adjust::FdgRefRenumbering(
             runner, scope.wholeTables() ? std::string() : "grp_id in " + adjust::RunScope::groupList())
      .run();
}

}  // namespace kx
