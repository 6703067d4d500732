// Moves the publication numbers of the QOLT publication references into
// pux_no and dates them from the reference database (the groups of the run,
// or all).

#include "adjusted_copies.h"
#include "adjustment_steps.h"
#include "transfer_v7/v7_adjustments.h"

namespace kx {

bool V7Adjustments::AdjustPubs4GPub(const std::string&) {
  const std::string title = "AdjustPubs4GPub Error";
  adjust::StepRunner runner(m_target, m_window, title, &m_failure);
  const std::string referenceDb = adjust::quotedPath(m_referenceDbPath);
  const adjust::RunScope scope(m_rows == Rows::WholeTables);

  const std::vector<adjust::Step> folding = {
      {"update gpub "
       "set pux_no = pub_no, pub_no = NULL "
       "where " +
           scope.groups("pub_ref='QOLT1' "
                        "or pub_ref='QOLT2' "
                        "or pub_ref='QOLT3' ",
                        "grp_id"),
       "Cannot execute pub_no re-assignment pt1.  SQL= ",
       title + ": Cannot execute pub_no re-assignment pt1"},
      // A plain QOLT row right after a row of the same group, both of
      // section type B, gives its number to the row before it.
      {"update gpub g1, gpub g2 "
       "set g1.pux_no = g2.pub_no, g2.pub_ref='xxx' "
       "where " +
           scope.groups("g1.grp_id=g2.grp_id "
                        "and g2.seq_no=g1.seq_no+1 "
                        "and g2.pub_ref='QOLT' "
                        "and g1.ssn_type='B' "
                        "and g2.ssn_type='B' ",
                        "g1.grp_id"),
       "Cannot execute pub_no re-assignment pt2.  SQL= ",
       title + ": Cannot execute pub_no re-assignment pt2"},
      {"delete from gpub "
       "where " +
           scope.groups("pub_ref='xxx' ", "grp_id"),
       "Cannot execute deletion.  SQL= ", title + ": Cannot execute deletion."},
  };
  const adjust::Step createView = {
      "create view myQOLTDates as "
      "select qolt_no, d_qolt "
      "from rf_qoltdates in '" +
          referenceDb + "'",
      "Cannot create view from refDB.  SQL= ", title + ": Cannot create view from refDB."};
  const adjust::Step dropView = {"drop table myQOLTDates",
                                 "Cannot drop table(view)  SQL= ", title + ": Cannot drop table(view)"};
  // Copied with the numbers folded and dated: the view is still made and
  // dropped. Where it cannot be made the rows go back to the plain copy's,
  // and the statements run and stop at it as ever.
  if (m_copies && m_copies->adjusted("gpub")) runner.runIgnoringFailure("drop table myQOLTDates");
  if (const auto done = adjust::takeAdjustedCopy(m_copies, runner, "gpub", createView, dropView))
    return *done;
  if (!runner.runAll(folding)) return false;

  // A view left by an earlier run goes first.
  runner.runIgnoringFailure("drop table myQOLTDates");

  const std::vector<adjust::Step> dating = {
      createView,
      {"update gpub g, myQOLTDates m "
       "set g.d_pux = m.d_qolt "
       "where " +
           scope.groups("g.pux_no = m.qolt_no", "g.grp_id"),
       "Cannot update gpub date field.  SQL= ", title + ": Cannot update gpub date field."},
      dropView,
  };
  if (!runner.runAll(dating)) return false;
  runner.commit();
  return true;
}

}  // namespace kx
