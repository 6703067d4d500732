// The generated databases through the project's own ODBC layer, the way the
// conversion reaches them: a data source on the container, Jet statements
// translated by the layer, the reference database named in a statement.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "kx/temp_env.h"
#include "layout/catalogue.h"
#include "layout/database.h"
#include "layout/fixture_builder.h"
#include "platform/sql/driver_setup.h"
#include "platform/sql/odbc.h"

namespace kl = kx::layout;
namespace fs = std::filesystem;

namespace {

class ThroughOdbcLayer : public ::testing::Test {
 protected:
  void SetUp() override { kx::sql::ensureDriverRegistered(); }

  // Registers the file under the data source name, then connects as "Admin" with an empty
  // password; the tests reuse one name for different files, so registration must come right before
  // each connect.
  bool connect(kx::sql::Connection& conn, const std::string& dsn, const fs::path& file) {
    kx::sql::registerSqliteDataSource(dsn, file.string());
    return conn.connect(dsn, "Admin", "");
  }

  // Each test's files go under this environment's root, so no test sees another's containers.
  kx::test::TempEnv m_env;
};

TEST_F(ThroughOdbcLayer, ContainersOpenWithTheirVersionAndColumnOrder) {
  const kl::Catalogue& catalogue = kl::Catalogue::builtIn();
  struct Case {
    const char* version;
    const char* layout;
    std::int64_t versionNo;
  };
  // Each case gives the container version, the catalogue layout it must match and the stored
  // number; version "6" is checked against layout "6.1" but must read back version_no 6.
  for (const Case& c : {Case{"4", "4", 4}, Case{"6", "6.1", 6}, Case{"7", "7", 7}}) {
    SCOPED_TRACE(c.version);
    const fs::path file = m_env.root() / kl::containerFileName(c.version);
    kl::writeContainer(catalogue, c.version, file);
    kx::sql::Connection conn;
    ASSERT_TRUE(connect(conn, "KRV-UPD-TO", file)) << conn.status().describe();
    // Reads every column, so the test depends only on version_no being present, not on the table's
    // exact columns.
    kx::sql::Select version(conn, "select * from krv_ooak");
    ASSERT_TRUE(version.execute()) << version.status().describe();
    // krv_ooak must hold exactly one row: the first fetch must succeed and the second must find
    // nothing.
    ASSERT_TRUE(version.fetch());
    EXPECT_EQ(version.field("version_no").asInteger(), c.versionNo);
    EXPECT_FALSE(version.fetch());
    // The select is closed before the column queries run on the same connection.
    version.close();
    for (const char* table : {"com_el", "grp", "e_as_stn"}) {
      std::vector<std::string> names;
      for (const auto& col : conn.columns(table)) names.push_back(col.name);
      // Names are compared as ordered lists, so a column in the wrong position fails just as a
      // missing one does.
      EXPECT_EQ(names, catalogue.at(c.layout).table(table)->columnNames()) << table;
    }
    conn.disconnect();
  }
}

TEST_F(ThroughOdbcLayer, TheHistoryRowOfARealPathFitsTheVersion7Container) {
  const fs::path file = m_env.root() / "ap4_v7.mdb";
  kl::writeContainer("7", file);
  kx::sql::Connection conn;
  ASSERT_TRUE(connect(conn, "KRV-UPD-TO", file)) << conn.status().describe();
  const std::string source =
      "/home/operator/regulatory/archive/2009/networks/submissions/ap4_v6_full_copy.mdb";
  // The Jet date literal and the long path go through the layer's translation; the read-back below
  // checks that upd_db keeps the whole path.
  ASSERT_TRUE(
      conn.execute("insert into upd_hist values (#2009/03/04 10:11:12#,'operator','pc-17','KRVUPD','" +
                   source + "','ap4_v6_full_copy','N','Update aborted')"))
      << conn.status().describe();
  kx::sql::Select row(conn, "select upd_db, upd_src from upd_hist");
  ASSERT_TRUE(row.execute() && row.fetch()) << row.status().describe();
  EXPECT_EQ(row.field("upd_db").asText(), source);
  EXPECT_EQ(row.field("upd_src").asText(), "ap4_v6_full_copy");
  row.close();
  conn.disconnect();
}

TEST_F(ThroughOdbcLayer, AFixtureAndTheReferenceDatabaseMeetInOneStatement) {
  const fs::path source = m_env.root() / "source.mdb";
  const fs::path reference = m_env.root() / "Brellowick.mdb";
  kl::FixtureOptions options;
  options.notices = 80;
  kl::FixtureBuilder(options).build(source);
  kl::writeReferenceDatabase(reference);
  kx::sql::Connection conn;
  // Only the fixture is connected; the reference database is reached through the view's IN clause.
  ASSERT_TRUE(connect(conn, "KRV-UPD-FROM", source)) << conn.status().describe();
  // Publication numbers of the fixture find their dates in the reference,
  // read as the version-7 adjustment reads them.
  ASSERT_TRUE(conn.execute("create view myQOLTDates as select qolt_no, d_qolt from rf_qoltdates in '" +
                           reference.string() + "'"))
      << conn.status().describe();
  // The count of joined rows must be above zero, so at least one of the fixture's 80 notices'
  // publication numbers must be dated in the reference.
  kx::sql::Select dated(conn, "select count(*) from gpub g, myQOLTDates m where g.pub_no = m.qolt_no");
  ASSERT_TRUE(dated.execute()) << dated.status().describe();
  ASSERT_TRUE(dated.fetch());
  // count(*) is read by position (1, the first column), since it has no column name to look up.
  EXPECT_GT(dated.field(1).asInteger(), 0);
  dated.close();
  conn.disconnect();
}

}  // namespace
