/*
 * Measures a baseline for the conversion: how long SQLite takes to copy the same rows from a
 * source database into a container with plain insert-select statements. The container is opened
 * read-write and the source attached read-only as schema src. Each eligible table is copied inside
 * one transaction and timed on its own, and the commit is timed apart. Table and column names are
 * matched case-insensitively, and only columns present on both sides are copied. The result keeps
 * per-table rows and seconds beside the whole time, which starts before the attach.
 */
#include "bench/platform_limit.h"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <set>
#include <stdexcept>

#include "kx/text.h"
#include "layout/reference_data.h"

namespace kx::bench {

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

using kx::text::lower;

// Makes an SQL identifier by wrapping the name in double quotes and doubling each quote inside it:
// a"b becomes "a""b".
std::string quoted(const std::string& name) {
  std::string out = "\"";
  for (char c : name) {
    out += c;
    if (c == '"') out += '"';
  }
  return out + "\"";
}

// Owns one SQLite connection for its lifetime; copying is deleted so no two objects close the same
// handle.
class Database final {
 public:
  explicit Database(const fs::path& path) {
    if (sqlite3_open_v2(path.c_str(), &m_db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
      // sqlite3_open_v2 can hand back a handle even when it fails, so the message is read from it
      // and the handle closed before throwing; a null handle means SQLite had no memory for one.
      const std::string error = m_db ? sqlite3_errmsg(m_db) : "out of memory";
      sqlite3_close(m_db);
      throw std::runtime_error("cannot open " + path.string() + ": " + error);
    }
  }
  ~Database() { sqlite3_close(m_db); }
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  void exec(const std::string& sql) {
    char* error = nullptr;
    if (sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
      // sqlite3_exec's own message is preferred and must be released with sqlite3_free; the
      // connection's last error is the fallback.
      const std::string text = error ? error : sqlite3_errmsg(m_db);
      sqlite3_free(error);
      throw std::runtime_error(text + " in: " + sql);
    }
  }

  // The file is bound, never spliced into the statement.
  void attachReadOnly(const fs::path& file, const std::string& schema) {
    sqlite3_stmt* st = prepare("attach database ? as " + schema);
    const std::string uri = "file:" + file.string() + "?mode=ro";
    // SQLITE_TRANSIENT makes SQLite take its own copy of the text, so the binding does not depend
    // on uri staying alive.
    sqlite3_bind_text(st, 1, uri.c_str(), -1, SQLITE_TRANSIENT);
    const int rc = sqlite3_step(st);
    sqlite3_finalize(st);
    // ATTACH returns no rows, so any result other than SQLITE_DONE is a failure.
    if (rc != SQLITE_DONE)
      throw std::runtime_error("cannot attach " + file.string() + ": " + sqlite3_errmsg(m_db));
  }

  std::vector<std::string> column(const std::string& sql) {
    sqlite3_stmt* st = prepare(sql);
    std::vector<std::string> values;
    while (sqlite3_step(st) == SQLITE_ROW) {
      const unsigned char* text = sqlite3_column_text(st, 0);
      // A NULL value becomes an empty string so the vector keeps one entry per row.
      values.emplace_back(text ? reinterpret_cast<const char*>(text) : "");
    }
    sqlite3_finalize(st);
    return values;
  }

  // Rows changed by the latest INSERT, UPDATE or DELETE on this connection; it is read right after
  // each copy.
  std::int64_t changes() const { return sqlite3_changes64(m_db); }

 private:
  sqlite3_stmt* prepare(const std::string& sql) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(m_db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK)
      throw std::runtime_error(std::string(sqlite3_errmsg(m_db)) + " in: " + sql);
    return st;
  }

  sqlite3* m_db = nullptr;
};

std::vector<std::string> tablesOf(Database& db, const std::string& schema) {
  // Internal sqlite_ tables are left out, and ordering by rowid follows the schema table's own row
  // order, so the list is stable between runs.
  return db.column("select name from " + schema +
                   ".sqlite_master where type = 'table' and name not like 'sqlite_%' order by rowid");
}

std::vector<std::string> columnsOf(Database& db, const std::string& schema, const std::string& table) {
  return db.column("select name from pragma_table_info(" + quoted(table) + ", " + quoted(schema) + ")");
}

double since(Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); }

}  // namespace

std::int64_t LimitResult::rows() const {
  std::int64_t sum = 0;
  for (const LimitTable& t : tables) sum += t.rows;
  return sum;
}

const LimitTable* LimitResult::table(const std::string& name) const {
  for (const LimitTable& t : tables)
    if (t.name == name) return &t;
  return nullptr;
}

bool isBookkeepingTable(const std::string& name) {
  static const std::set<std::string> kBookkeeping = {"krv_ooak", "upd_hist", "ntc_upd",
                                                     "grp_upd",  "ntc_del",  "grp_del"};
  // Names are lower-cased before the lookup, so UPD_HIST and upd_hist are both skipped, and any
  // table that holds built-in reference rows counts as bookkeeping too.
  if (kBookkeeping.count(lower(name))) return true;
  for (const auto& rows : layout::builtInReferenceRows())
    if (rows.table == lower(name)) return true;
  return false;
}

LimitResult measurePlatformLimit(const fs::path& source, const fs::path& container,
                                 const std::vector<std::string>& tables) {
  // An empty table list means every eligible table; otherwise only the named ones, compared in
  // lower case.
  std::set<std::string> wanted;
  for (const std::string& name : tables) wanted.insert(lower(name));
  LimitResult result;
  Database db(container);
  // The overall clock starts before the attach, so result.seconds includes attaching, listing
  // tables and committing, not only the copies.
  const auto start = Clock::now();
  db.attachReadOnly(source, "src");

  std::set<std::string> sourceTables;
  for (const std::string& name : tablesOf(db, "src")) sourceTables.insert(lower(name));

  // All copies share one transaction, and the commit that ends it is timed separately from the
  // per-table figures.
  db.exec("begin");
  for (const std::string& table : tablesOf(db, "main")) {
    if (isBookkeepingTable(table) || !sourceTables.count(lower(table))) continue;
    if (!wanted.empty() && !wanted.count(lower(table))) continue;
    std::set<std::string> sourceColumns;
    for (const std::string& c : columnsOf(db, "src", table)) sourceColumns.insert(lower(c));
    std::string list;
    for (const std::string& c : columnsOf(db, "main", table)) {
      if (!sourceColumns.count(lower(c))) continue;
      list += (list.empty() ? "" : ", ") + quoted(c);
    }
    // A table with no column in common is skipped and leaves no entry in the result.
    if (list.empty()) continue;
    const auto began = Clock::now();
    db.exec("insert into main." + quoted(table) + " (" + list + ") select " + list + " from src." +
            quoted(table));
    // Example: 5000 rows inserted in 0.25 s are stored as {table, 5000, 0.25}, with the name
    // spelled as the container spells it.
    result.tables.push_back({table, db.changes(), since(began)});
  }
  const auto committing = Clock::now();
  db.exec("commit");
  result.commitSeconds = since(committing);
  result.seconds = since(start);
  return result;
}

}  // namespace kx::bench
