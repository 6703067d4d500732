#pragma once
// The platform's limit on a conversion's data: plain SQLite, the source
// attached read-only to an empty version-7 container, one
// "insert into main.T (...) select ... from src.T" per table in one
// transaction. No key lists, no adjustments: what the database itself can do.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace kx::bench {

struct LimitTable {
  std::string name;
  std::int64_t rows = 0;
  double seconds = 0;
};

struct LimitResult {
  std::vector<LimitTable> tables;  // in the container's order
  double commitSeconds = 0;
  double seconds = 0;  // attach, every insert and the commit
  std::int64_t rows() const;
  const LimitTable* table(const std::string& name) const;
};

// The tables every database of the layout carries that are not data: the
// version row, the history and the key lists, and the reference tables a
// container ships filled (satsys, sat_sys_provn, ant_type), which a
// conversion does not copy. The limit copies none of them.
bool isBookkeepingTable(const std::string& name);

// Copies the named tables (in the container's order; every data table the
// source and the container share when none are named) with the columns both
// have into container, an empty container file that is written. A named
// table that either side lacks is left out. Throws std::runtime_error with
// SQLite's text on any failure.
LimitResult measurePlatformLimit(const std::filesystem::path& source, const std::filesystem::path& container,
                                 const std::vector<std::string>& tables = {});

}  // namespace kx::bench
