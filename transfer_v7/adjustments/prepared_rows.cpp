#include "prepared_rows.h"

#include <signal.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>
#include <system_error>
#include <vector>

#include "adjusted_forms.h"
#include "platform/sql/odbc.h"
#include "platform/sql/scratch_folder.h"

namespace kx::adjust {

namespace {

bool run(sqlite3* db, const std::string& sql) {
  return sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
}

// Whether the last failure may have left the file half written. The file
// keeps no journal, so a write that failed part-way (a full scratch disk, a
// failed write, a stop) cannot be undone: every part in it is then suspect.
// A statement refused as written (an absent table or column) wrote nothing.
bool leftHalfWritten(sqlite3* db) {
  const int code = sqlite3_errcode(db);
  return code != SQLITE_OK && code != SQLITE_ERROR;
}

// The first column of the first row as a whole number; -1 when there is none.
sqlite3_int64 integer(sqlite3* db, const std::string& sql) {
  sqlite3_stmt* st = nullptr;
  sqlite3_int64 value = -1;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW &&
      sqlite3_column_type(st, 0) != SQLITE_NULL)
    value = sqlite3_column_int64(st, 0);
  sqlite3_finalize(st);
  return value;
}

std::vector<std::string> columnsOf(sqlite3* db, const std::string& table) {
  std::vector<std::string> names;
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(
          db, ("SELECT lower(name) FROM pragma_table_info('" + table + "', 'src') ORDER BY cid").c_str(), -1,
          &st, nullptr) == SQLITE_OK) {
    while (sqlite3_step(st) == SQLITE_ROW)
      names.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
  }
  sqlite3_finalize(st);
  return names;
}

}  // namespace

PreparedRows::~PreparedRows() { discard(); }

namespace {

// The folders runs that were killed left behind: named after a process that
// no longer runs, made by this user, and no link.
void removeLeftovers(const std::filesystem::path& temp) {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(temp, ec)) {
    const std::string name = entry.path().filename().string();
    static constexpr std::string_view kPrefix = "kestrin-rows-";
    if (name.rfind(kPrefix, 0) != 0) continue;
    const std::size_t dash = name.find('-', kPrefix.size());
    if (dash == std::string::npos) continue;
    const std::string digits = name.substr(kPrefix.size(), dash - kPrefix.size());
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos || digits.size() > 9)
      continue;
    struct stat info {};
    if (::lstat(entry.path().c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid())
      continue;
    const pid_t owner = static_cast<pid_t>(std::stol(digits));
    if (::kill(owner, 0) == 0 || errno != ESRCH) continue;
    std::filesystem::remove_all(entry.path(), ec);
  }
}

}  // namespace

void PreparedRows::start(const std::string& sourceFile) {
  discard();
  // Without a scratch folder nothing is worked out ahead: each copy works
  // its rows out itself.
  const std::filesystem::path temp = sql::scratchFolder();
  removeLeftovers(temp);
  // A folder of this process's own, which no one else can have prepared;
  // named after the process, so that the next run removes it should this
  // one be killed.
  std::string folder = (temp / ("kestrin-rows-" + std::to_string(::getpid()) + "-XXXXXX")).string();
  if (::mkdtemp(folder.data()) == nullptr) return;
  m_folder = folder;
  m_file = m_folder / "rows.db";
  m_worker = std::thread([this, sourceFile] { work(sourceFile); });
}

const std::set<std::string>& PreparedRows::parts() {
  if (m_worker.joinable()) m_worker.join();
  return m_parts;
}

void PreparedRows::discard() {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_db) sqlite3_interrupt(m_db);
  }
  if (m_worker.joinable()) m_worker.join();
  m_parts.clear();
  if (!m_folder.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(m_folder, ignored);
    m_folder.clear();
    m_file.clear();
  }
}

void PreparedRows::work(std::string sourceFile) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(m_file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_EXCLUSIVE,
                      nullptr) != SQLITE_OK) {
    sqlite3_close(db);
    return;
  }
  // The work shows nothing: no window's turns from here.
  sqlite3_progress_handler(db, 0, nullptr, nullptr);
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_db = db;
  }
  std::set<std::string> parts;
  sqlite3_stmt* attach = nullptr;
  const std::string uri = sql::readOnlyFileUri(sourceFile);
  bool attached = run(db, "PRAGMA journal_mode=OFF") && run(db, "PRAGMA synchronous=OFF") &&
                  sqlite3_prepare_v2(db, "ATTACH ? AS src", -1, &attach, nullptr) == SQLITE_OK &&
                  sqlite3_bind_text(attach, 1, uri.c_str(), -1, SQLITE_TRANSIENT) == SQLITE_OK &&
                  sqlite3_step(attach) == SQLITE_DONE;
  sqlite3_finalize(attach);
  if (attached) {
    bool halfWritten = false;
    const auto part = [&](const std::string& name, const std::string& create, const std::string& insert) {
      if (halfWritten) return;
      if (run(db, create) && run(db, insert))
        parts.insert(name);
      else
        halfWritten = leftHalfWritten(db);
    };
    part("dates", "CREATE TABLE dates (grp_id INTEGER PRIMARY KEY, q_rows, q_date, g_rows, g_date, j_rows)",
         "INSERT INTO dates " + forms::datesPerGroup("src"));

    // Every column of the source's fdg_ref, as stored.
    const std::vector<std::string> columns = columnsOf(db, "fdg_ref");
    std::string untyped;
    for (const std::string& column : columns) untyped += (untyped.empty() ? "\"" : ", \"") + column + "\"";
    if (!columns.empty())
      part("fdg_rows", "CREATE TABLE fdg_rows (" + untyped + ")",
           "INSERT INTO fdg_rows " + forms::keptDateRows("src", "src", columns));

    // The number after a whole number below 2^53 is the number plus one,
    // as the adjustment's sum gives it.
    if (!halfWritten && integer(db,
                                "SELECT count(*) FROM src.gpub WHERE typeof(seq_no) <> 'integer' OR "
                                "abs(seq_no) > 9007199254740991") == 0)
      part("qolt_rows", "CREATE TABLE qolt_rows (s_row INTEGER PRIMARY KEY, n_pub, first, second)",
           "INSERT INTO qolt_rows " + forms::qoltRows("src", "(", " + 1)"));
    // Nothing of a half-written file is read: each copy works its rows out
    // itself. The file goes at once, so that the room it took in the scratch
    // folder is free again for the target's own sorts and temporary tables.
    if (halfWritten) parts.clear();
  }
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_db = nullptr;
  }
  sqlite3_close(db);
  if (parts.empty()) {
    std::error_code ignored;
    std::filesystem::remove(m_file, ignored);
  }
  m_parts = std::move(parts);
}

}  // namespace kx::adjust
