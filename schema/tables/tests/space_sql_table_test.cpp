// The table base on a real SQLite file through the ODBC driver: the stored
// condition, the trapped field read and its box, the generic specifications
// for unknown columns, and writes by the declared key.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <set>

#include "kx/held_result.h"
#include "schema/table_catalogue.h"
#include "table_env.h"

namespace kx::schema {
namespace {

class SpaceSqlTableTest : public ::testing::Test {
 protected:
  test::TableEnv e;
  sql::Connection conn;
  std::unique_ptr<PlainConnection> access;
  test::RecordingBox box;
  void SetUp() override {
    e.exec(
        "insert into notice (ntc_id, ntc_type, adm) values (1, 'G', 'F'), (2, 'N', 'D'), (3, 'S', 'F');"
        "create table odd (d_num INTEGER, f_flag VARCHAR(1), name VARCHAR(30), i INTEGER, s SMALLINT,"
        " r DOUBLE, ts TIMESTAMP, memo TEXT, d_text VARCHAR(10));");
    ASSERT_TRUE(conn.connect("KRV-STRUCTURE", "admin", "")) << conn.status().describe();
    access = std::make_unique<PlainConnection>(conn);
  }
};

TEST_F(SpaceSqlTableTest, ConditionIsAppliedOnceAndBlankMeansNone) {
  SpaceSQLTable restricted("ZOR4_NOTICE", "notice", std::nullopt, &conn, "adm = 'F'", &box);
  EXPECT_EQ(restricted.whereText(), "adm = 'F'");
  ASSERT_TRUE(restricted.Seek());
  EXPECT_EQ(restricted.rowCount(), 2u);

  SpaceSQLTable blank("ZOR4_NOTICE", "notice", std::nullopt, &conn, "   ", &box);
  EXPECT_EQ(blank.cWhere(), "");
  EXPECT_EQ(blank.whereText(), "");
  ASSERT_TRUE(blank.Seek());
  EXPECT_EQ(blank.rowCount(), 3u);
}

TEST_F(SpaceSqlTableTest, FailedReadShowsThreeLinesAndAnswersNull) {
  SpaceSQLTable table("ZOR4_NOTICE", "notice", std::nullopt, &conn, {}, &box);
  ASSERT_TRUE(table.Seek());
  EXPECT_EQ(table.FIELDGET(1), Value::integer(1));
  EXPECT_TRUE(box.shown.empty());

  EXPECT_TRUE(table.FIELDGET(99).isNull());
  EXPECT_TRUE(table.FIELDGET(Symbol{"no_such"}).isNull());
  EXPECT_TRUE(table.FIELDGET(std::string("no_Such")).isNull());
  ASSERT_EQ(box.shown.size(), 3u);
  for (const auto& [caption, text] : box.shown) EXPECT_EQ(caption, "Database Field Access Error");
  EXPECT_EQ(box.shown[0].second, "Table: ZOR4_NOTICE\nField: #99\nError Object is: FieldError");
  EXPECT_EQ(box.shown[1].second, "Table: ZOR4_NOTICE\nField: NO_SUCH\nError Object is: FieldError");
  EXPECT_EQ(box.shown[2].second, "Table: ZOR4_NOTICE\nField: no_Such\nError Object is: FieldError");
}

TEST_F(SpaceSqlTableTest, FailedOpenKeepsItsStatusAndIgnoresTheCondition) {
  SpaceSQLTable missing("ZOR4_NOTICE", "no_table", std::nullopt, &conn, "ntc_id = 1", &box);
  ASSERT_TRUE(missing.status().has_value());
  EXPECT_EQ(missing.status()->sqlState, "S0002");
  EXPECT_EQ(missing.cWhere(), "ntc_id = 1");
  EXPECT_EQ(missing.whereText(), "");
  EXPECT_TRUE(missing.FIELDGET(1).isNull());
  EXPECT_EQ(box.shown.size(), 1u);

  // A table name is an identifier: nothing else reaches the SQL text.
  SpaceSQLTable injected("X", "notice; drop table notice", std::nullopt, &conn);
  ASSERT_TRUE(injected.status().has_value());
  EXPECT_EQ(injected.status()->sqlState, "42000");
  EXPECT_EQ(e.text("select count(*) from notice"), "3");
}

TEST_F(SpaceSqlTableTest, UnknownFieldsGetAGenericSpecification) {
  struct Case {
    const char* name;
    int odbcType;
    char type;
    int width;
    int decimals;
  } cases[] = {
      {"d_when", 4, 'D', 8, 0},  {"D_WHEN", 12, 'D', 8, 0}, {"f_flag", 1, 'C', 1, 0},
      {"f_flag", 12, 'C', 1, 0}, {"name", 1, 'C', 20, 0},   {"name", 12, 'C', 20, 0},
      {"count", 4, 'N', 12, 0},  {"count", 5, 'N', 12, 0},  {"f_num", 4, 'N', 12, 0},
      {"amount", 2, 'N', 8, 2},  {"amount", 3, 'N', 8, 2},  {"amount", 6, 'N', 8, 2},
      {"amount", 7, 'N', 8, 2},  {"amount", 8, 'N', 8, 2},  {"memo", -1, 'C', 20, 0},
      {"f_bit", -7, 'C', 1, 0},  {"stamp", 11, 'C', 20, 0}, {"stamp", 93, 'C', 20, 0},
  };
  for (const auto& c : cases) {
    auto spec = unknownFieldSpec(c.name, c.odbcType);
    SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.odbcType));
    EXPECT_EQ(spec->type(), c.type);
    EXPECT_EQ(spec->width(), c.width);
    EXPECT_EQ(spec->decimals(), c.decimals);
  }
  auto label = unknownFieldSpec("f_aa_type", 12)->label();
  EXPECT_EQ(label.name, "F_AA_TYPE");
  EXPECT_TRUE(label.isSymbol);
  EXPECT_EQ(label.caption, "???");
  EXPECT_EQ(label.description, "Unexpected field: F_AA_TYPE");
  EXPECT_EQ(label.help, "");

