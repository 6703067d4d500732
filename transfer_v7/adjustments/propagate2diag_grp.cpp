// Builds the version-7 group diagram rows from the four diagram columns of
// every source group, or of the source groups of the run's notices. The rows
// those groups already have in the target (from an earlier run) go first,
// with those of the groups the run deletes (grp_del): a group the source no
// longer holds has left grp by now and keeps no diagram rows.

#include <optional>

#include "adjustment_steps.h"
#include "platform/sql/odbc.h"
#include "transfer_v7/v7_adjustments.h"

namespace kx {

namespace {

struct DiagramCopy {
  const char* select;
  const char* condition;  // after "' where "
  const char* reason;     // box text and log line share it
  // The same rows in the stand-in's own SQL, from the source's grp.
  const char* columns;  // after "SELECT grp_id, "
};

constexpr DiagramCopy kGroupDiagrams[] = {
    {"select grp_id, 'SA' as diag_type, area_no as diag_no, diag_area as attch_no, NULL as change_ts from "
     "grp in '",
     "(area_no > 0) or (diag_area > 0)", "Cannot execute service area copy", "'SA', area_no, diag_area"},
    {"select grp_id, 'SMK' as diag_type, NULL as diag_no, diag_spect as attch_no, NULL as change_ts from grp "
     "in '",
     "diag_spect > 0", "Cannot execute diag_spect copy", "'SMK', NULL, diag_spect"},
    {"select grp_id, 'MOTYP' as diag_type, NULL as diag_no, attch_mux as attch_no, NULL as change_ts from "
     "grp in '",
     "attch_mux > 0", "Cannot execute attch_mux copy", "'MOTYP', NULL, attch_mux"},
    {"select grp_id, 'AFRGN' as diag_type, NULL as diag_no, attch_reg as attch_no, NULL as change_ts from "
     "grp in '",
     "attch_reg > 0", "Cannot execute attch_reg copy", "'AFRGN', NULL, attch_reg"},
};

// The four copies as one statement on the stand-in: the source groups read
// once for all four, and the rows written in the order of diag_grp's key,
// so that its index grows at its end instead of taking each copy's rows all
// over it. The rows are those the four statements write, with the same
// values (diag_grp's columns take them by position, as the rule's inserts
// do); only the order they are written in differs, which nothing reads.
// Nothing of it stays and nullopt comes back where it cannot stand for them
// (another database, triggers on diag_grp, a source it cannot read, a row
// diag_grp refuses).
std::optional<bool> diagramsAtOnce(adjust::StepRunner& runner, const std::string& sourceFile,
                                   const adjust::RunScope& scope) {
  const auto source = runner.target().readingSchema(sourceFile);
  if (!source) return std::nullopt;
  std::string insert = "INSERT INTO main.diag_grp ";
  for (const DiagramCopy& copy : kGroupDiagrams) {
    if (&copy != kGroupDiagrams) insert += " UNION ALL ";
    insert += std::string("SELECT grp_id, ") + copy.columns + ", NULL FROM " + *source + ".grp WHERE (" +
              copy.condition + ")";
    if (!scope.wholeTables()) insert += " AND ntc_id IN (SELECT ntc_id FROM main.ntc_upd)";
  }
  insert += " ORDER BY 1, 2";
  return runner.atOnce("diag_grp", {insert});
}

}  // namespace

bool V7Adjustments::Propagate2DiagGrp(const std::string&) {
  const std::string title = "Propagate2DiagGrp Error";
  adjust::StepRunner runner(m_target, m_window, title, &m_failure);
  const adjust::RunScope scope(m_rows == Rows::WholeTables);
  if (!scope.wholeTables() &&
      !runner.run(
          {"delete * from diag_grp where grp_id in (select grp_id from grp_del) or grp_id in " +
               adjust::RunScope::groupList(),
           "Cannot delete earlier diagram rows.  SQL= ", title + ": Cannot delete earlier diagram rows"})) {
    return false;
  }
  if (diagramsAtOnce(runner, m_sourceDbFile, scope)) {
    runner.commit();
    return true;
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
