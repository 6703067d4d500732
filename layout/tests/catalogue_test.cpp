// The layout catalogue against what the transfer engines' statements name:
// every table of their table sequences and every column a statement names
// must exist in the layout of its version; positional statements need their
// column order; a few columns must be absent because a statement names them
// explicitly next to the common column list.

#include "layout/catalogue.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace kl = kx::layout;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;

namespace {

// Splits at whitespace, so "6.0 6.1 7" gives three names and an empty text gives none; the tables
// below keep their version, table and column lists as such texts.
std::vector<std::string> words(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> out;
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

// Every test reads the built-in layouts through this; only the parse tests build their own
// catalogues.
const kl::Catalogue& catalogue() { return kl::Catalogue::builtIn(); }

// One table, with the versions whose layouts must hold its columns (or, in kAbsent, must lack
// them); the version "reference" selects the reference database's layout.
struct Named {
  const char* versions;  // layouts that must hold the columns
  const char* table;
  const char* columns;
};

// Tables and columns the engines' statements name, by the layout they run on.
const Named kNamed[] = {
    // Version table, history and the key lists (all engines).
    {"3 4 5 6.0 6.1 7", "krv_ooak", "version_no d_version d_update comment"},
    {"6.0 6.1 7", "krv_ooak", "version_no_sub"},
    {"3 4 5 6.0 6.1 7", "ntc_upd", "ntc_id"},
    {"3 4 5 6.0 6.1 7", "grp_upd", "grp_id"},
    {"3 4 5 6.0 6.1 7", "ntc_del", "ntc_id"},
    {"3 4 5 6.0 6.1 7", "grp_del", "grp_id"},
    // Version-7 engine: source 6.x, target 7.
    {"6.0 6.1 7", "com_el", "ntc_id ntf_rsn rs49ntc_id d_rcv"},
    {"6.0 6.1 7", "notice", "ntc_id ntf_rsn prov plan_id ntwk_pack d_rcv"},
    {"6.0 6.1", "notice", "f_rs46"},
    {"7", "notice", "prov_desc"},
    {"6.0 6.1 7", "e_stn", "ntc_id diag_hor"},
    {"7", "e_stn", "attch_hor"},
    {"6.0 6.1 7", "e_ant", "ntc_id emi_rcp beam_name diag_e diag_e_x diag_crdn"},
    {"7", "e_ant", "attch_e attch_e_x attch_crdn"},
    {"6.0 6.1 7", "orbit", "ntc_id op_ht"},
    {"6.0 6.1 7", "s_beam",
     "ntc_id emi_rcp beam_name diag_e diag_e_x diag_elev diag_gain diag_gainx diag_orb_e"},
    {"7", "s_beam", "attch_e attch_e_x attch_elev attch_gain attch_gain_x attch_orb_e"},
    {"7", "scraft_cmr_syst", "qel_scraft_id"},
    {"6.0 6.1 7", "grp", "grp_id ntc_id area_no diag_area diag_spect attch_mux attch_reg"},
    {"7", "grp", "d_rcv_start d_reg_limit f_biu"},
    {"4 5 6.0 6.1 7", "grp", "pux_no d_pux pux_part pux_no_1a d_pux_1a"},
    {"4 5 6.0 6.1 7", "fdg_ref", "grp_id seq_no d_type d_fdg_rev"},
    {"5 6.0 6.1 7", "gpub", "grp_id seq_no pub_ref pub_no ssn_type"},
    {"7", "gpub", "pux_no d_pux"},
    {"6.0 6.1 7", "e_as_stn", "grp_id seq_no diag_e diag_e_x"},
    {"7", "e_as_stn", "attch_e"},
    {"5 6.0 6.1 7", "ovrl_epm", "grp_id_up grp_id"},
    {"6.0", "c2i_aggr", "grp_id_up grp_id_dn"},
    {"6.0", "c2i_se", "grp_id_aup grp_id_adn grp_id_iup grp_id_idn"},
    {"4 5 6.0 6.1 7", "sat_sys_provn", "plan_id ntwk_pack"},
    {"4 5 6.0 6.1", "ntwk_syst", "rs49ntc_id ntwk_name d_rs49rcv"},
    // Version-6 engine: sources 4 and 5, target 6.
    {"4", "com_el", "ntc_id ntc_type ntf_rsn rs49ntc_id d_rcv"},
    {"4 5", "notice", "ntc_id ntf_rsn plan_id ntwk_pack d_rcv"},
    {"4", "e_ant", "ntc_id emi_rcp beam_name ant_type coefa coefb coefc coefd phi1"},
    {"4", "s_beam", "ntc_id emi_rcp beam_name f_cmp_str ant_type coefa coefb diag_tcmd"},
    {"4", "e_as_stn",
     "grp_id seq_no ant_type coefa coefb coefc coefd phi1 gain_lobe stn_type act_code stn_name"},
    {"4", "grp", "grp_id ntc_id emi_rcp pux_no pux_part pux_no_1a d_pux_1a"},
    {"5", "grp", "page_no"},
    {"4", "gpub_ssn", "grp_id seq_no ssn_ref ssn_no"},
    {"4", "gen_char", "nrgy_dsp"},
    {"4 5", "emiss", "pwr_tot_pk pwr_min_pk"},
    {"4", "emiss", "pwr_ds_x"},
    {"6.0 6.1 7", "emiss", "pep_max pep_min pwr_ds_nbw"},
    {"4", "non_geo",
     "ntc_id nbr_sat inclin_ang prd_ddd prd_hh prd_mm apog apog_exp perig perig_exp op_ht op_ht_exp "
     "f_stn_keep "
     "rpt_prd_dd rpt_prd_hh rpt_prd_mm precession f_precess"},
    {"5 6.0 6.1 7", "orbit",
     "ntc_id orb_id nbr_sat_pl inclin_ang prd_ddd prd_hh prd_mm apog apog_exp perig perig_exp op_ht "
     "op_ht_exp "
     "f_stn_keep rpt_prd_dd rpt_prd_hh rpt_prd_mm precession f_precess"},
    {"4 5", "beam_tr", "ant_diam design_emi grp_id pbeam_name beam_name emi_rcp ntc_id ant_type"},
    {"6.0 6.1 7", "beam_tr", "ant_diam pattern_id design_emi grp_id pbeam_name beam_name emi_rcp ntc_id"},
    {"4", "c_aggr_pfd", "ntc_id"},
    {"5 6.0 6.1 7", "c_pfd", "ntc_id"},
    {"4", "provider",
     "rs49ntc_id lsp_name vehicle d_exe d_deliv_fr d_deliv_to facility ctry long_deg long_ew long_min "
     "long_sec "
     "lat_deg lat_ns lat_min lat_sec long_dec lat_dec"},
    {"4", "manufact", "rs49ntc_id mfct_name nbr_sat d_exe d_deliv_fr d_deliv_to"},
    {"5 6.0 6.1 7", "cmr_syst", "ntc_id seq_no"},
    {"5 6.0 6.1 7", "mod_char", "grp_id seq_emiss nrg_dsp_type"},
    {"6.0 6.1 7", "mod_char", "i_nrgy_dsp_typ freq_dev_fm"},
    {"6.0 6.1 7", "cmr_grp_lnk", "ntc_id seq_cmr grp_id"},
    {"6.0 6.1 7", "e_ant", "pattern_id"},
    {"6.0 6.1 7", "s_beam", "pattern_id pattern_id_x"},
    {"6.0 6.1 7", "e_as_stn", "pattern_id pattern_id_x"},
    {"4 5 6.0 6.1 7", "provn", "grp_id ntwk_org ctry"},
    {"4 5 6.0 6.1 7", "tr_provn", "ntc_id ntwk_org ctry"},
    {"6.0 6.1 7", "satsys", "org_sym"},
    {"6.0 6.1 7", "ant_type",
     "pattern_id f_ant_type f_sub_type emi_rcp pattern coefa coefb coefc coefd phi1 f_ant_new apl_name"},
    {"6.1 7", "pl_strap", "pbeam_name multibeam_set exop_set f_victim_op agg_tolerance"},
    // Network download: source 3, target 4.
    {"3 4", "com_el", "ntc_id ntc_type ntf_rsn rs49ntc_id"},
    {"3 4", "grp", "grp_id ntc_id"},
    {"3 4", "ovrl_epm", "grp_id_up grp_id"},
    {"3 4", "ntwk_syst", "rs49ntc_id"},
    {"3 4", "provider", "rs49ntc_id"},
    {"3 4", "manufact", "rs49ntc_id"},
    // The reference database.
    {"reference", "rf_qoltdates", "qolt_no d_qolt"},
    {"reference", "rf_ant_type",
     "pattern_id f_ant_type f_sub_type emi_rcp pattern coefa coefb coefc coefd phi1 f_ant_new apl_name"},
    {"reference", "rf_ant_convert",
     "i_ant_type i_emi_rcp i_pattern i_coefa i_coefb i_coefc i_coefd i_phi1 pattern coefa coefb coefc coefd "
     "phi1"},
};

// Statements that name columns next to the common column list would name
// them twice if the source had them as well.
const Named kAbsent[] = {
    {"4 5", "beam_tr", "pattern_id"},                      // select *, 0 AS pattern_id
    {"4", "emiss", "pep_max pep_min pwr_ds_nbw"},          // (columns, pep_max, pep_min, pwr_ds_nbw)
    {"5", "emiss", "pep_max pep_min"},                     // (columns, pep_max, pep_min)
    {"4", "gpub_ssn", "pub_ref pub_no"},                   // (columns, pub_ref, pub_no)
    {"4", "gen_char", "freq_dev_fm"},                      // (columns, freq_dev_fm)
    {"6.0 6.1", "e_stn", "attch_hor"},                     // (columns, attch_hor)
    {"6.0 6.1", "e_ant", "attch_e attch_e_x attch_crdn"},  // (columns, attch_e, ...)
    {"6.0 6.1", "e_as_stn", "attch_e attch_e_x"},          // diag_e renamed attch_e in the list
};

// A space-separated list of tables that every layout in versions must hold.
struct Sequence {
  const char* versions;
  const char* tables;
};

// The table sequences of the engines, for the layouts they copy from and to.
const Sequence kSequences[] = {
    // Version 7, network and group tables copied in every run.
    {"6.1 7",
     "krv_ooak com_el notice e_stn e_ant hor_elev e_ant_elev geo strap ngma pl_strap non_geo orbit phase "
     "sat_oper "
     "s_beam pub_ssn history attch ntc_memo ntc_lnk adm_assoc tr_provn tr_aff_ntw sps_results c_pfd cmr_syst "
     "orbit_lnk beam_tr mask_info ap30b_tr_res grp freq assgn emiss provn fdg_ref gpub mod_char grp_lnk "
     "cmr_grp_lnk srv_cls srv_area e_as_stn e_srvcls pwr_ctrl link_epm ex_op_grp ovrl_epm s_as_stn mask_lnk1 "
     "mask_lnk2 ap30b_ref_agg ap30b_ref_se"},
    // Version 7 only: not-converting tables, the linked frequency table and
    // the tables the adjustments fill.
    {"7", "scraft_cmr_syst cmr_notice cmr_history carrier_fr diag_grp diag_e_as_stn freq_link upd_hist"},
    // Version 6.
    {"6.0 6.1",
     "krv_ooak com_el notice e_stn e_ant hor_elev e_ant_elev geo strap ngma pl_strap non_geo orbit phase "
     "sat_oper "
     "s_beam pub_ssn tr_provn history attch ntc_memo ntc_lnk adm_assoc tr_aff_ntw sps_results sat_sys_provn "
     "c_pfd "
     "cmr_syst orbit_lnk beam_tr grp freq assgn emiss provn fdg_ref gpub mod_char grp_lnk cmr_grp_lnk "
     "srv_cls "
     "srv_area e_as_stn e_srvcls pwr_ctrl link_epm mask_lnk1 mask_lnk2 ex_op_grp ovrl_epm s_as_stn ant_type "
     "satsys "
     "upd_hist"},
    {"6.0", "c2i_se c2i_aggr sps_a30b_results"},
    // Version-6 sources: version 4 and version 5.
    {"4", "gpub_ssn gen_char c_aggr_pfd beam_tr ntwk_syst provider manufact sat_sys_provn"},
    {"5", "gpub mod_char grp_lnk c_pfd cmr_syst orbit_lnk beam_tr"},
    // Network download, source 3 and target 4.
    {"3 4",
     "krv_ooak com_el notice e_stn e_ant hor_elev e_ant_elev geo strap ngma pl_strap non_geo orbit phase "
     "c_aggr_pfd sat_oper s_beam pub_ssn tr_provn history attch ntc_memo adm_assoc tr_aff_ntw overlap grp "
     "assgn "
     "crdn_cnt crdn_area emiss provn fdg_ref gpub_ssn srv_cls srv_area e_as_stn e_srvcls gen_char channels "
     "pwr_ctrl link_epm ovrl_epm ex_op_grp s_as_stn freq ntwk_syst manufact provider"},
};

// For every row of kNamed and every version it lists, the table must exist and hold each named
// column. A missing table ends the test at once, since the column checks would dereference it;
// missing columns are all reported, each with its layout and table.
TEST(LayoutCatalogue, HoldsEveryTableAndColumnTheStatementsName) {
  for (const auto& n : kNamed) {
    for (const auto& version : words(n.versions)) {
      // at throws invalid_argument for a version the catalogue lacks, so a misspelt version in a
      // list fails the test.
      const kl::Layout& layout = catalogue().at(version);
      const kl::Table* table = layout.table(n.table);
      ASSERT_NE(table, nullptr) << "layout " << version << " lacks table " << n.table;
      for (const auto& column : words(n.columns)) {
        EXPECT_TRUE(table->hasColumn(column)) << "layout " << version << ": " << n.table << "." << column;
      }
    }
  }
}

// The mirror of the test above, over kAbsent: each listed column must be missing, because a
// statement that adds it by name next to the common list would otherwise name it twice.
TEST(LayoutCatalogue, LacksTheColumnsAStatementAddsToTheCommonList) {
  for (const auto& n : kAbsent) {
    for (const auto& version : words(n.versions)) {
      const kl::Table* table = catalogue().at(version).table(n.table);
      ASSERT_NE(table, nullptr) << "layout " << version << " lacks table " << n.table;
      for (const auto& column : words(n.columns)) {
        EXPECT_FALSE(table->hasColumn(column)) << "layout " << version << ": " << n.table << "." << column;
      }
    }
  }
}

// Checks by hasTable alone, so each missing table of every sequence and version is reported
// without stopping.
TEST(LayoutCatalogue, HoldsEveryTableOfTheTableSequences) {
  for (const auto& s : kSequences) {
    for (const auto& version : words(s.versions)) {
      for (const auto& table : words(s.tables)) {
        EXPECT_TRUE(catalogue().at(version).hasTable(table)) << "layout " << version << " lacks " << table;
      }
    }
  }
  // The 6.1 upgrade drops the Appendix 30B study tables of 6.0.
  for (const char* gone : {"c2i_se", "c2i_aggr", "sps_a30b_results"}) {
    EXPECT_FALSE(catalogue().at("6.1").hasTable(gone)) << gone;
  }
}

// Statements that insert by position need the exact column list. ElementsAreArray fails on a
// missing, extra or reordered column, so "grp_id diag_type diag_no attch_no change_ts" must be the
// whole of diag_grp in layout 7.
TEST(LayoutCatalogue, KeepsTheColumnOrderOfPositionalStatements) {
  struct Order {
    const char* version;
    const char* table;
    const char* columns;
  };
  const Order orders[] = {
      // insert into diag_grp select grp_id, 'SA' as diag_type, ..., NULL as change_ts
      {"7", "diag_grp", "grp_id diag_type diag_no attch_no change_ts"},
      {"7", "diag_e_as_stn", "grp_id seq_e_as diag_type diag_no attch_no change_ts"},
      // insert into upd_hist values (...)
      {"6.0", "upd_hist", "d_update oper_id pc_id prog_mne upd_db upd_src f_success comments"},
      {"7", "upd_hist", "d_update oper_id pc_id prog_mne upd_db upd_src f_success comments"},
      // insert into ntc_upd values (id)
      {"7", "ntc_upd", "ntc_id"},
      // cmr_syst is filled by position from the Resolution 49 tables
      {"6.0", "cmr_syst",
       "ntc_id seq_no ntwk_name lsp_name vehicle d_exe d_deliv_fr d_deliv_to facility ctry long_deg long_ew "
       "long_min long_sec lat_deg lat_ns lat_min lat_sec mfct_name nbr_sat d_exe_m d_deliv_fr_m d_deliv_to_m "
       "long_dec lat_dec"},
  };
  for (const auto& o : orders) {
    const kl::Table* table = catalogue().at(o.version).table(o.table);
    ASSERT_NE(table, nullptr) << o.table;
    EXPECT_THAT(table->columnNames(), ElementsAreArray(words(o.columns))) << o.version << " " << o.table;
  }
  // The associated earth stations are read by position up to f_cmp_rec (35).
  const kl::Table* eas = catalogue().at("4").table("e_as_stn");
  ASSERT_NE(eas, nullptr);
  // The guard keeps index 34 below within the vector; indexes count from 0, so f_cmp_rec at 34 is
  // the 35th column, and coefa and phi1 are the 21st and 25th.
  ASSERT_GE(eas->columns.size(), 35u);
  EXPECT_EQ(eas->columns[20].name, "coefa");
  EXPECT_EQ(eas->columns[24].name, "phi1");
  EXPECT_EQ(eas->columns[34].name, "f_cmp_rec");
}

// For each keyed table of every layout, the first index must be the unique index named after the
// table plus "_PrimaryKey", over the key columns in key order, and every key column must be NOT
// NULL. A table whose key is empty is skipped and may have no index.
TEST(LayoutCatalogue, KeysAreNotNullWithAUniquePrimaryKeyIndexAndJoinColumnsAreIndexed) {
  for (const auto& layout : catalogue().layouts()) {
    for (const auto& table : layout.tables()) {
      if (table.key.empty()) continue;
      ASSERT_FALSE(table.indexes.empty()) << table.name;
      EXPECT_EQ(table.indexes.front().name, table.name + "_PrimaryKey");
      EXPECT_TRUE(table.indexes.front().unique);
      EXPECT_EQ(table.indexes.front().columns, table.key);
      // column(k) is dereferenced unchecked, which holds because the parser refuses a key column
      // the table does not declare.
      for (const auto& k : table.key) EXPECT_TRUE(table.column(k)->notNull) << table.name << "." << k;
      // Every notice or group identifier leads some index of its table.
      for (const char* join : {"ntc_id", "grp_id"}) {
        // Only tables holding the join column are checked; any index whose first column it is will
        // do, while a later position in a compound index does not count.
        if (!table.hasColumn(join)) continue;
        bool indexed = false;
        for (const auto& ix : table.indexes) indexed = indexed || ix.columns.front() == join;
        EXPECT_TRUE(indexed) << "layout " << layout.version() << ": " << table.name << "." << join;
      }
    }
  }
}

// Version "6" names layout 6.1, while 6.0 stays reachable by its full name. Layout 5 maps to an
// empty container file name, and an unknown version throws invalid_argument.
TEST(LayoutCatalogue, VersionNumbersAndContainerNames) {
  EXPECT_EQ(catalogue().at("6").version(), "6.1");
  EXPECT_EQ(catalogue().at("6.0").versionNumber(), 6);
  EXPECT_EQ(catalogue().at("6.0").subVersion(), 0);
  EXPECT_EQ(catalogue().at("6.1").subVersion(), 1);
  EXPECT_EQ(catalogue().at("7").versionNumber(), 7);
  EXPECT_EQ(kl::containerFileName("4"), "zor4_v4.mdb");
  EXPECT_EQ(kl::containerFileName("6"), "ap4_v6.mdb");
  EXPECT_EQ(kl::containerFileName("7"), "ap4_v7.mdb");
  EXPECT_EQ(kl::containerFileName("5"), "");
  EXPECT_THROW(catalogue().at("8"), std::invalid_argument);
  // The history keeps real paths: a file name of a deep folder fits.
  EXPECT_GE(catalogue().at("7").table("upd_hist")->column("upd_db")->width, 255);
}

// Layout 2 is built from layout 1 by the lines of source b, and layout 1 must stay as it was.
TEST(LayoutCatalogue, ALayoutIsThePreviousOnePlusItsDifferences) {
  const auto c = kl::Catalogue::parse({{"a",
                                        "layout 1\n"
                                        "table t key id\n"
                                        "  id INTEGER(11)\n"
                                        "  name VARCHAR(8)\n"
                                        "  gone DOUBLE(22,2)\n"
                                        "table u key -\n"
                                        "  x SMALLINT(2)\n"},
                                       {"b",
                                        "layout 2 from 1\n"
                                        "add t code VARCHAR(2) after id\n"
                                        "add t extra TIMESTAMP\n"
                                        "drop t gone\n"
                                        "drop-table u\n"
                                        "table v key a,b\n"
                                        "  a INTEGER\n"
                                        "  b VARCHAR(3) NOT NULL\n"
                                        "  index b\n"}});
  // Layouts are looked up by the number on their layout line, not by the source names a and b.
  const kl::Layout& one = c.at("1");
  const kl::Layout& two = c.at("2");
  EXPECT_THAT(one.table("t")->columnNames(), ElementsAreArray({"id", "name", "gone"}));
  // "add t code ... after id" puts code right behind id, add without after appends extra, and drop
  // removes gone, so id, name, gone becomes id, code, name, extra.
  EXPECT_THAT(two.table("t")->columnNames(), ElementsAreArray({"id", "code", "name", "extra"}));
  EXPECT_TRUE(one.hasTable("u"));
  EXPECT_FALSE(two.hasTable("u"));
  // Table u was declared with "key -", that is no key, and so has no index at all.
  EXPECT_TRUE(one.table("u")->indexes.empty());
  const kl::Table* v = two.table("v");
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->column("b")->width, 3);
  // Key a,b gives index 0, the primary key; the "index b" line adds index 1, named v_b after table
  // and column and not unique.
  ASSERT_EQ(v->indexes.size(), 2u);
  EXPECT_EQ(v->indexes[1].name, "v_b");
  EXPECT_FALSE(v->indexes[1].unique);
  const kl::Column* code = two.table("t")->column("code");
  EXPECT_EQ(code->type, kl::SqlType::VarChar);
  // declaredType writes the type back as declared, with its width in brackets, or bare when none
  // was given.
  EXPECT_EQ(code->declaredType(), "VARCHAR(2)");
  EXPECT_EQ(two.table("t")->column("extra")->declaredType(), "TIMESTAMP");
}

// Every text must be refused with a runtime_error whose message names the source, "layout
// x.layout", and the mistake, mostly with its line. The mistakes are a missing layout line, an
// unknown type, a key column never declared, dropping a key column, a base layout not yet read,
// adding to a missing table or after a missing column, a column given twice, and an unknown line.
TEST(LayoutCatalogue, ReportsMistakesWithSourceAndLine) {
  struct Bad {
    const char* text;
    const char* message;
  };
  const Bad bad[] = {
      {"table t key id\n  id INTEGER\n", "line 1: no layout line"},
      {"layout 1\ntable t key id\n  id NUMBER(3)\n", "line 3: unknown type NUMBER(3)"},
      {"layout 1\ntable t key id\n  name VARCHAR(3)\n", "key column id missing in t"},
      {"layout 1\ntable t key id\n  id INTEGER\ndrop t id\n", "line 4: column id is part of the key of t"},
      {"layout 2 from 1\n", "line 1: layout 1 is not known yet"},
      {"layout 1\nadd t c INTEGER\n", "line 2: no table t in layout 1"},
      {"layout 1\ntable t key id\n  id INTEGER\nadd t c INTEGER after nothing\n", "no column nothing in t"},
      {"layout 1\ntable t key id\n  id INTEGER\n  id SMALLINT\n", "line 4: column id given twice"},
      {"layout 1\nrename t u\n", "line 2: unknown line: rename"},
  };
  for (const auto& b : bad) {
    try {
      kl::Catalogue::parse({{"x.layout", b.text}});
      // An accepted text is recorded as a failure, and the loop goes on with the next one.
      ADD_FAILURE() << "accepted: " << b.text;
    } catch (const std::runtime_error& e) {
      EXPECT_THAT(e.what(), HasSubstr("layout x.layout")) << b.text;
      EXPECT_THAT(e.what(), HasSubstr(b.message)) << b.text;
    }
  }
}

}  // namespace