  // Through the driver's own type codes.
  SpaceSQLTable odd("X", "odd", std::nullopt, &conn);
  ASSERT_TRUE(odd.isOpen()) << odd.status()->describe();
  const char* expected[] = {"D8", "C1", "C20", "N12", "N12", "N8", "C20", "C20", "D8"};
  for (int n = 1; n <= odd.FCount(); ++n) {
    auto spec = odd.SetupUnknownField(odd.FieldSym(n), n);
    EXPECT_EQ(std::string(1, spec->type()) + std::to_string(spec->width()), expected[n - 1])
        << odd.FieldSym(n);
  }
}

TEST_F(SpaceSqlTableTest, WritesGoByTheDeclaredKeyWithBoundValues) {
  SpaceSQLTable table("ZOR4_NOTICE", "notice", std::nullopt, &conn, "ntc_id = 2", &box);
  ASSERT_TRUE(table.Seek());
  table.SetPrimaryKey(1);
  EXPECT_EQ(table.FIELDPUT(Symbol{"adm"}, Value::text("O'B")), Value::text("O'B"));
  EXPECT_FALSE(table.lastWriteError().has_value());
  EXPECT_EQ(e.text("select group_concat(adm) from notice order by ntc_id"), "F,O'B,F");
  EXPECT_EQ(table.FIELDGET(Symbol{"adm"}), Value::text("O'B"));
  EXPECT_THROW(table.FIELDPUT(Symbol{"nope"}, Value::text("x")), FieldError);
}

