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
// source table, source layout (0: any other), the tail of the insert list
// and the tail of the select list, as the statements are written.
struct ColumnRule {
  const char* source;
  int sourceVersion;
  const char* insertTail;
  const char* selectTail;
};

constexpr ColumnRule kColumnRules[] = {
    {"gpub_ssn", 4, ", pub_ref, pub_no", ",ssn_ref, ssn_no"},
    {"gen_char", 4, ", freq_dev_fm", ",nrgy_dsp/1000"},
    {"emiss", 4, ",pep_max,pep_min,pwr_ds_nbw", ",pwr_tot_pk,pwr_min_pk,pwr_ds_x"},
    {"emiss", 0, ",pep_max,pep_min", ",pwr_tot_pk,pwr_min_pk"},
};

std::vector<std::string> splitNames(const std::string& list) {
  std::vector<std::string> names;
  std::size_t start = 0;
  for (;;) {
    const std::size_t comma = list.find(',', start);
    const std::string name =
        v6::lower(v6::trim(list.substr(start, comma == std::string::npos ? comma : comma - start)));
    if (!name.empty()) names.push_back(name);
    if (comma == std::string::npos) return names;
    start = comma + 1;
  }
}

// The common list without the columns the rule fills itself: a source that
// already has such a column would otherwise name it twice.
std::string withoutRuleColumns(const std::string& columns, const ColumnRule& rule) {
  const std::vector<std::string> filled = splitNames(rule.insertTail);
  std::string out;
  for (const std::string& name : splitNames(columns)) {
    if (std::find(filled.begin(), filled.end(), name) != filled.end()) continue;
    out += (out.empty() ? "" : ",") + name;
  }
  return out;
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

std::optional<KRVDatabasePair::ComputedColumn> KRVv6DatabasePair::computedColumn(
    const TableRef& table) const {
  // The frequency deviation of a version-4 source is its energy dispersal
  // divided by 1000 (the column rule above).
  if (lConverting && nSourceVersion == 4 && table.source == "gen_char")
    return ComputedColumn{"nrgy_dsp", "grp_id,seq_emiss", "freq_dev_fm", 0};
  return std::nullopt;
}

std::string KRVv6DatabasePair::columnRuleInsert(const TableRef& table, const std::string& columns) const {
  std::string insertList = " (" + columns + ") ";
  std::string selectList = " select " + columns + " from ";
  if (lConverting) {
    for (const ColumnRule& rule : kColumnRules) {
      if (table.source != rule.source) continue;
      if (rule.sourceVersion != 0 && rule.sourceVersion != nSourceVersion) continue;
      const std::string common = withoutRuleColumns(columns, rule);
      insertList = " (" + common + rule.insertTail + ") ";
      selectList = " select " + common + rule.selectTail + " from ";
      break;
    }
  }
  return "insert into " + table.target + insertList + selectList + table.source + " in '" +
         sourceFileLiteral() + "' ";
}

}  // namespace kx
