// Builds the version-7 group diagram rows from the four diagram columns of
// every source group, or of the source groups of the run's notices. The rows
// those groups already have in the target (from an earlier run) go first,
// with those of the groups the run deletes (grp_del): a group the source no
// longer holds has left grp by now and keeps no diagram rows.

#include "adjustment_steps.h"
#include "transfer_v7/v7_adjustments.h"

namespace kx {

namespace {

struct DiagramCopy {
  const char* select;
  const char* condition;  // after "' where "
  const char* reason;     // box text and log line share it
};

constexpr DiagramCopy kGroupDiagrams[] = {
    {"select grp_id, 'SA' as diag_type, area_no as diag_no, diag_area as attch_no, NULL as change_ts from "
     "grp in '",
     "(area_no > 0) or (diag_area > 0)", "Cannot execute service area copy"},
    {"select grp_id, 'SMK' as diag_type, NULL as diag_no, diag_spect as attch_no, NULL as change_ts from grp "
     "in '",
     "diag_spect > 0", "Cannot execute diag_spect copy"},
    {"select grp_id, 'MOTYP' as diag_type, NULL as diag_no, attch_mux as attch_no, NULL as change_ts from "
     "grp in '",
     "attch_mux > 0", "Cannot execute attch_mux copy"},
    {"select grp_id, 'AFRGN' as diag_type, NULL as diag_no, attch_reg as attch_no, NULL as change_ts from "
     "grp in '",
     "attch_reg > 0", "Cannot execute attch_reg copy"},
};

}  // namespace

bool V7Adjustments::Propagate2DiagGrp(const std::string&) {
  const std::string title = "Propagate2DiagGrp Error";
  adjust::StepRunner runner(m_target, m_window, title);
  const adjust::RunScope scope(m_rows == Rows::WholeTables);
  if (!scope.wholeTables() &&
      !runner.run(
          {"delete * from diag_grp where grp_id in (select grp_id from grp_del) or grp_id in " +
               adjust::RunScope::groupList(),
           "Cannot delete earlier diagram rows.  SQL= ", title + ": Cannot delete earlier diagram rows"})) {
    return false;
  }
  for (const DiagramCopy& copy : kGroupDiagrams) {
    const std::string reason = copy.reason;
    if (!runner.run({"insert into diag_grp " + std::string(copy.select) + adjust::quotedPath(m_sourceDbFile) +
                         "' where " + scope.notices(copy.condition, "ntc_id"),
                     reason + ".  SQL= ", title + ": " + reason})) {
      return false;
    }
  }
  runner.commit();
  return true;
}

}  // namespace kx
