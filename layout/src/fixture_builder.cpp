/*
 * Fills a notice database of a chosen layout with synthetic rows for tests. makePlan settles the
 * notices, groups and beams. Writer walks the tables, picks each table's Recipe by name (or a
 * fallback from its first key column) and calls a TableWriter once per row with a RowCtx.
 * TableWriter decides once per column what fills it, applies per-row overrides and binds. One Rng
 * is shared by all tables, so for a given seed the order of tables and rows decides every value.
 * build writes a ".part" file with journaling off, creates indexes after all rows and renames it
 * on success.
 */
#include "layout/fixture_builder.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <variant>
#include <vector>

#include "fixture_plan.h"
#include "layout/database.h"
#include "layout/reference_data.h"
#include "sqlite_db.h"

// GCC 12 reports the std::string inside a moved std::variant as possibly
// uninitialised when values are built in initializer lists (a known false
// positive of that compiler).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

namespace kx::layout {

namespace fs = std::filesystem;
using detail::SqliteDb;
using detail::SqliteStatement;

using namespace fixture;

namespace {

// Where a row of a table stands: its notice, group and beam, and its place
// among the rows that table gives to that notice or group.
struct RowCtx {
  // All three pointers stay null for rows not tied to a notice, group or beam, such as version or
  // reference rows.
  const Notice* notice = nullptr;
  const Group* group = nullptr;
  const Beam* beam = nullptr;
  // row is this row's 0-based place, and rows is how many the table gives this notice or group.
  int row = 0;
  int rows = 1;
};

// Notice writes rows per notice, Beams the same count for every beam of a notice, Group rows per
// group filtered by its notice, and Special leaves the table to Writer::special.
enum class Scope { Notice, Beams, Group, Special };

// A notice passes when its kind is one of the characters in kinds and its reason is found in
// reasons; an empty field passes every notice.
struct Recipe {
  const char* table;
  Scope scope;
  const char* kinds;    // notice kinds the table applies to; "" = all
  const char* reasons;  // notification reasons; "" = all
  // Bounds handed to Rng::between for each notice or group.
  int minRows, maxRows;
};

// How many rows a table gives to each notice or group. Tables of a layout
// without a recipe get a row for every other notice or group by their first
// key column; the Special tables are written by code of their own below.
const Recipe kRecipes[] = {
    {"com_el", Scope::Notice, "", "", 1, 1},
    {"notice", Scope::Notice, "", "", 1, 1},
    {"e_stn", Scope::Notice, "ST", "", 1, 1},
    {"e_ant", Scope::Beams, "ST", "", 1, 1},
    {"hor_elev", Scope::Special, "", "", 0, 0},
    {"e_ant_elev", Scope::Beams, "ST", "", 2, 3},
    {"geo", Scope::Notice, "G", "", 1, 1},
    {"strap", Scope::Notice, "G", "", 1, 2},
    {"ngma", Scope::Notice, "G", "", 1, 1},
    {"pl_strap", Scope::Notice, "G", "BFP", 1, 1},
    {"non_geo", Scope::Notice, "N", "", 1, 1},
    {"orbit", Scope::Special, "", "", 0, 0},
    {"phase", Scope::Special, "", "", 0, 0},
    {"c_aggr_pfd", Scope::Notice, "N", "", 1, 2},
    {"c_pfd", Scope::Notice, "N", "", 1, 2},
    {"sat_oper", Scope::Notice, "N", "", 0, 1},
    {"s_beam", Scope::Beams, "GN", "", 1, 1},
    {"pub_ssn", Scope::Notice, "", "", 0, 2},
    {"tr_provn", Scope::Notice, "", "", 0, 1},
    {"history", Scope::Notice, "", "", 1, 2},
    {"attch", Scope::Notice, "", "", 0, 1},
    {"ntc_memo", Scope::Notice, "", "", 0, 1},
    {"ntc_lnk", Scope::Notice, "", "", 0, 1},
    {"adm_assoc", Scope::Notice, "", "", 0, 2},
    {"overlap", Scope::Notice, "GN", "", 0, 1},
    {"tr_aff_ntw", Scope::Notice, "", "", 0, 2},
    {"sps_results", Scope::Notice, "", "BFP", 1, 1},
    {"sps_a30b_results", Scope::Notice, "", "FP", 1, 1},
    {"cmr_syst", Scope::Notice, "", "U", 1, 1},
    {"orbit_lnk", Scope::Notice, "N", "", 0, 1},
    {"beam_tr", Scope::Beams, "GN", "BFP", 1, 1},
    {"mask_info", Scope::Notice, "", "", 0, 1},
    {"ap30b_tr_res", Scope::Notice, "", "FP", 1, 1},
    {"cmr_notice", Scope::Notice, "", "U", 1, 1},
    {"cmr_history", Scope::Notice, "", "U", 1, 2},
    {"grp", Scope::Group, "", "", 1, 1},
    {"freq", Scope::Group, "", "", 1, 1},
    {"freq_link", Scope::Group, "", "", 0, 0},
    {"assgn", Scope::Group, "", "", 1, 3},
    {"emiss", Scope::Group, "", "", 1, 2},
    {"provn", Scope::Group, "", "", 0, 2},
    {"fdg_ref", Scope::Group, "", "", 1, 3},
    {"gpub", Scope::Special, "", "", 0, 0},
    {"gpub_ssn", Scope::Group, "", "", 1, 3},
    {"gen_char", Scope::Group, "", "", 1, 1},
    {"mod_char", Scope::Group, "", "", 1, 1},
    {"grp_lnk", Scope::Group, "", "", 0, 1},
    {"cmr_grp_lnk", Scope::Group, "", "U", 1, 1},
    {"srv_cls", Scope::Group, "", "", 1, 1},
    {"srv_area", Scope::Group, "", "", 0, 1},
    {"e_as_stn", Scope::Special, "", "", 0, 0},
    {"e_srvcls", Scope::Special, "", "", 0, 0},
    {"diag_e_as_stn", Scope::Special, "", "", 0, 0},
    {"pwr_ctrl", Scope::Group, "", "", 0, 1},
    {"link_epm", Scope::Group, "", "", 0, 1},
    {"ex_op_grp", Scope::Group, "", "", 0, 1},
    {"s_as_stn", Scope::Group, "ST", "", 1, 1},
    {"mask_lnk1", Scope::Group, "", "", 0, 1},
    {"mask_lnk2", Scope::Group, "", "", 0, 1},
    {"ap30b_ref_agg", Scope::Group, "", "FP", 1, 1},
    {"ap30b_ref_se", Scope::Group, "", "FP", 1, 1},
    {"carrier_fr", Scope::Group, "", "", 0, 1},
    {"diag_grp", Scope::Special, "", "", 0, 0},
    {"crdn_cnt", Scope::Group, "ST", "", 0, 2},
    {"crdn_area", Scope::Group, "ST", "", 0, 1},
    {"channels", Scope::Group, "", "", 0, 1},
    {"ovrl_epm", Scope::Special, "", "", 0, 0},
    {"c2i_aggr", Scope::Special, "", "", 0, 0},
    {"c2i_se", Scope::Special, "", "", 0, 0},
    // Tables of layout 7 that only the statistics count: left empty.
    {"charact", Scope::Special, "", "", 0, 0},
    {"ntwk_syst", Scope::Special, "", "", 0, 0},
    {"provider", Scope::Special, "", "", 0, 0},
    {"manufact", Scope::Special, "", "", 0, 0},
    {"krv_ooak", Scope::Special, "", "", 0, 0},
    {"ant_type", Scope::Special, "", "", 0, 0},
    {"satsys", Scope::Special, "", "", 0, 0},
    {"sat_sys_provn", Scope::Special, "", "", 0, 0},
    {"scraft_cmr_syst", Scope::Special, "", "", 0, 0},
    {"upd_hist", Scope::Special, "", "", 0, 0},
    {"ntc_del", Scope::Special, "", "", 0, 0},
    {"grp_del", Scope::Special, "", "", 0, 0},
    {"ntc_upd", Scope::Special, "", "", 0, 0},
    {"grp_upd", Scope::Special, "", "", 0, 0},
};

// Linear search by exact name; nullptr means the table has no recipe.
const Recipe* recipeOf(std::string_view table) {
  for (const auto& r : kRecipes) {
    if (table == r.table) return &r;
  }
  return nullptr;
}

// With kinds "GN", a notice of kind 'S' is refused. With reasons "FP", reason "B" is refused, and
// so is a notice with no reason at all.
bool applies(const Recipe& r, const Notice& n) {
  if (*r.kinds && std::string_view(r.kinds).find(n.kind) == std::string_view::npos) return false;
  if (*r.reasons &&
      (n.reason.empty() || std::string_view(r.reasons).find(n.reason) == std::string_view::npos)) {
    return false;
  }
  return true;
}

// An absent number becomes NULL.
Val opt(const std::optional<double>& v) { return v ? Val(*v) : Val(); }

// Writes the rows of one table: one prepared insert, values by column.
class TableWriter {
 public:
  // Generators and key flags are fixed here once per table. The insert lists no columns and binds
  // by position, so it relies on the table being created with the columns in table.columns order,
  // as tableDdl does.
  TableWriter(SqliteDb& db, const Table& table, Rng& rng, const Layout& layout, const Plan& plan)
      : m_table(table),
        m_rng(rng),
        m_layout(layout),
        m_groups(plan.groups),
        m_noticeCount(static_cast<int>(plan.notices.size())),
        m_values(table.columns.size()) {
    for (const auto& c : table.columns) {
      m_gens.push_back(genOf(c));
      m_keys.push_back(std::find(table.key.begin(), table.key.end(), c.name) != table.key.end());
    }
    std::string sql = "INSERT INTO \"" + table.name + "\" VALUES (";
    for (std::size_t i = 0; i < table.columns.size(); ++i) sql += i ? ",?" : "?";
    sql += ")";
    m_insert.emplace(db.handle(), sql);
  }

