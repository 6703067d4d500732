#pragma once
// The counting of the statistics window, without the window: one count
// statement per table and the condition each count rule puts on it.

#include <cstdint>
#include <optional>
#include <string>

#include "tools/stats_items.h"

namespace kx {

namespace sql {
class Connection;
}

// The result of one count: the number, or the driver's error with the text
// the window shows (a missing table is named as such, error -1305).
struct TableCountResult {
  std::optional<std::int64_t> count;
  int nativeError = 0;
  std::string title;    // "SQL Count Execution Error: <native>"
  std::string message;  // what went wrong, for the user
};

// select count(*) from table [where condition].
TableCountResult countTableRows(sql::Connection& connection, const std::string& table,
                                const std::string& condition = {});

// The condition an item's count rule puts on its table, for a run over one
// notice (noticeCondition and groupCondition set) or the whole database
// (both empty).
std::string itemCondition(const StatsItem& item, const std::string& noticeCondition,
                          const std::string& groupCondition);

}  // namespace kx
