/*
 * Gives tests a SQLite connection that runs Jet statements. The constructor opens the file, loads
 * the Jet extension and fills m_ctx with callbacks that map file names and data sources into one
 * folder and answer column and view questions from this database. run() hands the Jet text and
 * m_ctx to translate(), attaches the files the translation lists, then runs its statements through
 * step() inside one BEGIN/COMMIT, rolling back at the first failure. exec, query and scalar run
 * native SQL for fixtures and checks, and report errors as test failures instead of results.
 */
#include "jet_database.h"

#include <gtest/gtest.h>

#include "jet/lexer.h"

namespace kx::jet::test {

JetDatabase::JetDatabase(const std::filesystem::path& file, const std::filesystem::path& folder,
                         Dialect dialect) {
  const int rc = sqlite3_open_v2(file.c_str(), &m_db,
                                 SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI, nullptr);
  if (rc != SQLITE_OK) throw std::runtime_error("cannot open " + file.string());
  // Extension loading is off by default; this turns it on for the C call below and must come
  // before it.
  sqlite3_db_config(m_db, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 1, nullptr);
  char* err = nullptr;
  if (sqlite3_load_extension(m_db, KX_JET_EXTENSION, nullptr, &err) != SQLITE_OK) {
    std::string text = err ? err : "?";
    sqlite3_free(err);
    throw std::runtime_error("cannot load the Jet extension: " + text);
  }
  m_ctx.dialect = dialect;
  // Keeps the part after the last '/' or '\\' and lowercases it, so 'c:\\krv\\SRC_V6.mdb' gives
  // folder/src_v6.mdb. With no separator, npos + 1 wraps to 0 and the whole path is kept.
  m_ctx.resolvePath = [folder](const std::string& path) {
    const std::string name = lower(path.substr(path.find_last_of("\\/") + 1));
    return (folder / name).string();
  };
  // Takes the lowercased text after 'dsn=' up to the next ';' (or the end) and adds '.db'. For
  // 'DSN=KRV-UPD-TO;UID=Admin', at is 0 and end is 14, giving folder/krv-upd-to.db. Text without
  // dsn= fails translation.
  m_ctx.resolveDataSource = [folder](const std::string& connect) {
    const std::string lowered = lower(connect);
    const size_t at = lowered.find("dsn=");
    if (at == std::string::npos) throw TranslateError("no data source in " + maskPasswords(connect));
    const size_t end = lowered.find(';', at);
    return (folder / (lowered.substr(at + 4, end - at - 4) + ".db")).string();
  };
  // Columns come in declared order (cid) as name and declared type; an unknown table yields an
  // empty list.
  m_ctx.columnsOf = [this](const std::string& schema, const std::string& table) {
    std::vector<Context::TableColumn> out;
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(m_db, "select name, type from pragma_table_info(?1, ?2) order by cid", -1, &st,
                       nullptr);
    sqlite3_bind_text(st, 1, table.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 2, schema.c_str(), -1, SQLITE_TRANSIENT);
    while (sqlite3_step(st) == SQLITE_ROW)
      out.push_back({reinterpret_cast<const char*>(sqlite3_column_text(st, 0)),
                     reinterpret_cast<const char*>(sqlite3_column_text(st, 1))});
    sqlite3_finalize(st);
    return out;
  };
  m_ctx.isView = [this](const std::string& name) {
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(m_db,
                       "select 1 from sqlite_master where type='view' and name=?1 collate nocase union all "
                       "select 1 from sqlite_temp_master where type='view' and name=?1 collate nocase",
                       -1, &st, nullptr);
    sqlite3_bind_text(st, 1, name.c_str(), -1, SQLITE_TRANSIENT);
    const bool found = sqlite3_step(st) == SQLITE_ROW;
    sqlite3_finalize(st);
    return found;
  };
}

JetDatabase::~JetDatabase() { sqlite3_close_v2(m_db); }

// Only the first statement in sql is prepared. Rows are cleared only after a successful prepare,
// so result.rows holds the rows of the last statement run; NULL is read as '<null>'.
bool JetDatabase::step(const std::string& sql, RunResult& result, bool keepRows) {
  sqlite3_stmt* st = nullptr;
  int rc = sqlite3_prepare_v2(m_db, sql.c_str(), -1, &st, nullptr);
  if (rc == SQLITE_OK) {
    result.rows.clear();
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
      if (!keepRows) continue;
      std::vector<std::string> row;
      for (int i = 0; i < sqlite3_column_count(st); ++i) {
        const unsigned char* t = sqlite3_column_text(st, i);
        row.push_back(t ? reinterpret_cast<const char*>(t) : "<null>");
      }
      result.rows.push_back(std::move(row));
    }
  }
  if (rc == SQLITE_DONE || rc == SQLITE_OK) {
    sqlite3_finalize(st);
    return true;
  }
  result.ok = false;
  // The driver reports SQLite's failures as HY000 with the primary code.
  result.error = mapSqliteError("HY000", sqlite3_errcode(m_db) & 0xff, sqlite3_errmsg(m_db));
  sqlite3_finalize(st);
  return false;
}

