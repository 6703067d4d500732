// Bad inputs given to a batch conversion: what the program says, the status
// it ends with, the target it leaves, and a source that keeps every byte.

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <sstream>

#include "batch_run.h"

namespace kx::test {
namespace {

namespace fs = std::filesystem;

// What a case leaves at the target path.
enum class Target {
  // Checked only as fs::exists being false, so a leftover file of any size fails the case.
  None,          // no file at all
  // Checked as a com_el count of 0 and no 'Y' among the history flags.
  NotConverted,  // no notices and no successful history row
  // The history flags must be exactly "Y", so one history row, and com_el must match
  // selectedNotices run on the source.
  Converted,     // the selected notices and a history row marked 'Y'
};

// Filled by brace lists in cases(), so the field order must match the order of values in every
// list.push_back; selectedNotices comes last so cases may leave it out.
struct BadInput {
  std::string name;
  // Makes the files of the case and returns the program's arguments.
  std::function<std::vector<std::string>(BatchScratch&)> prepare;
  // The exit status the run must end with; the cases here use 0 for a conversion and 2 for every
  // refusal.
  int status;
  std::vector<std::string> messages;  // each must appear on standard error
  // An empty name takes no hash, as in MissingSource, where no source file exists.
  std::string source;                 // file under data/ whose bytes must not change
  // May differ from the DBOUT name: ApostropheInTarget judges "oneill.mdb", the name the split
  // command line would give, and TargetWithoutMdb judges "plain [not an mdb]".
  std::string target;                 // the target file under data/ that is judged
  Target outcome;
  // Notices the target must hold when converted (all of the source by default).
  std::string selectedNotices = "select count(*) from com_el";
};

// Found by gtest through argument lookup, so a failing case is printed by its name rather than its
// raw bytes.
void PrintTo(const BadInput& c, std::ostream* out) { *out << c.name; }

// Gives the batch arguments with paths under data/; named(s, "v6.mdb", "out.mdb") yields
// "DBIN=<data>/v6.mdb,", "DBOUT=<data>/out.mdb," and "PAUSE=no".
std::vector<std::string> named(BatchScratch& s, const std::string& source, const std::string& target,
                               const std::string& sql = {}) {
  std::vector<std::string> arguments{"DBIN=" + s.data(source).string() + ",",
                                     "DBOUT=" + s.data(target).string() + ","};
  // An empty condition adds no SQL value at all, so the whole source is converted.
  if (!sql.empty()) arguments.push_back("SQL=" + sql + ",");
  arguments.push_back("PAUSE=no");
  return arguments;
}

// A copy of the sample database under another name.
void copySample(BatchScratch& s, const std::string& name) {
  // Parent folders are made first, so names like "old data/notice db.mdb" work; copy_file without
  // options throws if the name already exists.
  fs::create_directories(s.data(name).parent_path());
  fs::copy_file(s.sampleV6(), s.data(name));
}

void writeBytes(BatchScratch& s, const std::string& name, const std::string& bytes) {
  // Binary mode writes the bytes unchanged; an empty string gives a file of zero bytes.
  std::ofstream(s.data(name), std::ios::binary) << bytes;
}

// Shared by the text, empty, truncated and unreadable-header cases, which all expect the same
// refusal.
const std::string kNotValid = "The source database is not a valid KRV database.";
// A condition that cannot run stops the run before the target is touched.
const std::string kConditionRefused =
    "kestrin: conversion stopped: The limiting condition cannot be run on the source database, so nothing "
    "was "
    "converted and the target was left as it was: ";

// Built once when the suite is instantiated; each prepare runs later inside its own BatchScratch.
std::vector<BadInput> cases() {
  std::vector<BadInput> list;
  // No file is made, and the empty source name skips the hash check.
  list.push_back({"MissingSource",
                  [](BatchScratch& s) { return named(s, "none.mdb", "out.mdb"); },
                  2,
                  {"[Source Database Selection Error]", "kestrin: conversion stopped: The source database <"},
                  "",
                  "out.mdb",
                  Target::None});
  // Plain text under a database name must be refused before a target is made.
  list.push_back({"TextFileSource",
                  [](BatchScratch& s) {
                    writeBytes(s, "notes.mdb", "These are not the notices you are looking for.\n");
                    return named(s, "notes.mdb", "out.mdb");
                  },
                  2,
                  {"[KRV Conversion Error]\n" + kNotValid, "kestrin: conversion stopped: " + kNotValid},
                  "notes.mdb",
                  "out.mdb",
                  Target::None});
  // A zero-byte source is refused the same way as a text file.
  list.push_back({"EmptySource",
                  [](BatchScratch& s) {
                    writeBytes(s, "empty.mdb", "");
                    return named(s, "empty.mdb", "out.mdb");
                  },
                  2,
                  {"kestrin: conversion stopped: " + kNotValid},
                  "empty.mdb",
                  "out.mdb",
                  Target::None});
  // Keeps the first half of the sample, rounded down, so the header is intact but the rest is
  // missing.
  list.push_back({"TruncatedSource",
                  [](BatchScratch& s) {
                    const auto bytes = TempEnv::readFile(s.sampleV6());
                    writeBytes(s, "cut.mdb", bytes.substr(0, bytes.size() / 2));
                    return named(s, "cut.mdb", "out.mdb");
                  },
                  2,
                  {"kestrin: conversion stopped: " + kNotValid},
                  "cut.mdb",
                  "out.mdb",
                  Target::None});
  list.push_back({"AccessFormatSource",
                  [](BatchScratch& s) {
                    // The opening bytes of an Access file, then filler: a file
                    // the program cannot read as a database.
                    std::string bytes("\x00\x01\x00\x00Standard Jet DB\x00", 20);
                    // The filler brings the file to 4096 bytes (20 + 4076).
                    bytes += std::string(4076, '\x5a');
                    writeBytes(s, "access.mdb", bytes);
                    return named(s, "access.mdb", "out.mdb");
                  },
                  2,
                  {"kestrin: conversion stopped: " + kNotValid},
                  "access.mdb",
                  "out.mdb",
                  Target::None});
  // The version number is changed in the copy's own table, so the rest of the file stays a valid
  // database.
  list.push_back({"VersionTwoSource",
                  [](BatchScratch& s) {
                    copySample(s, "v2.mdb");
                    sqliteExec(s.data("v2.mdb"), "update krv_ooak set version_no = 2");
                    return named(s, "v2.mdb", "out.mdb");
                  },
                  2,
                  {"kestrin: conversion stopped: The source database must be at least a version 3 database."},
                  "v2.mdb",
                  "out.mdb",
                  Target::None});
  // A version above the target's is refused as a backward conversion.
  list.push_back(
      {"VersionEightSource",
       [](BatchScratch& s) {
         copySample(s, "v8.mdb");
         sqliteExec(s.data("v8.mdb"), "update krv_ooak set version_no = 8");
         return named(s, "v8.mdb", "out.mdb");
       },
       2,
       {"kestrin: conversion stopped: Backward conversion is no longer allowed.", "is a version 8"},
       "v8.mdb",
       "out.mdb",
       Target::None});
  // The folder "nowhere" is never made; v6.mdb is the sample the scratch constructor copies in.
  list.push_back({"TargetFolderMissing",
                  [](BatchScratch& s) { return named(s, "v6.mdb", "nowhere/out.mdb"); },
                  2,
                  {"kestrin: conversion stopped: The folder of the target database <", "> does not exist: "},
                  "v6.mdb",
                  "nowhere/out.mdb",
                  Target::None});
  list.push_back({"TargetFolderReadOnly",
                  [](BatchScratch& s) {
                    fs::create_directories(s.data("locked"));
                    // Owner read and search only, no write, so the lock file cannot be made; the
                    // case is skipped for the superuser.
                    fs::permissions(s.data("locked"), fs::perms::owner_read | fs::perms::owner_exec,
                                    fs::perm_options::replace);
                    return named(s, "v6.mdb", "locked/out.mdb");
                  },
                  2,
                  {"kestrin: conversion stopped: Unable to lock the target database", "Permission denied"},
                  "v6.mdb",
                  "locked/out.mdb",
                  Target::None});
  // Blanks in both paths must pass through unchanged and give a full conversion.
  list.push_back({"PathsWithBlanks",
                  [](BatchScratch& s) {
                    copySample(s, "old data/notice db.mdb");
                    return named(s, "old data/notice db.mdb", "old data/new notice db.mdb");
                  },
                  0,
                  {},
                  "old data/notice db.mdb",
                  "old data/new notice db.mdb",
                  Target::Converted});
  // Non-ASCII letters in folder and file names must reach the program intact.
  list.push_back({"PathsWithNonAsciiLetters",
                  [](BatchScratch& s) {
                    copySample(s, "Übersicht/Fréquences.mdb");
                    return named(s, "Übersicht/Fréquences.mdb", "Übersicht/zielö.mdb");
                  },
                  0,
                  {},
                  "Übersicht/Fréquences.mdb",
                  "Übersicht/zielö.mdb",
                  Target::Converted});
  // Batch mode runs no value the command line's splitting would change or
  // cut: the run stops before it reads or writes anything.
  const std::string notRun = "kestrin: the command line is not run: the value \"";
  // The apostrophe would be deleted by the command line's splitting, so the run must stop before
  // reading anything.
  list.push_back({"ApostropheInSource",
                  [](BatchScratch& s) {
                    copySample(s, "o'brien.mdb");
                    return named(s, "o'brien.mdb", "out.mdb");
                  },
                  2,
                  {notRun + "DBIN=", "o'brien.mdb\" would be read as \"DBIN=",
                   "obrien.mdb\" (quotes and brackets are deleted)"},
                  "o'brien.mdb",
                  "out.mdb",
                  Target::None});
  // The judged target is "oneill.mdb", the name the deletion would produce, proving nothing was
  // written there.
  list.push_back({"ApostropheInTarget",
                  [](BatchScratch& s) { return named(s, "v6.mdb", "o'neill.mdb"); },
                  2,
                  {notRun + "DBOUT=", "(quotes and brackets are deleted)"},
                  "v6.mdb",
                  "oneill.mdb",
                  Target::None});
  // The comma inside the condition ends the SQL value early, leaving "adm from com_el" over.
  list.push_back(
      {"ConditionCutByAComma",
       [](BatchScratch& s) { return named(s, "v6.mdb", "out.mdb", "select ntc_id, adm from com_el"); },
       2,
       {notRun + "adm from com_el\" is left over after the values the program reads"},
       "v6.mdb",
       "out.mdb",
       Target::None});
  // victim.mdb already exists and is the judged source, so the file a cut value could overwrite is
  // proved unchanged, and backup.mdb must not appear.
  list.push_back({"TargetCutByAComma",
                  [](BatchScratch& s) {
                    copySample(s, "victim.mdb");
                    return named(s, "v6.mdb", "victim.mdb,backup.mdb");
                  },
                  2,
                  {notRun + "backup.mdb\" is left over after the values the program reads"},
                  "victim.mdb",
                  "backup.mdb",
                  Target::None});
  // Blanks around "=" inside the condition would be dropped by the splitting, changing the
  // statement.
  list.push_back(
      {"EqualsWithBlanksInACondition",
       [](BatchScratch& s) { return named(s, "v6.mdb", "out.mdb", "select * from com_el where ntc_id = 1"); },
       2,
       {notRun + "SQL=select * from com_el where ntc_id = 1\" would be read as",
        "(blanks around \"=\" are dropped)"},
       "v6.mdb",
       "out.mdb",
       Target::None});
  // ".exe" inside a value is only part of it.
  list.push_back({"ExeInsidePaths",
                  [](BatchScratch& s) {
                    // The folder name holds ".exe" and the target name "exe" inside a word;
                    // neither may end the value.
                    copySample(s, "setup.exe.files/a.mdb");
                    return named(s, "setup.exe.files/a.mdb", "my.executive.mdb");
                  },
                  0,
                  {},
                  "setup.exe.files/a.mdb",
                  "my.executive.mdb",
                  Target::Converted});
  // The program marks a target without ".mdb" as refused; a batch run stops
  // there instead of writing a database under the marked name.
  list.push_back({"TargetWithoutMdb",
                  [](BatchScratch& s) { return named(s, "v6.mdb", "plain"); },
                  2,
                  {"[Target Database Selection Error]\nThe specified Target file is not a database file.",
                   "kestrin: conversion stopped: The specified Target file is not a database file"},
                  "v6.mdb",
                  "plain [not an mdb]",
                  Target::None});
  // A condition that is not a select is refused with the statement quoted after the shared
  // message.
  list.push_back({"ConditionNotASelect",
                  [](BatchScratch& s) { return named(s, "v6.mdb", "out.mdb", "delete from com_el"); },
                  2,
                  {kConditionRefused + "delete from com_el"},
                  "v6.mdb",
                  "out.mdb",
                  Target::None});
  // A second statement after a semicolon is refused even though the first is a select.
  list.push_back({"ConditionWithTwoStatements",
                  [](BatchScratch& s) {
                    return named(s, "v6.mdb", "out.mdb", "select * from com_el; delete from com_el");
                  },
                  2,
                  {kConditionRefused, "statement refused: more than one statement in one text"},
                  "v6.mdb",
                  "out.mdb",
                  Target::None});
  // A call to load_extension inside an otherwise valid select is refused.
  list.push_back({"ConditionLoadingAnExtension",
                  [](BatchScratch& s) {
                    return named(s, "v6.mdb", "out.mdb",
                                 "select * from com_el where load_extension(/tmp/evil.so) is null");
                  },
                  2,
                  {kConditionRefused, "statement refused: load_extension is not allowed"},
                  "v6.mdb",
                  "out.mdb",
                  Target::None});
  // Capital keywords are accepted; the expected count runs the same condition in lower case on the
  // source.
  list.push_back({"ConditionInCapitals",
                  [](BatchScratch& s) {
                    return named(s, "v6.mdb", "out.mdb", "SELECT * FROM com_el WHERE ntc_id < 90000011");
                  },
                  0,
                  {},
                  "v6.mdb",
                  "out.mdb",
                  Target::Converted,
                  "select count(*) from com_el where ntc_id < 90000011"});
  // "border" holds "order" inside it and must not be taken as an order clause; the expected count
  // leaves out only notice 90000003.
  list.push_back({"ConditionWithOrderInsideAWord",
                  [](BatchScratch& s) {
                    return named(s, "v6.mdb", "out.mdb",
                                 "select * from com_el where ntc_id not in (select 90000003 as border)");
                  },
                  0,
                  {},
                  "v6.mdb",
                  "out.mdb",
                  Target::Converted,
                  "select count(*) from com_el where ntc_id <> 90000003"});
  // A condition with its own order clause must still convert the rows it selects.
  list.push_back({"ConditionWithItsOwnOrder",
                  [](BatchScratch& s) {
                    return named(s, "v6.mdb", "out.mdb",
                                 "select * from com_el where ntc_id < 90000011 order by ntc_id desc");
                  },
                  0,
                  {},
                  "v6.mdb",
                  "out.mdb",
                  Target::Converted,
                  "select count(*) from com_el where ntc_id < 90000011"});
  return list;
}

// A plain value-parameterised suite with no setup of its own; each case builds its own scratch.
class BadInputTest : public ::testing::TestWithParam<BadInput> {};

TEST_P(BadInputTest, EndsAsExpectedAndLeavesTheSourceAlone) {
  const BadInput& c = GetParam();
  // The superuser ignores permission bits, so the read-only folder would not stop the run.
  if (c.name == "TargetFolderReadOnly" && geteuid() == 0)
    GTEST_SKIP() << "the superuser writes into read-only folders";
  BatchScratch scratch;
  const auto arguments = c.prepare(scratch);
  // The hash is taken after prepare and before the run, so only the program's changes count.
  const fs::path source = c.source.empty() ? fs::path() : scratch.data(c.source);
  const std::string before = source.empty() ? "" : fileHash(source);

  const auto result = scratch.run(arguments);

  EXPECT_EQ(result.status, c.status) << result.errors;
  // Each expected message is a substring of standard error, not a whole line.
  for (const auto& message : c.messages)
    EXPECT_NE(result.errors.find(message), std::string::npos) << message << "\n---\n" << result.errors;
  // On success, no error line may carry the program's prefix except those reporting data not
  // carried or moved to cmr_syst.
  if (c.status == 0) {
    // A converted run says nothing but what it did not carry (and what of
    // that went into a table of another layout).
    std::istringstream lines(result.errors);
    for (std::string line; std::getline(lines, line);) {
      if (line.find(" not carried by this conversion") == std::string::npos &&
          line.find(" went into cmr_syst") == std::string::npos) {
        EXPECT_EQ(line.find("kestrin:"), std::string::npos) << result.errors;
      }
    }
  }
  if (!source.empty()) {
    EXPECT_EQ(fileHash(source), before) << "the source was changed";
  }

  // Resolved for every outcome, since even refusals must be checked for a file at the judged name.
  const fs::path target = scratch.data(c.target);
  switch (c.outcome) {
    case Target::None:
      EXPECT_FALSE(fs::exists(target)) << target;
      break;
    case Target::NotConverted:
      ASSERT_TRUE(fs::exists(target));
      // at throws when the target has no com_el table, failing the case.
      EXPECT_EQ(dataCounts(target).at("com_el"), 0);
      EXPECT_EQ(historyFlags(target).find('Y'), std::string::npos);
      break;
    case Target::Converted: {
      ASSERT_TRUE(fs::exists(target)) << target;
      // Exactly "Y": one history row, and it marks success.
      EXPECT_EQ(historyFlags(target), "Y");
      // Converted cases always name a source, so the count runs the case's selection on the
      // unchanged source.
      EXPECT_EQ(dataCounts(target).at("com_el"), sqliteScalar(source, c.selectedNotices));
      break;
    }
  }
}

// The program started from a folder whose name holds a blank reads its values
// as given.
TEST(BadInput, ProgramPathWithABlank) {
  BatchScratch scratch;
  fs::create_directories(scratch.data("my tools"));
  // A link inside a folder with a blank in its name runs the built program from that path.
  fs::create_symlink(BatchScratch::builtProgram(), scratch.data("my tools/kestrin"));
  scratch.useProgram(scratch.data("my tools/kestrin"));
  const auto result = scratch.convert(scratch.sampleV6(), scratch.data("out.mdb"));
  EXPECT_EQ(result.status, 0) << result.errors;
  EXPECT_EQ(historyFlags(scratch.data("out.mdb")), "Y");
}

// Case names become test names, so they must be unique and made of letters and digits, as gtest
// requires of parameter names.
INSTANTIATE_TEST_SUITE_P(Batch, BadInputTest, ::testing::ValuesIn(cases()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace kx::test
