// The utility's connections as the engines get them, against the real driver.
#include "convert/odbc_databases.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "kx/held_result.h"
#include "kx/sqlite_file.h"
#include "kx/temp_env.h"
#include "platform/sql/driver_setup.h"
#include "platform/sql/odbc.h"

namespace kx {
namespace {

namespace fs = std::filesystem;

// The basis of a run is one select over every notice of the source: on the
// read-only source the driver steps through it instead of holding all of it,
// while the target keeps its transaction.
TEST(OdbcDatabases, TheReadOnlySourceStreamsAndTheTargetKeepsItsTransaction) {
  test::TempEnv env;
  sql::ensureDriverRegistered();
  const std::string big =
      "create table krv_ooak (version_no integer, version_no_sub integer);"
      "insert into krv_ooak values (7, 0);" +
      test::kBigTable;
  const fs::path source = env.root() / "source.mdb";
  const fs::path target = env.root() / "target.mdb";
  test::sqliteExec(source, big);
  test::sqliteExec(target, big);

  OdbcDatabases databases;
  for (const auto& [name, file, readOnly] :
       {std::tuple{"KRV-UPD-FROM", source, true}, std::tuple{"KRV-UPD-TO", target, false}}) {
    DataSourceSpec spec;
    spec.name = name;
    spec.file = file.string();
    spec.readOnly = readOnly;
    ASSERT_TRUE(databases.addDataSource(spec)) << name;
    ASSERT_TRUE(databases.updateDataSource(spec)) << name;
  }
  std::string error;
  const auto from = databases.connect("KRV-UPD-FROM", "Admin", "", error);
  ASSERT_TRUE(from) << error;
  const auto to = databases.connect("KRV-UPD-TO", "Admin", "", error);
  ASSERT_TRUE(to) << error;

  EXPECT_LT(test::heldAtTheFirstRow(*from->connection(), "select k, t from big order by k"), 1'000'000);
  EXPECT_FALSE(from->connection()->execute("delete from big"));
  EXPECT_EQ(test::sqliteScalar(source, "select count(*) from big"), 40000);

  EXPECT_FALSE(to->connection()->autoCommit());
  ASSERT_TRUE(to->connection()->execute("delete from big"));
  to->disconnect();  // rolls back what was not committed
  EXPECT_EQ(test::sqliteScalar(target, "select count(*) from big"), 40000);
}

// A catalogue that cannot be read is an error, not a table without columns:
// the dialog's column listing shows it and lets the connection go.
TEST(OdbcDatabases, AnUnreadableCatalogueRaisesTheLayersError) {
  test::TempEnv env;
  sql::ensureDriverRegistered();
  const fs::path file = env.root() / "source.mdb";
  test::sqliteExec(file,
                   "create table krv_ooak (version_no integer, version_no_sub integer);"
                   "insert into krv_ooak values (6, 0); create table com_el (ntc_id integer, adm text);");
  OdbcDatabases databases;
  DataSourceSpec spec;
  spec.name = "KRV-UPD-FROM";
  spec.file = file.string();
  ASSERT_TRUE(databases.addDataSource(spec));
  std::string error;
  const auto db = databases.connect("KRV-UPD-FROM", "Admin", "", error);
  ASSERT_TRUE(db) << error;
  EXPECT_EQ(db->columnNames("com_el"), (std::vector<std::string>{"ntc_id", "adm"}));
  EXPECT_TRUE(db->columnNames("no_such_table").empty());

  db->disconnect();
  try {
    db->columnNames("com_el");
    ADD_FAILURE() << "no error for a catalogue that cannot be read";
  } catch (const std::exception& e) {
    EXPECT_NE(std::string(e.what()), "");
  }
}

}  // namespace
}  // namespace kx
