#include "group_dates.h"

#include <string>

#include "platform/sql/odbc.h"

namespace kx::adjust {

namespace {

// The stand-in compares text with a literal without regard to case, as the
// translated statements of the rule do.
constexpr const char* kIsQ = "d_type = 'Q' COLLATE NOCASE";
constexpr const char* kIsG = "d_type = 'G' COLLATE NOCASE";
constexpr const char* kIsJ = "d_type = 'J' COLLATE NOCASE";

constexpr const char* kDatesTable = "temp.kx_group_dates";

// A notice of the group whose notification reason is "N".
constexpr const char* kNewNotice =
    "EXISTS (SELECT 1 FROM notice AS n WHERE n.ntc_id = g.ntc_id AND n.ntf_rsn = 'N' COLLATE NOCASE)";

}  // namespace

GroupDates::GroupDates(StepRunner& runner, const RunScope& scope) : m_runner(runner), m_scope(scope) {}

std::vector<Step> GroupDates::steps() const {
  const std::string title = m_runner.errorTitle();
  return {
      {"update grp g, fdg_ref f "
       "set g.d_rcv_start = f.d_fdg_rev "
       "where " +
           m_scope.groups("f.grp_id = g.grp_id "
                          "and f.d_type ='Q' ",
                          "g.grp_id"),
       "Cannot execute Q-date re-assignment.  SQL= ", title + ": Cannot execute Q-date re-assignment"},
      {"update grp g, fdg_ref f "
       "set g.d_reg_limit = f.d_fdg_rev "
       "where " +
           m_scope.groups("f.grp_id = g.grp_id "
                          "and f.d_type ='G' ",
                          "g.grp_id"),
       "Cannot execute G-date re-assignment.  SQL= ", title + ": Cannot execute G-date re-assignment"},
      {"update grp g, fdg_ref f, notice n "
       "set g.f_biu = 'C' "
       "where " +
           m_scope.groups("f.d_type ='J' "
                          "and g.grp_id = f.grp_id "
                          "and n.ntc_id = g.ntc_id "
                          "and n.ntf_rsn = 'N'",
                          "g.grp_id"),
       "Cannot execute J-date re-assignment.  SQL= ", title + ": Cannot execute J-date re-assignment"},
  };
}

bool GroupDates::run() {
  if (const auto done = atOnce()) return *done;
  return stepByStep();
}

bool GroupDates::stepByStep() { return m_runner.runAll(steps()); }

std::optional<bool> GroupDates::atOnce() {
  sql::Connection& target = m_runner.target();
  // The rule's statements fire the triggers of grp once each: they run
  // themselves where there are any (none on another database either).
  if (m_runner.mayHaveTriggers("grp")) return std::nullopt;

  ManualCommit manual(target);
  target.commit();
  if (!updateAtOnce()) {
    target.rollback();
    return std::nullopt;
  }
  target.commit();
  return true;
}

// One row per group with Q, G or J rows: how many of each and the date of
// the Q and of the G row. A group with two rows of the same date type is
// left to the rule, whose statements keep whichever row they meet last.
bool GroupDates::updateAtOnce() {
  sql::Connection& target = m_runner.target();
  std::string rows = std::string("d_type COLLATE NOCASE IN ('Q', 'G', 'J')");
  if (!m_scope.wholeTables()) rows += " AND grp_id IN " + RunScope::groupList();
  const std::string dates =
      std::string("CREATE TEMP TABLE kx_group_dates AS SELECT grp_id, ") +                         //
      "sum(" + kIsQ + ") AS q_rows, max(CASE WHEN " + kIsQ + " THEN d_fdg_rev END) AS q_date, " +  //
      "sum(" + kIsG + ") AS g_rows, max(CASE WHEN " + kIsG + " THEN d_fdg_rev END) AS g_date, " +  //
      "sum(" + kIsJ + ") AS j_rows FROM fdg_ref WHERE " + rows + " GROUP BY grp_id";
  if (!target.executeNative(dates)) return false;
  const auto twice = target.nativeInteger(std::string("SELECT count(*) FROM ") + kDatesTable +
                                          " WHERE q_rows > 1 OR g_rows > 1");
  if (!twice || *twice > 0) return false;
  // Only the groups whose columns the rule sets to another value are
  // written (compared as stored: a text differing in case only differs).
  const std::string flagged = std::string("(d.j_rows > 0 AND ") + kNewNotice + ")";
  const std::string update = std::string("UPDATE grp AS g SET ") +
                             "d_rcv_start = CASE WHEN d.q_rows > 0 THEN d.q_date ELSE g.d_rcv_start END, " +
                             "d_reg_limit = CASE WHEN d.g_rows > 0 THEN d.g_date ELSE g.d_reg_limit END, " +
                             "f_biu = CASE WHEN " + flagged + " THEN 'C' ELSE g.f_biu END " +  //
                             "FROM " + kDatesTable + " AS d WHERE d.grp_id = g.grp_id AND (" +
                             "(d.q_rows > 0 AND g.d_rcv_start IS NOT d.q_date COLLATE BINARY) OR " +
                             "(d.g_rows > 0 AND g.d_reg_limit IS NOT d.g_date COLLATE BINARY) OR " +  //
                             "(g.f_biu IS NOT 'C' COLLATE BINARY AND " + flagged + "))";
  return target.executeNative(update) && target.executeNative(std::string("DROP TABLE ") + kDatesTable);
}

}  // namespace kx::adjust
