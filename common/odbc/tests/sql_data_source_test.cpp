/*
 * Tests SQLDataSource: the driver and library chosen from a name, the attribute block compared
 * byte for byte, and the tri-state logicals. It also covers the box for a blank DSN, and adding,
 * updating and removing through the installer in a private odbc.ini, including refused requests
 * that leave no box and no entry.
 */
#include "common/sql_data_source.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "common/krv_connection.h"
#include "common/prompt.h"
#include "kx/temp_env.h"
#include "platform/sql/driver_setup.h"

namespace kx {
namespace {

using namespace std::string_literals;

// Joins entries with the NUL after each and the closing NUL.
std::string block(std::initializer_list<std::string> entries) {
  std::string b;
  // Adding the char '\0' to a std::string appends a real NUL byte, so {"DSN=A"} gives "DSN=A\0\0".
  for (const auto& e : entries) b += e + '\0';
  return b + '\0';
}

TEST(SQLDataSource, DriverChoiceByName) {
  struct Case {
    std::string given, driver, dll;
  } cases[] = {
      {SQLDataSource::kAccessDriver, "MicroSoft Access Driver (*.mdb)", "ODBCJT32.DLL"},
      {"Microsoft Access Driver (*.MDB, *.ACCDB)", "MicroSoft Access Driver (*.mdb,*.accdb)", "ACEODBC.DLL"},
      {"my ACCDB thing", "MicroSoft Access Driver (*.mdb,*.accdb)", "ACEODBC.DLL"},
      {"anything .MDB", "MicroSoft Access Driver (*.mdb)", "ODBCJT32.DLL"},
      {"SQL Server", "SQL Server", ""},
  };
  // The source name and path do not matter here; only the driver name passed as the fourth
  // argument chooses.
  for (const auto& c : cases) {
    SQLDataSource ds("X", "f", 2, c.given);
    EXPECT_EQ(ds.Driver(), c.driver) << c.given;
    EXPECT_EQ(ds.DriverDLL(), c.dll) << c.given;
  }
  // A default-built source gets the mdb driver.
  EXPECT_EQ(SQLDataSource().Driver(), SQLDataSource::kAccessDriver);
}

// Every case starts from the same name and path, applies its setters, and compares the whole
// block. Order, separators and left-out pairs therefore all count.
TEST(SQLDataSource, AttributeBlockByteForByte) {
  struct Case {
    const char* what;
    void (*setUp)(SQLDataSource&);
    std::string driver;
    std::string expected;
  };
  // The rows show that PWD= needs a user, that blank values are skipped, and that DRIVER= appears
  // for another driver only when a library is assigned.
  const Case cases[] = {
      {"engine's target data source",
       [](SQLDataSource& d) {
         d.Description("Download access to target databases");
         d.ReadOnly(false);
         d.Exclusive(true);
       },
       SQLDataSource::kAccessDriver,
       block({"DSN=KRV-UPD-TO", "DESCRIPTION=Download access to target databases", "DBQ=/data/t.mdb",
              "DRIVER=ODBCJT32.DLL", "READONLY=0", "EXCLUSIVE=1"})},
      {"user with an empty password", [](SQLDataSource& d) { d.UserID("Admin"); },
       SQLDataSource::kAccessDriver,
       block({"DSN=KRV-UPD-TO", "UID=Admin", "PWD=", "DBQ=/data/t.mdb", "DRIVER=ODBCJT32.DLL"})},
      {"password without a user is not written", [](SQLDataSource& d) { d.Password("secret"); },
       SQLDataSource::kAccessDriver, block({"DSN=KRV-UPD-TO", "DBQ=/data/t.mdb", "DRIVER=ODBCJT32.DLL"})},
      {"every attribute, in order",
       [](SQLDataSource& d) {
         d.Server("srv");
         d.UserID("u");
         d.Password("p");
         d.Description("desc");
         d.FileType("MS Access");
         d.DefaultDirectory("c:\\data");
         d.JetIniFile("odbc.ini");
         d.ReadOnly(true);
         d.Exclusive(false);
         // These two are public fields, assigned directly rather than through setters.
         d.CNMAXBUFFER = "1024";
         d.CNTHREADS = "20";
       },
       SQLDataSource::kAccessDriver,
       block({"SERVER=srv", "DSN=KRV-UPD-TO", "UID=u", "PWD=p", "DESCRIPTION=desc", "DBQ=/data/t.mdb",
              "FIL=MS Access", "DEFAULTDIR=c:\\data", "DRIVER=ODBCJT32.DLL", "JETINIPATH=odbc.ini",
              "READONLY=1", "EXCLUSIVE=0", "MAXBUFFERSIZE=1024", "THREADS=20"})},
      {"blank values count as empty",
       [](SQLDataSource& d) {
         // Strings of spaces count as unset, whether given through a setter or directly.
         d.Description("   ");
         d.UserID("  ");
         d.CNTHREADS = " ";
       },
       SQLDataSource::kAccessDriver, block({"DSN=KRV-UPD-TO", "DBQ=/data/t.mdb", "DRIVER=ODBCJT32.DLL"})},
      {"other driver: no DRIVER= unless assigned", [](SQLDataSource&) {}, "SQL Server",
       block({"DSN=KRV-UPD-TO", "DBQ=/data/t.mdb"})},
      {"other driver with an assigned library", [](SQLDataSource& d) { d.DriverDLL("x.so"); }, "SQL Server",
       block({"DSN=KRV-UPD-TO", "DBQ=/data/t.mdb", "DRIVER=x.so"})},
  };
  for (const auto& c : cases) {
    SQLDataSource ds("KRV-UPD-TO", "/data/t.mdb", 2, c.driver);
    c.setUp(ds);
    // Only the block is built here; nothing reaches the installer.
    ASSERT_TRUE(ds.PrepareAttributes()) << c.what;
    EXPECT_EQ(ds.AttributeBlock(), c.expected) << c.what;
  }
}

// Before assignment ReadOnly and Exclusive read false yet write nothing; once false is assigned,
// READONLY=0 appears.
TEST(SQLDataSource, TriStateLogicalsReadFalseUntilAssignedTrue) {
  SQLDataSource ds("A", "f");
  EXPECT_FALSE(ds.ReadOnly());
  EXPECT_FALSE(ds.Exclusive());
  ASSERT_TRUE(ds.PrepareAttributes());
  EXPECT_EQ(ds.AttributeBlock().find("READONLY"), std::string::npos);
  EXPECT_EQ(ds.AttributeBlock().find("EXCLUSIVE"), std::string::npos);
  // The setter returns the value it stored.
  EXPECT_TRUE(ds.ReadOnly(true));
  EXPECT_TRUE(ds.ReadOnly());
  ds.ReadOnly(false);
  EXPECT_FALSE(ds.ReadOnly());
  ASSERT_TRUE(ds.PrepareAttributes());
  EXPECT_NE(ds.AttributeBlock().find("READONLY=0"s + '\0'), std::string::npos);
  // Result stays 0 because no request was ever made.
  EXPECT_EQ(ds.Result(), 0);
}

// A name of blanks counts as empty: Add shows the info box, and odbc.ini stays empty.
TEST(SQLDataSource, BlankNameShowsTheBoxAndNeverReachesTheInstaller) {
  test::TempEnv env;
  ScriptedPrompter prompts;
  SQLDataSource ds("   ", (env.root() / "x.mdb").string());
  EXPECT_FALSE(ds.Add());
  EXPECT_EQ(ds.Result(), 0);
  ASSERT_EQ(prompts.boxes().size(), 1u);
  EXPECT_EQ(prompts.boxes()[0].kind, BoxKind::Info);
  EXPECT_EQ(prompts.boxes()[0].title, "SQLDataSource Object Error");
  EXPECT_EQ(prompts.boxes()[0].text, "DSN value has not been supplied!");
  EXPECT_EQ(test::TempEnv::readFile(env.odbcDir() / "odbc.ini"), "");
}

// Each test gets its own temporary environment, whose odbcDir holds the odbc.ini the installer
// writes, and a prompter whose recorded boxes are checked.
class SQLDataSourceInstall : public ::testing::Test {
 protected:
  test::TempEnv env;
  ScriptedPrompter prompts;
  std::string odbcIni() const { return test::TempEnv::readFile(env.odbcDir() / "odbc.ini"); }
};

// Add stores the database path and the read-only flag, but neither the password nor the Jet
// library name appears in odbc.ini. Update with a new path and ReadOnly(false) replaces both, and
// Remove deletes the entry.
TEST_F(SQLDataSourceInstall, AddUpdateRemoveThroughTheInstaller) {
  const auto a = env.writeFile("a.mdb", "");
  const auto b = env.writeFile("b.mdb", "");
  SQLDataSource add("KRV-UPD-FROM", a.string());
  add.UserID("Admin");
  add.Password("secret");
  add.ReadOnly(true);
  add.Exclusive(false);
  add.CNMAXBUFFER = "1024";
  add.CNTHREADS = "20";
  ASSERT_TRUE(add.Add()) << sql::lastInstallerError();
  EXPECT_NE(add.Result(), 0);
  EXPECT_EQ(sql::dataSourceDatabase("KRV-UPD-FROM"), a.string());
  EXPECT_TRUE(sql::dataSourceReadOnly("KRV-UPD-FROM"));
  EXPECT_EQ(odbcIni().find("secret"), std::string::npos);
  EXPECT_EQ(odbcIni().find("ODBCJT32"), std::string::npos);

  SQLDataSource update("KRV-UPD-FROM", b.string());
  update.ReadOnly(false);
  ASSERT_TRUE(update.Update());
  EXPECT_EQ(sql::dataSourceDatabase("KRV-UPD-FROM"), b.string());
  EXPECT_FALSE(sql::dataSourceReadOnly("KRV-UPD-FROM"));

  // An empty path leaves DBQ= out; removal needs only the name.
  SQLDataSource remove("KRV-UPD-FROM", "");
  ASSERT_TRUE(remove.Remove());
  EXPECT_FALSE(sql::dataSourceDatabase("KRV-UPD-FROM")) << odbcIni();
  EXPECT_TRUE(prompts.boxes().empty());
}

// An unknown name for Update or Remove and an unknown driver for Add all fail with result 0 and no
// box. Only a blank DSN shows one.
TEST_F(SQLDataSourceInstall, RefusedRequestsGiveResultZeroWithoutABox) {
  SQLDataSource missing("NOT-THERE", (env.root() / "x.mdb").string());
  EXPECT_FALSE(missing.Update());
  EXPECT_EQ(missing.Result(), 0);
  EXPECT_FALSE(missing.Remove());

  SQLDataSource noDriver("X", "f", 2, "No Such Driver");
  EXPECT_FALSE(noDriver.Add());
  EXPECT_EQ(noDriver.Result(), 0);

  // A line break in a value could add lines (a driver library to load) to
  // the definition: refused.
  SQLDataSource injected("EVIL", "/tmp/x.mdb\nDriver=/tmp/evil.so");
  EXPECT_FALSE(injected.Add());
  // The literal suffix s keeps the NUL inside the std::string, and Configure refuses it before any
  // block goes out.
  SQLDataSource nul("EVIL", "/tmp/x.mdb"s + '\0' + "DSN=OTHER");
  EXPECT_FALSE(nul.Add());
  // Neither refused definition leaves its name or the added name in odbc.ini.
  EXPECT_EQ(odbcIni().find("EVIL"), std::string::npos);
  EXPECT_EQ(odbcIni().find("OTHER"), std::string::npos);
  EXPECT_TRUE(prompts.boxes().empty());
}

}  // namespace
}  // namespace kx
