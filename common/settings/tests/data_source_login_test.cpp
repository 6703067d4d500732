/*
 * Runs dataSourceLogin against two settings classes: IniFileSpec, which trims and applies
 * defaults, and WinIniFileSpec, which returns values raw. The cases have keys present, blank,
 * empty and absent, and a section that is absent. Further tests cover a missing file and
 * kxSoftLogin picking up a file written after a first read.
 */
#include "common/data_source_login.h"

#include <gtest/gtest.h>

#include "common/ini_file_spec.h"
#include "kx/temp_env.h"

namespace kx {
namespace {

const char* const kSettings =
    "[Update]\n"
    "SourceUserID=reader\n"
    "SourcePassword=s3cret\n"
    "TargetUserID=   \n"
    "TargetPassword=\n"
    "OnlyUserUserID=writer\n"
    "OnlyPasswordPassword=pw\n";

TEST(DataSourceLogin, SettingPresentAbsentOrBlank) {
  test::TempEnv env;
  env.writeFile("windows/query.ini", kSettings);
  // The same content goes into win.ini, so that WinIniFileSpec reads the same keys raw.
  env.writeFile("windows/win.ini", kSettings);
  IniFileSpec query("query.ini");
  WinIniFileSpec win;  // hands back blank values as they are
  struct Case {
    const char* section;
    const char* prefix;
    const char* user;
    const char* password;
  } cases[] = {
      {"Update", "Source", "reader", "s3cret"},   // both set
      {"Update", "Target", "Admin", ""},          // blank and empty
      {"Update", "OnlyUser", "writer", ""},       // password absent
      {"Update", "OnlyPassword", "Admin", "pw"},  // user absent
      {"Update", "Missing", "Admin", ""},         // keys absent
      {"NoSuchSection", "Source", "Admin", ""},   // section absent
  };
  // Every case is run through both classes, so valueOr's own blank check is what makes their
  // results agree.
  for (IniFileSpec* settings : {static_cast<IniFileSpec*>(&query), static_cast<IniFileSpec*>(&win)}) {
    for (const auto& c : cases) {
      // The trace names the file and the case, so a failure shows which pair went wrong.
      SCOPED_TRACE(std::string(settings == &win ? "win.ini " : "query.ini ") + c.section + " " + c.prefix);
      const auto login = dataSourceLogin(*settings, c.section, c.prefix);
      EXPECT_EQ(login.userId, c.user);
      EXPECT_EQ(login.password, c.password);
    }
  }
}

TEST(DataSourceLogin, MissingFileGivesTheDefault) {
  test::TempEnv env;
  IniFileSpec none("no_such.ini");
  const auto login = dataSourceLogin(none, "Update", "Source");
  EXPECT_EQ(login.userId, "Admin");
  EXPECT_EQ(login.password, "");
}

TEST(DataSourceLogin, KxSoftLoginReadsTheGlobalSectionOfKxSoftIni) {
  test::TempEnv env;
  // Read before the file exists: the default user.
  EXPECT_EQ(kxSoftLogin("CD32").userId, "Admin");  // no file yet
  // The section and key are written in other cases than the names kxSoftLogin asks for, so finding
  // them shows that lookups ignore case.
  env.writeFile("windows/KX_SOFT.INI", "[global]\ncd32userid=viewer\nCD32Password=pw32\n");
  const auto login = kxSoftLogin("CD32");
  EXPECT_EQ(login.userId, "viewer");
  EXPECT_EQ(login.password, "pw32");
}

}  // namespace
}  // namespace kx
