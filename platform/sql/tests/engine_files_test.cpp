// The database engine's file layer under the driver's connections: what
// lies beside a database as its journal is played only when it is a plain
// file with one name of the database's owner or of the user, and, in a
// folder another user may write, only when the layer made it there and the
// process holds it; the engine removes only the file it made.
#include "platform/sql/engine_files.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "kx/hot_journal.h"
#include "platform/sql/driver_setup.h"
#include "platform/sql/odbc.h"
#include "sql_fixture.h"

namespace kx::sql {
namespace {

namespace fs = std::filesystem;

// The error the program's renameat2() fails with in place of moving a name
// (0: none), as on a disk with no room for a new name in a folder, or on a
// file system that takes no flag to a rename; and the error it fails with
// in place of moving a name of the engine's layer's own (".<name>.gone-...")
// back.
thread_local int t_renameFails = 0;
thread_local int t_renameBackFails = 0;

// A file that gets a second name at the name a file of the layer's own is
// moved back to, just before it is moved back: another user's second file
// put at the journal's name while the first lies aside.
thread_local const char* t_linkedBeforeBack = nullptr;

}  // namespace
}  // namespace kx::sql

// The program's own renameat2(): the system's, unless a test makes it fail.
extern "C" int renameat2(int fromFolder, const char* from, int toFolder, const char* to,
                         unsigned int flags) noexcept {
  using Rename = int (*)(int, const char*, int, const char*, unsigned int);
  static const Rename real = reinterpret_cast<Rename>(::dlsym(RTLD_NEXT, "renameat2"));
  if (kx::sql::t_renameFails != 0) {
    errno = kx::sql::t_renameFails;
    return -1;
  }
  if (kx::sql::t_linkedBeforeBack != nullptr && std::strstr(from, ".gone-") != nullptr)
    (void)::linkat(AT_FDCWD, kx::sql::t_linkedBeforeBack, toFolder, to, 0);
  if (kx::sql::t_renameBackFails != 0 && std::strstr(from, ".gone-") != nullptr) {
    errno = kx::sql::t_renameBackFails;
    return -1;
  }
  return real(fromFolder, from, toFolder, to, flags);
}

namespace kx::sql {
namespace {

// A database "T.mdb" of the rows L0-1, L0-2 behind the data source
// KX-BESIDE, and beside it what a case puts at its journal's name.
struct BesideTest : ::testing::Test {
  test::SqlEnv e;
  fs::path folder = e.env.root() / "beside";
  fs::path database = folder / "T.mdb";

  void SetUp() override {
    fs::remove_all(folder);
    fs::create_directories(folder);
    // A folder no other user may write, whatever the umask.
    fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace);
    test::sqliteExec(database, "create table mine (x text); insert into mine values ('L0-1'), ('L0-2');");
    registerSqliteDataSource("KX-BESIDE", database.string());
  }

  // A journal of a transaction on a copy of the database whose rows are
  // `rows` that did not end (its process died), left at `at`: played into
  // the database, the rollback journal makes its rows `rows`.
  void hotJournal(const std::string& suffix, const std::string& rows, const fs::path& at) {
    const fs::path left = kx::test::leaveHotJournal(folder / "copy.mdb", rows, suffix == "-wal");
    ASSERT_FALSE(left.empty());
    fs::rename(left, at);
  }

