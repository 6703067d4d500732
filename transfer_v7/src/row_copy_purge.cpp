// The row-by-row copy (a source the Jet engine cannot read itself) and the
// purge (the selected networks removed from the target).

#include <memory>
#include <optional>

#include "common/prompt.h"
#include "pair_internal.h"
#include "platform/sql/odbc.h"
#include "transfer_v7/krv_database_pair.h"

namespace kx {

namespace {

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

// The value of a column rule's expression over one source value, worked out
// by a select on the target; NULL with the reason in the select's status
// when the expression does not take the value.
sql::Value computed(sql::Select& formula, sql::Value source) {
  formula.bind({std::move(source)});
  sql::Value value;
  if (formula.execute() && formula.fetch()) value = formula.field(std::size_t{1});
  const sql::ErrorInfo status = formula.status();
  formula.close();
  // The status of the query stays as it went, also past the close.
  if (!status.ok()) return sql::Value::null();
  return value;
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

  // The columns the copy writes and what each takes from the source row, by
  // the same column rules as the one-statement copy; the source columns they
  // read, each once.
  const std::vector<ColumnFeed> feeds = columnFeeds(table, columns);
  std::string read;
  for (const ColumnFeed& feed : feeds) {
    if (("," + read + ",").find("," + feed.from + ",") == std::string::npos)
      read += (read.empty() ? "" : ",") + feed.from;
  }
  const std::string query = "select " + read + " from " + source + " " + selection;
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

  // The columns are matched by name (the source columns' positions resolved
  // once), and every value keeps its own type on the way: a number arrives
  // with all its digits. A column a rule computes takes the rule's Jet
  // expression over the source value, worked out on the target as the
  // one-statement copy works it out. The rows go in batches; each row the
  // target refuses is reported on its own.
  std::vector<std::string> names;
  std::vector<std::size_t> positions;
  std::vector<std::unique_ptr<sql::Select>> formulas;
  for (const ColumnFeed& feed : feeds) {
    names.push_back(feed.into);
    positions.push_back(sel.fieldPosition(feed.from).value_or(0));
    formulas.push_back(feed.formula.empty() ? nullptr
                                            : std::make_unique<sql::Select>(
                                                  *oTargetConn, "select " + feed.formula +
                                                                    " from (select ? as " + feed.from + ")"));
  }
  sql::TableAppender appender(*oTargetConn, target, names);
  if (!appender.open()) {
    if (InteractiveMode()) {
      std::string list;
      for (const std::string& name : names) list += (list.empty() ? "" : ",") + name;
      infoBox("Can't open target " + target, "insert into " + target + " (" + list + ")");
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
  const auto refused = [&](const sql::ErrorInfo& error, const std::vector<sql::Value>& row) {
    if (++failedRows == 1) {
      firstRefusal = error;
      firstRefused = rowKey(keys, names, row);
    }
    debugBox("Can't update target record? " + target, error.sqlState + "\n" + error.message);
  };
  appender.onFailedRow([&](const sql::ErrorInfo& error, const std::vector<sql::Value>& row) {
    if (appendFailure) return;
    if (takesNoMoreRows(error)) {
      appendFailure = error;
      return;
    }
    refused(error, row);
  });
  std::int64_t rowsRead = 0;
  bool runaway = false;
  std::vector<sql::Value> row(names.size());
  do {
    if (++rowsRead > selected) {
      runaway = true;
      break;
    }
    for (std::size_t k = 0; k < names.size(); ++k) {
      sql::Value value = sel.field(positions[k]);
      if (formulas[k]) {
        value = computed(*formulas[k], std::move(value));
      } else if (value.isText() && v7::trim(value.asText()).empty()) {
        value = sql::Value::null();
      }
      row[k] = std::move(value);
    }
    // A value the expression does not take refuses the row, as the target
    // refuses one; the row's key columns are copied as they are.
    bool taken = true;
    for (std::size_t k = 0; k < names.size() && taken; ++k) {
      if (!formulas[k] || formulas[k]->status().ok()) continue;
      taken = false;
      refused(formulas[k]->status(), row);
    }
    if (!taken) continue;
    appender.appendRow();
    for (std::size_t k = 0; k < names.size(); ++k) appender.putField(k + 1, std::move(row[k]));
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