RunResult JetDatabase::run(const std::string& jetSql) {
  RunResult result;
  Translation t;
  try {
    t = translate(jetSql, m_ctx);
  } catch (const TranslateError& e) {
    result.ok = false;
    result.error = {"HY000", 0, e.what()};
    return result;
  }
  // Attaching comes before BEGIN, since SQLite refuses ATTACH inside a transaction. The alias is
  // spliced into the text because an alias cannot be bound. A failed attach drops this file's
  // entry from m_ctx.attached (keyed with 'rw:' when writable) and returns before any statement
  // runs.
  for (const Attachment& a : t.attach) {
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(m_db, ("ATTACH ?1 AS " + a.alias).c_str(), -1, &st, nullptr);
    const std::string uri = attachUri(a);
    sqlite3_bind_text(st, 1, uri.c_str(), -1, SQLITE_TRANSIENT);
    const int rc = sqlite3_step(st);
    sqlite3_finalize(st);
    if (rc != SQLITE_DONE) {
      m_ctx.attached.erase(a.writable ? "rw:" + a.file : a.file);
      result.ok = false;
      result.error = mapSqliteError("HY000", sqlite3_errcode(m_db), sqlite3_errmsg(m_db));
      return result;
    }
  }
  // One transaction for all statements, so a later failure also undoes the earlier ones. Failures
  // of BEGIN, ROLLBACK or COMMIT fail the test through exec() and are not put into the result.
  exec("BEGIN");
  for (const std::string& sql : t.statements) {
    if (!step(sql, result, true)) {
      exec("ROLLBACK");
      return result;
    }
  }
  exec("COMMIT");
  return result;
}

void JetDatabase::exec(const std::string& sql) {
  char* err = nullptr;
  if (sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
    ADD_FAILURE() << sql << ": " << (err ? err : "?");
    sqlite3_free(err);
  }
}

std::vector<std::vector<std::string>> JetDatabase::query(const std::string& sql) {
  RunResult r;
  if (!step(sql, r, true)) ADD_FAILURE() << sql << ": " << r.error.message;
  return r.rows;
}

std::string JetDatabase::scalar(const std::string& sql) {
  auto rows = query(sql);
  return rows.empty() || rows[0].empty() ? "<none>" : rows[0][0];
}

// Uses its own connection, closed before returning, so the file is complete when another
// connection opens it.
void makeDatabase(const std::filesystem::path& file, const std::string& sql) {
  sqlite3* db = nullptr;
  sqlite3_open(file.c_str(), &db);
  char* err = nullptr;
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
    ADD_FAILURE() << file << ": " << (err ? err : "?");
    sqlite3_free(err);
  }
  sqlite3_close(db);
}

}  // namespace kx::jet::test
