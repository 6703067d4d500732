// The program killed at several points of a batch conversion: the source
// keeps every byte, the target never claims a success, a rerun into the
// same target gives the same rows as an undisturbed conversion, and what a
// run killed before its first table left beside the target is tidied by the
// next run.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <fstream>
#include <regex>

#include "batch_run.h"

namespace kx::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

struct KillPoint {
  std::string name;
  std::optional<std::chrono::milliseconds> after;
  std::string logText;  // killed when the transfer log holds it
  bool historyWritten;  // the 'N' row of the run is durable by then
};

void PrintTo(const KillPoint& p, std::ostream* out) { *out << p.name; }

class KilledRunTest : public ::testing::TestWithParam<KillPoint> {};

TEST_P(KilledRunTest, SourceKeptAndARerunReconciles) {
  const KillPoint& point = GetParam();
  BatchScratch scratch;
  const auto source = scratch.sampleV6();
  const auto target = scratch.data("out.mdb");
  const auto reference = referenceCounts(scratch, source);
  const auto before = fileHash(source);

  Disturbance kill;
  kill.killAfter = point.after;
  kill.killOnLogText = point.logText;
  kill.log = scratch.data("out.log");
  const auto killed = scratch.convert(source, target, {}, kill);

  EXPECT_EQ(killed.status, -SIGKILL) << killed.errors;
  EXPECT_EQ(fileHash(source), before) << "the source was changed";
  EXPECT_FALSE(fs::exists(source.string() + "-journal"));
  if (fs::exists(target)) {
    // A run that died never reads as a success; once its history row is
    // durable it reads as not completed.
    const auto flags = historyFlags(target);
    EXPECT_EQ(flags.find('Y'), std::string::npos) << flags;
    if (point.historyWritten) {
      EXPECT_EQ(flags, "N");
    }
  } else {
    EXPECT_FALSE(point.historyWritten) << "the target is gone";
  }

  expectRerunReconciles(scratch, source, target, reference);
  EXPECT_EQ(fileHash(source), before) << "the source was changed by the rerun";
}

INSTANTIATE_TEST_SUITE_P(Batch, KilledRunTest,
                         ::testing::Values(KillPoint{"WhileStarting", 150ms, "", false},
                                           KillPoint{"BeforeTheFirstTable", std::nullopt,
                                                     "Update History record inserted", false},
                                           KillPoint{"AfterTheFirstTable", std::nullopt, "  - com_el ", true},
                                           KillPoint{"AfterTheGroupTable", std::nullopt, "  - grp ", true},
                                           KillPoint{"DuringTheAdjustments", std::nullopt,
                                                     "Special processing for table gpub", true}),
                         [](const auto& info) { return info.param.name; });

TEST(KilledRun, JournalOfTheReplacedTargetIsNotPlayedIntoTheNewOne) {
  BatchScratch scratch;
  const auto source = scratch.sampleV6();
  const auto target = scratch.data("out.mdb");
  fs::copy_file(source, target);
  dieWhileWriting(target);

  const auto result = scratch.convert(source, target);

  EXPECT_EQ(result.status, 0) << result.errors;
  EXPECT_EQ(historyFlags(target), "Y");
  EXPECT_EQ(sqliteScalar(target, "select count(*) from com_el"), 40);
  EXPECT_FALSE(fs::exists(target.string() + "-journal"));
}

// Whether the version table is in the file as it lies, its journal not
// played back.
bool versionTableInTheFile(const fs::path& database) {
  sqlite3* db = nullptr;
  const std::string uri = "file:" + database.string() + "?immutable=1";
  bool found = false;
  if (sqlite3_open_v2(uri.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr) == SQLITE_OK) {
    sqlite3_stmt* st = nullptr;
    found = sqlite3_prepare_v2(db, "select version_no from krv_ooak", -1, &st, nullptr) == SQLITE_OK;
    sqlite3_finalize(st);
  }
  sqlite3_close(db);
  return found;
}