  // Fills every column from the context, then applies the given overrides.
  void write(const RowCtx& ctx, const std::vector<std::pair<std::string_view, Val>>& overrides = {}) {
    for (std::size_t i = 0; i < m_table.columns.size(); ++i) m_values[i] = value(i, ctx);
    for (const auto& [name, v] : overrides) {
      for (std::size_t i = 0; i < m_table.columns.size(); ++i) {
        if (m_table.columns[i].name == name) m_values[i] = v;
      }
    }
    for (std::size_t i = 0; i < m_values.size(); ++i)
      bind(static_cast<int>(i) + 1, m_table.columns[i], m_values[i]);
    m_insert->run();
  }

 private:
  // A VarChar string longer than its width is cut to the width, which keeps it within the CHECK
  // that tableDdl puts on such columns.
  void bind(int at, const Column& c, const Val& v) {
    if (std::holds_alternative<std::monostate>(v)) {
      m_insert->bindNull(at);
    } else if (auto i = std::get_if<std::int64_t>(&v)) {
      m_insert->bindInt(at, *i);
    } else if (auto d = std::get_if<double>(&v)) {
      m_insert->bindDouble(at, *d);
    } else {
      const std::string& s = std::get<std::string>(v);
      if (c.type == SqlType::VarChar && static_cast<int>(s.size()) > c.width) {
        m_insert->bindText(at, std::string_view(s).substr(0, c.width));
      } else {
        m_insert->bindText(at, s);
      }
    }
  }

