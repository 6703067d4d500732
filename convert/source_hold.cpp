#include "convert/source_hold.h"

#include <sqlite3.h>

#include "platform/sql/engine_files.h"

namespace kx {

namespace {

// Runs a statement to its end; its first value in `value` when asked.
bool run(sqlite3* db, const char* sql, std::string& why, std::string* value = nullptr) {
  sqlite3_stmt* st = nullptr;
  int rc = sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
  if (rc == SQLITE_OK) {
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
      const auto* text = sqlite3_column_text(st, 0);
      if (value && value->empty() && text) *value = reinterpret_cast<const char*>(text);
    }
  }
  if (rc != SQLITE_DONE) why = sqlite3_errmsg(db);
  sqlite3_finalize(st);
  return rc == SQLITE_DONE;
}

sqlite3* open(const std::filesystem::path& path, int flags, int waitMs, std::string& why) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, flags, nullptr) == SQLITE_OK) {
    sqlite3_busy_timeout(db, waitMs);
    return db;
  }
  why = db ? sqlite3_errmsg(db) : "it cannot be opened";
  sqlite3_close(db);
  return nullptr;
}

}  // namespace

std::unique_ptr<SourceHold> SourceHold::take(const std::filesystem::path& path, int waitMs,
                                             std::string& why) {
  // A file beside the source the engine's file layer refused is the cause,
  // in the layer's words.
  const sql::RefusalsOfEngineCalls refusals;
  const auto refused = [&] {
    why = refusals.words(why);
    return nullptr;
  };
  sqlite3* db = open(path, SQLITE_OPEN_READONLY, waitMs, why);
  if (!db) return refused();
  std::string mode;
  if (!run(db, "PRAGMA journal_mode", why, &mode)) {
    sqlite3_close(db);
    return refused();
  }
  bool held = false;
  if (mode == "wal") {
    // The write lock needs a connection that may write; it writes nothing,
    // and leaves the log as it is when it closes.
    sqlite3_close(db);
    db = open(path, SQLITE_OPEN_READWRITE, waitMs, why);
    if (!db) return refused();
    sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    held = run(db, "BEGIN IMMEDIATE", why);
  } else {
    held = run(db, "BEGIN", why);
  }
  // Reading makes the transaction take its lock.
  held = held && run(db, "SELECT count(*) FROM sqlite_schema", why);
  if (!held) {
    sqlite3_close(db);
    return refused();
  }
  return std::unique_ptr<SourceHold>(new SourceHold(db));
}

SourceHold::~SourceHold() {
  std::string ignored;
  run(m_db, "ROLLBACK", ignored);
  sqlite3_close(m_db);
}

}  // namespace kx
