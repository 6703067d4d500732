// Builds the version-7 diagram rows of the associated earth stations from
// the two diagram columns of the source, for every group or for the target's
// groups of the run's notices (whose earlier rows go first).

#include "adjustment_steps.h"
#include "transfer_v7/v7_adjustments.h"

namespace kx {

namespace {

struct DiagramCopy {
  const char* select;
  const char* condition;  // after "' where "
  const char* reason;
};

constexpr DiagramCopy kStationDiagrams[] = {
    {"select grp_id, seq_no as seq_e_as, 'ESPAT' as diag_type, diag_e as diag_no, NULL as attch_no, NULL as "
     "change_ts from e_as_stn in '",
     "diag_e > 0", "Cannot execute diag_e copy"},
    {"select grp_id, seq_no as seq_e_as, 'ESPATX' as diag_type, diag_e_x as diag_no, NULL as attch_no, NULL "
     "as "
     "change_ts from e_as_stn in '",
     "diag_e_x > 0", "Cannot execute diag_e_x copy"},
};

}  // namespace

bool V7Adjustments::Propagate2DiagEAsStn(const std::string&) {
  const std::string title = "Propagate2DiagEAsStn Error";
  adjust::StepRunner runner(m_target, m_window, title, &m_failure);
  const adjust::RunScope scope(m_rows == Rows::WholeTables);
  if (!scope.wholeTables() &&
      !runner.run(
          {"delete * from diag_e_as_stn where grp_id in " + adjust::RunScope::groupList(),
           "Cannot delete earlier diagram rows.  SQL= ", title + ": Cannot delete earlier diagram rows"})) {
    return false;
  }
  for (const DiagramCopy& copy : kStationDiagrams) {
    const std::string reason = copy.reason;
    if (!runner.run({"insert into diag_e_as_stn " + std::string(copy.select) +
                         adjust::quotedPath(m_sourceDbFile) + "' where " +
                         scope.groups(copy.condition, "grp_id"),
                     reason + ".  SQL= ", title + ": " + reason})) {
      return false;
    }
  }
  runner.commit();
  return true;
}

}  // namespace kx
