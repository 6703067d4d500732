// The transfer driver: switches, key lists, notice list, the table
// sequences under the break trap, clean-up, history and the outcome.

#include <utility>

#include "../adjustments/adjusted_copies.h"
#include "../adjustments/adjustment_steps.h"
#include "common/prompt.h"
#include "common/roles.h"
#include "pair_internal.h"
#include "platform/sql/odbc.h"
#include "platform/win/paths.h"
#include "platform/win/profile.h"
#include "scratch_room.h"
#include "transfer_v7/krv_database_pair.h"
#include "transfer_v7/v7_adjustments.h"

namespace kx {

namespace {

struct ModeRow {
  int activity;
  const char* word;
  const char* literal;
  bool looksForDeletes;
};

// Mode word and literal by transfer mode; the last row serves every other mode.
constexpr ModeRow kModes[] = {
    {1, "Updating ", "update", true},
    {2, "Appending ", "extract append", true},
    {3, "Purging ", "purge", false},
    {-1, "Copying ", "extract", false},
};

const ModeRow& modeRow(int activity) {
  for (const ModeRow& row : kModes) {
    if (row.activity == activity) return row;
  }
  return kModes[std::size(kModes) - 1];
}

// The adjustments a converting run makes after its table sequences, each with
// the table it writes and the caption shown while it runs, in their order.
struct ConvertingStep {
  const char* table;
  const char* caption;
};

constexpr ConvertingStep kConvertingSteps[] = {
    {"gpub", "Expanding Group Publication"},
    {"s_beam", "Antenna types for space beams"},
    {"diag_grp", "Building Group diagram info"},
    {"fdg_ref", "Adjusting Group date info"},
};

}  // namespace

std::string KRVDatabasePair::modeWord() const { return modeRow(nActivity).word; }

bool KRVDatabasePair::thisRunOnly() const {
  return V7Adjustments::rowsFor(nActivity, lWholeTables) == V7Adjustments::Rows::ThisRun;
}

std::string KRVDatabasePair::runNotices() { return "(select ntc_id from ntc_upd)"; }

std::string KRVDatabasePair::runGroups() { return adjust::RunScope::groupList(); }

std::string KRVDatabasePair::referenceDbPath() const {
  return win::getProfileString("GLOBAL", "Brellowick", "c:\\kx_soft\\refdata\\brellowick.mdb", "KX_SOFT.INI");
}

bool KRVDatabasePair::AdditionalStuff(const std::string& table, const std::string& description) {
  const std::string reference = referenceDbPath();
  // Outside a whole-table run into a fresh container only this run's rows are
  // adjusted, so converting into an existing target leaves earlier runs alone.
  V7Adjustments adjustments(*oTargetConn, sSourceDBFile, reference, oXferWindow, debugTurnedOn(),
                            V7Adjustments::rowsFor(nActivity, lWholeTables), m_adjustedCopies.get());
  const bool done = adjustments.AdditionalStuff(table, description);
  m_stepFailure = adjustments.failure();
  return done;
}

bool KRVDatabasePair::runStep(const std::string& table, const std::string& caption) {
  m_lastStep = table + " (" + caption + ")";
  m_stepFailure.clear();
  // A step deletes rows of the run's notices and groups as it goes.
  m_rowsMayBeDeleted = true;
  if (AdditionalStuff(table, caption)) return true;
  // What the database said, where a statement of the step failed.
  const std::string line = "=> " + table + ": adjustment failed (" + caption + ")" +
                           (m_stepFailure.empty() ? "" : ": " + m_stepFailure) + ";";
  addFailedTable(line);
  log(line, true);
  return false;
}

KRVDatabasePair::BasisOutcome KRVDatabasePair::runBasis() {
  sql::Select basis(*oSourceConn, sSQLBasis);
  if (!basis.execute()) {
    keyListFailed("ntc_upd", sSQLBasis, basis.status());
    basis.close();
    return BasisOutcome::Failed;
  }
  if (InteractiveMode() && oXferWindow->lCancelled()) {
    basis.close();
    return BasisOutcome::Cancelled;
  }
  message(modeWord() + " Comel Table...");

  // One transaction for the whole list: the same rows as a commit per
  // notice, without paying a commit for each.
  const bool autoCommit = oTargetConn->autoCommit();
  if (autoCommit) oTargetConn->setAutoCommit(false);
  const auto rsnPosition = basis.fieldPosition("ntf_rsn");
  const auto idPosition = basis.fieldPosition("ntc_id");
  const bool filled = fillNoticeListAtOnce(idPosition.has_value());
  // One statement for every notice, its number bound.
  sql::Statement st(*oTargetConn, "insert into ntc_upd values (?)");
  std::int64_t rowsRead = 0;
  while (!filled && basis.fetch()) {
    ++rowsRead;
    const std::int64_t id = idPosition ? basis.field(*idPosition).asInteger() : 0;
    const std::string idText = std::to_string(id);
    if (debugTurnedOn()) message("Processing network ID = " + idText);
    if (rsnPosition) {
      const sql::Value reason = basis.field(*rsnPosition);
      if (lConverting && reason.isNull() && InteractiveMode()) warnMissingReason(id);
      noticeReason(reason.asText());
    }
    st.bind({sql::Value::integer(id)});
    if (st.execute()) {
      if (lIngres) sNoticeIdList += idText + ",";
    } else if (debugTurnedOn()) {
      infoBox("SQL Error", st.status().describe());
    }
    st.freeCursor();
  }
  // The basis may fail at any row (a value its condition cannot compute):
  // the notices before it are no list of the run.
  if (!filled && !basis.status().ok()) {
    oTargetConn->rollback();
    if (autoCommit) oTargetConn->setAutoCommit(true);
    keyListFailed("ntc_upd", sSQLBasis, basis.status(), rowsRead);
    basis.close();
    return BasisOutcome::Failed;
  }
  oTargetConn->commit();
  if (autoCommit) oTargetConn->setAutoCommit(true);
  if (lIngres && !sNoticeIdList.empty()) sNoticeIdList.pop_back();
  basis.close();
  if (filled && rsnPosition) noticeReasonsOfTheWholeList();
  yieldMessages();
  loadGrpDelFromNoticeList();
  afterNoticeList();
  return BasisOutcome::Filled;
}

bool KRVDatabasePair::fillNoticeListAtOnce(bool basisHasNoticeIds) {
  if (!m_wholeBasis || lIngres || lAttachedSource || lRowByRow || debugTurnedOn() || !basisHasNoticeIds)
    return false;
  // The statement changes nothing when it fails: the list is then filled
  // notice by notice from the basis, as always.
  return v7::execute(*oTargetConn,
                     "insert into ntc_upd select ntc_id from com_el in '" + sourceFileLiteral() + "'");
}

void KRVDatabasePair::noticeReasonsOfTheKeptList() {
  // The target reads the source as a file; an attached or Ingres source
  // cannot be joined with the target's list.
  if (lAttachedSource || lIngres) return;
  sql::Select reasons(*oTargetConn, "select distinct ntf_rsn from com_el in '" + sourceFileLiteral() +
                                        "' where ntc_id in " + runNotices());
  if (reasons.execute()) {
    while (reasons.fetch()) noticeReason(reasons.field(1).asText());
  }
  reasons.close();
}

void KRVDatabasePair::warnMissingReason(std::int64_t notice) {
  warningBox("Warning! Missing Data",
             "Network " + std::to_string(notice) + " does not have a value for notification reason!",
             oXferWindow->boxOwner());
}

void KRVDatabasePair::noticeReasonsOfTheWholeList() {
  if (lConverting && InteractiveMode()) {
    sql::Select missing(*oSourceConn, "select ntc_id from com_el where ntf_rsn is null order by ntc_id");
    if (missing.execute()) {
      while (missing.fetch()) warnMissingReason(missing.field(1).asInteger());
    }
    missing.close();
  }
  sql::Select reasons(*oSourceConn, "select distinct ntf_rsn from com_el");
  if (reasons.execute()) {
    while (reasons.fetch()) noticeReason(reasons.field(1).asText());
  }
  reasons.close();
}

void KRVDatabasePair::finishRun(bool result) {
  // The words follow how the run ended: a table or an adjustment left out, a
  // pause for size or a history row that does not say 'Y' is no success,
  // whatever the table sequence returned.
  const bool succeeded =
      result && sFailedTables.empty() && !lInterruptPending && (!m_historyFlag || *m_historyFlag == "Y");
  const char* notText = succeeded ? "" : "NOT ";
  std::string title;
  std::string verb;
  if (lConverting) {
    title = std::string("KRV Conversion ") + notText + "Completed";
    verb = "converted to";
  } else if (nActivity == 1) {
    title = "Network / Station List Update";
    verb = "updated to";
  } else if (nActivity == 3) {
    title = "KRV List Purgee";
    verb = "purged from";
  } else {
    title = std::string("KRV Data Export ") + notText + "Completed";
    verb = nActivity == 2 ? "appended to" : "extracted to";
  }
  const std::string text = std::string("The data associated with the current query has ") + notText +
                           "been successfully " + verb + " the database: " + databaseName();
  if (InteractiveMode()) {
    oXferWindow->OwnerSetPointer(std::nullopt);
    oXferWindow->WrapUp(title, text, fullDatabaseName());
  }
}

void KRVDatabasePair::deferFlushes() {
  if (nActivity != 0 || oTargetConn == nullptr) return;
  // Where the level cannot change the commits simply go on waiting.
  m_flushesDeferred = oTargetConn->setFlushEachCommit(false) || m_flushesDeferred;
}

bool KRVDatabasePair::flushDeferred() {
  if (!m_flushesDeferred || oTargetConn == nullptr) return true;
  m_flushesDeferred = false;
  // Turning the flushing back on needs the work of the run committed.
  oTargetConn->commit();
  return oTargetConn->setFlushEachCommit(true);
}

std::optional<std::string> KRVDatabasePair::targetStorageFailure() const {
  std::optional<std::string> words = m_targetStorageFailure;
  if (!words && oTargetConn != nullptr && oTargetConn->storageFailure())
    words = oTargetConn->storageFailure()->message;
  // Without the driver's "[name]" before the database's own words.
  while (words && words->size() > 1 && words->front() == '[' && words->find(']') != std::string::npos)
    words->erase(0, words->find(']') + 1);
  return words;
}

bool KRVDatabasePair::DownLoad(bool extra, bool wholeTables, bool linked) {
  lWholeTables = wholeTables;
  m_flushesDeferred = false;
  m_targetStorageFailure.reset();
  deferFlushes();
  sFailedTables.clear();
  m_failedInFull.clear();
  m_historyFlag.reset();
  m_carried.clear();
  m_rowsMayBeDeleted = false;
  m_bypassed.clear();
  m_notCarried.clear();
  m_sourceColumnsTaken.clear();
  m_leftBehind.clear();
  m_adjustedCopies = std::make_shared<adjust::AdjustedCopies>();
  sNoticeIdList.clear();
  sGroupIdList.clear();
  std::string bypass;
  bool result = true;

  if (hasSettings()) {
    lLookForDeletes = settingLogical("KXInternal", "LookForDeletes", false);
    lManualUpdate = settingLogical("KXInternal", "ManualUpdate", false);
    lDeleteOverride = settingLogical("KXInternal", "DeleteOverride", false);
    lAskAboutMissingTable = settingLogical("KXInternal", "AskAboutMissingTable", false);
  } else {
    lLookForDeletes = lManualUpdate = lDeleteOverride = lAskAboutMissingTable = false;
  }

  if (lManualUpdate && yesNo("Manual Update Confirmation",
                             "Manual update mode is set.  Continue in manual mode?") != kAnswerYes) {
    lManualUpdate = false;
    writeSettingLogical("KXInternal", "ManualUpdate", false);
  }

  const ModeRow& mode = modeRow(nActivity);
  if (!mode.looksForDeletes) lLookForDeletes = false;
  log(std::string("fnx = ") + mode.word, true);

  if (lLookForDeletes) lLookForDeletes = sourceHasDeletes();

  if (!lIngres) {
    SetupDeleteTables();
  } else {
    // An Ingres run loads no deletion lists, but the adjustments read them as
    // every run leaves them: a target without them gets them empty.
    for (const auto& [list, key] : {std::pair{"ntc_del", "ntc_id"}, std::pair{"grp_del", "grp_id"}}) {
      if (IsTablePresent(list, *oTargetConn)) continue;
      v7::execute(*oTargetConn, std::string("CREATE TABLE ") + list + " (" + key + " INTEGER NOT NULL)");
      v7::execute(*oTargetConn, std::string("CREATE UNIQUE INDEX PrimaryKey ON ") + list + " (" + key + ")");
    }
    oTargetConn->commit();
  }

  const bool keepLists = keepUpdateLists();
  m_wholeSystemTables = lWholeTables || (m_wholeBasis && !keepLists);

  // Kept lists: the notice list of the earlier run stands for the basis, so
  // a limiting condition's grp_del is loaded from it now, and the engine
  // hears the notification reasons of its notices.
  if (keepLists) {
    loadGrpDelFromNoticeList();
    noticeReasonsOfTheKeptList();
  }

  if (!keepLists) {
    SetupUpdateTables();
    if (InteractiveMode()) {
      oXferWindow->OwnerSetPointer(kPointerHourglass);
      message("Executing SQL statement...");
      debugLine("Query basis for this " + std::string(mode.literal) + ":" + "\n" + "\n" + sSQLBasis);
    }
    switch (runBasis()) {
      case BasisOutcome::Filled:
        break;
      case BasisOutcome::Failed:
        flushDeferred();
        // The window is told the run ended, so it does not wait for ever.
        finishRun(false);
        return false;
      case BasisOutcome::Cancelled:
        flushDeferred();
        return false;
    }
  }

  // The key lists are read: from here on the target's tables are written.
  if (InteractiveMode()) oXferWindow->OwnerTablesBegun();
  std::string historyKey;
  try {
    result = transferTables(mode.word, extra, keepLists, linked, historyKey);
    // Past its tables the run took its steps, which delete rows too.
    m_rowsMayBeDeleted = true;
    if (lBreak) {
      // The cancel was confirmed while the last steps ran: they do not stop
      // half-way, so every step ran and nothing was left out.
      bypass = "=> Cancelled after " + m_lastStep + "; nothing was bypassed";
      sFailedTables += bypass + "\n";
      log(bypass, true);
      result = false;
    }
  } catch (const TransferBreak&) {
    bypass = "=> All tables after " + sCurrentTable + " were bypassed";
    sFailedTables += bypass + "\n";
    noteBypassed(sequenceTables(linked));
    lBreak = true;
    result = false;
  }
  // A copy that did its adjustment's work goes back to the plain copy's rows
  // where the adjustment did not run: as the rows are where the run ended.
  restoreUnadjustedCopies();
  if (m_sizePause && !lBreak) {
    // A pause for compaction left the later tables out: not a success.
    sFailedTables += "=> All tables after " + m_pauseTable + " were bypassed\n";
    result = false;
  }

  dropRunLists(linked);
  reportNotCarried();

  // Everything the run wrote is on the disk before its history row says how
  // it ended.
  // A file that could not be written is named with that cause and what to
  // do: the errors after it (a commit or a flush refused because the
  // database ended the transaction itself) only follow from it.
  const bool flushed = flushDeferred();
  std::string unwritten;
  const auto failure = targetStorageFailure();
  const auto scratchFull =
      failure ? scratchFolderRanOut(win::resolvePath(fullDatabaseName()), *failure) : std::nullopt;
  if (scratchFull) {
    unwritten = "=> " + databaseName() + ": " + *scratchFull + ";";
  } else if (failure) {
    unwritten = "=> " + databaseName() + ": the target database <" + sql::escapeControls(fullDatabaseName()) +
                "> could not be written (" + *failure +
                "): the disk holding it may be full, or the file may not grow any further; make room on "
                "that disk (or convert into a folder on another one) and run the conversion again;";
  } else if (!flushed) {
    unwritten = "=> " + databaseName() + ": what this run wrote could not be flushed to the disk (" +
                oTargetConn->status().message + ");";
  }
  if (!unwritten.empty()) {
    addFailedTable(unwritten);
    log(unwritten, true);
  }
  // The completed history row and the owner's end of the run are one
  // commit, also on a connection that commits each statement by itself.
  const bool autoCommit = oTargetConn->autoCommit();
  if (autoCommit) oTargetConn->setAutoCommit(false);
  if (!historyKey.empty()) UpdateHistory(historyKey, lBreak, bypass);
  // A run whose row says it ran to its end ends the owner's record of it in
  // the same commit; when that fails the row no longer says 'Y'.
  if (const auto flag = m_historyFlag.value_or("");
      (flag == "Y" || flag == "P") && !writeOwnersEnd(flag == "Y"))
    UpdateHistory(historyKey, lBreak, bypass);
  // The completed history row is made durable before the run ends.
  if (!oTargetConn->commit() && m_historyFlag && !m_historyFlag->empty()) {
    const std::string refused = oTargetConn->status().describe();
    // A database that ended the transaction itself (a full disk or scratch
    // folder) wrote the later statements, the row's completion among them,
    // as they ran, and refuses the commit: the file, read once what is still
    // open is let go, says whether the row is there.
    oTargetConn->rollback();
    if (v7::historyFlagInFile(*oTargetConn, historyKey) != m_historyFlag) {
      // Once the file could not be written, the commit's own words only
      // follow from that.
      // The database's own temporary files in a full scratch folder are no
      // full disk of the target.
      const auto failure = targetStorageFailure();
      const auto scratch =
          failure ? scratchFolderRanOut(win::resolvePath(fullDatabaseName()), *failure) : std::nullopt;
      historyFailed("could not be made durable",
                    scratch   ? "The database's temporary files could not be written: " + *scratch + "."
                    : failure ? "The target database could not be written: " + *failure + "."
                              : refused);
      m_historyFlag = "";
    }
  }
  if (autoCommit) oTargetConn->setAutoCommit(true);

  // The connections the engine opened (its own target, the one after grp)
  // are closed by the engine.
  for (auto& conn : m_ownConnections) {
    if (conn && conn->isConnected()) {
      conn->commit();
      conn->disconnect();
    }
  }

  beforeWrapUp(result);
  finishRun(result);
  return result;
}

bool KRVDatabasePair::transferTables(const std::string& modeWord, bool extra, bool keepLists, bool linked,
                                     std::string& historyKey) {
  UpdateTable("krv_ooak", modeWord, "Version", "ntc_id", true);
  historyKey = WriteHistory();
  if (!lConverting &&
      UpdateTable("scraft_cmr_syst", modeWord, "Spacecraft system info", "qel_scraft_id", true))
    noteRowsLeftBehind("scraft_cmr_syst", "qel_scraft_id");
  XferNetworkStructure(modeWord, extra);
  log(" ");
  const bool result = XferGroups(modeWord, extra, keepLists, linked);
  // A cancel confirmed while the last table was inserted finds no later test:
  // the adjustments still run, so the copied tables are not left half
  // converted, and the run ends as a cancel (DownLoad).
  if (lConverting && !m_sizePause) {
    log(" ");
    for (const ConvertingStep& step : kConvertingSteps) runStep(step.table, step.caption);
  }
  return result;
}

bool KRVDatabasePair::sourceHasDeletes() {
  sql::Select count(*oSourceConn, "select count(*) from ntc_del");
  const bool found = count.execute() && count.fetch() && count.field(1).asInteger() > 0;
  count.close();
  return found;
}

bool KRVDatabasePair::keepUpdateLists() {
  return lManualUpdate &&
         yesNo("Manual Update Confirmation",
               "Manual update mode is set.  \nDo you want to regenerate update lists?") == kAnswerNo;
}

void KRVDatabasePair::dropRunLists(bool linked) {
  // Rows of the groups the run took out of grp that a table would not give
  // up keep those groups on the deletion list, as a killed run leaves it:
  // the run that finishes this one deletes them there, though its own list
  // no longer names them.
  const bool rowsLeft = !lIngres && (lBreak || !sFailedTables.empty()) && !deleteRowsOfRemovedGroups(linked);
  if (!debugTurnedOn()) SetupDeleteTables(true, rowsLeft);
  if (lBreak && InteractiveMode()) {
    if (yesNo("Full update failure!", "Do you wish to keep existing update lists for manual update?") !=
        kAnswerYes)
      SetupUpdateTables(true);
  } else {
    SetupUpdateTables(true);
  }
}

bool KRVDatabasePair::deleteRowsOfRemovedGroups(bool linked) {
  // A group this run deleted from grp and did not bring again is no group of
  // any notice now: its rows in a table the run failed (the table kept the
  // rows it had) or did not come to would be left without it, and a later
  // run, which lists the groups grp holds, would never delete them.
  const std::string removed = "(select grp_id from grp_del where grp_id not in (select grp_id from grp))";
  bool deleted = true;
  std::set<std::string> tables = m_carried;
  tables.insert(m_bypassed.begin(), m_bypassed.end());
  // The group tables the run writes under another name than the source's.
  for (const SequenceRow& row : groupSequence())
    if (row.targetTable != nullptr && rowApplies(row, linked) && tables.count(v7::lower(row.table)) != 0)
      tables.insert(v7::lower(row.targetTable));
  // The tables a converting run's adjustments write, which no sequence names
  // (the run may have broken off before them).
  if (lConverting)
    for (const ConvertingStep& step : kConvertingSteps) tables.insert(step.table);
  for (const std::string& table : tables) {
    if (table == "grp" || table == "grp_del" || table == "grp_upd") continue;
    if (!IsTablePresent(table, *oTargetConn)) continue;
    bool hasGroupKey = false;
    try {
      for (const sql::ColumnInfo& column : oTargetConn->columns(table))
        hasGroupKey = hasGroupKey || v7::lower(column.name) == "grp_id";
    } catch (const std::exception& e) {
      const std::string line = "=> " + table +
                               ": the rows of the groups this run removed could not be looked for (" +
                               std::string(e.what()) + ");";
      addFailedTable(line);
      log(line, true);
      deleted = false;
      continue;
    }
    if (!hasGroupKey) continue;
    sql::ErrorInfo error;
    if (!v7::execute(*oTargetConn, "delete from " + table + " where grp_id in " + removed, &error)) {
      const std::string line = "=> " + table +
                               ": the rows of the groups this run removed could not be deleted (" +
                               error.message + ");";
      addFailedTable(line);
      log(line, true);
      deleted = false;
    }
  }
  return deleted;
}

}  // namespace kx
