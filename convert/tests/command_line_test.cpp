#include "convert/command_line.h"

#include <gtest/gtest.h>

namespace kx {
namespace {

TEST(CommandLine, SplitsValuesAndNamedValues) {
  const CommandLine line(R"(kestrin.exe DBIN=D:\Data\Old.mdb, DBOUT=D:\Data\New.mdb, PAUSE=no)");
  EXPECT_EQ(line.Count(), 4u);
  EXPECT_EQ(line.GetCmdLineParameter(1), "kestrin.exe");
  EXPECT_EQ(line.GetCmdLineParameter("dbin"), R"(D:\Data\Old.mdb)");
  EXPECT_EQ(line.GetCmdLineParameter(4), "PAUSE=no");
  EXPECT_EQ(line.GetCmdLineParameter(0), "");
  EXPECT_EQ(line.GetCmdLineParameter(5), "");
  EXPECT_EQ(line.GetCmdLineParameter("nothing"), "");
}

TEST(CommandLine, QuotedProgramPathAndEmptyValues) {
  const CommandLine quoted(R"("C:\Program Files\kestrin.exe" a.mdb)");
  EXPECT_EQ(quoted.GetCmdLineParameter(1), R"(C:\Program Files\kestrin.exe)");
  EXPECT_EQ(quoted.GetCmdLineParameter(2), "a.mdb");

  const CommandLine commas("kestrin.exe a,,b,");  // ",," keeps a position; a trailing "," adds nothing
  EXPECT_EQ(commas.Count(), 4u);
  EXPECT_EQ(commas.GetCmdLineParameter(3), "");
  EXPECT_EQ(commas.GetCmdLineParameter(4), "b");

  const CommandLine twice("kestrin.exe dbin=first.mdb, DBIN=second.mdb");
  EXPECT_EQ(twice.GetCmdLineParameter("DBIN"), "first.mdb");
}

TEST(CommandLine, ProgramWithoutExtensionEndsAtTheFirstBlank) {
  const char* argv[] = {"/opt/kx/bin/kestrin", "/tmp/a.mdb,", "/tmp/b.mdb"};
  const auto line = CommandLine::fromArguments(3, argv);
  EXPECT_EQ(line.GetCmdLineParameter(1), "/opt/kx/bin/kestrin");
  EXPECT_EQ(line.GetCmdLineParameter(2), "/tmp/a.mdb");
  EXPECT_EQ(line.GetCmdLineParameter(3), "/tmp/b.mdb");
  EXPECT_EQ(CommandLine("/opt/kx/bin/kestrin").Count(), 1u);
}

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

INSTANTIATE_TEST_SUITE_P(
    Cases, StartValuesTest,
    testing::Values(
        StartCase{R"(kestrin.exe DBIN=D:\Data\Old.mdb, DBOUT=D:\Data\New.mdb, PAUSE=no)",
                  R"(d:\data\old.mdb)", R"(d:\data\new.mdb)", "", false},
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
        StartCase{"kestrin.exe A.MDB , B.MDB ,  ", "a.mdb", "b.mdb", "", true},
        StartCase{"kestrin.exe", "", "", "", true}));

// The target is also kept with the case it was given, for the new file's name.
TEST(StartValues, TheTargetKeepsItsSpellingForTheNewFile) {
  const std::pair<const char*, const char*> cases[] = {
      {R"(kestrin.exe DBIN=D:\Data\Old.mdb, DBOUT=D:\Data\New.mdb, PAUSE=no)", R"(D:\Data\New.mdb)"},
      {"kestrin.exe A.MDB , B.MDB ,  ", "B.MDB"},
      {"kestrin.exe a.mdb,X,SQL=adm='F'", ""},
      {"kestrin.exe a.mdb,Out=1.mdb", ""},
      {"kestrin.exe", ""},
  };
  for (const auto& [line, spelling] : cases) {
    const auto values = readStartValues(CommandLine(line));
    EXPECT_EQ(values.targetAsTyped, spelling) << line;
  }
}

}  // namespace
}  // namespace kx
