#include "renumbering.h"

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include "common/prompt.h"
#include "platform/sql/odbc.h"

namespace kx::adjust {

namespace {

struct Move {
  std::int64_t group;
  std::int64_t from;
  std::int64_t to;
};

}  // namespace

FdgRefRenumbering::FdgRefRenumbering(StepRunner& runner, std::string groupCondition,
                                     std::int64_t runawayLimit)
    : m_runner(runner), m_groupCondition(std::move(groupCondition)), m_runawayLimit(runawayLimit) {}

bool FdgRefRenumbering::run() {
  if (const auto done = setBased()) return *done;
  return walk();
}

std::string FdgRefRenumbering::listingCondition() const {
  return m_groupCondition.empty() ? std::string() : "where " + m_groupCondition + " ";
}

std::optional<std::int64_t> FdgRefRenumbering::integerOf(const std::string& query) {
  sql::Select select(m_runner.target(), query);
  std::optional<std::int64_t> value;
  if (select.execute() && select.fetch()) value = select.field(1).asInteger();
  select.close();
  return value;
}

std::optional<bool> FdgRefRenumbering::setBased() {
  // Its two updates would fire the update triggers of fdg_ref twice per
  // moved row: the walk moves each row once.
  if (m_runner.mayHaveTriggers("fdg_ref")) return std::nullopt;
  const std::string scope = listingCondition();
  const auto rows = integerOf("select count(*) from fdg_ref " + scope);
  const auto withoutGroup = integerOf("select count(*) from fdg_ref " +
                                      (scope.empty() ? "where " : scope + "and ") + "grp_id is null");
  // The moved rows wait below every number the table holds (and below 1).
  const auto lowest = integerOf("select min(seq_no) from fdg_ref");
  if (!rows || !withoutGroup || !lowest || *withoutGroup > 0) return std::nullopt;

  sql::Connection& target = m_runner.target();
  ManualCommit manual(target);
  if (*rows > 0 && !moveAtOnce(*rows, std::min<std::int64_t>(*lowest, 0))) {
    target.rollback();
    return std::nullopt;
  }
  if (*rows > m_runawayLimit) {
    target.commit();
    warnRunaway();
  }
  target.commit();
  return true;
}

// The position of a row is its row number within its group in seq_no order;
// a group's rows with the same number all move to the first position that
// number holds, as the walk's first move of them takes them all. The moves
// go first below every number (no key can clash whatever order the rows are
// written in) and from there to their places.
bool FdgRefRenumbering::moveAtOnce(std::int64_t rows, std::int64_t below) {
  const bool runaway = rows > m_runawayLimit;
  std::string placed =
      "SELECT grp_id, seq_no, row_number() OVER (PARTITION BY grp_id ORDER BY seq_no) AS pos";
  if (runaway) placed += ", row_number() OVER (ORDER BY grp_id, seq_no) AS n";
  placed += " FROM fdg_ref";
  if (!m_groupCondition.empty()) placed += " WHERE " + m_groupCondition;
  std::string moves = "SELECT grp_id, seq_no AS f, min(pos) AS t FROM placed WHERE seq_no > pos";
  // The walk reads one row more than its limit before it stops.
  if (runaway) moves += " AND n <= " + std::to_string(m_runawayLimit + 1);
  moves += " GROUP BY grp_id, seq_no";
  const std::string base = std::to_string(below);
  sql::Connection& target = m_runner.target();
  return target.executeNative(
             "WITH placed AS (" + placed + "), moves AS MATERIALIZED (" + moves +
             ") UPDATE fdg_ref SET seq_no = " + base +
             " - moves.t FROM moves WHERE fdg_ref.grp_id = moves.grp_id AND fdg_ref.seq_no = "
             "moves.f") &&
         target.executeNative("UPDATE fdg_ref SET seq_no = " + base + " - seq_no WHERE seq_no < " + base);
}

void FdgRefRenumbering::warnRunaway() {
  warningBox("AdjustGrpAndFdgRef Problem!", "Resequencing run away",
             m_runner.window() ? m_runner.window()->boxOwner() : nullptr);
}

bool FdgRefRenumbering::walk() {
  const std::string& title = m_runner.errorTitle();
  sql::Connection& target = m_runner.target();
  const std::string listing =
      "select grp_id, seq_no from fdg_ref " + listingCondition() + "order by grp_id, seq_no";
  // All rows are read first; a row whose seq_no is above its position in the
  // group moves down to it (a lower number that is free, as the rows are
  // visited in ascending order).
  std::vector<Move> moves;
  bool runaway = false;
  {
    // The steps before are committed, so a reader of its own sees their
    // rows, and it steps through the listing instead of holding all of it at
    // once; without one the target's own connection reads it.
    const auto reader = sql::openStreamingReader(target);
    std::unique_ptr<sql::Select> listed;
    if (reader) {
      listed = std::make_unique<sql::Select>(*reader, listing);
      if (!listed->execute()) listed.reset();
    }
    if (!listed) {
      listed = std::make_unique<sql::Select>(target, listing);
      if (!listed->execute()) {
        m_runner.reportFailure(title, "Cannot list all rows in prep for reseq.  SQL= ",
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
      if (++rowsRead > m_runawayLimit) {
        runaway = true;
        break;
      }
    }
    // A listing cut short by an error would leave rows unnumbered.
    const bool readWhole = runaway || rows.status().ok();
    rows.close();
    if (!readWhole) {
      m_runner.reportFailure(title, "Cannot list all rows in prep for reseq.  SQL= ",
                             title + ": Cannot list all rows in prep for reseq???", listing);
      return false;
    }
  }

  // One transaction for all the moves instead of a commit per row; the moves
  // that succeeded before a failure are committed all the same.
  ManualCommit manual(target);
  // One statement for every move, the numbers bound; the moves run in
  // ascending order, each into a number already free.
  sql::Statement statement(target, "Update fdg_ref set seq_no = ? where grp_id = ? and seq_no = ?");
  for (const Move& move : moves) {
    statement.bind(
        {sql::Value::integer(move.to), sql::Value::integer(move.group), sql::Value::integer(move.from)});
    if (!statement.execute()) {
      const std::string update = "Update fdg_ref set seq_no = " + std::to_string(move.to) +
                                 " where grp_id = " + std::to_string(move.group) +
                                 " and seq_no = " + std::to_string(move.from);
      target.commit();
      m_runner.reportFailure("AdjustGrpAndFdgRef Problem",
                             "Cannot resequence rows.  SQL= ", title + ": Cannot resequence rows", update);
      return false;
    }
    statement.freeCursor();
  }
  if (runaway) {
    target.commit();
    warnRunaway();
  }
  target.commit();
  return true;
}

}  // namespace kx::adjust
