// The row-by-row copy (a source the Jet engine cannot read itself) and the
// purge (the selected networks removed from the target).

#include <optional>

#include "common/prompt.h"
#include "pair_internal.h"
#include "platform/sql/odbc.h"
#include "transfer_v7/krv_database_pair.h"

namespace kx {

namespace {

std::vector<std::string> splitColumns(const std::string& columns) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start <= columns.size()) {
    const std::size_t comma = columns.find(',', start);
    out.push_back(columns.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return out;
}

// A failure of the target as a whole (the table gone, the connection lost,
// the file locked, read-only or full), as against a refusal of one row (a key
// already there, a value the column does not take), after which the other
// rows still arrive.
bool takesNoMoreRows(const sql::ErrorInfo& error) {
  if (error.sqlState == "S0002" || error.sqlState == "42S02" || error.sqlState.rfind("08", 0) == 0)
    return true;
  const std::string message = v7::lower(error.message);
  for (const char* word : {"no such table", "locked", "readonly", "read-only", "disk", "full"}) {
    if (message.find(word) != std::string::npos) return true;
  }
  return false;
}

}  // namespace

bool KRVDatabasePair::InsertRowByRow(const TableRef& table, const std::string& prefix,
                                     const std::string& description, const std::string& key,
                                     const std::string& /*insertStatement*/) {
  // A table keyed by a column of its own holds no notice or group keys; the
  // table copy brings it only in a whole-table run, and then whole. A table
  // keyed by the Resolution 49 system is selected by the notice session
  // list, which then holds the systems' keys.
  std::string selection;
  if (key == "multi_grp_id") {
    selection = MakeComplexKeyWhereClause(table.source, table.target, "select * from session.grp_upd");
  } else if (key == v7::systems::kKey) {
    selection = "where " + key + " IN (select * from session.ntc_upd)";
  } else if (key == "ntc_id" || key == "grp_id") {
    selection = "where " + key + " IN (select * from session." +
                (key == "grp_id" ? std::string("grp_upd") : std::string("ntc_upd")) + ")";
  }
  return copyRowByRow(table, prefix, description, selection);
}

bool KRVDatabasePair::copyRowByRow(const TableRef& table, const std::string& prefix,
                                   const std::string& description, const std::string& selection) {
  const std::string& source = table.source;
  const std::string& target = table.target;
  std::string catalogueError;
  const std::string columns = CompareFieldLists(table, *oSourceConn, *oTargetConn, &catalogueError);
  if (columns.empty()) {
    // Reported as the table copy reports it.
    noColumnsInCommon(table, catalogueError);
    return false;
  }

  const std::string query = "select " + columns + " from " + source + " " + selection;
  // The key that names a refused row, known before the rows are read.
  const std::vector<std::string> keys = sourceKey(source);

  // How many rows the selection holds: the loop never reads more. A source
  // that keeps giving rows (a cursor that does not end, a table growing while
  // it is read) stops there instead of running on.
  std::int64_t selected = 0;
  {
    const std::string count = "select count(*) from " + source + " " + selection;
    sql::Select sel(*oSourceConn, count);
    if (!sel.execute() || !sel.fetch()) {
      sourceSelectFailed(target, count, sel.status());
      return false;
    }
    selected = sel.field(std::size_t{1}).asInteger();
    sel.close();
  }
  debugBox("Xfer RowxRow Debug", " Will execute SQL: " + query);

  // Every value is read as stored (all digits of a real, a whole text, a
  // blob as a blob) and written as read.
  sql::Select sel(*oSourceConn, query);
  sel.readStoredValues();
  if (!sel.execute()) {
    sourceSelectFailed(target, query, sel.status());
    return false;
  }

  // Only a selection without rows has nothing to copy. A first row whose
  // first column is empty or 0 is a row like any other (a nullable or zero
  // first column must not make the whole table look empty).
  if (!sel.fetch()) {
    debugBox("Xfer RowXRow Debug!", "No data found for table: " + source + "\n" + "SQL = " + query);
    sel.close();
    return true;
  }
  if (debugTurnedOn()) {
    const sql::Value first = sel.field(std::size_t{1});
    debugBox("Xfer RowXRow Debug!", "Data found (?) for table: " + source + ":  [" +
                                        (first.isNull() ? std::string() : first.asText()) + "}" + "\n" +
                                        "SQL = " + query);
  }

  // The columns are matched by name (the two column lists are the same
  // names, their positions resolved once), and every value keeps its own
  // type on the way: a number arrives with all its digits. The rows go in
  // batches; each row the target refuses is reported on its own.
  const std::vector<std::string> names = splitColumns(columns);
  std::vector<std::size_t> positions;
  positions.reserve(names.size());
  for (const std::string& name : names) positions.push_back(sel.fieldPosition(name).value_or(0));
  sql::TableAppender appender(*oTargetConn, target, names);
  if (!appender.open()) {
    if (InteractiveMode()) {
      infoBox("Can't open target " + target, "insert into " + target + " (" + columns + ")");
      infoBox("Can't open target " + target, appender.status().describe());
    }
    sel.close();
    copyFailed(target, "update failed", appender.status());
    return false;
  }
  message(prefix + description + " data (Row X Row)...");

  // Each refused row is counted; the first is named, by its key, with the
  // database's message.
  std::int64_t failedRows = 0;
  sql::ErrorInfo firstRefusal;
  std::string firstRefused;
  std::optional<sql::ErrorInfo> appendFailure;
  appender.onFailedRow([&](const sql::ErrorInfo& error, const std::vector<sql::Value>& row) {
    if (appendFailure) return;
    if (takesNoMoreRows(error)) {
      appendFailure = error;
      return;
    }
    if (++failedRows == 1) {
      firstRefusal = error;
      firstRefused = rowKey(keys, names, row);
    }
    debugBox("Can't update target record? " + target, error.sqlState + "\n" + error.message);
  });
  std::int64_t read = 0;
  bool runaway = false;
  do {
    if (++read > selected) {
      runaway = true;
      break;
    }
    appender.appendRow();
    for (std::size_t k = 0; k < names.size(); ++k) {
      sql::Value value = sel.field(positions[k]);
      if (value.isText() && v7::trim(value.asText()).empty()) value = sql::Value::null();
      appender.putField(k + 1, std::move(value));
    }
    appender.queueRow();
  } while (!appendFailure && sel.fetch());
  if (!appendFailure) appender.flush();
  sel.close();
  oTargetConn->commit();

  if (appendFailure) {
    infoBox("Can't append to target? " + target, appendFailure->sqlState + "\n" + appendFailure->message);
  } else if (runaway && InteractiveMode()) {
    infoBox("InsertRowByRow Problem",
            "Possible runaway loop.  Count for " + target + " has exceeded " + std::to_string(selected));
  }
  // Rows left behind are a failed table, not a silent loss.
  if (appendFailure) {
    copyFailed(target, "update failed", *appendFailure);
  } else if (failedRows > 0) {
    copyFailed(target, "update failed", firstRefusal, firstRefused, failedRows);
  } else if (runaway) {
    addFailedTable("=> " + target + ": update failed;");
  }
  return true;
}

void KRVDatabasePair::sourceSelectFailed(const std::string& target, const std::string& query,
                                         const sql::ErrorInfo& error) {
  if (InteractiveMode()) {
    infoBox("SQL Error on select!", query);
    infoBox("SQL Error on select!", error.describe());
  }
  // Nothing of the table arrived: a failed table, not a silent gap.
  copyFailed(target, "update failed", error);
}

bool KRVDatabasePair::PurgeTable(const std::string& table, const std::string& /*prefix*/,
                                 const std::string& /*description*/, const std::string& key, bool countRows) {
  if (lBreak) raiseBreak();
  if (lManualUpdate &&
      yesNo("Manual Update Active!", "Do you wish to purge table: " + table + "?") != kAnswerYes)
    return true;
  sCurrentTable = table;
  const bool systemKey = key == v7::systems::kKey;
  // A table keyed by a column of its own holds no notice or group keys:
  // none of its rows belong to the purged networks.
  if (key != "ntc_id" && key != "grp_id" && key != "multi_grp_id" && !systemKey) return true;

  std::string statement = "delete from " + table + " ";
  if (systemKey) {
    // Before com_el in the sequence: the systems the purged notices name,
    // unless other notices name them too.
    statement += "where " + v7::systems::onlyNamedBy("select * from ntc_upd");
  } else if (key == "multi_grp_id") {
    statement += MakeComplexKeyWhereClause(table, table, "grp_del");
  } else {
    statement += std::string(" where ") + key + " in (select * from " +
                 (key == "grp_id" ? "grp_upd" : "ntc_upd") + ")";
  }
  message("Purging data from " + table + " table ...");
  if (debugTurnedOn()) debugLine(statement);

  if (!executePurge(table, statement)) return false;
  if (countRows) oXferWindow->RecordTableCount(table, 0, "ok");
  return true;
}

bool KRVDatabasePair::executePurge(const std::string& table, const std::string& statement) {
  sql::Statement st(*oTargetConn, statement);
  if (!st.execute()) {
    const sql::ErrorInfo error = st.status();
    showErrorMsg(error, statement);
    st.drop();
    addFailedTable("=> " + table + ": purge failed;");
    if (!InteractiveMode()) return false;
    if (yesNo("SQL Execution Error on Delete",
              "A problem has occurred while attempting to execute:\n" + statement +
                  "\n\nDo you wish to terminate the processing?") == kAnswerYes)
      raiseBreak();
    return false;
  }
  st.commit();
  st.drop();
  return true;
}

}  // namespace kx