// Without a declared key a write goes by the row's identity in the database:
// the current row alone changes, even among rows alike in every column. A row
// that is gone is refused, and so is a view (the database refuses it).
TEST_F(SpaceSqlTableTest, WithoutAKeyAWriteGoesByTheRowsIdentity) {
  e.exec(
      "create table twin (pos INTEGER, adm VARCHAR(3)); insert into twin values (1, 'A'), (1, 'A'), (2, 'C');"
      "create view twin_view as select * from twin;");
  SpaceSQLTable twins("X", "twin", std::nullopt, &conn, "", &box);
  EXPECT_EQ(twins.rowIdentity(), "rowid");
  ASSERT_TRUE(twins.Seek());
  ASSERT_TRUE(twins.Skip());  // the second of the two alike rows
  EXPECT_EQ(twins.FIELDPUT(Symbol{"adm"}, Value::text("O'B")), Value::text("O'B"));
  EXPECT_FALSE(twins.lastWriteError().has_value()) << twins.lastWriteError()->message;
  EXPECT_EQ(twins.FIELDGET(Symbol{"adm"}), Value::text("O'B"));
  EXPECT_EQ(twins.FCount(), 2);  // the identity is no column of the table
  EXPECT_EQ(e.text("select group_concat(pos || adm) from (select * from twin order by rowid)"), "1A,1O'B,2C");

  sql::Connection other;
  ASSERT_TRUE(other.connect("KRV-STRUCTURE", "admin", ""));
  ASSERT_TRUE(other.execute("delete from twin where adm = 'C'"));
  ASSERT_TRUE(twins.Skip());
  EXPECT_TRUE(twins.FIELDPUT(Symbol{"adm"}, Value::text("X")).isNull());
  ASSERT_TRUE(twins.lastWriteError().has_value());
  EXPECT_NE(twins.lastWriteError()->message.find("no longer in twin"), std::string::npos);

  SpaceSQLTable view("X", "twin_view", std::nullopt, &conn, "", &box);
  ASSERT_TRUE(view.isOpen()) << view.status()->describe();
  ASSERT_TRUE(view.Seek());
  EXPECT_TRUE(view.FIELDPUT(Symbol{"adm"}, Value::text("X")).isNull());
  ASSERT_TRUE(view.lastWriteError().has_value());
  EXPECT_EQ(e.text("select group_concat(pos || adm) from (select * from twin order by rowid)"), "1A,1O'B");
  EXPECT_TRUE(box.shown.empty());
}

// A write changes exactly one row or reports an error: a key several rows
// share, a row another connection deleted, each leaves the file as it was.
TEST_F(SpaceSqlTableTest, AWriteChangesExactlyOneRowOrIsRefused) {
  e.exec(
      "create table twin (pos INTEGER, adm VARCHAR(3)); insert into twin values (1, 'A'), (1, 'B'), (2, "
      "'C');");
  SpaceSQLTable twins("X", "twin", std::nullopt, &conn, "", &box);
  twins.OrderBy("adm");
  ASSERT_TRUE(twins.Seek());
  twins.SetPrimaryKey(1);  // not unique
  EXPECT_TRUE(twins.FIELDPUT(Symbol{"adm"}, Value::text("Z")).isNull());
  ASSERT_TRUE(twins.lastWriteError().has_value());
  EXPECT_NE(twins.lastWriteError()->message.find("names 2 rows"), std::string::npos)
      << twins.lastWriteError()->message;
  EXPECT_EQ(e.text("select group_concat(adm) from twin order by rowid"), "A,B,C");

  SpaceSQLTable table("ZOR4_NOTICE", "notice", std::nullopt, &conn, "ntc_id = 2", &box);
  ASSERT_TRUE(table.Seek());
  table.SetPrimaryKey(1);
  sql::Connection other;
  ASSERT_TRUE(other.connect("KRV-STRUCTURE", "admin", ""));
  ASSERT_TRUE(other.execute("delete from notice where ntc_id = 2"));
  EXPECT_TRUE(table.FIELDPUT(Symbol{"adm"}, Value::text("X")).isNull());
  ASSERT_TRUE(table.lastWriteError().has_value());
  EXPECT_NE(table.lastWriteError()->message.find("no longer in notice"), std::string::npos);
  EXPECT_EQ(e.text("select group_concat(adm) from notice order by ntc_id"), "F,F");
}

