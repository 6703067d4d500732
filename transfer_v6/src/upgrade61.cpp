// The in-place upgrade of a 6.0 target to 6.1: the two Appendix 30B
// reference tables, the new plan-strap columns and the removal of the tables
// layout 6.1 no longer has, recorded in a history row of its own.

#include "transfer_v6/krv_v6_database_pair.h"
#include "v6_internal.h"

namespace kx {

namespace {

struct UpgradeStep {
  const char* statement;  // a leading "@" stands for the source-file copy of the named table
  const char* success;
  const char* failure;
  bool counts;      // a failure clears the success flag
  bool blankAfter;  // the log line is followed by a blank line
};

constexpr UpgradeStep kUpgradeSteps[] = {
    {"@ap30b_ref_se", "ap30b_ref_se table creation completed ", "ap30b_ref_se table creation failed.", true,
     true},
    {"@ap30b_ref_agg", "ap30b_ref_agg table creation completed ", "ap30b_ref_agg table creation failed.",
     true, true},
    {"alter table pl_strap add pbeam_name varchar(8)", "pl_strap table appended with column pbeam_name",
     "pl_strap table altering failed: pbeam_name", true, false},
    {"alter table pl_strap add multibeam_set integer", "pl_strap table appended with column multibeam_set",
     "pl_strap table altering failed: multibeam_set", true, false},
    {"alter table pl_strap add exop_set integer", "pl_strap table appended with column exop_set",
     "pl_strap table altering failed: exop_set", true, false},
    {"alter table pl_strap add f_victim_op char(1)", "pl_strap table appended with column f_victim_op",
     "pl_strap table altering failed: f_victim_op", true, false},
    {"alter table pl_strap add agg_tolerance float4", "pl_strap table appended with column agg_tolerance",
     "pl_strap table altering failed: agg_tolerance", true, true},
    {"drop table c2i_se", "c2i_se table removed", "c2i_se table removal failed", false, false},
    {"drop table c2i_aggr", "c2i_aggr table removed", "c2i_aggr table removal failed", false, false},
    {"drop table sps_a30b_results", "sps_a30b_results table removed", "sps_a30b_results table removal failed",
     false, true},
};

}  // namespace

KRVv6DatabasePair& KRVv6DatabasePair::AutoUpdateTo61() {
  bool ok = true;
  for (const UpgradeStep& step : kUpgradeSteps) {
    std::string statement = step.statement;
    if (statement.front() == '@') {
      const std::string table = statement.substr(1);
      noteCarried(table);
      statement = "select * INTO " + table + " from " + table + " in '" + sourceFileLiteral() + "' ";
    }
    sql::Statement st(*oTargetConn, statement);
    const bool done = st.execute();
    st.freeCursor();
    log(done ? step.success : step.failure, step.blankAfter);
    if (!done && step.counts) ok = false;
  }
  const std::string stamp = WriteHistory();
  const std::string comment = std::string(ok ? "Successful" : "Attempted") + " upgrade to version 6.1";
  sFailedTables = "6.0 to 6.1";
  UpdateHistory(stamp, !ok, comment);
  sFailedTables.clear();
  log(comment, true);
  if (ok) {
    sql::Statement st(*oTargetConn, "update krv_ooak set version_no_sub = 1");
    log(st.execute() ? "krv_ooak table updated with sub version =1" : "krv_ooak table update failed", true);
    st.freeCursor();
  }
  return *this;
}

}  // namespace kx
