#include "adjusted_copies.h"

#include <algorithm>
#include <utility>

#include "adjusted_forms.h"
#include "adjustment_steps.h"
#include "platform/sql/odbc.h"
#include "renumbering.h"

namespace kx::adjust {

namespace {

// The names below are this file's own identifiers and the column names of
// the catalogue, never text from outside; they are quoted all the same.
std::string quoted(const std::string& name) { return "\"" + name + "\""; }

bool has(const std::vector<std::string>& columns, const std::string& name) {
  return std::find(columns.begin(), columns.end(), name) != columns.end();
}

std::string nameList(const std::vector<std::string>& names) {
  std::string out;
  for (const std::string& name : names) out += (out.empty() ? "'" : ", '") + name + "'";
  return out;
}

bool countIs(sql::Connection& target, const std::string& query, std::int64_t expected) {
  const auto value = target.nativeInteger(query);
  return value && *value == expected;
}

// Each named column is in both tables, declared alike: the source's values
// then compare and convert in the target as they do in the source.
bool declaredAlike(sql::Connection& target, const std::string& sourceSchema, const std::string& sourceTable,
                   const std::string& table, const std::vector<std::string>& names) {
  return countIs(target,
                 "SELECT count(*) FROM pragma_table_info('" + table +
                     "', 'main') AS t JOIN pragma_table_info('" + sourceTable + "', '" + sourceSchema +
                     "') AS s ON s.name = t.name COLLATE NOCASE AND s.type = t.type COLLATE NOCASE WHERE "
                     "lower(t.name) IN (" +
                     nameList(names) + ")",
                 static_cast<std::int64_t>(names.size()));
}

// Each named column is in the target table and takes NULL where an insert
// leaves it out.
bool withoutDefaults(sql::Connection& target, const std::string& table,
                     const std::vector<std::string>& names) {
  return countIs(target,
                 "SELECT count(*) FROM pragma_table_info('" + table + "', 'main') WHERE lower(name) IN (" +
                     nameList(names) + ") AND dflt_value IS NULL",
                 static_cast<std::int64_t>(names.size()));
}

// The source's table and its indexes are declared as the target's, to the
// letter.
bool sameDeclaration(sql::Connection& target, const std::string& sourceSchema, const std::string& table) {
  const std::string objects = " WHERE tbl_name = '" + table + "' AND type IN ('table', 'index')";
  const auto inTarget = target.nativeInteger("SELECT count(*) FROM main.sqlite_master" + objects);
  return inTarget && *inTarget > 0 &&
         countIs(target, "SELECT count(*) FROM " + quoted(sourceSchema) + ".sqlite_master" + objects,
                 *inTarget) &&
         countIs(target,
                 "SELECT count(*) FROM main.sqlite_master AS t JOIN " + quoted(sourceSchema) +
                     ".sqlite_master AS s ON s.type = t.type AND s.name = t.name AND s.sql = t.sql WHERE "
                     "t.tbl_name = '" +
                     table + "' AND t.type IN ('table', 'index')",
                 *inTarget);
}

bool withoutTriggers(sql::Connection& target, const std::string& table) {
  return countIs(target,
                 "SELECT count(*) FROM main.sqlite_master WHERE type = 'trigger' AND tbl_name = '" + table +
                     "' COLLATE NOCASE",
                 0);
}

// An insert of the columns both tables have, each from the source row s
// unless computed, followed by the target's columns the source lacks.
struct ColumnsOfInsert {
  std::string inserted;
  std::string selected;