// With automatic commit off the caller owns the transaction: a write joins
// it and is neither committed nor kept when the caller rolls back.
TEST_F(SpaceSqlTableTest, AWriteNeverCommitsTheCallersTransaction) {
  sql::Connection manual;
  ASSERT_TRUE(manual.connect("KRV-STRUCTURE", "admin", "", false));
  SpaceSQLTable table("ZOR4_NOTICE", "notice", std::nullopt, &manual, "ntc_id = 3", &box);
  ASSERT_TRUE(table.Seek());
  table.SetPrimaryKey(1);
  ASSERT_TRUE(manual.execute("insert into notice (ntc_id, adm) values (9, 'NEW')"));
  EXPECT_EQ(table.FIELDPUT(Symbol{"adm"}, Value::text("UPD")), Value::text("UPD"));
  ASSERT_TRUE(manual.rollback());
  manual.disconnect();
  EXPECT_EQ(e.text("select group_concat(ntc_id || adm) from notice order by ntc_id"), "1F,2D,3F");

  // The same write on an automatic-commit connection is kept.
  SpaceSQLTable kept("ZOR4_NOTICE", "notice", std::nullopt, &conn, "ntc_id = 3", &box);
  ASSERT_TRUE(kept.Seek());
  kept.SetPrimaryKey(1);
  EXPECT_EQ(kept.FIELDPUT(Symbol{"adm"}, Value::text("UPD")), Value::text("UPD"));
  EXPECT_EQ(e.text("select adm from notice where ntc_id = 3"), "UPD");
}

// Rows are read as they are asked for, a page at a time: forward, back
// across pages, to the end and past it, with the count from the database.
TEST_F(SpaceSqlTableTest, RowsAreReadPageByPage) {
  const std::size_t rows = SqlTable::kPageRows * 2 + 7;
  e.exec(
      "create table many (n INTEGER);"
      "with recursive r(i) as (select 1 union all select i + 1 from r where i < " +
      std::to_string(rows) + ") insert into many select i from r;");
  SpaceSQLTable many("X", "many", std::nullopt, &conn, "", &box);
  many.OrderBy("n");
  ASSERT_TRUE(many.Seek());
  EXPECT_EQ(many.rowCount(), rows);
  struct Step {
    int skip;
    bool onRow;
    std::int64_t n;  // the row's value, when on a row
  };
  const Step steps[] = {
      {0, true, 1},
      {static_cast<int>(SqlTable::kPageRows), true, static_cast<std::int64_t>(SqlTable::kPageRows) + 1},
      {static_cast<int>(SqlTable::kPageRows) + 5, true,
       static_cast<std::int64_t>(SqlTable::kPageRows) * 2 + 6},
      {-static_cast<int>(SqlTable::kPageRows) * 2, true, 6},  // back before the page: the query runs again
      {static_cast<int>(rows) - 6, true, static_cast<std::int64_t>(rows)},
      {1, false, 0},
      {5, false, 0},
      {-1, true, static_cast<std::int64_t>(rows)},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.skip);
    EXPECT_EQ(many.Skip(step.skip), step.onRow);
    EXPECT_EQ(many.eof(), !step.onRow);
    if (step.onRow) {
      EXPECT_EQ(many.FIELDGET(Symbol{"n"}), Value::integer(step.n));
    }
  }
  EXPECT_EQ(many.rowCount(), rows);
  EXPECT_TRUE(box.shown.empty());
}

