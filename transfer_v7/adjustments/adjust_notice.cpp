// Splits the combined provision codes of the notices and marks the notices
// whose version-6 flag f_rs46 is set (the notices of the run, or all).

#include "adjusted_copies.h"
#include "adjustment_steps.h"
#include "transfer_v7/v7_adjustments.h"

namespace kx {

bool V7Adjustments::AdjustNotice(const std::string&) {
  const std::string title = "AdjustNotice Error";
  adjust::StepRunner runner(m_target, m_window, title, &m_failure);
  const adjust::RunScope scope(m_rows == Rows::WholeTables);
  const adjust::Step dropView = {"drop table rs46FlagSet",
                                 "Cannot drop table(view)  SQL= ", title + ": Cannot drop table(view)"};
  const std::vector<adjust::Step> provisions = {
      {"update notice "
       "set prov = '9.6', prov_desc='RS553' "
       "where " +
           scope.notices("prov='9.6-RES553' ", "ntc_id"),
       "Cannot execute 1st provision 9.6 re-assignment.  SQL= ",
       title + ": Cannot execute 1st provision 9.6 re-assignment"},
      {"update notice "
       "set prov = '9.6', prov_desc='21.4-22G' "
       "where " +
           scope.notices("prov='9.6-21.4-22G' ", "ntc_id"),
       "Cannot execute 2nd provision 9.6 re-assignment.  SQL= ",
       title + ": Cannot execute 2nd provision 9.6 re-assignment"},
      {"update notice "
       "set prov = '11.2', prov_desc='RS553' "
       "where " +
           scope.notices("prov='11.2-RES553' ", "ntc_id"),
       "Cannot execute provision 11.2 re-assignment.  SQL= ",
       title + ": Cannot execute provision 11.2 re-assignment"},
  };
  // A notice has one of the three codes before: one statement does the
  // work of the three, each notice written once.
  const std::string combined = scope.notices(
      "(prov = '9.6-RES553' COLLATE NOCASE OR prov = '9.6-21.4-22G' COLLATE NOCASE OR "
      "prov = '11.2-RES553' COLLATE NOCASE)",
      "ntc_id");
  const adjust::Step createView = {
      "create view rs46FlagSet as "
      "select ntc_id, f_rs46 "
      "from notice in '" +
          adjust::quotedPath(m_sourceDbFile) +
          "' "
          "where f_rs46='Y'",
      "Cannot create view for f_rs46  SQL= ", title + ": Cannot create view for f_rs46."};
  // Copied with the codes split and the mark set: the view is still made
  // and dropped. Where it cannot be made the rows go back to the plain
  // copy's, and the statements run and stop at it as ever.
  if (const auto done = adjust::takeAdjustedCopy(m_copies, runner, "notice", createView, dropView))
    return *done;
  const std::vector<std::string> atOnce = {
      "UPDATE notice SET prov = CASE WHEN prov = '11.2-RES553' COLLATE NOCASE THEN '11.2' ELSE '9.6' END, "
      "prov_desc = CASE WHEN prov = '9.6-21.4-22G' COLLATE NOCASE THEN '21.4-22G' ELSE 'RS553' END WHERE " +
      combined};
  if (!runner.atOnce("notice", atOnce) && !runner.runAll(provisions)) return false;

  const std::vector<adjust::Step> steps = {
      createView,
      {"update notice n, rs46FlagSet f "
       "set prov_desc = '9.11A' "
       "where " +
           scope.notices("n.ntc_id = f.ntc_id", "n.ntc_id"),
       "Cannot set prov_desc from f_rs46.  SQL= ", title + ": Cannot set prov_desc from f_rs46"},
      dropView,
  };
  if (!runner.runAll(steps)) return false;
  runner.commit();
  return true;
}

}  // namespace kx