// A run killed while writing can leave the target unreadable as it lies on
// the disk (here its version table is gone from the file); its journal
// restores it, and the next run judges it as the journal leaves it.
TEST(KilledRun, ATargetItsJournalRestoresIsReplacedByTheNextRun) {
  BatchScratch scratch;
  const auto source = scratch.sampleV6();
  const auto target = scratch.data("out.mdb");
  fs::copy_file(source, target);
  dieWhileWriting(target, "drop table krv_ooak; delete from com_el; delete from notice; delete from fdg_ref");
  ASSERT_FALSE(versionTableInTheFile(target)) << "the dying writer left the version table in the file";

  const auto result = scratch.convert(source, target);

  EXPECT_EQ(result.status, 0) << result.errors;
  EXPECT_EQ(historyFlags(target), "Y");
  EXPECT_EQ(sqliteScalar(target, "select count(*) from com_el"), 40);
  EXPECT_FALSE(fs::exists(target.string() + "-journal"));
}

// Damage that no journal explains is still refused, and the file and its
// journal stay as they are.
TEST(KilledRun, ATargetItsJournalDoesNotRestoreIsRefusedAndLeftAlone) {
  BatchScratch scratch;
  const auto source = scratch.sampleV6();
  const auto target = scratch.data("out.mdb");
  fs::copy_file(source, target);
  sqliteExec(target, "drop table krv_ooak");
  dieWhileWriting(target);
  const std::string before = fileHash(target);
  const std::string journal = fileHash(target.string() + "-journal");

  const auto result = scratch.convert(source, target);

  EXPECT_EQ(result.status, 2);
  EXPECT_NE(result.errors.find("it is not a KRV database (its version table krv_ooak cannot be read: no such "
                               "table: krv_ooak; with its journal played back: no such table: krv_ooak)"),
            std::string::npos)
      << result.errors;
  EXPECT_EQ(fileHash(target), before);
  EXPECT_EQ(fileHash(target.string() + "-journal"), journal);
}

// A target whose journal is to be played back on a copy in the scratch
// folder, where the copy cannot be written: the run says the check could
// not be made and what the copy needs, not that the target is no KRV
// database, and leaves the file and its journal as they are.
TEST(KilledRun, AJournalThatCannotBePlayedBackForWantOfScratchRoomIsNamedAsSuch) {
  BatchScratch scratch;
  const auto source = scratch.sampleV6();
  const auto target = scratch.data("out.mdb");
  fs::copy_file(source, target);
  dieWhileWriting(target, "drop table krv_ooak; delete from com_el; delete from notice; delete from fdg_ref");
  ASSERT_FALSE(versionTableInTheFile(target)) << "the dying writer left the version table in the file";
  const std::string before = fileHash(target);
  const std::string journal = fileHash(target.string() + "-journal");
  const auto targetSize = fs::file_size(target);
  const auto journalSize = fs::file_size(target.string() + "-journal");
  // Files may grow to half the target: the copy made for the check cannot.
  Disturbance littleRoom;
  littleRoom.fileSizeLimit = targetSize / 2;

  const auto result = scratch.convert(source, target, {}, littleRoom);

  EXPECT_EQ(result.status, 2) << result.errors;
  EXPECT_NE(result.errors.find("a batch run replaces only a KRV database: whether it is one could not be "
                               "checked: its journal is played back on a copy of it in the scratch folder "),
            std::string::npos)
      << result.errors;
  EXPECT_NE(
      result.errors.find("the copy needs " + std::to_string(targetSize + journalSize) +
                         " bytes there. Make room in that folder, or point TMPDIR at a folder with room"),
      std::string::npos)
      << result.errors;
  EXPECT_EQ(result.errors.find("it is not a KRV database"), std::string::npos) << result.errors;
  EXPECT_EQ(fileHash(target), before);
  EXPECT_EQ(fileHash(target.string() + "-journal"), journal);
  EXPECT_FALSE(fs::exists(target.string() + ".lock"));
}

// The files beside a folder's out.mdb under the hidden names a run gives
// what it keeps there: ".out.mdb." and six letters or digits.
std::vector<std::string> hiddenBesideTheTarget(const fs::path& folder) {
  static const std::regex kHidden(R"(\.out\.mdb\.[A-Za-z0-9]{6})");
  std::vector<std::string> names;
  for (const auto& name : filesIn(folder))
    if (std::regex_match(name, kHidden)) names.push_back(name);
  return names;
}

