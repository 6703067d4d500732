// Faults during a batch conversion: a disk that runs out of room, a target
// another connection has locked, a table missing in the source and colliding
// keys. After each the source keeps every byte, the target never claims a
// success it did not have, and a rerun into the same target gives the same
// rows as an undisturbed conversion.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <sstream>
#include <thread>

#include "batch_run.h"
#include "kx/safety_stop.h"
#include "platform/sql/dsn_attributes.h"

namespace kx::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const std::string kNotConverted = "kestrin: The database has not been converted successfully.";

TEST(RunFault, TargetDiskOutOfRoomFailsTheRunAndARerunReconciles) {
  BatchScratch scratch;
  const auto source = scratch.sampleV6();
  const auto target = scratch.data("out.mdb");
  const auto reference = referenceCounts(scratch, source);
  const auto before = fileHash(source);

  // Room for the empty container and a little more.
  Disturbance full;
  full.fileSizeLimit = fs::file_size(fs::path(KX_REFDATA_DIR) / "ap4_v7.mdb") + 40 * 1024;
  const auto result = scratch.convert(source, target, {}, full);

  EXPECT_EQ(result.status, 1) << result.errors;
  EXPECT_NE(result.errors.find("disk I/O error"), std::string::npos) << result.errors;
  EXPECT_NE(result.errors.find(kNotConverted), std::string::npos) << result.errors;
  EXPECT_NE(result.errors.find(": update failed: disk I/O error;"), std::string::npos) << result.errors;
  EXPECT_NE(result.errors.find(" were bypassed"), std::string::npos) << result.errors;
  EXPECT_EQ(fileHash(source), before);
  EXPECT_EQ(historyFlags(target).find('Y'), std::string::npos);

  expectRerunReconciles(scratch, source, target, reference);
}

// When the commit of a table fails for lack of room, that table is a failed
// table: the log never reports rows the target does not hold.
TEST(RunFault, TargetDiskOutOfRoomLeavesNoTableTheLogCallsDoneEmpty) {
  BatchScratch scratch;
  const auto target = scratch.data("out.mdb");
  Disturbance full;
  full.fileSizeLimit = fs::file_size(fs::path(KX_REFDATA_DIR) / "ap4_v7.mdb") + 40 * 1024;
  const auto result = scratch.convert(scratch.sampleV6(), target, {}, full);
  EXPECT_EQ(result.status, 1) << result.errors;
  expectLoggedTablesHoldTheirRows(scratch.data("out.log"), target);
}

// Holds an exclusive transaction on a database file from this process.
class Locker {
 public:
  explicit Locker(const fs::path& database) {
    sqlite3_open(database.c_str(), &m_db);
    sqlite3_busy_timeout(m_db, 20000);
  }
  ~Locker() {
    release();
    sqlite3_close(m_db);
  }
  bool lock() { return sqlite3_exec(m_db, "begin exclusive", nullptr, nullptr, nullptr) == SQLITE_OK; }
  // A reader's lock, held until release: it is granted while another
  // connection writes in a transaction, and that connection's next commit
  // waits for it.
  bool readLock() {
    return sqlite3_exec(m_db, "begin; select count(*) from sqlite_master", nullptr, nullptr, nullptr) ==
           SQLITE_OK;
  }
  void release() {
    if (!sqlite3_get_autocommit(m_db)) sqlite3_exec(m_db, "rollback", nullptr, nullptr, nullptr);
  }

 private:
  sqlite3* m_db = nullptr;
};

TEST(RunFault, TargetLockedByAnotherConnectionStopsTheRunWithAReason) {
  BatchScratch scratch;
  const auto source = scratch.sampleV6();
  const auto target = scratch.data("out.mdb");
  const auto before = fileHash(source);
  fs::copy_file(fs::path(KX_REFDATA_DIR) / "ap4_v7.mdb", target);

  const auto targetBefore = fileHash(target);

  Locker other(target);
  ASSERT_TRUE(other.lock());
  const auto result = scratch.convert(source, target);
  other.release();

  // Neither replaced under the other connection nor written into.
  EXPECT_EQ(result.status, 2) << result.errors;
  EXPECT_NE(result.errors.find("kestrin: conversion stopped: The target database <" + target.string() +
                               "> cannot be replaced: another connection is writing into it (the "
                               "database is locked)."),
            std::string::npos)
      << result.errors;
  EXPECT_EQ(fileHash(source), before);
  EXPECT_EQ(fileHash(target), targetBefore);
  EXPECT_EQ(historyFlags(target), "");
}

