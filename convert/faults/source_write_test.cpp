// Another program writing into the source while a batch conversion reads
// it: its write waits for the run or is refused, and the run converts the
// source as it was when the run began, whole; or the run does not start,
// naming why. A target never says 'Y' with a change taken half-way.

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <thread>

#include "batch_run.h"

namespace kx::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Every orbit and the first notice's row of com_el, in one transaction.
constexpr const char* kChange =
    "begin; delete from orbit; delete from com_el where ntc_id = (select min(ntc_id) from com_el); commit";

// Starts another process that makes the change in `database`, waiting at
// most `waitMs` for the database's locks.
pid_t startWriter(const fs::path& database, int waitMs) {
  const pid_t child = fork();
  if (child == 0) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) _exit(2);
    sqlite3_busy_timeout(db, waitMs);
    _exit(sqlite3_exec(db, kChange, nullptr, nullptr, nullptr) == SQLITE_OK ? 0 : 1);
  }
  return child;
}

int exitCode(pid_t child) {
  int status = 0;
  if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// The tables whose rows differ between two databases, without the version
// table (it holds the time of the run).
std::vector<std::string> tablesThatDiffer(const fs::path& one, const fs::path& other) {
  auto rows = tableContents(one);
  auto otherRows = tableContents(other);
  std::vector<std::string> differ;
  for (const auto& [table, values] : rows)
    if (table != "krv_ooak" && (!otherRows.count(table) || otherRows.at(table) != values))
      differ.push_back(table);
  for (const auto& [table, values] : otherRows)
    if (!rows.count(table)) differ.push_back(table);
  return differ;
}

struct Road {
  std::string name;
  std::string version;  // of a generated source; the sample version-6 database when empty
  bool writeAheadLog;   // the source is in write-ahead log mode
  int writerWaitMs;     // how long the other program waits for its locks (0: not at all)
  bool intoItself;      // the target is the source's own name
};

void PrintTo(const Road& road, std::ostream* out) { *out << road.name; }

class SourceWrite : public ::testing::TestWithParam<Road> {};

TEST_P(SourceWrite, TheWriteWaitsOrIsRefusedAndTheRunConvertsTheSourceAsItWas) {
  const Road& road = GetParam();
  BatchScratch scratch;
  const auto source =
      road.version.empty() ? scratch.sampleV6() : scratch.generated("in.mdb", road.version, 60);
  ASSERT_GT(sqliteCount(source, "select count(*) from orbit"), 0);
  const auto copy = scratch.data("copy.mdb");
  fs::copy_file(source, copy);
  if (road.writeAheadLog) sqliteExec(source, "pragma journal_mode=wal");
  const auto reference = scratch.data("reference.mdb");
  ASSERT_EQ(scratch.convert(copy, reference).status, 0);

  // A source converted into itself is read under its new name.
  const auto target = road.intoItself ? source : scratch.data("out.mdb");
  const auto read =
      road.intoItself ? fs::path(source).replace_extension(".v0" + road.version.substr(0, 1)) : source;
  const auto rowsBefore = tableContents(source);
  const auto bytesBefore = fileHash(source);

  pid_t writer = -1;
  int writerCode = -1;
  // The run is stopped once it has copied its first table (com_el): the
  // steps that keep a log say so there; the version-3 step, which keeps
  // none, has then put the table's values into the target.
  Disturbance write;
  if (road.version == "3") {
    write.log = target;
    write.callOnLogText = sqliteRows(source, "select max(adm_ref_id) from com_el").at(0);
  } else {
    write.log = fs::path(target).replace_extension(".log");
    write.callOnLogText = "  - com_el ";
  }
  write.call = [&](pid_t run) {
    kill(run, SIGSTOP);
    writer = startWriter(read, road.writerWaitMs);
    if (road.writerWaitMs == 0) {
      writerCode = exitCode(writer);
    } else {
      // The run stays stopped while the writer begins; the writer that
      // waits for its locks does so while the run goes on.
      std::this_thread::sleep_for(300ms);
    }
    kill(run, SIGCONT);
  };
  const auto result = scratch.convert(source, target, {}, write);
  if (writerCode < 0 && writer > 0) writerCode = exitCode(writer);

  ASSERT_GT(writer, 0) << "the run never reached its tables: " << result.errors;
  if (road.writerWaitMs == 0) {
    EXPECT_EQ(writerCode, 1) << "the other program's change went into the source during the run";
    EXPECT_TRUE(tableContents(read) == rowsBefore) << "the source's rows changed";
    if (!road.writeAheadLog) {
      EXPECT_EQ(fileHash(read), bytesBefore);
    }
  } else {
    // Its change went in once the run had let go of the source.
    EXPECT_EQ(writerCode, 0);
    EXPECT_EQ(sqliteCount(read, "select count(*) from orbit"), 0);
  }
  EXPECT_EQ(result.status, 0) << result.errors;
  // The version-3 step writes no history row.
  EXPECT_EQ(historyFlags(target), road.version == "3" ? "" : "Y");
  EXPECT_EQ(tablesThatDiffer(target, reference), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Batch, SourceWrite,
                         ::testing::Values(Road{"SixToSeven", "", false, 0, false},
                                           Road{"WriterThatWaits", "", false, 30000, false},
                                           Road{"WriteAheadLog", "", true, 0, false},
                                           Road{"ThreeToFour", "3", false, 30000, false},
                                           Road{"FourToSix", "4", false, 0, false},
                                           Road{"IntoItself", "6", false, 0, true}),
                         [](const auto& info) { return info.param.name; });

// A source in write-ahead log mode whose write lock another program holds
// when the run begins cannot be kept still: the run does not start, says
// why, and leaves the target as it was.
TEST(SourceWriteAtTheStart, AWriteAheadLogSourceAnotherProgramWritesIsRefused) {
  BatchScratch scratch;
  const auto source = scratch.sampleV6();
  const auto target = scratch.data("out.mdb");
  fs::copy_file(source, target);
  sqliteExec(source, "pragma journal_mode=wal");
  const auto targetBefore = fileHash(target);

  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(source.c_str(), &other), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other, "begin immediate; delete from orbit", nullptr, nullptr, nullptr), SQLITE_OK);
  const auto result = scratch.convert(source, target);
  sqlite3_exec(other, "rollback", nullptr, nullptr, nullptr);
  sqlite3_close(other);

  EXPECT_EQ(result.status, 2) << result.errors;
  EXPECT_NE(result.errors.find("kestrin: conversion stopped: The source database <" + source.string() +
                               "> could not be kept from changing while this run reads it (database is "
                               "locked): another program may be writing into it"),
            std::string::npos)
      << result.errors;
  EXPECT_EQ(fileHash(target), targetBefore);
}

