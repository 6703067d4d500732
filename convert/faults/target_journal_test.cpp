// The journal a target's own writer left beside it when it died in the
// middle of a transaction: a run that replaces the target keeps, puts back
// and offers what the target holds as that journal leaves it, never the
// half-written file; a file at a journal's name that is not the target's own
// is neither played nor removed, and the run refuses before anything moves.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <ctime>
#include <fstream>
#include <iostream>
#include <regex>

#include "batch_run.h"
#include "layout/fixture_builder.h"

namespace kx::test {
namespace {

namespace fs = std::filesystem;

constexpr uid_t kNobody = 65534;

// What a target held as its last commit left it: its bytes and its tables.
struct Committed {
  std::string hash;
  std::map<std::string, std::vector<std::string>> contents;
};

// The notices that read prov 'TORN' in the file as it lies, its journal not
// played back.
std::int64_t tornRowsInTheFile(const fs::path& database) {
  std::string uri = "file:";
  for (const char c : database.string()) {
    if (c == '%' || c == '?' || c == '#') {
      static constexpr char kHex[] = "0123456789ABCDEF";
      uri += '%';
      uri += kHex[static_cast<unsigned char>(c) >> 4];
      uri += kHex[c & 0xf];
    } else {
      uri += c;
    }
  }
  uri += "?immutable=1";
  sqlite3* db = nullptr;
  std::int64_t rows = -1;
  if (sqlite3_open_v2(uri.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr) == SQLITE_OK) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, "select count(*) from notice where prov = 'TORN'", -1, &st, nullptr) ==
            SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW)
      rows = sqlite3_column_int64(st, 0);
    sqlite3_finalize(st);
  }
  sqlite3_close(db);
  return rows;
}

// A version-7 target whose own writer died in the middle of setting every
// notice's prov to 'TORN': the file holds pages of that transaction, the
// journal beside it (a file of the target's owner) what they held before.
Committed tornTarget(const fs::path& target, int notices) {
  layout::FixtureOptions options;
  options.version = "7";
  options.notices = notices;
  options.seed = 5;
  layout::FixtureBuilder(options).build(target);
  Committed committed{fileHash(target), tableContents(target)};
  dieWhileWriting(target, "update notice set prov = 'TORN'");
  EXPECT_GT(tornRowsInTheFile(target), 0) << "the dying writer left none of its pages in the file";
  return committed;
}

// A condition that runs while the run checks it and overflows once the
// clock has jumped three years (after the container took the target's
// name), so that the run fails before its first table.
std::string conditionOverflowingLater() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return "select * from com_el where CInt((Year(Now()) - " + std::to_string(local.tm_year + 1900) +
         ") * 30000) > -1";
}

// The files beside t7.mdb under the hidden names a run gives what it keeps.
std::vector<std::string> hiddenBesideTheTarget(const fs::path& folder) {
  static const std::regex kHidden(R"(\.t7\.mdb\.[A-Za-z0-9]{6})");
  std::vector<std::string> names;
  for (const auto& name : filesIn(folder))
    if (std::regex_match(name, kHidden)) names.push_back(name);
  return names;
}

// The target holds what its last commit left: it reads whole, no row of the
// dead transaction, every table equal (column, value and type) and every
// byte.
void expectTheCommittedTarget(const fs::path& database, const Committed& committed) {
  EXPECT_EQ(sqliteRows(database, "pragma integrity_check"), std::vector<std::string>{"ok"});
  EXPECT_EQ(tornRowsInTheFile(database), 0);
  const auto contents = tableContents(database);
  std::vector<std::string> differing;
  for (const auto& [table, rows] : committed.contents) {
    const auto found = contents.find(table);
    if (found == contents.end() || found->second != rows) differing.push_back(table);
  }
  for (const auto& [table, rows] : contents)
    if (!committed.contents.count(table)) differing.push_back(table);
  EXPECT_EQ(differing, std::vector<std::string>{}) << "tables that differ from the target's last commit";
  EXPECT_EQ(fileHash(database), committed.hash);
}

