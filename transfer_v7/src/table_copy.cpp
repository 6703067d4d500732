// The table copy: one table's selected rows moved from the source into the
// target by one cross-database INSERT ... SELECT, after the rows it replaces
// were deleted; with the version-table stamp, the interrupt skipping, the
// missing-table and duplicate-key handling and the row count.

#include <algorithm>
#include <cctype>
#include <charconv>
#include <string_view>
#include <utility>

#include "../adjustments/adjusted_copies.h"
#include "common/prompt.h"
#include "pair_internal.h"
#include "platform/sql/odbc.h"
#include "platform/win/paths.h"
#include "scratch_room.h"
#include "transfer_v7/krv_database_pair.h"

namespace kx {

namespace {

// A value of the source as a line names it: text between quotes, a blob in
// hex as it is.
std::string shownValue(const std::string& shown, bool blob) { return blob ? shown : "'" + shown + "'"; }

// Tables keyed by the Resolution 49 system of a notice.
bool systemKey(const std::string& key) { return key == v7::systems::kKey; }

// The key list of a key column: notices (also for their systems) or groups.
std::string keyListFor(const std::string& key) {
  return key == "ntc_id" || systemKey(key) ? "ntc_upd" : "grp_upd";
}

// Tables keyed by a column of their own (neither a notice, a group, a
// multi-group key nor a notice's system) are not selected through the key
// lists.
bool ownKey(const std::string& key) {
  return key != "ntc_id" && key != "grp_id" && key != "multi_grp_id" && !systemKey(key);
}

// The names of a comma-separated list.
std::vector<std::string> names(const std::string& list) {
  std::vector<std::string> out;
  for (std::size_t start = 0;;) {
    const std::size_t comma = list.find(',', start);
    out.push_back(list.substr(start, comma == std::string::npos ? comma : comma - start));
    if (comma == std::string::npos) return out;
    start = comma + 1;
  }
}

void replaceAll(std::string& text, const std::string& from, const std::string& to) {
  for (std::size_t pos = text.find(from); pos != std::string::npos; pos = text.find(from, pos + to.size()))
    text.replace(pos, from.size(), to);
}

}  // namespace

std::vector<ColumnFeed> KRVDatabasePair::columnFeeds(const TableRef& table,
                                                     const std::string& columns) const {
  std::vector<ColumnFeed> feeds = plainFeeds(columns);
  if (!lConverting) return feeds;
  const std::string& target = table.target;
  // The version-7 attachment columns take the values of the diagram columns
  // they replace: beside them in e_stn and e_ant, in their place in e_as_stn.
  if (target == "e_stn") {
    feeds.push_back({"attch_hor", "diag_hor", {}});
  } else if (target == "e_ant") {
    for (const char* suffix : {"", "_x"})
      feeds.push_back({std::string("attch_e") + suffix, "diag_e" + std::string(suffix), {}});
    feeds.push_back({"attch_crdn", "diag_crdn", {}});
  } else if (target == "e_as_stn") {
    for (ColumnFeed& feed : feeds) replaceAll(feed.into, "diag_e", "attch_e");
  } else if (target == "orbit") {
    // The orbit height to two decimals, through a whole number of hundredths.
    for (ColumnFeed& feed : feeds) {
      if (feed.from != "op_ht") continue;
      feed.formula = "((op_ht*100)\\1)/100 as op_ht2";
      break;
    }
  }
  return feeds;
}

std::vector<ColumnFeed> KRVDatabasePair::plainFeeds(const std::string& columns) {
  std::vector<ColumnFeed> feeds;
  for (const std::string& column : names(columns)) feeds.push_back({column, column, {}});
  return feeds;
}

std::string KRVDatabasePair::columnRuleInsert(const TableRef& table, const std::string& columns) const {
  std::string into;
  std::string selected;
  for (const ColumnFeed& feed : columnFeeds(table, columns)) {
    into += (into.empty() ? "" : ",") + feed.into;
    selected += (selected.empty() ? "" : ",") + (feed.formula.empty() ? feed.from : feed.formula);
  }
  return "insert into " + table.target + " (" + into + ")  select " + selected + " from " + table.source +
         " in '" + sourceFileLiteral() + "' ";
}

namespace {

// The columns the beam adjustment fills from the source's diagram columns
// of the same beam, in pairs.
constexpr std::pair<const char*, const char*> kBeamAttachments[] = {
    {"attch_e", "diag_e"},       {"attch_e_x", "diag_e_x"},      {"attch_elev", "diag_elev"},
    {"attch_gain", "diag_gain"}, {"attch_gain_x", "diag_gainx"}, {"attch_orb_e", "diag_orb_e"},
};

}  // namespace

std::string KRVDatabasePair::insertWithAdjustedColumns(const TableRef& table, const std::string& columns,
                                                       const std::string& key) const {
  if (!copiesTrackedWhole() || debugTurnedOn() || key != "ntc_id" || table.target != "s_beam" ||
      columns.empty())
    return {};
  std::string inserted = columns;
  std::string selected = columns;
  for (const auto& [attachment, diagram] : kBeamAttachments) {
    // A source that has the column already brings it by the plain copy.
    if (("," + columns + ",").find("," + std::string(attachment) + ",") != std::string::npos) return {};
    inserted += std::string(",") + attachment;
    selected += std::string(",") + diagram;
  }
  std::string insert = "insert into " + table.target + " (" + inserted + ")  select " + selected + " from " +
                       table.source + " in '" + sourceFileLiteral() + "' ";
  return insert;
}

bool KRVDatabasePair::copiesTakeAdjustments() const { return lConverting; }

bool KRVDatabasePair::copiesTrackedWhole() const {
  return m_adjustedCopies && copiesTakeAdjustments() && !thisRunOnly() && !lAttachedSource && !lRowByRow &&
         !lIngres && oTargetConn != nullptr;
}

std::optional<std::vector<std::string>> KRVDatabasePair::adjustedCopyInsert(const TableRef& table,
                                                                            const std::string& columns) {
  if (columns.empty()) return std::nullopt;
  const auto schema = oTargetConn->readingSchema(sSourceDBFile);
  if (!schema) return std::nullopt;
  std::string reference;
  if (table.target == "gpub") reference = oTargetConn->readingSchema(referenceDbPath()).value_or("");
  return m_adjustedCopies->insertFor(*oTargetConn, *schema, table.source, table.target, names(columns),
                                     reference);
}

bool KRVDatabasePair::runAdjustedCopy(const std::vector<std::string>& statements) {
  if (statements.size() == 1) return oTargetConn->executeNative(statements.front());
  // Several statements stand or fall together.
  if (!oTargetConn->executeNative("SAVEPOINT kx_adjusted_copy")) return false;
  for (const std::string& statement : statements) {
    if (!oTargetConn->executeNative(statement)) {
      oTargetConn->executeNative("ROLLBACK TO kx_adjusted_copy");
      oTargetConn->executeNative("RELEASE kx_adjusted_copy");
      return false;
    }
  }
  return oTargetConn->executeNative("RELEASE kx_adjusted_copy");
}

void KRVDatabasePair::prepareCopies() {
  if (!copiesTrackedWhole() || debugTurnedOn() || !copiesPreparedAhead()) return;
  m_adjustedCopies->prepareAhead(win::resolvePath(sSourceDBFile));
}

bool KRVDatabasePair::copiesPreparedAhead() const { return true; }

bool KRVDatabasePair::tableIsEmpty(const std::string& table) {
  // The table's name comes from the engine's own table sequences.
  const auto rows =
      oTargetConn->nativeInteger("SELECT count(*) FROM (SELECT 1 FROM main.\"" + table + "\" LIMIT 1)");
  return rows && *rows == 0;
}

void KRVDatabasePair::restoreUnadjustedCopies() {
  if (!m_adjustedCopies || oTargetConn == nullptr) return;
  for (const std::string& table : m_adjustedCopies->unsettled()) {
    std::string failure;
    if (m_adjustedCopies->restore(*oTargetConn, table, &failure)) continue;
    const std::string line =
        "=> " + table + ": the rows of its copy could not be put back as copied (" + failure + ");";
    addFailedTable(line);
    log(line, true);
  }
  m_adjustedCopies->finish(*oTargetConn);
}

bool KRVDatabasePair::UpdateTable(const TableRef& table, const std::string& prefix,
                                  const std::string& description, const std::string& key, bool countRows,
                                  bool /*extra*/) {
  const std::string& source = table.source;
  const std::string& target = table.target;

  if (source == "krv_ooak") {
    // The version-table stamp; durable with the next commit on the target.
    const std::string operatorName = v7::trim(v7::loginName());
    const std::string stamp = nowStamp();
    sql::Statement st(*oTargetConn, "update krv_ooak set d_update = #" + stamp + "#, comment=?");
    st.bind({sql::Value::text("user:" + operatorName)});
    const bool ok = st.execute();
    log(ok ? "Date/time stamp inserted into database: " + stamp
           : "Date/time stamp insertion failed. (" + stamp + ")",
        true);
    log("Updated by user: " + operatorName, true);
    st.drop();
    return true;
  }

  if (lInterruptPending) {
    // Carried by the run that was interrupted.
    noteCarried(source);
    if (target == sInterruptTable) {
      lInterruptPending = false;
      sInterruptTable.clear();
    }
    log("  - In interrupt processing; skipping table: " + target);
    return true;
  }

  if (!InteractiveMode()) countRows = false;
  if (nActivity == 3) return PurgeTable(target, prefix, description, key, countRows);
  if (lBreak) raiseBreak();
  if (lManualUpdate &&
      yesNo("Manual Update Active!", "Do you wish to update table: " + target + "?") != kAnswerYes)
    return true;

  sCurrentTable = target;
  m_lastStep = target;
  noteCarried(source);
  const std::string keyList = keyListFor(key);

  // A table keyed by its own column follows the run's whole-table choice:
  // with a limiting condition none of its rows belong to the selection.
  if (ownKey(key) && !lWholeTables) {
    if (countRows) oXferWindow->RecordTableCount(target, 0);
    return true;
  }

  // The systems of a table keyed by them: those the run's notices name in
  // the source, or every system when the run brings the whole source.
  std::string systems;
  if (systemKey(key) && !m_wholeSystemTables)
    systems = " where " + v7::systems::namedBy("com_el" + sourceClause(),
                                               lIngres ? sNoticeIdList : "select * from " + keyList);

  std::string insert;
  std::string columns;
  if (lAttachedSource) {
    insert = "insert into " + target + " select " + source + ".* from " + source + sourceClause();
  } else {
    std::string catalogueError;
    columns = CompareFieldLists(table, *oSourceConn, *oTargetConn, &catalogueError);
    if (columns.empty()) {
      noColumnsInCommon(table, catalogueError);
      return false;
    }
    insert = columnRuleInsert(table, columns);
  }

  // The source rows the run brings.
  std::string selection;
  if (systemKey(key)) {
    selection = systems;
  } else if (!lWholeTables) {
    if (lIngres) {
      if (key == "multi_grp_id") {
        // The insert runs on the target, which cannot see the source's
        // session tables: the literal group list as for the other keys.
        selection = MakeComplexKeyWhereClause(source, target, sGroupIdList);
      } else {
        selection = " where " + key + " in (" + (key == "grp_id" ? sGroupIdList : sNoticeIdList) + ")";
      }
    } else if (key == "multi_grp_id") {
      selection = MakeComplexKeyWhereClause(source, target, keyList);
      if (const auto pos = insert.find("select"); pos != std::string::npos)
        insert.replace(pos, 6, "select distinct");
    } else {
      selection = " where " + key + " in (select * from " + keyList + ")";
    }
  }
  const std::string insertWithoutSelection = insert;
  insert += selection;
  // The database's own files may fail from here on (the adjusted copy's
  // preparation sorts in the scratch folder too).
  const bool storageFailedBefore = oTargetConn->storageFailure().has_value();
  // A fresh container filled with every network may take some tables with
  // their adjustment's work done; known before the transaction, as it may
  // prepare on the target.
  const bool wholeCopy = copiesTrackedWhole();
  const std::optional<std::vector<std::string>> adjustedInsert =
      wholeCopy && !debugTurnedOn() ? adjustedCopyInsert(table, columns) : std::nullopt;
  // Values of a computed column that the computation cannot take, found
  // before the rows are moved so that each can be named.
  std::vector<OddValue> oddValues;
  if (const auto computed = computedColumn(table); computed && !lAttachedSource && !lIngres && !lRowByRow)
    oddValues = findOddValues(table, *computed, selection);
  debugBox("UpdateTable Method", "Insert statement before delete processing:\n" + sql::maskPasswords(insert));

  v7::TableTransaction transaction(*oTargetConn);
  // Whether the deletion may take rows that the insert does not bring back
  // (rows of the notices the run deletes among them); rows replaced by their
  // own key are the source's own.
  bool deletesForGood = replacesRows() && !ownKey(key);
  if (replacesRows()) {
    std::string del = "delete from " + target + " ";
    if (key == "multi_grp_id") {
      del += MakeComplexKeyWhereClause(source, target, "grp_del");
      // A row that links a group of this run with a group of an earlier run
      // came in with that run: the insert brings it again, so it goes too.
      const std::string copied = MakeComplexKeyWhereClause(source, target, keyList);
      if (!lIngres && copied.rfind("where ", 0) == 0) del += " or " + copied.substr(6);
    } else if (systemKey(key)) {
      // The systems the insert brings, and those that only the notices the
      // run replaces named before the run (com_el comes later in the
      // sequence).
      const std::string brought = std::string(v7::systems::kKey) + " in (select " + v7::systems::kKey +
                                  " from " + source + sourceClause() + systems + ")";
      const std::string onlyReplaced = v7::systems::onlyNamedBy("select * from " + replacedNoticeList());
      del += "where " + brought + " or (" + onlyReplaced + ")";
      // Only a system that the replaced notices alone named and that the
      // insert does not bring is gone for good; one that cannot be counted
      // may be.
      const std::string count = "select count(*) from " + target + " where (" + onlyReplaced + ")";
      const auto rows = [this](const std::string& statement) -> std::optional<std::int64_t> {
        sql::Select select(*oTargetConn, statement);
        std::optional<std::int64_t> found;
        if (select.execute() && select.fetch()) found = select.field(1).asInteger();
        select.close();
        return found;
      };
      const auto named = rows(count);
      deletesForGood = !named || *named != rows(count + " and " + brought).value_or(-1);
    } else if (ownKey(key)) {
      // Replaced by its own key: the rows the source brings.
      del += "where " + key + " in (select " + key + " from " + source + " in '" + sourceFileLiteral() + "')";
    } else {
      del += replacedRowsCondition(key);
    }
    message("Deleting old data from " + target + " table ...");
    if (debugTurnedOn()) {
      debugLine(del);
      infoBox("UpdateTable Debug", "delete statement just before delete processing:\n" + del);
    }
    if (!executeCopyDelete(target, del)) {
      if (wholeCopy) m_adjustedCopies->notCopiedWhole(target);
      return false;
    }
  }
  // The deletion is the run's from here on, unless the table's transaction
  // is rolled back whole.
  const bool rowsDeletedBefore = m_rowsMayBeDeleted;
  m_rowsMayBeDeleted = m_rowsMayBeDeleted || deletesForGood;
  // Whether the copy's rows are all the table holds after it.
  const bool intoEmpty = wholeCopy && tableIsEmpty(target);

  if (lBreak) raiseBreak();

  bool adjustedCopy = false;
  if (lRowByRow) {
    const bool copied =
        systemKey(key)
            ? copyRowByRow(table, prefix, description,
                           m_wholeSystemTables
                               ? std::string()
                               : "where " + v7::systems::namedBy("com_el", "select * from session.ntc_upd"))
            : InsertRowByRow(table, prefix, description, key, insert);
    if (!copied) {
      // Nothing of the table came (a failed table already): the rows it was
      // to replace stay.
      transaction.rollback();
      return false;
    }
  } else {
    message(prefix + description + " data ...");
    if (debugTurnedOn()) {
      debugLine(sql::maskPasswords(insert));
      infoBox("Anything wrong with this?", sql::maskPasswords(insert));
    }
    // An insert with the adjustment's work changes nothing when it fails:
    // the plain one then runs, and reports its own failure.
    const std::string adjusted = insertWithAdjustedColumns(table, columns, key);
    if (intoEmpty && adjustedInsert) adjustedCopy = runAdjustedCopy(*adjustedInsert);
    if (intoEmpty && !adjustedCopy && !adjusted.empty())
      adjustedCopy = v7::execute(*oTargetConn, adjusted, nullptr, false);
    if (!adjustedCopy && storageFailedSince(storageFailedBefore)) {
      // The plain insert would run outside the transaction the database
      // ended, and its commit would fail as if nothing had been begun.
      transaction.rollback();
      if (wholeCopy) m_adjustedCopies->notCopiedWhole(target);
      return storageFailedCopy(table, key, insert);
    }
    sql::Statement st(*oTargetConn, insert);
    if (!adjustedCopy && !st.execute()) {
      const sql::ErrorInfo error = st.status();
      st.drop();
      if (storageFailedSince(storageFailedBefore)) {
        transaction.rollback();
        if (wholeCopy) m_adjustedCopies->notCopiedWhole(target);
        return storageFailedCopy(table, key, insert);
      }
      // The keys that collide are those the target holds at this moment,
      // with the rows the insert was to replace already deleted.
      std::vector<sql::Value> collidingKeys;
      const bool duplicateKey = error.sqlState == "23000" && error.nativeError == -1605;
      if (duplicateKey && InteractiveMode()) collidingKeys = duplicateKeys(table, key);
      // The row the target refused, looked for while the target is as the
      // insert found it.
      std::int64_t refusedRows = 1;
      const std::string refused = refusedRow(table, insertWithoutSelection, selection, error, refusedRows);
      transaction.rollback();
      m_rowsMayBeDeleted = rowsDeletedBefore;
      nameOddValues(table, oddValues, &error);
      if (wholeCopy) m_adjustedCopies->notCopiedWhole(target);
      return insertFailed(table, key, insert, error, collidingKeys, refused, refusedRows);
    }
    st.drop();
  }
  if (!transaction.commit()) {
    if (wholeCopy) m_adjustedCopies->notCopiedWhole(target);
    if (storageFailedSince(storageFailedBefore)) return storageFailedCopy(table, key, insert);
    return insertFailed(table, key, insert, transaction.error(), {});
  }
  if (intoEmpty) {
    m_adjustedCopies->copied(target, adjustedCopy, "delete from " + target, insert);
  } else if (wholeCopy) {
    m_adjustedCopies->notCopiedWhole(target);
  }
  nameOddValues(table, oddValues, nullptr);

  if (countRows) {
    message("Counting updated rows in " + description + " table...");
    const std::int64_t count = systemKey(key) ? countCopiedSystems(TableRef(source, target), systems)
                                              : countCopiedRows(TableRef(source, target), key, keyList);
    oXferWindow->RecordTableCount(target, count);
  }

  CheckDatabaseSize(target);
  return true;
}

std::optional<KRVDatabasePair::ComputedColumn> KRVDatabasePair::computedColumn(const TableRef& table) const {
  // The orbit height is rounded to two decimals through a whole number of
  // hundredths, which the integer division takes up to 9.2e18.
  if (lConverting && table.target == "orbit")
    return ComputedColumn{"op_ht", "ntc_id,orb_id", "op_ht", 9.2e16};
  return std::nullopt;
}

std::vector<KRVDatabasePair::OddValue> KRVDatabasePair::findOddValues(const TableRef& table,
                                                                      const ComputedColumn& computed,
                                                                      const std::string& selection) {
  const std::string column = computed.column;
  std::string odd = "(" + column + " is not null and not IsNumeric(" + column + "))";
  // Without a bound of its own the computation still takes no infinity.
  // The bound is written with a point whatever the process's locale.
  char bound[32] = "1.7976931348623157e308";
  if (computed.largest > 0) *std::to_chars(bound, bound + sizeof bound - 1, computed.largest).ptr = '\0';
  odd += " or abs(" + column + ") > " + bound;
  const std::string query = "select " + std::string(computed.keys) + ", " + column +
                            " & '' as shown_value, " + "IsNumeric(" + column + ") as is_number from " +
                            table.source + " in '" + sourceFileLiteral() + "' " +
                            (selection.empty() ? " where " : selection + " and ") + "(" + odd + ")";
  std::vector<OddValue> found;
  const std::vector<std::string> keys = names(computed.keys);
  sql::Select sel(*oTargetConn, query);
  if (!sel.execute()) {
    // Without the list the copy still runs; a failure it meets is reported
    // as always, only without the rows.
    debugBox("UpdateTable Debug", query + "\n" + sel.status().describe());
    sel.close();
    return found;
  }
  while (sel.fetch()) {
    OddValue value;
    for (std::size_t i = 0; i < keys.size(); ++i) {
      value.keys.push_back(sel.field(i + 1));
      value.row += (i ? ", " : "") + keys[i] + "=" + sel.field(i + 1).asText();
    }
    value.shown = sel.field("shown_value").asText();
    const sql::Value isNumber = sel.field("is_number");
    value.text = isNumber.isNull() || isNumber.asInteger() == 0;
    found.push_back(std::move(value));
  }
  sel.close();
  // A blob read as text loses what it holds: it is shown in hex instead.
  for (OddValue& value : found) {
    if (!value.text) continue;
    if (auto hex = sourceBlobHex(table.source, column, keys, value.keys)) {
      value.shown = std::move(*hex);
      value.blob = true;
    }
  }
  return found;
}

void KRVDatabasePair::nameOddValues(const TableRef& table, const std::vector<OddValue>& values,
                                    const sql::ErrorInfo* failure) {
  if (values.empty()) return;
  const ComputedColumn computed = *computedColumn(table);
  const std::string of = table.source + ": " + computed.column + " of the row ";
  if (failure != nullptr) {
    // The rows that stopped the copy: too large for the computation, or text
    // it cannot compute with.
    const bool overflow = failure->message.find("Overflow") != std::string::npos;
    const bool mismatch = failure->message.find("Type mismatch") != std::string::npos;
    for (const OddValue& value : values) {
      if (!(overflow && !value.text) && !(mismatch && value.text)) continue;
      const std::string line = "=> " + of + value.row +
                               (value.text ? " is not a number (" + shownValue(value.shown, value.blob) + ");"
                                           : " is too large to convert (" + value.shown + ");");
      addFailedTable(line);
      log(line);
    }
    return;
  }
  // The copy went through: text was computed as the number it begins with,
  // or 0. What each row became is read back from the target.
  std::string where;
  for (const std::string& key : names(computed.keys))
    where += (where.empty() ? " where " : " and ") + key + " = ?";
  for (const OddValue& value : values) {
    if (!value.text) continue;
    sql::Select stored(*oTargetConn,
                       "select " + std::string(computed.targetColumn) + " from " + table.target + where);
    stored.bind(value.keys);
    const std::string became =
        stored.execute() && stored.fetch() ? stored.field(1).asText() : std::string("(cannot be read back)");
    stored.close();
    log(of + value.row + " is not a number (" + shownValue(value.shown, value.blob) + "): converted to " +
        became);
  }
}

void KRVDatabasePair::noColumnsInCommon(const TableRef& table, const std::string& catalogueError) {
  const std::string name = table.sameNames() ? table.source : table.source + "/" + table.target;
  if (!lConverting) {
    addFailedTable("=> " + name + ": table absent;");
    return;
  }
  // A conversion has nothing to bring from a table the older layout lacks;
  // rows the source holds and the target cannot take are lost.
  if (catalogueError.empty() && !IsTablePresent(table.source, *oSourceConn)) return;
  const std::string line =
      "=> " + name + ": not copied (" +
      (catalogueError.empty() ? "the target lacks the table or its columns" : catalogueError) + ");";
  addFailedTable(line);
  log(line, true);
}

std::string KRVDatabasePair::replacedNoticeList() const { return lLookForDeletes ? "ntc_del" : "ntc_upd"; }

std::string KRVDatabasePair::replacedRowsCondition(const std::string& key) const {
  const std::string list = key == "ntc_id" ? replacedNoticeList() : "grp_del";
  return "where " + key + " in (select * from " + list + ")";
}

std::string KRVDatabasePair::sourceClause() const {
  if (!lAttachedSource) return " in '" + sourceFileLiteral() + "' ";
  return sAttachString.empty() ? " in '' [ODBC;DSN=" + sSourceDSN + ";" + sUserPassword + "] "
                               : " in '" + v7::jetQuoted(sAttachString) + "' ";
}

bool KRVDatabasePair::executeCopyDelete(const std::string& table, const std::string& statement) {
  sql::Statement st(*oTargetConn, statement);
  if (!st.execute()) {
    const sql::ErrorInfo error = st.status();
    st.drop();
    copyFailed(table, "delete failed", error, {}, 1, "update bypassed");
    if (error.sqlState == "S0002" && !lAskAboutMissingTable) return false;
    showErrorMsg(error, statement);
    if (!InteractiveMode()) return false;
    if (yesNo("SQL Execution Error on Delete",
              "A problem has occurred while attempting to execute:\n" + statement +
                  "\n\nDo you wish to terminate the processing?") == kAnswerYes)
      raiseBreak();
    return false;
  }
  st.drop();
  return true;
}

std::int64_t KRVDatabasePair::countCopiedRows(const TableRef& table, const std::string& key,
                                              const std::string& keyList) {
  const std::string& source = table.source;
  const std::string& target = table.target;
  std::string countSql;
  sql::Connection* conn = oTargetConn;
  if (lWholeTables) {
    countSql = v7::kCountRows + source;
    conn = oSourceConn;
  } else if (lRowByRow) {
    countSql =
        v7::kCountRows + source + " " +
        (key == "multi_grp_id" ? MakeComplexKeyWhereClause(source, target, "select * from session.grp_upd")
                               : "where " + key + " in (select * from session." + keyList + ")");
    conn = oSourceConn;
  } else {
    countSql = v7::kCountRows + target + " " +
               (key == "multi_grp_id" ? MakeComplexKeyWhereClause(source, target, keyList)
                                      : "where " + key + " in (select * from " + keyList + ")");
  }
  std::int64_t count = 0;
  sql::Select sel(*conn, countSql);
  if (sel.execute()) {
    if (sel.fetch()) count = sel.field(1).asInteger();
  } else {
    infoBox("SQL Error on count!", countSql);
    infoBox("SQL Error on count!", sel.status().describe());
  }
  sel.close();
  return count;
}

std::int64_t KRVDatabasePair::countCopiedSystems(const TableRef& table, const std::string& systems) {
  // The source's rows the insert selected, read where the copy read them.
  std::string countSql = v7::kCountRows + table.source;
  sql::Connection* conn = oSourceConn;
  if (!m_wholeSystemTables && lRowByRow) {
    countSql += " where " + v7::systems::namedBy("com_el", "select * from session.ntc_upd");
  } else if (!m_wholeSystemTables) {
    countSql += sourceClause() + systems;
    conn = oTargetConn;
  }
  std::int64_t count = 0;
  sql::Select sel(*conn, countSql);
  if (sel.execute()) {
    if (sel.fetch()) count = sel.field(1).asInteger();
  } else {
    infoBox("SQL Error on count!", sql::maskPasswords(countSql));
    infoBox("SQL Error on count!", sel.status().describe());
  }
  sel.close();
  return count;
}

std::string KRVDatabasePair::duplicateKeysQuery(const TableRef& table, const std::string& key) const {
  return " from " + table.source + " in '" + sourceFileLiteral() + "' where " + key +
         " in (select distinct " + key + " from " + table.target + ") order by " + key;
}

std::vector<sql::Value> KRVDatabasePair::duplicateKeys(const TableRef& table, const std::string& key) {
  std::vector<sql::Value> keys;
  sql::Select sel(*oTargetConn, "select distinct " + key + duplicateKeysQuery(table, key));
  if (sel.execute()) {
    while (sel.fetch()) keys.push_back(sel.field(1));
  }
  sel.close();
  return keys;
}

bool KRVDatabasePair::insertFailed(const TableRef& table, const std::string& key, const std::string& insert,
                                   const sql::ErrorInfo& error, const std::vector<sql::Value>& collidingKeys,
                                   const std::string& refused, std::int64_t refusedRows) {
  const std::string& target = table.target;
  copyFailed(target, "update failed", error, refused, refusedRows);
  if (error.sqlState == "S0002" && !lAskAboutMissingTable) return false;
  const bool duplicateKey = error.sqlState == "23000" && error.nativeError == -1605;
  if (!InteractiveMode()) return false;
  showErrorMsg(error, insert);

  std::string question;
  if (duplicateKey) {
    const std::string duplicates = "duplicates_" + target;
    v7::execute(*oTargetConn, "drop table " + duplicates);
    // The table takes the key's type from the source; it then holds the keys
    // that collided before the table's own rows were restored.
    v7::execute(*oTargetConn,
                "select distinct " + key + " into " + duplicates + duplicateKeysQuery(table, key), nullptr,
                false);
    v7::execute(*oTargetConn, "delete from " + duplicates, nullptr, false);
    for (const sql::Value& value : collidingKeys) {
      sql::Statement st(*oTargetConn, "insert into " + duplicates + " values (?)");
      st.bind({value});
      st.execute();
      st.drop();
    }
    oTargetConn->commit();
    question = "A duplicate-keys problem has occurred while attempting to insert rows into the " + target +
               " table." +
               "\n\nProblem key values have been inserted into target database table: " + duplicates +
               "\n\nDo you wish to terminate the processing?";
  } else {
    question = "A problem has occurred while attempting to execute:\n" + sql::maskPasswords(insert) +
               "\n\nDo you wish to terminate the processing?";
  }
  if (yesNo("SQL Execution Error on Insert into table: " + target, question) == kAnswerYes) raiseBreak();
  return false;
}

bool KRVDatabasePair::storageFailedSince(bool storageFailedBefore) const {
  return !storageFailedBefore && oTargetConn->storageFailure().has_value();
}

bool KRVDatabasePair::storageFailedCopy(const TableRef& table, const std::string& key,
                                        const std::string& insert) {
  const sql::ErrorInfo error = *oTargetConn->storageFailure();
  const auto failure = targetStorageFailure();
  const auto scratch =
      failure ? scratchFolderRanOut(win::resolvePath(fullDatabaseName()), *failure) : std::nullopt;
  if (!scratch) return insertFailed(table, key, insert, error, {});
  const std::string line = "=> " + table.target + ": not copied, as " + *scratch + ";";
  addFailedTable(line);
  log(line, true);
  if (InteractiveMode())
    kx::errorBox("Temporary files of the database", line.substr(3),
                 oXferWindow ? oXferWindow->boxOwner() : nullptr);
  return false;
}

void KRVDatabasePair::showErrorMsg(const sql::ErrorInfo& error, const std::string& statement) const {
  kx::errorBox("SQL Error",
               sql::maskPasswords("SQL = <" + sql::escapeControls(statement) + ">\n" + error.describe()),
               oXferWindow ? oXferWindow->boxOwner() : nullptr);
}

std::string KRVDatabasePair::CompareFieldLists(const TableRef& table, sql::Connection& source,
                                               sql::Connection& target, std::string* catalogueError) {
  std::vector<sql::ColumnInfo> sourceColumns;
  std::vector<sql::ColumnInfo> targetColumns;
  // A catalogue read that fails (a target locked by another program, a
  // connection lost) is no table without columns: it is shown and named.
  const auto failed = [&](const std::string& text) {
    kx::errorBox("SQL Error", text, oXferWindow ? oXferWindow->boxOwner() : nullptr);
    if (catalogueError) *catalogueError = text;
    return std::string();
  };
  const auto read = [](sql::Connection& conn, const std::string& name, const char* side,
                       std::vector<sql::ColumnInfo>& columns) -> std::string {
    columns = conn.columns(name);
    if (conn.status().ok()) return {};
    return "the columns of the " + std::string(side) + " table " + name +
           " could not be read: " + conn.status().describe();
  };
  try {
    if (auto error = read(source, table.source, "source", sourceColumns); !error.empty())
      return failed(error);
    if (auto error = read(target, table.target, "target", targetColumns); !error.empty())
      return failed(error);
  } catch (const std::exception& e) {
    return failed(e.what());
  }
  std::string list;
  for (const auto& t : targetColumns) {
    const std::string name = v7::lower(v7::trim(t.name));
    for (const auto& s : sourceColumns) {
      if (v7::lower(v7::trim(s.name)) == name) list += "," + t.name;
    }
  }
  noteSourceColumns(table.source, sourceColumns, targetColumns);
  return list.empty() ? list : v7::lower(list.substr(1));
}

std::string KRVDatabasePair::MakeComplexKeyWhereClause(const std::string& sourceTable,
                                                       const std::string& /*target*/,
                                                       const std::string& keyList) const {
  // An Ingres source's key lists are selections or literal id lists, used
  // as they are; a key-list table (the target's own lists) is selected from.
  const bool keyListTable = !keyList.empty() && std::isalpha(static_cast<unsigned char>(keyList.front())) &&
                            std::all_of(keyList.begin(), keyList.end(),
                                        [](unsigned char c) { return std::isalnum(c) || c == '_'; });
  std::string sub;
  if (lIngres && !keyListTable) {
    sub = keyList;
  } else if (v7::lower(keyList).find("ntc") != std::string::npos) {
    sub = "select ntc_id from " + keyList;
  } else {
    sub = "select grp_id from " + keyList;
  }
  if (sourceTable == "ovrl_epm")
    return "where ((grp_id_up in (" + sub + "))" + " or    (grp_id    in (" + sub + ")))";
  if (sourceTable == "c2i_aggr")
    return "where ((grp_id_up in (" + sub + "))" + " or    (grp_id_dn in (" + sub + ")))";
  if (sourceTable == "c2i_se")
    return "where ((grp_id_aup in (" + sub + "))" + " or    (grp_id_adn in (" + sub + "))" +
           " or    (grp_id_iup in (" + sub + "))" + " or    (grp_id_idn in (" + sub + ")))";
  return {};
}

bool KRVDatabasePair::IsTablePresent(const std::string& table, sql::Connection& conn) {
  const std::string wanted = v7::lower(table);
  bool found = false;
  for (const auto& info : conn.tables()) {
    debugBox(m_className + ":IsTablePresent Debug",
             "Looking for Table Name: " + table + "\n" + "Found: " + info.name);
    if (v7::lower(info.name) == wanted) {
      found = true;
      break;
    }
  }
  debugBox(m_className + ":IsTablePresent Debug", "DB Name: " + conn.databaseName() + "\n" + "Table Name: " +
                                                      table + "\n" + "Found: " + (found ? ".T." : ".F."));
  return found;
}

v7::TableTransaction::TableTransaction(sql::Connection& conn)
    : m_conn(conn), m_autoCommit(conn.autoCommit()) {
  if (m_autoCommit) {
    m_conn.setAutoCommit(false);
  } else {
    m_conn.commit();
  }
}

v7::TableTransaction::~TableTransaction() {
  if (m_open) m_conn.rollback();
  if (m_autoCommit) m_conn.setAutoCommit(true);
}

bool v7::TableTransaction::commit() {
  m_open = false;
  if (m_conn.commit()) return true;
  m_error = m_conn.status();
  m_conn.rollback();
  return false;
}

void v7::TableTransaction::rollback() {
  m_conn.rollback();
  m_open = false;
}

std::string v7::columnList(const std::string& table, sql::Connection& conn) {
  std::string list;
  try {
    for (const auto& column : conn.columns(table)) list += "," + column.name;
  } catch (const std::exception& e) {
    kx::errorBox("SQL Error", e.what());
    conn.disconnect();
    return {};
  }
  return list.empty() ? list : lower(list.substr(1));
}

std::string v7::stationColumnsExchanged(const std::string& table, const std::string& list) {
  if (lower(table) != "s_as_stn") return list;
  static constexpr std::string_view kSeqNo = "seq_no", kStnName = "stn_name";
  std::string out;
  out.reserve(list.size() + 8);
  const std::string_view text(list);
  for (std::size_t pos = 0; pos < text.size();) {
    if (text.substr(pos, kSeqNo.size()) == kSeqNo) {
      out += kStnName;
      pos += kSeqNo.size();
    } else if (text.substr(pos, kStnName.size()) == kStnName) {
      out += kSeqNo;
      pos += kStnName.size();
    } else {
      out += text[pos++];
    }
  }
  return out;
}

std::string v7::systems::namedBy(const std::string& comEl, const std::string& notices) {
  return std::string(kKey) + " in (select " + kKey + " from " + comEl + " where ntc_id in (" + notices + "))";
}

std::string v7::systems::onlyNamedBy(const std::string& notices) {
  return namedBy("com_el", notices) + " and " + kKey + " not in (select " + kKey + " from com_el where " +
         kKey + " is not null and ntc_id not in (" + notices + "))";
}

std::string KRVDatabasePair::GetFieldList(const std::string& table, sql::Connection& conn) {
  const std::string list = v7::columnList(table, conn);
  infoBox("GetFieldList for " + table, list);
  return list;
}

}  // namespace kx
