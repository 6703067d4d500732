#include "platform/win/paths.h"

#include <gtest/gtest.h>

#include "kx/temp_env.h"

namespace kx::win {
namespace {

TEST(Paths, DriveLettersMapToConfiguredFolders) {
  test::TempEnv env;
  env.setEnv("KX_DRIVE_D", (env.root() / "dee").string());
  struct Case {
    std::string in;
    std::string out;
  } cases[] = {
      {"c:\\kx_soft\\refdata", env.driveC().string() + "/kx_soft/refdata"},
      {"C:/kx_soft/refdata", env.driveC().string() + "/kx_soft/refdata"},
      {"c:net.mdb", env.driveC().string() + "/net.mdb"},
      {"c:\\", env.driveC().string()},
      {"d:\\x\\y.mdb", (env.root() / "dee").string() + "/x/y.mdb"},
      {"relative\\file.ini", "relative/file.ini"},
      {"/abs/linux/path", "/abs/linux/path"},
  };
  for (const auto& c : cases) EXPECT_EQ(resolvePath(c.in), c.out) << c.in;
  EXPECT_EQ(windowsDirectory(), env.windir().string());
}

TEST(Paths, DefaultsLieUnderTheUserDataFolder) {
  test::TempEnv env;
  env.setEnv("KX_WINDIR", "");
  env.setEnv("KX_DRIVE_C", "");
  env.setEnv("XDG_DATA_HOME", (env.root() / "data").string());
  EXPECT_EQ(windowsDirectory(), (env.root() / "data/kestrin/windows").string());
  EXPECT_EQ(driveRoot('C'), (env.root() / "data/kestrin/c").string());
  env.setEnv("XDG_DATA_HOME", "");
  EXPECT_EQ(driveRoot('e'), (env.root() / "home/.local/share/kestrin/e").string());
}

TEST(Paths, MissingPathIsResolvedWithoutRegardToCase) {
  test::TempEnv env;
  env.writeFile("c/KX_Soft/RefData/AP4_V7.mdb", "x");
  const std::string c = env.driveC().string();
  struct Case {
    std::string in;
    std::string out;
  } cases[] = {
      // exists as written only in another case
      {"c:\\kx_soft\\refdata\\ap4_v7.mdb", c + "/KX_Soft/RefData/AP4_V7.mdb"},
      // the folder exists, the file does not: the name is kept as written
      {"c:\\kx_soft\\refdata\\new.mdb", c + "/KX_Soft/RefData/new.mdb"},
      // nothing matches from the first component on
      {"c:\\other\\Thing.ini", c + "/other/Thing.ini"},
      // exists exactly
      {"c:\\KX_Soft\\RefData", c + "/KX_Soft/RefData"},
  };
  for (const auto& c2 : cases) EXPECT_EQ(resolvePath(c2.in), c2.out) << c2.in;
}

TEST(Paths, AmbiguousMatchIsNotGuessed) {
  test::TempEnv env;
  env.writeFile("c/Data/a.txt", "1");
  env.writeFile("c/DATA/a.txt", "2");
  EXPECT_EQ(resolvePath("c:\\data\\a.txt"), env.driveC().string() + "/data/a.txt");
  EXPECT_EQ(resolvePath("c:\\Data\\A.TXT"), env.driveC().string() + "/Data/a.txt");
}

// The name as written wins whenever it exists, even beside others in other
// cases; a name that exists only in other cases is taken when one entry has
// it and reported as ambiguous when several do, folders as files.
TEST(Paths, FindPathTakesTheExactNameFirstAndReportsAmbiguity) {
  test::TempEnv env;
  env.writeFile("c/Data.mdb", "40");
  env.writeFile("c/data.mdb", "10");
  env.writeFile("c/Out.mdb", "1");
  env.writeFile("c/Sub/a.mdb", "1");
  env.writeFile("c/sub/a.mdb", "2");
  const std::string c = env.driveC().string();
  struct Case {
    std::string in;
    std::string path;
    std::string ambiguous;
    std::vector<std::string> candidates;
  } cases[] = {
      {"c:\\Data.mdb", c + "/Data.mdb", "", {}},
      {"c:\\data.mdb", c + "/data.mdb", "", {}},
      {"c:\\DATA.MDB", c + "/DATA.MDB", c + "/DATA.MDB", {"Data.mdb", "data.mdb"}},
      {"c:\\out.mdb", c + "/Out.mdb", "", {}},
      {"c:\\SUB\\a.mdb", c + "/SUB/a.mdb", c + "/SUB", {"Sub", "sub"}},
      {"c:\\Sub\\A.mdb", c + "/Sub/a.mdb", "", {}},
  };
  for (const auto& k : cases) {
    const auto found = findPath(k.in);
    EXPECT_EQ(found.path, k.path) << k.in;
    EXPECT_EQ(found.ambiguous, k.ambiguous) << k.in;
    EXPECT_EQ(found.candidates, k.candidates) << k.in;
  }
}

}  // namespace
}  // namespace kx::win