  // What fills a column, decided once per table from the column's name.
  enum class Gen {
    NtcId,
    GrpId,
    EmiRcp,
    BeamName,
    NtcType,
    NtfRsn,
    Rs49,
    PlanId,
    NtwkPack,
    Prov,
    ProvDesc,
    FRs46,
    SatName,
    StnName,
    DRcv,
    AntType,
    Coefa,
    Coefb,
    Coefc,
    Coefd,
    Phi1,
    PatternId,
    PatternIdX,
    Diagram,
    Attachment,
    Horizon,
    PuxNo,
    PuxPart,
    PuxNo1a,
    DPux1a,
    DPux,
    PageNo,
    ElevMin,
    GroupDiagram,
    LongNom,
    Adm,
    Ctry,
    NtwkOrg,
    CoordProv,
    AgreeSt,
    DesignEmi,
    StnType,
    SpaceStnType,
    ActCode,
    LongEw,
    LatNs,
    DType,
    SsnType,
    SsnRef,
    OpHt,
    OpHtExp,
    NrgyDsp,
    OtherNotice,
    LinkedGroup,
    Spacecraft,
    SeqCmr,
    Key,
    Generic
  };

  // Some named columns change generator by context. A sat_name, stn_name or adm that is part of
  // the key becomes a row counter. stn_type in s_as_stn uses the notice kind. Diagram columns get
  // random values only in grp and are counters or generic values elsewhere. Unnamed numeric
  // columns starting diag_ or attch_ take the beam's diagram.
  Gen genOf(const Column& c) const {
    static const std::map<std::string_view, Gen> byName = {
        {"ntc_id", Gen::NtcId},
        {"grp_id", Gen::GrpId},
        {"grp_id_dn", Gen::GrpId},  // a plan strap's downlink group
        {"emi_rcp", Gen::EmiRcp},
        {"beam_name", Gen::BeamName},
        {"ntc_type", Gen::NtcType},
        {"ntf_rsn", Gen::NtfRsn},
        {"rs49ntc_id", Gen::Rs49},
        {"plan_id", Gen::PlanId},
        {"ntwk_pack", Gen::NtwkPack},
        {"prov", Gen::Prov},
        {"prov_desc", Gen::ProvDesc},
        {"f_rs46", Gen::FRs46},
        {"sat_name", Gen::SatName},
        {"stn_name", Gen::StnName},
        {"d_rcv", Gen::DRcv},
        {"ant_type", Gen::AntType},
        {"coefa", Gen::Coefa},
        {"coefb", Gen::Coefb},
        {"coefc", Gen::Coefc},
        {"coefd", Gen::Coefd},
        {"phi1", Gen::Phi1},
        {"pattern_id", Gen::PatternId},
        {"pattern_id_x", Gen::PatternIdX},
        {"diag_hor", Gen::Horizon},
        {"attch_hor", Gen::Horizon},
        {"pux_no", Gen::PuxNo},
        {"pux_part", Gen::PuxPart},
        {"pux_no_1a", Gen::PuxNo1a},
        {"d_pux_1a", Gen::DPux1a},
        {"d_pux", Gen::DPux},
        {"page_no", Gen::PageNo},
        {"elev_min", Gen::ElevMin},
        {"area_no", Gen::GroupDiagram},
        {"diag_area", Gen::GroupDiagram},
        {"diag_spect", Gen::GroupDiagram},
        {"attch_mux", Gen::GroupDiagram},
        {"attch_reg", Gen::GroupDiagram},
        {"long_nom", Gen::LongNom},
        {"adm", Gen::Adm},
        {"adm_resp", Gen::Adm},
        {"ctry", Gen::Ctry},
        {"ntwk_org", Gen::NtwkOrg},
        {"coord_prov", Gen::CoordProv},
        {"agree_st", Gen::AgreeSt},
        {"design_emi", Gen::DesignEmi},
        {"stn_type", Gen::StnType},
        {"act_code", Gen::ActCode},
        {"long_ew", Gen::LongEw},
        {"lat_ns", Gen::LatNs},
        {"d_type", Gen::DType},
        {"ssn_type", Gen::SsnType},
        {"ssn_ref", Gen::SsnRef},
        {"op_ht", Gen::OpHt},
        {"op_ht_exp", Gen::OpHtExp},
        {"nrgy_dsp", Gen::NrgyDsp},
        {"lnk_ntc_id", Gen::OtherNotice},
        {"ovl_ntc_id", Gen::OtherNotice},
        {"cmp_ntc_id", Gen::OtherNotice},
        {"tgt_ntc_id", Gen::OtherNotice},
        {"aff_ntc_id", Gen::OtherNotice},
        {"lnk_grp_id", Gen::LinkedGroup},
        {"qel_scraft_id", Gen::Spacecraft},
        {"seq_cmr", Gen::SeqCmr},
    };
    const bool key = std::find(m_table.key.begin(), m_table.key.end(), c.name) != m_table.key.end();
    if (auto it = byName.find(c.name); it != byName.end()) {
      Gen gen = it->second;
      if ((gen == Gen::SatName || gen == Gen::StnName) && key) return Gen::Key;
      if (gen == Gen::StnType && m_table.name == "s_as_stn") return Gen::SpaceStnType;
      if (gen == Gen::GroupDiagram && m_table.name != "grp") return key ? Gen::Key : Gen::Generic;
      if (gen == Gen::Adm && key) return Gen::Key;
      return gen;
    }
    if (c.isNumber() && c.name.rfind("diag_", 0) == 0) return Gen::Diagram;
    if (c.isNumber() && c.name.rfind("attch_", 0) == 0) return Gen::Attachment;
    return key ? Gen::Key : Gen::Generic;
  }