// Another connection reads the target in a transaction of its own once the
// first table is in and keeps its lock until the program has given up on a
// statement or a catalogue read (at least the driver's lock wait; some reads
// wait it out more than once), at most a minute. A reader's lock meets the
// run at its next commit; a writer's would only get in between two of the
// run's transactions, and a fast run may have none left by then. The run
// goes on after the release and ends as failed, naming the lock, and a
// rerun reconciles.
TEST(RunFault, TargetLockedDuringTheRunFailsItAndARerunReconciles) {
  BatchScratch scratch;
  const auto source = scratch.sampleV6();
  const auto target = scratch.data("out.mdb");
  const auto reference = referenceCounts(scratch, source);
  const auto before = fileHash(source);

  const auto errors = scratch.nextErrorFile();
  const auto holds = [](const fs::path& file, const std::string& text) {
    std::error_code ec;
    return fs::exists(file, ec) && TempEnv::readFile(file).find(text) != std::string::npos;
  };
  std::atomic<bool> locked{false};
  std::atomic<bool> ended{false};
  std::thread holder([&] {
    while (!ended && !holds(scratch.data("out.log"), "  - com_el ")) std::this_thread::sleep_for(5ms);
    Locker other(target);
    if (ended || !other.readLock()) return;
    locked = true;
    // Held until the run says the database is locked (or the safety stop).
    const auto latest = std::chrono::steady_clock::now() + kSafetyStop;
    while (!ended && !holds(errors, "database is locked") && std::chrono::steady_clock::now() < latest)
      std::this_thread::sleep_for(10ms);
  });
  const auto result = scratch.convert(source, target);
  ended = true;
  holder.join();

  ASSERT_TRUE(locked);
  EXPECT_EQ(result.status, 1) << result.errors;
  EXPECT_NE(result.errors.find("database is locked"), std::string::npos) << result.errors;
  EXPECT_NE(result.errors.find(kNotConverted), std::string::npos) << result.errors;
  // A table whose columns could not be read under the lock is not reported
  // as one the target lacks.
  EXPECT_EQ(result.errors.find("the target lacks the table"), std::string::npos) << result.errors;
  EXPECT_EQ(fileHash(source), before);
  // Completed with problems (a table not copied) or failed (a statement the
  // run could not do without), by where the lock met the run.
  EXPECT_THAT(historyFlags(target), testing::AnyOf("P", "X"));

  expectRerunReconciles(scratch, source, target, reference);
}

