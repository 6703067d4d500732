// Adjustments of converted rows whose columns kept their place but changed
// their meaning: group minimum elevation, provision organisations and the
// energy-dispersal indicator of the modulation characteristics.

#include "common/prompt.h"
#include "transfer_v6/krv_v6_database_pair.h"
#include "v6_internal.h"

namespace kx {

namespace {

// Runs one statement on the target: committed on success, otherwise the
// box with the text and the statement.
bool runAdjustment(sql::Connection& target, const std::string& statement, const std::string& title,
                   const std::string& boxText) {
  sql::Statement st(target, statement);
  if (st.execute()) {
    st.commit();
    st.drop();
    return true;
  }
  st.drop();
  kx::infoBox(title, boxText + statement);
  return false;
}

}  // namespace

bool KRVv6DatabasePair::Adjustment2Groups(const std::string& /*status*/) {
  const std::string statement = std::string("update grp set elev_min = null where ntc_id in ") +
                                "(select ntc_id from notice where plan_id is null order by ntc_id)" +
                                restriction(" and ntc_id in " + runNotices());
  return runAdjustment(*oTargetConn, statement, "Adjustment2Groups Error",
                       "Cannot execute grp update.  SQL= ");
}

bool KRVv6DatabasePair::Adjustment2Provns(const std::string& /*status*/) {
  // Without the satellite systems every organisation would count as a
  // country and be moved: an empty (or unreadable) satsys fails the step
  // and leaves the provisions as they were copied.
  const std::string count = "select count(*) from satsys";
  std::int64_t systems = -1;
  {
    sql::Select sel(*oTargetConn, count);
    if (sel.execute() && sel.fetch()) systems = sel.field(1).asInteger();
    sel.close();
  }
  if (systems <= 0) {
    const std::string reason = systems == 0
                                   ? "The satellite-system table satsys of the target is empty"
                                   : "The satellite-system table satsys of the target cannot be read";
    kx::infoBox("Adjustment2provns Error", reason + ": the provisions are not adjusted.  SQL= " + count);
    log("Adjustment2Provns Error: " + reason + "; provn and tr_provn were not adjusted.", true);
    return false;
  }
  // A provision that is already a version-6 row (one the run did not bring)
  // keeps its organisation and country.
  auto statement = [this](const std::string& table, const std::string& ofThisRun) {
    return "UPDATE " + table + " SET ctry=ntwk_org, ntwk_org=null " + "WHERE ntwk_org is not null " +
           "and ntwk_org not IN ('INM','IT','SYM') " + "and ntwk_org not IN (select org_sym from satsys)" +
           restriction(ofThisRun);
  };
  const bool provn = runAdjustment(*oTargetConn, statement("provn", " and grp_id in " + runGroups()),
                                   "Adjustment2provns Error", "Cannot execute provn update.  SQL= ");
  const bool trProvn = runAdjustment(*oTargetConn, statement("tr_provn", " and ntc_id in " + runNotices()),
                                     "Adjustment2provns Error", "Cannot execute tr_provn update.  SQL= ");
  return provn && trProvn;
}

bool KRVv6DatabasePair::Adjustment2ModChars() {
  // A work table a killed run left is this step's to replace.
  v7::execute(*oTargetConn, "drop table tempmodchar");
  const std::string gather = std::string("SELECT grp_id, seq_emiss, nrg_dsp_type INTO tempmodchar ") +
                             "FROM mod_char in '" + sourceFileLiteral() + "' " +
                             "WHERE nrg_dsp_type is not null " +
                             restriction("and grp_id in " + runGroups() + " ") + "ORDER BY grp_id, seq_emiss";
  if (!runAdjustment(*oTargetConn, gather, "Adjustment2ModChars Error", "Cannot gather mod_char data  SQL= "))
    return false;
  const std::string update = std::string("UPDATE mod_char m, tempmodchar t SET m.i_nrgy_dsp_typ=1 ") +
                             "WHERE m.grp_id=t.grp_id and m.seq_emiss=t.seq_emiss ";
  if (!runAdjustment(*oTargetConn, update, "Adjustment2ModChars Error",
                     "Cannot execute mod_char update.  SQL= "))
    return false;
  v7::execute(*oTargetConn, "DROP TABLE tempmodchar");
  return true;
}

}  // namespace kx