  // The group of a notice-level row: the first group of its beam.
  static Val groupOfBeam(const Notice& n, const Beam* b, const std::vector<Group>& groups) {
    if (n.groupCount == 0) return Val();
    const int beam = b ? static_cast<int>(b - n.beams.data()) : 0;
    for (int g = n.firstGroup; g < n.firstGroup + n.groupCount; ++g) {
      if (groups[g].beam == beam) return groups[g].id;
    }
    return groups[n.firstGroup].id;
  }

  // When the context lacks the notice or group, ni and gi fall back to the row number, so counted
  // rows still vary. A case that breaks out hands the column to the key counter or the generic
  // filler below.
  Val value(std::size_t column, const RowCtx& ctx) {
    const Column& c = m_table.columns[column];
    const Notice* n = ctx.notice;
    const Group* g = ctx.group;
    const Beam* b = ctx.beam;
    const Antenna* a = b ? &b->antenna : nullptr;
    const int ni = n ? n->index : ctx.row;
    const int gi = g ? g->index : ctx.row;
    const bool plan = n && (n->reason == "B" || n->reason == "F" || n->reason == "P");
    switch (m_gens[column]) {
      case Gen::NtcId:
        if (n) return n->id;
        break;
      case Gen::GrpId:
        if (g) return g->id;
        if (n) return groupOfBeam(*n, b, m_groups);
        break;
      case Gen::EmiRcp:
        if (b) return std::string(1, b->emiRcp);
        break;
      case Gen::BeamName:
        if (b) return b->name;
        break;
      case Gen::NtcType:
        if (n) return std::string(1, n->kind);
        break;
      case Gen::NtfRsn:
        if (n) return n->reason.empty() ? Val() : Val(n->reason);
        break;
      case Gen::Rs49:
        if (n) return !n->rs49Id ? Val() : c.isText() ? Val(std::to_string(n->rs49Id)) : Val(n->rs49Id);
        break;
      case Gen::PlanId:
        if (!n) break;
        // Under reason B, every fifth index is NULL: index 10 gives NULL and index 11 gives
        // kBssPlans[3]. Reasons F and P take kFssPlans by index modulo 3.
        if (n->reason == "B") return (n->index % 5 == 0) ? Val() : Val(std::string(kBssPlans[n->index % 8]));
        if (n->reason == "F" || n->reason == "P") return std::string(kFssPlans[n->index % 3]);
        return Val();
      case Gen::NtwkPack:
        if (n) return plan ? Val("P" + std::to_string(n->index % 3 + 1)) : Val();
        break;
      case Gen::Prov:
        return std::string(kProvisions[ni % 8]);
      case Gen::ProvDesc:
        return Val();
      case Gen::FRs46:
        return std::string(ni % 6 == 0 ? "Y" : "N");
      case Gen::SatName:
        // Only the last five digits of the id are kept: id 1234567 gives "SAT-34567".
        if (n) return "SAT-" + std::to_string(n->id % 100000);
        break;
      case Gen::StnName:
        if (n) return "STN-" + std::to_string(n->id % 100000);
        break;
      case Gen::DRcv:
        if (n) return n->day + " 00:00:00";
        break;
      case Gen::AntType:
        if (a) return a->pattern ? Val(*a->pattern) : Val();
        break;
      case Gen::Coefa:
        if (a) return opt(a->coefa);
        break;
      case Gen::Coefb:
        if (a) return opt(a->coefb);
        break;
      case Gen::Coefc:
        if (a) return opt(a->coefc);
        break;
      case Gen::Coefd:
        if (a) return opt(a->coefd);
        break;
      case Gen::Phi1:
        if (a) return opt(a->phi1);
        break;
      case Gen::PatternId:
        if (a) return a->patternId ? Val(std::int64_t{*a->patternId}) : Val();
        break;
      case Gen::PatternIdX:
        return Val();
      case Gen::Diagram:
        if (b) return b->diagram ? Val(std::int64_t{b->diagram}) : Val();
        break;
      case Gen::Attachment:
        // Only layouts numbered 7 and above fill attachment columns from the beam.
        if (b && m_layout.versionNumber() >= 7) return b->diagram ? Val(std::int64_t{b->diagram}) : Val();
        break;
      case Gen::Horizon:
        // Notices with a horizon get a value from 1 to 90 by index.
        if (n) return n->horizon ? Val(std::int64_t{n->index % 90 + 1}) : Val();
        break;
      case Gen::PuxNo:
        // One group in eight has no number; gi 9 gives firstQoltNumber() + 9.
        return gi % 8 == 7 ? Val() : Val(std::int64_t{firstQoltNumber() + gi % 600});
      case Gen::PuxPart: {
        // Cycles "1", "2", "3" and NULL by group index.
        static const char* const parts[] = {"1", "2", "3", nullptr};
        const char* p = parts[gi % 4];
        return p ? Val(std::string(p)) : Val();
      }
      case Gen::PuxNo1a:
        return gi % 3 == 0 ? Val(std::int64_t{firstQoltNumber() + gi % 500}) : Val();
      case Gen::DPux1a:
        // A group whose index is a multiple of three gets a date, which is taken from the same
        // offset as PuxNo1a so that the pair matches.
        return gi % 3 == 0 ? Val(*qoltDate(firstQoltNumber() + gi % 500)) : Val();
      case Gen::DPux:
        return gi % 4 == 3 ? Val() : Val(*qoltDate(firstQoltNumber() + gi % 500));
      case Gen::PageNo:
        return n && n->reason == "U" ? Val(std::int64_t{1}) : Val(std::int64_t{gi % 50 + 2});
      case Gen::ElevMin:
        return gi % 5 == 0 ? Val(3.5) : Val();
      case Gen::GroupDiagram:
        // When m_rng.chance(40) holds, the value is drawn from 1 to 40; otherwise it is 0.
        return m_rng.chance(40) ? Val(std::int64_t{m_rng.between(1, 40)}) : Val(std::int64_t{0});
      case Gen::LongNom:
        // Tenths of a degree: a draw of 1234 gives 123.4.
        return m_rng.between(-1800, 1800) / 10.0;
      case Gen::Adm:
        return std::string(kAdministrations[ni % 12]);
      case Gen::Ctry:
        return std::string(kAdministrations[(ni + 3) % 12]);
      case Gen::NtwkOrg:
        return networkOrganisation(ni + ctx.row);
      case Gen::CoordProv:
        return std::string(kCoordinationProvisions[ctx.row % 5]);
      case Gen::AgreeSt:
        return std::string(ctx.row % 2 ? "A" : "C");
      case Gen::DesignEmi:
        return std::string(kEmissions[gi % 5]);
      case Gen::StnType:
        return std::string(ctx.row % 2 ? "T" : "S");
      case Gen::SpaceStnType:
        return std::string(n && n->kind == 'N' ? "N" : "G");
      case Gen::ActCode:
        // Cycles A, M and S by notice index.
        return std::string(1, "AMS"[ni % 3]);
      case Gen::LongEw:
        return std::string(m_rng.chance(50) ? "E" : "W");
      case Gen::LatNs:
        return std::string(m_rng.chance(50) ? "N" : "S");
      case Gen::DType:
        return std::string(1, "QGJRF"[(gi + ctx.row) % 5]);
      case Gen::SsnType:
        return std::string(ctx.row % 3 == 2 ? "A" : "B");
      case Gen::SsnRef:
        return "AR11/A/" + std::to_string(ctx.row + 1);
      case Gen::OpHt:  // five decimals: the conversion rounds them to two
        // A draw of 123456 gives 1.23456.
        return static_cast<double>(m_rng.between(50000, 999999)) / 100000.0;
      case Gen::OpHtExp:
        return std::int64_t{3};
      case Gen::NrgyDsp:
        return static_cast<double>(m_rng.between(1000, 90000));
      case Gen::OtherNotice:
        // Points at a later notice and wraps around: with 10 notices, index 9 at row 0 gives
        // noticeId(0).
        if (n) return FixtureBuilder::noticeId((n->index + 1 + ctx.row) % m_noticeCount);
        break;
      case Gen::LinkedGroup:
        // Group id 500 at row 1 gives 502, whether or not the plan holds such a group.
        if (g) return g->id + 1 + ctx.row;
        break;
      case Gen::Spacecraft:
        return std::int64_t{501 + ni % 5};
      case Gen::SeqCmr:
        return std::int64_t{1};
      case Gen::Key:
      case Gen::Generic:
        break;
    }
    // Keys not named above count the rows of their notice or group.
    if (m_keys[column]) {
      if (c.isText())
        return std::string(1, static_cast<char>('A' + ctx.row % 26)) + std::to_string(ctx.row / 26 + 1);
      if (c.type == SqlType::Double) return static_cast<double>(ctx.row * 10);
      return std::int64_t{ctx.row + 1};
    }
    return generic(c, ctx);
  }

