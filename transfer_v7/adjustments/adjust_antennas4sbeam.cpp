// Fills the version-7 attachment columns of the space beams from the
// version-6 diagram columns of the source (the beams of the run's notices,
// or all).

#include "adjusted_copies.h"
#include "adjustment_steps.h"
#include "common/prompt.h"
#include "platform/sql/odbc.h"
#include "transfer_v7/v7_adjustments.h"

namespace kx {

bool V7Adjustments::AdjustAntennas4SBeam(const std::string&) {
  const std::string title = "AdjustAntennas4SBeam Error";
  adjust::StepRunner runner(m_target, m_window, title, &m_failure);
  const adjust::RunScope scope(m_rows == Rows::WholeTables);

  const adjust::Step createView = {
      "create view MyBeams as "
      "select ntc_id, emi_rcp, beam_name, diag_e, diag_e_x, diag_elev, diag_gain, diag_gainx, diag_orb_e "
      "from s_beam in '" +
          adjust::quotedPath(m_sourceDbFile) + "'",
      "Cannot create view.  SQL= ", title + ": Cannot create view."};
  const adjust::Step dropView = {"drop table MyBeams",
                                 "Cannot drop table MyBeams.  SQL= ", title + ": Cannot drop table MyBeams."};
  // Copied with the attachment columns filled: the view is still made and
  // dropped. Where it cannot be made the rows go back to the plain copy's,
  // and the statements run and stop at it as ever.
  if (const auto done = adjust::takeAdjustedCopy(m_copies, runner, "s_beam", createView, dropView))
    return *done;
  if (!runner.run(createView)) return false;

  const adjust::Step update = {
      "update s_beam s, MyBeams v "
      "set s.attch_e = v.diag_e, "
      "s.attch_e_x = v.diag_e_x, "
      "s.attch_elev = v.diag_elev, "
      "s.attch_gain = v.diag_gain, "
      "s.attch_gain_x = v.diag_gainx, "
      "s.attch_orb_e = v.diag_orb_e "
      "where " +
          scope.notices("s.ntc_id = v.ntc_id "
                        "and s.emi_rcp = v.emi_rcp "
                        "and s.beam_name = v.beam_name ",
                        "s.ntc_id"),
      "Cannot update space beam.  SQL= ", title + ": Cannot update space beam"};
  // Where the copy brought the values already (it takes them from the same
  // source rows), the beams that would get the values they hold are not
  // written again (compared as stored).
  const std::vector<std::string> changedOnly = {
      "UPDATE s_beam AS s SET attch_e = v.diag_e, attch_e_x = v.diag_e_x, attch_elev = v.diag_elev, "
      "attch_gain = v.diag_gain, attch_gain_x = v.diag_gainx, attch_orb_e = v.diag_orb_e FROM MyBeams AS v "
      "WHERE " +
      scope.notices("s.ntc_id = v.ntc_id AND s.emi_rcp = v.emi_rcp AND s.beam_name = v.beam_name",
                    "s.ntc_id") +
      " AND (s.attch_e IS NOT v.diag_e COLLATE BINARY OR s.attch_e_x IS NOT v.diag_e_x COLLATE BINARY OR "
      "s.attch_elev IS NOT v.diag_elev COLLATE BINARY OR s.attch_gain IS NOT v.diag_gain COLLATE BINARY OR "
      "s.attch_gain_x IS NOT v.diag_gainx COLLATE BINARY OR s.attch_orb_e IS NOT v.diag_orb_e COLLATE "
      "BINARY)"};
  if (!runner.atOnce("s_beam", changedOnly)) {
    sql::Statement statement(m_target, update.sql);
    if (!statement.execute()) {
      // The statement's own error message comes first; the view stays.
      const void* owner = m_window ? m_window->boxOwner() : nullptr;
      errorBox("SQL Error", "SQL = <" + update.sql + ">\n" + statement.status().describe(), owner);
      runner.reportFailure(title, update.boxText, update.logLine, update.sql, statement.status().message);
      return false;
    }
    statement.commit();
  }

  if (!runner.run(dropView)) return false;
  runner.commit();
  return true;
}

}  // namespace kx
