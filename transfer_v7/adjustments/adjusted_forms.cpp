/*
 * Builds SQL text for the adjusted copies: quoting helpers, per-group counts of fdg_ref's Q, G and
 * J rows with their Q and G dates, the fdg_ref rows the date adjustment keeps with seq_no
 * renumbered, and the gpub rows of QOLT pairs. Each function only returns a statement string, and
 * the schemas it is given choose which database the statement reads.
 */
#include "adjusted_forms.h"

namespace kx::adjust::forms {

namespace {

std::string quoted(const std::string& name) { return "\"" + name + "\""; }

}  // namespace

std::string table(const std::string& schema, const std::string& name) {
  return quoted(schema) + "." + quoted(name);
}

std::string is(const std::string& column, const std::string& literal) {
  return column + " = '" + literal + "' COLLATE NOCASE";
}

std::string datesPerGroup(const std::string& sourceSchema) {
  const std::string isQ = is("d_type", "Q"), isG = is("d_type", "G"), isJ = is("d_type", "J");
  // Each comparison yields 0 or 1, so sum counts the group's rows of that type, and max over the
  // CASE takes the largest date of that type, or NULL when the group has none.
  return "SELECT grp_id, sum(" + isQ + "), max(CASE WHEN " + isQ + " THEN d_fdg_rev END), sum(" + isG +
         "), max(CASE WHEN " + isG + " THEN d_fdg_rev END), sum(" + isJ + ") FROM " +
         table(sourceSchema, "fdg_ref") + " WHERE d_type COLLATE NOCASE IN ('Q', 'G', 'J') GROUP BY grp_id";
}

std::string keptDateRows(const std::string& sourceSchema, const std::string& groupsSchema,
                         const std::vector<std::string>& columns) {
  // A row stays unless a delete's condition holds for it (not where it is
  // unknown).
  const std::string kept = "(" + is("s.\"d_type\"", "G") + " OR " + is("s.\"d_type\"", "Q") +
                           ") IS NOT 1 AND (" + is("s.\"d_type\"", "J") +
                           " AND s.\"grp_id\" IN (SELECT \"grp_id\" FROM " + table(groupsSchema, "grp") +
                           " WHERE \"ntc_id\" IN (SELECT \"ntc_id\" FROM " + table(groupsSchema, "notice") +
                           " WHERE " + is("\"ntf_rsn\"", "N") + "))) IS NOT 1";
  std::string selected;
  for (const std::string& column : columns)
    selected += (selected.empty() ? "" : ", ") +
                (column == "seq_no"
                     ? std::string("CASE WHEN k.\"seq_no\" > k.kx_pos THEN k.kx_pos ELSE k.\"seq_no\" END")
                     : "k." + quoted(column));
  // WHERE drops rows before row_number counts, so positions run 1, 2, 3 over each group's kept
  // rows in seq_no order; a seq_no above its position is lowered to it, e.g. kept seq_no 2, 5, 9
  // become 1, 2, 3.
  return "SELECT " + selected +
         " FROM (SELECT s.*, row_number() OVER (PARTITION BY s.\"grp_id\" ORDER BY s.\"seq_no\") AS kx_pos "
         "FROM " +
         table(sourceSchema, "fdg_ref") + " AS s WHERE " + kept + ") AS k";
}

std::string qoltRows(const std::string& sourceSchema, const std::string& nextOpen,
                     const std::string& nextClose) {
  const std::string source = table(sourceSchema, "gpub");
  const std::string pairs = "SELECT p.rowid AS p_row, n.rowid AS n_row, n.\"pub_no\" AS n_pub FROM " +
                            source + " AS p JOIN " + source +
                            " AS n ON n.\"grp_id\" = p.\"grp_id\" AND n.\"seq_no\" = " + nextOpen +
                            "p.\"seq_no\"" + nextClose + " WHERE " + is("n.\"pub_ref\"", "QOLT") + " AND " +
                            is("p.\"ssn_type\"", "B") + " AND " + is("n.\"ssn_type\"", "B");
  // With nextOpen "(" and nextClose " + 1)", n is the row whose seq_no is p's plus one. Each pair
  // gives p a first row carrying n's pub_no and gives n a second row; max per rowid merges a row
  // that is n of one pair and p of another into first 1, second 1.
  return "WITH pairs AS MATERIALIZED (" + pairs +
         ") SELECT s_row, max(n_pub), max(first), max(second) FROM (SELECT p_row AS s_row, n_pub, 1 AS "
         "first, 0 "
         "AS second FROM pairs UNION ALL SELECT n_row, NULL, 0, 1 FROM pairs) GROUP BY s_row";
}

}  // namespace kx::adjust::forms