  // The NULL draw always comes first, so every generic column consumes at least one random number.
  Val generic(const Column& c, const RowCtx& ctx) {
    if (m_rng.chance(8)) return Val();
    switch (c.type) {
      case SqlType::Integer:
        return std::int64_t{m_rng.between(0, 999)};
      case SqlType::SmallInt:
        return std::int64_t{m_rng.between(0, 99)};
      case SqlType::Double: {
        static const double scales[] = {1.0, 10.0, 100.0, 1000.0};
        // Missing decimals count as two; more than three are capped at three.
        const double scale = scales[c.decimals > 0 ? std::min(c.decimals, 3) : 2];
        // With one decimal, a draw of 123456 gives 12.3456 × 10, rounded to 123, then 12.3.
        return std::round(m_rng.between(0, 3600000) / 10000.0 * scale) / scale;
      }
      case SqlType::Timestamp:
        // A row with a notice uses the notice's day; otherwise a random day from isoDay.
        return (ctx.notice ? ctx.notice->day : isoDay(m_rng.between(0, 4700))) + " 00:00:00";
      case SqlType::LongVarChar:
        return "Note " + std::to_string(ctx.notice ? ctx.notice->id : 0) + "." + std::to_string(ctx.row + 1);
      case SqlType::VarChar: {
        // A width of 1, or a name starting with f_, is treated as a Y/N flag.
        if (c.width == 1 || c.name.rfind("f_", 0) == 0) return std::string(m_rng.chance(50) ? "Y" : "N");
        std::string s;
        // The string takes 3 to 8 capital letters, never more than the width.
        const int len = std::min(c.width, 3 + static_cast<int>(m_rng.next() % 6));
        for (int i = 0; i < len; ++i) s += static_cast<char>('A' + m_rng.next() % 26);
        return s;
      }
    }
    return Val();
  }

  const Table& m_table;
  Rng& m_rng;
  const Layout& m_layout;
  const std::vector<Group>& m_groups;
  int m_noticeCount;
  std::vector<Gen> m_gens;
  std::vector<bool> m_keys;
  std::optional<SqliteStatement> m_insert;
  std::vector<Val> m_values;
};

class Writer {
 public:
  // A nonzero valueSeed is used as given; otherwise the value seed is the plan seed XORed with a
  // fixed constant.
  Writer(SqliteDb& db, const Layout& layout, const Plan& plan, const FixtureOptions& options)
      : m_db(db),
        m_layout(layout),
        m_plan(plan),
        m_options(options),
        m_rng(options.valueSeed != 0 ? options.valueSeed : options.seed ^ 0x5EEDull) {}

