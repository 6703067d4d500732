// Antenna-type conversion: the earth antennas, space beams and associated
// earth stations of a converted version-4 database get the number of their
// entry in the reference pattern list ant_type, through a work table each.

#include "transfer_v6/krv_v6_database_pair.h"
#include "v6_internal.h"

namespace kx {

namespace {

using Report = v6::StepSql::Report;

// Null-safe comparisons of a work-table column with a reference column, as
// the lookups write them.
std::string sameOrBothNull(const std::string& left, const std::string& right) {
  // In SQL a plain "=" is not true when both sides are null, so two nulls are made to count as
  // equal here. For example, ("t.coefa", "a.i_coefa") gives "(t.coefa = a.i_coefa or ( t.coefa is
  // null and  a.i_coefa is null))".
  return "(" + left + " = " + right + " or ( " + left + " is null and  " + right + " is null))";
}

// Each column adds " and (t.<c> = <ref>.<prefix><c> or both null)", so the result is always
// preceded by an existing condition. For example, ref "a", prefix "i_" and {"coefa", "coefb"} give
// " and (t.coefa = a.i_coefa ...) and (t.coefb = a.i_coefb ...)". An empty list gives an empty
// string.
std::string coefficientMatch(const std::string& ref, const std::string& prefix,
                             std::initializer_list<const char*> columns) {
  std::string out;
  for (const char* c : columns)
    out += " and " + sameOrBothNull(std::string("t.") + c, ref + "." + prefix + c);
  return out;
}

// A work-table row whose pattern number is an entry of the reference list.
// Only such a number is written back.
constexpr const char* kFoundPattern = "t.pattern_id in (select pattern_id from ant_type)";

// The work columns of the beams and stations are seeded from a source column
// that may hold anything, even the number of a reference entry: they are
// emptied before the lookups, so that a number there is one a lookup found,
// and a row no lookup found is listed as unconverted and written back to
// nobody.
std::string seedCleared(const std::string& workTable) {
  return "update " + workTable + " set pattern_id = null";
}

// The clean-up of a work table that keeps its unconverted rows.
std::string convertedRowsDelete(const std::string& workTable) {
  // Only rows whose pattern number is an ant_type entry are deleted. Rows still null or holding an
  // unknown number stay in the work table.
  return "delete * from " + workTable + " where (pattern_id in (select pattern_id from ant_type))";
}

}  // namespace

// The source's earth antennas, joined with com_el for the notice type, are copied into
// convert_e_ant with pattern_id seeded to 0. They are normalised, then rewritten through
// ant_convert, then looked up in ant_type. Each row found gets its pattern number written back to
// e_ant. The work table is then dropped, or kept with only its unconverted rows.
bool KRVv6DatabasePair::Propagate2EAnt(const std::string& /*status*/) {
  v6::StepSql sql = stepSql("Propagate2EAnt Error");
  const std::string copy =
      "select e.ntc_id, emi_rcp, beam_name, ant_type, coefa, coefb, coefc, coefd, phi1, ntc_type as "
      "f_ant_type, "
      "0 AS pattern_id into convert_e_ant from e_ant e, com_el c IN '" +
      sourceFileLiteral() +
      "' where  e.ntc_id=c.ntc_id and ((ant_type is not null) or (coefa is not null)) " +
      restriction("and (e.ntc_id in " + runNotices() + ") ") + "order by e.ntc_id, emi_rcp, beam_name";
  // Only antennas with an ant_type or coefa are copied. Restriction may limit the copy to this
  // run's notices. On failure the step stops here.
  if (!sql.run(copy, "Cannot execute e_ant copy.  SQL= ", "Propagate2EAnt Error: Cannot execute e_ant copy."))
    return false;
  // Every type but 'R' becomes 'E'. A null ntc_type stays null because "<> 'R'" is not true for
  // null, and such a row then matches no ant_type entry.
  if (!sql.run("update convert_e_ant set f_ant_type = 'E' where (f_ant_type <> 'R')",
               "Cannot update ntc_type field.  SQL= ", "Propagate2EAnt Error: Cannot update ntc_type field."))
    return false;
  // This result is not checked, so a failure is reported and the step goes on. Rows with no
  // ant_convert match keep their copied pattern and coefficients for the next lookup.
  sql.run(
      "update convert_e_ant t, ant_convert a set t.ant_type = a.pattern, t.coefa = a.coefa, t.coefb = "
      "a.coefb, "
      "t.coefc = a.coefc, t.coefd = a.coefd, t.phi1 = a.phi1 where t.f_ant_type = a.i_ant_type and t.emi_rcp "
      "= "
      "a.i_emi_rcp and (t.ant_type = a.i_pattern or (t.ant_type is null and a.i_pattern is null))" +
          coefficientMatch("a", "i_", {"coefa", "coefb", "coefc", "coefd", "phi1"}) + " ",
      "Cannot execute temp update from ant_convert table.  SQL= ",
      "Propagate2EAnt Error: Cannot execute temp update from ant_convert table", Report::BoxErrorAndLog);
  // Only ant_type entries whose sub type is null, 'O' or 'W' are used. A failure stops the step
  // and leaves convert_e_ant in place.
  if (!sql.run(
          "update convert_e_ant t, ant_type a  set t.pattern_id = a.pattern_id where t.emi_rcp=a.emi_rcp and "
          "t.f_ant_type=a.f_ant_type and (a.f_sub_type is null or a.f_sub_type = 'O' or a.f_sub_type = 'W') "
          "and (t.ant_type = a.pattern or (t.ant_type is null and a.pattern is null))" +
              coefficientMatch("a", "", {"coefa", "coefb", "coefc", "coefd", "phi1"}) + " ",
          "Cannot execute temp update from ant_type table.  SQL= ",
          "Propagate2EAnt Error: Cannot execute temp update from ant_type table."))
    return false;
  // Called before the write-back. Its result decides below between dropping the work table and
  // deleting only its converted rows.
  const bool allConverted = CheckAntTypeProblem("convert_e_ant", "Earth Beams", "ntc_id");
  // A row keeps its seeded 0 when no entry was found, and "> 0" keeps such rows from overwriting
  // e_ant. The step's result starts from this statement.
  bool result = sql.run(
      "update e_ant b, convert_e_ant t  set b.pattern_id = t.pattern_id where (b.ntc_id=t.ntc_id and "
      "b.emi_rcp=t.emi_rcp and b.beam_name=t.beam_name and t.pattern_id > 0)",
      "Cannot execute e_ant update from antenna copy.  SQL= ",
      "Propagate2EAnt Error: Cannot execute e_ant update from antenna copy.");
  // The clean-up is reported with a box only. A failure makes the step fail but does not undo the
  // write-back.
  if (!sql.run(allConverted ? "drop table convert_e_ant" : convertedRowsDelete("convert_e_ant"),
               "Cannot drop/update e_ant copy.  SQL= ", "", Report::BoxOnly))
    result = false;
  return result;
}

// Like the earth antennas, but pattern_id is seeded from diag_tcmd and then cleared. The sub type
// is rebuilt from the notice reason and the pattern name. From seedCleared onward, a failed
// statement is reported but does not stop the step.
bool KRVv6DatabasePair::Propagate2SBeam(const std::string& /*status*/) {
  v6::StepSql sql = stepSql("Propagate2SBeam Error");
  // The code is spliced as a literal; a quote in it stays inside the literal.
  const std::string fss = v7::jetQuoted(settingText("Queries", "FSSCode", "F"));
  const std::string copy =
      "select ntc_id, emi_rcp, beam_name, f_cmp_str as f_sub_type, ant_type, coefa, coefb, diag_tcmd AS "
      "pattern_id "
      "into convert_s_beam from s_beam in '" +
      sourceFileLiteral() + "' where (ant_type is not null or coefa is not null) " +
      restriction("and (ntc_id in " + runNotices() + ") ") + "order by ntc_id, emi_rcp, beam_name";
  // Only beams with an ant_type or coefa are copied. Restriction may limit them to this run's
  // notices.
  if (!sql.run(copy,
               "Cannot execute s_beam copy.  SQL= ", "Propagate2SBeam Error: Cannot execute s_beam copy"))
    return false;
  // diag_tcmd may hold any number, so it must be emptied before the lookups. If it cannot be
  // emptied the step stops, so that no stray number is written back.
  if (!sql.run(seedCleared("convert_s_beam"), "Cannot clear the pattern numbers of the s_beam copy.  SQL= ",
               "Propagate2SBeam Error: Cannot clear the pattern numbers of the s_beam copy"))
    return false;
  // The copied f_cmp_str is discarded. The sub type comes only from the three passes below, in
  // their order.
  sql.run("update convert_s_beam  set f_sub_type = null ", "Cannot execute f_sub_type initialization.  SQL= ",
          "Propagate2SBeam Error: Cannot execute f_sub_type initialization.");
  // Sets the notice reason when it is 'B' or the FSS code. Every other row keeps a null sub type.
  sql.run(
      "update convert_s_beam t, notice n  set t.f_sub_type = n.ntf_rsn where (t.ntc_id = n.ntc_id)  and  "
      "(n.ntf_rsn ='B' or n.ntf_rsn='" +
          fss + "')",
      "Cannot execute temp update from notice table.  SQL= ",
      "Propagate2SBeam Error: Cannot execute temp update from notice table");
  // Runs after the reason pass, so a pattern name like 'CB_%' overrides 'B' or the FSS code with
  // 'C'.
  sql.run("update convert_s_beam  set f_sub_type = 'C' where (ant_type like 'CB_%')",
          "Cannot execute temp update for copolar beams.  SQL= ",
          "Propagate2SBeam Error: Cannot execute temp update for copolar beams");
  // Runs after the copolar pass, so a 'C' set there is kept unless the FSS code is itself 'C'. A
  // row holding the FSS code becomes 'F'.
  sql.run("update convert_s_beam  set f_sub_type = 'F' where (f_sub_type = '" + fss + "')",
          "Cannot execute temp update for FSS sub_type.  SQL= ",
          "Propagate2SBeam Error: Cannot execute temp update for FSS sub_type");
  // Uses only the space-beam conversions (i_ant_type 'S') and only the coefficients coefa and
  // coefb.
  sql.run(
      "update convert_s_beam t, ant_convert a set t.ant_type = a.pattern, t.coefa = a.coefa, t.coefb = "
      "a.coefb "
      "where a.i_ant_type='S' and t.emi_rcp = a.i_emi_rcp and (t.ant_type = a.i_pattern or (t.ant_type is "
      "null "
      "and a.i_pattern is null))" +
          coefficientMatch("a", "i_", {"coefa", "coefb"}) + " ",
      "Cannot execute temp update from ant_convert table.  SQL= ",
      "Propagate2SBeam Error: Cannot execute temp update from ant_convert table");
  // A 'B', 'C' or 'F' row matches only entries of the same sub type. A row with a null sub type
  // matches any space-beam entry with the same pattern and coefficients.
  sql.run(
      "update convert_s_beam t, ant_type a  set t.pattern_id = a.pattern_id where (a.f_ant_type='S' and "
      "t.emi_rcp=a.emi_rcp) and ((t.f_sub_type = 'B' and a.f_sub_type = 'B') or (t.f_sub_type = 'C' and "
      "a.f_sub_type = 'C') or (t.f_sub_type = 'F' and a.f_sub_type = 'F') or (t.f_sub_type is null)) and "
      "(t.ant_type = a.pattern or (t.ant_type is null and a.pattern is null))" +
          coefficientMatch("a", "", {"coefa", "coefb"}) + " ",
      "Cannot execute temp update from ant_type table.  SQL= ",
      "Propagate2SBeam Error: Cannot execute temp update from ant_type table");
  const bool allConverted = CheckAntTypeProblem("convert_s_beam", "Vivuv Beams", "ntc_id");
  // kFoundPattern lets only numbers found in ant_type through. A beam with no match keeps its
  // existing pattern_id.
  sql.run(
      "update s_beam b, convert_s_beam t  set b.pattern_id = t.pattern_id where (b.ntc_id=t.ntc_id and "
      "b.emi_rcp=t.emi_rcp and b.beam_name=t.beam_name and " +
          std::string(kFoundPattern) + ")",
      "Cannot execute s_beam update from beam copy.  SQL= ",
      "Propagate2SBeam Error: Cannot execute s_beam update from beam copy.");
  // Must come after the write-back, because it copies the pattern number just written into
  // pattern_id_x. It covers beams of notices whose com_el reason is 'B'. The step's result starts
  // from this statement.
  bool result = sql.run(
      "update s_beam   set pattern_id_x = pattern_id where ntc_id in (select ntc_id from com_el where "
      "ntf_rsn='B') " +
          restriction("and ntc_id in " + runNotices() + " "),
      "Cannot execute s_beam update for cross-polar patterns.  SQL= ",
      "Propagate2SBeam Error: Cannot execute s_beam update for cross-polar patterns.");
  if (!sql.run(allConverted ? "drop table convert_s_beam" : convertedRowsDelete("convert_s_beam"),
               "Cannot drop/update s_beam copy.  SQL= ", "", Report::BoxOnly))
    result = false;
  return result;
}

// Associated earth stations are copied with emi_rcp taken from the source grp, pattern_id seeded
// from gain_lobe and the sub type from act_code. Both the seed and the sub type are cleared and
// rebuilt. The lookup runs in two passes, and found numbers are written back to e_as_stn.
bool KRVv6DatabasePair::Propagate2EAsStn(const std::string& /*status*/) {
  v6::StepSql sql = stepSql("Propagate2EAsStn Error");
  const std::string copy =
      "select e.grp_id, e.seq_no, g.emi_rcp, e.ant_type, e.coefa, e.coefb, e.coefc, e.coefd, e.phi1, "
      "e.gain_lobe "
      "as pattern_id, e.stn_type, e.act_code as f_sub_type, e.stn_name into convert_e_as_stn from e_as_stn "
      "e, grp "
      "g in '" +
      sourceFileLiteral() +
      "' where e.grp_id=g.grp_id and ((e.ant_type is not null) or (e.coefa is not null)) " +
      restriction("and (g.grp_id in " + runGroups() + ") ") + "order by e.grp_id, e.seq_no";
  // Only stations with an ant_type or coefa are copied. Restriction may limit them to this run's
  // groups.
  if (!sql.run(copy, "Cannot execute e_as_stn copy.  SQL= ",
               "Propagate2EAsStn Error: Cannot execute e_as_stn copy."))
    return false;
  // gain_lobe is no pattern number, so the seed is emptied, and a failure stops the step.
  if (!sql.run(seedCleared("convert_e_as_stn"),
               "Cannot clear the pattern numbers of the e_as_stn copy.  SQL= ",
               "Propagate2EAsStn Error: Cannot clear the pattern numbers of the e_as_stn copy."))
    return false;
  sql.run("update convert_e_as_stn set f_sub_type = null ",
          "Cannot execute temp update to clear flag.  SQL= ",
          "Propagate2EAsStn Error: Cannot execute temp update to clear flag");
  const std::string bss = v7::jetQuoted(settingText("Queries", "BSSCode", "B"));
  // A station of a group whose notice reason equals the BSS code gets 'B'.
  sql.run(
      "update convert_e_as_stn t, grp g, notice n set t.f_sub_type = 'B' where (t.grp_id = g.grp_id) and "
      "(g.ntc_id = n.ntc_id) and (n.ntf_rsn = '" +
          bss + "') ",
      "Cannot execute temp update for AP30/30A.  SQL= ",
      "Propagate2EAsStn Error: Cannot execute temp update for AP30/30A");
  // Unlike the space-beam step, the FSS code is compared here in upper case.
  const std::string fssCode = v6::upper(settingText("Queries", "FSSCode", "F"));
  // True when the code is "F", "P" or "FP", that is a non-empty part of "FP". In those cases
  // nothing is added to the 'F'/'P' test. For example, "X" adds "or (n.ntf_rsn = 'X') ", while "F"
  // adds nothing.
  const bool fixedPlanCode = !fssCode.empty() && std::string("FP").find(fssCode) != std::string::npos;
  const std::string extra =
      fixedPlanCode ? std::string() : "or (n.ntf_rsn = '" + v7::jetQuoted(fssCode) + "') ";
  // Runs after the 'B' pass, so a station that both passes select ends with 'F'.
  sql.run(
      "update convert_e_as_stn t, grp g, notice n set t.f_sub_type = 'F' where (t.grp_id = g.grp_id) and "
      "(g.ntc_id = n.ntc_id) and ((n.ntf_rsn = 'F') or (n.ntf_rsn = 'P') " +
          extra + ")",
      "Cannot execute temp update for AP30B.  SQL= ",
      "Propagate2EAsStn Error: Cannot execute temp update for AP30B");
  // Uses only the earth conversions (i_ant_type 'E'), with all five coefficients.
  sql.run(
      "update convert_e_as_stn t, ant_convert a set t.ant_type = a.pattern, t.coefa = a.coefa, t.coefb = "
      "a.coefb, t.coefc = a.coefc, t.coefd = a.coefd, t.phi1 = a.phi1 where a.i_ant_type='E' and t.emi_rcp = "
      "a.i_emi_rcp and (t.ant_type = a.i_pattern or (t.ant_type is null and a.i_pattern is null))" +
          coefficientMatch("a", "i_", {"coefa", "coefb", "coefc", "coefd", "phi1"}) + " ",
      "Cannot execute temp update from ant_convert table.  SQL= ",
      "Propagate2EAsStn Error: Cannot execute temp update from ant_convert table");
  // The same pattern and coefficient test serves both ant_type passes.
  const std::string patternMatch = "(t.ant_type = a.pattern or (t.ant_type is null and a.pattern is null))" +
                                   coefficientMatch("a", "", {"coefa", "coefb", "coefc", "coefd", "phi1"}) +
                                   " ";
  // The first pass uses entries with a null sub type. A failure stops the step.
  if (!sql.run(
          "update convert_e_as_stn t, ant_type a set t.pattern_id = a.pattern_id where t.emi_rcp=a.emi_rcp "
          "and a.f_ant_type='E' and (a.f_sub_type is null) and " +
              patternMatch,
          "Cannot execute temp 1st pass update from ant_type table.  SQL= ",
          "Propagate2EAsStn Error: Cannot execute temp update 1st pass from ant_type table."))
    return false;
  // Runs second, so a match here overwrites the first pass. For example, a 'B' station matching
  // both a null-sub-type entry and a 'B' entry ends with the 'B' entry. A station with a null sub
  // type can only match 'O' or 'W' entries here.
  if (!sql.run(
          "update convert_e_as_stn t, ant_type a set t.pattern_id = a.pattern_id where t.emi_rcp=a.emi_rcp "
          "and a.f_ant_type='E' and (t.f_sub_type = a.f_sub_type or a.f_sub_type = 'O' or a.f_sub_type = "
          "'W') "
          "and " +
              patternMatch,
          "Cannot execute temp 2nd pass update from ant_type table.  SQL= ",
          "Propagate2EAsStn Error: Cannot execute temp 2nd pass update from ant_type table."))
    return false;
  // Grouped by grp_id. Its result chooses between dropping the work table and trimming it at the
  // end.
  const bool allConverted = CheckAntTypeProblem("convert_e_as_stn", "Associated Earth Stns", "grp_id");
  // Only found numbers are written, so a station with no match keeps its existing pattern_id.
  sql.run(
      "update e_as_stn b, convert_e_as_stn t  set b.pattern_id = t.pattern_id where (b.grp_id=t.grp_id and "
      "b.seq_no=t.seq_no and " +
          std::string(kFoundPattern) + ")",
      "Cannot execute e_as_stn update from station copy.  SQL= ",
      "Propagate2EAsStn Error: Cannot execute e_as_stn update from station copy.");
  // Must follow the write-back, because it copies the new pattern_id into pattern_id_x for the
  // stations marked 'B'. The step's result starts from this statement.
  bool result = sql.run(
      "update e_as_stn e, convert_e_as_stn t  set e.pattern_id_x = e.pattern_id where (e.grp_id = t.grp_id) "
      "and "
      "(e.seq_no=t.seq_no) and (t.f_sub_type = 'B') ",
      "Cannot execute e_as_stn update for cross-polar patterns.  SQL= ",
      "Propagate2EAsStn Error: Cannot execute e_as_stn update for cross-polar patterns.");
  // A failed clean-up is boxed only and fails the step.
  if (!sql.run(allConverted ? "drop table convert_e_as_stn" : convertedRowsDelete("convert_e_as_stn"),
               "Cannot drop/update e_as_stn copy.  SQL= ", "", Report::BoxOnly))
    result = false;
  return result;
}

}  // namespace kx
