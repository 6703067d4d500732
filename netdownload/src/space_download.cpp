// The network download driver: options, the notice key list with the notice
// kinds and Resolution 49 keys found in the basis, the notice-level and
// group-level tables by notice kind, the Resolution 49 tables, clean-up and
// the outcome.

#include <algorithm>

#include "common/prompt.h"
#include "common/roles.h"
#include "netdownload/space_database_pair.h"
#include "pair_internal.h"
#include "platform/sql/odbc.h"

namespace kx {

namespace {

using When = SpaceDatabasePair::DownloadRow::When;

const std::vector<SpaceDatabasePair::DownloadRow> kNoticeTables = {
    {"com_el", "Common Elements", false, When::Always},
    {"notice", "Notice", false, When::Always},
    {"e_stn", "Earth Station", false, When::EarthStation},
    {"e_ant", "Earth Antenna", true, When::EarthStation},
    {"hor_elev", "Horizontal Elevation", false, When::EarthStation},
    {"e_ant_elev", "Antenna Elevation", false, When::EarthStation},
    {"geo", "Geostationary Satellite", false, When::Geostationary},
    {"strap", "Strapping", true, When::Geostationary},
    {"ngma", "Noise-Gamma", true, When::Geostationary},
    {"pl_strap", "Plan Straps", true, When::Geostationary},
    {"non_geo", "Non-Geostationary Satellite", false, When::NonGeostationary},
    {"orbit", "Orbital Plane", true, When::NonGeostationary},
    {"phase", "Phase Angle", false, When::NonGeostationary},
    {"c_aggr_pfd", "Compliance", false, When::NonGeostationary},
    {"sat_oper", "Satellite Operation", false, When::NonGeostationary},
    {"s_beam", "Vivuv Beam", true, When::Satellite},
    {"pub_ssn", "Special Section", false, When::Always},
    {"tr_provn", "TR Provision", false, When::FullSource},
    {"history", "History", false, When::FullSource},
    {"attch", "Attachment", false, When::FullSource},
    {"ntc_memo", "Memo", false, When::FullSource},
    {"adm_assoc", "Associated Admins", false, When::FullSource},
    {"tr_aff_ntw", "Affected Networks", false, When::FullSource},
    {"overlap", "Network Overlap", true, When::Overlap},
};

const std::vector<SpaceDatabasePair::DownloadRow> kGroupTables = {
    {"grp", "Frequency Groups", true, When::Always},
    {"assgn", "Frequency Assignment", true, When::Always},
    {"crdn_cnt", "Coordn Contour", false, When::FullSource},
    {"crdn_area", "Coordn Area", false, When::FullSource},
    {"emiss", "Emission", true, When::Always},
    {"provn", "Coordination", true, When::Always},
    {"fdg_ref", "Findings", false, When::Always},
    {"gpub_ssn", "Group Publication", false, When::Always},
    {"srv_cls", "Class of Station", false, When::Always},
    {"srv_area", "Service Area", false, When::Satellite},
    {"e_as_stn", "Associated Earth Station", true, When::SatelliteSameKind},
    {"e_srvcls", "Associated Earth Station", false, When::SatelliteSameKind},
    {"gen_char", "Characteristics", false, When::SameLayout},
    {"channels", "Channels", false, When::SatelliteFull},
    {"pwr_ctrl", "Power Control", false, When::SatelliteFull},
    {"link_epm", "Link EPM", false, When::SatelliteFull},
    {"ovrl_epm", "Overall EPM", false, When::SatelliteFull},
    {"ex_op_grp", "Operating Groups", false, When::SatelliteFull},
    {"s_as_stn", "Associated Vivuv Station", true, When::Satellite},
    {"freq", "Frequency Min-Max", false, When::FreqMinMax},
};

struct ModeRow {
  int activity;
  const char* word;
  const char* literal;
};

// Mode word and literal by activity; the last row serves every other one.
constexpr ModeRow kModes[] = {
    {1, "Updating ", "update"},
    {2, "Appending ", "extract append"},
    {3, "Purging ", "purge"},
    {-1, "Copying ", "extract"},
};

const ModeRow& modeRow(int activity) {
  for (const ModeRow& row : kModes) {
    if (row.activity == activity) return row;
  }
  return kModes[std::size(kModes) - 1];
}

}  // namespace

bool SpaceDatabasePair::downloadRowApplies(const DownloadRow& row) const {
  const bool satellite = m_geostationary || m_nonGeostationary;
  const bool satelliteSameKind = satellite && !lConverting;
  switch (row.when) {
    case When::Always:
      return true;
    case When::EarthStation:
      return m_earthStation;
    case When::Geostationary:
      return m_geostationary;
    case When::NonGeostationary:
      return m_nonGeostationary;
    case When::Satellite:
      return satellite;
    case When::FullSource:
      return nSourceVersion > 2 && !lConverting;
    case When::Overlap:
    case When::FreqMinMax:
      return m_overlapOrMinMax;
    case When::SatelliteSameKind:
      return satelliteSameKind;
    case When::SameLayout:
      return satelliteSameKind && nSourceVersion == nTargetVersion && nSourceVersion > 3;
    case When::SatelliteFull:
      return satelliteSameKind && nSourceVersion > 2;
  }
  return false;
}

std::vector<std::string> SpaceDatabasePair::runTables(bool rs49) const {
  // The overlap table follows XferOverlap, the group tables' freq
  // XferFreqMinMax, as DownLoad reads them before each part.
  const bool overlap = settingLogical("KXInternal", "XferOverlap", false);
  const bool freqMinMax = settingLogical("KXInternal", "XferFreqMinMax", true);
  std::vector<std::string> tables;
  for (const auto* rows : {&kNoticeTables, &kGroupTables}) {
    for (const DownloadRow& row : *rows) {
      const bool applies = row.when == When::Overlap      ? overlap
                           : row.when == When::FreqMinMax ? freqMinMax
                                                          : downloadRowApplies(row);
      if (applies) tables.push_back(row.table);
    }
  }
  if (rs49) tables.insert(tables.end(), {"ntwk_syst", "manufact", "provider"});
  return tables;
}

void SpaceDatabasePair::setNoticeKind(const std::string& type) {
  if (type == "N") {
    m_nonGeostationary = true;
  } else if (type == "G") {
    m_geostationary = true;
  } else {
    m_earthStation = true;
  }
}

bool SpaceDatabasePair::readBasis(const std::string& modeLiteral, std::vector<std::int64_t>& rs49Keys) {
  SetupUpdateTables();
  if (InteractiveMode()) {
    m_window->OwnerSetPointer(kPointerHourglass);
    message("Executing SQL statement...");
    debugLine("Query basis for this " + modeLiteral + ":" + "\n" + "\n" + sSQLBasis);
  }

  sql::Select basis(*oSourceConn, sSQLBasis);
  if (!basis.execute()) {
    keyListFailed("ntc_upd", sSQLBasis, basis.status());
    basis.close();
    return false;
  }
  if (InteractiveMode() && m_window->lCancelled()) {
    basis.close();
    return false;
  }
  message(modeWord() + " Comel Table...");
  m_noticeCount = 0;

  // A condition may select fewer columns than the loop reads: a column the
  // basis lacks reads as null.
  const auto typePos = basis.fieldPosition("ntc_type");
  const auto reasonPos = basis.fieldPosition("ntf_rsn");
  const auto rs49Pos = basis.fieldPosition("rs49ntc_id");
  auto read = [&basis](const std::optional<std::size_t>& pos) {
    return pos ? basis.field(*pos) : sql::Value::null();
  };
  // One transaction for the whole list: the same rows as a commit per
  // notice, without paying a commit for each.
  const bool autoCommit = oTargetConn->autoCommit();
  if (autoCommit) oTargetConn->setAutoCommit(false);
  while (basis.fetch()) {
    ++m_noticeCount;
    const std::string idText = std::to_string(basis.field("ntc_id").asInteger());
    if (debugTurnedOn()) message("Processing network ID = " + idText);
    const sql::Value typeValue = read(typePos);
    const std::string type = typeValue.isNull() ? std::string() : v7::upper(v7::trim(typeValue.asText()));
    const sql::Value reason = read(reasonPos);
    if (reason.isNull()) {
      if (InteractiveMode())
        kx::warningBox("Warning! Missing Data",
                       "Network " + idText + " does not have a value for notification reason!");
    } else if (v7::upper(v7::trim(reason.asText())) == "U") {
      const sql::Value rs49 = read(rs49Pos);
      if (!rs49.isNull()) {
        const std::int64_t key = rs49.asInteger();
        if (std::find(rs49Keys.begin(), rs49Keys.end(), key) == rs49Keys.end()) rs49Keys.push_back(key);
      }
    }
    sql::Statement st(*oTargetConn, "insert into ntc_upd values (" + idText + ")");
    if (st.execute()) {
      if (lIngres) sNoticeIdList += idText + ",";
    } else if (debugTurnedOn()) {
      showErrorMsg(st.status(), st.sqlString());
    }
    st.drop();
    setNoticeKind(type);
  }
  // The basis may fail at any row: the notices before it are no list of the
  // run.
  if (!basis.status().ok()) {
    oTargetConn->rollback();
    if (autoCommit) oTargetConn->setAutoCommit(true);
    keyListFailed("ntc_upd", sSQLBasis, basis.status(), m_noticeCount);
    basis.close();
    return false;
  }
  oTargetConn->commit();
  if (autoCommit) oTargetConn->setAutoCommit(true);

  if (lIngres && !sNoticeIdList.empty()) sNoticeIdList.pop_back();
  if (InteractiveMode()) m_window->nbrNotices(m_noticeCount);
  basis.close();
  yieldMessages();
  loadGrpDelFromNoticeList();
  return true;
}

void SpaceDatabasePair::readKeptKinds(std::vector<std::int64_t>& rs49Keys) {
  // The notices of the kept list decide which tables the run considers, as
  // the basis does when the list is built: without them the tables of every
  // notice kind and the Resolution 49 tables would be left out unreported.
  std::string from = " from com_el";
  if (!lAttachedSource) {
    from += " in '" + sourceFileLiteral() + "'";
  } else if (sAttachString.empty()) {
    from += " in '' [ODBC;DSN=" + sSourceDSN + ";" + sUserPassword + "]";
  } else {
    from += " in '" + v7::jetQuoted(sAttachString) + "'";
  }
  const std::string query =
      "select ntc_type, ntf_rsn, rs49ntc_id" + from + " where ntc_id in (select * from ntc_upd)";
  sql::Select sel(*oTargetConn, query);
  if (!sel.execute()) {
    debugBox("NetworkDownload Debug", sql::maskPasswords(query) + "\n" + sel.status().describe());
    sel.close();
    return;
  }
  while (sel.fetch()) {
    const sql::Value type = sel.field(1);
    setNoticeKind(type.isNull() ? std::string() : v7::upper(v7::trim(type.asText())));
    const sql::Value reason = sel.field(2);
    const sql::Value rs49 = sel.field(3);
    if (!reason.isNull() && v7::upper(v7::trim(reason.asText())) == "U" && !rs49.isNull() &&
        std::find(rs49Keys.begin(), rs49Keys.end(), rs49.asInteger()) == rs49Keys.end())
      rs49Keys.push_back(rs49.asInteger());
  }
  sel.close();
}

bool SpaceDatabasePair::ingresDeletesCanRun() {
  // A run that replaces rows deletes the old rows of the group tables by the
  // target's grp_del, which the run does not make for an Ingres source.
  if (nActivity == 0 || nActivity == 3 || lDeleteOverride || IsTablePresent("grp_del", *oTargetConn))
    return true;
  const std::string reason = "The target " + databaseName() +
                             " has no table grp_del, by which a run from an Ingres source deletes the old "
                             "rows of its group tables: nothing was " +
                             (nActivity == 1 ? "updated." : "appended.");
  addFailedTable("=> grp_del: table absent; " + reason);
  infoBox("Network Download", reason);
  return false;
}

bool SpaceDatabasePair::DownLoad(bool extra, bool wholeTables) {
  lWholeTables = wholeTables;
  sFailedTables.clear();
  m_failedInFull.clear();
  m_carried.clear();
  m_rowsMayBeDeleted = false;
  m_bypassed.clear();
  m_notCarried.clear();
  m_sourceColumnsTaken.clear();
  m_leftBehind.clear();
  sNoticeIdList.clear();
  sGroupIdList.clear();
  bool result = true;

  m_overlapOrMinMax = settingLogical("KXInternal", "XferOverlap", false);
  lLookForDeletes = settingLogical("KXInternal", "LookForDeletes", false);
  lManualUpdate = settingLogical("KXInternal", "ManualUpdate", false);
  lDeleteOverride = settingLogical("KXInternal", "DeleteOverride", false);
  lAskAboutMissingTable = settingLogical("KXInternal", "AskAboutMissingTable", false);

  if (lManualUpdate && yesNo("Manual Update Confirmation",
                             "Manual update mode is set.  Continue in manual mode?") != kAnswerYes) {
    lManualUpdate = false;
    writeSettingLogical("KXInternal", "ManualUpdate", false);
  }

  const ModeRow& mode = modeRow(nActivity);
  if (nActivity != 1 && nActivity != 2) lLookForDeletes = false;
  if (lLookForDeletes)
    lLookForDeletes =
        sourceHasDeletes() &&
        yesNo("Network Download", "Delete tables detected.  Do you wish to use them?") == kAnswerYes;

  if (!lIngres) {
    SetupDeleteTables();
  } else if (!ingresDeletesCanRun()) {
    finishRun(false);
    return false;
  }

  const bool keepLists = keepUpdateLists();

  std::vector<std::int64_t> rs49Keys;
  if (keepLists && !lIngres) readKeptKinds(rs49Keys);
  if (!keepLists) {
    if (!readBasis(mode.literal, rs49Keys)) {
      // The window is told the run ended, so that it does not stay in its
      // running state for ever (a batch caller would wait on it).
      finishRun(false);
      return false;
    }
  }

  // The key lists are read: from here on the target's tables are written.
  if (InteractiveMode()) m_window->OwnerTablesBegun();
  try {
    for (const DownloadRow& row : kNoticeTables) {
      if (downloadRowApplies(row)) UpdateTable(row.table, mode.word, row.caption, "ntc_id", row.count, extra);
    }
    m_overlapOrMinMax = settingLogical("KXInternal", "XferFreqMinMax", true);
    result = XferGroups(mode.word, extra, keepLists, false);
    if (!rs49Keys.empty()) UpdateRS49Tables(mode.word, rs49Keys);
    m_rowsMayBeDeleted = true;
  } catch (const TransferBreak&) {
    sFailedTables += "=> All tables after " + sCurrentTable + " were bypassed" + "\n";
    noteBypassed(runTables(!rs49Keys.empty()));
    lBreak = true;
    result = false;
  }

  dropRunLists();
  reportNotCarried();
  // This engine keeps no log: the window's failed-table area and a batch
  // caller's standard error say what was left out.

  // A run that converted every table (as its window judges it) ends the
  // owner's record of it, the mark of an unfinished target among it, with
  // its last commit; one that could not commit that end did not convert.
  // That end is one commit, also on a connection that commits each
  // statement by itself.
  if (result && !lBreak && !lInterruptPending && sFailedTables.empty() && oTargetConn != nullptr &&
      oTargetConn->isConnected()) {
    const bool autoCommit = oTargetConn->autoCommit();
    if (autoCommit) oTargetConn->setAutoCommit(false);
    if (writeOwnersEnd(true) && !oTargetConn->commit()) {
      const std::string line = "=> " + databaseName() + ": the end of this run could not be committed (" +
                               oTargetConn->status().describe() + ");";
      oTargetConn->rollback();
      addFailedTable(line);
    }
    if (autoCommit) oTargetConn->setAutoCommit(true);
  }

  if (lOwnTargetConn && oTargetConn != nullptr && oTargetConn->isConnected()) {
    oTargetConn->commit();
    oTargetConn->disconnect();
  }

  finishRun(result);
  return result;
}

bool SpaceDatabasePair::XferGroupStructure(const std::string& prefix, bool extra, bool /*linked*/) {
  for (const DownloadRow& row : kGroupTables) {
    if (!downloadRowApplies(row)) continue;
    if (std::string(row.table) == "e_as_stn")
      debugBox("NetworkDownload Debug", "Processing Associated Earth Stations data");
    UpdateTable(row.table, prefix, row.caption, "grp_id", row.count, extra);
  }
  return true;
}

SpaceDatabasePair& SpaceDatabasePair::UpdateRS49Tables(const std::string& prefix,
                                                       const std::vector<std::int64_t>& keys) {
  SetupUpdateTables(true);
  const bool lookForDeletes = lLookForDeletes;
  lLookForDeletes = false;

  // The key list lives in the target. (A row-by-row source reads the keys
  // from its own session list, declared below; the source itself is never
  // written.)
  std::string keyText;
  for (const std::int64_t key : keys) {
    keyText += std::to_string(key) + ",";
    sql::Statement st(*oTargetConn, "insert into ntc_upd values (" + std::to_string(key) + ")");
    if (st.execute()) {
      st.commit();
    } else if (debugTurnedOn()) {
      showErrorMsg(st.status(), st.sqlString());
    }
    st.drop();
  }
  oTargetConn->commit();

  // An Ingres source is selected by the literal notice list (read through
  // its data source) or by its notice session list (row by row): both hold
  // the systems' keys while the three tables are copied.
  const std::string noticeIds = sNoticeIdList;
  if (lIngres) {
    keyText.pop_back();
    const std::string select = "select rs49ntc_id from ntwk_syst where rs49ntc_id" +
                               (keys.size() == 1 ? "=" + keyText : " in (" + keyText + ")");
    SetupUpdateTables4Ingres(false, true, select);
    sNoticeIdList = keyText;
  }

  try {
    UpdateTable("ntwk_syst", prefix, "RS49 Networks", "rs49ntc_id", false);
    UpdateTable("manufact", prefix, "RS49 Manufacturers", "rs49ntc_id", false);
    UpdateTable("provider", prefix, "RS49 Providers", "rs49ntc_id", false);
  } catch (...) {
    lLookForDeletes = lookForDeletes;
    sNoticeIdList = noticeIds;
    throw;
  }
  lLookForDeletes = lookForDeletes;
  sNoticeIdList = noticeIds;
  return *this;
}

}  // namespace kx
