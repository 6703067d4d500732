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

// Closes each question asked after a failed insert, so that a Yes answer ends the run through
// raiseBreak.
constexpr const char* kTerminate = "\n\nDo you wish to terminate the processing?";

}  // namespace

// Replaces one table's selected rows: the old rows are deleted and the source rows inserted inside
// one target transaction, so a refused insert rolls back the delete as well. Returns true on
// success or when the user skips the table under manual update. Returns false when the table is
// absent, the delete or insert fails, or the commit fails. Activity 3 is routed to PurgeTable
// instead.
bool SpaceDatabasePair::UpdateTable(const std::string& table, const std::string& prefix,
                                    const std::string& caption, const std::string& key, bool countRows,
                                    bool /*extra*/) {
  // The count is reported through m_window at the end, so counting is switched off outside
  // interactive mode.
  if (!InteractiveMode()) countRows = false;
  if (nActivity == 3) return PurgeTable(table, prefix, caption, key, countRows);
  if (lBreak) raiseBreak();
  // Answering No skips the table but still reports success, so the caller goes on to the next
  // table.
  if (lManualUpdate &&
      yesNo("Manual Update Active!", "Do you wish to update table: " + table + "?") == kAnswerNo)
    return true;

  sCurrentTable = table;
  noteCarried(table);
  // A key of "grp_id" gives "grp_upd"; "ntc_id" or any other key gives "ntc_upd".
  const std::string keyList = keyListFor(key);

  std::string insert;
  // An attached source is copied whole-row with a Jet "in" clause. With no attach string the
  // clause is an ODBC connect string built from the source DSN, e.g. " in ''
  // [ODBC;DSN=INGRES-SRC;<sUserPassword>] ".
  if (lAttachedSource) {
    insert = "insert into " + table + " select " + table + ".* from " + table;
    insert += sAttachString.empty() ? " in '' [ODBC;DSN=" + sSourceDSN + ";" + sUserPassword + "] "
                                    : " in '" + v7::jetQuoted(sAttachString) + "' ";
  } else {
    std::string columns;
    // While converting, the columns are listed from one side only: the source when it is version
    // 2, otherwise the target. Without converting, CompareFieldLists decides the columns.
    if (lConverting) {
      columns = GetFieldList(table, nSourceVersion == 2 ? *oSourceConn : *oTargetConn);
    } else {
      columns = CompareFieldLists(table, *oSourceConn, *oTargetConn);
    }
    // An empty column list stops the copy before anything is deleted, so the target table is left
    // as it was.
    if (columns.empty()) {
      addFailedTable("=> " + table + ": table absent;");
      return false;
    }
    // The substring test also matches any column name that merely contains "text". The attch table
    // is then copied with select *, which matches columns by position.
    if (table == "attch" && columns.find("text") != std::string::npos) {
      insert = "insert into attch select *" + std::string(" from attch in '") + sourceFileLiteral() + "' ";
    } else {
      insert = "insert into " + table + " (" + columns + ") " + " select " + columns + " from " + table +
               " in '" + sourceFileLiteral() + "' ";
    }
  }

  std::string selection;
  // With lWholeTables there is no where clause and every source row is copied. Otherwise an Ingres
  // source gets an inline id list, and any other source gets a subquery on the key list, e.g. "
  // where ntc_id in (select * from ntc_upd)".
  if (!lWholeTables) {
    if (lIngres) {
      selection = " where " + key + " in (" + (key == "grp_id" ? sGroupIdList : sNoticeIdList) + ")";
    } else {
      selection = " where " + key + " in (select * from " + keyList + ")";
    }
  }
  // Kept apart so that refusedRow can search for the refused row with and without the selection.
  const std::string insertWithoutSelection = insert;
  insert += selection;
  debugBox("UpdateTable Debug", "Insert statement before delete processing:\n" + sql::maskPasswords(insert));

  // The delete and the insert share this transaction, so a rollback brings the deleted rows back.
  v7::TableTransaction transaction(*oTargetConn);
  // Activity 0 is what the construction tests see for a new target made from the container, and no
  // rows are deleted for it. lDeleteOverride also suppresses the delete.
  if (nActivity != 0 && !lDeleteOverride) {
    std::string list;
    // With lLookForDeletes, ntc_id reads ntc_del and every other key reads grp_del. Otherwise
    // grp_id reads grp_del and the rest read the key list, e.g. "delete from X where ntc_id in
    // (select * from ntc_upd)".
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
  // The deletion is the run's from here on, unless the table's transaction
  // is rolled back whole.
  const bool rowsDeletedBefore = m_rowsMayBeDeleted;
  // The flag only ever turns on here; the rollback path restores the value it had before this
  // table.
  m_rowsMayBeDeleted = m_rowsMayBeDeleted || (nActivity != 0 && !lDeleteOverride);

  // Checked again between the delete and the insert, so a break is honoured before the rows go in.
  if (lBreak) raiseBreak();

  // Both paths use the same insert statement, and both reach the commit below.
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
      // The row the target refused, looked for while the target is as the
      // insert found it.
      std::int64_t refusedRows = 1;
      const std::string refused =
          refusedRow(TableRef(table), insertWithoutSelection, selection, error, refusedRows);
      // The rollback must come after refusedRow, and the deletion flag is restored with it,
      // because the delete is undone too.
      transaction.rollback();
      m_rowsMayBeDeleted = rowsDeletedBefore;
      copyFailed(table, "update failed", error, refused, refusedRows);
      // SQLSTATE S0002 is the ODBC "base table not found" state. When lAskAboutMissingTable is
      // off, a missing table fails quietly.
      if (error.sqlState == "S0002" && !lAskAboutMissingTable) return false;
      // In batch mode nothing is asked; the failure is already recorded by copyFailed.
      if (!InteractiveMode()) return false;
      showErrorMsg(error, insert);
      std::string question =
          "A problem has occurred while attempting to execute:\n" + sql::maskPasswords(insert) + kTerminate;
      // This pairing of state and native code is what the code treats as a duplicate-key refusal.
      if (error.sqlState == "23000" && error.nativeError == -1605) {
        // The keys of the source rows that are already in the target and are
        // not replaced by this run (the delete left them in place).
        const std::string duplicates = "duplicates_" + table;
        // Dropped first so the select-into below can create the table afresh; the result of the
        // drop is not checked.
        v7::execute(*oTargetConn, "drop table " + duplicates);
        // Collects source keys that are already in the target table and are missing from the key
        // list, i.e. rows the delete did not remove.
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
      // Yes ends the run through raiseBreak; No leaves the table reported as failed and returns
      // false.
      if (yesNo("SQL Execution Error on Insert into table: " + table, question) == kAnswerYes) raiseBreak();
      return false;
    }
    st.drop();
  }
  // A failed commit is reported like a failed insert, with the transaction's own error.
  if (!transaction.commit()) {
    copyFailed(table, "update failed", transaction.error());
    return false;
  }

  if (countRows) {
    message("Counting updated rows in " + caption + " table...");
    // countCopiedRows gets the same key and key list the copy used.
    const std::int64_t count = countCopiedRows(table, key, keyList);
    m_window->UpdateTableCount(table, count);
  }
  return true;
}

