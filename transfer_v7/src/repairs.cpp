// Repairs of the transfer core, used by the version-6 engine while a
// version-4 or version-5 database is brought to version 6: first
// publications of groups, satellite-system provision sets, the report of
// unconverted antenna types and the Resolution 49 receipt dates.

#include <utility>
#include <vector>

#include "common/prompt.h"
#include "pair_internal.h"
#include "step_sql.h"
#include "transfer_v7/krv_database_pair.h"

namespace kx {

using Report = v7::StepSql::Report;

bool KRVDatabasePair::ResetPux1AValues(const std::string& /*status*/) {
  v7::StepSql sql = stepSql("ResetPux1AValues Error");
  // The source's groups of this run only: a group of the target that the run
  // did not bring keeps its publication values.
  const std::string ofThisRun = thisRunOnly() ? " and grp_id in " + runGroups() : std::string();
  sql.dropLeftOver("tempgrp");
  if (!sql.run(std::string("select grp_id, pux_no_1a, d_pux_1a ") + "into tempgrp from grp in '" +
                   sourceFileLiteral() + "' where pux_no_1a > 0 and ((pux_no=0) or (pux_no is NULL))" +
                   ofThisRun + " order by grp_id",
               "Cannot execute grp:pux 1a copy.  SQL= ",
               "ResetPux1AValues Error: Cannot execute grp(pux1A) copy.", Report::BoxLogAndError))
    return false;
  if (!sql.run(std::string("update grp g, tempgrp t ") +
                   "set g.pux_no = t.pux_no_1a, g.d_pux = t.d_pux_1a, g.pux_part = '1' " +
                   "where g.grp_id = t.grp_id",
               "Cannot update grp from tempgrp.  SQL= ",
               "ResetPux1AValues Error: Cannot update grp from tempgrp.", Report::BoxLogAndError))
    return false;
  return sql.run("drop table tempgrp", "Cannot drop grp-pub copy.  SQL= ", "", Report::BoxOnly);
}

KRVDatabasePair& KRVDatabasePair::DoSatSysProvns() {
  // Its deletions are committed as they run.
  m_rowsMayBeDeleted = true;
  const std::string table = "sat_sys_provn";
  const std::string list = lLookForDeletes ? "del" : "upd";
  std::vector<std::pair<std::string, std::string>> sets;
  {
    sql::Select sel(*oTargetConn,
                    "select distinct s.plan_id, s.ntwk_pack from " + table + " s, notice n in '" +
                        sourceFileLiteral() +
                        "' where (s.plan_id = n.plan_id)  and  (s.ntwk_pack = n.ntwk_pack) and " +
                        "(n.ntc_id in (select ntc_id from ntc_" + list + "))");
    if (sel.execute()) {
      while (sel.fetch()) sets.emplace_back(v7::trim(sel.field(1).asText()), v7::trim(sel.field(2).asText()));
    }
    sel.close();
  }
  if (sets.empty()) {
    if (oXferWindow) oXferWindow->RecordTableCount(table, 0);
    return *this;
  }
  // The plan and package values come from the data: each quote in them is
  // doubled, so a value stays one literal whatever it holds.
  auto where = [](const std::pair<std::string, std::string>& set) {
    return " where plan_id='" + v7::jetQuoted(set.first) + "' and ntwk_pack='" + v7::jetQuoted(set.second) +
           "'";
  };
  for (const auto& set : sets) v7::execute(*oTargetConn, "delete * from " + table + where(set));
  for (const auto& set : sets)
    v7::execute(*oTargetConn, "insert into " + table + " select * from " + table + " in'" +
                                  sourceFileLiteral() + "'" + where(set));
  std::int64_t total = 0;
  for (const auto& set : sets) {
    const std::string count = "select count(*) from " + table + where(set);
    sql::Select sel(*oTargetConn, count);
    if (sel.execute()) {
      if (sel.fetch()) total += sel.field(1).asInteger();
    } else {
      showErrorMsg(sel.status(), count);
    }
    sel.close();
  }
  if (oXferWindow) oXferWindow->RecordTableCount(table, total);
  return *this;
}

bool KRVDatabasePair::CheckAntTypeProblem(const std::string& workTable, const std::string& description,
                                          const std::string& key) {
  const std::string lowerKey = v7::lower(key);
  const std::string order = lowerKey == "ntc_id" ? "ntc_id, emi_rcp, beam_name" : lowerKey;
  // Every row left without a number of the reference list, whatever its
  // work column holds (null, 0 or the value that seeded it).
  const std::string unconverted =
      " where (pattern_id is null or pattern_id not in (select pattern_id from ant_type))";
  const std::string select = "select * from " + workTable + unconverted + " order by " + order;
  sql::Select sel(*oTargetConn, select);
  if (!sel.execute()) {
    // Without the work table nothing can be said about the conversion: no
    // success line, and the caller keeps what is left.
    kx::infoBox("CheckAntTypeProblem Error", "Cannot execute temp access.  SQL= " + select);
    sel.close();
    return false;
  }
  if (!sel.fetch()) {
    sel.close();
    log(description + " antenna-type conversions were successful.");
    return true;
  }
  const std::string heading = "*** Unable to convert the following antenna types for " + description + ":";
  log(heading);
  std::string boxText = heading;
  const bool byNotice = lowerKey.rfind("ntc", 0) == 0;
  const char* keys[3] = {"ntc_id", "emi_rcp", "beam_name"};
  if (!byNotice) {
    keys[0] = "grp_id";
    keys[1] = "seq_no";
    keys[2] = "stn_name";
  }
  std::string previous = "XXX";
  int rows = 0;
  do {
    ++rows;
    std::string antType = sel.field("ant_type").asText();
    antType.resize(12, ' ');
    std::string line = "   - " + antType + "(";
    for (int i = 0; i < 3; ++i) line += (i ? ", " : "") + sel.field(keys[i]).asText();
    line += ")";
    log(line);
    if (line == previous) {
      log("Possible runaway loop on previous entry!");
      break;
    }
    previous = line;
    if (rows <= 10) boxText += "\n" + line;
  } while (sel.fetch());
  sel.close();
  std::int64_t total = rows;
  {
    sql::Select count(*oTargetConn, "select count(*) from " + workTable + unconverted);
    if (count.execute() && count.fetch()) total = count.field(1).asInteger();
    count.close();
  }
  log("*** " + std::to_string(total) + " " + description + " keep no pattern id; they stay listed in " +
          workTable + ".",
      true);
  if (rows > 10) boxText += "\n... etc.";
  if (oXferWindow && oXferWindow->lNormalPause()) {
    boxText += "\n\nPlease check conversion log after completion.";
    kx::infoBox("FYI: Antenna Conversion Problem", boxText);
  }
  return false;
}

v7::StepSql KRVDatabasePair::stepSql(const std::string& title) {
  return v7::StepSql(
      *oTargetConn, oXferWindow, title,
      [this](const sql::ErrorInfo& error, const std::string& statement) { showErrorMsg(error, statement); },
      &m_stepFailure);
}

KRVDatabasePair& KRVDatabasePair::RS49Adjustment2Notices() {
  v7::StepSql sql = stepSql("RS49Adjustment2Notices Error");
  // The dates of this run's notices only: the target's other notices keep
  // theirs.
  const std::string ofThisRun = thisRunOnly() ? "and c.ntc_id in " + runNotices() + " " : std::string();
  sql.dropLeftOver("convert_d_rcv");
  const bool done =
      sql.run(
          std::string("select ntc_id, d_rs49rcv into convert_d_rcv from ntwk_syst n, com_el c ") + "in '" +
              sourceFileLiteral() + "' where n.rs49ntc_id = c.rs49ntc_id " + ofThisRun + "order by ntc_id",
          "Cannot execute d_rcv copy.  SQL= ", "RS49Adjustment2Notices Error: Cannot execute d_rcv copy.") &&
      sql.run(std::string("update com_el c,convert_d_rcv t ") +
                  "set c.d_rcv = t.d_rs49rcv where c.ntc_id=t.ntc_id",
              "Cannot update d_rcv in com_el.  SQL= ",
              "RS49Adjustment2Notices Error: Cannot update d_rcv in com_el.") &&
      sql.run(std::string("update notice n, convert_d_rcv t ") +
                  "set n.d_rcv = t.d_rs49rcv where n.ntc_id=t.ntc_id",
              "Cannot update d_rcv in notice.  SQL= ",
              "RS49Adjustment2Notices Error: Cannot update d_rcv in notice.") &&
      sql.run("drop table convert_d_rcv", "Cannot drop convert_d_rcv copy.  SQL= ", "", Report::BoxOnly);
  (void)done;
  return *this;
}

}  // namespace kx
