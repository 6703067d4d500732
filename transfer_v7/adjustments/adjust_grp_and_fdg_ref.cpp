// Moves the Q- and G-dates of fdg_ref into the group, flags the groups with a
// J row of a notice with ntf_rsn "N", deletes the rows that were moved and
// closes the gaps in seq_no: in the groups of the run's notices, or in all.

#include <cstdint>
#include <memory>
#include <vector>

#include "adjustment_steps.h"
#include "common/prompt.h"
#include "platform/sql/odbc.h"
#include "transfer_v7/v7_adjustments.h"

namespace kx {

namespace {

constexpr std::int64_t kRunawayLimit = 10'000'000;

struct Move {
  std::int64_t group;
  std::int64_t from;
  std::int64_t to;
};

}  // namespace

bool V7Adjustments::AdjustGrpAndFdgRef(const std::string&) {
  const std::string title = "AdjustGrpAndFdgRef Error";
  adjust::StepRunner runner(m_target, m_window, title);
  const adjust::RunScope scope(m_rows == Rows::WholeTables);
  const std::vector<adjust::Step> steps = {
      {"update grp g, fdg_ref f "
       "set g.d_rcv_start = f.d_fdg_rev "
       "where " +
           scope.groups("f.grp_id = g.grp_id "
                        "and f.d_type ='Q' ",
                        "g.grp_id"),
       "Cannot execute Q-date re-assignment.  SQL= ", title + ": Cannot execute Q-date re-assignment"},
      {"update grp g, fdg_ref f "
       "set g.d_reg_limit = f.d_fdg_rev "
       "where " +
           scope.groups("f.grp_id = g.grp_id "
                        "and f.d_type ='G' ",
                        "g.grp_id"),
       "Cannot execute G-date re-assignment.  SQL= ", title + ": Cannot execute G-date re-assignment"},
      {"update grp g, fdg_ref f, notice n "
       "set g.f_biu = 'C' "
       "where " +
           scope.groups("f.d_type ='J' "
                        "and g.grp_id = f.grp_id "
                        "and n.ntc_id = g.ntc_id "
                        "and n.ntf_rsn = 'N'",
                        "g.grp_id"),
       "Cannot execute J-date re-assignment.  SQL= ", title + ": Cannot execute J-date re-assignment"},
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
  if (!runner.runAll(steps)) return false;

  // Renumbering. All rows are read first; a row whose seq_no is above its
  // position in the group moves down to it (a lower number that is free, as
  // the rows are visited in ascending order).
  const std::string listing =
      "select grp_id, seq_no from fdg_ref " +
      (scope.wholeTables() ? std::string() : "where grp_id in " + scope.groupList() + " ") +
      "order by grp_id, seq_no";
  std::vector<Move> moves;
  bool runaway = false;
  {
    // The steps above are committed, so a reader of its own sees their rows,
    // and it steps through the listing instead of holding all of it at once;
    // without one the target's own connection reads it.
    const auto reader = sql::openStreamingReader(m_target);
    std::unique_ptr<sql::Select> listed;
    if (reader) {
      listed = std::make_unique<sql::Select>(*reader, listing);
      if (!listed->execute()) listed.reset();
    }
    if (!listed) {
      listed = std::make_unique<sql::Select>(m_target, listing);
      if (!listed->execute()) {
        runner.reportFailure(title, "Cannot list all rows in prep for reseq.  SQL= ",
                             title + ": Cannot list all rows in prep for reseq???", listing);
        return false;
      }
    }
    sql::Select& rows = *listed;
    std::int64_t group = 0;
    std::int64_t position = 1;
    std::int64_t rowsRead = 0;
    while (rows.fetch()) {
      const std::int64_t rowGroup = rows.field(1).asInteger();
      const sql::Value seq = rows.field(2);
      if (rowGroup != group) {
        group = rowGroup;
        position = 1;
      }
      if (!seq.isNull() && seq.asInteger() > position) moves.push_back({group, seq.asInteger(), position});
      ++position;
      if (++rowsRead > kRunawayLimit) {
        runaway = true;
        break;
      }
    }
    // A listing cut short by an error would leave rows unnumbered.
    const bool readWhole = runaway || rows.status().ok();
    rows.close();
    if (!readWhole) {
      runner.reportFailure(title, "Cannot list all rows in prep for reseq.  SQL= ",
                           title + ": Cannot list all rows in prep for reseq???", listing);
      return false;
    }
  }

  // One transaction for all the moves instead of a commit per row; the moves
  // that succeeded before a failure are committed all the same.
  const bool autoCommit = m_target.autoCommit();
  if (autoCommit) m_target.setAutoCommit(false);
  bool ok = true;
  // One statement for every move, the numbers bound; the moves run in
  // ascending order, each into a number already free.
  sql::Statement statement(m_target, "Update fdg_ref set seq_no = ? where grp_id = ? and seq_no = ?");
  for (const Move& move : moves) {
    statement.bind(
        {sql::Value::integer(move.to), sql::Value::integer(move.group), sql::Value::integer(move.from)});
    if (!statement.execute()) {
      const std::string update = "Update fdg_ref set seq_no = " + std::to_string(move.to) +
                                 " where grp_id = " + std::to_string(move.group) +
                                 " and seq_no = " + std::to_string(move.from);
      m_target.commit();
      runner.reportFailure("AdjustGrpAndFdgRef Problem",
                           "Cannot resequence rows.  SQL= ", title + ": Cannot resequence rows", update);
      ok = false;
      break;
    }
    statement.freeCursor();
  }
  if (ok) {
    if (runaway) {
      m_target.commit();
      warningBox("AdjustGrpAndFdgRef Problem!", "Resequencing run away",
                 m_window ? m_window->boxOwner() : nullptr);
    }
    m_target.commit();
  }
  if (autoCommit) m_target.setAutoCommit(true);
  return ok;
}

}  // namespace kx
