// A desktop run into an existing target (Override) beside which lies a
// journal that the database engine would play into the target: one of
// another user's is not played, and the run says what lies there and whose;
// the target keeps its bytes.
//
// The run is the program's dialog, transfer windows and engines in a process
// of their own (kestrin_desktop_override), answered as a person answers them.

#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "batch_run.h"
#include "kx/access_list.h"
#include "kx/folder_groups.h"
#include "kx/hot_journal.h"
#include "kx/second_user.h"
#include "kx/sqlite_file.h"

namespace kx::test {
namespace {

namespace fs = std::filesystem;

constexpr uid_t kNobody = 65534;

// A word of a shell script that holds `text` as it is (a build in a folder
// whose name holds a space or an apostrophe).
std::string shellWord(const std::string& text) {
  std::string word = "'";
  for (const char c : text) word += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return word + "'";
}

// So too in a folder whose name holds the word "locked": the words say what
// lies beside the target, not that another program holds it.
TEST(OverrideJournal, AnotherUsersJournalBesideTheTargetIsNotPlayedIntoIt) {
  if (::geteuid() != 0)
    GTEST_SKIP() << "needs the superuser: the journal beside the target is a file of the user nobody";
  BatchScratch scratch;
  const auto source = scratch.generated("source.mdb", "6", 6, 3);
  for (const char* name : {"target.mdb", "locked files/target.mdb"}) {
    SCOPED_TRACE(name);
    const auto target = scratch.data(name);
    fs::create_directories(target.parent_path());
    scratch.useProgram(BatchScratch::builtProgram());
    ASSERT_EQ(scratch.convert(source, target).status, 0);
    const fs::path journal = target.string() + "-journal";
    const fs::path left = leaveHotJournal(scratch.data("theirs.mdb"), "HACKED");
    ASSERT_FALSE(left.empty());
    fs::rename(left, journal);
    ASSERT_EQ(::chown(journal.c_str(), kNobody, kNobody), 0);
    const std::string before = fileHash(target);
    const std::string journalBefore = fileHash(journal);

    scratch.useProgram(KX_DESKTOP_OVERRIDE);
    const auto run = scratch.convert(source, target);
    EXPECT_NE(run.status, 0) << run.errors;
    EXPECT_NE(run.errors.find("The target database <" + target.string() +
                              "> cannot be opened: Beside the database " + target.string() + " lies " +
                              journal.string() +
                              ", a file of the user nobody, which is not a plain file with one name of the "
                              "database's owner or of yours"),
              std::string::npos)
        << run.errors;
    EXPECT_EQ(run.errors.find("not a valid KRV database"), std::string::npos) << run.errors;
    EXPECT_EQ(run.errors.find("is locked by another program"), std::string::npos) << run.errors;
    EXPECT_EQ(run.errors.find("successfully converted"), std::string::npos) << run.errors;
    EXPECT_EQ(fileHash(target), before) << "the target keeps its bytes";
    EXPECT_EQ(fileHash(journal), journalBefore);
  }
}

constexpr const char* kWayOn =
    " together into a folder only you may write and run again there, where the engine plays it; remove it "
    "only "
    "if it is not that database's own";

// The user's own crash journal beside the source or the target, in a folder
// every user may write (0777): it may be any file moved there, so the batch
// run and the desktop Override refuse it in the same words, which say the
// way on; the Replace too. Doing as the words say (the database and its
// journal moved into a folder only the user may write), the run goes
// through, the journal played: the converted target holds the source's
// rows as its last commit left them.
TEST(OverrideJournal, TheUsersOwnJournalInAFolderEveryUserWritesIsRefusedWithTheWayOnThatGoesThrough) {
  struct Case {
    std::string name;
    bool besideSource;
    bool desktop;  // the desktop Override, else the batch run's Replace
  };
  const Case cases[] = {
      {"source, batch", true, false},
      {"source, desktop Override", true, true},
      {"target, batch Replace", false, false},
      {"target, desktop Override", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BatchScratch scratch;
    const fs::path shared = scratch.data("shared");
    const fs::path own = scratch.data("own");
    fs::create_directories(shared);
    fs::create_directories(own);
    fs::permissions(shared, fs::perms::all, fs::perm_options::replace);
    fs::permissions(own, fs::perms::owner_all, fs::perm_options::replace);
    fs::path source = scratch.generated("source.mdb", "6", 6, 3);
    fs::path target = scratch.data("target.mdb");
    ASSERT_EQ(scratch.convert(source, target).status, 0);
    fs::path& beside = c.besideSource ? source : target;
    const fs::path moved = shared / beside.filename();
    fs::rename(beside, moved);
    beside = moved;
    const std::string rowsBefore = sqliteRows(beside, "select count(*) from com_el").at(0);
    const fs::path journal = crashWhileWriting(beside, "delete from com_el;");
    ASSERT_FALSE(journal.empty());
    const std::string databaseBefore = fileHash(beside);

    scratch.useProgram(c.desktop ? fs::path(KX_DESKTOP_OVERRIDE) : BatchScratch::builtProgram());
    const auto refused = scratch.convert(source, target);
    EXPECT_EQ(refused.status, 2) << refused.errors;
    const std::string word = c.besideSource ? "source" : "target";
    // The Replace looks at the files beside the target before it moves the
    // target: it tells the journal that lies in a folder another user may
    // write, which it did not make.
    const bool replace = !c.besideSource && !c.desktop;
    const std::string opened =
        replace
            ? "The target database <" + beside.string() + "> cannot be replaced: beside it lies " +
                  journal.string() + ", a file of yours (the user " +
                  std::string(::getpwuid(::geteuid())->pw_name) + "), in a folder another user may write"
            : "The " + word + " database <" + beside.string() + "> cannot be opened: Beside the database " +
                  beside.string() + " lies " + journal.string();
    EXPECT_NE(refused.errors.find(opened), std::string::npos) << refused.errors;
    EXPECT_NE(refused.errors.find("Should it be that database's own journal, move the database " +
                                  beside.string() + " and its journal " + journal.string() + kWayOn),
              std::string::npos)
        << refused.errors;
    if (!replace) {
      EXPECT_EQ(refused.errors.find("HY000"), std::string::npos) << refused.errors;
    }
    EXPECT_EQ(fileHash(beside), databaseBefore) << "the database keeps its bytes";
    EXPECT_TRUE(fs::exists(journal));

    // As the words say: the database and its journal into a folder only the
    // user may write, and the run again from there.
    const fs::path there = own / beside.filename();
    fs::rename(beside, there);
    fs::rename(journal, there.string() + "-journal");
    beside = there;
    const auto converted = scratch.convert(source, target);
    EXPECT_EQ(converted.status, 0) << converted.errors;
    EXPECT_FALSE(fs::exists(there.string() + "-journal"));
    EXPECT_EQ(sqliteRows(target, "select count(*) from com_el").at(0), rowsBefore);
  }
}

// The user nobody converts root's database from root's folder (0755),
// beside which lies root's crash journal: nobody may not play it back, so
// the database cannot be read. The run says so, not that the database is
// no KRV database, and gives the way on; doing as it says (a copy of both
// in a folder of nobody's own), the run goes through.
TEST(OverrideJournal, ASourceWhoseJournalTheUserMayNotPlayIsToldAsSuchWithTheWayOn) {
  if (::geteuid() != 0)
    GTEST_SKIP() << "needs the superuser: the run is the user nobody's, the source root's";
  constexpr uid_t kNobody = 65534;
  if (const std::string why = whyUserCannotRun(kNobody, kNobody, BatchScratch::builtProgram()); !why.empty())
    GTEST_SKIP() << "the run is the user nobody's, and " << why;
  BatchScratch scratch;
  const fs::path roots = scratch.root() / "roots";
  fs::create_directory(roots);
  const fs::path source = roots / "s6.mdb";
  fs::rename(scratch.generated("source.mdb", "6", 6, 3), source);
  const std::string rowsBefore = sqliteRows(source, "select count(*) from com_el").at(0);
  const fs::path journal = crashWhileWriting(source, "delete from com_el;");
  ASSERT_FALSE(journal.empty());
  fs::permissions(roots, fs::perms(0755), fs::perm_options::replace);
  fs::permissions(source, fs::perms(0644), fs::perm_options::replace);
  fs::permissions(journal, fs::perms(0644), fs::perm_options::replace);
  // Every other file of the run is nobody's: the scratch is their home, and
  // holds their ODBC settings.
  const fs::path odbc = scratch.root() / "odbc";
  fs::create_directory(odbc);
  scratch.setEnv("ODBCSYSINI", odbc.string());
  scratch.setEnv("ODBCINI", (odbc / "odbc.ini").string());
  // Their temporary folder too, whatever TMPDIR the test was given.
  const fs::path temporary = scratch.root() / "tmp";
  fs::create_directory(temporary);
  scratch.setEnv("TMPDIR", temporary.string());
  for (const auto& entry : fs::recursive_directory_iterator(scratch.root())) {
    if (entry.path() == roots || entry.path().parent_path() == roots) continue;
    ASSERT_EQ(::lchown(entry.path().c_str(), kNobody, kNobody), 0) << entry.path();
  }
  ASSERT_EQ(::chown(scratch.root().c_str(), kNobody, kNobody), 0);
  const fs::path asNobody = roots / "as-nobody";
  std::ofstream(asNobody) << "#!/bin/sh\nexec setpriv --reuid=" << kNobody << " --regid=" << kNobody
                          << " --clear-groups " << shellWord(BatchScratch::builtProgram().string())
                          << " \"$@\"\n";
  fs::permissions(asNobody, fs::perms(0755), fs::perm_options::replace);
  scratch.useProgram(asNobody);
  const fs::path target = scratch.data("target.mdb");
  const std::string databaseBefore = fileHash(source);

  const auto refused = scratch.convert(source, target);

  EXPECT_EQ(refused.status, 2) << refused.errors;
  EXPECT_NE(
      refused.errors.find("The source database <" + source.string() + "> cannot be read: beside it lies " +
                          journal.string() +
                          ", its journal, which a writer of it left in the middle of a change. It must be "
                          "played back into the database by a user who may write the database and its "
                          "folder before the database can be read, and you may not. Have the database's "
                          "owner (the user root) open it once, or copy both the database and its journal "
                          "into a folder of your own and convert from there."),
      std::string::npos)
      << refused.errors;
  EXPECT_EQ(refused.errors.find("not a valid KRV database"), std::string::npos) << refused.errors;
  EXPECT_EQ(fileHash(source), databaseBefore) << "the database keeps its bytes";
  EXPECT_TRUE(fs::exists(journal));

  // As the words say: both copied into a folder of nobody's own.
  const fs::path own = scratch.data("own");
  fs::create_directory(own);
  fs::copy_file(source, own / "s6.mdb");
  fs::copy_file(journal, own / "s6.mdb-journal");
  for (const fs::path& made : {own, own / "s6.mdb", own / "s6.mdb-journal"})
    ASSERT_EQ(::chown(made.c_str(), kNobody, kNobody), 0);
  fs::permissions(own, fs::perms(0700), fs::perm_options::replace);
  const auto converted = scratch.convert(own / "s6.mdb", target);
  EXPECT_EQ(converted.status, 0) << converted.errors;
  EXPECT_EQ(sqliteRows(target, "select count(*) from com_el").at(0), rowsBefore);
}

// An ordinary user with a private group and the umask 002 (folders 0775,
// their group holding them alone): their own crash journal beside the
// source, and beside the target of a Replace, lies in a folder no other
// user may write, and is played; every committed row is there. The same
// folder given a group that holds another user is one another user may
// write: the journal is refused with the way on.
TEST(OverrideJournal, TheUsersOwnJournalInAFolderOfTheirPrivateGroupIsPlayed) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs the superuser: the run is an ordinary user's, made so by it";
  const auto user = privateGroupUser();
  if (!user) GTEST_SKIP() << "no ordinary user of this system has a group that holds them alone";
  if (const std::string why = whyUserCannotRun(user->uid, user->gid, BatchScratch::builtProgram());
      !why.empty())
    GTEST_SKIP() << why;
  const auto shared = groupWithUserBesides(user->uid);
  struct Case {
    std::string name;
    bool besideSource;
    gid_t group;
    bool played;
    // Whether the folder's access list lets a further user (nobody) write
    // it: its mode shows 0775 all the same.
    bool listed = false;
  };
  std::vector<Case> cases = {
      {"source, the user's private group", true, user->gid, true},
      {"target of a Replace, the user's private group", false, user->gid, true},
      {"source, the user's private group, an access list that lets another user write", true, user->gid,
       false, true},
      {"target of a Replace, the user's private group, an access list that lets another user write", false,
       user->gid, false, true}};
  if (shared) cases.push_back({"source, a group that holds another user", true, *shared, false});
  bool noLists = false;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BatchScratch scratch;
    fs::path source = scratch.generated("source.mdb", "6", 6, 3);
    fs::path target = scratch.data("target.mdb");
    ASSERT_EQ(scratch.convert(source, target).status, 0);
    const fs::path folder = scratch.data("group");
    fs::create_directory(folder);
    fs::path& beside = c.besideSource ? source : target;
    fs::rename(beside, folder / beside.filename());
    beside = folder / beside.filename();
    const std::string rowsBefore = sqliteRows(beside, "select count(*) from com_el").at(0);
    const fs::path journal = crashWhileWriting(beside, "delete from com_el;");
    ASSERT_FALSE(journal.empty());
    const std::string databaseBefore = fileHash(beside);
    // Every file of the run is the user's: the scratch is their home, and
    // holds their ODBC settings.
    const fs::path odbc = scratch.root() / "odbc";
    fs::create_directory(odbc);
    scratch.setEnv("ODBCSYSINI", odbc.string());
    scratch.setEnv("ODBCINI", (odbc / "odbc.ini").string());
    // Their temporary folder too, whatever TMPDIR the test was given.
    const fs::path temporary = scratch.root() / "tmp";
    fs::create_directories(temporary);
    scratch.setEnv("TMPDIR", temporary.string());
    for (const auto& entry : fs::recursive_directory_iterator(scratch.root()))
      ASSERT_EQ(::lchown(entry.path().c_str(), user->uid, user->gid), 0) << entry.path();
    ASSERT_EQ(::chown(scratch.root().c_str(), user->uid, user->gid), 0);
    ASSERT_EQ(::chown(folder.c_str(), user->uid, c.group), 0);
    fs::permissions(folder, fs::perms(0775), fs::perm_options::replace);
    if (c.listed && !letUserWrite(folder, 65534)) {
      noLists = true;
      continue;
    }
    const fs::path asUser = scratch.root() / "as-user";
    std::ofstream(asUser) << "#!/bin/sh\numask 002\nexec setpriv --reuid=" << user->uid
                          << " --regid=" << user->gid << " --clear-groups "
                          << shellWord(BatchScratch::builtProgram().string()) << " \"$@\"\n";
    fs::permissions(asUser, fs::perms(0755), fs::perm_options::replace);
    scratch.useProgram(asUser);

    const auto run = scratch.convert(source, target);

    if (!c.played) {
      EXPECT_EQ(run.status, 2) << run.errors;
      EXPECT_NE(run.errors.find("in a folder another user may write"), std::string::npos) << run.errors;
      EXPECT_NE(run.errors.find(kWayOn), std::string::npos) << run.errors;
      EXPECT_EQ(fileHash(beside), databaseBefore) << "the database keeps its bytes";
      EXPECT_TRUE(fs::exists(journal));
      continue;
    }
    EXPECT_EQ(run.status, 0) << run.errors;
    EXPECT_FALSE(fs::exists(journal));
    EXPECT_EQ(sqliteRows(target, "select count(*) from com_el").at(0), rowsBefore);
  }
  if (noLists) GTEST_SKIP() << "the file system keeps no access lists: the folders with one were not judged";
  if (!shared)
    GTEST_SKIP() << "no group holds a user other than " << user->uid << ": the refusal was not seen";
}

// A folder 0775 is the user's own only when its group is their private
// group (their primary group, bearing their name, listing no other
// member); whose primary group any other group is cannot be told where the
// list of every user cannot be read whole. Where that list cannot be read
// at all (`no_user_list.cpp`, as a directory service that lists no user),
// and where it holds 100,000 users more (`many_users.cpp`): the user's own
// crash journal beside the source, in a folder 0775 of their private group,
// is played, and the run never walks the list; in one 0775 of the group
// nogroup (the primary group of the user nobody, which lists no member) it
// is refused with the way on, the database left as it is.
TEST(OverrideJournal, OnlyAFolderOfTheUsersPrivateGroupIsTheirsWhateverTheListOfUsersHolds) {
  const std::optional<gid_t> own = privateGroupOf(::geteuid());
  struct Case {
    std::string name;
    fs::path module;
    bool walksCounted;  // the module notes each walk of the list
    bool nogroup;       // the folder's group is nogroup, else the user's private group
  } const cases[] = {
      {"no list of users, the user's private group", KX_NO_USER_LIST, false, false},
      {"no list of users, the group nogroup", KX_NO_USER_LIST, false, true},
      {"100,000 users more, the user's private group", KX_MANY_USERS, true, false},
      {"100,000 users more, the group nogroup", KX_MANY_USERS, true, true},
  };
  std::string skipped;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.nogroup && ::geteuid() != 0) {
      skipped = "a folder of the group nogroup needs the superuser: its refusals were not seen";
      continue;
    }
    if (!c.nogroup && !own) {
      skipped = "this user has no private group: the journals it plays were not seen";
      continue;
    }
    BatchScratch scratch;
    fs::path source = scratch.generated("source.mdb", "6", 6, 3);
    const fs::path target = scratch.data("target.mdb");
    const fs::path folder = scratch.data("group");
    fs::create_directory(folder);
    ASSERT_EQ(::chown(folder.c_str(), ::geteuid(), c.nogroup ? kNobody : *own), 0);
    fs::permissions(folder, fs::perms(0775), fs::perm_options::replace);
    fs::rename(source, folder / source.filename());
    source = folder / source.filename();
    const std::string rowsBefore = sqliteRows(source, "select count(*) from com_el").at(0);
    const fs::path journal = crashWhileWriting(source, "delete from com_el;");
    ASSERT_FALSE(journal.empty());
    const std::string databaseBefore = fileHash(source);
    const fs::path walks = scratch.root() / "walks";
    scratch.setEnv("KX_USER_WALKS", walks.string());
    scratch.preload({c.module});