// The folders a target is kept in while a run begins: one that takes a
// second name of it, and one that takes no hard link, where the target
// itself is moved aside.
struct Folder {
  const char* name;
  std::vector<fs::path> preload;
};
const Folder kFolders[] = {{"a folder that takes hard links", {}},
                           {"a folder that takes no hard link", {KX_NO_HARD_LINKS}}};

std::vector<fs::path> with(std::vector<fs::path> modules, const fs::path& module) {
  modules.push_back(module);
  return modules;
}

// A run killed as its container takes the target's name keeps what the
// target held; the next run offers it, and the user who does as the words
// say has the target as its last commit left it, not the half-written file.
TEST(TargetsOwnJournal, TheCopyAKilledRunOffersIsTheTargetAsItsJournalLeavesIt) {
  for (const auto& folder : kFolders) {
    SCOPED_TRACE(folder.name);
    BatchScratch scratch;
    const auto source = scratch.generated("source.mdb", "6", 8, 3);
    const auto target = scratch.data("t7.mdb");
    const auto committed = tornTarget(target, 300);
    scratch.preload(with(folder.preload, KX_DIE_AFTER_RENAME));
    scratch.setEnv("KX_DIE_AFTER_RENAME_ONTO", "t7.mdb");
    const auto killed = scratch.convert(source, target);
    scratch.preload(folder.preload);
    ASSERT_EQ(killed.status, -SIGKILL) << killed.errors;

    const auto next = scratch.convert(source, target);

    ASSERT_EQ(next.status, 0) << next.errors;
    static const std::regex kOffered(
        "what the target held before that run is in (.+); rename that file to the target's name to have it "
        "back");
    std::smatch offered;
    ASSERT_TRUE(std::regex_search(next.errors, offered, kOffered)) << next.errors;
    const fs::path copy = offered[1].str();
    EXPECT_FALSE(fs::exists(copy.string() + "-journal"));
    fs::rename(copy, target);
    expectTheCommittedTarget(target, committed);
  }
}

// A run that fails before its first table (its condition overflows once it
// reads the source) puts back the target as its last commit left it.
TEST(TargetsOwnJournal, ARunThatFailsBeforeItsFirstTablePutsTheTargetBackAsItsJournalLeavesIt) {
  for (const auto& folder : kFolders) {
    SCOPED_TRACE(folder.name);
    BatchScratch scratch;
    const auto source = scratch.generated("source.mdb", "6", 20, 3);
    const auto target = scratch.data("t7.mdb");
    const auto committed = tornTarget(target, 300);
    scratch.preload(with(folder.preload, KX_CLOCK_JUMP));
    scratch.setEnv("KX_CLOCK_JUMP_AFTER", "t7.mdb");
    scratch.setEnv("KX_CLOCK_JUMP_SECONDS", std::to_string(3 * 366 * 24 * 3600));

    const auto result = scratch.convert(source, target, conditionOverflowingLater());

    EXPECT_EQ(result.status, 1) << result.errors;
    EXPECT_NE(
        result.errors.find("kestrin: The run ended before it wrote any table into the target database <" +
                           target.string() + ">: the target was put back as it was before the run."),
        std::string::npos)
        << result.errors;
    EXPECT_EQ(hiddenBesideTheTarget(scratch.data("")), std::vector<std::string>{});
    EXPECT_FALSE(fs::exists(target.string() + "-journal"));
    expectTheCommittedTarget(target, committed);
  }
}

std::string userName(uid_t uid) {
  const passwd* entry = ::getpwuid(uid);
  return entry && entry->pw_name ? entry->pw_name : "number " + std::to_string(uid);
}

