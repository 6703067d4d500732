// The two table sequences of a transfer: the network-level tables (keyed by
// notice) and the group-level tables (keyed by group), in their fixed order.

#include "pair_internal.h"
#include "platform/sql/odbc.h"
#include "transfer_v7/krv_database_pair.h"

namespace kx {

namespace {

using When = KRVDatabasePair::SequenceRow::When;

// The Resolution 49 systems of the notices, carried between two version-7
// databases. Before com_el: a run replaces the systems that its notices named
// in the target before the run.
const std::vector<KRVDatabasePair::SequenceRow> kNetworkHead = {
    {"ntwk_syst", "RS49 Networks", v7::systems::kKey, When::NotConverting},
    {"manufact", "RS49 Manufacturers", v7::systems::kKey, When::NotConverting},
    {"provider", "RS49 Providers", v7::systems::kKey, When::NotConverting},
};

// The notice tables after the ones every network sequence has.
const std::vector<KRVDatabasePair::SequenceRow> kNetworkTail = {
    {"c_pfd", "Compliance"},
    {"cmr_syst", "RS49 Commercial Systems"},
    {"orbit_lnk", "Orbit links"},
    {"beam_tr", "Beam xlation"},
    {"mask_info", "Mask information"},
    // Copied by every run into this layout (a run between two version-7
    // databases would otherwise lose its rows); adjusted when converting.
    {"ap30b_tr_res", "AP30B TR Results", "ntc_id", When::Always, false, "notice", "Provision ajustment"},
    {"cmr_notice", "Spacecraft use", "ntc_id", When::NotConverting},
    {"cmr_history", "Spacecraft use history", "ntc_id", When::NotConverting},
    // Tables of the layout that a conversion from version 6 has no rows for;
    // a run from a version-7 database carries them with the rest.
    {"overlap", "Network Overlap", "ntc_id", When::NotConverting},
};

// After grp (which the sequence copies first) and the reconnection.
const std::vector<KRVDatabasePair::SequenceRow> kGroupSequence = {
    {"freq", "Frequency Min-Max (linked)", "grp_id", When::Linked, true, nullptr, nullptr, "freq_link"},
    {"freq", "Frequency Min-Max", "grp_id", When::NotLinked, true},
    {"assgn", "Frequency Assignment", "grp_id", When::Always, true},
    {"emiss", "Emission", "grp_id", When::Always, true},
    {"provn", "Coordination", "grp_id", When::Always, true},
    {"fdg_ref", "Findings", "grp_id", When::Always, true},
    {"gpub", "Group Publication", "grp_id", When::Always, true},
    {"mod_char", "Characteristics", "grp_id", When::Always, true},
    {"grp_lnk", "Group link", "grp_id", When::Always, true},
    {"cmr_grp_lnk", "Commercial System/Group links", "grp_id", When::Always, true},
    {"srv_cls", "Class of Station", "grp_id", When::Always, true},
    {"srv_area", "Service Area", "grp_id", When::Always, true},
    {"e_as_stn", "Associated Earth Station", "grp_id", When::Always, true},
    {"e_srvcls", "Associated Earth Station", "grp_id", When::Always, true},
    {"pwr_ctrl", "Power Control", "grp_id", When::Always, true},
    {"link_epm", "Link EPM", "grp_id", When::Always, true},
    {"ex_op_grp", "Operating Groups", "grp_id", When::Always, true},
    {"ovrl_epm", "Overall EPM", "multi_grp_id", When::Always, true},
    {"s_as_stn", "Associated Vivuv Station", "grp_id", When::Always, true},
    {"mask_lnk1", "Mask link 1", "grp_id", When::Always, false},
    {"mask_lnk2", "Mask link 2", "grp_id", When::Always, false},
    {"ap30b_ref_agg", "AP30B reference situation (agg)", "grp_id", When::Always, true},
    {"ap30b_ref_se", "AP30B reference situation (single)", "grp_id", When::Always, true},
    {"carrier_fr", "Group Publication", "grp_id", When::NotConverting, true},
    {"diag_grp", "Group Diagrams", "grp_id", When::NotConverting, true},
    {"diag_e_as_stn", "Station Diagrams", "grp_id", When::NotConverting, true},
    {"crdn_cnt", "Coordn Contour", "grp_id", When::NotConverting, true},
    {"crdn_area", "Coordn Area", "grp_id", When::NotConverting, true},
    {"channels", "Channels", "grp_id", When::NotConverting, true},
};

}  // namespace

// Builds the network table order that every network sequence shares, from com_el to pub_ssn, then
// history to adm_assoc, then tr_aff_ntw and sps_results, and appends the caller's rows at the end.
// The shape changes two things: the extra flag of pl_strap, and whether tr_provn goes before
// history or after adm_assoc. With rest empty the result holds 24 rows.
std::vector<KRVDatabasePair::SequenceRow> KRVDatabasePair::networkTables(
    NetworkTablesShape shape, const std::vector<SequenceRow>& rest) {
  // Kept in one variable so that both branches push the same row. The two tests on
  // provisionsBeforeHistory are opposites, so tr_provn is added exactly once.
  const SequenceRow provisions{"tr_provn", "TR Provision"};
  std::vector<SequenceRow> rows = {
      {"com_el", "Common Elements"},
      {"notice", "Notice"},
      {"e_stn", "Earth Station"},
      {"e_ant", "Earth Antenna"},
      {"hor_elev", "Horizontal Elevation"},
      {"e_ant_elev", "Antenna Elevation"},
      {"geo", "Geostationary Satellite"},
      {"strap", "Strapping"},
      {"ngma", "Noise-Gamma"},
      {"pl_strap", "Plan Straps", "ntc_id", When::Always, shape.extraPlanStraps},
      {"non_geo", "Non-Geostationary Satellite"},
      {"orbit", "Orbital Plane"},
      {"phase", "Phase Angle"},
      {"sat_oper", "Satellite Operation"},
      {"s_beam", "Vivuv Beam"},
      {"pub_ssn", "Special Section"},
  };
  // tr_provn goes before history when the shape asks for it.
  if (shape.provisionsBeforeHistory) rows.push_back(provisions);
  rows.insert(rows.end(), {
                              {"history", "History"},
                              {"attch", "Attachment"},
                              {"ntc_memo", "Memo"},
                              {"ntc_lnk", "Notice link"},
                              {"adm_assoc", "Associated Admins"},
                          });
  // Otherwise tr_provn goes after adm_assoc and before tr_aff_ntw.
  if (!shape.provisionsBeforeHistory) rows.push_back(provisions);
  rows.push_back({"tr_aff_ntw", "Affected Networks"});
  rows.push_back({"sps_results", "Plan results"});
  // The caller's rows come after sps_results, in their own order.
  rows.insert(rows.end(), rest.begin(), rest.end());
  return rows;
}

// Built once on the first call and shared by every pair, because it reads no member state.
// Filtering by the converting state happens later, in rowApplies. Order: the three RS49 head rows,
// then the 24 shared rows with plan straps extra and provisions after Associated Admins, then the
// nine tail rows, for 36 rows in all.
const std::vector<KRVDatabasePair::SequenceRow>& KRVDatabasePair::networkSequence() const {
  static const std::vector<SequenceRow> rows = [] {
    std::vector<SequenceRow> all = kNetworkHead;
    const std::vector<SequenceRow> rest =
        networkTables({.extraPlanStraps = true, .provisionsBeforeHistory = false}, kNetworkTail);
    all.insert(all.end(), rest.begin(), rest.end());
    return all;
  }();
  return rows;
}

// Holds 29 rows, including the two freq rows, and grp is not among them. Exactly one freq row
// applies for any linked value, so a run copies 28 tables from this list.
const std::vector<KRVDatabasePair::SequenceRow>& KRVDatabasePair::groupSequence() const {
  return kGroupSequence;
}

// Lists the tables a run copies, in order, using the same rowApplies filter as runSequence.
// Network rows are tested with linked false. Example: not converting and not linked gives
// scraft_cmr_syst, the 36 network tables, grp and 28 group tables, 66 names in all. When
// converting, scraft_cmr_syst and every NotConverting row drop out.
std::vector<std::string> KRVDatabasePair::sequenceTables(bool linked) const {
  std::vector<std::string> tables;
  if (!lConverting) tables.push_back("scraft_cmr_syst");
  for (const SequenceRow& row : networkSequence())
    if (rowApplies(row, false)) tables.push_back(row.table);
  tables.push_back("grp");
  for (const SequenceRow& row : groupSequence())
    if (rowApplies(row, linked)) tables.push_back(row.table);
  return tables;
}

// Converting and NotConverting depend on the pair's lConverting. Linked and NotLinked depend only
// on the argument, so a given row can pass for one caller and fail for another.
bool KRVDatabasePair::rowApplies(const SequenceRow& row, bool linked) const {
  switch (row.when) {
    case When::Always:
      return true;
    case When::Converting:
      return lConverting;
    case When::NotConverting:
      return !lConverting;
    case When::Linked:
      return linked;
    case When::NotLinked:
      return !linked;
  }
  // Reached only for a when value that matches none of the cases; such a row is skipped.
  return false;
}

// Copies each applying row in order. A row with a targetTable is copied under that second name.
// The extra treatment applies only when both the row and the caller ask for it. A row's adjustment
// runs right after its own table, and only while converting and not paused for the size limit. A
// pause therefore skips every later adjustment, including those of tables already copied.
void KRVDatabasePair::runSequence(const std::vector<SequenceRow>& rows, const std::string& prefix, bool extra,
                                  bool linked) {
  for (const SequenceRow& row : rows) {
    if (!rowApplies(row, linked)) continue;
    const TableRef table = row.targetTable ? TableRef(row.table, row.targetTable) : TableRef(row.table);
    UpdateTable(table, prefix, row.caption, row.key, true, row.extra && extra);
    if (row.adjustment != nullptr && lConverting && !m_sizePause)
      runStep(row.adjustment, row.adjustmentCaption);
  }
}

// Always passes linked as false. Returns the pair so that calls can be chained.
KRVDatabasePair& KRVDatabasePair::XferNetworkStructure(const std::string& prefix, bool extra) {
  runSequence(networkSequence(), prefix, extra, false);
  return *this;
}

// grp is copied and committed before any group table. Then, only when the target's data source is
// named KRV-UPD-TO in any letter case, the target is reconnected, and the group tables run after
// that. The function returns true whatever the copies do.
bool KRVDatabasePair::XferGroupStructure(const std::string& prefix, bool extra, bool linked) {
  UpdateTable("grp", prefix, "Frequency Groups", "grp_id", true, extra);
  oTargetConn->commit();
  // The name is upper-cased first, so a lower-case data source name still leads to the
  // reconnection.
  if (v7::upper(oTargetConn->dataSourceName()) == "KRV-UPD-TO") Reconnect2TargetDB();
  runSequence(groupSequence(), prefix, extra, linked);
  return true;
}

}  // namespace kx
