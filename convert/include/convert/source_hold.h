#pragma once
// The source database held still while a run reads it: a transaction of a
// connection of its own, kept open from before the key lists to after the
// last table, so that no other program's change lands half-way through the
// run. The run's own connections read beside it; nothing is written.

#include <filesystem>
#include <memory>
#include <string>

struct sqlite3;

namespace kx {

class SourceHold final {
 public:
  // Holds the SQLite database at `path`. In the rollback journal's modes a
  // read transaction does it: its shared lock keeps every writer from
  // committing. In write-ahead log mode, where readers do not stop writers,
  // the hold takes the database's write lock instead (writing nothing). The
  // hold waits at most `waitMs` for a writer that holds the database when it
  // begins. Nothing, with the reason in `why`, when the database cannot be
  // held.
  static std::unique_ptr<SourceHold> take(const std::filesystem::path& path, int waitMs, std::string& why);
  ~SourceHold();
  SourceHold(const SourceHold&) = delete;
  SourceHold& operator=(const SourceHold&) = delete;

 private:
  explicit SourceHold(sqlite3* db) : m_db(db) {}
  sqlite3* m_db;
};

}  // namespace kx