TEST(RunFault, TableMissingInTheSource) {
  struct Case {
    const char* name;
    std::string version;
    int status;
    std::string flags;
    std::string message;  // what standard error says of the table
  };
  const std::vector<Case> cases = {
      // Converting from version 6, a table the source lacks has nothing to
      // bring: the run converts and says what the source lacks.
      {"converting", "6", 0, "Y",
       "kestrin: table e_ant of layout 6.1 is missing from the source: nothing of it was carried\n"},
      // Between two version-7 databases the table is listed as absent.
      {"version 7 to 7", "7", 1, "P", "=> e_ant: table absent;"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    BatchScratch scratch;
    const auto source = scratch.generated("lacking.mdb", c.version, 20);
    sqliteExec(source, "drop table e_ant");
    const auto before = fileHash(source);
    const auto target = scratch.data("out.mdb");

    const auto result = scratch.convert(source, target);

    EXPECT_EQ(result.status, c.status) << result.errors;
    if (c.status == 0) {
      // Named there and nowhere else: no failure.
      const auto named = result.errors.find(c.message);
      EXPECT_NE(named, std::string::npos) << result.errors;
      EXPECT_EQ(result.errors.find("e_ant", named + c.message.size()), std::string::npos) << result.errors;
      EXPECT_EQ(result.errors.rfind("e_ant", named), std::string::npos) << result.errors;
    } else {
      EXPECT_NE(result.errors.find(kNotConverted + "\n\n" + c.message), std::string::npos) << result.errors;
    }
    EXPECT_EQ(fileHash(source), before);
    EXPECT_EQ(historyFlags(target), c.flags);
    EXPECT_EQ(dataCounts(target).at("e_ant"), 0);
    EXPECT_EQ(dataCounts(target).at("com_el"), 20);
  }
}

TEST(RunFault, DuplicateKeysAreSavedAndEndTheRun) {
  BatchScratch scratch;
  // A source whose attachment key lost its unique index and holds one row twice.
  const auto source = scratch.data("doubled.mdb");
  fs::copy_file(scratch.sampleV6(), source);
  sqliteExec(source,
             "drop index attch_PrimaryKey; insert into attch select * from attch where rowid = "
             "(select min(rowid) from attch)");
  const auto before = fileHash(source);
  const auto target = scratch.data("out.mdb");

  const auto result = scratch.convert(source, target);

  EXPECT_EQ(result.status, 1) << result.errors;
  EXPECT_NE(
      result.errors.find("A duplicate-keys problem has occurred while attempting to insert rows into the "
                         "attch table."),
      std::string::npos)
      << result.errors;
  // The failed list names the collision as the log does, then the break.
  EXPECT_NE(result.errors.find(
                kNotConverted +
                "\n\n=> attch: update failed: UNIQUE constraint failed: attch.ntc_id, attch.attach_id"),
            std::string::npos)
      << result.errors;
  EXPECT_NE(
      result.errors.find(" was refused; other rows after it (by key) were refused too, mend them alike;\n=> "
                         "All tables after attch were bypassed\n"),
      std::string::npos)
      << result.errors;
  EXPECT_EQ(fileHash(source), before);
  EXPECT_EQ(historyFlags(target), "X");
  // The colliding keys are looked for among the target's rows, and the
  // failed insert left none there: the table is made, and stays empty.
  EXPECT_TRUE(hasTable(target, "duplicates_attch"));
  // The tables before attch are in, the ones after it are not.
  EXPECT_EQ(sqliteScalar(target, "select count(*) from com_el"), 40);
  EXPECT_EQ(sqliteScalar(target, "select count(*) from attch"), 0);
  EXPECT_EQ(sqliteScalar(target, "select count(*) from grp"), 0);
}

// A value the target refuses: the log says which table failed, what the
// database said and which row it refused; it speaks of missing structures
// only where a structure is missing. Standard error, a batch caller's
// account, says the same on every step (the step from version 3 keeps no
// log).
struct RefusedCase {
  const char* name;
  const char* version;  // the source's layout
  const char* table;
  const char* keys;  // the row's key columns, as the log names them
  const char* set;   // the change put into the first row of the table
  const char* message;
  bool logKept;  // the step keeps a log; else its standard error is its account
};

TEST(RunFault, ARefusedValueIsNamedWithTheDatabasesMessageAndTheRow) {
  const RefusedCase cases[] = {
      {"text too long, one key column", "6", "notice", "ntc_id", "prov = 'ABCDEFGHIJKLMNOPQRS'",
       "CHECK constraint failed: length(\"prov\") <= 12", true},
      {"text too long, two key columns", "6", "emiss", "grp_id, seq_no", "design_emi = '0123456789AB'",
       "CHECK constraint failed: length(\"design_emi\") <= 9", true},
      {"text too long, version 4", "4", "notice", "ntc_id", "adm = 'ABCDEF'",
       "CHECK constraint failed: length(\"adm\") <= 3", true},
      {"text too long, version 3", "3", "notice", "ntc_id", "adm = 'ABCDEF'",
       "CHECK constraint failed: length(\"adm\") <= 3", false},
      {"text too long, version 3, two key columns", "3", "emiss", "grp_id, seq_no",
       "design_emi = '0123456789AB'", "CHECK constraint failed: length(\"design_emi\") <= 9", false},
  };
  for (const RefusedCase& c : cases) {
    SCOPED_TRACE(c.name);
    BatchScratch scratch;
    const auto source = scratch.generated("source.mdb", c.version, 20, 3);
    const std::string table = c.table;
    const std::string keys = c.keys;
    // The row in the middle of the table, so that rows before and after it
    // are fine.
    const auto middle = sqliteRows(source, "select " + keys + " from " + table + " order by " + keys +
                                               " limit 1 offset (select count(*) / 2 from " + table + ")");
    ASSERT_EQ(middle.size(), 1u);
    std::string where;
    std::string row;
    std::istringstream values(middle[0]);
    std::istringstream names(keys);
    for (std::string name, value; std::getline(names, name, ',') && std::getline(values, value, '|');) {
      if (name.front() == ' ') name.erase(0, 1);
      where += (where.empty() ? "" : " and ") + name + " = " + value;
      row += (row.empty() ? "" : ", ") + name + "=" + value;
    }
    sqliteExec(source,
               "PRAGMA ignore_check_constraints=1; update " + table + " set " + c.set + " where " + where);
    const auto target = scratch.data("out.mdb");

    const auto result = scratch.convert(source, target);

    EXPECT_EQ(result.status, 1) << result.errors;
    // The failed table's entry on standard error carries the reason and the
    // row, on every step.
    EXPECT_NE(result.errors.find("\n=> " + table + ": update failed: " + c.message), std::string::npos)
        << result.errors;
    EXPECT_NE(result.errors.find("; the row " + row + " was refused;\n"), std::string::npos) << row << "\n"
                                                                                             << result.errors;
    if (!c.logKept) {
      EXPECT_FALSE(fs::exists(scratch.data("out.log")));
      continue;
    }
    EXPECT_EQ(historyFlags(target), "X");
    const std::string log = TempEnv::readFile(scratch.data("out.log"));
    EXPECT_NE(log.find(table + ": update failed: " + c.message), std::string::npos) << log;
    EXPECT_NE(log.find("; the row " + row + " was refused\r\n"), std::string::npos) << row << "\n" << log;
    EXPECT_EQ(log.find("missing structures"), std::string::npos) << log;
    EXPECT_NE(log.find("The following list of tables were not updated:\r\n" + table + ": update failed;"),
              std::string::npos)
        << log;
  }
}

// Several rows the target refuses: the first by key is named, and the
// account says that rows after it were refused too, so that mending the one
// named is not taken for mending the table. A single refused row is still
// named alone (above).
TEST(RunFault, SeveralRefusedRowsAreToldAsMoreThanTheOneNamed) {
  const struct {
    const char* version;
    const char* set;  // a value the target refuses
    bool logKept;
  } cases[] = {{"6", "prov = 'ABCDEFGHIJKLMNOPQRS'", true}, {"3", "adm = 'ABCDEF'", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("version ") + c.version);
    BatchScratch scratch;
    const auto source = scratch.generated("source.mdb", c.version, 20, 3);
    const auto ids = sqliteRows(source, "select ntc_id from notice order by ntc_id");
    ASSERT_GT(ids.size(), 10u);
    const std::string refused[] = {ids[5], ids[ids.size() - 2]};
    for (const auto& id : refused)
      sqliteExec(source, "PRAGMA ignore_check_constraints=1; update notice set " + std::string(c.set) +
                             " where ntc_id = " + id);

    const auto result = scratch.convert(source, scratch.data("out.mdb"));

    EXPECT_EQ(result.status, 1) << result.errors;
    const std::string told = "; the row ntc_id=" + refused[0] +
                             " was refused; other rows after it (by key) were refused too, mend them alike";
    const std::string account = c.logKept ? TempEnv::readFile(scratch.data("out.log")) : result.errors;
    EXPECT_NE(account.find(told), std::string::npos) << account;
  }
}

// A table the target lacks is a missing structure, and the log says so.
TEST(RunFault, ATableTheTargetLacksIsAMissingStructure) {
  BatchScratch scratch;
  const auto reference = scratch.ownReference();
  sqliteExec(reference / "ap4_v7.mdb", "drop table attch");
  const auto target = scratch.data("out.mdb");

  const auto result = scratch.convert(scratch.sampleV6(), target);

  EXPECT_EQ(result.status, 1) << result.errors;
  const std::string log = TempEnv::readFile(scratch.data("out.log"));
  EXPECT_NE(log.find("The following list of tables were not updated due to missing structures:\r\nattch: not "
                     "copied (the target lacks the table or its columns);"),
            std::string::npos)
      << log;
}

}  // namespace
}  // namespace kx::test
