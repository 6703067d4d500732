// Data-source registration through the driver manager's own installer and the
// project's setup library, and connections on the data sources it writes.
#include <gtest/gtest.h>
#include <odbcinst.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/sql/driver_setup.h"
#include "platform/sql/odbc.h"
#include "sql_fixture.h"

namespace kx::sql {
namespace {

namespace fs = std::filesystem;
using test::SqlEnv;

// Builds the installer's attribute list: each entry followed by a NUL and one more NUL at the end,
// for example {"DSN=A", "DBQ=x"} gives DSN=A, NUL, DBQ=x, NUL, NUL; appending char by char keeps
// the embedded NULs in the string.
std::string block(std::initializer_list<std::string> entries) {
  std::string b;
  for (const auto& e : entries) {
    b += e;
    b += '\0';
  }
  return b + '\0';
}

// Calls the driver manager's installer with no parent window, the request code and the driver
// name, by default the project's SQLite driver entry.
bool configure(WORD request, const std::string& attributes, const char* driver = kSqliteDriverEntry) {
  return SQLConfigDataSource(nullptr, request, driver, attributes.c_str());
}

// Expects one row and returns its first column as an integer; failures are non-fatal, so the field
// is still read after one.
long long scalar(Connection& c, const std::string& sql) {
  Select s(c, sql);
  EXPECT_TRUE(s.execute()) << s.status().describe();
  EXPECT_TRUE(s.fetch()) << s.status().describe();
  return s.field(1).asInteger();
}

TEST(Registration, DriverEntryIsWrittenOnceAndPointsAtTheSetupLibrary) {
  SqlEnv e;
  // The SqlEnv constructor has already registered the driver, so this call is the second in the
  // test.
  ensureDriverRegistered();  // a second call leaves the entry as it is
  const auto ini = kx::test::TempEnv::readFile(kx::test::TempEnv::odbcInstIni());
  EXPECT_NE(ini.find(std::string("[") + kSqliteDriverEntry + "]"), std::string::npos) << ini;
  EXPECT_NE(ini.find("libsqlite3odbc"), std::string::npos) << ini;
  EXPECT_NE(ini.find("kx_odbc_setup"), std::string::npos) << ini;
}

TEST(Registration, AddConnectReconfigureRemove) {
  SqlEnv e;
  const auto first = e.db("first.mdb", "create table t(n integer); insert into t values (1);");
  const auto second = e.db("second.mdb", "create table t(n integer); insert into t values (2);");

  // The attributes as a caller would pass them for a Jet file, including a Jet driver name and a
  // password.
  ASSERT_TRUE(configure(ODBC_ADD_DSN, block({"DSN=KRV-UPD-TO", "UID=Admin", "PWD=", "DBQ=" + first.string(),
                                             "DRIVER=ODBCJT32.DLL", "READONLY=0", "EXCLUSIVE=1"})))
      << lastInstallerError();
  // The written section holds Database, NoCreat and Timeout keys, and neither the driver name
  // passed in nor any PWD key.
  const std::string ini = e.odbcIni();
  EXPECT_NE(ini.find("Database"), std::string::npos) << ini;
  EXPECT_NE(ini.find("NoCreat"), std::string::npos) << ini;
  EXPECT_NE(ini.find("Timeout"), std::string::npos) << ini;
  EXPECT_EQ(ini.find("ODBCJT32"), std::string::npos) << ini;
  EXPECT_EQ(ini.find("PWD"), std::string::npos) << ini;

  Connection c;
  ASSERT_TRUE(c.connect("KRV-UPD-TO", "Admin", "")) << c.status().describe();
  EXPECT_EQ(scalar(c, "select n from t"), 1);
  EXPECT_NE(c.databaseName().find("first.mdb"), std::string::npos);
  c.disconnect();

  // A reconfigure is seen by the next connect of the same process.
  ASSERT_TRUE(configure(ODBC_CONFIG_DSN, block({"DSN=KRV-UPD-TO", "DBQ=" + second.string()})))
      << lastInstallerError();
  ASSERT_TRUE(c.connect("KRV-UPD-TO", "Admin", "")) << c.status().describe();
  EXPECT_EQ(scalar(c, "select n from t"), 2);
  c.disconnect();

  // After removal no database is known for the name and the section is gone from odbc.ini.
  ASSERT_TRUE(configure(ODBC_REMOVE_DSN, block({"DSN=KRV-UPD-TO", "DBQ=" + second.string()})));
  EXPECT_FALSE(dataSourceDatabase("KRV-UPD-TO"));
  EXPECT_EQ(e.odbcIni().find("KRV-UPD-TO"), std::string::npos);
}

// A host opening two tool windows registers twice in one process; between
// the two another program may have rewritten odbcinst.ini without the entry.
TEST(Registration, ASecondRegistrationInOneProcessWritesTheEntryAgainWhenGone) {
  SqlEnv e;
  const auto first = e.db("first.mdb", "create table t(n integer); insert into t values (1);");
  const auto second = e.db("second.mdb", "create table t(n integer); insert into t values (2);");
  registerSqliteDataSource("FIRST", first.string());
  Connection c;
  ASSERT_TRUE(c.connect("FIRST", "Admin", "")) << c.status().describe();
  EXPECT_EQ(scalar(c, "select n from t"), 1);
  c.disconnect();

  // Replaces the program's odbcinst.ini with one holding only another driver, so the entry written
  // by the first registration is gone.
  std::ofstream(kx::test::TempEnv::odbcInstIni()) << "[Other]\nDriver=/nowhere.so\n";
  registerSqliteDataSource("SECOND", second.string());
  const auto ini = kx::test::TempEnv::readFile(kx::test::TempEnv::odbcInstIni());
  // The entry is written again and the other driver's section is kept.
  EXPECT_NE(ini.find(std::string("[") + kSqliteDriverEntry + "]"), std::string::npos) << ini;
  EXPECT_NE(ini.find("[Other]"), std::string::npos) << ini;
  ASSERT_TRUE(c.connect("SECOND", "Admin", "")) << c.status().describe();
  EXPECT_EQ(scalar(c, "select n from t"), 2);
}

// The second add gives only DSN and DBQ; the read-only flag and description of the first
// definition do not survive it.
TEST(Registration, AddReplacesAnExistingDefinition) {
  SqlEnv e;
  ASSERT_TRUE(configure(ODBC_ADD_DSN, block({"DSN=A", "DBQ=/x/one.mdb", "READONLY=1", "DESCRIPTION=first"})));
  ASSERT_TRUE(configure(ODBC_ADD_DSN, block({"DSN=A", "DBQ=/x/two.mdb"})));
  EXPECT_EQ(dataSourceDatabase("A"), "/x/two.mdb");
  EXPECT_FALSE(dataSourceReadOnly("A"));
  EXPECT_EQ(e.odbcIni().find("first"), std::string::npos) << e.odbcIni();
}

// Neither request creates the missing data source.
TEST(Registration, ReconfigureOrRemoveOfAMissingDataSourceFails) {
  SqlEnv e;
  EXPECT_FALSE(configure(ODBC_CONFIG_DSN, block({"DSN=NOPE", "DBQ=/tmp/x.mdb"})));
  EXPECT_FALSE(configure(ODBC_REMOVE_DSN, block({"DSN=NOPE"})));
  EXPECT_EQ(e.odbcIni().find("NOPE"), std::string::npos);
}

// A line break inside a value refuses the whole add; no part of it, including text after the
// break, reaches odbc.ini.
TEST(Registration, ControlCharactersAreRefusedAndNothingIsWritten) {
  SqlEnv e;
  EXPECT_FALSE(configure(ODBC_ADD_DSN, block({"DSN=EVIL", "DBQ=/tmp/x.mdb\nDriver=/tmp/evil.so"})));
  EXPECT_EQ(e.odbcIni().find("evil"), std::string::npos);
  EXPECT_FALSE(dataSourceDatabase("EVIL"));
}

// Registering the path succeeds, but connecting fails, leaves the connection closed with an error
// status, and does not create the file.
TEST(Registration, MissingDatabaseFileFailsToConnectAndIsNotCreated) {
  SqlEnv e;
  const auto missing = e.env.root() / "missing.mdb";
  registerSqliteDataSource("KRV-UPD-FROM", missing.string());
  Connection c;
  EXPECT_FALSE(c.connect("KRV-UPD-FROM", "Admin", ""));
  EXPECT_FALSE(c.status().ok());
  EXPECT_FALSE(c.isConnected());
  EXPECT_FALSE(fs::exists(missing));
}

// The third argument true registers the data source read-only; the insert is refused, and after
// commit and disconnect the file, read directly, still holds one row.
TEST(Registration, ReadOnlyDataSourceRefusesWrites) {
  SqlEnv e;
  const auto file = e.db("src.mdb", "create table t(n integer); insert into t values (1);");
  registerSqliteDataSource("KRV-UPD-FROM", file.string(), true);
  Connection c;
  ASSERT_TRUE(c.connect("KRV-UPD-FROM", "Admin", "", false)) << c.status().describe();
  EXPECT_EQ(scalar(c, "select count(*) from t"), 1);
  EXPECT_FALSE(c.execute("insert into t values (2)"));
  EXPECT_FALSE(c.status().ok());
  c.commit();
  c.disconnect();
  EXPECT_EQ(test::sqliteScalar(file, "select count(*) from t"), 1);
}

// The lower-case Windows path in DBQ resolves to the existing file under the environment's drive C
// directory, with that file's own letter case.
TEST(Registration, WindowsPathOfTheDatabaseIsTheLocalFile) {
  SqlEnv e;
  fs::create_directories(e.env.driveC() / "KX_Soft");
  test::sqliteExec(e.env.driveC() / "KX_Soft" / "Data.mdb",
                   "create table t(n integer); insert into t values (3);");
  ASSERT_TRUE(configure(ODBC_ADD_DSN, block({"DSN=WIN", "DBQ=c:\\kx_soft\\data.mdb"})))
      << lastInstallerError();
  EXPECT_EQ(dataSourceDatabase("WIN"), (e.env.driveC() / "KX_Soft" / "Data.mdb").string());
  Connection c;
  // An empty user name is accepted for this data source.
  ASSERT_TRUE(c.connect("WIN", "", "")) << c.status().describe();
  EXPECT_EQ(scalar(c, "select n from t"), 3);
}

// The two Access driver names given map to the project's driver entry, any other name passes
// through unchanged, and an AccessDriver key in the [ODBC] section of KX_SOFT.INI replaces the
// mapped entry.
TEST(Registration, AccessDriverNamesMeanTheConfiguredEntry) {
  SqlEnv e;
  EXPECT_EQ(installerDriverFor("MicroSoft Access Driver (*.mdb)"), kSqliteDriverEntry);
  EXPECT_EQ(installerDriverFor("MicroSoft Access Driver (*.mdb,*.accdb)"), kSqliteDriverEntry);
  EXPECT_EQ(installerDriverFor("SQL Server"), "SQL Server");
  e.env.writeFile("windows/KX_SOFT.INI", "[Global]\nRefDir=c:\\x\n[ODBC]\nAccessDriver=Other Entry\n");
  EXPECT_EQ(installerDriverFor("MicroSoft Access Driver (*.mdb)"), "Other Entry");
}

}  // namespace
}  // namespace kx::sql