// Purges only: the rows whose keys are in the key list are deleted and nothing is inserted. A No
// under manual update skips the table and still returns true.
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
  // A purged table is shown with a count of 0 and the "ok" note, and only when a window exists.
  if (countRows && m_window != nullptr) m_window->UpdateTableCount(table, 0, "ok");
  return true;
}

// Strips the leading 2 from group keys in the target table. Returns true when the keys were
// changed or the production was cancelled. Returns false when the keys stay as they were and the
// run goes on, which is also the only outcome without a window.
bool SpaceDatabasePair::AlterGroupID(const std::string& table, const std::string& caption) {
  const bool interactive = InteractiveMode();
  if (interactive) message("Updating grp_id values for " + caption + " ...");
  // The range is inclusive at both ends, e.g. 210000001 becomes 10000001, 200000000 becomes 0,
  // 400000000 becomes 200000000, and 400000001 is left alone.
  const std::string statement =
      "update " + table + " set grp_id = (grp_id-200000000) where grp_id between 200000000 and 400000000";
  if (debugTurnedOn()) debugLine(statement);

  // One statement: when it fails no key of the table has changed.
  sql::Statement st(*oTargetConn, statement);
  if (st.execute()) {
    st.commit();
    st.drop();
    return true;
  }
  const sql::ErrorInfo error = st.status();
  // A Yes answer goes on with the keys unchanged and returns false. A No answer cancels the
  // production and returns true. Without a window no question is asked and the result is false.
  if (error.nativeError == -1605) {
    if (interactive &&
        yesNo("Group ID Duplication Error!!!",
              std::string("Stripping the '2' from the century flag of the group ID will\n") +
                  "cause duplication errors in this database.  Do you wish to \n" +
                  "continue creating the Vostrane without stripping the '2' from\n" +
                  "the Group IDs?  (NB., This will require manual treatment later).") == kAnswerYes) {
      st.commit();
      st.drop();
      return false;
    }
    st.drop();
    if (!interactive) return false;
    // cancelProduction dereferences m_window, so it is reached only on interactive paths.
    cancelProduction();
    return true;
  }
  st.drop();
  // Without a window nobody sees the failure: the keys stay as they were and
  // the caller hears so.
  if (!interactive) return false;
  infoBox("SQL Execution Error", "A problem has occurred while attempting to execute:\n" + statement);
  showErrorMsg(error, statement);
  cancelProduction();
  return true;
}

// Must be called with a window: it reads m_window without a check.
void SpaceDatabasePair::cancelProduction() {
  // Ending the dialog lets go of the engine's window: the box keeps its owner.
  const void* owner = m_window->boxOwner();
  m_window->EndCancelled();
  kx::infoBox("Vostrane Production", "Cancelling this process!", owner);
}

// Example from the tests: for S_AS_STN, the columns "seq_no,stn_name,x,ant_seq_no" become
// "stn_name,seq_no,x,ant_stn_name". For other_stn, "seq_no,stn_name" is returned unchanged.
std::string SpaceDatabasePair::GetFieldList(const std::string& table, sql::Connection& conn) {
  return v7::stationColumnsExchanged(table, v7::columnList(table, conn));
}

}  // namespace kx
