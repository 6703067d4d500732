// The database engine's file layer under the driver's connections: what
// lies beside a database as its journal is played only when it is a plain
// file with one name of the database's owner or of the user.
#include "platform/sql/engine_files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "kx/hot_journal.h"
#include "platform/sql/driver_setup.h"
#include "platform/sql/odbc.h"
#include "sql_fixture.h"

namespace kx::sql {
namespace {

namespace fs = std::filesystem;

// A database "T.mdb" of the rows L0-1, L0-2 behind the data source
// KX-BESIDE, and beside it what a case puts at its journal's name.
struct BesideTest : ::testing::Test {
  test::SqlEnv e;
  fs::path folder = e.env.root() / "beside";
  fs::path database = folder / "T.mdb";

  void SetUp() override {
    fs::remove_all(folder);
    fs::create_directories(folder);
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
  const auto secondName = [](const fs::path& journal, const fs::path& made) {
    fs::create_hard_link(made, journal);
  };
  const Case cases[] = {
      {"-journal", "a file of yours (the user ", secondName},
      {"-wal", "a file of yours (the user ", secondName},
      {"-shm", "a file of yours (the user ", secondName},
      {"-journal", "a symbolic link of yours (the user ",
       [](const fs::path& journal, const fs::path& made) { fs::create_symlink(made, journal); }},
      {"-journal", "a named pipe of yours (the user ",
       [](const fs::path& journal, const fs::path&) { ASSERT_EQ(::mkfifo(journal.c_str(), 0600), 0); }},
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
    EXPECT_NE(error.find("which is not a plain file with one name of the database's owner or of yours: the "
                         "database engine did not take it for the database's journal, and nothing was "
                         "written into the database"),
              std::string::npos)
        << error;
    EXPECT_EQ(kx::test::TempEnv::readFile(database), before);
    fs::remove_all(journal);
    std::string after;
    EXPECT_EQ(rowsRead(after), (std::vector<std::string>{"L0-1", "L0-2"})) << after;
  }
}

// The journals the engine makes and removes itself, a rollback journal or a
// write-ahead log with its shared memory, are the user's own with one name:
// writing goes on as before.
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

// In a folder that lets every user rename what is in it (0777), a journal
// found beside the database may be anyone's file moved there, even when it
// is the user's with one name: it is not played, and the error says so. In
// a sticky folder (1777) the user's own is played as ever. The engine's own
// write-ahead log, which a second connection opens again by name, serves
// in either.
TEST_F(BesideTest, InAFolderEveryUserRenamesInOnlyTheEnginesOwnJournalIsTaken) {
  for (const bool sticky : {false, true}) {
    SCOPED_TRACE(sticky ? "1777" : "0777");
    SetUp();
    fs::permissions(folder, sticky ? fs::perms::all | fs::perms::sticky_bit : fs::perms::all,
                    fs::perm_options::replace);
    const fs::path journal = database.string() + "-journal";
    hotJournal("-journal", "restored", journal);
    std::string error;
    const auto rows = rowsRead(error);
    if (sticky) {
      EXPECT_EQ(rows, (std::vector<std::string>{"restored", "restored"}));
      EXPECT_EQ(error, "");
    } else {
      EXPECT_TRUE(rows.empty());
      EXPECT_NE(error.find(journal.string()), std::string::npos) << error;
      EXPECT_NE(error.find("in a folder that lets every user rename what is in it"), std::string::npos)
          << error;
      EXPECT_TRUE(isRefusedEngineFile(error)) << error;
      fs::remove(journal);
      EXPECT_EQ(kx::test::sqliteRows(database, "select x from mine order by rowid"),
                (std::vector<std::string>{"L0-1", "L0-2"}));
    }
    test::sqliteExec(database, "pragma journal_mode = wal");
    Connection first;
    ASSERT_TRUE(first.connect("KX-BESIDE", "Admin", "")) << first.status().describe();
    Statement add(first, "insert into mine values ('more')");
    ASSERT_TRUE(add.execute()) << add.status().describe();
    std::string second;
    EXPECT_EQ(rowsRead(second).size(), 3u);
    EXPECT_EQ(second, "");
    first.disconnect();
  }
}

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
  EXPECT_NE(error.find("in a folder that lets every user rename what is in it"), std::string::npos) << error;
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
  EXPECT_NE(error.find("in a folder that lets every user rename what is in it"), std::string::npos) << error;
  first.disconnect();
  for (const char* suffix : {"-wal", "-shm"}) fs::remove(other.string() + suffix);
  EXPECT_EQ(kx::test::sqliteRows(other, "select x from mine"), (std::vector<std::string>{"U-1"}));
}

}  // namespace
}  // namespace kx::sql