// Runs `act` in a child process as the user nobody; whether it succeeded.
template <class Act>
bool asNobody(Act act) {
  const pid_t child = fork();
  if (child < 0) return false;
  if (child == 0) _exit(::setgid(kNobody) == 0 && ::setuid(kNobody) == 0 && act() ? 0 : 1);
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// At the journal's name beside the target, in a folder everyone may write
// into, lies a real hot journal that is not the target's own: another
// user's, one with a second name elsewhere, or a link to one. Played into
// the target it would write that database's rows ('HACKED') into it. The run
// refuses before anything moves, naming what lies there and whose it is;
// the target, the journal and the folder stay as they were.
TEST(TargetsOwnJournal, AJournalThatIsNotTheTargetsOwnIsRefusedAndNothingMoves) {
  enum class Planted { AnotherUsersFile, ASecondName, ALink };
  struct Case {
    const char* name;
    Planted planted;
  } const cases[] = {
      {"another user's journal", Planted::AnotherUsersFile},
      {"a journal of ours with a second name elsewhere", Planted::ASecondName},
      {"a link to a journal of ours", Planted::ALink},
  };
  const std::string me = userName(::geteuid());
  bool skipped = false;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.planted == Planted::AnotherUsersFile && ::geteuid() != 0) {
      skipped = true;
      continue;
    }
    BatchScratch scratch;
    const auto source = scratch.generated("source.mdb", "6", 8, 3);
    const fs::path shared = scratch.root() / "shared";
    const fs::path elsewhere = scratch.root() / "elsewhere";
    fs::create_directory(shared);
    fs::create_directory(elsewhere);
    fs::permissions(shared, fs::perms::all | fs::perms::sticky_bit);
    const auto target = shared / "t7.mdb";
    layout::FixtureOptions options;
    options.version = "7";
    options.notices = 30;
    options.seed = 5;
    layout::FixtureBuilder(options).build(target);
    const fs::path theirs = (c.planted == Planted::AnotherUsersFile ? shared : elsewhere) / "theirs.mdb";
    fs::copy_file(target, theirs);
    sqliteExec(theirs, "update notice set prov = 'HACKED'");
    dieWhileWriting(theirs, "update notice set prov = 'TORN'");
    const fs::path journal = target.string() + "-journal";
    const fs::path theirJournal = theirs.string() + "-journal";
    std::string what;
    if (c.planted == Planted::AnotherUsersFile) {
      ASSERT_EQ(::chown(theirs.c_str(), kNobody, kNobody), 0);
      ASSERT_EQ(::chown(theirJournal.c_str(), kNobody, kNobody), 0);
      // The other user reaches the folder through a descriptor opened here.
      const int folder = ::open(shared.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      ASSERT_GE(folder, 0);
      const bool planted = asNobody(
          [folder] { return ::renameat(folder, "theirs.mdb-journal", folder, "t7.mdb-journal") == 0; });
      ::close(folder);
      ASSERT_TRUE(planted) << "the other user could not put the journal beside the target";
      what = "a file of the user " + userName(kNobody);
    } else if (c.planted == Planted::ASecondName) {
      fs::create_hard_link(theirJournal, journal);
      what = "a file of yours (the user " + me + "), with 2 names";
    } else {
      fs::create_symlink(theirJournal, journal);
      what = "a symbolic link of yours (the user " + me + ") to " + theirJournal.string();
    }
    const auto before = folderHashes(shared);
    const auto targetBytes = fileHash(target);

    const auto result = scratch.convert(source, target);

    EXPECT_EQ(result.status, 2) << result.errors;
    EXPECT_NE(result.errors.find("kestrin: conversion stopped: The target database <" + target.string() +
                                 "> cannot be replaced: beside it lies " + journal.string() + ", " + what +
                                 ", which is not the target's own journal"),
              std::string::npos)
        << result.errors;
    EXPECT_NE(result.errors.find("It was neither played nor removed, and nothing was moved"),
              std::string::npos)
        << result.errors;
    EXPECT_EQ(fileHash(target), targetBytes);
    EXPECT_EQ(folderHashes(shared), before);
    struct stat planted {};
    const bool stays = ::lstat(journal.c_str(), &planted) == 0;
    EXPECT_TRUE(stays) << "the journal was removed";
    if (stays && c.planted == Planted::AnotherUsersFile) {
      EXPECT_EQ(planted.st_uid, kNobody);
    }
  }
  if (skipped)
    GTEST_SKIP() << "the case of another user's journal needs the superuser to make that user's file";
}