    const auto run = scratch.convert(source, target);

    scratch.preload({});
    if (c.walksCounted) {
      const std::string walked = fs::exists(walks) ? TempEnv::readFile(walks) : std::string();
      EXPECT_EQ(std::count(walked.begin(), walked.end(), '\n'), 0) << "walks of the list of every user";
    }
    if (c.nogroup) {
      EXPECT_EQ(run.status, 2) << run.errors;
      EXPECT_NE(run.errors.find(
                    "The source database <" + source.string() + "> cannot be opened: Beside the database " +
                    source.string() + " lies " + journal.string() + ", a file of yours (the user " +
                    std::string(::getpwuid(::geteuid())->pw_name) + "), in a folder another user may write"),
                std::string::npos)
          << run.errors;
      EXPECT_NE(run.errors.find(kWayOn), std::string::npos) << run.errors;
      EXPECT_EQ(fileHash(source), databaseBefore) << "the database keeps its bytes";
      EXPECT_TRUE(fs::exists(journal));
      continue;
    }
    EXPECT_EQ(run.status, 0) << run.errors;
    EXPECT_FALSE(fs::exists(journal));
    EXPECT_EQ(sqliteRows(target, "select count(*) from com_el").at(0), rowsBefore);
  }
  if (!skipped.empty()) GTEST_SKIP() << skipped;
}

