// The key lists: ntc_upd and grp_upd (what a run transfers), ntc_del and
// grp_del (what it deletes from the target first), and the Ingres session
// lists on the source side.

#include "pair_internal.h"
#include "platform/sql/odbc.h"
#include "transfer_v7/krv_database_pair.h"

namespace kx {

namespace {
constexpr const char* kSessionClause = " ON COMMIT PRESERVE ROWS with norecovery, location = (ii_work)";

// The basis's "select *" becomes "select ntc_id", whatever the blanks
// between "select" and "*" (the default basis has two): the session list
// holds the notice keys only.
std::string selectNoticeKeys(std::string query) {
  const std::size_t select = v7::lower(query).find("select");
  if (select == std::string::npos) return query;
  std::size_t star = select + 6;
  while (star < query.size() && query[star] == ' ') ++star;
  if (star < query.size() && query[star] == '*') query.replace(select, star + 1 - select, "select ntc_id");
  return query;
}

}  // namespace

bool lastHistoryRowUnfinished(sql::Connection& target, const std::string& mnemonic) {
  if (!target.tableExists("upd_hist")) return false;
  sql::Select last(target, "select f_success, comments, prog_mne from upd_hist order by d_update desc");
  const bool unfinished = last.execute() && last.fetch() && v7::trim(last.field(1).asText()) == "N" &&
                          v7::trim(last.field(2).asText()) == "Update aborted" &&
                          v7::upper(v7::trim(last.field(3).asText())) == v7::upper(mnemonic.substr(0, 12));
  last.close();
  return unfinished;
}

bool KRVDatabasePair::finishesKilledRun() {
  // The owner knows the run it starts: it says whether a run of its own
  // left the target unfinished and this one is that run again.
  if (oXferWindow)
    if (const auto told = oXferWindow->OwnerFinishesUnfinishedRun()) return *told;
  std::string mnemonic = "unknown";
  if (oXferWindow)
    if (auto m = oXferWindow->OwnerMnemonic()) mnemonic = m->substr(0, 12);
  return lastHistoryRowUnfinished(*oTargetConn, mnemonic);
}

bool KRVDatabasePair::SetupUpdateTables(bool cleanUp) {
  if (lIngres) SetupUpdateTables4Ingres(cleanUp);

  std::string debugText;
  sql::ErrorInfo error;
  if (v7::execute(*oTargetConn, "delete * from ntc_upd", &error)) {
    debugText = "ntc_upd table present.  ntc_id data deleted.\n";
  } else {
    debugText = "ntc_upd table not present (delete failed).  Table created.\n";
    debugBox("SetupUpdateTables Debug", "ntc_upd table not present (delete failed).\n" + error.message);
    const std::string create = "CREATE TABLE ntc_upd (ntc_id INTEGER NOT NULL)";
    if (!v7::execute(*oTargetConn, create, &error)) {
      if (InteractiveMode())
        infoBox("Create ntc_id Table Failed!?!", failureText(create, error.sqlState, error.message));
      return false;
    }
    const std::string index = "CREATE UNIQUE INDEX PrimaryKey ON ntc_upd (ntc_id)";
    if (!v7::execute(*oTargetConn, index, &error) && !cleanUp) {
      if (InteractiveMode())
        infoBox("Create/Del ntc_upd Table Failed!?!", failureText(index, error.sqlState, error.message));
      return false;
    }
  }
  debugBox(m_className + ":SetupUpdateTables Debug", debugText);

  if (v7::execute(*oTargetConn, "delete * from grp_upd", &error)) {
    debugText += "grp_upd table present.  grp_id data deleted.\n";
  } else {
    debugText += "grp_upd table not present (delete failed).  Table created.\n";
    debugBox("SetupUpdateTables Debug", "grp_upd table not present (delete failed).\n" + error.message);
    v7::execute(*oTargetConn, "CREATE TABLE grp_upd (grp_id INTEGER NOT NULL)");
    const std::string index = "CREATE UNIQUE INDEX PrimaryKey ON grp_upd (grp_id)";
    if (!v7::execute(*oTargetConn, index, &error) && InteractiveMode() && !cleanUp)
      infoBox("Create/Del grp_upd Table Failed!?!", failureText(index, error.sqlState, error.message));
  }
  debugBox(m_className + ":SetupUpdateTables Debug", debugText);
  return true;
}

KRVDatabasePair& KRVDatabasePair::SetupDeleteTables(bool cleanUp, bool keepRemovedGroups) {
  std::string debugText = "ntc_del table present.  ntc_id data deleted.\n";
  if (!v7::execute(*oTargetConn, "delete from ntc_del")) {
    v7::execute(*oTargetConn, "CREATE TABLE ntc_del (ntc_id INTEGER NOT NULL)");
    v7::execute(*oTargetConn, "CREATE UNIQUE INDEX PrimaryKey ON ntc_del (ntc_id)");
    debugText += "ntc_del table not present.  Table created.";
  }
  oTargetConn->commit();
  if (!cleanUp && lLookForDeletes) {
    v7::execute(*oTargetConn, "insert into ntc_del select * from ntc_del in '" + sourceFileLiteral() + "'");
    debugText += "ntc_del data inserted.\n\n";
  }
  debugBox(m_className + ":SetupUpdateTables Debug", debugText);

  debugText += "grp_del table present.  grp_id data deleted.\n";
  // A run of this program that did not end (it was killed) left its list:
  // the groups on it that grp no longer holds are those it took out of grp,
  // whose rows it may not have deleted from every table after grp yet. When
  // this run is that run again, they stay on the list, so that this run
  // deletes those rows as that run would have; the groups grp holds are
  // listed anew. A run that ended short of its end with such rows left
  // keeps them on the list for the same reason.
  bool keptRemovedGroups = false;
  if ((cleanUp ? keepRemovedGroups : finishesKilledRun()) &&
      v7::execute(*oTargetConn, "delete from grp_del where grp_id in (select grp_id from grp)")) {
    sql::Select kept(*oTargetConn, "select count(*) from grp_del");
    keptRemovedGroups = kept.execute() && kept.fetch() && kept.field(1).asInteger() > 0;
    kept.close();
    if (keptRemovedGroups) debugText += "grp_del: the groups an earlier run took out of grp kept.\n";
  } else if (!v7::execute(*oTargetConn, "delete from grp_del")) {
    v7::execute(*oTargetConn, "CREATE TABLE grp_del (grp_id INTEGER NOT NULL)");
    v7::execute(*oTargetConn, "CREATE UNIQUE INDEX PrimaryKey ON grp_del (grp_id)");
    debugText += "grp_del table not present.  Table created.\n";
  }
  oTargetConn->commit();

  m_grpDelFromNoticeList = false;
  if (!cleanUp) {
    const bool generate = settingLogical("Update", "GenerateGroupDeletes", true);
    std::string statement = "insert into grp_del ";
    if (lLookForDeletes && generate) {
      statement += "select grp_id from grp where ntc_id in (select ntc_id from ntc_del)";
    } else if (lLookForDeletes) {
      statement += "select * from grp_del in '" + sourceFileLiteral() + "'";
      // The source may list a group kept on the list too.
      if (keptRemovedGroups) statement += " where grp_id not in (select grp_id from grp_del)";
    } else if (v7::findKeyword(sSQLBasis, "where", false) != std::string::npos) {
      // The target's groups of the selected networks. The user's condition is
      // run only as the basis on the source; the networks it selected reach
      // the target as the notice list, from which grp_del is loaded then.
      debugBox(m_className + ":SetupUpdateTables Debug", "will append incoming com_el SQL: " + sSQLBasis);
      m_grpDelFromNoticeList = true;
      statement.clear();
    } else {
      statement += "select grp_id from grp where ntc_id in (select distinct ntc_id from com_el in '" +
                   sourceFileLiteral() + "')";
      debugBox(m_className + ":SetupUpdateTables Debug", "Will now execute: " + statement);
    }
    if (!statement.empty()) {
      sql::ErrorInfo error;
      if (!v7::execute(*oTargetConn, statement, &error) && InteractiveMode())
        infoBox("Group Delete Table Error", "Unable to load grp_del table with SQL statement:\n" + statement);
      oTargetConn->commit();
      debugText +=
          std::string("grp_del data ") + (lLookForDeletes && generate ? "generated." : "inserted.") + "\n";
    }
  }
  debugBox(m_className + ":SetupUpdateTables Debug", debugText);
  return *this;
}

void KRVDatabasePair::loadGrpDelFromNoticeList() {
  if (!m_grpDelFromNoticeList) return;
  m_grpDelFromNoticeList = false;
  const std::string statement =
      "insert into grp_del select grp_id from grp where ntc_id in (select * from ntc_upd)";
  debugBox(m_className + ":SetupUpdateTables Debug", "Will now execute: " + statement);
  if (!v7::execute(*oTargetConn, statement) && InteractiveMode())
    infoBox("Group Delete Table Error", "Unable to load grp_del table with SQL statement:\n" + statement);
  oTargetConn->commit();
}

bool KRVDatabasePair::SetupUpdateTables4Ingres(bool cleanUp, bool noticeOnly, const std::string& noticeSql) {
  v7::execute(*oSourceConn, "drop table session.ntc_upd");
  if (!cleanUp) {
    std::string query = noticeSql;
    if (!noticeOnly) {
      const std::size_t order = v7::lower(sSQLBasis).rfind("order");
      query = selectNoticeKeys(order == std::string::npos ? sSQLBasis : sSQLBasis.substr(0, order));
    }
    const std::string statement =
        "declare global temporary table session.ntc_upd as " + query + kSessionClause;
    debugBox("SetupUpdateTables Debug", "Request for lXferIngresRowByRow:\n" + statement);
    sql::ErrorInfo error;
    if (!v7::execute(*oSourceConn, statement, &error)) {
      if (InteractiveMode())
        infoBox("Create/Del session.ntc_upd Table Failed!?!",
                failureText(statement, error.sqlState, error.message));
      return false;
    }
  }
  if (noticeOnly) return true;
  v7::execute(*oSourceConn, "drop table session.grp_upd");
  if (!cleanUp) {
    const std::string statement =
        std::string(
            "declare global temporary table session.grp_upd as select grp_id from grp where ntc_id in ") +
        "(select * from session.ntc_upd)" + kSessionClause;
    debugBox("SetupUpdateTables Debug", "Request for lXferIngresRowByRow:\n" + statement);
    sql::ErrorInfo error;
    if (!v7::execute(*oSourceConn, statement, &error) && InteractiveMode())
      infoBox("Create/Del grp_upd Table Failed!?!", failureText(statement, error.sqlState, error.message));
  }
  return true;
}

bool KRVDatabasePair::keptGroupListEmpty() {
  sql::Select count(*oTargetConn, "select count(*) from grp_upd");
  const bool empty = count.execute() && count.fetch() && count.field(1).asInteger() == 0;
  count.close();
  return empty;
}

bool KRVDatabasePair::XferGroups(const std::string& prefix, bool extra, bool keepLists, bool linked) {
  if (keepLists) {
    debugBox("NetworkDownload Debug", "Group level transfer will use old group list!");
    // A run that broke off before its group tables kept its notice list with
    // an empty group list, while the groups of those notices are deleted
    // from the target: the list is built from the kept notices as that run
    // would have built it.
    if (!lIngres && keptGroupListEmpty()) {
      message("Querying Frequency Group Table...");
      if (lRowByRow) {
        LoadGrpIDs4RowXRow();
      } else if (!fillGroupList()) {
        return false;
      }
    }
    return XferGroupStructure(prefix, extra);
  }
  if (lWholeTables && (lDeleteOverride || nActivity == 0)) {
    debugBox("NetworkDownload Debug", "Group level transfer will be without group list!");
    return XferGroupStructure(prefix, extra, linked);
  }
  message("Querying Frequency Group Table...");
  if (lRowByRow) {
    LoadGrpIDs4RowXRow();
    return XferGroupStructure(prefix, extra);
  }
  if (lIngres) return XferGroupsFromIngres(prefix, extra);
  if (!fillGroupList()) return false;
  return XferGroupStructure(prefix, extra, linked);
}

bool KRVDatabasePair::fillGroupList() {
  std::string statement = "insert into grp_upd  select grp_id from grp in '";
  if (lAttachedSource) {
    statement += "' [ODBC;DSN=" + sSourceDSN + ";" + sUserPassword + "]";
  } else {
    statement += sourceFileLiteral() + "'";
  }
  statement += " where ntc_id in (select * from ntc_upd)";
  if (!v7::execute(*oTargetConn, statement)) {
    if (InteractiveMode())
      infoBox("Group Transfer Error!",
              "Unable to build Group Update List!\n" + sql::maskPasswords(statement));
    return false;
  }
  return true;
}

KRVDatabasePair& KRVDatabasePair::LoadGrpIDs4RowXRow() {
  const std::string statement = std::string("insert into grp_upd select grp_id from grp where ntc_id in ") +
                                "(select * from ntc_upd) order by grp_id";
  sql::ErrorInfo error;
  if (!v7::execute(*oTargetConn, statement, &error)) {
    infoBox("LoadGrpIDs for XferRowXRow", "Cannot store grp_ids in grp_upd table... error follows...");
    infoBox("LoadGrpIDs for XferRowXRow", error.describe());
  }
  return *this;
}

bool KRVDatabasePair::XferGroupsFromIngres(const std::string& prefix, bool extra) {
  const std::string query = "select grp_id from grp where ntc_id in (" + sNoticeIdList + ")";
  sql::Select sel(*oSourceConn, query);
  if (!sel.execute()) {
    if (InteractiveMode())
      infoBox("Group Transfer Error (Ingres)!", "Unable to build Group Update List!\n" + query);
    sel.close();
    return false;
  }
  std::int64_t rowsRead = 0;
  while (sel.fetch()) {
    ++rowsRead;
    // Whole numbers only: these ids are spliced into later statements.
    sGroupIdList += std::to_string(sel.field(1).asInteger()) + ",";
  }
  if (!sel.status().ok()) {
    keyListFailed("grp_upd", query, sel.status(), rowsRead);
    sel.close();
    sGroupIdList.clear();
    return false;
  }
  sel.close();
  if (!sGroupIdList.empty()) sGroupIdList.pop_back();
  return XferGroupStructure(prefix, extra);
}

}  // namespace kx
