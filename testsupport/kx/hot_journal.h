#pragma once
// A journal a writer left when its process died in the middle of a
// transaction: a rollback journal, which played into a database writes the
// pages of the database it was made for, as they were before that
// transaction, into it; or a write-ahead log, which adds the transaction's.

#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "kx/sqlite_file.h"

namespace kx::test {

// Makes the database `made` with the table mine (x text) of two rows `rows`,
// and its journal of the update to 'changed' of both rows: a rollback
// journal of the update no process ended, or the write-ahead log of it
// that no process checked into the database. The journal's path, empty when
// none could be left.
inline std::filesystem::path leaveHotJournal(const std::filesystem::path& made, const std::string& rows,
                                             bool writeAhead = false) {
  for (const std::string suffix : {"", "-journal", "-wal", "-shm"})
    std::filesystem::remove(made.string() + suffix);
  sqliteExec(made, "create table mine (x text); insert into mine values ('" + rows + "'), ('" + rows + "');");
  const pid_t writer = ::fork();
  if (writer == 0) {
    sqlite3* db = nullptr;
    if (sqlite3_open(made.c_str(), &db) != SQLITE_OK) ::_exit(1);
    const std::string sql = writeAhead ? "pragma journal_mode = wal; update mine set x = 'changed';"
                                       : "pragma synchronous = off; begin; update mine set x = 'changed';";
    ::_exit(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK ? 0 : 1);
  }
  int status = 0;
  const std::filesystem::path journal = made.string() + (writeAhead ? "-wal" : "-journal");
  const bool left = writer > 0 && ::waitpid(writer, &status, 0) == writer && WIFEXITED(status) &&
                    WEXITSTATUS(status) == 0 && std::filesystem::exists(journal);
  return left ? journal : std::filesystem::path();
}

// A writer of `database` whose process dies in the middle of the
// transaction `sql`, after it wrote its pages into the file: the database's
// rollback journal, which takes the file back to what it was. Its path,
// empty when none could be left.
inline std::filesystem::path crashWhileWriting(const std::filesystem::path& database,
                                               const std::string& sql) {
  const pid_t writer = ::fork();
  if (writer == 0) {
    sqlite3* db = nullptr;
    if (sqlite3_open(database.c_str(), &db) != SQLITE_OK) ::_exit(1);
    const std::string begun = "begin; " + sql;
    ::_exit(sqlite3_exec(db, begun.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK &&
                    sqlite3_db_cacheflush(db) == SQLITE_OK
                ? 0
                : 1);
  }
  int status = 0;
  const std::filesystem::path journal = database.string() + "-journal";
  const bool left = writer > 0 && ::waitpid(writer, &status, 0) == writer && WIFEXITED(status) &&
                    WEXITSTATUS(status) == 0 && std::filesystem::exists(journal);
  return left ? journal : std::filesystem::path();
}

}  // namespace kx::test
