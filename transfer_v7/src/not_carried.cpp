// What a run leaves behind: the columns and tables of the source's layout
// that the source lacks (nothing of them can arrive), and the source tables
// holding rows that no step of the run carried into the target. The table
// sequences leave some tables out on purpose; the run names each of them,
// with its rows, at its end.

#include <algorithm>
#include <cctype>

#include "layout/catalogue.h"
#include "pair_internal.h"
#include "platform/sql/odbc.h"
#include "transfer_v7/krv_database_pair.h"

namespace kx {

namespace {

// Tables a run keeps for itself rather than carries: the version table it
// stamps, the history it writes a row of its own into, the key and deletion
// lists, the reference lists the target takes from its container or the
// reference database, and the work tables an earlier step left in its target
// (the antenna-pattern copies of the rows it could not match).
constexpr const char* kNotCarriedByDesign[] = {
    "krv_ooak", "upd_hist", "ntc_upd",       "grp_upd",       "ntc_del",        "grp_del",
    "ant_type", "satsys",   "sat_sys_provn", "convert_e_ant", "convert_s_beam", "convert_e_as_stn",
};

// The keys that collided in a failed table copy, kept as duplicates_<table>.
constexpr const char* kCollidedKeysPrefix = "duplicates_";

bool keptByDesign(const std::string& lowerName) {
  return lowerName.rfind(kCollidedKeysPrefix, 0) == 0 ||
         std::find(std::begin(kNotCarriedByDesign), std::end(kNotCarriedByDesign), lowerName) !=
             std::end(kNotCarriedByDesign);
}

bool plainName(const std::string& name) {
  return !name.empty() &&
         std::all_of(name.begin(), name.end(), [](unsigned char c) { return std::isalnum(c) || c == '_'; });
}

}  // namespace

void KRVDatabasePair::noteCarried(const std::string& sourceTable) {
  m_carried.insert(v7::lower(sourceTable));
}

std::string KRVDatabasePair::notCarriedLine(const std::string& table, std::int64_t rows) {
  return table + ": " + std::to_string(rows) + (rows == 1 ? " row" : " rows") +
         " not carried by this conversion";
}

void KRVDatabasePair::noteBypassed(const std::vector<std::string>& stepTables) {
  for (const std::string& table : stepTables) {
    const std::string name = v7::lower(table);
    if (m_carried.count(name) == 0) m_bypassed.insert(name);
  }
}

std::vector<std::string> KRVDatabasePair::absentLayoutColumns() {
  std::vector<std::string> lines;
  const layout::Layout* laid =
      layout::Catalogue::builtIn().forVersion(nSourceVersion, subVersion(*oSourceConn));
  if (laid == nullptr) return lines;
  std::vector<sql::TableInfo> tables;
  try {
    tables = oSourceConn->tables("%", "TABLE");
  } catch (const std::exception& e) {
    lines.push_back("the source's tables cannot be listed to tell which columns of layout " +
                    laid->version() + " it lacks (" + e.what() + ")");
    return lines;
  }
  const std::string ofLayout = " of layout " + laid->version() + " is missing from the source";
  for (const layout::Table& table : laid->tables()) {
    if (table.optional || keptByDesign(v7::lower(table.name))) continue;
    const auto found = std::find_if(tables.begin(), tables.end(), [&](const sql::TableInfo& info) {
      return v7::lower(info.name) == v7::lower(table.name);
    });
    if (found == tables.end()) {
      lines.push_back("table " + table.name + ofLayout + ": nothing of it was carried");
      continue;
    }
    std::vector<std::string> held;
    try {
      for (const sql::ColumnInfo& column : oSourceConn->columns(found->name)) held.push_back(column.name);
    } catch (const std::exception& e) {
      lines.push_back("the columns of the source's table " + found->name + " cannot be listed (" + e.what() +
                      ")");
      continue;
    }
    for (const std::string& column : table.columnsMissingFrom(held))
      lines.push_back("column " + table.name + "." + column + ofLayout + ": none of its values was carried");
  }
  return lines;
}

void KRVDatabasePair::noteSourceColumns(const std::string& sourceTable,
                                        const std::vector<sql::ColumnInfo>& sourceColumns,
                                        const std::vector<sql::ColumnInfo>& targetColumns) {
  auto& taken = m_sourceColumnsTaken[v7::lower(sourceTable)];
  for (const auto& s : sourceColumns) {
    const std::string name = v7::trim(s.name);
    const bool shared =
        std::any_of(targetColumns.begin(), targetColumns.end(),
                    [&](const sql::ColumnInfo& t) { return v7::lower(v7::trim(t.name)) == v7::lower(name); });
    taken[name] = taken[name] || shared;
  }
}

std::vector<std::string> KRVDatabasePair::extraSourceColumns() {
  std::vector<std::string> lines;
  const layout::Catalogue& catalogue = layout::Catalogue::builtIn();
  // Without its layout no column of the source tells itself apart as extra.
  const layout::Layout* sourceLayout = catalogue.forVersion(nSourceVersion, subVersion(*oSourceConn));
  if (sourceLayout == nullptr) return lines;
  const layout::Layout* targetLayout =
      oTargetConn != nullptr ? catalogue.forVersion(nTargetVersion, subVersion(*oTargetConn)) : nullptr;
  const std::string ofTheSource = " of the source is not part of layout " +
                                  (targetLayout ? targetLayout->version() : std::to_string(nTargetVersion)) +
                                  ": ";
  for (const auto& [table, columns] : m_sourceColumnsTaken) {
    const layout::Table* laid = sourceLayout->table(table);
    for (const auto& [column, taken] : columns) {
      // A column of the source's own layout that a step does not take is
      // left out by the step's design (or taken by a rule of its own).
      if (taken || (laid != nullptr &&
                    std::any_of(laid->columns.begin(), laid->columns.end(), [&](const layout::Column& c) {
                      return v7::lower(c.name) == v7::lower(column);
                    })))
        continue;
      const std::string quotedTable = plainName(table) ? table : "[" + table + "]";
      const std::string quotedColumn = plainName(column) ? column : "[" + column + "]";
      std::string line = "column " + table + "." + column + ofTheSource;
      sql::Select count(*oSourceConn, "select count(" + quotedColumn + ") from " + quotedTable);
      if (!count.execute() || !count.fetch()) {
        line += "its values cannot be counted (" + count.status().message + ")";
      } else if (const std::int64_t rows = count.field(1).asInteger(); rows == 0) {
        line += "it holds no value";
      } else {
        line += "its values in " + std::to_string(rows) + (rows == 1 ? " row were" : " rows were") +
                " not carried";
      }
      count.close();
      lines.push_back(line);
    }
  }
  return lines;
}

void KRVDatabasePair::noteRowsLeftBehind(const std::string& table, const std::string& key) {
  if (lWholeTables || lIngres || lRowByRow || lAttachedSource) return;
  // The table's own key is no notice: the run's notices name rows by ntc_id
  // that the key's selection may not bring. Counted where the copy read
  // them; the names are the engine's own.
  const std::string query = "select count(*) from " + table + " in '" + sourceFileLiteral() +
                            "' where ntc_id in (select * from ntc_upd) and (" + key + " is null or " + key +
                            " not in (select " + key + " from " + table + " where " + key + " is not null))";
  sql::Select count(*oTargetConn, query);
  if (!count.execute() || !count.fetch()) {
    m_leftBehind.push_back(table + ": the rows of the selected notices left behind cannot be counted (" +
                           count.status().message + ")");
  } else if (const std::int64_t rows = count.field(1).asInteger(); rows > 0) {
    m_leftBehind.push_back(table + ": " + std::to_string(rows) + (rows == 1 ? " row" : " rows") +
                           " of the selected notices not carried by this conversion");
  }
  count.close();
}

void KRVDatabasePair::noteBuiltInto(const std::string& sourceTable, const std::string& wentIn,
                                    std::int64_t rowsLeftOut) {
  noteCarried(sourceTable);
  m_leftBehind.push_back(wentIn);
  if (rowsLeftOut > 0) m_leftBehind.push_back(notCarriedLine(sourceTable, rowsLeftOut));
}

void KRVDatabasePair::reportNotCarried() {
  m_notCarried.clear();
  // A purge carries nothing by design.
  if (nActivity == 3 || oSourceConn == nullptr || !oSourceConn->isConnected()) return;
  m_notCarried = absentLayoutColumns();
  for (std::string& line : extraSourceColumns()) m_notCarried.push_back(std::move(line));
  std::vector<sql::TableInfo> tables;
  try {
    tables = oSourceConn->tables("%", "TABLE");
  } catch (const std::exception& e) {
    m_notCarried.push_back("the source's tables cannot be listed to tell what this run did not carry (" +
                           std::string(e.what()) + ")");
  }
  std::sort(tables.begin(), tables.end(), [](const sql::TableInfo& a, const sql::TableInfo& b) {
    return v7::lower(a.name) < v7::lower(b.name);
  });
  for (const sql::TableInfo& info : tables) {
    const std::string name = v7::lower(info.name);
    if (m_carried.count(name) != 0) continue;
    if (keptByDesign(name)) continue;
    const std::string quoted = plainName(info.name) ? info.name : "[" + info.name + "]";
    sql::Select count(*oSourceConn, v7::kCountRows + quoted);
    if (!count.execute() || !count.fetch()) {
      m_notCarried.push_back(info.name + ": not carried by this conversion; its rows cannot be counted (" +
                             count.status().message + ")");
    } else if (const std::int64_t rows = count.field(1).asInteger(); rows > 0) {
      // A table of the run's sequence after its break is no part of what
      // the step leaves out.
      m_notCarried.push_back(m_bypassed.count(name) != 0
                                 ? info.name + ": " + std::to_string(rows) + (rows == 1 ? " row" : " rows") +
                                       " bypassed: the run ended before it came to this table"
                                 : notCarriedLine(info.name, rows));
    }
    count.close();
  }
  m_notCarried.insert(m_notCarried.end(), m_leftBehind.begin(), m_leftBehind.end());
  for (const std::string& line : m_notCarried) log(line);
  if (!m_notCarried.empty()) log(" ");
}

}  // namespace kx