// Walking a table on a writable connection while rows move along its order:
// by a write through the table itself (by key, and without one by the row's
// identity, also when that write changes an INTEGER PRIMARY KEY), through
// another table object and through the connection. Every row is delivered
// once, the moves are committed at once, and nothing the walk does holds up
// another connection's update of the same file.
TEST_F(SpaceSqlTableTest, EveryRowIsDeliveredOnceWhateverMovesItWhileTheTableIsWalked) {
  const int rows = 1000;
  e.exec(
      "create table many (n INTEGER, tag VARCHAR(10)); create index many_n on many (n);"
      "create table keyed (n INTEGER PRIMARY KEY, tag VARCHAR(10));"
      "with recursive r(i) as (select 1 union all select i + 1 from r where i < " +
      std::to_string(rows) +
      ") insert into many select i, 'x' from r;"
      "insert into keyed select n, tag from many;");
  enum class Mover { TableByKey, TableByIdentity, OtherTable, Connection };
  struct Case {
    const char* name;
    const char* table;
    Mover mover;
  };
  for (const Case& c :
       {Case{"through the table by its key", "many", Mover::TableByKey},
        Case{"through the table by the row's identity", "many", Mover::TableByIdentity},
        Case{"of an INTEGER PRIMARY KEY without a declared key", "keyed", Mover::TableByIdentity},
        Case{"through another table object", "many", Mover::OtherTable},
        Case{"through the connection", "many", Mover::Connection}}) {
    SCOPED_TRACE(c.name);
    e.exec(std::string("update ") + c.table + " set n = rowid");
    SpaceSQLTable walked("X", c.table, std::nullopt, &conn, "", &box);
    if (c.mover == Mover::TableByKey) walked.SetPrimaryKey(Symbol{"n"});
    walked.OrderBy("n");
    ASSERT_TRUE(walked.Seek());
    SpaceSQLTable other("X", c.table, std::nullopt, &conn, "", &box);
    std::vector<std::int64_t> seen;
    for (; !walked.eof() && seen.size() <= 2u * rows; walked.Skip()) {
      const std::int64_t n = walked.FIELDGET(Symbol{"n"}).asInteger();
      seen.push_back(n);
      if (n > rows) continue;
      // Moved to the end of the order, which the walk has still to reach.
      const std::int64_t moved = n + 100000;
      if (c.mover == Mover::TableByKey || c.mover == Mover::TableByIdentity) {
        ASSERT_EQ(walked.FIELDPUT(Symbol{"n"}, Value::integer(moved)), Value::integer(moved))
            << walked.lastWriteError()->message;
      } else if (c.mover == Mover::OtherTable) {
        other.Where("n = " + std::to_string(n));
        ASSERT_TRUE(other.Seek());
        ASSERT_EQ(other.FIELDPUT(Symbol{"n"}, Value::integer(moved)), Value::integer(moved))
            << other.lastWriteError()->message;
      } else {
        ASSERT_TRUE(conn.execute(std::string("update ") + c.table + " set n = " + std::to_string(moved) +
                                 " where n = " + std::to_string(n)))
            << conn.status().describe();
      }
      if (n == 300) {
        // Another program updates the file while the walk is half-way.
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(e.file.c_str(), &db), SQLITE_OK);
        char* error = nullptr;
        EXPECT_EQ(sqlite3_exec(db, "update notice set adm = 'W' where ntc_id = 1", nullptr, nullptr, &error),
                  SQLITE_OK)
            << (error ? error : "");
        sqlite3_free(error);
        sqlite3_close(db);
        EXPECT_EQ(e.text(std::string("select count(*) from ") + c.table + " where n > 100000"), "300");
      }
    }
    EXPECT_FALSE(walked.status().has_value()) << walked.status()->describe();
    std::vector<std::int64_t> expected(rows);
    for (int i = 0; i < rows; ++i) expected[i] = i + 1;
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(e.text(std::string("select count(*) from ") + c.table + " where n > 100000"),
              std::to_string(rows));
    EXPECT_EQ(e.text("select adm from notice where ntc_id = 1"), "W");
    e.exec("update notice set adm = 'F' where ntc_id = 1");
  }
  EXPECT_TRUE(box.shown.empty());
}