// Three runs killed just after the container took the target's place each
// leave what they replaced under a hidden name: the first the finished
// target, the later ones the empty containers the runs before them placed.
// The next run keeps only the copy of the finished target and names it, on
// standard error and in the log, and removes the rest.
TEST(KilledRun, OfWhatRunsKilledBeforeTheirFirstTableLeftOnlyTheTargetsDataIsKept) {
  BatchScratch scratch;
  const auto source = scratch.sampleV6();
  const auto target = scratch.data("out.mdb");
  ASSERT_EQ(scratch.convert(source, target).status, 0);
  const auto finished = fileHash(target);
  scratch.preload({KX_DIE_AFTER_RENAME});
  scratch.setEnv("KX_DIE_AFTER_RENAME_ONTO", "out.mdb");
  for (int run = 0; run < 3; ++run) {
    const auto killed = scratch.convert(source, target);
    ASSERT_EQ(killed.status, -SIGKILL) << killed.errors;
  }
  scratch.preload({});
  ASSERT_FALSE(hiddenBesideTheTarget(scratch.data("")).empty()) << "the killed runs kept nothing";

  const auto result = scratch.convert(source, target);

  EXPECT_EQ(result.status, 0) << result.errors;
  EXPECT_EQ(historyFlags(target), "Y");
  const auto left = hiddenBesideTheTarget(scratch.data(""));
  ASSERT_EQ(left.size(), 1u) << ::testing::PrintToString(left);
  const auto copy = scratch.data(left.front());
  EXPECT_EQ(fileHash(copy), finished);
  const std::string named = "what the target held before that run is in " + copy.string() +
                            "; rename that file to the target's name to have it back";
  EXPECT_NE(result.errors.find("kestrin: A run into the target database <" + target.string() +
                               "> was killed before it wrote its first table: " + named),
            std::string::npos)
      << result.errors;
  EXPECT_NE(TempEnv::readFile(scratch.data("out.log")).find(named), std::string::npos);
}

// Another program's database that happens to bear a hidden name of the
// target is never offered as what the target held: renaming it onto the
// target would replace the converted database with something else. The run
// names it as not the target's and leaves it as it is.
TEST(KilledRun, AnotherDatabaseAtAHiddenNameIsNotOfferedAsTheTargets) {
  struct Stranger {
    const char* name;
    const char* statements;
    const char* told;  // what the run says it holds
  };
  const Stranger strangers[] = {
      {".out.mdb.Ab12Cd",
       "create table recipes (name text, minutes integer); insert into recipes values ('soup', 40)",
       "it has no version table krv_ooak"},
      {".out.mdb.Old002",
       "create table krv_ooak (version_no integer, comment text); insert into krv_ooak values (2, 'v2'); "
       "create table notice (ntc_id integer); insert into notice values (90000001)",
       "its version table krv_ooak says version 2, and a target is of version 3 or later"},
      {".out.mdb.NoRow0",
       "create table krv_ooak (version_no integer); create table notice (ntc_id integer); insert into "
       "notice values (90000001)",
       "its version table krv_ooak holds no row"},
  };
  BatchScratch scratch;
  const auto source = scratch.sampleV6();
  const auto target = scratch.data("out.mdb");
  ASSERT_EQ(scratch.convert(source, target).status, 0);
  std::map<std::string, std::string> before;
  for (const auto& stranger : strangers) {
    sqliteExec(scratch.data(stranger.name), stranger.statements);
    before[stranger.name] = fileHash(scratch.data(stranger.name));
  }

  const auto result = scratch.convert(source, target);

  EXPECT_EQ(result.status, 0) << result.errors;
  EXPECT_EQ(historyFlags(target), "Y");
  EXPECT_EQ(result.errors.find("was killed before it wrote its first table"), std::string::npos)
      << result.errors;
  const auto log = TempEnv::readFile(scratch.data("out.log"));
  EXPECT_EQ(log.find("was killed before it wrote its first table"), std::string::npos);
  for (const auto& stranger : strangers) {
    SCOPED_TRACE(stranger.name);
    EXPECT_EQ(fileHash(scratch.data(stranger.name)), before[stranger.name]);
    const std::string named =
        scratch.data(stranger.name).string() + ", beside the target database <" + target.string() +
        "> under a name a run gives what it keeps there, is not what the target held: " + stranger.told;
    EXPECT_NE(result.errors.find("kestrin: " + named), std::string::npos) << result.errors;
    EXPECT_NE(log.find(named), std::string::npos) << log;
  }
}

