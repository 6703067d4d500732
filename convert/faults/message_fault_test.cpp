// What the program says when it cannot start, or when a run cannot write its
// target: each message names the real cause and what to do, never a symptom
// of it (a failed connect, a lock file, an open transaction, a missing
// display).

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <functional>
#include <optional>
#include <tuple>
#include <utility>

#include "batch_run.h"

namespace kx::test {
namespace {

namespace fs = std::filesystem;

struct MessageCase {
  std::string name;
  // Makes the case's files and returns the program's arguments; may hold
  // something (a lock) until the returned object goes.
  std::function<std::vector<std::string>(BatchScratch&, std::shared_ptr<void>&)> prepare;
  int status;
  std::vector<std::string> says;     // each on standard error (standard output for status 0)
  std::vector<std::string> saysNot;  // symptoms that would hide the cause, never said
  // The run may write no more than the empty container and a little: the
  // target's disk fills up during the transfer.
  bool diskFills = false;
  // The largest file the run may write, when not 0: less than the empty
  // container fills the disk while the container is copied.
  std::uint64_t fileSizeLimit = 0;
  // A run that converts tells its cause on standard error too.
  bool saidOnStandardError = false;
  // The file in the data folder (converted by the case, undisturbed) that a
  // run that converts must equal, table by table and value by value.
  std::string convertsAs = {};
  // When not 0: once the run has begun its log, the small scratch folder
  // (room enough for the run when it starts) is filled up to this many bytes.
  std::uint64_t scratchLeftDuringTheRun = 0;
  // A run that fails without being stopped: its history row says it ended
  // in part ('P'), never cancelled ('X', which only the terminate
  // question's answer gives).
  bool goesOn = false;
  // When not 0: the run sees /var/tmp as a disk of this many bytes of its
  // own, and /tmp as one of privateTmpBytes (a mount namespace of its own),
  // which scratchLeftDuringTheRun then fills instead of small-scratch.
  // small-tmpdir, when the case made it, is filled alike.
  std::uint64_t varTmpBytes = 0;
  std::uint64_t privateTmpBytes = 0;
};

void PrintTo(const MessageCase& c, std::ostream* out) { *out << c.name; }

std::vector<std::string> batch(BatchScratch&, const fs::path& source, const fs::path& target) {
  return {"DBIN=" + source.string() + ",", "DBOUT=" + target.string() + ",", "PAUSE=no"};
}

// Fills the disk of `file` with it until no more than `left` bytes stay
// free there. The run's own files grow meanwhile and take room the filler
// counted on: a piece that no longer fits is tried again smaller, and the
// room is looked at again after each piece, until it is down to `left` (or
// not one block more goes on). The run may free some of it again later.
void fillUpTo(const fs::path& file, std::uint64_t left) {
  const auto freeRoom = [&] {
    struct statvfs room {};
    EXPECT_EQ(::statvfs(file.parent_path().c_str(), &room), 0) << std::strerror(errno);
    return std::pair<std::uint64_t, std::uint64_t>(static_cast<std::uint64_t>(room.f_bavail) * room.f_frsize,
                                                   room.f_frsize);
  };
  auto [free, block] = freeRoom();
  ASSERT_GT(free, left);
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0) << std::strerror(errno);
  off_t filled = 0;
  for (std::uint64_t piece = free - left; free > left; std::tie(free, block) = freeRoom()) {
    piece = std::min(piece, free - left);
    const int failed = ::posix_fallocate(fd, filled, static_cast<off_t>(piece));
    if (failed == 0) {
      filled += static_cast<off_t>(piece);
    } else {
      ASSERT_EQ(failed, ENOSPC) << std::strerror(failed);
      if (piece <= block) break;  // not one block more goes on
      piece /= 2;
    }
  }
  ::close(fd);
}

// Converts `source` into out.mdb with the scratch folder (named by
// `variable`) on a small disk, by default of room enough for the run as it
// starts; no arguments where it cannot be mounted.
std::vector<std::string> onSmallScratch(BatchScratch& s, std::shared_ptr<void>& hold, const fs::path& source,
                                        const std::string& variable = "TMPDIR",
                                        std::optional<std::uint64_t> bytes = std::nullopt) {
  hold = smallDisk(s.root() / "small-scratch", bytes ? *bytes : fs::file_size(source) + 1024 * 1024);
  if (!hold) return {};
  s.setEnv(variable, (s.root() / "small-scratch").string());
  return batch(s, source, s.data("out.mdb"));
}

// A conversion the case's preparation needed failed: that fails the case
// (no arguments, and no skip).
std::vector<std::string> preparationFailed(const BatchResult& result) {
  ADD_FAILURE() << "the case's preparation failed (status " << result.status << "):\n" << result.errors;
  return {};
}

const std::string kForm =
    "usage: kestrin DBIN=<source.mdb>, DBOUT=<target.mdb>, [SQL=<select ...>,] PAUSE=no";
const std::string kNoDisplay = "no display";

// Holds an exclusive transaction on a database from this process.
std::shared_ptr<void> lockDatabase(const fs::path& database) {
  sqlite3* db = nullptr;
  sqlite3_open(database.c_str(), &db);
  sqlite3_exec(db, "begin exclusive; update krv_ooak set version_no = version_no;", nullptr, nullptr,
               nullptr);
  return std::shared_ptr<void>(db, [](void* handle) {
    auto* held = static_cast<sqlite3*>(handle);
    sqlite3_exec(held, "rollback", nullptr, nullptr, nullptr);
    sqlite3_close(held);
  });
}

std::vector<MessageCase> cases() {
  return {
      {"MissingSource",
       [](BatchScratch& s, auto&) { return batch(s, s.data("none.mdb"), s.data("out.mdb")); },
       2,
       {"kestrin: conversion stopped: The source database <", "none.mdb> does not exist."},
       {"Can't connect to ODBC source"}},
      {"MissingTargetFolder",
       [](BatchScratch& s, auto&) { return batch(s, s.sampleV6(), s.data("gone/out.mdb")); },
       2,
       {"kestrin: conversion stopped: The folder of the target database <",
        "gone/out.mdb> does not exist: ", "Make the folder first"},
       {"Unable to lock", ".lock"}},
      {"UnwritableDriverRegistration",
       [](BatchScratch& s, auto&) {
         std::ofstream(s.data("plain.txt")) << "a file, not a folder\n";
         s.setEnv("ODBCSYSINI", s.data("plain.txt").string());
         return batch(s, s.sampleV6(), s.data("out.mdb"));
       },
       2,
       {"kestrin: the ODBC driver entry cannot be registered in ", "plain.txt/odbcinst.ini",
        "point ODBCSYSINI at a folder you can write"},
       {}},
      {"MissingContainer",
       [](BatchScratch& s, auto&) {
         const auto folder = s.ownReference();
         fs::remove(folder / "ap4_v7.mdb");
         return batch(s, s.sampleV6(), s.data("out.mdb"));
       },
       2,
       {"Unable to copy the empty container <", "refdata/ap4_v7.mdb> to <",
        "The containers are looked for in ", "RefDir of section [Global]"},
       {"c:\\kx_soft"}},
      {"SourceLockedByAnotherProgram",
       [](BatchScratch& s, std::shared_ptr<void>& hold) {
         hold = lockDatabase(s.sampleV6());
         return batch(s, s.sampleV6(), s.data("out.mdb"));
       },
       2,
       {"is locked by another program and cannot be read now"},
       {"not a valid KRV database"}},
      {"TargetDiskFullDuringTheRun",
       [](BatchScratch& s, auto&) { return batch(s, s.sampleV6(), s.data("out.mdb")); },
       1,
       {"kestrin: The database has not been converted successfully.", "=> out.mdb: the target database <",
        "out.mdb> could not be written (disk I/O error): the disk "
        "holding it may be full, or the file may not grow any further; make room on that disk",
        "run the conversion again;"},
       {"Not possible while a transaction is open", "could not be flushed", "no transaction is active"},
       true},
      {.name = "TargetDiskFullWhileTheContainerIsCopied",
       .prepare = [](BatchScratch& s, auto&) { return batch(s, s.sampleV6(), s.data("out.mdb")); },
       .status = 2,
       .says = {"Unable to copy the empty container <", "ap4_v7.mdb> to <",
                "The disk holding the target may be full, or the file may not grow any further; make room",
                "Nothing was put in the target's place."},
       .saysNot = {"The containers are looked for in", "RefDir"},
       .fileSizeLimit = 16 * 1024},
      {.name = "ScratchFolderFullDuringTheRun",
       .prepare =
           [](BatchScratch& s, std::shared_ptr<void>& hold) {
             // Room for the run when it starts, one page once it runs:
             // without room for the rows worked out ahead the copies work
             // them out themselves, but the database's own sort files of
             // the larger tables need room there all the same.
             const auto source = s.generated("big.mdb", "6.1", 20000);
             return onSmallScratch(s, hold, source);
           },
       .status = 1,
       .says = {"kestrin: The database has not been converted successfully.",
                "=> out.mdb: the scratch folder ",
                "small-scratch that TMPDIR names ran out of room (database or disk is full",
                "and its disk holds ", "point TMPDIR at a folder on a disk with more room"},
       .saysNot = {"the disk holding it may be full", "were bypassed", "no transaction is active",
                   "of the order of the target database's size"},
       .scratchLeftDuringTheRun = 4 * 1024,
       .goesOn = true},
      {.name = "ScratchFolderOfSqliteTmpdirFullDuringTheRun",
       .prepare =
           [](BatchScratch& s, std::shared_ptr<void>& hold) {
             // SQLITE_TMPDIR names the folder the database engine puts its
             // own temporary files into, and TMPDIR another small disk: both
             // fill up once the run has begun.
             const auto source = s.generated("big.mdb", "6.1", 20000);
             const auto tmpdir = smallDisk(s.root() / "small-tmpdir", fs::file_size(source) + 1024 * 1024);
             if (!tmpdir) return std::vector<std::string>{};
             s.setEnv("TMPDIR", (s.root() / "small-tmpdir").string());
             auto arguments = onSmallScratch(s, hold, source, "SQLITE_TMPDIR");
             hold = std::make_shared<std::pair<std::shared_ptr<void>, std::shared_ptr<void>>>(hold, tmpdir);
             return arguments;
           },
       .status = 1,
       .says = {"kestrin: The database has not been converted successfully.",
                "=> out.mdb: the scratch folder ",
                "small-scratch that SQLITE_TMPDIR names ran out of room (database or disk is full",
                "point SQLITE_TMPDIR at a folder on a disk with more room"},
       .saysNot = {"the disk holding it may be full", "were bypassed", "no transaction is active",
                   "small-tmpdir"},
       .scratchLeftDuringTheRun = 4 * 1024,
       .goesOn = true},
      {.name = "ScratchFolderFullDuringATableCopyIntoAFinishedTarget",
       .prepare =
           [](BatchScratch& s, std::shared_ptr<void>& hold) {
             // The same run again over the target it finished, its scratch
             // folder filled as it starts: the database's own temporary
             // files fail while a table's copy is prepared, and the database
             // ends the transaction itself.
             const auto source = s.generated("big.mdb", "6.1", 40000);
             if (const auto first = s.convert(source, s.data("out.mdb")); first.status != 0)
               return preparationFailed(first);
             fs::remove(s.data("out.log"));
             return onSmallScratch(s, hold, source);
           },
       .status = 1,
       .says = {"kestrin: The database has not been converted successfully.",
                "=> grp: not copied, as the scratch folder ",
                "small-scratch that TMPDIR names ran out of room (database or disk is full",
                "point TMPDIR at a folder on a disk with more room"},
       .saysNot = {"the disk holding it may be full", "were bypassed", "no transaction is active",
                   "could not be written (disk", "=> grp: update failed"},
       .scratchLeftDuringTheRun = 4 * 1024,
       .goesOn = true},
      {.name = "ScratchFolderTooSmallForTheRowsWorkedOutAhead",
       .prepare =
           [](BatchScratch& s, std::shared_ptr<void>& hold) {
             const auto source = s.generated("mid.mdb", "6.1", 3000);
             if (const auto reference = s.convert(source, s.data("reference.mdb")); reference.status != 0)
               return preparationFailed(reference);
             return onSmallScratch(s, hold, source);
           },
       .status = 0,
       .says = {},
       .saysNot = {"no transaction is active", "could not be flushed", "update failed", "malformed"},
       .convertsAs = "reference.mdb",
       .scratchLeftDuringTheRun = 300 * 1024},
      {.name = "ScratchFolderAQuarterOfTheSourcesSize",
       .prepare =
           [](BatchScratch& s, std::shared_ptr<void>& hold) {
             const auto source = s.generated("mid.mdb", "6.1", 3000);
             if (const auto reference = s.convert(source, s.data("reference.mdb")); reference.status != 0)
               return preparationFailed(reference);
             return onSmallScratch(s, hold, source, "TMPDIR", fs::file_size(source) / 4);
           },
       .status = 0,
       .says = {},
       .saysNot = {"scratch folder", "no transaction is active", "update failed"},
       .convertsAs = "reference.mdb"},
      {.name = "VarTmpFullWithoutTmpdir",
       .prepare =
           [](BatchScratch& s, auto&) {
             // The database engine on its own would put its temporary files
             // into /var/tmp, which no check of the run looks at. /tmp keeps
             // room for them but not for the rows worked out ahead, so that
             // the copies need the database's sort files.
             const auto source = s.generated("big.mdb", "6.1", 20000);
             if (const auto reference = s.convert(source, s.data("reference.mdb")); reference.status != 0)
               return preparationFailed(reference);
             s.unsetEnv("TMPDIR");
             s.unsetEnv("SQLITE_TMPDIR");
             return batch(s, source, s.data("out.mdb"));
           },
       .status = 0,
       .says = {},
       .saysNot = {"scratch folder", "no transaction is active", "update failed", "disk is full"},
       .convertsAs = "reference.mdb",
       .scratchLeftDuringTheRun = 2 * 1024 * 1024,
       .varTmpBytes = 4096,
       .privateTmpBytes = 128 * 1024 * 1024},
      {.name = "NoDisplayForTheDialog",
       .prepare =
           [](BatchScratch& s, auto&) {
             s.setEnv("DISPLAY", ":987");
             s.setEnv("WAYLAND_DISPLAY", "");
             s.setEnv("QT_QPA_PLATFORM", "");
             return std::vector<std::string>{"DBIN=" + s.sampleV6().string() + ",",
                                             "DBOUT=" + s.data("out.mdb").string()};
           },
       .status = 2,
       .says = {"kestrin: no display could be opened (DISPLAY=:987", "Start with PAUSE=no"},
       .saysNot = {"Reinstalling the application", "could not connect to display"}},
      {.name = "NoDisplayForTheDesktopPlatformOfABatchRun",
       .prepare =
           [](BatchScratch& s, auto&) {
             s.setEnv("DISPLAY", ":987");
             s.setEnv("WAYLAND_DISPLAY", "");
             s.setEnv("QT_QPA_PLATFORM", "xcb");
             return batch(s, s.sampleV6(), s.data("out.mdb"));
           },
       .status = 2,
       .says = {"kestrin: no display could be opened (DISPLAY=:987", "QT_QPA_PLATFORM=xcb",
                "Leave QT_QPA_PLATFORM unset"},
       .saysNot = {"Reinstalling the application", "could not connect to display"}},
      {.name = "NewTargetInAFolderTakenInAnotherCase",
       .prepare =
           [](BatchScratch& s, auto&) {
             fs::create_directories(s.data("Runs"));
             return batch(s, s.sampleV6(), s.data("runs/out.mdb"));
           },
       .status = 0,
       .says = {"kestrin: the target database ", "/data/runs/out.mdb is taken as ",
                "/data/Runs/out.mdb, the one folder of that name in another case"},
       .saysNot = {},
       .saidOnStandardError = true},
      {"Help", [](BatchScratch&, auto&) { return std::vector<std::string>{"--help"}; }, 0, {kForm}, {}},
      {"ShortHelp", [](BatchScratch&, auto&) { return std::vector<std::string>{"-h"}; }, 0, {kForm}, {}},
      {"UnknownOption",
       [](BatchScratch&, auto&) { return std::vector<std::string>{"--convert"}; },
       2,
       {"\"--convert\" is no option of this program", kForm},
       {kNoDisplay}},
      {"MisspeltName",
       [](BatchScratch& s, auto&) {
         return std::vector<std::string>{"DBINN=" + s.sampleV6().string() + ",",
                                         "DBOUT=" + s.data("out.mdb").string() + ",", "PAUSE=no"};
       },
       2,
       {"the value \"DBINN=", "\" names \"DBINN\", which the program does not read",
        "the names it reads are DBIN, DBOUT, SQL and PAUSE", kForm},
       {kNoDisplay}},
      {"ValuesWithoutCommas",
       [](BatchScratch& s, auto&) {
         return std::vector<std::string>{"DBIN=" + s.sampleV6().string(),
                                         "DBOUT=" + s.data("out.mdb").string(), "PAUSE=no"};
       },
       2,
       {"the values are not separated by commas", kForm},
       {kNoDisplay}},
  };
}

class MessageFault : public ::testing::TestWithParam<MessageCase> {};

TEST_P(MessageFault, NamesTheRealCause) {
  const auto& c = GetParam();
  BatchScratch scratch;
  // Read before a case takes its lock: closing any handle of the file in this
  // process would let go of the locks this process holds on it.
  const auto before = fileHash(scratch.sampleV6());
  std::shared_ptr<void> hold;
  const auto arguments = c.prepare(scratch, hold);
  if (HasFailure()) return;
  if (arguments.empty()) GTEST_SKIP() << "a small disk for the case needs the superuser to mount it";

  Disturbance disturbance;
  if (c.diskFills)
    disturbance.fileSizeLimit = fs::file_size(fs::path(KX_REFDATA_DIR) / "ap4_v7.mdb") + 40 * 1024;
  if (c.fileSizeLimit != 0) disturbance.fileSizeLimit = c.fileSizeLimit;
  if (c.varTmpBytes != 0)
    disturbance.privateDisks = {{"/var/tmp", c.varTmpBytes}, {"/tmp", c.privateTmpBytes}};
  fs::path filler = scratch.root() / "small-scratch" / "filler";
  if (c.scratchLeftDuringTheRun != 0) {
    disturbance.log = scratch.data("out.log");
    disturbance.callOnLogText = "KRV Database update on";
    disturbance.call = [&](pid_t run) {
      // The run's own /tmp, seen through its root.
      if (c.varTmpBytes != 0) filler = "/proc/" + std::to_string(run) + "/root/tmp/kx-filler";
      fillUpTo(filler, c.scratchLeftDuringTheRun);
      if (fs::is_directory(scratch.root() / "small-tmpdir"))
        fillUpTo(scratch.root() / "small-tmpdir" / "filler", c.scratchLeftDuringTheRun);
    };
  }
  const auto result = scratch.run(arguments, disturbance);
  std::error_code ignored;
  fs::remove(filler, ignored);
  fs::remove(scratch.root() / "small-tmpdir" / "filler", ignored);
  if (c.varTmpBytes != 0 && result.status == kNoPrivateDisk)
    GTEST_SKIP() << "a disk of its own over /var/tmp needs the superuser to give it to a run: "
                 << result.errors;
  // The rows worked out ahead are gone with the run that made them.
  for (const char* folder : {"small-scratch", "small-tmpdir"})
    if (fs::is_directory(scratch.root() / folder)) {
      EXPECT_EQ(filesIn(scratch.root() / folder), std::vector<std::string>{}) << folder;
    }
  hold.reset();

  EXPECT_EQ(result.status, c.status) << result.errors;
  const std::string& said = c.status == 0 && !c.saidOnStandardError ? result.output : result.errors;
  for (const auto& text : c.says) EXPECT_NE(said.find(text), std::string::npos) << text << "\n---\n" << said;
  for (const auto& text : c.saysNot)
    EXPECT_EQ(result.errors.find(text), std::string::npos) << text << "\n---\n" << result.errors;
  EXPECT_EQ(fileHash(scratch.sampleV6()), before);
  if (!c.convertsAs.empty()) {
    // Converted as without the disturbance: nothing left out, nothing
    // changed.
    auto converted = tableContents(scratch.data("out.mdb"));
    auto expected = tableContents(scratch.data(c.convertsAs));
    ASSERT_FALSE(expected.empty());
    converted.erase("krv_ooak");  // the time of the run
    expected.erase("krv_ooak");
    EXPECT_EQ(converted, expected);
    EXPECT_EQ(historyFlags(scratch.data("out.mdb")), "Y");
  } else if (c.status == 1) {
    // The transfer ran: its log says the same, and the history row does not
    // claim a success.
    const auto log = TempEnv::readFile(scratch.data("out.log"));
    for (const auto& text : c.says) {
      if (text.rfind("kestrin:", 0) == 0) continue;  // the program's own lines are for standard error
      EXPECT_NE(log.find(text), std::string::npos) << text << "\n---\n" << log;
    }
    for (const auto& text : c.saysNot) {
      EXPECT_EQ(log.find(text), std::string::npos) << text;
    }
    const auto flags = historyFlags(scratch.data("out.mdb"));
    EXPECT_EQ(flags.find('Y'), std::string::npos);
    if (c.goesOn) {
      EXPECT_EQ(flags, "P");
    }
    // A completed history row in the file is never called lost.
    if (!flags.empty() && (flags.back() == 'P' || flags.back() == 'X')) {
      EXPECT_EQ(result.errors.find("could not be made durable"), std::string::npos) << result.errors;
      EXPECT_EQ(log.find("could not be made durable"), std::string::npos);
    }
  } else {
    EXPECT_FALSE(fs::exists(scratch.data("out.mdb")));
  }
}

INSTANTIATE_TEST_SUITE_P(Batch, MessageFault, ::testing::ValuesIn(cases()),
                         [](const auto& info) { return info.param.name; });

// A run through the version-6 window (from a version-4 or -5 source) writes
// no line of the toolkit's own beside the program's.
TEST(BatchOutput, ARunThroughTheVersionSixWindowSaysNothingOfTheToolkits) {
  for (const char* version : {"4", "5"}) {
    SCOPED_TRACE(std::string("version ") + version);
    BatchScratch scratch;
    const auto source = scratch.generated("source.mdb", version, 20, 3);
    const auto result = scratch.convert(source, scratch.data("out.mdb"));
    EXPECT_EQ(result.status, 0) << result.errors;
    EXPECT_EQ(result.errors.find("propagateSizeHints"), std::string::npos) << result.errors;
    EXPECT_EQ(result.errors.find("This plugin does not support"), std::string::npos) << result.errors;
  }
}

// A run from cron or under sudo has no XDG_RUNTIME_DIR: it says, on standard
// error and standard output, what the same run with one says, and nothing
// of the folder the toolkit takes instead.
TEST(BatchOutput, ARunWithoutARuntimeFolderSaysOnlyItsOwnLines) {
  const auto run = [](bool runtimeFolder) {
    BatchScratch scratch;
    const fs::path temporary = scratch.root() / "tmp";
    fs::create_directories(temporary);
    scratch.setEnv("TMPDIR", temporary.string());
    if (!runtimeFolder) scratch.unsetEnv("XDG_RUNTIME_DIR");
    BatchResult result = scratch.convert(scratch.sampleV6(), scratch.data("v7.mdb"));
    // The scratch's own folder named alike in both runs.
    for (std::string* text : {&result.errors, &result.output})
      for (auto at = text->find(scratch.root().string()); at != std::string::npos;
           at = text->find(scratch.root().string()))
        text->replace(at, scratch.root().string().size(), "<scratch>");
    return result;
  };
  const BatchResult with = run(true);
  const BatchResult without = run(false);
  EXPECT_EQ(with.status, 0) << with.errors;
  EXPECT_EQ(without.status, 0) << without.errors;
  EXPECT_EQ(without.errors, with.errors);
  EXPECT_EQ(without.output, with.output);
  EXPECT_EQ(without.errors.find("XDG_RUNTIME_DIR"), std::string::npos) << without.errors;
}

}  // namespace
}  // namespace kx::test
