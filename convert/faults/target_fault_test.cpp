// A target that is the source under another name, and the files around a
// target: the source keeps every byte, the target ends as a complete
// conversion or is refused with a reason, and no other file is written.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>

#include "batch_run.h"

namespace kx::test {
namespace {

namespace fs = std::filesystem;

// A spelling of data/v6.mdb given as the target.
struct SourceSpelling {
  std::string name;
  // Makes what the spelling needs and returns it, as a path.
  std::function<fs::path(BatchScratch&)> prepare;
  // What the data folder holds afterwards.
  std::vector<std::string> files;
  std::string target;  // the converted database under data/
};

void PrintTo(const SourceSpelling& c, std::ostream* out) { *out << c.name; }

const std::vector<SourceSpelling> kSpellings = {
    {"SameText", [](BatchScratch& s) { return s.data("v6.mdb"); }, {"v6.log", "v6.mdb", "v6.v06"}, "v6.mdb"},
    {"LeadingDot",
     [](BatchScratch& s) { return s.data("./v6.mdb"); },
     {"v6.log", "v6.mdb", "v6.v06"},
     "v6.mdb"},
    {"ParentStep",
     [](BatchScratch& s) {
       fs::create_directories(s.data("sub"));
       return s.data("sub/../v6.mdb");
     },
     {"sub", "v6.log", "v6.mdb", "v6.v06"},
     "v6.mdb"},
    {"OtherCase", [](BatchScratch& s) { return s.data("V6.MDB"); }, {"v6.log", "v6.mdb", "v6.v06"}, "v6.mdb"},
    // The link is replaced by the converted database; the source it pointed
    // at is renamed as it would be under its own name.
    {"Symlink",
     [](BatchScratch& s) {
       fs::create_symlink(s.data("v6.mdb"), s.data("link.mdb"));
       return s.data("link.mdb");
     },
     {"link.log", "link.mdb", "v6.v06"},
     "link.mdb"},
    {"HardLink",
     [](BatchScratch& s) {
       fs::create_hard_link(s.data("v6.mdb"), s.data("hard.mdb"));
       return s.data("hard.mdb");
     },
     {"hard.log", "hard.mdb", "v6.v06"},
     "hard.mdb"},
};

class TargetNamesTheSource : public ::testing::TestWithParam<SourceSpelling> {};

TEST_P(TargetNamesTheSource, SourceIsRenamedIntactAndTheTargetConverted) {
  const auto& c = GetParam();
  BatchScratch scratch;
  const auto before = fileHash(scratch.sampleV6());
  const auto notices = sqliteCount(scratch.sampleV6(), "select count(*) from com_el");
  const auto target = c.prepare(scratch);

  const auto result = scratch.convert(scratch.sampleV6(), target);

  EXPECT_EQ(result.status, 0) << result.errors;
  EXPECT_EQ(fileHash(scratch.data("v6.v06")), before) << "the source was changed";
  EXPECT_EQ(filesIn(scratch.data("")), c.files);
  const auto converted = scratch.data(c.target);
  EXPECT_FALSE(fs::is_symlink(converted));
  EXPECT_EQ(historyFlags(converted), "Y");
  EXPECT_EQ(dataCounts(converted).at("com_el"), notices);
}

INSTANTIATE_TEST_SUITE_P(Batch, TargetNamesTheSource, ::testing::ValuesIn(kSpellings),
                         [](const auto& info) { return info.param.name; });

// The source converted into itself gives the same database, value by value,
// as a conversion into another file, and its history names the file the
// engine read.
TEST(TargetFault, SourceConvertedIntoItselfReconcilesWithAConversionIntoAnotherFile) {
  BatchScratch scratch;
  const auto reference = scratch.data("reference.mdb");
  ASSERT_EQ(scratch.convert(scratch.sampleV6(), reference).status, 0);

  const auto result = scratch.convert(scratch.sampleV6(), scratch.sampleV6());

  ASSERT_EQ(result.status, 0) << result.errors;
  // The version table stamps the time of its run; every other table matches.
  auto contents = tableContents(scratch.sampleV6());
  auto expected = tableContents(reference);
  EXPECT_EQ(contents.erase("krv_ooak"), 1u);
  expected.erase("krv_ooak");
  EXPECT_GT(expected.size(), 10u);
  for (const auto& [table, rows] : expected) EXPECT_TRUE(contents[table] == rows) << table;
  EXPECT_EQ(contents.size(), expected.size());
  const std::string version = "select version_no, version_no_sub from krv_ooak";
  EXPECT_EQ(sqliteRows(scratch.sampleV6(), version), sqliteRows(reference, version));
  EXPECT_EQ(sqliteRows(scratch.sampleV6(), "select upd_db, upd_src, f_success from upd_hist"),
            std::vector<std::string>{scratch.data("v6.v06").string() + "|v6|Y"});
}

// One run owns its target: a second run into it while the first writes is
// refused at once and touches nothing, and the first completes. The first is
// held still meanwhile, so a second run that waited for it would never end
// (the batch run's safety stop ends it).
TEST(TargetFault, ASecondRunIntoARunningTargetIsRefusedAtOnceAndTheFirstCompletes) {
  BatchScratch scratch;
  const auto source = scratch.sampleV6();
  const auto other = scratch.data("other.mdb");
  fs::copy_file(source, other);
  const auto target = scratch.data("out.mdb");
  const auto sourceBefore = fileHash(source);
  const auto otherBefore = fileHash(other);

  BatchResult second;
  std::string targetBefore;
  std::string targetAfter;
  Disturbance pause;
  pause.log = scratch.data("out.log");
  pause.callOnLogText = "Update History record inserted";
  pause.call = [&](pid_t first) {
    kill(first, SIGSTOP);  // the first run holds still in the middle of its transfer
    targetBefore = fileHash(target);
    second = scratch.convert(other, target);
    targetAfter = fileHash(target);
    kill(first, SIGCONT);
  };
  const auto first = scratch.convert(source, target, {}, pause);

  EXPECT_EQ(second.status, 2) << second.errors;
  EXPECT_NE(second.errors.find("kestrin: conversion stopped: Another conversion is writing into the target "
                               "database <" +
                               target.string() + ">"),
            std::string::npos)
      << second.errors;
  EXPECT_EQ(targetAfter, targetBefore);
  EXPECT_EQ(first.status, 0) << first.errors;
  EXPECT_EQ(historyFlags(target), "Y");
  EXPECT_EQ(dataCounts(target).at("com_el"), sqliteCount(source, "select count(*) from com_el"));
  EXPECT_EQ(fileHash(source), sourceBefore);
  EXPECT_EQ(fileHash(other), otherBefore);
  EXPECT_EQ(filesIn(scratch.data("")),
            (std::vector<std::string>{"other.mdb", "out.log", "out.mdb", "v6.mdb"}));
  const auto log = TempEnv::readFile(scratch.data("out.log"));
  EXPECT_EQ(log.find("KRV Database update on"), log.rfind("KRV Database update on")) << "one run's log";
}

// A run never replaces a database another run is reading as its source:
// the second run is refused naming that, the source keeps every byte, and
// the first run converts it completely.
TEST(TargetFault, ARunIntoAnotherRunsSourceIsRefusedAndTheFirstCompletes) {
  BatchScratch scratch;
  const auto source = scratch.sampleV6();
  const auto reference = scratch.data("reference.mdb");
  ASSERT_EQ(scratch.convert(source, reference).status, 0);
  const auto sourceBefore = fileHash(source);
  const auto target = scratch.data("out.mdb");
  const auto other = scratch.data("other.mdb");
  fs::copy_file(source, other);

  BatchResult second;
  std::string sourceDuring;
  Disturbance pause;
  pause.log = scratch.data("out.log");
  pause.callOnLogText = "Update History record inserted";
  pause.call = [&](pid_t first) {
    kill(first, SIGSTOP);  // the first run holds still while it reads its source
    second = scratch.convert(other, source);
    sourceDuring = fileHash(source);
    kill(first, SIGCONT);
  };
  const auto first = scratch.convert(source, target, {}, pause);

  EXPECT_EQ(second.status, 2) << second.errors;
  EXPECT_NE(second.errors.find("kestrin: conversion stopped: Another conversion is reading the target "
                               "database <" +
                               source.string() + "> as its source."),
            std::string::npos)
      << second.errors;
  EXPECT_EQ(sourceDuring, sourceBefore);
  EXPECT_EQ(first.status, 0) << first.errors;
  EXPECT_EQ(historyFlags(target), "Y");
  auto converted = tableContents(target);
  auto expected = tableContents(reference);
  converted.erase("krv_ooak");  // the time of the run
  expected.erase("krv_ooak");
  EXPECT_EQ(converted, expected);
  EXPECT_EQ(fileHash(source), sourceBefore);
  EXPECT_EQ(filesIn(scratch.data("")),
            (std::vector<std::string>{"other.mdb", "out.log", "out.mdb", "reference.log", "reference.mdb",
                                      "v6.mdb"}));
}

// Runs started together share the data-source definitions: each points them
// at its own files and connects before the other changes them.
TEST(TargetFault, RunsStartedTogetherIntoTwoTargetsBothConvert) {
  BatchScratch scratch;
  const auto source = scratch.sampleV6();
  BatchResult second;
  Disturbance together;
  together.call = [&](pid_t) { second = scratch.convert(source, scratch.data("two.mdb")); };
  const auto first = scratch.convert(source, scratch.data("one.mdb"), {}, together);

  EXPECT_EQ(first.status, 0) << first.errors;
  EXPECT_EQ(second.status, 0) << second.errors;
  for (const char* name : {"one.mdb", "two.mdb"}) {
    EXPECT_EQ(historyFlags(scratch.data(name)), "Y") << name;
    EXPECT_EQ(dataCounts(scratch.data(name)).at("com_el"),
              sqliteCount(source, "select count(*) from com_el"));
  }
  const auto definitions = TempEnv::readFile(std::getenv("ODBCINI"));
  for (const char* dsn : {"[KRV-UPD-FROM]", "[KRV-UPD-TO]"}) {
    const auto section = definitions.find(dsn);
    ASSERT_NE(section, std::string::npos) << definitions;
    EXPECT_NE(definitions.find("Driver", section), std::string::npos) << definitions;
  }
}

// A link at the target's name is replaced by the new database; the file it
// pointed at keeps every byte.
TEST(TargetFault, ALinkAsTheTargetIsReplacedAndWhatItPointsAtKept) {
  BatchScratch scratch;
  const auto victim = scratch.data("victim.mdb");
  fs::copy_file(scratch.sampleV6(), victim);
  const auto victimBefore = fileHash(victim);
  const auto target = scratch.data("out.mdb");
  fs::create_symlink(victim, target);

  const auto result = scratch.convert(scratch.sampleV6(), target);

  EXPECT_EQ(result.status, 0) << result.errors;
  EXPECT_EQ(fileHash(victim), victimBefore);
  EXPECT_FALSE(fs::is_symlink(target));
  EXPECT_EQ(historyFlags(target), "Y");
  EXPECT_EQ(filesIn(scratch.data("")),
            (std::vector<std::string>{"out.log", "out.mdb", "v6.mdb", "victim.mdb"}));
}

std::string octal(fs::perms perms) {
  std::ostringstream out;
  out << std::oct << static_cast<unsigned>(perms);
  return out.str();
}

// A replaced target keeps the mode its owner gave it; a new one is made as
// the umask says, never with the container's mode. Its log, which holds row
// keys and the condition, gives no one access the target does not give:
// made so, or, made before, narrowed to it.
TEST(TargetFault, ATargetKeepsItsOwnModeAndItsLogGivesNoMoreAccess) {
  constexpr auto rw = fs::perms::owner_read | fs::perms::owner_write;
  struct Case {
    const char* name;
    std::optional<fs::perms> existing;  // the mode of a finished target there before
    bool logBefore;                     // whether that target's log stays there
    mode_t umask;
    fs::perms expected;
    fs::perms expectedLog;
  } const cases[] = {
      {"private target", rw, true, 022, rw, rw},
      {"private target, new log", rw, false, 022, rw, rw},
      {"group target", rw | fs::perms::group_read, true, 077, rw | fs::perms::group_read,
       rw | fs::perms::group_read},
      {"new under umask 077", std::nullopt, false, 077, rw, rw},
      {"new under umask 027", std::nullopt, false, 027, rw | fs::perms::group_read,
       rw | fs::perms::group_read},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    BatchScratch scratch;
    const auto target = scratch.data("out.mdb");
    const auto log = scratch.data("out.log");
    if (c.existing) {
      const mode_t open = ::umask(022);
      ASSERT_EQ(scratch.convert(scratch.sampleV6(), target).status, 0);
      ::umask(open);
      fs::permissions(target, *c.existing);
      if (!c.logBefore) fs::remove(log);
    }
    const mode_t before = ::umask(c.umask);
    const auto result = scratch.convert(scratch.sampleV6(), target);
    ::umask(before);

    EXPECT_EQ(result.status, 0) << result.errors;
    EXPECT_EQ(historyFlags(target), "Y");
    EXPECT_EQ(octal(fs::status(target).permissions()), octal(c.expected));
    EXPECT_EQ(octal(fs::status(log).permissions()), octal(c.expectedLog));
  }
}

// In a folder that takes no hard link (vfat, exFAT, some network shares)
// the target is moved aside while the run begins: a run that converts
// leaves nothing beside the new target, which keeps the old one's mode; a
// run that cannot place its container puts the target back byte for byte.
TEST(TargetFault, InAFolderWithoutHardLinksTheTargetIsMovedAsideAndNothingIsLeft) {
  struct Case {
    const char* name;
    bool containerMissing;
    int status;
  } const cases[] = {{"converted", false, 0}, {"no container", true, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    BatchScratch scratch;
    const auto target = scratch.data("out.mdb");
    ASSERT_EQ(scratch.convert(scratch.sampleV6(), target).status, 0);
    const auto private_ = fs::perms::owner_read | fs::perms::owner_write;
    fs::permissions(target, private_);
    const auto bytes = fileHash(target);
    const auto files = filesIn(scratch.data(""));
    if (c.containerMissing) fs::remove(scratch.ownReference() / "ap4_v7.mdb");
    scratch.preload({KX_NO_HARD_LINKS});

    const auto result = scratch.convert(scratch.sampleV6(), target);

    EXPECT_EQ(result.status, c.status) << result.errors;
    EXPECT_EQ(filesIn(scratch.data("")), files);
    EXPECT_EQ(octal(fs::status(target).permissions()), octal(private_));
    if (c.containerMissing) {
      EXPECT_NE(result.errors.find("Unable to copy the empty container"), std::string::npos) << result.errors;
      EXPECT_EQ(fileHash(target), bytes);
    } else {
      EXPECT_EQ(historyFlags(target), "Y");
    }
  }
}

// A link at the log's name is refused with a message; the file it points at
// keeps every byte.
TEST(TargetFault, ALinkAsTheLogIsRefusedAndWhatItPointsAtKept) {
  BatchScratch scratch;
  const auto victim = scratch.data("victim.txt");
  std::ofstream(victim) << "keep me\n";
  fs::create_symlink(victim, scratch.data("out.log"));

  const auto result = scratch.convert(scratch.sampleV6(), scratch.data("out.mdb"));

  EXPECT_NE(result.errors.find(
                "[Log File Error]\nFYI: Cannot create/open log file: " + scratch.data("out.log").string() +
                "\n(it is a symbolic link; the log is written only into a file of its own)"),
            std::string::npos)
      << result.errors;
  EXPECT_EQ(TempEnv::readFile(victim), "keep me\n");
  EXPECT_TRUE(fs::is_symlink(scratch.data("out.log")));
  EXPECT_EQ(historyFlags(scratch.data("out.mdb")), "Y");
}

// A log name that is no file (a named pipe, which would hold the run until
// something reads it, or a folder) is refused as a link is: the run
// converts without a log, says so, and the pipe is left as it was.
TEST(TargetFault, ALogThatIsNoFileIsRefusedAndTheRunConverts) {
  BatchScratch scratch;
  const auto reference = scratch.data("reference.mdb");
  ASSERT_EQ(scratch.convert(scratch.sampleV6(), reference).status, 0);
  // The version table holds the time of the run.
  const auto contentsOf = [](const fs::path& database) {
    auto contents = tableContents(database);
    contents.erase("krv_ooak");
    return contents;
  };
  const auto expected = contentsOf(reference);
  const struct {
    const char* name;
    std::function<void(const fs::path&)> make;
    const char* kind;
  } cases[] = {
      {"pipe", [](const fs::path& log) { ASSERT_EQ(::mkfifo(log.c_str(), 0600), 0); }, "a named pipe (FIFO)"},
      {"folder", [](const fs::path& log) { fs::create_directories(log); }, "a folder"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto target = scratch.data(std::string(c.name) + ".mdb");
    const auto log = scratch.data(std::string(c.name) + ".log");
    fs::copy_file(reference, target);  // an existing target, replaced by the run
    c.make(log);
    const auto result = scratch.convert(scratch.sampleV6(), target);

    EXPECT_EQ(result.status, 0) << result.errors;
    EXPECT_NE(result.errors.find("[Log File Error]\nFYI: Cannot create/open log file: " + log.string() +
                                 "\n(it is " + c.kind +
                                 ", not a file; the log is written only into a file of "
                                 "its own)"),
              std::string::npos)
        << result.errors;
    EXPECT_EQ(historyFlags(target).back(), 'Y');
    EXPECT_EQ(contentsOf(target), expected);
    EXPECT_FALSE(fs::exists(scratch.data(std::string(c.name) + ".mdb.lock")));
    EXPECT_EQ(fs::symlink_status(log).type(),
              std::string(c.name) == "pipe" ? fs::file_type::fifo : fs::file_type::directory);
  }
}

// A scratch folder the run cannot use stops the run, naming the variable
// that chose it, before the target is locked or replaced: the existing
// target keeps every byte.
TEST(TargetFault, AnUnusableScratchFolderStopsTheRunBeforeTheTargetIsTouched) {
  BatchScratch scratch;
  const auto target = scratch.data("out.mdb");
  ASSERT_EQ(scratch.convert(scratch.sampleV6(), target).status, 0);
  std::ofstream(scratch.data("plain.txt")) << "a file, not a folder\n";
  const auto roomy = scratch.root() / "roomy-scratch";
  fs::create_directories(roomy);
  const struct {
    const char* variable;
    fs::path folder;
    const char* why;
  } cases[] = {
      {"TMPDIR", scratch.data("gone"), "it does not exist"},
      {"TMPDIR", scratch.data("plain.txt"), "it is no folder"},
      // The database engine would go past it to TMPDIR's folder on its own.
      {"SQLITE_TMPDIR", scratch.data("gone"), "it does not exist"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.variable) + "=" + c.folder.string());
    const auto targetBefore = fileHash(target);
    const auto before = filesIn(scratch.data(""));
    scratch.setEnv("TMPDIR", roomy.string());
    scratch.setEnv(c.variable, c.folder.string());

    const auto result = scratch.convert(scratch.sampleV6(), target);

    EXPECT_EQ(result.status, 2) << result.errors;
    EXPECT_NE(result.errors.find("kestrin: conversion stopped: The scratch folder " + c.folder.string() +
                                 " that " + c.variable + " names cannot be used: " + c.why),
              std::string::npos)
        << result.errors;
    EXPECT_EQ(fileHash(target), targetBefore);
    EXPECT_EQ(filesIn(scratch.data("")), before);  // no lock left, nothing new
    scratch.unsetEnv(c.variable);
  }
}

// A scratch folder with less room than the run asks for there stops the run
// before the target is locked or replaced, naming the folder, the variable
// that chose it, the room asked for (an eighth of the source's size) and the
// room there: a run that ran out of it half-way would leave a finished
// target with only some of its tables. SQLITE_TMPDIR, which decides where
// the database's own temporary files go, chooses it before TMPDIR.
TEST(TargetFault, AScratchFolderTooSmallForTheRunStopsItBeforeTheTargetIsTouched) {
  BatchScratch scratch;
  const auto source = scratch.generated("big.mdb", "6.1", 6000);
  const auto target = scratch.data("out.mdb");
  ASSERT_EQ(scratch.convert(source, target).status, 0);
  const auto small = scratch.root() / "small-scratch";
  const auto hold = smallDisk(small, 64 * 1024);
  if (!hold) GTEST_SKIP() << "a small disk for the scratch folder needs the superuser to mount it";
  const auto roomy = scratch.root() / "roomy-scratch";
  fs::create_directories(roomy);
  const auto size = fs::file_size(source);
  for (const char* variable : {"TMPDIR", "SQLITE_TMPDIR"}) {
    SCOPED_TRACE(variable);
    const auto targetBefore = fileHash(target);
    const auto logBefore = fileHash(scratch.data("out.log"));
    const auto before = filesIn(scratch.data(""));
    scratch.setEnv("TMPDIR", roomy.string());
    scratch.setEnv(variable, small.string());

    const auto result = scratch.convert(source, target);

    EXPECT_EQ(result.status, 2) << result.errors;
    EXPECT_NE(result.errors.find("kestrin: conversion stopped: The scratch folder " + small.string() +
                                 " that " + variable + " names has "),
              std::string::npos)
        << result.errors;
    EXPECT_NE(result.errors.find(" bytes free, and this run asks for " + std::to_string((size + 7) / 8) +
                                 " bytes there, an eighth of the source database's " + std::to_string(size) +
                                 " bytes"),
              std::string::npos)
        << result.errors;
    EXPECT_NE(
        result.errors.find("point " + std::string(variable) + " at a folder on a disk with that much room"),
        std::string::npos)
        << result.errors;
    EXPECT_EQ(fileHash(target), targetBefore);
    EXPECT_EQ(fileHash(scratch.data("out.log")), logBefore);
    EXPECT_EQ(filesIn(scratch.data("")), before);  // no lock left, nothing new
    EXPECT_EQ(filesIn(small), std::vector<std::string>{});
    EXPECT_EQ(filesIn(roomy), std::vector<std::string>{});
  }
}

// A target path the database driver cannot open is refused, with the
// reason, before the existing target is replaced.
TEST(TargetFault, ATargetPathTooLongToOpenIsRefusedBeforeAnythingIsReplaced) {
  BatchScratch scratch;
  const auto folder =
      scratch.data(std::string(200, 'a') + "/" + std::string(200, 'b') + "/" + std::string(120, 'c'));
  fs::create_directories(folder);
  const auto target = folder / "out.mdb";
  std::ofstream(target) << "the existing target\n";
  const auto sourceBefore = fileHash(scratch.sampleV6());

  const auto result = scratch.convert(scratch.sampleV6(), target);

  EXPECT_EQ(result.status, 2) << result.errors;
  EXPECT_NE(
      result.errors.find("kestrin: conversion stopped: The target database <" + target.string() +
                         "> cannot be opened: its full path is " + std::to_string(target.string().size()) +
                         " bytes long, and the database driver opens paths of at most 504 bytes."),
      std::string::npos)
      << result.errors;
  EXPECT_EQ(TempEnv::readFile(target), "the existing target\n");
  EXPECT_EQ(filesIn(folder), std::vector<std::string>{"out.mdb"});
  EXPECT_EQ(fileHash(scratch.sampleV6()), sourceBefore);
}

// Paths are stored and shown as they are on disk, whatever case they were
// given in.
TEST(TargetFault, HistoryAndLogNameThePathsAsTheyAreOnDisk) {
  BatchScratch scratch;
  fs::create_directories(scratch.data("Runs"));
  const auto source = scratch.data("Runs/Notices V6.mdb");
  fs::copy_file(scratch.sampleV6(), source);
  const auto target = scratch.data("Runs/Out V7.mdb");

  const auto result = scratch.convert(scratch.data("runs/notices v6.mdb"), target);

  ASSERT_EQ(result.status, 0) << result.errors;
  EXPECT_EQ(sqliteRows(target, "select upd_db, upd_src, f_success from upd_hist"),
            std::vector<std::string>{source.string() + "|Notices V6|Y"});
  EXPECT_EQ(filesIn(scratch.data("Runs")),
            (std::vector<std::string>{"Notices V6.mdb", "Out V7.log", "Out V7.mdb"}));
  EXPECT_NE(TempEnv::readFile(scratch.data("Runs/Out V7.log")).find("DB  = " + target.string() + "\r\n"),
            std::string::npos);
}

// A folder whose name holds ".mdb" keeps it: the log goes beside the
// target, under the target's name.
TEST(TargetFault, TheLogOfATargetInAFolderNamedLikeADatabaseIsBesideIt) {
  BatchScratch scratch;
  fs::create_directories(scratch.data("arch.mdb.d"));
  const auto target = scratch.data("arch.mdb.d/t.mdb");

  const auto result = scratch.convert(scratch.sampleV6(), target);

  ASSERT_EQ(result.status, 0) << result.errors;
  EXPECT_EQ(result.errors.find("Cannot create/open log file"), std::string::npos) << result.errors;
  EXPECT_EQ(filesIn(scratch.data("arch.mdb.d")), (std::vector<std::string>{"t.log", "t.mdb"}));
  const auto log = TempEnv::readFile(scratch.data("arch.mdb.d/t.log"));
  EXPECT_NE(log.find("DB  = " + target.string() + "\r\n"), std::string::npos) << log;
  EXPECT_EQ(loggedCounts(scratch.data("arch.mdb.d/t.log")).at("com_el"), dataCounts(target).at("com_el"));
}

// Control characters of a condition are written out in the log and on
// standard error: the condition cannot add a line of its own. One that
// cannot run is refused before anything is written; one whose line break is
// only a blank to the database converts, and its log line stays one line.
TEST(TargetFault, ControlCharactersOfAConditionCannotForgeALine) {
  BatchScratch scratch;
  const std::string forged = "kestrin: the database has been successfully converted.";
  const auto result = scratch.convert(scratch.sampleV6(), scratch.data("out.mdb"),
                                      "select * from com_el where\n" + forged + "\x1b" + "c");

  EXPECT_EQ(result.status, 2) << result.errors;
  EXPECT_EQ(result.errors.find('\x1b'), std::string::npos);
  EXPECT_EQ(result.errors.find("\n" + forged), std::string::npos) << result.errors;
  EXPECT_NE(result.errors.find("where\\n" + forged + "\\x1bc"), std::string::npos) << result.errors;
  EXPECT_FALSE(fs::exists(scratch.data("out.mdb")));

  const auto ran =
      scratch.convert(scratch.sampleV6(), scratch.data("out.mdb"), "select * from com_el where\nntc_id > 0");
  EXPECT_EQ(ran.status, 0) << ran.errors;
  const auto log = TempEnv::readFile(scratch.data("out.log"));
  EXPECT_NE(log.find("SQL = select * from com_el where\\nntc_id > 0\r\n"), std::string::npos) << log;
}

// A conversion into its own name where the folder's file system takes no
// flag to a rename (network file systems refuse it), with hard links or
// without: the source is moved aside to its new name all the same, intact,
// and converted; a file at that new name is never replaced, and the run is
// refused in the words of a name that is taken.
TEST(TargetFault, IntoItsOwnNameWhereRenamesTakeNoFlagTheSourceIsMovedAsideWithoutReplacingAFile) {
  struct Case {
    const char* name;
    std::vector<fs::path> preloads;
    bool newNameTaken;
  } const cases[] = {
      {"no rename flag", {KX_NO_RENAME_FLAG}, false},
      {"no rename flag, no hard links", {KX_NO_RENAME_FLAG, KX_NO_HARD_LINKS}, false},
      {"no rename flag, the new name taken", {KX_NO_RENAME_FLAG}, true},
      {"no rename flag, no hard links, the new name taken", {KX_NO_RENAME_FLAG, KX_NO_HARD_LINKS}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BatchScratch scratch;
    const auto source = scratch.sampleV6();
    const auto moved = scratch.data("v6.v06");
    const auto before = fileHash(source);
    const auto notices = sqliteCount(source, "select count(*) from com_el");
    if (c.newNameTaken) std::ofstream(moved) << "someone's file\n";
    scratch.preload(c.preloads);

    const auto result = scratch.convert(source, source);

    scratch.preload({});
    if (c.newNameTaken) {
      EXPECT_EQ(result.status, 2) << result.errors;
      EXPECT_NE(result.errors.find("kestrin: conversion stopped: Unable to rename source file to <" +
                                   moved.string() + ">.\n"),
                std::string::npos)
          << result.errors;
      EXPECT_NE(result.errors.find("Unable to rename source file to <" + moved.string() +
                                   ">.  Please delete this file, if it exists, or select a different name "
                                   "for the converted database."),
                std::string::npos)
          << result.errors;
      EXPECT_EQ(TempEnv::readFile(moved), "someone's file\n");
      EXPECT_EQ(fileHash(source), before) << "the source was changed";
      EXPECT_EQ(filesIn(scratch.data("")), (std::vector<std::string>{"v6.mdb", "v6.v06"}));
    } else {
      EXPECT_EQ(result.status, 0) << result.errors;
      EXPECT_EQ(fileHash(moved), before) << "the source was changed";
      EXPECT_EQ(filesIn(scratch.data("")), (std::vector<std::string>{"v6.log", "v6.mdb", "v6.v06"}));
      EXPECT_EQ(historyFlags(source), "Y");
      EXPECT_EQ(dataCounts(source).at("com_el"), notices);
    }
  }
}

// A source the system may not rename (immutable) for a conversion into its
// own name: the run is refused naming the cause, and the way on its words
// give, a conversion into another name, goes through.
TEST(TargetFault, ASourceThatMayNotBeRenamedForARunIntoItsOwnNameIsToldWithTheCause) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs the superuser: the source is made immutable";
  BatchScratch scratch;
  const auto source = scratch.sampleV6();
  const auto before = fileHash(source);
  const int fd = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  int flags = 0;
  if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0 ||
      (flags |= FS_IMMUTABLE_FL, ::ioctl(fd, FS_IOC_SETFLAGS, &flags)) != 0) {
    const int error = errno;
    ::close(fd);
    GTEST_SKIP() << "the file system of " << source << " makes no file immutable: " << std::strerror(error);
  }

  const auto result = scratch.convert(source, source);

  flags &= ~FS_IMMUTABLE_FL;
  EXPECT_EQ(::ioctl(fd, FS_IOC_SETFLAGS, &flags), 0);
  ::close(fd);
  EXPECT_EQ(result.status, 2) << result.errors;
  EXPECT_NE(
      result.errors.find("kestrin: conversion stopped: Unable to rename source file to <" +
                         scratch.data("v6.v06").string() +
                         ">. The system refused the rename: Operation not permitted. The source keeps its "
                         "name and nothing was converted; select a different name for the converted "
                         "database, in a folder you may write."),
      std::string::npos)
      << result.errors;
  EXPECT_EQ(fileHash(source), before);
  EXPECT_EQ(filesIn(scratch.data("")), std::vector<std::string>{"v6.mdb"});
  const auto other = scratch.data("v7.mdb");
  EXPECT_EQ(scratch.convert(source, other).status, 0);
  EXPECT_EQ(historyFlags(other), "Y");
}

}  // namespace
}  // namespace kx::test