// A file at a hidden name of the target that is a second name of a file
// elsewhere (in a shared folder anyone may link there a file they can
// read), and that no run listed as the copy it kept: whatever it holds, a
// database or the installation's container, it is never offered as what
// the target held nor removed, and no run writes into it. The run names it
// as not offered and leaves both names as they are.
TEST(KilledRun, ASecondNameOfAFileElsewhereIsNeitherOfferedNorRemoved) {
  BatchScratch scratch;
  const auto source = scratch.sampleV6();
  const auto target = scratch.data("out.mdb");
  ASSERT_EQ(scratch.convert(source, target).status, 0);
  const fs::path elsewhere = scratch.root() / "elsewhere";
  fs::create_directory(elsewhere);
  fs::copy_file(target, elsewhere / "theirs.mdb");
  fs::copy_file(fs::path(KX_REFDATA_DIR) / "ap4_v7.mdb", elsewhere / "container.mdb");
  const std::pair<const char*, fs::path> linked[] = {{".out.mdb.Ab12Cd", elsewhere / "theirs.mdb"},
                                                     {".out.mdb.Cont01", elsewhere / "container.mdb"}};
  std::map<std::string, std::string> before;
  for (const auto& [name, file] : linked) {
    ASSERT_EQ(::link(file.c_str(), scratch.data(name).c_str()), 0) << name;
    before[name] = fileHash(file);
  }

  const auto result = scratch.convert(source, target);

  EXPECT_EQ(result.status, 0) << result.errors;
  EXPECT_EQ(historyFlags(target), "Y");
  const auto log = TempEnv::readFile(scratch.data("out.log"));
  EXPECT_EQ(result.errors.find("was killed before it wrote its first table"), std::string::npos)
      << result.errors;
  EXPECT_EQ(log.find("was killed before it wrote its first table"), std::string::npos);
  for (const auto& [name, file] : linked) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(fs::exists(scratch.data(name)));
    EXPECT_EQ(fs::hard_link_count(file), 2u);
    EXPECT_EQ(fileHash(file), before[name]);
    const std::string named =
        scratch.data(name).string() + ", beside the target database <" + target.string() +
        "> under a name a run gives what it keeps there, is not offered as what the target held: no "
        "run into the target listed it as the copy it kept. It was left as it is.";
    EXPECT_NE(result.errors.find("kestrin: " + named), std::string::npos) << result.errors;
    EXPECT_NE(log.find(named), std::string::npos) << log;
  }
}

// Whatever version the target a run replaced had (a target may have any
// from 3 on), the copy a run killed as its container took the target's
// name kept of it is offered back as what the target held, byte for byte;
// so is one of a target that had a second name elsewhere (a backup made
// with ln), which the copy then shares, and, in a folder that takes no
// hard link, the target itself moved to a hidden name, also when the run
// was killed as it moved it there (no file at the target's name then).
struct ReplacedTarget {
  const char* name;
  const char* targetVersion;
  const char* sourceVersion;
  bool secondNameElsewhere = false;
  bool noHardLinks = false;
  const char* killedOnto = "out.mdb";  // the rename the run is killed after
};

void PrintTo(const ReplacedTarget& c, std::ostream* out) { *out << c.name; }

class ReplacedTargetTest : public ::testing::TestWithParam<ReplacedTarget> {};

