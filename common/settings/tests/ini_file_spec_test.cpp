/*
 * Covers IniFileSpec reading, writing and locating files, and WinIniFileSpec's raw reads. Reading
 * cases check trimming, defaults, logical values and numbers. Writing cases check that a second
 * object on the same file sees each write at once, and that the file ends in the expected layout.
 * Further cases cover a failed write and the search order: the path as given, the current folder,
 * then the Windows directory. Last come the quick-read functions and the stored INI name.
 */
#include "common/ini_file_spec.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "kx/temp_env.h"

namespace kx {
namespace {

namespace fs = std::filesystem;

// RefDir, Blank and Padded carry trailing blanks on purpose; [Order] puts a one-character key
// between two longer ones.
const char* const kSettings =
    "[Global]\n"
    "RefDir=c:\\kx_soft\\refdata   \n"
    "Blank=   \n"
    "Empty=\n"
    "Padded=  inner  \n"
    "[Flags]\n"
    "a1=yes\n"
    "a2=Yes\n"
    "a3=YES\n"
    "b1=Y\n"
    "b2=1\n"
    "b3=true\n"
    "b4=No\n"
    "blank=  \n"
    "[Numbers]\n"
    "minus=-1\n"
    "n=42\n"
    "[Order]\n"
    "Alpha=1\n"
    "B=2\n"
    "Beta=3\n";

TEST(IniFileSpec, GetStringDefaultsAndTrimming) {
  test::TempEnv env;
  env.writeFile("windows/kx_soft.ini", kSettings);
  IniFileSpec ini("kx_soft.ini");
  struct Case {
    const char* key;
    std::optional<const char*> def;
    const char* expected;
  } cases[] = {
      {"RefDir", "x", "c:\\kx_soft\\refdata"},
      {"Blank", "dflt", "dflt"},
      {"Blank", "dflt  ", "dflt"},  // the default loses its trailing blanks
      {"Empty", "dflt", "dflt"},
      {"Missing", "dflt", "dflt"},
      {"Missing", std::nullopt, ""},
      {"Padded", "x", "inner"},
  };
  for (const auto& c : cases) {
    // Without a default, GetString uses the declared one, which the Missing case shows to be
    // empty.
    const std::string got = c.def ? ini.GetString("global", c.key, *c.def) : ini.GetString("global", c.key);
    EXPECT_EQ(got, c.expected) << c.key;
  }
  EXPECT_EQ(ini.GetStringUpper("Global", "Padded", ""), "INNER");
  EXPECT_EQ(ini.GetStringUpper("Global", "Missing", "abc "), "ABC");
}

TEST(IniFileSpec, LogicalsAndNumbers) {
  test::TempEnv env;
  env.writeFile("windows/kx_soft.ini", kSettings);
  // The uppercase name opens the same file that was written under the lowercase one.
  IniFileSpec ini("KX_SOFT.INI");
  struct Case {
    const char* key;
    bool def;
    bool expected;
  } cases[] = {
      {"a1", false, true},     {"a2", false, true},    {"a3", false, true},      {"b1", true, false},
      {"b2", true, false},     {"b3", true, false},    {"b4", true, false},      {"blank", true, true},
      {"blank", false, false}, {"absent", true, true}, {"absent", false, false},
  };
  for (const auto& c : cases) EXPECT_EQ(ini.getLogical("Flags", c.key, c.def), c.expected) << c.key << c.def;
  EXPECT_FALSE(ini.getLogical("Flags", "absent"));

  // GetInt returns the stored -1 as 4294967295, while GetQuickProfileInt gives -1 for the same
  // entry.
  EXPECT_EQ(ini.GetInt("Numbers", "minus"), 4294967295LL);  // never negative
  EXPECT_EQ(ini.GetInt("Numbers", "n"), 42);
  EXPECT_EQ(ini.GetInt("Numbers", "absent"), 0);
  EXPECT_EQ(GetQuickProfileInt("kx_soft.ini", "Numbers", "minus"), -1);
  EXPECT_EQ(GetQuickProfileInt("kx_soft.ini", "Numbers", "absent"), 0);
  EXPECT_EQ(GetQuickProfileInt("kx_soft.ini", "Numbers", "absent", 7), 7);
}

TEST(IniFileSpec, WritesAreSeenAtOnceAndKeepTheirForm) {
  test::TempEnv env;
  IniFileSpec ini("kx_soft.ini");
  // Two objects on one file: each write through ini must be visible through other straight away.
  IniFileSpec other("KX_SOFT.INI");
  EXPECT_EQ(ini.WriteInt("Numbers", "n", 42), 42);
  EXPECT_EQ(other.GetString("numbers", "N"), "42");
  EXPECT_EQ(ini.writeLogical("Flags", "f", false), "No");
  EXPECT_FALSE(other.getLogical("Flags", "f", true));
  ini.writeLogical("Flags", "t", true);
  EXPECT_TRUE(other.getLogical("Flags", "t"));
  // The first call writes Unknown=v in section Unknown. The second gives section S the key Unknown
  // with an empty value.
  ini.write(std::nullopt, std::nullopt, "v");
  ini.write("S");
  EXPECT_EQ(other.GetString("Unknown", "Unknown", "d"), "v");
  // The empty value reads as blank and so gives the default "d".
  EXPECT_EQ(GetQuickProfileString("kx_soft.ini", "S", "Unknown", "d"), "d");  // written empty
  // Sections appear in the order they were first written, with a blank line after each, and keys
  // keep the case they were written in.
  EXPECT_EQ(test::TempEnv::readFile(env.windir() / "kx_soft.ini"),
            "[Numbers]\nn=42\n\n[Flags]\nf=No\nt=Yes\n\n[Unknown]\nUnknown=v\n\n[S]\nUnknown=\n");
  // Deleting "F" removes "f", so key matching ignores case here as well.
  ini.DeleteEntry("Flags", "F");
  EXPECT_EQ(other.GetString("Flags", "f", "gone"), "gone");
  // The whole section goes, so GetInt falls back to 0.
  ini.DeleteSection("numbers");
  EXPECT_EQ(other.GetInt("Numbers", "n"), 0);
  EXPECT_TRUE(ini.LastWriteOk());
}

TEST(IniFileSpec, FailedWriteIsVisible) {
  test::TempEnv env;
  // With KX_WINDIR naming a folder that does not exist, the file cannot be written. WriteString
  // still returns its value, and only LastWriteOk shows the failure.
  env.setEnv("KX_WINDIR", (env.root() / "no_such_folder").string());
  IniFileSpec ini("x.ini");
  EXPECT_EQ(ini.WriteString("S", "k", "v"), "v");
  EXPECT_FALSE(ini.LastWriteOk());
}

TEST(IniFileSpec, LocatesTheFileAsGivenThenInTheWindowsDirectory) {
  test::TempEnv env;
  env.writeFile("c/kx_soft/app.ini", "[S]\nk=drive\n");
  env.writeFile("windows/app.ini", "[S]\nk=windows\n");
  // The file is found at the path as given, so the Windows directory copy is never read.
  EXPECT_EQ(IniFileSpec("c:\\kx_soft\\app.ini").GetString("S", "k"), "drive");
  EXPECT_EQ(IniFileSpec("app.ini").GetString("S", "k"), "windows");
  // The named folder holds no such file, so the fallback reaches the Windows directory, despite
  // the different case of the name.
  EXPECT_EQ(IniFileSpec("c:\\elsewhere\\APP.INI").GetString("S", "k"), "windows");

  // In the current folder first.
  const auto previous = fs::current_path();
  env.writeFile("work/app.ini", "[S]\nk=current\n");
  fs::current_path(env.root() / "work");
  // A bare name is looked up in the current folder before the Windows directory.
  EXPECT_EQ(IniFileSpec("app.ini").GetString("S", "k"), "current");
  fs::current_path(previous);

  // Found nowhere: the Windows directory, where Create makes it.
  IniFileSpec fresh("new.ini");
  EXPECT_FALSE(fresh.Find());
  // A file found nowhere keeps the Windows directory as its place.
  EXPECT_EQ(fresh.FullPath(), env.windir().string() + "/new.ini");
  fresh.Create();
  EXPECT_TRUE(fs::exists(env.windir() / "new.ini"));
  EXPECT_EQ(fs::file_size(env.windir() / "new.ini"), 0u);
  // Create empties an existing file.
  IniFileSpec app("app.ini");
  app.Create();
  // Create emptied the file, so the key is gone and the default shows.
  EXPECT_EQ(app.GetString("S", "k", "none"), "none");
}

TEST(IniFileSpec, SectionsInFileOrderIncludingOneCharacterKeys) {
  test::TempEnv env;
  env.writeFile("windows/kx_soft.ini", kSettings);
  IniFileSpec ini("kx_soft.ini");
  // The one-character key keeps its place between Alpha and Beta.
  const IniSection expected{{"Alpha", "1"}, {"B", "2"}, {"Beta", "3"}};
  EXPECT_EQ(ini.GetSection("order"), expected);
  EXPECT_TRUE(ini.GetSection("Absent").empty());
}

TEST(WinIniFileSpec, ReadsWinIniUntrimmedAndIsNeverCreated) {
  test::TempEnv env;
  env.writeFile("windows/win.ini", "[Windows]\nBeep=yes\nPadded=\"  x  \"\nn=-1\n");
  WinIniFileSpec win;
  EXPECT_EQ(win.FullPath(), env.windir().string() + "/WIN.INI");
  EXPECT_EQ(win.GetString("windows", "Beep"), "yes");
  // The quotes in the file do not appear in the value returned; the inner blanks are kept.
  EXPECT_EQ(win.GetString("windows", "Padded"), "  x  ");
  EXPECT_EQ(win.GetString("windows", "Absent"), "");
  EXPECT_EQ(win.GetInt("Windows", "n"), 4294967295LL);
  const IniSection expected{{"Beep", "yes"}, {"Padded", "  x  "}, {"n", "-1"}};
  EXPECT_EQ(win.GetSection("Windows"), expected);
  // Create leaves the WIN file alone, so the content read next is unchanged.
  win.Create();
  EXPECT_EQ(win.GetString("windows", "Beep"), "yes");
  win.WriteString("Windows", "New", "1");
  EXPECT_EQ(IniFileSpec("WIN.INI").GetString("windows", "new"), "1");
  // The write went into the existing win.ini, and no separate file was made under the uppercase
  // name.
  EXPECT_FALSE(fs::exists(env.windir() / "WIN.INI"));
}

TEST(QuickProfile, ReadsNamedFilesAndTheQueryProductName) {
  test::TempEnv env;
  EXPECT_EQ(GetININame(), "c:\\kx_soft\\telvaris\\telvaris.ini");
  env.writeFile("windows/kx_soft.ini", "[Other]\nx=1\n");
  // The file exists but lacks the section, so the default is still returned.
  EXPECT_EQ(GetININame(), "c:\\kx_soft\\telvaris\\telvaris.ini");
  env.writeFile("windows/kx_soft.ini", "[telvaris6.0]\ninIname=d:\\q\\q.ini  \n");
  // The section and key match despite their case, and the trailing blanks are stripped.
  EXPECT_EQ(GetININame(), "d:\\q\\q.ini");
  EXPECT_EQ(GetQuickProfileString("KX_SOFT.INI", "TELVARIS6.0", "Blank", "dflt "), "dflt");
  EXPECT_EQ(WinDir(), env.windir().string());
}

}  // namespace
}  // namespace kx
