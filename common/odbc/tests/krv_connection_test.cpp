/*
 * Tests KRVConnection. Version and kind start at 0 and store only numeric values. A connection
 * made with auto-commit off keeps it and loses uncommitted work on disconnect. The failed-connect
 * box follows the process-wide switch and never shows the password.
 */
#include "common/krv_connection.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>

#include "common/prompt.h"
#include "common/sql_data_source.h"
#include "kx/temp_env.h"

namespace kx {
namespace {

TEST(KRVConnection, VersionAndKindStartAtZeroAndStoreNumbersOnly) {
  KRVConnection c;
  EXPECT_EQ(c.DBVersion(), 0);
  EXPECT_EQ(c.DBMS(), 0);
  EXPECT_FALSE(c.isConnected());

  struct Case {
    sql::Value assigned;
    std::int16_t version, dbms;
  } cases[] = {
      {sql::Value::text("7"), 6, 0},  // text is not a number
      {sql::Value::integer(7), 7, 7},
      {sql::Value::real(1.0), 1, 1},
      {sql::Value(), 6, 0},
  };
  // One connection runs every case, so each row also shows that a later assignment replaces the
  // earlier one.
  for (const auto& k : cases) {
    EXPECT_EQ(c.DBVersion(k.assigned), k.version) << k.assigned.asText();
    EXPECT_EQ(c.DBVersion(), k.version);
    EXPECT_EQ(c.DBMS(k.assigned), k.dbms) << k.assigned.asText();
    EXPECT_EQ(c.DBMS(), k.dbms);
  }
  // 65537 is 0x10001, and cut to 16 bits it leaves 1.
  EXPECT_EQ(c.DBVersion(std::int64_t{65537}), 1);  // kept as a 16-bit number
}

class KRVConnectionConnect : public ::testing::Test {
 protected:
  test::TempEnv env;
  ScriptedPrompter prompts;
  // The switch is process-wide, so it is put back on after each test.
  void TearDown() override { SetConnectErrorBox(true); }
};

TEST_F(KRVConnectionConnect, ConnectsWithTheAutoCommitSetBefore) {
  const auto file = env.root() / "t.mdb";
  // A SQLite file with the table is registered as a data source with the default driver, and
  // Connect reaches it by name.
  sqlite3* db = nullptr;
  sqlite3_open(file.c_str(), &db);
  sqlite3_exec(db, "create table krv_ooak (version_no integer)", nullptr, nullptr, nullptr);
  sqlite3_close(db);
  SQLDataSource ds("KRV-UPD-TO", file.string());
  ASSERT_TRUE(ds.Add());

  KRVConnection c;
  c.setAutoCommit(false);
  ASSERT_TRUE(c.Connect("KRV-UPD-TO", "Admin", "")) << c.status().describe();
  EXPECT_FALSE(c.autoCommit());
  EXPECT_TRUE(c.execute("insert into krv_ooak values (7)"));
  c.disconnect();  // not committed: rolled back

  // A non-empty name makes the constructor connect at once, with auto-commit at its default, which
  // is on.
  KRVConnection at("KRV-UPD-TO", "Admin", "");
  ASSERT_TRUE(at.isConnected());
  EXPECT_TRUE(at.autoCommit());
  sql::Select s(at, "select count(*) from krv_ooak");
  ASSERT_TRUE(s.execute());
  ASSERT_TRUE(s.fetch());
  // The count of 0 shows that the insert made without auto-commit did not survive the disconnect.
  EXPECT_EQ(s.field(1).asInteger(), 0);
  EXPECT_TRUE(prompts.boxes().empty());
}

TEST_F(KRVConnectionConnect, FailedConnectBoxFollowsTheSwitch) {
  KRVConnection c;
  EXPECT_FALSE(c.Connect("NO-SUCH-DSN", "Admin", "pw1"));
  ASSERT_EQ(prompts.boxes().size(), 1u);
  EXPECT_NE(prompts.boxes()[0].text.find("NO-SUCH-DSN"), std::string::npos);
  // The box names the data source but never the password.
  EXPECT_EQ(prompts.boxes()[0].text.find("pw1"), std::string::npos);

  SetConnectErrorBox(false);
  EXPECT_FALSE(c.Connect("NO-SUCH-DSN", "Admin", ""));
  // With the switch off, no second box appears, yet the failure stays in status().
  EXPECT_EQ(prompts.boxes().size(), 1u);
  EXPECT_FALSE(c.status().ok());
}

}  // namespace
}  // namespace kx