// Another program that holds a database open, idle, in write-ahead log
// mode, its last commit still in the log: a process of its own (the locks
// the database engine holds are a process's), which closes the database and
// ends when close() is called.
class WriteAheadLogHolder {
 public:
  explicit WriteAheadLogHolder(const fs::path& database) {
    int ready[2];
    if (::pipe(ready) != 0 || ::pipe(m_release) != 0) return;
    m_process = ::fork();
    if (m_process == 0) {
      ::close(ready[0]);
      ::close(m_release[1]);
      sqlite3* db = nullptr;
      const bool held = sqlite3_open(database.c_str(), &db) == SQLITE_OK &&
                        sqlite3_exec(db,
                                     "pragma journal_mode = wal; pragma wal_autocheckpoint = 0; "
                                     "update notice set prov = 'HELD'",
                                     nullptr, nullptr, nullptr) == SQLITE_OK;
      const char word = held ? 'y' : 'n';
      if (::write(ready[1], &word, 1) != 1) ::_exit(3);
      char released = 0;
      while (::read(m_release[0], &released, 1) < 0 && errno == EINTR) {
      }
      sqlite3_close(db);
      ::_exit(held ? 0 : 2);
    }
    ::close(ready[1]);
    ::close(m_release[0]);
    char word = 0;
    m_holding = m_process > 0 && ::read(ready[0], &word, 1) == 1 && word == 'y';
    ::close(ready[0]);
  }
  ~WriteAheadLogHolder() { close(); }
  WriteAheadLogHolder(const WriteAheadLogHolder&) = delete;
  WriteAheadLogHolder& operator=(const WriteAheadLogHolder&) = delete;

  bool holding() const { return m_holding; }
  pid_t process() const { return m_process; }
  // Closes the database (which writes the log into it) and ends the process.
  void close() {
    if (m_process <= 0) return;
    ::close(m_release[1]);
    int status = 0;
    ::waitpid(m_process, &status, 0);
    m_process = -1;
  }

 private:
  pid_t m_process = -1;
  int m_release[2] = {-1, -1};
  bool m_holding = false;
};

// A version-7 target in write-ahead log mode that another program holds
// open, idle, its last commit still in the log (nothing died): the Replace
// is refused, naming that program and the log as they are and what to do,
// the target and its log left as they are; with that program closed, the
// same run converts.
TEST(TargetJournalTest, AWriteAheadLogAnotherProgramHoldsOpenIsNamedAsSuch) {
  BatchScratch scratch;
  const auto source = scratch.generated("source.mdb", "6", 8, 3);
  const auto target = scratch.data("t7.mdb");
  layout::FixtureOptions options;
  options.version = "7";
  options.notices = 8;
  options.seed = 5;
  layout::FixtureBuilder(options).build(target);
  const fs::path log = target.string() + "-wal";
  WriteAheadLogHolder other(target);
  ASSERT_TRUE(other.holding());
  ASSERT_GT(fs::file_size(log), 0u);
  const auto targetBytes = fileHash(target);
  const auto logBytes = fileHash(log);

  const auto refused = scratch.convert(source, target);
  EXPECT_EQ(refused.status, 2) << refused.errors;
  for (const std::string& words :
       {"The target database <" + target.string() + "> cannot be replaced: another program (process " +
            std::to_string(other.process()),
        "has it open, and its write-ahead log " + log.string() + " holds changes committed",
        std::string(
            "Close that program, or end its connection to the target, and run the conversion again.")})
    EXPECT_NE(refused.errors.find(words), std::string::npos) << words << "\n" << refused.errors;
  EXPECT_EQ(refused.errors.find("died"), std::string::npos) << refused.errors;
  // The log told as what it is.
  EXPECT_NE(refused.errors.find("it and its write-ahead log were left as they are"), std::string::npos)
      << refused.errors;
  EXPECT_EQ(refused.errors.find("its journal were left"), std::string::npos) << refused.errors;
  EXPECT_EQ(fileHash(target), targetBytes);
  EXPECT_EQ(fileHash(log), logBytes);

  other.close();
  const auto converted = scratch.convert(source, target);
  EXPECT_EQ(converted.status, 0) << converted.errors;
  EXPECT_EQ(historyFlags(target), "Y");
}