  void add(const std::string& column, const std::string& value) {
    inserted += (inserted.empty() ? "" : ", ") + quoted(column);
    selected += (selected.empty() ? "" : ", ") + value;
  }
};

using forms::is;

constexpr const char* kDatesTable = "temp.kx_copy_dates";
constexpr const char* kPairsTable = "temp.kx_qolt_rows";

}  // namespace

void AdjustedCopies::prepareAhead(const std::string& sourceFile) { m_ahead.start(sourceFile); }

std::string AdjustedCopies::aheadSchema(sql::Connection& target, const std::string& part) {
  if (m_ahead.file().empty() || m_ahead.parts().count(part) == 0) return {};
  return target.readingSchema(m_ahead.file().string()).value_or("");
}

bool AdjustedCopies::prepareDates(sql::Connection& target, const std::string& sourceSchema) {
  m_datesPrepared = target.executeNative(std::string("DROP TABLE IF EXISTS ") + kDatesTable) &&
                    target.executeNative(
                        "CREATE TEMP TABLE kx_copy_dates (grp_id INTEGER PRIMARY KEY, q_rows, q_date, "
                        "g_rows, g_date, j_rows)") &&
                    target.executeNative(std::string("INSERT INTO ") + kDatesTable + " " +
                                         forms::datesPerGroup(sourceSchema));
  if (!m_datesPrepared) target.executeNative(std::string("DROP TABLE IF EXISTS ") + kDatesTable);
  return m_datesPrepared;
}

// The source's publication rows a QOLT pair touches, by row: the first of a
// pair takes the number of the second, the second goes. The pairs are
// found through the source's key, one row per number of a group.
bool AdjustedCopies::preparePairs(sql::Connection& target, const std::string& sourceSchema) {
  const bool prepared =
      target.executeNative(std::string("DROP TABLE IF EXISTS ") + kPairsTable) &&
      target.executeNative(
          "CREATE TEMP TABLE kx_qolt_rows (s_row INTEGER PRIMARY KEY, n_pub, first, second)") &&
      target.executeNative(std::string("INSERT INTO ") + kPairsTable + " " +
                           forms::qoltRows(sourceSchema, "jet_add(", ", 1)"));
  if (!prepared) target.executeNative(std::string("DROP TABLE IF EXISTS ") + kPairsTable);
  return prepared;
}

void AdjustedCopies::finish(sql::Connection& target) {
  if (!m_ahead.file().empty()) target.releaseFile(m_ahead.file().string());
  m_ahead.discard();
  m_settledLastRun.clear();
  for (const auto& [table, copy] : m_copies)
    if (copy.adjusted && copy.settled) m_settledLastRun.push_back(table);
  m_copies.clear();
  m_datesPrepared = false;
  target.executeNative(std::string("DROP TABLE IF EXISTS ") + kDatesTable);
  target.executeNative(std::string("DROP TABLE IF EXISTS ") + kPairsTable);
}

std::optional<std::vector<std::string>> AdjustedCopies::insertFor(
    sql::Connection& target, const std::string& sourceSchema, const std::string& sourceTable,
    const std::string& table, const std::vector<std::string>& columns, const std::string& referenceSchema) {
  if (sourceTable != table || !withoutTriggers(target, table)) return std::nullopt;
  std::optional<std::string> insert;
  if (table == "notice") insert = noticeInsert(target, sourceSchema, columns);
  if (table == "grp") insert = groupInsert(target, sourceSchema, columns);
  if (table == "fdg_ref") insert = dateRowsInsert(target, sourceSchema, columns);
  if (table == "gpub") return publicationsInsert(target, sourceSchema, columns, referenceSchema);
  if (!insert) return std::nullopt;
  return std::vector<std::string>{*insert};
}

// The three combined provision codes split into provision and description;
// the notices whose f_rs46 is "Y" described "9.11A" (the source's notice
// rows are the copied ones, one per ntc_id as the target's key wants).
std::optional<std::string> AdjustedCopies::noticeInsert(sql::Connection& target,
                                                        const std::string& sourceSchema,
                                                        const std::vector<std::string>& columns) {
  if (!has(columns, "ntc_id") || !has(columns, "prov") || !has(columns, "f_rs46") ||
      !declaredAlike(target, sourceSchema, "notice", "notice", {"ntc_id", "prov", "f_rs46"}))
    return std::nullopt;
  const bool descriptionCopied = has(columns, "prov_desc");
  if (!descriptionCopied && !withoutDefaults(target, "notice", {"prov_desc"})) return std::nullopt;

  const std::string prov = "s.\"prov\"";
  const std::string res553 = is(prov, "9.6-RES553"), band = is(prov, "9.6-21.4-22G"),
                    res553b = is(prov, "11.2-RES553");
  const std::string provision = "CASE WHEN " + res553b + " THEN '11.2' WHEN " + res553 + " OR " + band +
                                " THEN '9.6' ELSE " + prov + " END";
  const std::string description = "CASE WHEN " + is("s.\"f_rs46\"", "Y") + " THEN '9.11A' WHEN " + band +
                                  " THEN '21.4-22G' WHEN " + res553 + " OR " + res553b +
                                  " THEN 'RS553' ELSE " +
                                  (descriptionCopied ? std::string("s.\"prov_desc\"") : "NULL") + " END";
  ColumnsOfInsert insert;
  for (const std::string& column : columns)
    insert.add(column, column == "prov"        ? provision
                       : column == "prov_desc" ? description
                                               : "s." + quoted(column));
  if (!descriptionCopied) insert.add("prov_desc", description);
  return "INSERT INTO main.\"notice\" (" + insert.inserted + ") SELECT " + insert.selected + " FROM " +
         quoted(sourceSchema) + ".\"notice\" AS s";
}

// The dates of the group's Q and G rows and the J flag, from the source's
// fdg_ref rows of the group: the rows its copy brings later. A group with two
// Q or two G rows leaves it to the adjustment, which keeps whichever it
// meets last.
std::optional<std::string> AdjustedCopies::groupInsert(sql::Connection& target,
                                                       const std::string& sourceSchema,
                                                       const std::vector<std::string>& columns) {
  if (!has(columns, "grp_id") || !has(columns, "ntc_id") ||
      !declaredAlike(target, sourceSchema, "grp", "grp", {"grp_id", "ntc_id"}) ||
      !declaredAlike(target, sourceSchema, "fdg_ref", "fdg_ref",
                     {"grp_id", "seq_no", "d_type", "d_fdg_rev"}) ||
      !countIs(target,
               "SELECT count(*) FROM pragma_table_info('notice', 'main') WHERE lower(name) IN ('ntc_id', "
               "'ntf_rsn')",
               2))
    return std::nullopt;
  std::vector<std::string> added;
  for (const char* column : {"d_rcv_start", "d_reg_limit", "f_biu"})
    if (!has(columns, column)) added.push_back(column);
  if (!withoutDefaults(target, "grp", added)) return std::nullopt;

  // Worked out ahead, or now on this connection (the engine may have opened
  // another since it was prepared).
  std::string dates;
  if (const std::string ahead = aheadSchema(target, "dates"); !ahead.empty()) {
    dates = forms::table(ahead, "dates");
  } else if ((m_datesPrepared &&
              countIs(target,
                      "SELECT count(*) FROM temp.sqlite_master WHERE name = 'kx_copy_dates' "
                      "AND type = 'table'",
                      1)) ||
             prepareDates(target, sourceSchema)) {
    dates = kDatesTable;
  } else {
    return std::nullopt;
  }
  if (!countIs(target, "SELECT count(*) FROM " + dates + " WHERE q_rows > 1 OR g_rows > 1", 0))
    return std::nullopt;

  const auto plain = [&](const std::string& column) {
    return has(columns, column) ? "s." + quoted(column) : std::string("NULL");
  };
  const std::string flagged =
      "d.j_rows > 0 AND EXISTS (SELECT 1 FROM main.\"notice\" AS n WHERE n.\"ntc_id\" = s.\"ntc_id\" AND " +
      is("n.\"ntf_rsn\"", "N") + ")";
  const std::map<std::string, std::string> computed = {
      {"d_rcv_start", "CASE WHEN d.q_rows > 0 THEN d.q_date ELSE " + plain("d_rcv_start") + " END"},
      {"d_reg_limit", "CASE WHEN d.g_rows > 0 THEN d.g_date ELSE " + plain("d_reg_limit") + " END"},
      {"f_biu", "CASE WHEN " + flagged + " THEN 'C' ELSE " + plain("f_biu") + " END"},
  };
  ColumnsOfInsert insert;
  for (const std::string& column : columns) {
    const auto found = computed.find(column);
    insert.add(column, found == computed.end() ? "s." + quoted(column) : found->second);
  }
  for (const std::string& column : added) insert.add(column, computed.at(column));
  return "INSERT INTO main.\"grp\" (" + insert.inserted + ") SELECT " + insert.selected + " FROM " +
         quoted(sourceSchema) + ".\"grp\" AS s LEFT JOIN " + dates + " AS d ON d.grp_id = s.\"grp_id\"";
}

// The rows the date adjustment keeps (neither Q nor G rows, nor the J rows
// of groups of notices with ntf_rsn "N", read from the target's grp and
// notice as the adjustment reads them), renumbered as its renumbering
// renumbers them. Only after a grp copy that took the dates: the rows that
// held them are not copied. The source table must be the target's to the
// letter, its key included: every row it holds then goes into the target,
// so leaving the moved rows out cannot make a copy go through that would
// have failed, and the numbers of a group differ, so that a row above its
// position moves to that position.
std::optional<std::string> AdjustedCopies::dateRowsInsert(sql::Connection& target,
                                                          const std::string& sourceSchema,
                                                          const std::vector<std::string>& columns) {
  if (!adjusted("grp") || !has(columns, "grp_id") || !has(columns, "seq_no") || !has(columns, "d_type") ||
      !sameDeclaration(target, sourceSchema, "fdg_ref") ||
      !countIs(
          target,
          "SELECT count(*) FROM main.sqlite_master WHERE tbl_name = 'fdg_ref' AND type = 'index' AND sql "
          "LIKE 'CREATE UNIQUE INDEX %(\"grp_id\", \"seq_no\")'",
          1))
    return std::nullopt;
  // The renumbering gives up after as many rows; the source holds fewer.
  const auto last =
      target.nativeInteger("SELECT ifnull(max(rowid), 0) FROM " + forms::table(sourceSchema, "fdg_ref"));
  if (!last || *last > FdgRefRenumbering::kRunawayLimit) return std::nullopt;

  // Worked out ahead from the source's grp and notice: the same as the
  // target's where this run copied both whole, from the same columns.
  const std::string ahead =
      copiedWhole("notice") && declaredAlike(target, sourceSchema, "notice", "notice", {"ntc_id", "ntf_rsn"})
          ? aheadSchema(target, "fdg_rows")
          : std::string();
  std::string inserted;
  for (const std::string& column : columns) inserted += (inserted.empty() ? "" : ", ") + quoted(column);
  if (!ahead.empty())
    return "INSERT INTO main.\"fdg_ref\" (" + inserted + ") SELECT " + inserted + " FROM " +
           forms::table(ahead, "fdg_rows");
  return "INSERT INTO main.\"fdg_ref\" (" + inserted + ") " +
         forms::keptDateRows(sourceSchema, "main", columns);
}

// The publication rows with the QOLT numbers folded as the adjustment folds
// them: a QOLT1, QOLT2 or QOLT3 row's number moves into pux_no, a plain QOLT
// row right after a row of its group, both of section type B, gives its
// number to that row and goes, and every number in pux_no takes its date from
// the reference database. The rows that go are written and deleted as the
// adjustment deletes them, so that the copy fails where the plain one fails.
std::optional<std::vector<std::string>> AdjustedCopies::publicationsInsert(
    sql::Connection& target, const std::string& sourceSchema, const std::vector<std::string>& columns,
    const std::string& referenceSchema) {
  const std::string source = quoted(sourceSchema) + ".\"gpub\"";
  if (referenceSchema.empty()) return std::nullopt;
  for (const char* column : {"grp_id", "seq_no", "pub_ref", "pub_no", "ssn_type"})
    if (!has(columns, column)) return std::nullopt;
  std::vector<std::string> added;
  for (const char* column : {"pux_no", "d_pux"})
    if (!has(columns, column)) added.push_back(column);
  // The dates are found through the reference table's key, one date per
  // number.
  if (!withoutDefaults(target, "gpub", added) ||
      !countIs(
          target,
          "SELECT count(*) FROM " + quoted(referenceSchema) +
              ".sqlite_master WHERE tbl_name = 'rf_qoltdates' AND type = 'index' AND sql LIKE 'CREATE UNIQUE "
              "INDEX %(\"qolt_no\")'",
          1) ||
      !countIs(target,
               "SELECT count(*) FROM pragma_table_info('rf_qoltdates', '" + referenceSchema +
                   "') WHERE name IN ('qolt_no', 'd_qolt')",
               2) ||
      !declaredAlike(target, sourceSchema, "gpub", "gpub",
                     {"grp_id", "seq_no", "pub_ref", "pub_no", "ssn_type"}) ||
      !countIs(
          target,
          "SELECT count(*) FROM " + quoted(sourceSchema) +
              ".sqlite_master WHERE tbl_name = 'gpub' AND type = 'index' AND sql LIKE 'CREATE UNIQUE INDEX "
              "%(\"grp_id\", \"seq_no\")'",
          1))
    return std::nullopt;
  std::string pairs = kPairsTable;
  std::string dropPairs = std::string("DROP TABLE ") + kPairsTable;
  if (const std::string ahead = aheadSchema(target, "qolt_rows"); !ahead.empty()) {
    pairs = forms::table(ahead, "qolt_rows");
    dropPairs = "SELECT 1";
  } else if (!preparePairs(target, sourceSchema)) {
    return std::nullopt;
  }

  const std::string ref = "s.\"pub_ref\"";
  const std::string numbered =
      "(" + is(ref, "QOLT1") + " OR " + is(ref, "QOLT2") + " OR " + is(ref, "QOLT3") + ")";
  const auto plain = [&](const std::string& column) {
    return has(columns, column) ? "s." + quoted(column) : std::string("NULL");
  };
  const std::string moved = "CASE WHEN x.first = 1 THEN x.n_pub WHEN " + numbered +
                            " THEN s.\"pub_no\" ELSE " + plain("pux_no") + " END";
  const std::map<std::string, std::string> computed = {
      {"pub_ref", "CASE WHEN x.second = 1 THEN 'xxx' ELSE " + ref + " END"},
      {"pub_no", "CASE WHEN " + numbered + " THEN NULL ELSE s.\"pub_no\" END"},
      {"pux_no", moved},
      {"d_pux", "CASE WHEN r.rowid IS NOT NULL THEN r.\"d_qolt\" ELSE " + plain("d_pux") + " END"},
  };
  ColumnsOfInsert insert;
  for (const std::string& column : columns) {
    const auto found = computed.find(column);
    insert.add(column, found == computed.end() ? "s." + quoted(column) : found->second);
  }
  for (const std::string& column : added) insert.add(column, computed.at(column));
  return std::vector<std::string>{"INSERT INTO main.\"gpub\" (" + insert.inserted + ") SELECT " +
                                      insert.selected + " FROM " + source + " AS s LEFT JOIN " + pairs +
                                      " AS x ON x.s_row = s.rowid LEFT JOIN " + quoted(referenceSchema) +
                                      ".\"rf_qoltdates\" AS r ON r.\"qolt_no\" = (" + moved + ")",
                                  "DELETE FROM main.\"gpub\" WHERE " + is("pub_ref", "xxx"), dropPairs};
}

void AdjustedCopies::copied(const std::string& table, bool adjusted, std::string plainDelete,
                            std::string plainInsert) {
  m_copies[table] = Copy{adjusted, false, std::move(plainDelete), std::move(plainInsert)};
}

void AdjustedCopies::notCopiedWhole(const std::string& table) { m_copies.erase(table); }

bool AdjustedCopies::adjusted(const std::string& table) const {
  const auto found = m_copies.find(table);
  return found != m_copies.end() && found->second.adjusted;
}

bool AdjustedCopies::copiedWhole(const std::string& table) const { return m_copies.count(table) > 0; }

void AdjustedCopies::settled(const std::string& table) {
  if (const auto found = m_copies.find(table); found != m_copies.end()) found->second.settled = true;
}

std::vector<std::string> AdjustedCopies::unsettled() const {
  std::vector<std::string> tables;
  for (const auto& [table, copy] : m_copies)
    if (copy.adjusted && !copy.settled) tables.push_back(table);
  return tables;
}

bool AdjustedCopies::restore(sql::Connection& target, const std::string& table, std::string* failure) {
  const auto found = m_copies.find(table);
  if (found == m_copies.end() || !found->second.adjusted) return true;
  ManualCommit manual(target);
  target.commit();
  const bool restored =
      target.execute(found->second.plainDelete) && target.execute(found->second.plainInsert);
  if (!restored || !target.commit()) {
    if (failure) *failure = target.status().describe();
    target.rollback();
    return false;
  }
  found->second.adjusted = false;
  return true;
}

std::optional<bool> takeAdjustedCopy(AdjustedCopies* copies, StepRunner& runner, const std::string& table,
                                     const Step& createView, const Step& dropView) {
  if (!copies || !copies->adjusted(table)) return std::nullopt;
  if (!silently(runner.target(), createView.sql)) {
    copies->restore(runner.target(), table);
    return std::nullopt;
  }
  copies->settled(table);
  if (!runner.run(dropView)) return false;
  runner.commit();
  return true;
}

}  // namespace kx::adjust
