// The version-6 run: the notice-level tables, the propagation and
// adjustment steps by source version, the sub-version check and the
// Appendix 30B notice. The prologue and the ending are the core's.

#include <array>

#include "common/prompt.h"
#include "platform/sql/odbc.h"
#include "platform/win/profile.h"
#include "transfer_v6/krv_v6_database_pair.h"
#include "v6_internal.h"

namespace kx {

namespace {

// The text of the Appendix 30B box: six pieces, each with the line feeds
// that follow it.
constexpr std::array<const char*, 6> kAp30bNotice = {
    "NB!  This database contains Appendix 30B data.\n",
    "Please use Cadrille to reformat the AP30B data to WRC07 format.\n\n",
    "NB! Cette base de donn\u00e9es contient des donn\u00e9es relatives \u00e0 l'Appendice 30B.\n",
    "Veuillez employer Cadrille pour restructurer les donn\u00e9es AP30B au format CMR07.\n\n",
    "NB: Esta base de datos contiene datos relativos al Ap\u00e9ndice 30B.\n",
    "S\u00edrvase utilizar Cadrille para reformatar los datos de AP30B al formato CMR07.",
};

// The steps of a version-4 conversion after the reference tables: word and
// status text, in order.
constexpr std::array<std::pair<const char*, const char*>, 9> kV4Steps = {{
    {"e_ant", "Performing Earth Antenna propagation"},
    {"orbit", "Performing Orbital Plane propagation"},
    {"s_beam", "Performing Vivuv Beam propagation"},
    {"e_as_stn", "Performing Associated Earth Station propagation"},
    {"grp1", "Performing Group Publication (part 1A) adjustment"},
    {"grp2", "Performing Group 'elev_min' adjustment"},
    {"gpub_ssn", "Performing Group Publication propagation"},
    {"provn", "Performing Provision adjustment"},
    {"beam_tr", "Performing Beam Translation propagation"},
}};

// The tables a conversion fills by propagation instead of by a table copy,
// by source version, with the key of the rows a run replaces.
struct PropagatedTable {
  int sourceVersion;
  const char* table;
  const char* key;
};
constexpr PropagatedTable kPropagatedTables[] = {
    {4, "beam_tr", "ntc_id"},
    {4, "cmr_syst", "ntc_id"},
    {5, "cmr_grp_lnk", "grp_id"},
};

// The work tables an earlier conversion may have left behind.
constexpr std::array<const char*, 3> kLeftoverWorkTables = {"convert_s_beam", "convert_e_ant",
                                                            "convert_e_as_stn"};

}  // namespace

std::string KRVv6DatabasePair::referencePath() const {
  return win::getProfileString("Global", "Brellowick", "c:\\kx_soft\\RefData\\Brellowick.mdb", "kx_soft.ini");
}

void KRVv6DatabasePair::noticeReason(const std::string& reason) {
  const std::string upper = v6::upper(reason);
  if (upper == "U") {
    m_rs49 = true;
  } else if (!upper.empty() && std::string("FP").find(upper) != std::string::npos) {
    m_ap30b = true;
  }
}

void KRVv6DatabasePair::afterNoticeList() {
  // A 6.1 source into a 6.0 target: the target becomes 6.1 before any table
  // is copied.
  if (lIngres || lConverting || nSourceVersion != 6 || nTargetVersion != 6) return;
  const int targetSub = subVersion(*oTargetConn);
  const int sourceSub = subVersion(*oSourceConn);
  if (sourceSub == 1 && targetSub == 0) AutoUpdateTo61();
}

void KRVv6DatabasePair::referenceTableFailed(const std::string& table) {
  // The antenna types cannot be converted as the reference gives them.
  const std::string line = "=> " + table + ": the reference rows could not be loaded;";
  addFailedTable(line);
  log(line, true);
}

void KRVv6DatabasePair::loadReferenceAntennaTables() {
  log(" ");
  {
    // The work table is the run's own, dropped at the run's end: one a killed
    // run left behind is replaced (a failed drop, as when it is absent, is
    // silent).
    v7::execute(*oTargetConn, "drop table ant_convert");
    const std::string statement =
        "select * into ant_convert from rf_ant_convert in '" + v7::jetQuoted(referencePath()) + "'";
    sql::Statement st(*oTargetConn, statement);
    if (st.execute()) {
      st.commit();
    } else {
      showErrorMsg(st.status(), statement);
      referenceTableFailed("ant_convert");
    }
  }
  {
    // The old reference rows are deleted and the new ones inserted in one
    // transaction: a failed insert (a missing reference file) keeps the
    // target's list instead of leaving it empty.
    oTargetConn->commit();
    const bool autoCommit = oTargetConn->autoCommit();
    if (autoCommit) oTargetConn->setAutoCommit(false);
    const std::string del = "delete * from ant_type";
    // An empty reference list would leave the target without antenna types
    // and convert none: the step fails and the target keeps its list.
    const std::string count = "select count(*) from rf_ant_type in '" + v7::jetQuoted(referencePath()) + "'";
    std::int64_t patterns = -1;
    {
      sql::Select sel(*oTargetConn, count);
      if (sel.execute() && sel.fetch()) patterns = sel.field(1).asInteger();
      sel.close();
    }
    if (patterns == 0) {
      infoBox("Download: reference antenna types missing",
              "The reference list rf_ant_type is empty: the antenna types of the target are kept.  SQL= " +
                  count);
      referenceTableFailed("ant_type");
    } else if (sql::Statement clear(*oTargetConn, del); !clear.execute()) {
      showErrorMsg(clear.status(), del);
      oTargetConn->rollback();
      referenceTableFailed("ant_type");
    } else {
      const std::string insert =
          std::string("insert into ant_type select ") +
          "pattern_id,f_ant_type,f_sub_type,emi_rcp,pattern,coefa,coefb,coefc,coefd,phi1,f_ant_new,apl_name" +
          " from rf_ant_type in '" + v7::jetQuoted(referencePath()) + "'";
      sql::Statement fill(*oTargetConn, insert);
      if (fill.execute()) {
        oTargetConn->commit();
      } else {
        const sql::ErrorInfo error = fill.status();
        oTargetConn->rollback();
        infoBox("Download: possible SQL problem", insert);
        showErrorMsg(error, insert);
        referenceTableFailed("ant_type");
      }
    }
    if (autoCommit) oTargetConn->setAutoCommit(true);
  }
  for (const char* table : kLeftoverWorkTables) v7::execute(*oTargetConn, std::string("drop table ") + table);
}

void KRVv6DatabasePair::clearPropagatedRows() {
  if (!lConverting || !replacesRows()) return;
  for (const PropagatedTable& row : kPropagatedTables) {
    if (row.sourceVersion != nSourceVersion) continue;
    if (lBreak) raiseBreak();
    m_rowsMayBeDeleted = true;
    const std::string table = row.table;
    message("Deleting old data from " + table + " table ...");
    executeCopyDelete(table, "delete from " + table + " " + replacedRowsCondition(row.key));
  }
}

bool KRVv6DatabasePair::runAntennaSteps() {
  loadReferenceAntennaTables();
  for (const auto& [word, status] : kV4Steps) runStep(word, status);
  const std::string drop = "drop table ant_convert";
  sql::Statement st(*oTargetConn, drop);
  if (st.execute()) {
    st.commit();
  } else {
    showErrorMsg(st.status(), drop);
  }
  st.drop();
  if (m_rs49) runStep("cmr_syst", "Performing RS49 propagation");
  return true;
}

bool KRVv6DatabasePair::transferTables(const std::string& modeWord, bool extra, bool keepLists, bool linked,
                                       std::string& historyKey) {
  // Key lists kept from an earlier run: the sub-version check still comes
  // before the first table, so that a 6.1 source's columns are not left out.
  if (keepLists) afterNoticeList();
  UpdateTable("krv_ooak", modeWord, "Version", "ntc_id", true);
  historyKey = WriteHistory();
  XferNetworkStructure(modeWord, extra);
  DoSatSysProvns();
  if (convertingFromV4()) {
    UpdateTable(TableRef("c_aggr_pfd", "c_pfd"), modeWord, "Compliance", "ntc_id", true);
    RS49Adjustment2Notices();
  } else {
    UpdateTable("c_pfd", modeWord, "Compliance", "ntc_id", true);
  }
  log(" ");
  bool result = XferGroups(modeWord, extra, keepLists, linked);
  clearPropagatedRows();
  if (convertingFromV4()) {
    runAntennaSteps();
  } else {
    UpdateTable("cmr_syst", modeWord, "RS49 Commercial Systems", "ntc_id", true);
    UpdateTable("orbit_lnk", modeWord, "Orbit links", "ntc_id", true);
    UpdateTable("beam_tr", modeWord, "Beam xlation", "ntc_id", true);
  }
  if (convertingFromV5()) {
    log(" ");
    runStep("cmr_grp_lnk", "Performing Commercial System/Group links propagation");
    runStep("mod_char", "Performing modulation characteristics adjustment");
  }
  return result;
}

void KRVv6DatabasePair::beforeWrapUp(bool /*result*/) {
  if (!lConverting || !m_ap30b) return;
  std::string text;
  for (const char* piece : kAp30bNotice) text += piece;
  warningBox("Appendix 30B Conversion Info!", text, oXferWindow ? oXferWindow->boxOwner() : nullptr);
}

}  // namespace kx