  // A table with no recipe is filled only when its first key column is ntc_id (per notice) or
  // grp_id (per group), with 0 or 1 rows each. Keyless tables and other keys stay empty. The row
  // count is drawn once per notice or group, so in Beams scope every beam of a notice gets the
  // same number.
  void writeTable(const Table& table) {
    TableWriter out(m_db, table, m_rng, m_layout, m_plan);
    const Recipe* recipe = recipeOf(table.name);
    Recipe fallback{"", Scope::Notice, "", "", 0, 1};
    if (!recipe) {
      if (table.key.empty()) return;
      if (table.key.front() == "grp_id")
        fallback.scope = Scope::Group;
      else if (table.key.front() != "ntc_id")
        return;
      recipe = &fallback;
    }
    switch (recipe->scope) {
      case Scope::Notice:
        for (const auto& n : m_plan.notices) {
          if (!applies(*recipe, n)) continue;
          const int rows = m_rng.between(recipe->minRows, recipe->maxRows);
          for (int r = 0; r < rows; ++r) out.write({&n, nullptr, nullptr, r, rows});
        }
        break;
      case Scope::Beams:
        for (const auto& n : m_plan.notices) {
          if (!applies(*recipe, n)) continue;
          const int rows = m_rng.between(recipe->minRows, recipe->maxRows);
          for (const auto& b : n.beams) {
            for (int r = 0; r < rows; ++r) out.write({&n, nullptr, &b, r, rows});
          }
        }
        break;
      case Scope::Group:
        for (const auto& g : m_plan.groups) {
          const Notice& n = m_plan.notices[g.notice];
          if (!applies(*recipe, n)) continue;
          const int rows = m_rng.between(recipe->minRows, recipe->maxRows);
          for (int r = 0; r < rows; ++r) out.write({&n, &g, &n.beams[g.beam], r, rows});
        }
        break;
      case Scope::Special:
        special(table, out);
        break;
    }
  }

