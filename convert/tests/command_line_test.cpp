/*
 * Tests how CommandLine splits a program line into comma-separated values and finds them by
 * 1-based position or, ignoring case, by the name before "=". CommandLine is built from one string
 * or from argc/argv through fromArguments, and the first value is always the program path.
 * readStartValues turns a CommandLine into the source and target paths, a limiting SQL condition
 * and a pause flag. BatchChanges names each value that the splitting cut, altered or left unread,
 * so that a batch run can report it.
 */
#include "convert/command_line.h"

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

namespace kx {
namespace {

TEST(CommandLine, SplitsValuesAndNamedValues) {
  // The program path plus three comma-separated values gives a count of 4, and the blank after
  // each comma is not part of the next value.
  const CommandLine line(R"(kestrin.exe DBIN=D:\Data\Old.mdb, DBOUT=D:\Data\New.mdb, PAUSE=no)");
  EXPECT_EQ(line.Count(), 4u);
  EXPECT_EQ(line.GetCmdLineParameter(1), "kestrin.exe");
  // The lookup by name ignores case, so "dbin" finds the value given as DBIN and returns only the
  // text after "=".
  EXPECT_EQ(line.GetCmdLineParameter("dbin"), R"(D:\Data\Old.mdb)");
  // Looking a value up by position returns its whole text, name and "=" included.
  EXPECT_EQ(line.GetCmdLineParameter(4), "PAUSE=no");
  // Positions start at 1: position 0 and any position past Count() both return an empty string, as
  // does a name that is absent.
  EXPECT_EQ(line.GetCmdLineParameter(0), "");
  EXPECT_EQ(line.GetCmdLineParameter(5), "");
  EXPECT_EQ(line.GetCmdLineParameter("nothing"), "");
}

TEST(CommandLine, QuotedProgramPathAndEmptyValues) {
  // The quotes only group the program path that holds a blank, and they are not kept in the value.
  const CommandLine quoted(R"("C:\Program Files\kestrin.exe" a.mdb)");
  EXPECT_EQ(quoted.GetCmdLineParameter(1), R"(C:\Program Files\kestrin.exe)");
  EXPECT_EQ(quoted.GetCmdLineParameter(2), "a.mdb");

  const CommandLine commas("kestrin.exe a,,b,");  // ",," keeps a position; a trailing "," adds nothing
  EXPECT_EQ(commas.Count(), 4u);
  EXPECT_EQ(commas.GetCmdLineParameter(3), "");
  EXPECT_EQ(commas.GetCmdLineParameter(4), "b");

  const CommandLine twice("kestrin.exe dbin=first.mdb, DBIN=second.mdb");
  // When a name appears twice, the first occurrence is returned; the case of the key does not
  // matter.
  EXPECT_EQ(twice.GetCmdLineParameter("DBIN"), "first.mdb");
}

TEST(CommandLine, ProgramWithoutExtensionEndsAtTheFirstBlank) {
  // The trailing comma on "/tmp/a.mdb," separates values across arguments and is not kept in the
  // value.
  const char* argv[] = {"/opt/kx/bin/kestrin", "/tmp/a.mdb,", "/tmp/b.mdb"};
  const auto line = CommandLine::fromArguments(3, argv);
  EXPECT_EQ(line.GetCmdLineParameter(1), "/opt/kx/bin/kestrin");
  EXPECT_EQ(line.GetCmdLineParameter(2), "/tmp/a.mdb");
  EXPECT_EQ(line.GetCmdLineParameter(3), "/tmp/b.mdb");
  // A program path with nothing after it is the only value.
  EXPECT_EQ(CommandLine("/opt/kx/bin/kestrin").Count(), 1u);
}

TEST(CommandLine, TheProgramPathIsTheFirstArgumentWhateverItHolds) {
  // ".exe" inside a value, or a blank in the program path, moves no value.
  const char* argv[] = {"/opt/my tools/kestrin", "DBIN=/data/setup.exe.files/a.mdb,",
                        "DBOUT=/data/my.executive.mdb,", "PAUSE=no"};
  // Here argv[0] becomes the program path whole, blank included, so the values after it keep their
  // positions.
  const auto line = CommandLine::fromArguments(4, argv);
  EXPECT_EQ(line.GetCmdLineParameter(1), "/opt/my tools/kestrin");
  const auto values = readStartValues(line);
  EXPECT_EQ(values.sourceDB, "/data/setup.exe.files/a.mdb");
  EXPECT_EQ(values.targetDB, "/data/my.executive.mdb");
  EXPECT_FALSE(values.pause);
  // A well-formed named line produces no batch changes.
  EXPECT_TRUE(line.BatchChanges().empty());
}

// The arguments follow a fixed program path, and the expected changes must match in content and in
// order.
struct BatchCase {
  const char* name;
  std::vector<const char*> arguments;
  std::vector<std::string> changes;  // each names the value and what the splitting did
};

// Lets gtest print the case by its name when an expectation fails.
void PrintTo(const BatchCase& c, std::ostream* out) { *out << c.name; }

class BatchChangesTest : public testing::TestWithParam<BatchCase> {};

TEST_P(BatchChangesTest, NamesEveryValueTheSplittingChangedOrCut) {
  const auto& c = GetParam();
  std::vector<const char*> argv{"/usr/bin/kestrin"};
  argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
  // The changes are compared as a whole vector, so any extra or missing message fails the case.
  const auto changes = CommandLine::fromArguments(static_cast<int>(argv.size()), argv.data()).BatchChanges();
  EXPECT_EQ(changes, c.changes);
}

// The shared ending of each message about a value left over after the values the program reads.
const std::string kCut =
    " is left over after the values the program reads (a comma inside a condition or a path "
    "cuts it there)";

// The lambda turns each case's name into the test's name. The cases show that a comma inside a
// condition or path cuts the value there, that quotes and brackets are deleted, that blanks around
// "=" inside a value collapse, and that repeated or unknown names are reported.
INSTANTIATE_TEST_SUITE_P(
    Cases, BatchChangesTest,
    testing::Values(
        BatchCase{
            "Named", {"DBIN=/d/a.mdb,", "DBOUT=/d/b.mdb,", "SQL=select * from com_el,", "PAUSE=no"}, {}},
        BatchCase{"Positional", {"/d/a.mdb,/d/b.mdb,x,nopause"}, {}},
        BatchCase{"BlanksAroundTheKeysEquals", {"DBIN = /d/a.mdb,", "DBOUT= /d/b.mdb,", "PAUSE =no"}, {}},
        BatchCase{"CommaInACondition",
                  {"DBIN=/d/a.mdb,", "DBOUT=/d/b.mdb,", "SQL=select ntc_id, adm from com_el,", "PAUSE=no"},
                  {"the value \"adm from com_el\"" + kCut}},
        BatchCase{"CommaInAPath",
                  {"DBIN=/d/a.mdb,", "DBOUT=/d/victim.mdb,backup.mdb,", "PAUSE=no"},
                  {"the value \"backup.mdb\"" + kCut}},
        BatchCase{"QuotesDeleted",
                  {"DBIN=/d/a.mdb,", "DBOUT=/d/o'neill.mdb,", "PAUSE=no"},
                  {"the value \"DBOUT=/d/o'neill.mdb\" would be read as \"DBOUT=/d/oneill.mdb\" (quotes and "
                   "brackets are deleted)"}},
        BatchCase{"BracketsDeleted",
                  {"DBIN=/d/a.mdb,", "DBOUT=/d/b.mdb,", "SQL=select * from [com_el],", "PAUSE=no"},
                  {"the value \"SQL=select * from [com_el]\" would be read as \"SQL=select * from com_el\" "
                   "(quotes and brackets are deleted)"}},
        BatchCase{
            "BlanksAroundAnEqualsCollapsed",
            {"DBIN=/d/a.mdb,", "DBOUT=/d/b.mdb,", "SQL=select * from com_el where adm = 'F',", "PAUSE=no"},
            {"the value \"SQL=select * from com_el where adm = 'F'\" would be read as \"SQL=select * from "
             "com_el where adm=F\" (quotes and brackets are deleted)"}},
        BatchCase{
            "EqualsInAPath",
            {"DBIN=/d/a = b.mdb,", "DBOUT=/d/b.mdb,", "PAUSE=no"},
            {"the value \"DBIN=/d/a = b.mdb\" would be read as \"DBIN=/d/a=b.mdb\" (blanks around \"=\" "
             "are dropped)"}},
        BatchCase{"ValueGivenTwice",
                  {"DBIN=/d/a.mdb,", "DBOUT=/d/b.mdb,", "DBOUT=/d/c.mdb,", "PAUSE=no"},
                  {"the value \"DBOUT=/d/c.mdb\" gives DBOUT a second time"}},
        BatchCase{
            "UnknownName",
            {"DBIN=/d/a.mdb,", "DBOUT=/d/b.mdb,", "SQL=select * from com_el where adm='F',", "ntc_id=5,",
             "PAUSE=no"},
            {"the value \"SQL=select * from com_el where adm='F'\" would be read as \"SQL=select * from "
             "com_el where adm=F\" (quotes and brackets are deleted)",
             "the value \"ntc_id=5\" names \"ntc_id\", which the program does not read: the names it reads "
             "are DBIN, DBOUT, SQL and PAUSE (a comma inside a condition or a path cuts a value there)"}},
        BatchCase{"PositionalAfterItsName",
                  {"DBOUT=/d/b.mdb,", "/d/a.mdb,", "PAUSE=no"},
                  {"the value \"/d/a.mdb\"" + kCut}}),
    [](const auto& info) { return std::string(info.param.name); });

// One command line with the source, target, SQL and pause values readStartValues is expected to
// give.
struct StartCase {
  const char* line;
  const char* source;
  const char* target;
  const char* sql;
  bool pause;
};

class StartValuesTest : public testing::TestWithParam<StartCase> {};

TEST_P(StartValuesTest, ReadsTheFourValues) {
  const auto& c = GetParam();
  const auto values = readStartValues(CommandLine(c.line));
  EXPECT_EQ(values.sourceDB, c.source) << c.line;
  EXPECT_EQ(values.targetDB, c.target) << c.line;
  EXPECT_EQ(values.sql, c.sql) << c.line;
  EXPECT_EQ(values.pause, c.pause) << c.line;
}

// Blank-separated named values with no comma stay one value. A leading comma gives an empty source
// and shifts the later values one position on. The SQL value comes back lowercased with its quotes
// deleted. Only PAUSE=no, or "nopause" in the fourth position, turns pausing off.
INSTANTIATE_TEST_SUITE_P(
    Cases, StartValuesTest,
    testing::Values(
        StartCase{R"(kestrin.exe DBIN=D:\Data\Old.mdb, DBOUT=D:\Data\New.mdb, PAUSE=no)",
                  R"(D:\Data\Old.mdb)", R"(D:\Data\New.mdb)", "", false},
        StartCase{R"(kestrin.exe c:\a.mdb,c:\b.mdb,x,nopause)", R"(c:\a.mdb)", R"(c:\b.mdb)", "", false},
        StartCase{"kestrin.exe dbin=a.mdb dbout=b.mdb", "a.mdb dbout=b.mdb", "", "", true},
        StartCase{"kestrin.exe a.mdb,b.mdb,SQL=adm='F'", "a.mdb", "b.mdb", "adm=f", true},
        StartCase{"kestrin.exe a.mdb,b.mdb,adm=f", "a.mdb", "b.mdb", "", true},  // positional "=" is absent
        StartCase{"kestrin.exe dbout=b.mdb, a.mdb", "", "b.mdb", "", true},
        StartCase{"kestrin.exe, a.mdb, b.mdb", "", "a.mdb", "b.mdb", true},
        StartCase{"kestrin.exe dbin =x.mdb", "x.mdb", "", "", true},
        StartCase{"kestrin.exe dbin  =x.mdb", "", "", "", true},  // key "DBIN " does not match
        StartCase{"kestrin.exe a.mdb,b.mdb,x,x,PAUSE=nopause", "a.mdb", "b.mdb", "", true},
        StartCase{"kestrin.exe a.mdb,b.mdb,x,no", "a.mdb", "b.mdb", "", true},
        StartCase{"kestrin.exe A.MDB , B.MDB ,  ", "A.MDB", "B.MDB", "", true},  // paths keep their case
        StartCase{"kestrin.exe", "", "", "", true}));

// The target is also kept with the case it was given, for the new file's name.
TEST(StartValues, TheTargetKeepsItsSpellingForTheNewFile) {
  // Each line is paired with the spelling expected in targetAsTyped, with the case of a given
  // target kept and an empty spelling expected for the last three lines.
  const std::pair<const char*, const char*> cases[] = {
      {R"(kestrin.exe DBIN=D:\Data\Old.mdb, DBOUT=D:\Data\New.mdb, PAUSE=no)", R"(D:\Data\New.mdb)"},
      {"kestrin.exe A.MDB , B.MDB ,  ", "B.MDB"},
      {"kestrin.exe a.mdb,X,SQL=adm='F'", ""},
      {"kestrin.exe a.mdb,Out=1.mdb", ""},
      {"kestrin.exe", ""},
  };
  // Each line is read on its own and printed when its expectation fails.
  for (const auto& [line, spelling] : cases) {
    const auto values = readStartValues(CommandLine(line));
    EXPECT_EQ(values.targetAsTyped, spelling) << line;
  }
}

}  // namespace
}  // namespace kx
