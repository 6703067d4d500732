/*
 * Checks the profile functions against INI files written under the test environment's windows
 * folder, where a bare file name lands. Reads must find sections, keys and file names without
 * regard to case, take only the first of duplicates, trim values and strip one matching quote
 * pair. Writes must keep every other line, the file's line endings and its mode, and must refuse
 * line breaks.
 */
#include "platform/win/profile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "kx/temp_env.h"

namespace kx::win {
namespace {

// Each line serves one rule: trailing blanks, quote pairs and half-pairs, a repeated key, a line
// without '=', a commented key, and a later "[global]" whose keys are hidden by the first section
// of that name.
const char* const kFixture =
    "; settings of the utility\n"
    "[Global]\n"
    "RefDir = c:\\kx_soft\\refdata  \n"
    "Blank =    \n"
    "Empty=\n"
    "Quoted=\"  spaced value \"\n"
    "Single='x'\n"
    "HalfQuote=\"abc\n"
    "Lone=\"\n"
    "Dup=first\n"
    "Dup=second\n"
    "NoEquals line\n"
    ";Commented=yes\n"
    "\n"
    "[Numbers]\n"
    "Minus=-1\n"
    "Plus=+12\n"
    "Lead=42abc\n"
    "Text=abc\n"
    "Spaced=  7  \n"
    "Big=4294967297\n"
    "Empty=\n"
    "[global]\n"
    "Second=never seen\n";

TEST(Profile, ReadsValuesWithProfileSemantics) {
  test::TempEnv env;
  env.writeFile("windows/settings.ini", kFixture);
  struct Case {
    const char* section;
    const char* key;
    const char* expected;
  } cases[] = {
      {"Global", "RefDir", "c:\\kx_soft\\refdata"},
      {"GLOBAL", "refdir", "c:\\kx_soft\\refdata"},  // names without regard to case
      {"Global", "Blank", ""},
      {"Global", "Empty", ""},
      {"Global", "Quoted", "  spaced value "},  // one pair of quotes stripped
      {"Global", "Single", "x"},
      {"Global", "HalfQuote", "\"abc"},  // no matching pair: kept
      {"Global", "Lone", "\""},
      {"Global", "Dup", "first"},         // the first key counts
      {"Global", "Second", "<default>"},  // only the first section of a name counts
      {"Global", "Commented", "<default>"},
      {"Global", "NoEquals line", "<default>"},
      {"Global", "Missing", "<default>"},
      {"Missing", "RefDir", "<default>"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(getProfileString(c.section, c.key, "<default>", "settings.ini"), c.expected)
        << c.section << "/" << c.key;
  // The default is trimmed like a value read from the file.
  EXPECT_EQ(getProfileString("Global", "Missing", "def   ", "settings.ini"), "def");
  EXPECT_EQ(getProfileString("Global", "RefDir", "d", "no_such.ini"), "d");
  // An absent key gives nullopt, while a key present with a blank value gives an empty string.
  EXPECT_FALSE(readProfileValue("Global", "Missing", "settings.ini").has_value());

  // A byte-order mark before the first section is not part of its name, and stays.
  const auto bom = env.writeFile("windows/bom.ini", "\xEF\xBB\xBF[First]\nk=v\n");
  EXPECT_EQ(getProfileString("first", "k", "", "bom.ini"), "v");
  // The new key goes right after the section's last key, and the mark stays in front of the
  // header.
  ASSERT_TRUE(writeProfileString("First", "n", "1", "bom.ini"));
  EXPECT_EQ(test::TempEnv::readFile(bom), "\xEF\xBB\xBF[First]\nk=v\nn=1\n");
  EXPECT_EQ(readProfileValue("Global", "Blank", "settings.ini"), "");
}

// Leading digits are read and the rest ignored, so "42abc" is 42 and "abc" is 0, while an empty or
// missing value gives the default. Results wrap to 32 bits: -1 is 4294967295, and 4294967297,
// which is 2^32 + 1, is 1.
TEST(Profile, IntegersFollowTheProfileRules) {
  test::TempEnv env;
  env.writeFile("windows/settings.ini", kFixture);
  struct Case {
    const char* key;
    std::uint32_t expected;
  } cases[] = {
      {"Minus", 4294967295u}, {"Plus", 12u}, {"Lead", 42u},  {"Text", 0u},
      {"Spaced", 7u},         {"Big", 1u},   {"Empty", 99u}, {"Missing", 99u},
  };
  for (const auto& c : cases)
    EXPECT_EQ(getProfileInt("Numbers", c.key, 99, "settings.ini"), c.expected) << c.key;
  EXPECT_EQ(getProfileInt("Numbers", "Missing", -2, "settings.ini"), 4294967294u);
  EXPECT_EQ(getProfileInt("Numbers", "Minus", 5, "absent.ini"), 5u);
}

TEST(Profile, KeysOfASectionInFileOrder) {
  test::TempEnv env;
  env.writeFile("windows/settings.ini", kFixture);
  const std::vector<std::string> expected{"Minus", "Plus", "Lead", "Text", "Spaced", "Big", "Empty"};
  EXPECT_EQ(getProfileKeys("numbers", "settings.ini"), expected);
  EXPECT_TRUE(getProfileKeys("Missing", "settings.ini").empty());
  EXPECT_TRUE(getProfileKeys("Numbers", "absent.ini").empty());
}

TEST(Profile, FileNamesMatchWithoutRegardToCase) {
  test::TempEnv env;
  env.writeFile("windows/kx_soft.ini", "[Global]\nRefDir=lower\n");
  EXPECT_EQ(getProfileString("Global", "RefDir", "", "KX_SOFT.INI"), "lower");
  // The write goes into the existing lower-case file rather than creating one under the name as
  // given.
  ASSERT_TRUE(writeProfileString("Global", "LastDatabase", "c:\\x.mdb", "KX_SOFT.INI"));
  EXPECT_EQ(getProfileString("global", "lastdatabase", "", "kx_soft.ini"), "c:\\x.mdb");
  EXPECT_FALSE(std::filesystem::exists(env.windir() / "KX_SOFT.INI"));

  // A file created under an upper-case name is found under the lower-case one.
  ASSERT_TRUE(writeProfileString("A", "B", "c", "NEW.INI"));
  EXPECT_EQ(getProfileString("a", "b", "", "new.ini"), "c");
  // Full Windows paths go through the drive map.
  ASSERT_TRUE(writeProfileString("S", "K", "v", "C:\\Telvaris\\Telvaris.ini") == false);  // no folder
  // Writing needs the folder to exist. It is created here in lower case and then found without
  // regard to case, while the new file keeps the name as written.
  std::filesystem::create_directories(env.driveC() / "telvaris");
  ASSERT_TRUE(writeProfileString("S", "K", "v", "C:\\Telvaris\\Telvaris.ini"));
  EXPECT_EQ(test::TempEnv::readFile(env.driveC() / "telvaris" / "Telvaris.ini"), "[S]\nK=v\n");
}

TEST(Profile, WritingKeepsEveryOtherLine) {
  test::TempEnv env;
  const char* const before =
      "; header comment\n"
      "[One]\n"
      "; about A\n"
      "a = 1\n"
      "b=2\n"
      "\n"
      "[Two]\n"
      "x=9\n";
  // A replaced key loses the spaces around '='. A new section is preceded by a blank line.
  // Removing a section takes its header, keys, comments and trailing blank line.
  struct Case {
    const char* name;
    const char* section;
    std::optional<std::string_view> key;
    std::optional<std::string_view> value;
    const char* after;
  } cases[] = {
      {"replace keeps the key's spelling", "ONE", "A", "10",
       "; header comment\n[One]\n; about A\na=10\nb=2\n\n[Two]\nx=9\n"},
      {"new key after the section's last key", "one", "c", "3",
       "; header comment\n[One]\n; about A\na = 1\nb=2\nc=3\n\n[Two]\nx=9\n"},
      {"new key in the last section", "Two", "y", "",
       "; header comment\n[One]\n; about A\na = 1\nb=2\n\n[Two]\nx=9\ny=\n"},
      {"new section at the end", "Three", "k", "v",
       "; header comment\n[One]\n; about A\na = 1\nb=2\n\n[Two]\nx=9\n\n[Three]\nk=v\n"},
      {"no value removes the key", "one", "B", std::nullopt,
       "; header comment\n[One]\n; about A\na = 1\n\n[Two]\nx=9\n"},
      {"no key removes the section", "ONE", std::nullopt, std::nullopt, "; header comment\n[Two]\nx=9\n"},
      {"removing what is absent changes nothing", "None", "k", std::nullopt, before},
  };
  for (const auto& c : cases) {
    // The fixture is rewritten before each case, so cases never see each other's changes.
    const auto path = env.writeFile("windows/w.ini", before);
    EXPECT_TRUE(writeProfileString(c.section, c.key, c.value, "w.ini")) << c.name;
    EXPECT_EQ(test::TempEnv::readFile(path), c.after) << c.name;
  }
}

TEST(Profile, WritingKeepsLineEndingsModeAndLeavesNoTemporaryFile) {
  test::TempEnv env;
  const auto path = env.writeFile("windows/dos.ini", "[S]\r\nk=1\r\n[T]\r\nz=0");
  ::chmod(path.c_str(), 0640);
  // The last line has no ending, so appending after it adds one. Every added line, including the
  // blank before the new section, uses CRLF like the rest of the file.
  ASSERT_TRUE(writeProfileString("S", "n", "2", "dos.ini"));
  ASSERT_TRUE(writeProfileString("U", "u", "3", "dos.ini"));
  EXPECT_EQ(test::TempEnv::readFile(path), "[S]\r\nk=1\r\nn=2\r\n[T]\r\nz=0\r\n\r\n[U]\r\nu=3\r\n");
  struct stat info {};
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0640u);
  // Only one entry is expected, so no temporary file is left beside the profile.
  int files = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(env.windir())) ++files;
  EXPECT_EQ(files, 1);
}

TEST(Profile, RefusesLineBreaksAndMissingFolders) {
  test::TempEnv env;
  // Line breaks in the value, key or section are refused, and the refused writes create no file.
  EXPECT_FALSE(writeProfileString("S", "k", "a\nDriver=/tmp/x.so", "n.ini"));
  EXPECT_FALSE(writeProfileString("S", "k\r", "a", "n.ini"));
  EXPECT_FALSE(writeProfileString("S]\n[T", "k", "a", "n.ini"));
  EXPECT_FALSE(std::filesystem::exists(env.windir() / "n.ini"));
  EXPECT_FALSE(writeProfileString("S", "k", "v", "c:\\no\\such\\folder\\n.ini"));
  // Removing from a missing file neither fails nor creates it.
  EXPECT_TRUE(writeProfileString("S", "k", std::nullopt, "n.ini"));
  EXPECT_FALSE(std::filesystem::exists(env.windir() / "n.ini"));
}

// Reading back trims and strips one quote pair, so "  padded  " reads as "padded" and "'q'" as
// "q".
TEST(Profile, ValueWrittenIsSeenByTheNextRead) {
  test::TempEnv env;
  struct Case {
    const char* written;
    const char* read;
  } cases[] = {{"Yes", "Yes"}, {"No", "No"}, {"", ""}, {"  padded  ", "padded"}, {"'q'", "q"}};
  for (const auto& c : cases) {
    ASSERT_TRUE(writeProfileString("Sec", "Key", c.written, "rw.ini"));
    EXPECT_EQ(getProfileString("Sec", "Key", "<d>", "rw.ini"), c.read) << c.written;
  }
}

}  // namespace
}  // namespace kx::win
