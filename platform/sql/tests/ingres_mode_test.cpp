// A connection in the Ingres dialect: session tables that live and die with
// the connection, and the text of each dialect refused by the other.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/sql/driver_setup.h"
#include "platform/sql/odbc.h"
#include "sql_fixture.h"

namespace kx::sql {
namespace {

namespace fs = std::filesystem;

// Appended to every declare below so the session tables keep their rows across commits; the commit
// before the reads depends on it.
constexpr const char* kSessionClause = " ON COMMIT PRESERVE ROWS with norecovery, location = (ii_work)";

// Each test gets its own scratch environment and a SQLite file with four com_el rows, three of
// them with adm 'F', and four grp rows, registered as data source INGRES-SRC.
class IngresModeTest : public ::testing::Test {
 protected:
  test::SqlEnv e;
  fs::path file;
  void SetUp() override {
    // Worked through: adm 'F' picks ntc_id 10, 12 and 13; the grp rows pointing at those are 100
    // and 101 (10) and 103 (12), the lists the first test expects.
    file = e.db("ingres.db",
                "create table com_el (ntc_id integer, adm text);"
                "insert into com_el values (10, 'F'), (11, 'G'), (12, 'F'), (13, 'F');"
                "create table grp (grp_id integer, ntc_id integer);"
                "insert into grp values (100, 10), (101, 10), (102, 11), (103, 12);");
    registerSqliteDataSource("INGRES-SRC", file.string());
  }
  // Counts the schema entries of the file by opening it directly with SQLite, not through the
  // connection, so an unchanged count means no real table was created.
  long long schemaObjects() const { return test::sqliteScalar(file, "select count(*) from sqlite_master"); }

  // Returns column 1 of each row as an integer; a failed execute records a non-fatal failure
  // naming the query, so the caller's comparison still runs and reports the difference.
  static std::vector<std::int64_t> ids(Connection& c, const std::string& query) {
    std::vector<std::int64_t> out;
    Select sel(c, query);
    if (!sel.execute()) ADD_FAILURE() << query << ": " << sel.status().describe();
    while (sel.fetch()) out.push_back(sel.field(1).asInteger());
    sel.close();
    return out;
  }
};

TEST_F(IngresModeTest, SessionTablesBelongToTheirConnectionAndSurviveCommits) {
  // Taken before any connection exists, as the baseline for the check that session tables leave
  // the file unchanged.
  const long long objectsBefore = schemaObjects();
  Connection c;
  // The dialect is set before connecting; the reconnect below shows it is kept.
  c.setDialect(Dialect::Ingres);
  // The fourth argument false opens the connection without automatic commit, so the commit below
  // is a real transaction end.
  ASSERT_TRUE(c.connect("INGRES-SRC", "Admin", "", false)) << c.status().describe();
  EXPECT_EQ(c.dialect(), Dialect::Ingres);

  // Dropping a session table that is not there fails and harms nothing.
  EXPECT_FALSE(c.execute("drop table session.ntc_upd"));
  ASSERT_TRUE(c.execute(std::string("declare global temporary table session.ntc_upd as "
                                    "select ntc_id from com_el where adm = 'F'") +
                        kSessionClause))
      << c.status().describe();
  // The second session table reads the first through its session name within the same connection.
  ASSERT_TRUE(c.execute(std::string("declare global temporary table session.grp_upd as select grp_id from "
                                    "grp where ntc_id in (select * from session.ntc_upd)") +
                        kSessionClause))
      << c.status().describe();
  ASSERT_TRUE(c.commit());
  EXPECT_EQ(ids(c, "select ntc_id from session.ntc_upd order by ntc_id"),
            (std::vector<std::int64_t>{10, 12, 13}));
  EXPECT_EQ(ids(c, "select grp_id from grp where grp_id in (select * from session.grp_upd) order by grp_id"),
            (std::vector<std::int64_t>{100, 101, 103}));

  // The database file itself gains nothing, and another connection does not
  // see them.
  EXPECT_EQ(schemaObjects(), objectsBefore);
  Connection other;
  other.setDialect(Dialect::Ingres);
  ASSERT_TRUE(other.connect("INGRES-SRC", "Admin", ""));
  Select foreign(other, "select * from session.ntc_upd");
  EXPECT_FALSE(foreign.execute());
  // S0002 is the ODBC SQLSTATE for a table or view not found, so the other connection sees no such
  // table rather than failing some other way.
  EXPECT_EQ(foreign.status().sqlState, "S0002") << foreign.status().describe();

  ASSERT_TRUE(c.execute("drop table session.grp_upd")) << c.status().describe();
  Select dropped(c, "select * from session.grp_upd");
  EXPECT_FALSE(dropped.execute());

  // A reconnect keeps the dialect and starts without session tables.
  c.rollback();
  c.disconnect();
  ASSERT_TRUE(c.connect("INGRES-SRC", "Admin", ""));
  EXPECT_EQ(c.dialect(), Dialect::Ingres);
  Select gone(c, "select * from session.ntc_upd");
  EXPECT_FALSE(gone.execute());
  // Declaring the same name again succeeds, so nothing of the earlier session table is left.
  EXPECT_TRUE(c.execute("declare global temporary table session.ntc_upd as select ntc_id from com_el" +
                        std::string(kSessionClause)))
      << c.status().describe();
}

TEST_F(IngresModeTest, EachDialectRefusesTheOthersSyntax) {
  Connection jet;
  ASSERT_TRUE(jet.connect("INGRES-SRC", "Admin", ""));
  // Without setDialect a connection reports the Jet dialect.
  EXPECT_EQ(jet.dialect(), Dialect::Jet);
  EXPECT_FALSE(jet.execute("declare global temporary table session.t as select ntc_id from com_el"));
  EXPECT_NE(jet.status().message.find("unsupported Jet construct"), std::string::npos)
      << jet.status().describe();
  // session.t was never created, since the declare was refused.
  EXPECT_FALSE(jet.execute("select * from session.t"));

  Connection ingres;
  ingres.setDialect(Dialect::Ingres);
  ASSERT_TRUE(ingres.connect("INGRES-SRC", "Admin", ""));
  // A Jet date literal, which the Ingres dialect must refuse with its own message.
  Select dateLiteral(ingres, "select ntc_id from com_el where ntc_id < #1/2/2020#");
  EXPECT_FALSE(dateLiteral.execute());
  EXPECT_NE(dateLiteral.status().message.find("unsupported Ingres construct"), std::string::npos)
      << dateLiteral.status().describe();

  // What both dialects share reads the same.
  EXPECT_EQ(ids(ingres, "select count(*) from grp where ntc_id in (10, 12)"), (std::vector<std::int64_t>{3}));
}

}  // namespace
}  // namespace kx::sql
