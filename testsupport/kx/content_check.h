#pragma once
// Whole-run content checks: the rows of a copied table compared between the
// source and the target over every column both share, value by value and
// with each value's storage type, not only by their count. Header only: a
// test using it links SQLite itself.

#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "kx/sqlite_file.h"
#include "kx/text.h"

namespace kx::test {

// The column names of a table, lower-cased, in their order; empty without the table.
inline std::vector<std::string> tableColumns(const std::filesystem::path& database,
                                             const std::string& table) {
  std::vector<std::string> names;
  for (const auto& row : sqliteRows(database, "select name from pragma_table_info('" + table + "')"))
    names.push_back(text::lower(row));
  return names;
}

// The tables the transfer log reports as copied ("  - name : rows completed
// @..."), with the names the log cut to 12 characters completed from the
// target's tables.
inline std::vector<std::string> loggedCopiedTables(const std::filesystem::path& log,
                                                   const std::filesystem::path& target) {
  std::ifstream in(log);
  std::vector<std::string> tables;
  const auto all =
      sqliteRows(target, "select lower(name) from sqlite_master where type = 'table' order by name");
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("  - ", 0) != 0 || line.find("completed @") == std::string::npos) continue;
    std::string name = line.substr(4, line.find(':') - 4);
    name.erase(name.find_last_not_of(' ') + 1);
    name = text::lower(name);
    if (std::find(all.begin(), all.end(), name) == all.end()) {
      for (const auto& candidate : all)
        if (candidate.rfind(name, 0) == 0) name = candidate;
    }
    if (std::find(tables.begin(), tables.end(), name) == tables.end()) tables.push_back(name);
  }
  return tables;
}

// A table a run changes on purpose: its source table when the name differs,
// the columns a rule or an adjustment rewrites, and the rows (a condition on
// each side) the check leaves to the adjustment.
struct Reshaped {
  std::string table;
  std::string source;  // "" when it is the table's own name
  std::set<std::string> skip = {};
  std::string sourceWhere = {};
  std::string targetWhere = {};
  // Columns a rule moves, compared too.
  struct Moved {
    std::string to;    // in the target
    std::string from;  // in the source
  };
  std::vector<Moved> moved = {};
};

// How a table's rows differ between source and target over the columns both
// share: "" when every row, value and storage type is the same. The rows are
// compared as sorted lists, so the order in which the run wrote them does
// not matter.
inline std::string contentDifference(const std::filesystem::path& source, const std::filesystem::path& target,
                                     const Reshaped& table) {
  const std::string sourceTable = table.source.empty() ? table.table : table.source;
  const auto targetColumns = tableColumns(target, table.table);
  const auto sourceColumns = tableColumns(source, sourceTable);
  const auto in = [](const std::vector<std::string>& columns, const std::string& name) {
    return std::find(columns.begin(), columns.end(), name) != columns.end();
  };
  // A moved column is compared with its source column (when both layouts
  // have them), never with the source's column of its own name.
  std::vector<Reshaped::Moved> moved;
  for (const auto& m : table.moved)
    if (in(sourceColumns, m.from) && in(targetColumns, m.to)) moved.push_back(m);
  std::vector<std::string> shared;
  for (const auto& column : sourceColumns)
    if (!table.skip.count(column) && in(targetColumns, column) &&
        std::none_of(table.moved.begin(), table.moved.end(), [&](const auto& m) { return m.to == column; }))
      shared.push_back(column);
  if (shared.empty()) return table.table + ": no column in common with " + sourceTable;
  std::vector<Reshaped::Moved> compared;
  for (const auto& column : shared) compared.push_back({column, column});
  compared.insert(compared.end(), moved.begin(), moved.end());
  const auto field = [](const std::string& column) {
    return "typeof(\"" + column + "\") || ':' || quote(\"" + column + "\")";
  };
  std::string fromList;
  std::string toList;
  for (const auto& column : compared) {
    fromList += (fromList.empty() ? "" : " || '|' || ") + field(column.from);
    toList += (toList.empty() ? "" : " || '|' || ") + field(column.to);
  }
  const auto where = [](const std::string& condition) {
    return condition.empty() ? "" : " where " + condition;
  };
  auto from =
      sqliteRows(source, "select " + fromList + " from \"" + sourceTable + "\"" + where(table.sourceWhere));
  auto to =
      sqliteRows(target, "select " + toList + " from \"" + table.table + "\"" + where(table.targetWhere));
  std::sort(from.begin(), from.end());
  std::sort(to.begin(), to.end());
  if (from == to) return {};
  std::ostringstream out;
  out << table.table << ": " << from.size() << " source rows, " << to.size() << " target rows over (";
  for (std::size_t i = 0; i < compared.size(); ++i) out << (i ? "," : "") << compared[i].to;
  out << ")";
  std::vector<std::string> missing;
  std::vector<std::string> extra;
  std::set_difference(from.begin(), from.end(), to.begin(), to.end(), std::back_inserter(missing));
  std::set_difference(to.begin(), to.end(), from.begin(), from.end(), std::back_inserter(extra));
  for (std::size_t i = 0; i < missing.size() && i < 3; ++i) out << "\n  only in the source: " << missing[i];
  for (std::size_t i = 0; i < extra.size() && i < 3; ++i) out << "\n  only in the target: " << extra[i];
  return out.str();
}

// The differences of every named table, each compared as its entry in
// reshaped says (as it is when it has none); empty when all are the same.
inline std::vector<std::string> contentDifferences(const std::filesystem::path& source,
                                                   const std::filesystem::path& target,
                                                   const std::vector<std::string>& tables,
                                                   const std::vector<Reshaped>& reshaped = {}) {
  std::vector<std::string> differences;
  for (const auto& name : tables) {
    Reshaped table{name, ""};
    for (const auto& r : reshaped)
      if (r.table == name) table = r;
    if (auto difference = contentDifference(source, target, table); !difference.empty())
      differences.push_back(difference);
  }
  return differences;
}

// The tables of the source that the target holds too, less those named.
inline std::vector<std::string> sharedTables(const std::filesystem::path& source,
                                             const std::filesystem::path& target,
                                             const std::set<std::string>& without = {}) {
  const auto inTarget = sqliteRows(target, "select lower(name) from sqlite_master where type = 'table'");
  std::vector<std::string> tables;
  for (const auto& name :
       sqliteRows(source, "select lower(name) from sqlite_master where type = 'table' order by name"))
    if (!without.count(name) && std::find(inTarget.begin(), inTarget.end(), name) != inTarget.end())
      tables.push_back(name);
  return tables;
}

}  // namespace kx::test