// A source in a folder every user may write (0777), whose write-ahead log
// holds commits a program made before it ended, its shared memory left too:
// the batch run is refused, and its words name the source, its log and the
// log's shared memory, the log first. Moving exactly those into a folder
// only the user may write, the run from there converts every committed row:
// the target's tables are those of a run from a copy with the commits in
// the file.
TEST(OverrideJournal, ASourceWhoseLogHoldsCommitsMovedAsTheRefusalSaysConvertsEveryCommit) {
  BatchScratch scratch;
  const fs::path shared = scratch.data("shared");
  const fs::path own = scratch.data("own");
  fs::create_directories(shared);
  fs::create_directories(own);
  fs::permissions(own, fs::perms::owner_all, fs::perm_options::replace);
  const fs::path generated = scratch.generated("source.mdb", "6", 6, 3);
  constexpr const char* kCommits = "delete from com_el where rowid % 2 = 0;";
  const fs::path committed = scratch.data("committed.mdb");
  fs::copy_file(generated, committed);
  sqliteExec(committed, kCommits);
  const auto reference = referenceCounts(scratch, committed);
  ASSERT_NE(reference, referenceCounts(scratch, generated)) << "the commits change what is converted";

  const fs::path source = shared / "source.mdb";
  fs::rename(generated, source);
  ASSERT_TRUE(commitIntoLogAndEnd(source, kCommits));
  fs::permissions(shared, fs::perms::all, fs::perm_options::replace);
  const fs::path target = scratch.data("target.mdb");
  const auto refused = scratch.convert(source, target);
  EXPECT_EQ(refused.status, 2) << refused.errors;
  const std::vector<fs::path> named = filesToMove(refused.errors, shared);
  EXPECT_EQ(named, (std::vector<fs::path>{source, source.string() + "-wal", source.string() + "-shm"}))
      << refused.errors;

  for (const fs::path& file : named) fs::rename(file, own / file.filename());
  const auto converted = scratch.convert(own / "source.mdb", target);
  EXPECT_EQ(converted.status, 0) << converted.errors;
  EXPECT_EQ(dataCounts(target), reference);
}

}  // namespace
}  // namespace kx::test
