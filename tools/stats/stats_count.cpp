/*
 * Counts a table's rows through an ODBC select, optionally under a where-condition, and turns a
 * failure into an error number, title and message for the caller. itemCondition chooses which
 * condition a statistics item is counted under.
 */
#include "tools/stats_count.h"

#include "platform/sql/odbc.h"

namespace kx {

// The table and condition are pasted into the statement as given. On success only count is set.
TableCountResult countTableRows(sql::Connection& connection, const std::string& table,
                                const std::string& condition) {
  std::string statement = "select count(*) from " + table;
  if (!condition.empty()) statement += " where " + condition;
  TableCountResult result;
  sql::Select select(connection, statement);
  if (select.execute() && select.fetch()) {
    result.count = select.field(1).asInteger();
  } else {
    const auto& error = select.status();
    // A missing table is reported as -1305 whether the driver signals it by that native error or
    // by SQLSTATE S0002 or 42S02.
    const bool missing = error.nativeError == -1305 || error.sqlState == "S0002" || error.sqlState == "42S02";
    result.nativeError = missing ? -1305 : error.nativeError;
    result.title = "SQL Count Execution Error: " + std::to_string(result.nativeError);
    result.message = missing ? "FYI: the table [" + table + "] is not present in this database!"
                             : "Unable to execute the count request for table: " + table +
                                   ".  Error info follows...\n\n" + error.message;
  }
  // Closes the select on both the success and the failure path.
  select.close();
  return result;
}

std::string itemCondition(const StatsItem& item, const std::string& noticeCondition,
                          const std::string& groupCondition) {
  // N takes the notice condition, G the group condition, W none and T the item's own.
  switch (item.rule) {
    case CountRule::N:
      return noticeCondition;
    case CountRule::G:
      return groupCondition;
    case CountRule::W:
      return {};
    case CountRule::T:
      return std::string(item.condition);
  }
  // Reached only for a rule outside the four cases, giving no condition.
  return {};
}

}  // namespace kx
