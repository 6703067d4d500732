#pragma once
// How much of a select's result the ODBC driver holds. The driver's SQLite
// is the library this process links, so its memory counter tells.
// For tests that link the project's SQL layer.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdint>
#include <string>

#include "platform/sql/odbc.h"

namespace kx::test {

// A table "big" of 40,000 rows of a hundred characters (keys 1 to 40,000):
// about 4 MB when a driver holds all of it.
inline const std::string kBigTable =
    "create table big (k integer primary key, t text);"
    "with recursive n(i) as (select 1 union all select i + 1 from n where i < 40000) "
    "insert into big select i, printf('%0100d', i) from n;";

// What the driver holds for a select once its first row is fetched (the
// first field must be 1): all of the result when it reads it at the query,
// about a page when it steps through it. `stepThrough` asks it to.
inline std::int64_t heldAtTheFirstRow(sql::Connection& c, const std::string& query,
                                      bool stepThrough = false) {
  const std::int64_t before = sqlite3_memory_used();
  sql::Select s(c, query);
  if (stepThrough) s.stepThrough();
  if (!s.execute() || !s.fetch() || s.field(1).asInteger() != 1) {
    ADD_FAILURE() << query << ": " << s.status().describe();
    return -1;
  }
  return sqlite3_memory_used() - before;
}

}  // namespace kx::test
