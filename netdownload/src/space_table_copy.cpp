// The table copy of the network download: one table's selected rows moved
// from the source into the target with the columns both sides have, after
// the rows they replace were deleted; the purge; the column lists.

#include "common/prompt.h"
#include "netdownload/space_database_pair.h"
#include "pair_internal.h"
#include "platform/sql/odbc.h"

namespace kx {

namespace {

// The key list of a key column: groups, or notices for every other key.
std::string keyListFor(const std::string& key) { return key == "grp_id" ? "grp_upd" : "ntc_upd"; }

constexpr const char* kTerminate = "\n\nDo you wish to terminate the processing?";

}  // namespace

bool SpaceDatabasePair::UpdateTable(const std::string& table, const std::string& prefix,
                                    const std::string& caption, const std::string& key, bool countRows,
                                    bool /*extra*/) {
  if (!InteractiveMode()) countRows = false;
  if (nActivity == 3) return PurgeTable(table, prefix, caption, key, countRows);
  if (lBreak) raiseBreak();
  if (lManualUpdate &&
      yesNo("Manual Update Active!", "Do you wish to update table: " + table + "?") == kAnswerNo)
    return true;

  sCurrentTable = table;
  const std::string keyList = keyListFor(key);

  std::string insert;
  if (lAttachedSource) {
    insert = "insert into " + table + " select " + table + ".* from " + table;
    insert += sAttachString.empty() ? " in '' [ODBC;DSN=" + sSourceDSN + ";" + sUserPassword + "] "
                                    : " in '" + v7::jetQuoted(sAttachString) + "' ";
  } else {
    std::string columns;
    if (lConverting) {
      columns = GetFieldList(table, nSourceVersion == 2 ? *oSourceConn : *oTargetConn);
    } else {
      columns = CompareFieldLists(table, *oSourceConn, *oTargetConn);
    }
    if (columns.empty()) {
      addFailedTable("=> " + table + ": table absent;");
      return false;
    }
    if (table == "attch" && columns.find("text") != std::string::npos) {
      insert = "insert into attch select *" + std::string(" from attch in '") + sourceFileLiteral() + "' ";
    } else {
      insert = "insert into " + table + " (" + columns + ") " + " select " + columns + " from " + table +
               " in '" + sourceFileLiteral() + "' ";
    }
  }

  if (!lWholeTables) {
    if (lIngres) {
      insert += " where " + key + " in (" + (key == "grp_id" ? sGroupIdList : sNoticeIdList) + ")";
    } else {
      insert += " where " + key + " in (select * from " + keyList + ")";
    }
  }
  debugBox("UpdateTable Debug", "Insert statement before delete processing:\n" + sql::maskPasswords(insert));

  v7::TableTransaction transaction(*oTargetConn);
  if (nActivity != 0 && !lDeleteOverride) {
    std::string list;
    if (lLookForDeletes) {
      list = key == "ntc_id" ? "ntc_del" : "grp_del";
    } else {
      list = key == "grp_id" ? "grp_del" : keyList;
    }
    const std::string del = "delete from " + table + " where " + key + " in (select * from " + list + ")";
    message("Deleting old data from " + table + " table ...");
    if (debugTurnedOn()) {
      debugLine(del);
      infoBox("UpdateTable Debug", "delete statement just before delete processing:\n" + del);
    }
    if (!executeCopyDelete(table, del)) return false;
  }

  if (lBreak) raiseBreak();

  if (lRowByRow) {
    InsertRowByRow(TableRef(table), prefix, caption, key, insert);
  } else {
    message(prefix + caption + " data ...");
    if (debugTurnedOn()) {
      debugLine(sql::maskPasswords(insert));
      infoBox("What's wrong with this?", sql::maskPasswords(insert));
    }
    sql::Statement st(*oTargetConn, insert);
    if (!st.execute()) {
      const sql::ErrorInfo error = st.status();
      st.drop();
      transaction.rollback();
      addFailedTable("=> " + table + ": update failed;");
      if (error.sqlState == "S0002" && !lAskAboutMissingTable) return false;
      if (!InteractiveMode()) return false;
      showErrorMsg(error, insert);
      std::string question =
          "A problem has occurred while attempting to execute:\n" + sql::maskPasswords(insert) + kTerminate;
      if (error.sqlState == "23000" && error.nativeError == -1605) {
        // The keys of the source rows that are already in the target and are
        // not replaced by this run (the delete left them in place).
        const std::string duplicates = "duplicates_" + table;
        v7::execute(*oTargetConn, "drop table " + duplicates);
        v7::execute(*oTargetConn, "select distinct " + key + " into " + duplicates + " from " + table +
                                      " in '" + sourceFileLiteral() + "' where (" + key +
                                      " in (select distinct " + key + " from " + table + ")) and (" + key +
                                      " not in (select distinct " + key + " from " + keyList +
                                      ")) order by " + key);
        question = "A duplicate-keys problem has occurred while attempting to insert rows into the " + table +
                   " table." +
                   "\n\nProblem key values have been inserted into target database table: " + duplicates +
                   kTerminate;
      }
      if (yesNo("SQL Execution Error on Insert into table: " + table, question) == kAnswerYes) raiseBreak();
      return false;
    }
    st.drop();
  }
  if (!transaction.commit()) {
    addFailedTable("=> " + table + ": update failed;");
    return false;
  }

  if (countRows) {
    message("Counting updated rows in " + caption + " table...");
    const std::int64_t count = countCopiedRows(table, key, keyList);
    m_window->UpdateTableCount(table, count);
  }
  return true;
}

bool SpaceDatabasePair::PurgeTable(const std::string& table, const std::string& /*prefix*/,
                                   const std::string& /*caption*/, const std::string& key, bool countRows) {
  if (lBreak) raiseBreak();
  if (lManualUpdate &&
      yesNo("Manual Update Active!", "Do you wish to purge table: " + table + "?") == kAnswerNo)
    return true;
  sCurrentTable = table;
  const std::string statement =
      "delete from " + table + " where " + key + " in (select * from " + keyListFor(key) + ")";
  message("Purging data from " + table + " table ...");
  if (debugTurnedOn()) debugLine(statement);

  if (!executePurge(table, statement)) return false;
  if (countRows && m_window != nullptr) m_window->UpdateTableCount(table, 0, "ok");
  return true;
}

std::string SpaceDatabasePair::GetFieldList(const std::string& table, sql::Connection& conn) {
  return v7::stationColumnsExchanged(table, v7::columnList(table, conn));
}

}  // namespace kx