// In a folder another user may write (1777, root's or the user nobody's;
// 0770 of the group nobody is in), the user nobody fills a 0666 file of
// root's in a 0777 folder with a hot journal of the target's rows made
// 'HACKED' and renames it beside root's target as its journal: a file of
// root's with one name, but it may be any file. The Replace does not play
// it: it refuses with the way on, and the target keeps its bytes.
TEST(TargetsOwnJournal, AFileRenamedBesideTheTargetInAFolderAnotherUserMayWriteIsNotPlayed) {
  if (::geteuid() != 0)
    GTEST_SKIP() << "needs the superuser: the file beside the target is renamed there by the user nobody";
  struct Folder {
    const char* name;
    fs::perms mode;
    uid_t owner;
    gid_t group;
  } const folders[] = {
      {"1777", fs::perms::all | fs::perms::sticky_bit, 0, 0},
      {"1777 of the user nobody", fs::perms::all | fs::perms::sticky_bit, kNobody, kNobody},
      {"0770 of the group nobody is in", fs::perms::owner_all | fs::perms::group_all, 0, kNobody},
  };
  for (const auto& f : folders) {
    SCOPED_TRACE(f.name);
    BatchScratch scratch;
    const auto source = scratch.generated("source.mdb", "6", 8, 3);
    const fs::path shared = scratch.root() / "shared";
    const fs::path from = scratch.root() / "from";
    fs::create_directory(shared);
    fs::create_directory(from);
    fs::permissions(from, fs::perms::all, fs::perm_options::replace);
    const auto target = shared / "t7.mdb";
    layout::FixtureOptions options;
    options.version = "7";
    options.notices = 30;
    options.seed = 5;
    layout::FixtureBuilder(options).build(target);
    const fs::path hot = scratch.root() / "hot.mdb";
    fs::copy_file(target, hot);
    sqliteExec(hot, "update notice set prov = 'HACKED'");
    dieWhileWriting(hot, "update notice set prov = 'TORN'");
    const std::string bytes = TempEnv::readFile(hot.string() + "-journal");
    ASSERT_FALSE(bytes.empty());
    std::ofstream(from / "old.dat") << "root's old file";
    fs::permissions(from / "old.dat", fs::perms(0666), fs::perm_options::replace);
    ASSERT_EQ(::chown(shared.c_str(), f.owner, f.group), 0);
    fs::permissions(shared, f.mode, fs::perm_options::replace);
    // The other user reaches the folders through descriptors opened here.
    const int fromFd = ::open(from.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const int sharedFd = ::open(shared.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fromFd, 0);
    ASSERT_GE(sharedFd, 0);
    const bool planted = asNobody([&] {
      const int fd = ::openat(fromFd, "old.dat", O_WRONLY | O_TRUNC | O_CLOEXEC);
      const bool written =
          fd >= 0 && ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
      if (fd >= 0) ::close(fd);
      return written && ::renameat(fromFd, "old.dat", sharedFd, "t7.mdb-journal") == 0;
    });
    ::close(fromFd);
    ::close(sharedFd);
    ASSERT_TRUE(planted) << "the other user could not put the file beside the target";
    const fs::path journal = target.string() + "-journal";
    struct stat found {};
    ASSERT_EQ(::lstat(journal.c_str(), &found), 0);
    ASSERT_EQ(found.st_uid, 0u);
    ASSERT_EQ(found.st_nlink, 1u);
    const auto targetBytes = fileHash(target);

    const auto result = scratch.convert(source, target);

    EXPECT_EQ(result.status, 2) << result.errors;
    EXPECT_NE(result.errors.find(journal.string() + ", a file of yours (the user root), in a folder another "
                                                    "user may write, so it may be any file moved there"),
              std::string::npos)
        << result.errors;
    EXPECT_NE(result.errors.find("move the database " + target.string() + " and its journal " +
                                 journal.string() + " together into a folder only you may write"),
              std::string::npos)
        << result.errors;
    EXPECT_EQ(fileHash(target), targetBytes);
    EXPECT_EQ(TempEnv::readFile(journal), bytes) << "the file at the journal's name stays as it is";
    ASSERT_EQ(::chown(shared.c_str(), 0, 0), 0);
  }
}

// In a folder another user may write (0777 of root's, 1777 of nobody's), the user
// nobody renames a file of root's (0644, "precious") to a name beside the
// target the database engine takes for its journal, write-ahead log or
// shared memory, before a run into a new target or a Replace. The run did
// not make it: it refuses before it writes anything, says what lies there
// and the way on, and the file stays as it is.
TEST(TargetsOwnJournal, AFileOfTheUsersRenamedBesideTheTargetByAnotherUserIsNeitherRemovedNorPlayed) {
  if (::geteuid() != 0)
    GTEST_SKIP() << "needs the superuser: the file beside the target is renamed there by the user nobody";
  struct Case {
    const char* name;
    fs::perms mode;
    uid_t owner;
    bool targetThere;
    const char* suffix;
    const char* wayOn;  // the way on, told for what the name makes the file
  } const cases[] = {
      {"a new target, 0777, its journal", fs::perms::all, 0, false, "-journal",
       "Should it be that database's own journal, move the database %T and its journal %T-journal together "
       "into a folder only you may write and run again there"},
      {"a Replace, 0777, its shared memory", fs::perms::all, 0, true, "-shm",
       "It is the shared memory of a write-ahead log, which holds no change of the database: once no program "
       "has the database open, removing it loses nothing. Should it be that database's own shared memory, "
       "move the database %T and its shared memory %T-shm together into a folder only you may write and run "
       "again there"},
      {"a Replace, 1777 of nobody's, its write-ahead log", fs::perms::all | fs::perms::sticky_bit, kNobody,
       true, "-wal",
       "Should it be that database's own write-ahead log, move the database %T and its write-ahead log "
       "%T-wal "
       "together into a folder only you may write and run again there"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    BatchScratch scratch;
    const auto source = scratch.generated("source.mdb", "6", 8, 3);
    const fs::path shared = scratch.root() / "shared";
    fs::create_directory(shared);
    const auto target = shared / "new.mdb";
    if (c.targetThere) {
      layout::FixtureOptions options;
      options.version = "7";
      options.notices = 30;
      options.seed = 5;
      layout::FixtureBuilder(options).build(target);
    }
    std::ofstream(shared / "precious.dat") << "root's precious file";
    fs::permissions(shared / "precious.dat", fs::perms(0644), fs::perm_options::replace);
    ASSERT_EQ(::chown(shared.c_str(), c.owner, c.owner), 0);
    fs::permissions(shared, c.mode, fs::perm_options::replace);
    const std::string name = std::string("new.mdb") + c.suffix;
    // The other user reaches the folder through a descriptor opened here.
    const int folder = ::open(shared.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(folder, 0);
    const bool renamed =
        asNobody([&] { return ::renameat(folder, "precious.dat", folder, name.c_str()) == 0; });
    ::close(folder);
    ASSERT_TRUE(renamed) << "the other user could not rename the file beside the target";
    const fs::path file = shared / name;
    const auto before = folderHashes(shared);

    const auto result = scratch.convert(source, target);

    EXPECT_EQ(result.status, 2) << result.errors;
    EXPECT_NE(result.errors.find("cannot be replaced: beside it lies " + file.string() +
                                 ", a file of yours (the user root), in a folder another user may write, so "
                                 "it may be any file moved there, and this run did not make it"),
              std::string::npos)
        << result.errors;
    const std::string wayOn = std::regex_replace(c.wayOn, std::regex("%T"), target.string());
    EXPECT_NE(result.errors.find(wayOn), std::string::npos) << result.errors;
    EXPECT_EQ(TempEnv::readFile(file), "root's precious file") << "the file the run did not make stays";
    EXPECT_EQ(folderHashes(shared), before) << "nothing was written into the target's folder";
    ASSERT_EQ(::chown(shared.c_str(), 0, 0), 0);
  }
}

// A folder whose file system takes no flag to a rename (a network file
// system answers EINVAL, `no_rename_flag.cpp`), which another user may write:
// every user (0777), or a group that holds the user nobody (0775 of the
// group nogroup). The database engine removes its journal at each commit
// by its name, as it does where nothing else may lie there: the conversion
// goes through, every table as a run into a folder of the user's own leaves
// it, and no journal is left beside the target.
TEST(TargetsOwnJournal, WhereTheFileSystemTakesNoRenameFlagAConversionIntoASharedFolderGoesThrough) {
  struct Case {
    std::string name;
    fs::perms mode;
    bool groupNogroup;
  } const cases[] = {
      {"0777", fs::perms::all, false},
      {"0775 of the group nogroup", fs::perms(0775), true},
  };
  bool skipped = false;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.groupNogroup && ::geteuid() != 0) {
      skipped = true;
      continue;
    }
    BatchScratch scratch;
    const auto source = scratch.generated("source.mdb", "6", 8, 3);
    const auto reference = referenceCounts(scratch, source);
    const fs::path shared = scratch.root() / "shared";
    fs::create_directory(shared);
    if (c.groupNogroup) {
      ASSERT_EQ(::chown(shared.c_str(), ::geteuid(), kNobody), 0);
    }
    fs::permissions(shared, c.mode, fs::perm_options::replace);
    const fs::path target = shared / "t7.mdb";
    scratch.preload({KX_NO_RENAME_FLAG});
    const auto result = scratch.convert(source, target);
    scratch.preload({});
    EXPECT_EQ(result.status, 0) << result.errors;
    EXPECT_EQ(result.errors.find("could not remove its own file"), std::string::npos) << result.errors;
    EXPECT_EQ(dataCounts(target), reference);
    EXPECT_EQ(historyFlags(target), "Y");
    EXPECT_FALSE(fs::exists(target.string() + "-journal"));
  }
  if (skipped)
    GTEST_SKIP() << "the case of a folder of the group nogroup needs the superuser to give it that group";
}

// A named pipe at the name of a target's write-ahead log or of its shared
// memory, in a folder of the user's own: a Replace refuses it, telling the
// file by the kind its name gives it, and says the engine reads shared
// memory, never that it plays it.
TEST(TargetsOwnJournal, AFileAtTheNameOfTheTargetsLogOrSharedMemoryIsToldByItsKind) {
  struct Case {
    const char* suffix;
    const char* told;     // the refusal's words for the file
    const char* notTold;  // words it never says of that file
  } const cases[] = {
      {"-wal",
       ", which is not the target's own write-ahead log (that is a plain file of the target's owner or of "
       "yours, with one name), and the database engine would play it into the target or into what takes its "
       "place",
       "not the target's own journal"},
      {"-shm",
       ", which is not the target's own shared memory (that is a plain file of the target's owner or of "
       "yours, with one name), and the database engine would read it with the target or with what takes its "
       "place",
       "would play it"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.suffix);
    BatchScratch scratch;
    const auto source = scratch.generated("source.mdb", "6", 8, 3);
    const fs::path own = scratch.root() / "own";
    fs::create_directory(own);
    fs::permissions(own, fs::perms::owner_all, fs::perm_options::replace);
    const auto target = own / "t7.mdb";
    layout::FixtureOptions options;
    options.version = "7";
    options.notices = 30;
    options.seed = 5;
    layout::FixtureBuilder(options).build(target);
    const fs::path pipe = target.string() + c.suffix;
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const auto targetBytes = fileHash(target);

    const auto result = scratch.convert(source, target);

    EXPECT_EQ(result.status, 2) << result.errors;
    EXPECT_NE(result.errors.find("cannot be replaced: beside it lies " + pipe.string() + ", a named pipe"),
              std::string::npos)
        << result.errors;
    EXPECT_NE(result.errors.find(c.told), std::string::npos) << result.errors;
    EXPECT_EQ(result.errors.find(c.notTold), std::string::npos) << result.errors;
    EXPECT_EQ(fileHash(target), targetBytes);
    struct stat left {};
    EXPECT_TRUE(::lstat(pipe.c_str(), &left) == 0 && S_ISFIFO(left.st_mode)) << "the pipe was removed";
  }
}

// The files beside a database that a run's refusal says to remove, read as
// a user reads its last sentence: "Remove it" (the file it says lies
// there) or "Remove A, B and C".
std::vector<fs::path> namedToRemove(const std::string& errors) {
  const auto stop = errors.rfind("kestrin: conversion stopped: ");
  if (stop == std::string::npos) return {};
  const std::string words = errors.substr(stop, errors.find('\n', stop) - stop);
  const auto remove = words.rfind("Remove ");
  if (remove == std::string::npos) return {};
  std::string listed = words.substr(remove + 7, words.find(", or have", remove) - remove - 7);
  if (listed == "it") {
    static const std::regex kLies(R"(\blies (/[^,]+),)");
    std::smatch lies;
    if (!std::regex_search(words, lies, kLies)) return {};
    return {fs::path(lies[1].str())};
  }
  std::vector<fs::path> named;
  static const std::regex kSeparator(", | and ");
  for (std::sregex_token_iterator it(listed.begin(), listed.end(), kSeparator, -1), end; it != end; ++it)
    named.emplace_back(it->str());
  return named;
}

// The user nobody leaves files at the names of a journal, a write-ahead log
// and its shared memory, together, beside root's database in a folder every
// user may write: beside the target a run replaces, or beside its source.
// The first refusal names every one of them; removing what it names, as it
// says, the next run goes through, the source's rows as they were.
TEST(AnotherUsersFilesBeside, TheFirstRefusalNamesEveryOneAndFollowedGetsThrough) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs the superuser: the files beside are the user nobody's";
  const std::vector<std::vector<std::string>> together = {
      {"-journal", "-wal"}, {"-wal", "-shm"}, {"-journal", "-shm"}, {"-journal", "-wal", "-shm"}};
  for (const bool besideTheSource : {false, true}) {
    for (const auto& suffixes : together) {
      std::string name = besideTheSource ? "beside the source:" : "beside the target:";
      for (const auto& suffix : suffixes) name += " " + suffix;
      SCOPED_TRACE(name);
      BatchScratch scratch;
      const fs::path shared = scratch.root() / "shared";
      fs::create_directory(shared);
      fs::permissions(shared, fs::perms::all, fs::perm_options::replace);
      const fs::path source = besideTheSource ? shared / "s6.mdb" : scratch.data("s6.mdb");
      fs::rename(scratch.generated("s6.mdb", "6", 8, 3), source);
      const fs::path target = besideTheSource ? scratch.data("t7.mdb") : shared / "t7.mdb";
      if (!besideTheSource) {
        layout::FixtureOptions options;
        options.version = "7";
        options.notices = 30;
        options.seed = 5;
        layout::FixtureBuilder(options).build(target);
      }
      const fs::path database = besideTheSource ? source : target;
      const auto rows = tableContents(source);
      for (const auto& suffix : suffixes) {
        const fs::path theirs = database.string() + suffix;
        std::ofstream(theirs) << "not the database's own";
        ASSERT_EQ(::chown(theirs.c_str(), kNobody, kNobody), 0);
      }
      const std::string databaseBytes = fileHash(database);

      int refusals = 0;
      BatchResult result = scratch.convert(source, target);
      for (; result.status != 0 && refusals < 4; result = scratch.convert(source, target)) {
        ++refusals;
        EXPECT_EQ(fileHash(database), databaseBytes) << "a refused run changed the database";
        const auto named = namedToRemove(result.errors);
        ASSERT_FALSE(named.empty()) << result.errors;
        for (const auto& file : named) {
          EXPECT_TRUE(file.string().starts_with(database.string())) << file << "\n" << result.errors;
          fs::remove(file);
        }
      }
      EXPECT_EQ(result.status, 0) << result.errors;
      EXPECT_EQ(refusals, 1) << "refusals met before the run went through";
      EXPECT_TRUE(tableContents(source) == rows) << "the source's rows changed";
      EXPECT_EQ(historyFlags(target), "Y");
    }
  }
}

}  // namespace
}  // namespace kx::test