  // The rows the driver's connection reads, or the error it reports.
  std::vector<std::string> rowsRead(std::string& error) {
    Connection c;
    std::vector<std::string> rows;
    if (!c.connect("KX-BESIDE", "Admin", "")) {
      error = c.status().describe();
      return rows;
    }
    Select s(c, "select x from mine order by rowid");
    if (!s.execute()) error = s.status().describe();
    while (error.empty() && s.fetch()) rows.push_back(s.field(1).asText());
    return rows;
  }
};

TEST_F(BesideTest, TheUsersOwnJournalIsPlayedAsTheEngineDoes) {
  const fs::path journal = database.string() + "-journal";
  hotJournal("-journal", "restored", journal);
  std::string error;
  EXPECT_EQ(rowsRead(error), (std::vector<std::string>{"restored", "restored"}));
  EXPECT_EQ(error, "");
  EXPECT_FALSE(fs::exists(journal));
}

// A journal of the user's own that another name reaches too, a link to
// one, a named pipe or a folder at the journal's name: none is opened, the
// database keeps its rows and bytes, and the error says what lies there.
TEST_F(BesideTest, WhatIsNoPlainFileWithOneNameIsNotTakenForTheJournal) {
  struct Case {
    std::string suffix;
    std::string what;
    std::function<void(const fs::path& journal, const fs::path& made)> put;
  };
  int pipeEnd = -1;
  const auto secondName = [](const fs::path& journal, const fs::path& made) {
    fs::create_hard_link(made, journal);
  };
  const Case cases[] = {
      {"-journal", "a file of yours (the user ", secondName},
      {"-wal", "a file of yours (the user ", secondName},
      {"-shm", "a file of yours (the user ", secondName},
      {"-journal", "a symbolic link of yours (the user ",
       [](const fs::path& journal, const fs::path& made) { fs::create_symlink(made, journal); }},
      // The pipe's other end is held open by the test: an open of it for
      // reading returns at once, so that a layer that let the engine reach
      // it fails the case at once instead of waiting for a writer.
      {"-journal", "a named pipe of yours (the user ",
       [&pipeEnd](const fs::path& journal, const fs::path&) {
         ASSERT_EQ(::mkfifo(journal.c_str(), 0600), 0);
         pipeEnd = ::open(journal.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
         ASSERT_GE(pipeEnd, 0);
       }},
      {"-journal", "a folder of yours (the user ",
       [](const fs::path& journal, const fs::path&) { fs::create_directory(journal); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.suffix + ": " + c.what);
    SetUp();
    const fs::path journal = database.string() + c.suffix;
    const fs::path made = folder / ("kept" + c.suffix);
    if (c.suffix == "-shm") {
      // The shared memory of a database that writes ahead.
      test::sqliteExec(database, "pragma journal_mode = wal");
      test::sqliteExec(made, "create table other (x integer)");
    } else {
      hotJournal(c.suffix, "HACKED", made);
    }
    c.put(journal, made);
    const std::string before = kx::test::TempEnv::readFile(database);
    std::string error;
    EXPECT_EQ(rowsRead(error), std::vector<std::string>{});
    EXPECT_NE(
        error.find("Beside the database " + database.string() + " lies " + journal.string() + ", " + c.what),
        std::string::npos)
        << error;
    // Told by the kind its name gives it.
    const std::string kind = c.suffix == "-wal"   ? "write-ahead log"
                             : c.suffix == "-shm" ? "shared memory"
                                                  : "journal";
    EXPECT_NE(error.find("which is not a plain file with one name of the database's owner or of yours: the "
                         "database engine did not take it for the database's " +
                         kind + ", and nothing was written into the database"),
              std::string::npos)
        << error;
    EXPECT_EQ(kx::test::TempEnv::readFile(database), before);
    if (pipeEnd >= 0) ::close(std::exchange(pipeEnd, -1));
    fs::remove_all(journal);
    std::string after;
    EXPECT_EQ(rowsRead(after), (std::vector<std::string>{"L0-1", "L0-2"})) << after;
  }
}

// The journals the engine makes and removes itself, a rollback journal or a
// write-ahead log with its shared memory, are the user's own with one name:
// the engine writes through them and removes them.
TEST_F(BesideTest, TheEnginesOwnJournalsServeBothJournalModes) {
  for (const std::string mode : {"delete", "wal"}) {
    SCOPED_TRACE(mode);
    SetUp();
    test::sqliteExec(database, "pragma journal_mode = " + mode);
    Connection c;
    ASSERT_TRUE(c.connect("KX-BESIDE", "Admin", "")) << c.status().describe();
    for (int i = 0; i < 3; ++i) {
      Statement add(c, "insert into mine values ('more')");
      ASSERT_TRUE(add.execute()) << add.status().describe();
    }
    if (mode == "wal") {
      EXPECT_TRUE(fs::exists(database.string() + "-shm"));
    }
    c.disconnect();
    EXPECT_EQ(test::sqliteScalar(database, "select count(*) from mine"), 5);
  }
}

constexpr const char* kAnotherUserMayWrite = "in a folder another user may write";
constexpr const char* kWayOn =
    " together into a folder only you may write and run again there, where the engine plays it; remove it "
    "only "
    "if it is not that database's own";

// A folder another user may write: every user's (sticky or not), one whose
// group holds another user, or one of another user's.
struct SharedFolderCase {
  std::string name;
  fs::perms mode;
  uid_t owner = ::geteuid();
  gid_t group = ::getegid();
};

constexpr uid_t kNobody = 65534;  // and the group nogroup, the user nobody's own

struct SharedFolderTest : BesideTest, ::testing::WithParamInterface<SharedFolderCase> {};

// A journal found beside the database in a folder another user may write may
// be anyone's file moved there, even the user's own crash journal with one
// name. It is not played, and the error says so and the way on; the
// database and its journal moved into a folder only the user may write, as
// the words say, the journal is played there. The engine's own write-ahead
// log, which a second connection opens again by name, serves in every one.
TEST_P(SharedFolderTest, EvenTheUsersOwnCrashJournalIsRefusedWithTheWayOn) {
  const SharedFolderCase& c = GetParam();
  const bool others = c.owner != ::geteuid() || c.group != ::getegid();
  if (others && ::geteuid() != 0)
    GTEST_SKIP() << "needs the superuser: the folder is made " << c.name << " for the case";
  const fs::path journal = kx::test::crashWhileWriting(database, "update mine set x = 'half written';");
  ASSERT_FALSE(journal.empty());
  fs::permissions(folder, c.mode, fs::perm_options::replace);
  if (others) {
    ASSERT_EQ(::chown(folder.c_str(), c.owner, c.group), 0);
  }
  std::string error;
  EXPECT_TRUE(rowsRead(error).empty());
  EXPECT_NE(error.find("Beside the database " + database.string() + " lies " + journal.string() +
                       ", a file of yours (the user "),
            std::string::npos)
      << error;
  EXPECT_NE(error.find(kAnotherUserMayWrite), std::string::npos) << error;
  EXPECT_NE(error.find("Should it be that database's own journal, move the database " + database.string() +
                       " and its journal " + journal.string() + kWayOn),
            std::string::npos)
      << error;
  EXPECT_TRUE(isRefusedEngineFile(error)) << error;
  EXPECT_TRUE(fs::exists(journal));

  // As the words say: the two moved into a folder only the user may write.
  const fs::path own = e.env.root() / "own";
  fs::remove_all(own);
  fs::create_directory(own);
  fs::permissions(own, fs::perms::owner_all, fs::perm_options::replace);
  fs::rename(database, own / "T.mdb");
  fs::rename(journal, own / "T.mdb-journal");
  registerSqliteDataSource("KX-BESIDE", (own / "T.mdb").string());
  std::string there;
  EXPECT_EQ(rowsRead(there), (std::vector<std::string>{"L0-1", "L0-2"}));
  EXPECT_EQ(there, "");
  EXPECT_FALSE(fs::exists(own / "T.mdb-journal"));
  fs::rename(own / "T.mdb", database);
  registerSqliteDataSource("KX-BESIDE", database.string());

  test::sqliteExec(database, "pragma journal_mode = wal");
  Connection first;
  ASSERT_TRUE(first.connect("KX-BESIDE", "Admin", "")) << first.status().describe();
  Statement add(first, "insert into mine values ('more')");
  ASSERT_TRUE(add.execute()) << add.status().describe();
  std::string second;
  EXPECT_EQ(rowsRead(second).size(), 3u);
  EXPECT_EQ(second, "");
  first.disconnect();
  if (others) {
    ASSERT_EQ(::chown(folder.c_str(), ::geteuid(), ::getegid()), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Folders, SharedFolderTest,
    ::testing::Values(SharedFolderCase{"0777", fs::perms::all},
                      SharedFolderCase{"1777", fs::perms::all | fs::perms::sticky_bit},
                      SharedFolderCase{"0770 of the group nobody is in",
                                       fs::perms::owner_all | fs::perms::group_all, ::geteuid(), kNobody},
                      SharedFolderCase{"1777 of the user nobody", fs::perms::all | fs::perms::sticky_bit,
                                       kNobody, kNobody}),
    [](const ::testing::TestParamInfo<SharedFolderCase>& info) {
      // "0770 of the group nobody is in": Mode0770OfTheGroupNobodyIsIn
      std::string name = "Mode";
      bool wordStarts = false;
      for (const char ch : info.param.name) {
        if (std::isalnum(static_cast<unsigned char>(ch)))
          name += wordStarts ? static_cast<char>(std::toupper(static_cast<unsigned char>(ch))) : ch;
        wordStarts = ch == ' ';
      }
      return name;
    });

// A file the engine made, renamed aside by another program while the engine
// held it and brought back once the engine let go of it, is no longer one
// the engine holds as its own: put at the journal's name in a folder every
// user renames in, it is not played.
TEST_F(BesideTest, AFileTheEngineMadeAndLetGoOfIsNotTakenForItsOwn) {
  fs::permissions(folder, fs::perms::all, fs::perm_options::replace);
  test::sqliteExec(database, "pragma journal_mode = wal");
  const fs::path aside = folder / "moved";
  {
    Connection c;
    ASSERT_TRUE(c.connect("KX-BESIDE", "Admin", "")) << c.status().describe();
    Statement add(c, "insert into mine values ('more')");
    ASSERT_TRUE(add.execute()) << add.status().describe();
    fs::rename(database.string() + "-wal", aside);
    c.disconnect();
  }
  test::sqliteExec(database, "pragma journal_mode = delete");
  // The file renamed aside, still the file the engine made, takes a hot
  // journal's bytes and the journal's name.
  const fs::path planted = folder / "planted";
  hotJournal("-journal", "restored", planted);
  {
    std::ifstream from(planted, std::ios::binary);
    std::ofstream(aside, std::ios::binary | std::ios::trunc) << from.rdbuf();
  }
  const fs::path journal = database.string() + "-journal";
  fs::rename(aside, journal);
  std::string error;
  EXPECT_TRUE(rowsRead(error).empty());
  EXPECT_NE(error.find(kAnotherUserMayWrite), std::string::npos) << error;
  fs::remove(journal);
  EXPECT_EQ(kx::test::sqliteRows(database, "select x from mine order by rowid"),
            (std::vector<std::string>{"L0-1", "L0-2", "more"}));
}

// The write-ahead log the engine holds for one database, renamed by another
// program to the name of another database's log in a folder every user
// renames in, is not taken for that database's: the other database's
// connection is refused, and its rows stay its own.
TEST_F(BesideTest, AFileTheEngineHoldsForOneDatabaseIsNotTakenForAnothers) {
  fs::permissions(folder, fs::perms::all, fs::perm_options::replace);
  const fs::path other = folder / "U.mdb";
  test::sqliteExec(other,
                   "create table mine (x text); insert into mine values ('U-1'); pragma journal_mode = wal");
  registerSqliteDataSource("KX-BESIDE-OTHER", other.string());
  test::sqliteExec(database, "pragma journal_mode = wal");
  Connection first;
  ASSERT_TRUE(first.connect("KX-BESIDE", "Admin", "")) << first.status().describe();
  Statement add(first, "insert into mine values ('more')");
  ASSERT_TRUE(add.execute()) << add.status().describe();
  fs::rename(database.string() + "-wal", other.string() + "-wal");
  std::string error;
  {
    Connection second;
    if (!second.connect("KX-BESIDE-OTHER", "Admin", "")) {
      error = second.status().describe();
    } else {
      Select read(second, "select x from mine");
      if (!read.execute()) error = read.status().describe();
    }
  }
  EXPECT_NE(error.find(other.string() + "-wal"), std::string::npos) << error;
  EXPECT_NE(error.find(kAnotherUserMayWrite), std::string::npos) << error;
  first.disconnect();
  for (const char* suffix : {"-wal", "-shm"}) fs::remove(other.string() + suffix);
  EXPECT_EQ(kx::test::sqliteRows(other, "select x from mine"), (std::vector<std::string>{"U-1"}));
}

// The write-ahead log the engine made, renamed aside by another program
// while the engine held it, let go of by the engine and brought back to the
// very name it was made at with a hot log's bytes: in a folder every user
// renames in, the engine no longer holds it, so it may have been removed
// and its number given to another file; it is not played.
TEST_F(BesideTest, AFileTheEngineMadeAndLetGoOfIsNotTakenAtTheNameItMadeItAt) {
  fs::permissions(folder, fs::perms::all, fs::perm_options::replace);
  test::sqliteExec(database, "pragma journal_mode = wal");
  const fs::path log = database.string() + "-wal";
  const fs::path aside = folder / "moved";
  {
    Connection c;
    ASSERT_TRUE(c.connect("KX-BESIDE", "Admin", "")) << c.status().describe();
    Statement add(c, "insert into mine values ('more')");
    ASSERT_TRUE(add.execute()) << add.status().describe();
    fs::rename(log, aside);
    c.disconnect();
  }
  for (const char* suffix : {"-wal", "-shm"}) fs::remove(database.string() + suffix);
  // The write-ahead log of an update of another database of the same page
  // size, its rows made "changed".
  const fs::path planted = kx::test::leaveHotJournal(e.env.root() / "other.mdb", "HACKED", true);
  ASSERT_FALSE(planted.empty());
  {
    std::ifstream from(planted, std::ios::binary);
    std::ofstream(aside, std::ios::binary | std::ios::trunc) << from.rdbuf();
  }
  fs::rename(aside, log);
  std::string error;
  const auto rows = rowsRead(error);
  EXPECT_TRUE(rows.empty()) << (rows.empty() ? "" : rows.front());
  EXPECT_NE(error.find(log.string()), std::string::npos) << error;
  EXPECT_NE(error.find(kAnotherUserMayWrite), std::string::npos) << error;
  fs::remove(log);
  fs::remove(database.string() + "-shm");
  EXPECT_EQ(kx::test::sqliteRows(database, "select x from mine order by rowid"),
            (std::vector<std::string>{"L0-1", "L0-2", "more"}));
}

// A refusal seen through the engine's own interface (a program that opens
// the database with the SQLite library) is not told as the error of a later
// statement of the driver's on the same thread that fails for another
// cause: each error keeps its own words.
TEST_F(BesideTest, ARefusalIsToldWithTheErrorItExplainsOnly) {
  ASSERT_TRUE(guardFilesBesideDatabases());
  const fs::path journal = database.string() + "-journal";
  const fs::path made = folder / "kept-journal";
  hotJournal("-journal", "HACKED", made);
  fs::create_hard_link(made, journal);
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
  EXPECT_NE(sqlite3_exec(db, "select count(*) from mine", nullptr, nullptr, nullptr), SQLITE_OK);
  EXPECT_EQ(sqlite3_errcode(db), SQLITE_CANTOPEN) << sqlite3_errmsg(db);
  sqlite3_close(db);
  fs::remove(journal);
  Connection c;
  ASSERT_TRUE(c.connect("KX-BESIDE", "Admin", "")) << c.status().describe();
  Select missing(c, "select x from no_such_table");
  EXPECT_FALSE(missing.execute());
  const std::string error = missing.status().describe();
  EXPECT_NE(error.find("no_such_table"), std::string::npos) << error;
  EXPECT_FALSE(isRefusedEngineFile(error)) << error;
  // The refusal of a later statement is still told in its words.
  fs::create_hard_link(made, journal);
  Connection again;
  std::string refused;
  if (!again.connect("KX-BESIDE", "Admin", "")) {
    refused = again.status().describe();
  } else {
    Select read(again, "select x from mine");
    if (!read.execute()) refused = read.status().describe();
  }
  EXPECT_TRUE(isRefusedEngineFile(refused)) << refused;
}

// Another program renames a file of the user's over the rollback journal
// the engine made, in the middle of a transaction, in a folder every user
// renames in: at the commit the engine removes only the file it made, so
// the file at the journal's name stays, and the commit says so.
TEST_F(BesideTest, AFileRenamedOverTheEnginesJournalIsNotRemovedAtTheCommit) {
  fs::permissions(folder, fs::perms::all, fs::perm_options::replace);
  const fs::path journal = database.string() + "-journal";
  const fs::path precious = folder / "precious.dat";
  Connection c;
  ASSERT_TRUE(c.connect("KX-BESIDE", "Admin", "", false)) << c.status().describe();
  Statement add(c, "insert into mine values ('more')");
  ASSERT_TRUE(add.execute()) << add.status().describe();
  ASSERT_TRUE(fs::exists(journal));
  std::ofstream(precious) << "precious";
  fs::rename(precious, journal);
  EXPECT_FALSE(c.commit());
  const std::string error = c.status().describe();
  EXPECT_NE(error.find(journal.string()), std::string::npos) << error;
  EXPECT_NE(error.find("which the engine did not make: it was left as it is"), std::string::npos) << error;
  c.disconnect();
  EXPECT_EQ(kx::test::TempEnv::readFile(journal), "precious");
  // The change was written, as the words say.
  fs::remove(journal);
  EXPECT_EQ(kx::test::sqliteRows(database, "select x from mine order by rowid"),
            (std::vector<std::string>{"L0-1", "L0-2", "more"}));
}

// The engine's own write of its pages fails at a commit (a disk that fails
// to write): the unix layer's pwrite(), pwrite64() and write() fail with EIO
// while it lives.
class FailingWrites {
 public:
  FailingWrites() : m_vfs(sqlite3_vfs_find("unix")) {
    put("pwrite", reinterpret_cast<sqlite3_syscall_ptr>(&failedPwrite));
    put("pwrite64", reinterpret_cast<sqlite3_syscall_ptr>(&failedPwrite64));
    put("write", reinterpret_cast<sqlite3_syscall_ptr>(&failedWrite));
  }
  ~FailingWrites() {
    for (const auto& [call, kept] : m_kept) m_vfs->xSetSystemCall(m_vfs, call, kept);
  }
  FailingWrites(const FailingWrites&) = delete;
  FailingWrites& operator=(const FailingWrites&) = delete;

 private:
  void put(const char* call, sqlite3_syscall_ptr failing) {
    const sqlite3_syscall_ptr kept = m_vfs->xGetSystemCall(m_vfs, call);
    if (kept && m_vfs->xSetSystemCall(m_vfs, call, failing) == SQLITE_OK) m_kept.emplace_back(call, kept);
  }
  static ssize_t failedPwrite(int, const void*, size_t, off_t) {
    errno = EIO;
    return -1;
  }
  static ssize_t failedPwrite64(int, const void*, size_t, off64_t) {
    errno = EIO;
    return -1;
  }
  static ssize_t failedWrite(int, const void*, size_t) {
    errno = EIO;
    return -1;
  }
  sqlite3_vfs* m_vfs;
  std::vector<std::pair<const char*, sqlite3_syscall_ptr>> m_kept;
};

// A refusal seen through the engine's own interface with no scope of the
// program's around it, then a commit of the driver's on the same thread
// that fails for another cause (the disk fails to write): the commit's
// error is told in its own words.
TEST_F(BesideTest, ARefusalThroughThePlainInterfaceIsNotToldForALaterFailingCommit) {
  ASSERT_TRUE(guardFilesBesideDatabases());
  Connection c;
  ASSERT_TRUE(c.connect("KX-BESIDE", "Admin", "", false)) << c.status().describe();
  Statement add(c, "insert into mine values ('more')");
  ASSERT_TRUE(add.execute()) << add.status().describe();
  // Another database read through the plain interface meanwhile.
  const fs::path other = folder / "other.mdb";
  test::sqliteExec(other, "create table mine (x text); insert into mine values ('O');");
  const fs::path made = folder / "kept-journal";
  hotJournal("-journal", "HACKED", made);
  fs::create_hard_link(made, other.string() + "-journal");
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open_v2(other.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
  EXPECT_NE(sqlite3_exec(db, "select count(*) from mine", nullptr, nullptr, nullptr), SQLITE_OK);
  EXPECT_EQ(sqlite3_errcode(db), SQLITE_CANTOPEN) << sqlite3_errmsg(db);
  sqlite3_close(db);
  bool committed = true;
  {
    const FailingWrites failing;
    committed = c.commit();
  }
  const std::string error = c.status().describe();
  EXPECT_FALSE(committed);
  EXPECT_NE(error.find("disk I/O error"), std::string::npos) << error;
  EXPECT_FALSE(isRefusedEngineFile(error)) << error;
  c.rollback();
}

// In a folder other users may write, the engine's journal is moved aside to
// a name of the layer's own to be removed at the commit; where no new name
// can be made there (a full disk, a quota, a read-only file system, a
// folder of too many entries), or the file system takes no flag to a rename
// (a network file system answers EINVAL), the journal is removed at its
// name while the name holds the journal the engine made, and a file put at
// the name is left; so in a folder every user may write and in one whose
// group, which holds the user nobody, may write. Any other failure is told
// in words that name its cause, a file that could not be moved back to its
// name as such.
TEST_F(BesideTest, ACommitWhereNoNameCanBeMadeBesideTheJournalRemovesOnlyTheJournalItMade) {
  struct Case {
    int error;
    bool otherFileAtName;
    bool commits;
    std::string words;
    std::string folderMode = "1777";  // or 0777, or 0775 of the group nogroup
    int backFails = 0;
  };
  const Case cases[] = {
      {ENOSPC, false, true, ""},
      {EDQUOT, false, true, ""},
      {EMLINK, false, true, ""},
      {ENOSPC, true, false, "which the engine did not make: it was left as it is"},
      {EIO, false, false,
       std::string("could not remove its own file %J once done with it: ") + std::strerror(EIO)},
      {EINVAL, false, true, "", "0777"},
      {EINVAL, false, true, "", "0775"},
      {ENOSYS, false, true, "", "0775"},
      {EOPNOTSUPP, false, true, "", "0777"},
      {EINVAL, true, false, "which the engine did not make: it was left as it is", "0775"},
      {0, true, false, std::string("which the engine did not make. It was moved to %F/.T.mdb-journal.gone-"),
       "0777", EIO},
  };
  bool skipped = false;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::strerror(c.error) + std::string(c.otherFileAtName ? ", another file at the name" : "") +
                 ", folder " + c.folderMode);
    SetUp();
    if (c.folderMode == "0775") {
      if (::geteuid() != 0) {
        skipped = true;
        continue;
      }
      ASSERT_EQ(::chown(folder.c_str(), ::geteuid(), 65534), 0);
    }
    fs::permissions(folder,
                    c.folderMode == "1777"   ? fs::perms::all | fs::perms::sticky_bit
                    : c.folderMode == "0777" ? fs::perms::all
                                             : fs::perms(0775),
                    fs::perm_options::replace);
    const fs::path journal = database.string() + "-journal";
    Connection con;
    ASSERT_TRUE(con.connect("KX-BESIDE", "Admin", "", false)) << con.status().describe();
    Statement add(con, "insert into mine values ('more')");
    ASSERT_TRUE(add.execute()) << add.status().describe();
    ASSERT_TRUE(fs::exists(journal));
    if (c.otherFileAtName) {
      std::ofstream(folder / "precious.dat") << "precious";
      fs::rename(folder / "precious.dat", journal);
    }
    t_renameFails = c.error;
    t_renameBackFails = c.backFails;
    const bool committed = con.commit();
    t_renameFails = 0;
    t_renameBackFails = 0;
    const std::string error = con.status().describe();
    EXPECT_EQ(committed, c.commits) << error;
    if (c.commits) {
      EXPECT_FALSE(fs::exists(journal));
      Statement again(con, "insert into mine values ('again')");
      EXPECT_TRUE(again.execute()) << again.status().describe();
      EXPECT_TRUE(con.commit()) << con.status().describe();
    } else {
      std::string words = c.words;
      if (const auto at = words.find("%J"); at != std::string::npos) words.replace(at, 2, journal.string());
      if (const auto at = words.find("%F"); at != std::string::npos) words.replace(at, 2, folder.string());
      EXPECT_NE(error.find(words), std::string::npos) << error;
      if (c.backFails) {
        EXPECT_EQ(error.find("left as it is"), std::string::npos) << error;
      }
      EXPECT_EQ(fs::exists(journal), c.backFails == 0);
    }
    // The other file is where the words say, as it was.
    fs::path other = journal;
    for (const auto& entry : fs::directory_iterator(folder))
      if (entry.path().filename().string().find(".gone-") != std::string::npos) other = entry.path();
    if (c.otherFileAtName) {
      EXPECT_EQ(kx::test::TempEnv::readFile(other), "precious");
      EXPECT_NE(
          error.find(c.backFails ? std::string(" to be judged and could not be moved back to its name: ") +
                                       std::strerror(c.backFails) + ". It lies at " + other.string() +
                                       " now; move it back to its name"
                                 : std::string("At ") + journal.string()),
          std::string::npos)
          << error;
    }
    EXPECT_EQ(other == journal, c.backFails == 0) << other;
    con.disconnect();
  }
  if (skipped)
    GTEST_SKIP() << "the cases of a folder of the group nogroup need the superuser to give it that group";
}

// Another user renames a file over the engine's journal in the middle of a
// transaction and, once the layer has set it aside at the commit, puts a
// second file (of two names) at the journal's name, so the first cannot go
// back; the next statement of the same call is refused for the second. The
// call tells both: first where the file set aside lies, with another file
// at its name now (not to be moved over it), then the refusal of the
// second.
TEST_F(BesideTest, AFileSetAsideThatCannotGoBackIsToldWithTheSecondFileAtItsName) {
  ASSERT_TRUE(guardFilesBesideDatabases());
  fs::permissions(folder, fs::perms::all, fs::perm_options::replace);
  const fs::path journal = database.string() + "-journal";
  const fs::path second = folder / "second.dat";
  std::ofstream(second) << "second";
  std::string told;
  {
    const RefusalsOfEngineCalls refusals;
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "begin; insert into mine values ('more');", nullptr, nullptr, nullptr),
              SQLITE_OK)
        << sqlite3_errmsg(db);
    ASSERT_TRUE(fs::exists(journal));
    std::ofstream(folder / "precious.dat") << "precious";
    fs::rename(folder / "precious.dat", journal);
    t_linkedBeforeBack = second.c_str();
    EXPECT_NE(sqlite3_exec(db, "commit", nullptr, nullptr, nullptr), SQLITE_OK);
    t_linkedBeforeBack = nullptr;
    EXPECT_NE(sqlite3_exec(db, "select count(*) from mine", nullptr, nullptr, nullptr), SQLITE_OK);
    told = refusals.words(sqlite3_errmsg(db));
    sqlite3_close(db);
  }
  fs::path aside;
  for (const auto& entry : fs::directory_iterator(folder))
    if (entry.path().filename().string().find(".gone-") != std::string::npos) aside = entry.path();
  ASSERT_FALSE(aside.empty()) << "the file set aside is not beside the database";
  EXPECT_EQ(kx::test::TempEnv::readFile(aside), "precious");
  EXPECT_EQ(kx::test::TempEnv::readFile(journal), "second");
  const auto movedBack = told.find(
      "At " + journal.string() +
      ", where the database engine removes a file of its own once done with it, lay a file of yours");
  const auto whereItLies = told.find("It was moved to " + aside.string() +
                                     " to be judged and could not be moved back to its name, where another "
                                     "file now lies. It lies at " +
                                     aside.string() + " now.");
  const auto secondRefused =
      told.find("Beside the database " + database.string() + " lies " + journal.string());
  EXPECT_NE(movedBack, std::string::npos) << told;
  EXPECT_NE(whereItLies, std::string::npos) << told;
  EXPECT_NE(secondRefused, std::string::npos) << told;
  EXPECT_LT(movedBack, secondRefused) << told;
  EXPECT_EQ(told.find("move it back to its name yourself"), std::string::npos) << told;
  EXPECT_EQ(told.find("left as it is"), std::string::npos) << told;
}

// A rollback journal that holds nothing (a database whose journal is kept
// and emptied), found in a folder another user may write, is refused at
// the next write, and the words say it holds nothing to play back and to
// remove it; as they say, removed, the write goes through.
TEST_F(BesideTest, AnEmptyJournalRefusedSaysItHoldsNothingToPlayBack) {
  fs::permissions(folder, fs::perms::all, fs::perm_options::replace);
  const fs::path journal = database.string() + "-journal";
  test::sqliteExec(database, "pragma journal_mode = truncate; insert into mine values ('more');");
  ASSERT_TRUE(fs::exists(journal));
  ASSERT_EQ(fs::file_size(journal), 0u);
  const auto add = [] {
    Connection c;
    if (!c.connect("KX-BESIDE", "Admin", "")) return c.status().describe();
    Statement adding(c, "insert into mine values ('added')");
    return adding.execute() ? std::string() : adding.status().describe();
  };
  const std::string error = add();
  EXPECT_NE(error.find("It holds nothing to play back: remove it and run again"), std::string::npos) << error;
  EXPECT_EQ(error.find(".."), std::string::npos) << error;
  fs::remove(journal);
  EXPECT_EQ(add(), "");
  EXPECT_EQ(test::sqliteScalar(database, "select count(*) from mine"), 4);
}

// Another program holds a database in write-ahead-log mode open in a folder
// another user may write: its log and shared memory are refused, and the
// words say which program holds them open and that closing it is a way on.
TEST_F(BesideTest, AWriteAheadLogAnotherProgramHoldsOpenIsToldWithThatProgram) {
  fs::permissions(folder, fs::perms::all, fs::perm_options::replace);
  test::sqliteExec(database, "pragma journal_mode = wal");
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t reader = ::fork();
  if (reader == 0) {
    sqlite3* db = nullptr;
    if (sqlite3_open(database.c_str(), &db) != SQLITE_OK ||
        sqlite3_exec(db, "select count(*) from mine", nullptr, nullptr, nullptr) != SQLITE_OK)
      ::_exit(1);
    (void)!::write(ready[1], "r", 1);
    ::pause();  // ended by the test
    ::_exit(0);
  }
  ASSERT_GT(reader, 0);
  char mark = 0;
  const bool holding = ::read(ready[0], &mark, 1) == 1;
  std::string error;
  const auto rows = rowsRead(error);
  ::kill(reader, SIGKILL);
  ::waitpid(reader, nullptr, 0);
  ::close(ready[0]);
  ::close(ready[1]);
  ASSERT_TRUE(holding);
  EXPECT_TRUE(rows.empty());
  EXPECT_NE(
      error.find("The database is held open by another program (process " + std::to_string(reader) + ", "),
      std::string::npos)
      << error;
  EXPECT_NE(error.find("close that program first"), std::string::npos) << error;
}

// The shared memory a program that ended left beside a database in
// write-ahead-log mode, in a folder another user may write, without its log:
// the read is refused, told as shared memory that holds no change, and no
// log is made beside the database by the refused read. Once it is removed,
// as the words say, the read goes through.
TEST_F(BesideTest, SharedMemoryLeftBesideADatabaseIsRefusedWithoutALogMadeBesideIt) {
  test::sqliteExec(database, "pragma journal_mode = wal");
  const fs::path log = database.string() + "-wal";
  const fs::path shared = database.string() + "-shm";
  ASSERT_FALSE(fs::exists(log));
  std::ofstream(shared, std::ios::binary) << std::string(32768, '\0');
  fs::permissions(folder, fs::perms::all, fs::perm_options::replace);
  std::string error;
  EXPECT_TRUE(rowsRead(error).empty());
  EXPECT_NE(error.find("It is the shared memory of a write-ahead log, which holds no change of the database"),
            std::string::npos)
      << error;
  EXPECT_FALSE(fs::exists(log)) << "the refused read made a log beside the database";
  fs::remove(shared);
  error.clear();
  EXPECT_EQ(rowsRead(error), (std::vector<std::string>{"L0-1", "L0-2"})) << error;
}

// Whether another program holds a database open is one of three: none
// (no shared memory beside it), another program (its process, by the lock
// it holds on the shared memory), or not to be told (the shared memory
// cannot be looked at: a path through a file). The way on says which, and
// where it cannot be told never that no program holds it.
TEST_F(BesideTest, TheHolderOfADatabaseIsToldAsNoneAProgramOrNotToBeTold) {
  const fs::path journal = database.string() + "-journal";
  EXPECT_EQ(holderOfDatabase(database.string()).kind, DatabaseHolder::Kind::None);
  const std::string none = wayOnFromFileBeside(true, journal.string());
  EXPECT_EQ(none.find("held open"), std::string::npos) << none;
  EXPECT_EQ(none.find("could not be told"), std::string::npos) << none;

  const fs::path through = folder / "T.mdb" / "inner.mdb";  // T.mdb is a file
  const DatabaseHolder unknown = holderOfDatabase(through.string());
  EXPECT_EQ(unknown.kind, DatabaseHolder::Kind::Unknown);
  EXPECT_NE(unknown.why.find(std::strerror(ENOTDIR)), std::string::npos) << unknown.why;
  for (const bool mayBeItsOwn : {true, false}) {
    const std::string words = wayOnFromFileBeside(mayBeItsOwn, through.string() + "-wal");
    EXPECT_EQ(words.find("Whether another program holds the database open could not be told (" + unknown.why +
                         "): close any program that has it open first. "),
              0u)
        << words;
    EXPECT_EQ(words.find("no program"), std::string::npos) << words;
  }

  test::sqliteExec(database, "pragma journal_mode = wal");
  int ready[2];
  int done[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(done), 0);
  const pid_t reader = ::fork();
  if (reader == 0) {
    ::close(done[1]);
    sqlite3* db = nullptr;
    if (sqlite3_open(database.c_str(), &db) != SQLITE_OK ||
        sqlite3_exec(db, "select count(*) from mine", nullptr, nullptr, nullptr) != SQLITE_OK)
      ::_exit(1);
    (void)!::write(ready[1], "r", 1);
    char end = 0;
    (void)!::read(done[0], &end, 1);  // until the test closes its end
    ::_exit(0);
  }
  ASSERT_GT(reader, 0);
  ::close(done[0]);
  char mark = 0;
  const bool holding = ::read(ready[0], &mark, 1) == 1;
  const DatabaseHolder held = holderOfDatabase(database.string());
  const std::string words = wayOnFromFileBeside(true, database.string() + "-shm");
  ::close(done[1]);
  ::waitpid(reader, nullptr, 0);
  ::close(ready[0]);
  ::close(ready[1]);
  ASSERT_TRUE(holding);
  EXPECT_EQ(held.kind, DatabaseHolder::Kind::Program);
  EXPECT_EQ(held.process, reader);
  EXPECT_FALSE(held.program.empty());
  EXPECT_EQ(words.find("The database is held open by another program (process " + std::to_string(reader) +
                       ", " + held.program + "): close that program first"),
            0u)
      << words;
}

// The way on tells what removing the file loses by the kind its name gives
// it: a journal that holds a change tears the database, a write-ahead log
// loses its changes, and shared memory, which holds no change, loses
// nothing once no program has the database open, and is never told as
// tearing anything nor as to be removed only if it is not the database's.
TEST_F(BesideTest, TheWayOnTellsWhatRemovingAFileLosesByItsKind) {
  constexpr const char* kJournalTorn =
      "(a journal removed that still holds a change leaves the database torn)";
  constexpr const char* kLogLost = "(a write-ahead log removed that still holds a change loses that change)";
  constexpr const char* kNotItsOwn = "only if it is not that database's own";
  struct Case {
    const char* suffix;
    bool mayBeItsOwn;
    bool logThere;
    std::vector<std::string> says;
    std::vector<std::string> neverSays;
  };
  const Case cases[] = {
      {"-journal", false, false, {kJournalTorn, kNotItsOwn}, {kLogLost}},
      {"-journal", true, false, {kJournalTorn, kNotItsOwn}, {kLogLost}},
      {"-wal", false, false, {kLogLost, kNotItsOwn}, {"journal removed", "torn"}},
      {"-wal", true, false, {kLogLost, kNotItsOwn}, {"journal removed", "torn"}},
      {"-shm",
       false,
       false,
       {"removing it loses nothing. Remove it, or have it removed, and run again."},
       {"torn", "removed that still holds", kNotItsOwn}},
      {"-shm",
       true,
       false,
       {"removing it loses nothing", "makes it anew."},
       {"torn", "removed that", kNotItsOwn}},
      {"-shm",
       true,
       true,
       {"removing the shared memory alone loses nothing", "plays the log."},
       {"torn", "removed that", kNotItsOwn}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.suffix) + (c.mayBeItsOwn ? ", may be its own" : ", not its own") +
                 (c.logThere ? ", its log there" : ""));
    const fs::path log = database.string() + "-wal";
    if (c.logThere) std::ofstream(log) << "";
    const std::string words = wayOnFromFileBeside(c.mayBeItsOwn, database.string() + c.suffix);
    fs::remove(log);
    for (const std::string& said : c.says)
      EXPECT_NE(words.find(said), std::string::npos) << said << "\n" << words;
    for (const std::string& never : c.neverSays)
      EXPECT_EQ(words.find(never), std::string::npos) << never << "\n" << words;
  }
}

// Each refusal of a database's own files in a folder another user may
// write, followed as its words say, loses no commit: a crash journal; a
// write-ahead log that holds commits (its shared memory gone); the log with
// its shared memory, which is judged first; and the log with its shared
// memory held open by another program, which the words say to close first.
// The words name every file that goes with the database, the log before its
// shared memory; moving exactly those into a folder of the user's own, the
// database reads with every committed row.
TEST_F(BesideTest, EveryRefusalFollowedAsItsWordsSayKeepsEveryCommit) {
  struct Case {
    std::string what;
    std::vector<std::string> named;  // the files the words name, by their suffixes
    bool held = false;
  };
  const Case cases[] = {
      {"a crash journal", {"", "-journal"}},
      {"a log that holds commits", {"", "-wal"}},
      {"a log and its shared memory", {"", "-wal", "-shm"}},
      {"a log held open by another program", {"", "-wal", "-shm"}, true},
  };
  const std::vector<std::string> committed = {"L0-1", "L0-2", "C-1", "C-2", "C-3"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    int ready[2];
    int done[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(done), 0);
    pid_t holder = -1;
    if (c.what == "a crash journal") {
      test::sqliteExec(database, "insert into mine values ('C-1'), ('C-2'), ('C-3');");
      ASSERT_FALSE(kx::test::crashWhileWriting(database, "update mine set x = 'half written';").empty());
    } else {
      // A program commits three rows into the log and ends without writing
      // them into the database (killed), or holds it open until told.
      test::sqliteExec(database, "pragma journal_mode = wal");
      holder = ::fork();
      if (holder == 0) {
        ::close(done[1]);
        sqlite3* db = nullptr;
        if (sqlite3_open(database.c_str(), &db) != SQLITE_OK ||
            sqlite3_exec(db,
                         "pragma wal_autocheckpoint = 0; insert into mine values ('C-1'); "
                         "insert into mine values ('C-2'); insert into mine values ('C-3');",
                         nullptr, nullptr, nullptr) != SQLITE_OK)
          ::_exit(1);
        (void)!::write(ready[1], "r", 1);
        char end = 0;
        if (c.held) (void)!::read(done[0], &end, 1);  // until the test closes its end
        if (c.held) sqlite3_close(db);
        ::_exit(0);
      }
      ASSERT_GT(holder, 0);
      char mark = 0;
      ASSERT_EQ(::read(ready[0], &mark, 1), 1) << "the program could not commit into the log";
      if (!c.held) {
        ::waitpid(holder, nullptr, 0);
        ASSERT_GT(fs::file_size(database.string() + "-wal"), 0u);
      }
      if (c.what == "a log that holds commits") fs::remove(database.string() + "-shm");
    }
    ::close(done[0]);
    fs::permissions(folder, fs::perms::all, fs::perm_options::replace);
    std::string error;
    EXPECT_TRUE(rowsRead(error).empty());
    EXPECT_TRUE(isRefusedEngineFile(error)) << error;
    std::vector<fs::path> expected;
    for (const std::string& suffix : c.named) expected.emplace_back(database.string() + suffix);
    const std::vector<fs::path> named = kx::test::filesToMove(error, folder);
    EXPECT_EQ(named, expected) << error;
    if (c.named.size() == 3) {
      EXPECT_LT(error.find(database.string() + "-wal"),
                error.find("its shared memory " + database.string() + "-shm"))
          << error;
    }
    if (c.held) {
      const auto close = error.find("held open by another program (process " + std::to_string(holder));
      EXPECT_NE(close, std::string::npos) << error;
      EXPECT_LT(close, error.find("close that program first")) << error;
      EXPECT_LT(error.find("close that program first"), error.find(", move ")) << error;
      // As the words say: that program closed first.
      ::close(done[1]);
      int status = 0;
      ASSERT_EQ(::waitpid(holder, &status, 0), holder);
      ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    } else {
      ::close(done[1]);
    }
    ::close(ready[0]);
    ::close(ready[1]);
    // Exactly the files named, those of them still there, moved.
    const fs::path own = e.env.root() / "own";
    fs::remove_all(own);
    fs::create_directory(own);
    fs::permissions(own, fs::perms::owner_all, fs::perm_options::replace);
    for (const fs::path& file : named)
      if (fs::exists(file)) fs::rename(file, own / file.filename());
    registerSqliteDataSource("KX-BESIDE", (own / "T.mdb").string());
    std::string there;
    EXPECT_EQ(rowsRead(there), committed) << there;
    registerSqliteDataSource("KX-BESIDE", database.string());
  }
}

// A folder of the test's own that the user nobody may reach and write
// (0777), in the scratch folder should the test's own lie where that user
// cannot pass; empty when none can be made.
fs::path folderNobodyReaches(const fs::path& wanted) {
  fs::remove_all(wanted);
  fs::create_directories(wanted);
  fs::permissions(wanted, fs::perms::all, fs::perm_options::replace);
  const auto reaches = [](const fs::path& at) {
    const pid_t child = ::fork();
    if (child == 0)
      ::_exit(::setgid(65534) == 0 && ::setuid(65534) == 0 && ::access(at.c_str(), W_OK | X_OK) == 0 ? 0 : 1);
    int status = 0;
    return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
  };
  if (::geteuid() != 0 || reaches(wanted)) return wanted;
  fs::remove_all(wanted);
  std::string made = "/tmp/kx-beside-XXXXXX";
  if (!::mkdtemp(made.data())) return {};
  fs::permissions(made, fs::perms::all, fs::perm_options::replace);
  return reaches(made) ? fs::path(made) : fs::path();
}

// In a folder every user renames in, another program (a process of the
// user nobody when the suite is the superuser, else of the same user)
// renames a file of the user's to the journal's name and back again and
// again while the user's program writes 200 changes, each its own
// transaction: the file is never removed, and every change the program was
// told was written is in the database (a change whose journal was moved
// away under it is told as failed).
TEST_F(BesideTest, AFileRenamedToAndFromTheJournalsNameDuringWritesIsNeverRemoved) {
  const fs::path shared = folderNobodyReaches(e.env.root() / "shared");
  ASSERT_FALSE(shared.empty()) << "no folder the user nobody may reach could be made";
  const fs::path db = shared / "T.mdb";
  test::sqliteExec(db, "create table mine (x text)");
  registerSqliteDataSource("KX-BESIDE-SHARED", db.string());
  const fs::path precious = shared / "precious.dat";
  const fs::path journal = db.string() + "-journal";
  std::ofstream(precious) << "precious";
  fs::permissions(precious, fs::perms(0666), fs::perm_options::replace);
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t renamer = ::fork();
  if (renamer == 0) {
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(1);
    (void)!::write(ready[1], "r", 1);
    // A safety stop far beyond any run: the test ends it.
    for (long i = 0; i < 10'000'000; ++i) {
      ::rename(precious.c_str(), journal.c_str());
      ::usleep(2000);
      ::rename(journal.c_str(), precious.c_str());
      ::usleep(2000);
    }
    ::_exit(0);
  }
  ASSERT_GT(renamer, 0);
  char mark = 0;
  ASSERT_EQ(::read(ready[0], &mark, 1), 1);
  std::vector<std::string> told;
  {
    Connection c;
    ASSERT_TRUE(c.connect("KX-BESIDE-SHARED", "Admin", "")) << c.status().describe();
    for (int i = 0; i < 200; ++i) {
      Statement add(c, "insert into mine values ('row " + std::to_string(i) + "')");
      if (add.execute()) told.push_back("row " + std::to_string(i));
    }
  }
  ::kill(renamer, SIGKILL);
  ::waitpid(renamer, nullptr, 0);
  ::close(ready[0]);
  ::close(ready[1]);
  const bool atName = fs::exists(precious);
  const fs::path found = atName ? precious : journal;
  ASSERT_TRUE(fs::exists(found)) << "the file of the user's was removed";
  EXPECT_EQ(kx::test::TempEnv::readFile(found), "precious");
  fs::remove(journal);
  const auto rows = kx::test::sqliteRows(db, "select x from mine order by rowid");
  for (const std::string& row : told) EXPECT_NE(std::find(rows.begin(), rows.end(), row), rows.end()) << row;
  if (shared.parent_path() != e.env.root()) fs::remove_all(shared);
}

}  // namespace
}  // namespace kx::sql