// On a read-only connection, which nothing can write through, the table
// steps through its rows: it holds a page of the result, not all of it.
TEST_F(SpaceSqlTableTest, AReadOnlyConnectionIsSteppedThroughAPageAtATime) {
  e.exec(kx::test::kBigTable);
  sql::registerSqliteDataSource("KRV-READER", e.file.string(), true);
  sql::Connection reader;
  ASSERT_TRUE(reader.connect("KRV-READER", "admin", "")) << reader.status().describe();
  const std::int64_t before = sqlite3_memory_used();
  SpaceSQLTable big("X", "big", std::nullopt, &reader, "", &box);
  big.OrderBy("k");
  ASSERT_TRUE(big.Seek());
  EXPECT_LT(sqlite3_memory_used() - before, 1'000'000);
  EXPECT_EQ(big.FIELDGET(Symbol{"k"}), Value::integer(1));
  EXPECT_TRUE(big.Skip(39999));
  EXPECT_EQ(big.FIELDGET(Symbol{"k"}), Value::integer(40000));
  EXPECT_FALSE(big.Skip());
  EXPECT_EQ(big.rowCount(), 40000u);
  EXPECT_TRUE(box.shown.empty());
}

// A condition the database rejects: the status names it, no row is
// delivered, and a later condition that the database accepts is served.
TEST_F(SpaceSqlTableTest, ARejectedConditionLeavesTheTableClean) {
  SpaceSQLTable table("ZOR4_NOTICE", "notice", std::nullopt, &conn, "no_such_column = 1", &box);
  EXPECT_FALSE(table.Seek());
  ASSERT_TRUE(table.status().has_value());
  EXPECT_TRUE(table.isOpen());
  EXPECT_TRUE(table.eof());
  EXPECT_EQ(table.rowCount(), 0u);
  // The read fails, so it shows the field-read box rather than a silent NULL.
  EXPECT_TRUE(table.FIELDGET(Symbol{"adm"}).isNull());
  ASSERT_EQ(box.shown.size(), 1u);
  EXPECT_EQ(box.shown[0].second, "Table: ZOR4_NOTICE\nField: ADM\nError Object is: QueryError");
  table.SetPrimaryKey(1);
  EXPECT_TRUE(table.FIELDPUT(Symbol{"adm"}, Value::text("X")).isNull());

  table.Where("ntc_id = 2");
  ASSERT_TRUE(table.Seek());
  EXPECT_FALSE(table.status().has_value());
  EXPECT_EQ(table.FIELDGET(Symbol{"adm"}), Value::text("D"));
  // Past the last row a read is NULL without a box.
  EXPECT_FALSE(table.Skip());
  EXPECT_TRUE(table.FIELDGET(Symbol{"adm"}).isNull());
  EXPECT_EQ(box.shown.size(), 1u);

  // A read before any query ran is a failed read too.
  SpaceSQLTable unqueried("ZOR4_NOTICE", "notice", std::nullopt, &conn, "", &box);
  EXPECT_TRUE(unqueried.FIELDGET(1).isNull());
  ASSERT_EQ(box.shown.size(), 2u);
  EXPECT_EQ(box.shown[1].second, "Table: ZOR4_NOTICE\nField: #1\nError Object is: QueryError");
}

}  // namespace
}  // namespace kx::schema

namespace kx::schema {
namespace {

// A connection class that answers DBMS and DBVersion itself, as the common
// foundation's connection does.
class VersionedConnection : public sql::Connection {
 public:
  std::int16_t DBMS() const { return 1; }
  std::int16_t DBVersion() const { return 3; }
};

TEST(ConnectionRefTest, TableClassesAskTheCallersConnection) {
  test::TableEnv e;
  VersionedConnection conn;
  ASSERT_TRUE(conn.connect("KRV-CD32", "Admin", ""));
  ConnectionRef<VersionedConnection> ref(conn);
  auto t = createTable("ZOR4_NGMA", std::nullopt, &ref);
  ASSERT_TRUE(t->isOpen());
  EXPECT_FALSE(t->ownsConnection());
  EXPECT_TRUE(t->primaryKey().empty());
  EXPECT_NE(t->dataField(11), nullptr);
}

}  // namespace
}  // namespace kx::schema
