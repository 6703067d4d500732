// Propagation of the data that the older layouts kept elsewhere: orbital
// planes, group publications, beam translations, Resolution 49 commercial
// systems and their group links.

#include <algorithm>
#include <vector>

#include "common/prompt.h"
#include "transfer_v6/krv_v6_database_pair.h"
#include "v6_internal.h"

namespace kx {

using Report = v6::StepSql::Report;

namespace {

// The source tables of the Resolution 49 commercial systems, with the
// columns the cmr_syst rows take from them (beside the number of the
// Resolution 49 notice that links them to the notice, and the sequence that
// orders them).
struct Rs49Source {
  // The name of the table in the source database.
  const char* table;
  // Lower-case column names, compared with the source columns after these are trimmed and lowered.
  std::vector<std::string> taken;
};

// Each list must match the columns the cmr_syst insert takes from that table. Any other column is
// reported as not carried.
const Rs49Source kRs49Sources[] = {
    {"ntwk_syst", {"rs49ntc_id", "ntwk_name"}},
    {"provider",
     {"rs49ntc_id", "seq_no", "lsp_name", "vehicle", "d_exe", "d_deliv_fr", "d_deliv_to", "facility", "ctry",
      "long_deg", "long_ew", "long_min", "long_sec", "lat_deg", "lat_ns", "lat_min", "lat_sec", "long_dec",
      "lat_dec"}},
    {"manufact", {"rs49ntc_id", "seq_no", "mfct_name", "nbr_sat", "d_exe", "d_deliv_fr", "d_deliv_to"}},
};

}  // namespace

// Non-geostationary data of the run's notices is copied into tempnongeo. Orbit rows that exist are
// updated from it, missing ones are inserted, and the copy is dropped.
bool KRVv6DatabasePair::Propagate2Orbit(const std::string& /*status*/) {
  v6::StepSql sql = stepSql("Propagate2Orbit Error");
  // Comes before the select-into that creates tempnongeo.
  sql.dropLeftOver("tempnongeo");
  const std::string copy = "select * into tempnongeo from non_geo in '" + sourceFileLiteral() + "' " +
                           restriction("where (ntc_id in " + runNotices() + ") ") + "order by ntc_id";
  // Boxed only, with no log line. Without the copy nothing else can run.
  if (!sql.run(copy, "Cannot execute non_geo copy.  SQL= ", "", Report::BoxOnly)) return false;
  // Updates only notices that already have an orbit row. The result is not checked.
  sql.run(
      "update orbit o, tempnongeo n  set "
      "o.inclin_ang=n.inclin_ang,o.prd_ddd=n.prd_ddd,o.prd_hh=n.prd_hh,o.prd_mm=n.prd_mm,o.apog=n.apog,o."
      "apog_"
      "exp=n.apog_exp,o.perig=n.perig,o.perig_exp=n.perig_exp,o.op_ht=n.op_ht,o.op_ht_exp=n.op_ht_exp,o.f_"
      "stn_"
      "keep=n.f_stn_keep,o.rpt_prd_dd=n.rpt_prd_dd,o.rpt_prd_hh=n.rpt_prd_hh,o.rpt_prd_mm=n.rpt_prd_mm,o."
      "precession=n.precession,o.f_precess=n.f_precess where o.ntc_id=n.ntc_id",
      "Cannot execute orbit update from non_geo copy.  SQL= ",
      "Propagate2Orbit Error: Cannot execute orbit update from non_geo copy.");
  // Notices without an orbit row get one, always with orb_id 1 and nbr_sat as nbr_sat_pl. The
  // notices updated above are skipped. The step's result starts from this statement.
  bool result = sql.run(
      "insert into orbit(ntc_id, orb_id, nbr_sat_pl, inclin_ang, prd_ddd, prd_hh, prd_mm, apog, apog_exp, "
      "perig, "
      "perig_exp, op_ht, op_ht_exp, f_stn_keep, rpt_prd_dd, rpt_prd_hh, rpt_prd_mm, precession, f_precess) "
      "select "
      "ntc_id, 1, nbr_sat, inclin_ang, prd_ddd, prd_hh, prd_mm, apog, apog_exp, perig, perig_exp, op_ht, "
      "op_ht_exp, "
      "f_stn_keep, rpt_prd_dd, rpt_prd_hh, rpt_prd_mm, precession, f_precess from tempnongeo where ntc_id "
      "not in "
      "(select distinct ntc_id from orbit order by ntc_id)",
      "Cannot execute orbit insert from non_geo copy.  SQL= ",
      "Propagate2Orbit Error: Cannot execute orbit insert from non_geo copy.");
  // A failed drop fails the step but keeps the orbit changes.
  if (!sql.run("drop table tempnongeo", "Cannot drop non_geo copy.  SQL= ", "", Report::BoxOnly))
    result = false;
  return result;
}

// One row per group of the source gpub_ssn is made, holding its highest seq_no. Groups with no
// gpub_ssn row are left out by the join. New publication rows are numbered after that highest
// value.
bool KRVv6DatabasePair::Propagate2GPub(const std::string& /*status*/) {
  v6::StepSql sql = stepSql("Propagate2GPub Error");
  sql.dropLeftOver("tempgrp");
  const std::string copy =
      "select g.grp_id, pux_no, pux_part, 0 as seq_23, pux_no_1a, 0 as seq_1a, Max(p.seq_no) as seq_max into "
      "tempgrp from grp g, gpub_ssn p in '" +
      sourceFileLiteral() + "' where g.grp_id = p.grp_id " +
      restriction("and (g.grp_id in " + runGroups() + ") ") +
      "group by g.grp_id, pux_no, pux_part, pux_no_1a order by g.grp_id";
  if (!sql.run(copy, "Cannot execute grp/gpub copy.  SQL= ",
               "Propagate2GPub Error: Cannot execute grp/gpub copy.", Report::BoxLogAndError))
    return false;
  // Must run before the parts 2/3 pass, so the 1A publication gets the lower number. For example,
  // seq_max 3 with pux_no_1a 7 gives seq_1a 4 and seq_max 4.
  if (!sql.run("update tempgrp  set seq_1a = seq_max + 1, seq_max = seq_max + 1 where (pux_no_1a > 0)",
               "Cannot set sequence for part 1A.  SQL= ",
               "Propagate2GPub Error: Cannot set sequence for part 1A."))
    return false;
  // Continuing that example, pux_part '2' with pux_no 5 gives seq_23 5 and seq_max 5. Parts other
  // than '2', '3' or null keep seq_23 0 and get no row.
  if (!sql.run("update tempgrp  set seq_23 = seq_max + 1, seq_max = seq_max + 1 where (pux_part='2' or "
               "pux_part='3' or pux_part is null) and (pux_no > 0)",
               "Cannot set sequence for parts 2 & 3.  SQL= ",
               "Propagate2GPub Error: Cannot set sequence for parts 2 & 3."))
    return false;
  // Continuing the example, this inserts (seq 4, 'QOLT1', pub 7).
  if (!sql.run("insert into gpub(grp_id, seq_no, pub_ref, pub_no, ssn_type) select grp_id, seq_1a, 'QOLT1', "
               "pux_no_1a, 'B' from tempgrp where (seq_1a > 0)",
               "Cannot execute gpub insert for pux 1A pubs.  SQL= ",
               "Propagate2GPub Error: Cannot execute gpub insert for pux 1A pubs."))
    return false;
  // 'QOLT' joined with the part, so the example gives (seq 5, 'QOLT2', pub 5). The result is not
  // checked.
  sql.run(
      "insert into gpub(grp_id, seq_no, pub_ref, pub_no, ssn_type) select grp_id, seq_23, 'QOLT'+pux_part, "
      "pux_no, 'B' from tempgrp where (seq_23 > 0) and (pux_part is not null)",
      "Cannot execute gpub insert for pux 2/3 pubs.  SQL= ",
      "Propagate2GPub Error: Cannot execute gpub insert for pux 2/3 pubs.");
  // A null part gets the plain reference 'QOLT'. The step's result starts here.
  bool result = sql.run(
      "insert into gpub(grp_id, seq_no, pub_ref, pub_no, ssn_type) select grp_id, seq_23, 'QOLT', pux_no, "
      "'B' from "
      "tempgrp where (seq_23 > 0) and (pux_part is null)",
      "Cannot execute gpub insert for SS pubs.  SQL= ",
      "Propagate2GPub Error: Cannot execute gpub insert for SS pubs.");
  if (!sql.run("drop table tempgrp", "Cannot drop grp/gpub copy.  SQL= ", "", Report::BoxOnly))
    result = false;
  return result;
}

bool KRVv6DatabasePair::Propagate2BeamTR(const std::string& /*status*/) {
  // The source's beam_tr comes into the target here, row for row.
  noteCarried("beam_tr");
  // The work table is cleared first, then filled from the source, restricted to the run's groups,
  // with pattern_id seeded 0.
  v6::StepSql sql = stepSql("Propagate2BeamTR Error");
  sql.dropLeftOver("tempbeamTr");
  const std::string copy = "select *, 0 AS pattern_id into tempbeamTr from beam_tr in '" +
                           sourceFileLiteral() + "' " + restriction("where (grp_id in " + runGroups() + ") ");
  if (!sql.run(copy,
               "Cannot execute beam_tr copy.  SQL= ", "Propagate2BeamTR Error: Cannot execute beam_tr copy"))
    return false;
  // The pattern number is taken from a station of the same group whose ant_type entry has the
  // row's pattern name. A row with no such station keeps 0 and is inserted with it.
  sql.run(
      "update tempbeamTr t, e_as_stn e, ant_type a  set t.pattern_id = e.pattern_id where (t.grp_id=e.grp_id "
      "and e.pattern_id=a.pattern_id and t.ant_type=a.pattern)",
      "Cannot execute temp update from ant_type table.  SQL= ",
      "Propagate2BeamTR Error: Cannot execute temp update from ant_type table");
  // The listed columns are the only ones carried, so the copied ant_type and any other source
  // column stay out of beam_tr.
  bool result = sql.run(
      "insert into beam_tr (ant_diam, pattern_id, design_emi, grp_id, pbeam_name, beam_name, emi_rcp, "
      "ntc_id) "
      "select ant_diam, pattern_id, design_emi, grp_id, pbeam_name, beam_name, emi_rcp, ntc_id from "
      "tempbeamTr",
      "Cannot execute beam_tr update from beam copy.  SQL= ",
      "Propagate2BeamTR Error: Cannot execute beam_tr update from beam copy.");
  if (!sql.run("drop table tempbeamTr", "Cannot drop beam_tr copy.  SQL= ", "", Report::BoxOnly))
    result = false;
  return result;
}

// Builds one cmr_syst row per notice listed in ntc_upd that has a Resolution 49 notice, taking the
// first joined row of each table. Every such row gets seq_no 1. A notice missing rows in
// ntwk_syst, provider or manufact gets no row. Groups of those notices then get page_no 1.
bool KRVv6DatabasePair::PropagateRS49Data() {
  const std::string insert =
      "INSERT INTO cmr_syst SELECT FIRST(c.ntc_id) AS ntc_id, 1 AS seq_no, FIRST(n.ntwk_name) AS ntwk_name, "
      "FIRST( "
      "p.lsp_name) AS lsp_name, FIRST(p.vehicle) AS vehicle, FIRST(p.d_exe) AS d_exe, FIRST(p.d_deliv_fr) AS "
      "d_deliv_fr, FIRST(p.d_deliv_to) AS d_deliv_to, FIRST(p.facility) AS facility, FIRST(p.ctry) AS ctry, "
      "FIRST(p.long_deg) AS long_deg, FIRST(p.long_ew) AS long_ew, FIRST(p.long_min) AS long_min, "
      "FIRST(p.long_sec) AS long_sec, FIRST(p.lat_deg) AS lat_deg, FIRST(p.lat_ns) AS lat_ns, "
      "FIRST(p.lat_min) AS "
      "lat_min, FIRST(p.lat_sec) AS lat_sec, FIRST(m.mfct_name) AS mfct_name, FIRST(m.nbr_sat) AS nbr_sat, "
      "FIRST(m.d_exe) AS d_exe_m, FIRST(m.d_deliv_fr) AS d_deliv_fr_m, FIRST(m.d_deliv_to) AS d_deliv_to_m, "
      "FIRST(p.long_dec) AS long_dec, FIRST(p.lat_dec) as lat_dec FROM com_el AS c, ntwk_syst AS n, provider "
      "AS p, "
      "manufact AS m IN '" +
      sourceFileLiteral() +
      "' WHERE c.ntc_id IN (SELECT ntc_id FROM ntc_upd) and c.rs49ntc_id is not null and n.rs49ntc_id = "
      "c.rs49ntc_id and m.rs49ntc_id = c.rs49ntc_id and p.rs49ntc_id = c.rs49ntc_id GROUP BY c.ntc_id ORDER "
      "BY "
      "c.ntc_id";
  // In debug mode the statement is logged and shown before it runs.
  if (debugTurnedOn()) {
    debugLine(insert);
    kx::infoBox("Anything wrong with this?", insert);
  }
  // A failed statement: the user may end the whole processing.
  auto failed = [this](sql::Statement& st, const std::string& statement, const std::string& title) {
    // Taken before drop, while the statement still holds its error.
    const sql::ErrorInfo error = st.status();
    st.drop();
    // S0002 is the ODBC state for a missing table. It is passed over silently unless the user is
    // to be asked about missing tables.
    if (error.sqlState == "S0002" && !lAskAboutMissingTable) return false;
    // Outside interactive mode there is no message and no question.
    if (!InteractiveMode()) return false;
    showErrorMsg(error, statement);
    if (kx::yesNoBox(title, "A problem has occurred while attempting to execute:\n" + statement +
                                "\n\nDo you wish to terminate the processing?") == kAnswerYes)
      raiseBreak();
    return false;
  };
  {
    sql::Statement st(*oTargetConn, insert);
    if (!st.execute()) {
      // The failure is recorded before the prompt, so it is kept even when processing ends.
      addFailedTable("=> cmr_syst: generation failed;");
      return failed(st, insert, "SQL Execution Error on Insert");
    }
    st.commit();
  }
  // Comes after the commit, so its counts see the new cmr_syst rows.
  noteRs49SourcesBuiltIn();
  // The value 1 equals the seq_no every cmr_syst row got. PropagateCmrGrpLnk joins on exactly that
  // pair.
  std::string link = "update grp set page_no = 1 where ntc_id in (select distinct ntc_id from cmr_syst)";
  link += restriction(" and ntc_id in " + runNotices());
  sql::Statement st(*oTargetConn, link);
  if (!st.execute()) return failed(st, link, "SQL Execution Error on grp table update");
  st.commit();
  return true;
}

// Counts the distinct Resolution 49 notices behind the run's cmr_syst rows. For each source table
// it then records how many rows went in, which columns were dropped, and how many rows were left
// out. For example, provider with 10 rows and 4 notices records "4 rows went into cmr_syst" and 6
// left out.
void KRVv6DatabasePair::noteRs49SourcesBuiltIn() {
  // Each notice's cmr_syst row takes the first joined row of each table for
  // its Resolution 49 notice: one row of each per Resolution 49 notice that
  // went in. The other rows are not carried.
  std::int64_t notices = 0;
  {
    sql::Select used(*oTargetConn,
                     "select count(*) from (select distinct c.rs49ntc_id from com_el as c in '" +
                         sourceFileLiteral() +
                         "' where c.rs49ntc_id is not null and c.ntc_id in (select ntc_id from "
                         "cmr_syst) and c.ntc_id in " +
                         runNotices() + ")");
    // Without the number the tables are named as not carried, whole.
    if (!used.execute() || !used.fetch()) return;
    notices = used.field(1).asInteger();
  }
  for (const Rs49Source& from : kRs49Sources) {
    sql::Select rows(*oTargetConn,
                     std::string("select count(*) from ") + from.table + " in '" + sourceFileLiteral() + "'");
    // A table whose count cannot be read is skipped.
    if (!rows.execute() || !rows.fetch()) continue;
    const std::int64_t held = rows.field(1).asInteger();
    rows.close();
    // An empty table, or a run with no notice, records nothing.
    if (held == 0 || notices == 0) continue;
    std::string left;
    try {
      // A table whose columns cannot be listed is skipped.
      for (const sql::ColumnInfo& column : oSourceConn->columns(from.table)) {
        const std::string name = v6::lower(v6::trim(column.name));
        if (std::find(from.taken.begin(), from.taken.end(), name) == from.taken.end())
          left += (left.empty() ? "" : ", ") + name;
      }
    } catch (const std::exception&) {
      continue;
    }
    std::string wentIn = std::string(from.table) + ": " + std::to_string(notices) +
                         (notices == 1 ? " row" : " rows") + " went into cmr_syst";
    if (!left.empty()) wentIn += ", without their " + left;
    // The third value is the number of rows not carried: the held rows minus one per notice.
    noteBuiltInto(from.table, wentIn, held - notices);
  }
}

// Links each group to the cmr_syst row of its notice whose seq_no equals the group's page_no. It
// therefore finds only groups that PropagateRS49Data gave page_no 1, and depends on that step
// having run first.
bool KRVv6DatabasePair::PropagateCmrGrpLnk() {
  v6::StepSql sql = stepSql("PropagateCmrGrpLnk Error");
  std::string insert =
      "insert into cmr_grp_lnk(ntc_id, seq_cmr, grp_id) select g.ntc_id, g.page_no, g.grp_id from grp g, "
      "cmr_syst c where g.ntc_id=c.ntc_id and g.page_no=c.seq_no";
  insert += restriction(" and g.ntc_id in " + runNotices());
  // Restriction may limit it to the run's notices. The result is the insert's success.
  return sql.run(insert, "Cannot execute cmr_grp_lnk propogation.  SQL= ",
                 "PropagateCmrGrpLnk Error: Cannot execute cmr_grp_lnk propogation.");
}

}  // namespace kx