 private:
  // Tables that the recipe scopes cannot express are filled here, mostly with a fixed number of
  // rows whose identifying columns are set explicitly by override.
  void special(const Table& table, TableWriter& out) {
    const std::string& t = table.name;
    if (t == "krv_ooak") {
      out.write({}, {{"version_no", std::int64_t{m_layout.versionNumber()}},
                     {"version_no_sub", std::int64_t{m_layout.subVersion()}},
                     {"d_version", m_layout.date() + " 00:00:00"},
                     {"d_update", std::string("2009-06-30 12:00:00")},
                     {"comment", std::string("user:fixture")}});
    } else if (t == "hor_elev") {
      for (const auto& n : m_plan.notices) {
        if (!n.horizon) continue;
        // Six rows per horizon notice, at azimuths 0, 60 and so on up to 300.
        for (int r = 0; r < 6; ++r) out.write({&n, nullptr, nullptr, r, 6}, {{"azm", r * 60.0}});
      }
    } else if (t == "orbit") {
      for (const auto& n : m_plan.notices) {
        for (int o = 0; o < n.orbits; ++o) out.write({&n, nullptr, nullptr, o, n.orbits});
      }
    } else if (t == "phase") {
      for (const auto& n : m_plan.notices) {
        for (int o = 0; o < n.orbits; ++o) {
          for (int s = 0; s < 2; ++s) {
            // Two satellites per orbit. The row context restarts at each orbit, while orb_id and
            // orb_sat_id tell the rows apart.
            out.write({&n, nullptr, nullptr, s, 2},
                      {{"orb_id", std::int64_t{o + 1}}, {"orb_sat_id", std::int64_t{s + 1}}});
          }
        }
      }
    } else if (t == "gpub") {
      writePublications(out);
    } else if (t == "e_as_stn" || t == "e_srvcls" || t == "diag_e_as_stn") {
      // Each group gets g.earthStations rows, described by the group's earth beam.
      for (const auto& g : m_plan.groups) {
        const Notice& n = m_plan.notices[g.notice];
        for (int s = 0; s < g.earthStations; ++s) {
          RowCtx ctx{&n, &g, &g.earth, s, g.earthStations};
          std::vector<std::pair<std::string_view, Val>> set;
          if (t == "e_as_stn") {
            set = {{"seq_no", std::int64_t{s + 1}},
                   {"stn_name", "ES-" + std::to_string(g.id % 1000000) + "-" + std::to_string(s + 1)}};
          } else if (t == "e_srvcls") {
            set = {{"seq_e_as", std::int64_t{s + 1}}, {"seq_no", std::int64_t{1}}};
          } else {
            // Diagram rows exist only for stations whose earth beam has a diagram.
            if (!g.earth.diagram) continue;
            set = {{"seq_e_as", std::int64_t{s + 1}},
                   {"diag_type", std::string("ESPAT")},
                   {"diag_no", std::int64_t{g.earth.diagram}},
                   {"attch_no", Val()}};
          }
          out.write(ctx, set);
        }
      }
    } else if (t == "diag_grp") {
      static const char* const types[] = {"SA", "SMK", "MOTYP", "AFRGN"};
      for (const auto& g : m_plan.groups) {
        const Notice& n = m_plan.notices[g.notice];
        // A group gets 0, 1 or 2 rows by index, and the diagram type steps through the four names.
        const int rows = g.index % 3;
        for (int r = 0; r < rows; ++r) {
          out.write({&n, &g, nullptr, r, rows}, {{"diag_type", std::string(types[(g.index + r) % 4])},
                                                 {"diag_no", std::int64_t{r + 1}},
                                                 {"attch_no", std::int64_t{g.index % 40 + 1}},
                                                 {"change_ts", Val()}});
        }
      }
    } else if (t == "ovrl_epm" || ((t == "c2i_aggr" || t == "c2i_se") && m_layout.version() == "6.0")) {
      // The C/I tables hold rows in the 6.0 study layout only.
      // Every fifth group is tied to the groups that follow it, which mostly
      // belong to other notices.
      const auto& groups = m_plan.groups;
      // Starts at group 0 and steps by five while three more groups follow: with 12 groups, rows
      // come from groups 0 and 5 only.
      for (std::size_t i = 0; i + 3 < groups.size(); i += 5) {
        const Group& g = groups[i];
        const Notice& n = m_plan.notices[g.notice];
        RowCtx ctx{&n, &g, nullptr, 0, 1};
        if (t == "ovrl_epm") {
          out.write(ctx, {{"grp_id_up", g.id}, {"grp_id", groups[i + 1].id}});
        } else if (t == "c2i_aggr") {
          out.write(ctx, {{"grp_id_up", g.id}, {"grp_id_dn", groups[i + 2].id}});
        } else {
          out.write(ctx, {{"grp_id_aup", g.id},
                          {"grp_id_adn", groups[i + 1].id},
                          {"grp_id_iup", groups[i + 2].id},
                          {"grp_id_idn", groups[i + 3].id}});
        }
      }
    } else if (t == "ntwk_syst" || t == "provider" || t == "manufact") {
      for (const auto& n : m_plan.notices) {
        if (!n.rs49Id) continue;
        // Only notices with an rs49 id get rows; provider gets one or two by index parity.
        const int rows = t == "provider" ? 1 + n.index % 2 : 1;
        for (int r = 0; r < rows; ++r) {
          out.write({&n, nullptr, nullptr, r, rows}, {{"seq_no", std::int64_t{r + 1}},
                                                      {"d_rs49rcv", n.day + " 00:00:00"},
                                                      {"ntwk_name", "NET-" + std::to_string(n.rs49Id)}});
        }
      }
    } else if (t == "ant_type") {
      // One row per reference antenna type; absent strings and numbers become NULL.
      for (const auto& a : referenceAntennaTypes()) {
        auto text = [](const char* s) { return s ? Val(std::string(s)) : Val(); };
        out.write({}, {{"pattern_id", std::int64_t{a.patternId}},
                       {"f_ant_type", text(a.antType)},
                       {"f_sub_type", text(a.subType)},
                       {"emi_rcp", text(a.emiRcp)},
                       {"pattern", text(a.pattern)},
                       {"coefa", opt(a.coefa)},
                       {"coefb", opt(a.coefb)},
                       {"coefc", opt(a.coefc)},
                       {"coefd", opt(a.coefd)},
                       {"phi1", opt(a.phi1)},
                       {"f_ant_new", text(a.antNew)},
                       {"apl_name", text(a.aplName)}});
      }
    } else if (t == "satsys" || t == "sat_sys_provn") {
      // The reference rows the containers carry.
      const ReferenceRows& rows = builtInReferenceRows(t);
      // The built-in rows are copied column by column, with the row number as context so that any
      // column not overridden still varies.
      for (std::size_t r = 0; r < rows.rows.size(); ++r) {
        std::vector<std::pair<std::string_view, Val>> values;
        for (std::size_t c = 0; c < rows.columns.size(); ++c)
          values.emplace_back(rows.columns[c], rows.rows[r][c] ? Val(*rows.rows[r][c]) : Val());
        out.write({nullptr, nullptr, nullptr, static_cast<int>(r), 0}, values);
      }
    } else if (t == "scraft_cmr_syst") {
      // Spacecraft ids 501 to 505 match the Spacecraft generator's 501 + ni % 5, and the notices
      // are cycled. With no notices, ntc_id is NULL.
      for (int i = 0; i < 5; ++i) {
        out.write(
            {nullptr, nullptr, nullptr, i, 5},
            {{"qel_scraft_id", std::int64_t{501 + i}},
             {"ntc_id", m_plan.notices.empty() ? Val() : Val(m_plan.notices[i % m_plan.notices.size()].id)}});
      }
    } else if (t == "upd_hist") {
      out.write({}, {{"d_update", std::string("2009-06-30 12:00:00")},
                     {"oper_id", std::string("fixture")},
                     {"pc_id", std::string("builder")},
                     {"prog_mne", std::string("KXFIX")},
                     {"upd_db", std::string("/data/notices/previous.mdb")},
                     {"upd_src", std::string("previous")},
                     {"f_success", std::string("Y")},
                     {"comments", std::string("Successfully created @ 12:00:00")}});
    } else if (t == "ntc_del" || t == "grp_del") {
      writeDeletions(t, out);
    }
    // ntc_upd and grp_upd stay empty: a transfer fills them.
  }

  // Layout-5-and-later publications: QOLT1..3 rows of the first publication,
  // a plain QOLT row that follows a row of section type B (the engines fold
  // it into that row), plain special sections, and a QOLT number now and then
  // that the reference dates do not know.
  void writePublications(TableWriter& out) {
    for (const auto& g : m_plan.groups) {
      const Notice& n = m_plan.notices[g.notice];
      // Every 25th group (g.index % 25 == 24) gets an issue past the known range,
      // firstQoltNumber() + qoltIssueCount() + 5; the others cycle through the known issues.
      const std::int64_t issue =
          firstQoltNumber() + (g.index % 25 == 24 ? qoltIssueCount() + 5 : g.index % qoltIssueCount());
      struct Pub {
        const char* ref;
        std::int64_t no;
        const char* type;
      };
      std::vector<Pub> pubs;
      // The kind of publication cycles by group index: index 24 takes case 0 and pairs QOLT1 with
      // QOLT, both using that out-of-range issue.
      switch (g.index % 4) {
        case 0:
          pubs = {{"QOLT1", issue, "B"}, {"QOLT", issue + 1, "B"}};
          break;
        case 1:
          pubs = {{"AR11/A/1", 100 + g.index % 900, "A"}};
          break;
        case 2:
          pubs = {{(g.index % 8 == 2) ? "QOLT2" : "QOLT3", issue, "B"},
                  {"AR11/A/2", 200 + g.index % 700, "A"}};
          break;
        default:
          pubs = {{"QOLT", issue, "A"}};
          break;
      }
      for (std::size_t r = 0; r < pubs.size(); ++r) {
        // pux_no and d_pux are forced to NULL because these rows carry their number in pub_no.
        out.write({&n, &g, nullptr, static_cast<int>(r), static_cast<int>(pubs.size())},
                  {{"seq_no", std::int64_t{static_cast<int>(r) + 1}},
                   {"pub_ref", std::string(pubs[r].ref)},
                   {"pub_no", pubs[r].no},
                   {"ssn_type", std::string(pubs[r].type)},
                   {"pux_no", Val()},
                   {"d_pux", Val()}});
      }
    }
  }

