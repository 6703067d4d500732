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
#include <system_error>
#include <vector>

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

// A writer of `database`, in write-ahead-log mode from then on, whose
// process ends once it committed `sql` into the log, before the log went
// into the database: the log, which holds the commit, and its shared
// memory stay beside it. Whether they were left.
inline bool commitIntoLogAndEnd(const std::filesystem::path& database, const std::string& sql) {
  sqliteExec(database, "pragma journal_mode = wal");
  const pid_t writer = ::fork();
  if (writer == 0) {
    sqlite3* db = nullptr;
    if (sqlite3_open(database.c_str(), &db) != SQLITE_OK) ::_exit(1);
    const std::string committed = "pragma wal_autocheckpoint = 0; " + sql;
    ::_exit(sqlite3_exec(db, committed.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK ? 0 : 1);
  }
  int status = 0;
  std::error_code ec;
  return writer > 0 && ::waitpid(writer, &status, 0) == writer && WIFEXITED(status) &&
         WEXITSTATUS(status) == 0 && std::filesystem::file_size(database.string() + "-wal", ec) > 0 &&
         std::filesystem::exists(database.string() + "-shm");
}

// The files the way on of a refusal of a file beside a database says to
// move with it: every path in `folder` that its words "..., move <the
// files> together into a folder only you may write" name, in their order.
inline std::vector<std::filesystem::path> filesToMove(const std::string& words,
                                                      const std::filesystem::path& folder) {
  const auto from = words.find(", move ");
  const auto to = words.find(" together into a folder only you may write");
  std::vector<std::filesystem::path> named;
  if (from == std::string::npos || to == std::string::npos || to < from) return named;
  const std::string list = words.substr(from, to - from);
  const std::string lead = folder.string() + "/";
  for (auto at = list.find(lead); at != std::string::npos; at = list.find(lead, at + 1)) {
    // The name ends at the first blank or comma after the folder, whose
    // own path may hold either.
    const auto end = list.find_first_of(" ,", at + lead.size());
    named.emplace_back(list.substr(at, end == std::string::npos ? std::string::npos : end - at));
  }
  return named;
}

}  // namespace kx::test
