// The version-6 table sequences and the column rules of a conversion into
// the version-6 layout.

#include <algorithm>

#include "transfer_v6/krv_v6_database_pair.h"
#include "v6_internal.h"

namespace kx {

namespace {

using When = KRVDatabasePair::SequenceRow::When;

// The group-level tables after grp and the reconnection: a common head, the
// publications and characteristics by source version, and a common tail.
std::vector<KRVDatabasePair::SequenceRow> groupTables(
    std::initializer_list<KRVDatabasePair::SequenceRow> middle) {
  std::vector<KRVDatabasePair::SequenceRow> rows = {
      {"freq", "Frequency Min-Max (linked)", "grp_id", When::Linked, false, nullptr, nullptr, "freq_link"},
      {"freq", "Frequency Min-Max", "grp_id", When::NotLinked},
      {"assgn", "Frequency Assignment", "grp_id"},
      {"emiss", "Emission", "grp_id"},
      {"provn", "Coordination", "grp_id"},
      {"fdg_ref", "Findings", "grp_id"},
  };
  rows.insert(rows.end(), middle);
  rows.insert(rows.end(), {
                              {"srv_cls", "Class of Station", "grp_id"},
                              {"srv_area", "Service Area", "grp_id"},
                              {"e_as_stn", "Associated Earth Station", "grp_id"},
                              {"e_srvcls", "Associated Earth Station", "grp_id"},
                              {"pwr_ctrl", "Power Control", "grp_id"},
                              {"link_epm", "Link EPM", "grp_id"},
                              {"mask_lnk1", "Mask Link 1", "grp_id"},
                              {"mask_lnk2", "Mask Link 2", "grp_id"},
                              {"ex_op_grp", "Operating Groups", "grp_id"},
                              {"ovrl_epm", "Overall EPM", "multi_grp_id"},
                              {"s_as_stn", "Associated Vivuv Station", "grp_id"},
                          });
  return rows;
}

// Converting from version 4: the publications come from gpub_ssn and the
// characteristics from gen_char.
const std::vector<KRVDatabasePair::SequenceRow> kGroupsFromV4 = groupTables({
    {"gpub_ssn", "Group Publication", "grp_id", When::Always, false, nullptr, nullptr, "gpub"},
    {"gen_char", "Characteristics", "grp_id", When::Always, false, nullptr, nullptr, "mod_char"},
});

// Any other source up to version 5.
const std::vector<KRVDatabasePair::SequenceRow> kGroupsUpToV5 = groupTables({
    {"gpub", "Group Publication", "grp_id"},
    {"mod_char", "Characteristics", "grp_id"},
    {"grp_lnk", "Group link", "grp_id"},
});

// Sources above version 5 add the commercial-system links.
const std::vector<KRVDatabasePair::SequenceRow> kGroupsAboveV5 = groupTables({
    {"gpub", "Group Publication", "grp_id"},
    {"mod_char", "Characteristics", "grp_id"},
    {"grp_lnk", "Group link", "grp_id"},
    {"cmr_grp_lnk", "Commercial System/Group links", "grp_id"},
});

// The extra columns a conversion fills from source columns of other names:
// source table, source layout (0: any other), and each filled column with
// the source column it takes (and the expression over it, if any).
struct ColumnRule {
  const char* source;
  int sourceVersion;
  std::vector<ColumnFeed> feeds;
};

const std::vector<ColumnRule>& columnRules() {
  static const std::vector<ColumnRule> rules = {
      {"gpub_ssn", 4, {{"pub_ref", "ssn_ref", ""}, {"pub_no", "ssn_no", ""}}},
      {"gen_char", 4, {{"freq_dev_fm", "nrgy_dsp", "nrgy_dsp/1000"}}},
      {"emiss",
       4,
       {{"pep_max", "pwr_tot_pk", ""}, {"pep_min", "pwr_min_pk", ""}, {"pwr_ds_nbw", "pwr_ds_x", ""}}},
      {"emiss", 0, {{"pep_max", "pwr_tot_pk", ""}, {"pep_min", "pwr_min_pk", ""}}},
  };
  return rules;
}

}  // namespace

const std::vector<KRVDatabasePair::SequenceRow>& KRVv6DatabasePair::networkSequence() const {
  // Only the tables every network sequence has: tr_provn before history,
  // pl_strap without the driver's extra argument.
  static const std::vector<SequenceRow> rows =
      networkTables({.extraPlanStraps = false, .provisionsBeforeHistory = true}, {});
  return rows;
}

const std::vector<KRVDatabasePair::SequenceRow>& KRVv6DatabasePair::groupSequence() const {
  if (convertingFromV4()) return kGroupsFromV4;
  return nSourceVersion > 5 ? kGroupsAboveV5 : kGroupsUpToV5;
}

std::vector<std::string> KRVv6DatabasePair::sequenceTables(bool linked) const {
  // The order of transferTables: the notice tables, the compliance table,
  // the group tables, then what the steps after them read.
  std::vector<std::string> tables;
  for (const SequenceRow& row : networkSequence())
    if (rowApplies(row, false)) tables.push_back(row.table);
  tables.push_back(convertingFromV4() ? "c_aggr_pfd" : "c_pfd");
  tables.push_back("grp");
  for (const SequenceRow& row : groupSequence())
    if (rowApplies(row, linked)) tables.push_back(row.table);
  if (!convertingFromV4()) {
    tables.insert(tables.end(), {"cmr_syst", "orbit_lnk", "beam_tr"});
  } else {
    // The beam translations are built from the version-4 rows, and the
    // Resolution 49 tables go into cmr_syst when a notice asks for it.
    tables.push_back("beam_tr");
    if (m_rs49) tables.insert(tables.end(), {"ntwk_syst", "manufact", "provider"});
  }
  return tables;
}

std::optional<KRVDatabasePair::ComputedColumn> KRVv6DatabasePair::computedColumn(
    const TableRef& table) const {
  // The frequency deviation of a version-4 source is its energy dispersal
  // divided by 1000 (the column rule above).
  if (lConverting && nSourceVersion == 4 && table.source == "gen_char")
    return ComputedColumn{"nrgy_dsp", "grp_id,seq_emiss", "freq_dev_fm", 0};
  return std::nullopt;
}

std::vector<ColumnFeed> KRVv6DatabasePair::columnFeeds(const TableRef& table,
                                                       const std::string& columns) const {
  std::vector<ColumnFeed> feeds = plainFeeds(columns);
  if (!lConverting) return feeds;
  for (const ColumnRule& rule : columnRules()) {
    if (table.source != rule.source) continue;
    if (rule.sourceVersion != 0 && rule.sourceVersion != nSourceVersion) continue;
    // A source that already has a column the rule fills would otherwise
    // name it twice.
    std::erase_if(feeds, [&](const ColumnFeed& feed) {
      return std::any_of(rule.feeds.begin(), rule.feeds.end(),
                         [&](const ColumnFeed& filled) { return filled.into == feed.into; });
    });
    feeds.insert(feeds.end(), rule.feeds.begin(), rule.feeds.end());
    break;
  }
  return feeds;
}

}  // namespace kx