TEST_P(ReplacedTargetTest, TheCopyAKilledRunKeptIsOfferedBack) {
  const ReplacedTarget& c = GetParam();
  BatchScratch scratch;
  const auto source = scratch.generated("source.mdb", c.sourceVersion, 8, 3);
  const auto target = scratch.generated("out.mdb", c.targetVersion, 6, 4);
  const auto held = fileHash(target);
  const fs::path backup = scratch.root() / "backup.mdb";
  if (c.secondNameElsewhere) fs::create_hard_link(target, backup);
  if (c.noHardLinks)
    scratch.preload({KX_DIE_AFTER_RENAME, KX_NO_HARD_LINKS});
  else
    scratch.preload({KX_DIE_AFTER_RENAME});
  scratch.setEnv("KX_DIE_AFTER_RENAME_ONTO", c.killedOnto);
  const auto killed = scratch.convert(source, target);
  if (c.noHardLinks)
    scratch.preload({KX_NO_HARD_LINKS});
  else
    scratch.preload({});
  ASSERT_EQ(killed.status, -SIGKILL) << killed.errors;
  ASSERT_EQ(fs::exists(target), std::string(c.killedOnto) == "out.mdb") << "killed at another moment";
  std::vector<fs::path> holding;
  for (const auto& name : hiddenBesideTheTarget(scratch.data("")))
    if (fileHash(scratch.data(name)) == held) holding.push_back(scratch.data(name));
  ASSERT_EQ(holding.size(), 1u) << ::testing::PrintToString(hiddenBesideTheTarget(scratch.data("")));
  const auto copy = holding.front();

  const auto result = scratch.convert(source, target);

  EXPECT_EQ(result.status, 0) << result.errors;
  EXPECT_EQ(hiddenBesideTheTarget(scratch.data("")), std::vector<std::string>{copy.filename().string()});
  EXPECT_NE(result.errors.find("kestrin: A run into the target database <" + target.string() +
                               "> was killed before it wrote its first table: what the target held before "
                               "that run is in " +
                               copy.string() + "; rename that file to the target's name to have it back"),
            std::string::npos)
      << result.errors;
  EXPECT_EQ(result.errors.find("is not what the target held"), std::string::npos) << result.errors;
  EXPECT_EQ(result.errors.find("is not offered as what the target held"), std::string::npos) << result.errors;
  EXPECT_EQ(fileHash(copy), held);
  EXPECT_EQ(fs::hard_link_count(copy), c.secondNameElsewhere ? 2u : 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Batch, ReplacedTargetTest,
    ::testing::Values(ReplacedTarget{"VersionThreeByAThreeToFourRun", "3", "3"},
                      ReplacedTarget{"VersionFiveByAFourToSixRun", "5", "4"},
                      ReplacedTarget{"VersionSevenWithASecondNameElsewhereByASixToSevenRun", "7", "6", true},
                      ReplacedTarget{"VersionSevenInAFolderWithoutHardLinks", "7", "6", false, true},
                      ReplacedTarget{"VersionFiveKilledAsItIsMovedAsideInAFolderWithoutHardLinks", "5", "4",
                                     false, true, ".out.mdb.*"}),
    [](const auto& info) { return std::string(info.param.name); });

// A database of this user's that another user may write (mode 0666) in
// that user's folder, linked by that user to a hidden name of the target in
// a folder everyone may write into (1777) and then unlinked at its first
// name: it has one name and holds a database of a target's version, but no
// run kept it there. It is never offered as what the target held; the run
// names it as not offered and leaves it as it is.
TEST(KilledRun, AnotherUsersLinkToADatabaseOfOursAtAHiddenNameIsNotOffered) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs the superuser: another user's link to a file of ours";
  BatchScratch scratch;
  const auto source = scratch.sampleV6();
  const fs::path shared = scratch.root() / "shared";
  const fs::path theirs = scratch.root() / "theirs";
  fs::create_directory(shared);
  fs::create_directory(theirs);
  fs::permissions(shared, fs::perms::all | fs::perms::sticky_bit);
  ASSERT_EQ(::chown(theirs.c_str(), 65534, 65534), 0);
  const auto target = shared / "t7.mdb";
  ASSERT_EQ(scratch.convert(source, target).status, 0);
  fs::copy_file(target, theirs / "db.mdb");
  fs::permissions(theirs / "db.mdb", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                         fs::perms::group_write | fs::perms::others_read |
                                         fs::perms::others_write);
  const auto bytes = fileHash(theirs / "db.mdb");
  const std::string hiddenName = ".t7.mdb.Qz9Kx2";
  // The other user reaches both folders through descriptors opened here.
  const int theirsFd = ::open(theirs.c_str(), O_RDONLY | O_DIRECTORY);
  const int sharedFd = ::open(shared.c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(theirsFd, 0);
  ASSERT_GE(sharedFd, 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const bool linked = ::setgid(65534) == 0 && ::setuid(65534) == 0 &&
                        ::linkat(theirsFd, "db.mdb", sharedFd, hiddenName.c_str(), 0) == 0 &&
                        ::unlinkat(theirsFd, "db.mdb", 0) == 0;
    _exit(linked ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ::close(theirsFd);
  ::close(sharedFd);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the other user could not link the file";
  const fs::path foreign = shared / hiddenName;
  ASSERT_EQ(fs::hard_link_count(foreign), 1u);

  const auto result = scratch.convert(source, target);

  EXPECT_EQ(result.status, 0) << result.errors;
  EXPECT_EQ(historyFlags(target), "Y");
  const auto log = TempEnv::readFile(shared / "t7.log");
  for (const auto& told : {result.errors, log}) {
    EXPECT_EQ(told.find("was killed before it wrote its first table"), std::string::npos) << told;
    EXPECT_EQ(told.find("rename that file"), std::string::npos) << told;
    EXPECT_NE(told.find(foreign.string() + ", beside the target database <" + target.string() +
                        "> under a name a run gives what it keeps there, is not offered as what the target "
                        "held: no run into the target listed it as the copy it kept. It was left as it is."),
              std::string::npos)
        << told;
  }
  EXPECT_EQ(fileHash(foreign), bytes);
  EXPECT_EQ(fs::hard_link_count(foreign), 1u);
}

// A run killed once the container has the target's name and before its
// history row is durable (or, for the version-4 step, which keeps no
// history, before it converted every table) leaves a target that says it is
// unfinished: the container carries the mark before it takes the target's
// name. The next step refuses it and leaves it as it is; the same step run
// again gives the target an undisturbed run gives, which converts onward.
struct KilledStep {
  const char* name;
  const char* version;  // the layout of the step's source
  std::string logText;  // killed when the transfer log holds it; else as the container takes the name
};

void PrintTo(const KilledStep& step, std::ostream* out) { *out << step.name; }

class KilledStepTest : public ::testing::TestWithParam<KilledStep> {};

TEST_P(KilledStepTest, LeavesATargetTheNextStepRefusesAsUnfinished) {
  const KilledStep& step = GetParam();
  BatchScratch scratch;
  const auto source = scratch.generated("source.mdb", step.version, 20, 3);
  const auto reference = scratch.data("reference.mdb");
  ASSERT_EQ(scratch.convert(source, reference).status, 0);
  const auto target = scratch.data("step.mdb");
  const auto onward = scratch.data("onward.mdb");

  Disturbance kill;
  if (step.logText.empty()) {
    scratch.preload({KX_DIE_AFTER_RENAME});
    scratch.setEnv("KX_DIE_AFTER_RENAME_ONTO", target.filename().string());
  } else {
    kill.killOnLogText = step.logText;
    kill.log = scratch.data("step.log");
  }
  const auto killed = scratch.convert(source, target, {}, kill);
  scratch.preload({});
  ASSERT_EQ(killed.status, -SIGKILL) << killed.errors;
  ASSERT_TRUE(fs::exists(target));
  EXPECT_EQ(historyFlags(target), "");
  const auto left = fileHash(target);

  const auto refused = scratch.convert(target, onward);
  EXPECT_EQ(refused.status, 2) << refused.errors;
  EXPECT_NE(refused.errors.find("kestrin: conversion stopped: The source database <" + target.string() +
                                "> is the target of a conversion that did not finish: its version table "
                                "krv_ooak says \"Unfinished conversion: do not use this database\"."),
            std::string::npos)
      << refused.errors;
  EXPECT_FALSE(fs::exists(onward));
  EXPECT_EQ(fileHash(target), left);

  const auto rerun = scratch.convert(source, target);
  ASSERT_EQ(rerun.status, 0) << rerun.errors;
  auto converted = tableContents(target);
  auto expected = tableContents(reference);
  ASSERT_EQ(converted.erase("krv_ooak"), 1u);  // the time of the run
  ASSERT_EQ(expected.erase("krv_ooak"), 1u);
  EXPECT_EQ(converted, expected);
  const std::string comment = "select ifnull(comment, '(none)') from krv_ooak";
  EXPECT_EQ(sqliteRows(target, comment), sqliteRows(reference, comment));
  const auto convertedOn = scratch.convert(target, onward);
  EXPECT_EQ(convertedOn.status, 0) << convertedOn.errors;
  EXPECT_EQ(historyFlags(onward), "Y");
}

INSTANTIATE_TEST_SUITE_P(
    Batch, KilledStepTest,
    ::testing::Values(KilledStep{"SixToSevenAsTheContainerTakesTheName", "6", ""},
                      KilledStep{"SixToSevenAfterTheVersionStamp", "6", "Date/time stamp inserted"},
                      KilledStep{"FourToSixAsTheContainerTakesTheName", "4", ""},
                      KilledStep{"FourToSixAfterTheVersionStamp", "4", "Date/time stamp inserted"},
                      KilledStep{"ThreeToFourAsTheContainerTakesTheName", "3", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// A run killed while writing into the container at the target's name leaves
// it half written; without its journal (lost here, removed by hand) it no
// longer reads whole (its rows out of order). A second run killed as its own
// container takes the name keeps that damaged file under a hidden name. The
// next run offers only the copy holding the finished target; the damaged one
// is named as such and left as it is.
TEST(KilledRun, ACopyThatDoesNotReadWholeIsNotOfferedAsTheEarlierTarget) {
  BatchScratch scratch;
  const auto source = scratch.sampleV6();
  const auto target = scratch.data("out.mdb");
  ASSERT_EQ(scratch.convert(source, target).status, 0);
  const auto finished = fileHash(target);
  scratch.preload({KX_DIE_AFTER_RENAME});
  scratch.setEnv("KX_DIE_AFTER_RENAME_ONTO", "out.mdb");
  ASSERT_EQ(scratch.convert(source, target).status, -SIGKILL);
  const auto firstLeft = hiddenBesideTheTarget(scratch.data(""));
  ASSERT_EQ(firstLeft.size(), 1u) << ::testing::PrintToString(firstLeft);
  // The first run's table, then the next one it was writing when it died.
  sqliteExec(
      target,
      "insert into com_el (ntc_id) with recursive n(i) as (select 1 union all select i + 1 from n where "
      "i < 20000) select i from n");
  dieWhileWriting(target, "update com_el set ntc_id = ntc_id + 1000000");
  fs::remove(target.string() + "-journal");
  ASSERT_EQ(scratch.convert(source, target).status, -SIGKILL);
  scratch.preload({});
  auto hidden = hiddenBesideTheTarget(scratch.data(""));
  ASSERT_EQ(hidden.size(), 2u) << ::testing::PrintToString(hidden);
  hidden.erase(std::find(hidden.begin(), hidden.end(), firstLeft.front()));
  const auto damaged = scratch.data(hidden.front());
  ASSERT_NE(sqliteRows(damaged, "pragma quick_check"), std::vector<std::string>{"ok"})
      << "the second run's copy reads whole";
  const auto damagedBytes = fileHash(damaged);

  const auto result = scratch.convert(source, target);

  EXPECT_EQ(result.status, 0) << result.errors;
  EXPECT_EQ(historyFlags(target), "Y");
  const auto copy = scratch.data(firstLeft.front());
  EXPECT_EQ(fileHash(copy), finished);
  const std::string offered = "what the target held before that run is in ";
  EXPECT_NE(result.errors.find(offered + copy.string() + "; rename that file"), std::string::npos)
      << result.errors;
  EXPECT_EQ(result.errors.find(offered + damaged.string()), std::string::npos) << result.errors;
  EXPECT_NE(result.errors.find("kestrin: " + damaged.string() + ", left beside the target database <" +
                               target.string() +
                               "> by a run killed before its first table, cannot be read whole as a "
                               "database (database disk image is malformed: "),
            std::string::npos)
      << result.errors;
  EXPECT_NE(result.errors.find("), so it is not offered as what the target held; it was left as it is."),
            std::string::npos)
      << result.errors;
  EXPECT_EQ(fileHash(damaged), damagedBytes);
  const auto log = TempEnv::readFile(scratch.data("out.log"));
  EXPECT_NE(log.find(offered + copy.string()), std::string::npos);
  EXPECT_EQ(log.find(offered + damaged.string()), std::string::npos);
}

// Only regular files of this user under exactly the hidden names are looked
// at. Of those, what holds none of the user's data goes: a second name of
// the target itself, an empty file, a container copy a run had not finished
// writing, and a container a killed run had filled its key lists in. Files
// that only look like them stay byte for byte.
TEST(KilledRun, FilesBesideTheTargetThatOnlyLookLikeWhatAKilledRunLeftStay) {
  BatchScratch scratch;
  const auto source = scratch.sampleV6();
  const auto target = scratch.data("out.mdb");
  ASSERT_EQ(scratch.convert(source, target).status, 0);
  const auto at = [&scratch](const std::string& name) { return scratch.data(name); };
  const fs::path container = fs::path(KX_REFDATA_DIR) / "ap4_v7.mdb";
  const std::string containerBytes = TempEnv::readFile(container);
  const auto writeFile = [](const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
  };

  const char* const lookAlikes[] = {".out.mdb.abc12",     ".out.mdb.abc-12", ".out.mdb.abcdefg",
                                    ".Out.mdb.abcdef",    "out.mdb.abcdef",  "..out.mdb.abcdef",
                                    ".out.mdb.abcdef.bak"};
  for (const char* name : lookAlikes) writeFile(at(name), containerBytes);
  fs::create_directory(at(".out.mdb.Folder"));
  writeFile(at(".out.mdb.Folder") / "inside.mdb", containerBytes);
  fs::create_directory(at("elsewhere"));
  writeFile(at("elsewhere") / "container.mdb", containerBytes);
  fs::create_symlink("elsewhere/container.mdb", at(".out.mdb.LinkTo"));
  writeFile(at(".out.mdb.Theirs"), containerBytes);
  // Run as that other user (nobody), the file would be the run's own: the case needs the superuser.
  const bool anotherUser = ::geteuid() != 65534 && ::chown(at(".out.mdb.Theirs").c_str(), 65534, 65534) == 0;
  if (!anotherUser) fs::remove(at(".out.mdb.Theirs"));
  const auto before = folderHashes(scratch.data(""));

  const std::vector<std::string> holdingNothing = {".out.mdb.Empty0", ".out.mdb.Halfwy", ".out.mdb.Listed",
                                                   ".out.mdb.Second"};
  writeFile(at(".out.mdb.Empty0"), "");
  writeFile(at(".out.mdb.Halfwy"), containerBytes.substr(0, containerBytes.size() / 2));
  writeFile(at(".out.mdb.Listed"), containerBytes);
  sqliteExec(at(".out.mdb.Listed"),
             "create table ntc_upd (ntc_id integer not null); insert into ntc_upd values (90000001); "
             "create table grp_upd (grp_id integer not null); insert into grp_upd values (1)");
  fs::create_hard_link(target, at(".out.mdb.Second"));

  const auto result = scratch.convert(source, target);

  EXPECT_EQ(result.status, 0) << result.errors;
  EXPECT_EQ(historyFlags(target), "Y");
  auto after = folderHashes(scratch.data(""));
  for (const auto& [name, hash] : before) {
    if (name.rfind("out.", 0) == 0) continue;  // the target and its log, replaced and written by the run
    EXPECT_EQ(after[name], hash) << name;
  }
  for (const auto& name : holdingNothing) {
    EXPECT_FALSE(fs::exists(at(name))) << name;
    EXPECT_NE(result.errors.find(name), std::string::npos) << name << "\n" << result.errors;
  }
  EXPECT_EQ(result.errors.find("was killed before it wrote its first table"), std::string::npos)
      << result.errors;
  if (!anotherUser)
    GTEST_SKIP() << "the case of another user's file beside the target needs the superuser to make that file";
}

}  // namespace
}  // namespace kx::test