// A source in write-ahead log mode that another program has open keeps
// changes in its log that are not yet in the file: a run into its own name
// does not rename the file away from them, and stops before anything is
// touched.
TEST(SourceWriteAtTheStart, AWriteAheadLogSourceAnotherProgramHasOpenIsNotRenamedFromItsLog) {
  BatchScratch scratch;
  const auto source = scratch.sampleV6();
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(source.c_str(), &other), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other, "pragma journal_mode=wal; pragma wal_autocheckpoint=0; delete from orbit",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);

  const auto result = scratch.convert(source, source);

  EXPECT_EQ(result.status, 2) << result.errors;
  EXPECT_NE(result.errors.find("kestrin: conversion stopped: The source database <" + source.string() +
                               "> cannot be renamed to <" + scratch.data("v6.v06").string() +
                               "> for a conversion into its own name: another program has it open, and its "
                               "write-ahead log " +
                               source.string() + "-wal holds changes not yet in the file"),
            std::string::npos)
      << result.errors;
  EXPECT_FALSE(fs::exists(scratch.data("v6.v06")));
  sqlite3_close(other);
  EXPECT_EQ(sqliteCount(source, "select count(*) from orbit"), 0) << "the other program's change was lost";
  EXPECT_GT(sqliteCount(source, "select count(*) from com_el"), 0);
}

// A run leaves nothing beside a source it read: a version-3 source in
// write-ahead log mode, in a folder every user may write (0777), converted
// twice over; both runs go through, convert the same rows, and the folder
// holds only what it held and the targets.
TEST(SourceWriteAtTheStart, ARunLeavesNothingBesideAWriteAheadLogSourceItRead) {
  BatchScratch scratch;
  const fs::path folder = scratch.data("shared");
  fs::create_directories(folder);
  fs::permissions(folder, fs::perms::all, fs::perm_options::replace);
  const fs::path generated = scratch.generated("s3.mdb", "3", 20);
  const fs::path source = folder / "s3.mdb";
  fs::rename(generated, source);
  const auto rows = tableContents(source);
  sqliteExec(source, "pragma journal_mode=wal");
  ASSERT_EQ(filesIn(folder), std::vector<std::string>{"s3.mdb"});
  for (const char* name : {"first.mdb", "second.mdb"}) {
    SCOPED_TRACE(name);
    const fs::path target = scratch.data(name);
    const auto result = scratch.convert(source, target);
    EXPECT_EQ(result.status, 0) << result.errors;
    EXPECT_EQ(filesIn(folder), std::vector<std::string>{"s3.mdb"});
  }
  EXPECT_TRUE(tableContents(scratch.data("first.mdb")) == tableContents(scratch.data("second.mdb")));
  EXPECT_TRUE(tableContents(source) == rows) << "the source's rows changed";
}

// Root converts a source in write-ahead-log mode that another user (nobody)
// owns, from a folder of root's own (0700) with nothing beside it. The
// database engine, run by the superuser, gives the files it makes beside a
// database that database's owner: the shared memory it made in this run is
// its own all the same, and the run goes through, twice over, leaving
// nothing beside the source. A file of that user's found there before the
// run is still refused (the fault suite's tests of journals beside a
// database).
TEST(SourceWriteAtTheStart, AnotherUsersWriteAheadLogSourceInAFolderOfRootsOwnIsConverted) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs the superuser: the source is a file of the user nobody";
  constexpr uid_t kNobody = 65534;
  BatchScratch scratch;
  const fs::path folder = scratch.data("own");
  fs::create_directories(folder);
  fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace);
  const fs::path source = folder / "s.mdb";
  fs::rename(scratch.generated("s.mdb", "6", 12), source);
  const auto rows = tableContents(source);
  sqliteExec(source, "pragma journal_mode=wal");
  ASSERT_EQ(::chown(source.c_str(), kNobody, kNobody), 0);
  ASSERT_EQ(filesIn(folder), std::vector<std::string>{"s.mdb"});
  for (const char* name : {"first.mdb", "second.mdb"}) {
    SCOPED_TRACE(name);
    const fs::path target = scratch.data(name);
    const auto result = scratch.convert(source, target);
    EXPECT_EQ(result.status, 0) << result.errors;
    EXPECT_EQ(result.errors.find("Beside the database"), std::string::npos) << result.errors;
    EXPECT_EQ(historyFlags(target), "Y");
    EXPECT_EQ(filesIn(folder), std::vector<std::string>{"s.mdb"});
  }
  EXPECT_EQ(tablesThatDiffer(scratch.data("first.mdb"), scratch.data("second.mdb")),
            std::vector<std::string>{});
  EXPECT_TRUE(tableContents(source) == rows) << "the source's rows changed";
}

}  // namespace
}  // namespace kx::test
