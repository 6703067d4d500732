// The statistics counts without the window: one count per table under each
// count rule, and the error text of a table that is missing or a condition
// the database refuses.
#include "tools/stats_count.h"

#include <gtest/gtest.h>

#include "kx/sqlite_file.h"
#include "kx/temp_env.h"
#include "platform/sql/driver_setup.h"
#include "platform/sql/odbc.h"

namespace kx {
namespace {

// Finds an item in kStatsItems by name and throws when none matches, so a renamed item fails the
// test instead of reading a wrong entry.
const StatsItem& item(std::string_view name) {
  for (const auto& i : kStatsItems)
    if (i.name == name) return i;
  throw std::runtime_error("no item " + std::string(name));
}

TEST(StatsCount, CountsUnderEachRuleAndNamesFailures) {
  test::TempEnv env;
  // The driver is registered before the data source that uses it.
  sql::ensureDriverRegistered();
  const auto file = env.root() / "stats.db";
  // Three com_el rows, two with ntc_id 2, and three grp rows, two for notice 2. The cases below
  // expect 3 unfiltered and 2 under either condition.
  test::sqliteExec(file,
                   "create table com_el (ntc_id integer, ntc_type text);"
                   "insert into com_el values (1,'G'),(2,'N'),(2,'N');"
                   "create table grp (grp_id integer, ntc_id integer);"
                   "insert into grp values (10,1),(11,2),(12,2);");
  sql::registerSqliteDataSource("KX-STATS-COUNT", file.string());
  sql::Connection connection;
  ASSERT_TRUE(connection.connect("KX-STATS-COUNT", "", ""));

  const std::string notice = "ntc_id = 2", groups = "grp_id in (11,12)";
  // itemCondition picks per item: the notice condition for CB_COM_EL, the group condition for
  // CB_ASSGN, nothing for CB_MASK_INFO, and nothing when both conditions are empty.
  EXPECT_EQ(itemCondition(item("CB_COM_EL"), notice, groups), notice);
  EXPECT_EQ(itemCondition(item("CB_ASSGN"), notice, groups), groups);
  EXPECT_EQ(itemCondition(item("CB_COM_EL"), "", ""), "");
  EXPECT_EQ(itemCondition(item("CB_MASK_INFO"), notice, groups), "");

  struct Case {
    std::string table, condition;
    std::optional<std::int64_t> count;
    int native;
    std::string messageStart;
  };
  const Case cases[] = {
      {"com_el", "", 3, 0, ""},
      {"com_el", notice, 2, 0, ""},
      {"grp", groups, 2, 0, ""},
      {"com_el", "ntc_id = 99", 0, 0, ""},
      {"s_beam", "", std::nullopt, -1305, "FYI: the table [s_beam] is not present"},
      {"com_el", "no_such_column = 1", std::nullopt, 1,
       "Unable to execute the count request for table: com_el"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.table + " where " + c.condition);
    const TableCountResult r = countTableRows(connection, c.table, c.condition);
    EXPECT_EQ(r.count, c.count);
    if (!c.count) {
      // rfind at position 0 only matches at the start, so these are starts-with checks, and the
      // message may go on past the expected opening.
      EXPECT_EQ(r.message.rfind(c.messageStart, 0), 0u) << r.message;
      EXPECT_EQ(r.title.rfind("SQL Count Execution Error: ", 0), 0u);
      // Only the missing table pins its native error; the refused condition is checked by message
      // and title alone.
      if (c.native == -1305) {
        EXPECT_EQ(r.nativeError, -1305);
      }
    }
  }
  connection.disconnect();
}

}  // namespace
}  // namespace kx