  // Half of the requested count, rounded up, comes from notices in the plan, spread evenly. With 5
  // deletions and 20 notices, 3 come from notices 0, 6 and 12, and 2 more ids lie beyond the plan.
  // In grp_del each chosen notice contributes all of its groups, so its row count can differ from
  // ntc_del.
  void writeDeletions(const std::string& table, TableWriter& out) {
    const int count = m_options.deletedNotices;
    const int existing = (count + 1) / 2;
    const int step = std::max<int>(1, static_cast<int>(m_plan.notices.size()) / std::max(existing, 1));
    std::vector<std::int64_t> ids;
    // Stops early if the spread runs past the last notice.
    for (int i = 0; i < existing && i * step < static_cast<int>(m_plan.notices.size()); ++i) {
      const Notice& n = m_plan.notices[i * step];
      if (table == "ntc_del") {
        ids.push_back(n.id);
      } else {
        for (int g = 0; g < n.groupCount; ++g) ids.push_back(m_plan.groups[n.firstGroup + g].id);
      }
    }
    // Notices and groups the fixture does not hold (deleted elsewhere).
    for (int i = 0; i < count - existing; ++i) {
      // Ids past those of the plan: noticeId counts on from the requested notice count, and group
      // ids lie far above kFirstGroupId.
      ids.push_back(table == "ntc_del" ? FixtureBuilder::noticeId(m_options.notices + i)
                                       : kFirstGroupId + 50000000 + i);
    }
    const char* column = table == "ntc_del" ? "ntc_id" : "grp_id";
    for (auto id : ids) out.write({}, {{column, id}});
  }

  SqliteDb& m_db;
  const Layout& m_layout;
  const Plan& m_plan;
  const FixtureOptions& m_options;
  Rng m_rng;
};

}  // namespace

FixtureBuilder::FixtureBuilder(FixtureOptions options)
    : FixtureBuilder(Catalogue::builtIn(), std::move(options)) {}

// Options are checked when the builder is made: at least one notice, no negative counts, and a
// layout with a krv_ooak version table.
FixtureBuilder::FixtureBuilder(const Catalogue& catalogue, FixtureOptions options)
    : m_catalogue(catalogue), m_options(std::move(options)) {
  if (m_options.notices < 1) throw std::invalid_argument("a fixture needs at least one notice");
  if (m_options.deletedNotices < 0 || m_options.noticesWithoutReason < 0) {
    throw std::invalid_argument("negative counts in the fixture options");
  }
  const Layout& layout = m_catalogue.at(m_options.version);
  if (!layout.hasTable("krv_ooak")) {
    throw std::invalid_argument("layout " + layout.version() + " is not a notice database layout");
  }
}

// Notice ids are consecutive from kFirstNoticeId, so index 0 is kFirstNoticeId itself.
std::int64_t FixtureBuilder::noticeId(int index) { return kFirstNoticeId + index; }

// Rebuilds the plan from the options on each call, writes a ".part" file beside the target and
// renames it only when every table is written. A failure removes the scratch file and rethrows.
void FixtureBuilder::build(const fs::path& path) const {
  const Layout& layout = m_catalogue.at(m_options.version);
  const Plan plan = makePlan(m_options);
  fs::path scratch = path;
  scratch += ".part";
  std::error_code ec;
  fs::remove(scratch, ec);
  if (path.has_parent_path()) fs::create_directories(path.parent_path());
  try {
    {
      SqliteDb db(scratch, SqliteDb::Mode::Create);
      // Journaling and syncing are turned off to speed up the bulk write; the scratch file is
      // discarded on failure anyway.
      db.exec("PRAGMA journal_mode = OFF");
      db.exec("PRAGMA synchronous = OFF");
      // A negative cache_size is in KiB, so this allows 256 MiB.
      db.exec("PRAGMA cache_size = -262144");
      db.exec("BEGIN");
      Writer writer(db, layout, plan, m_options);
      std::vector<std::string> indexes;
      for (const auto& table : layout.tables()) {
        const bool deletionList = table.name == "ntc_del" || table.name == "grp_del";
        // Optional tables are skipped, except deletion lists when deletions were requested.
        if (table.optional && !(deletionList && m_options.deletedNotices > 0)) continue;
        auto ddl = tableDdl(table);
        db.exec(ddl.front());
        // The CREATE INDEX statements are held back and run after all rows are in.
        indexes.insert(indexes.end(), ddl.begin() + 1, ddl.end());
        writer.writeTable(table);
      }
      for (const auto& sql : indexes) db.exec(sql);
      db.exec("COMMIT");
    }
    fs::rename(scratch, path);
  } catch (...) {
    fs::remove(scratch, ec);
    throw;
  }
}

}  // namespace kx::layout
