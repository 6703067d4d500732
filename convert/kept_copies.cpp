/*
 * Keeps, inside a container database, the list of copies a run kept beside its target, each named
 * by file name, device and inode, and reads such lists back or drops them. keptCopyOf identifies
 * one copy. listKeptCopies gathers the copies the replaced target lists that still lie on disk,
 * adds the new one and writes them into the container's table. keptCopiesListedIn reads a list
 * straight from a file. The two dropKeptCopies remove the table, one inside a connection's work
 * and one through the file alone. Engine messages are returned through the refusals' words.
 */
#include "convert/kept_copies.h"

#include <sqlite3.h>

#include <QString>
#include <QUrl>
#include <algorithm>

#include "convert/unfinished_target.h"
#include "platform/sql/engine_files.h"

namespace kx {

namespace fs = std::filesystem;

namespace {

// A file URI, so that a path with characters special to URIs still opens as the file it names
// under SQLITE_OPEN_URI.
QByteArray uriOf(const fs::path& file) {
  return QUrl::fromLocalFile(QString::fromStdString(file.string())).toEncoded();
}

// A listed copy matches only when both its name and its device and inode match, so another file
// now at that name is not the copy.
bool sameCopy(const KeptCopy& copy, const std::string& name, const struct stat& info) {
  return copy.name == name && copy.device == static_cast<std::uint64_t>(info.st_dev) &&
         copy.inode == static_cast<std::uint64_t>(info.st_ino);
}

}  // namespace

std::optional<KeptCopy> keptCopyOf(const fs::path& name, const fs::path& holder) {
  struct stat info {};
  // lstat, so a link at the holder's path gives no copy; only a regular file is identified, and
  // only its last path component is kept as the name.
  if (name.empty() || ::lstat(holder.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  return KeptCopy{name.filename().string(), static_cast<std::uint64_t>(info.st_dev),
                  static_cast<std::uint64_t>(info.st_ino)};
}

std::vector<KeptCopy> keptCopiesListedIn(const fs::path& file) {
  const sql::RefusalsOfEngineCalls refusals;  // a list not read is none
  std::vector<KeptCopy> copies;
  sqlite3* db = nullptr;
  // With immutable=1 the file is read as it lies, taking no locks and playing back no journal; a
  // file that cannot be opened or has no such table lists nothing.
  const QByteArray uri = uriOf(file) + "?immutable=1";
  if (sqlite3_open_v2(uri.constData(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr) == SQLITE_OK) {
    sqlite3_stmt* st = nullptr;
    const std::string query = std::string("select name, device, inode from ") + kKeptCopiesTable;
    if (sqlite3_prepare_v2(db, query.c_str(), -1, &st, nullptr) == SQLITE_OK)
      while (sqlite3_step(st) == SQLITE_ROW) {
        const auto* name = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
        // A row with a null name or a device or inode that is not an integer is skipped, not taken
        // as a failed read.
        if (name == nullptr || sqlite3_column_type(st, 1) != SQLITE_INTEGER ||
            sqlite3_column_type(st, 2) != SQLITE_INTEGER)
          continue;
        copies.push_back({name, static_cast<std::uint64_t>(sqlite3_column_int64(st, 1)),
                          static_cast<std::uint64_t>(sqlite3_column_int64(st, 2))});
      }
    sqlite3_finalize(st);
  }
  sqlite3_close(db);
  return copies;
}

bool isListed(const std::vector<KeptCopy>& copies, const std::string& name, const struct stat& info) {
  return std::any_of(copies.begin(), copies.end(),
                     [&](const KeptCopy& copy) { return sameCopy(copy, name, info); });
}

std::string listKeptCopies(const fs::path& container, const fs::path& target,
                           const std::optional<KeptCopy>& kept) {
  // Those the replaced target lists that are still the files it named: a
  // run killed before its first table, then this one replacing what it left.
  std::vector<KeptCopy> copies;
  // Listed names are relative to the target's folder; a target given as a bare name lies in the
  // current folder.
  const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
  for (const auto& copy : keptCopiesListedIn(target)) {
    struct stat info {};
    // A listed copy is kept only when a regular file with the same name, device and inode is still
    // there, and only once.
    if (::lstat((folder / copy.name).c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
        sameCopy(copy, copy.name, info) && !isListed(copies, copy.name, info))
      copies.push_back(copy);
  }
  if (kept) copies.push_back(*kept);
  // With nothing to list, the container is left as it is, with no table made.
  if (copies.empty()) return {};

  const sql::RefusalsOfEngineCalls refusals;
  sqlite3* db = nullptr;
  std::string why;
  const QByteArray uri = uriOf(container);
  if (sqlite3_open_v2(uri.constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_URI, nullptr) != SQLITE_OK) {
    why = db ? sqlite3_errmsg(db) : "it cannot be opened";
  } else {
    // A file no one else knows of: it needs no journal.
    const std::string table = kKeptCopiesTable;
    // Dropping before creating replaces any list the container already held with exactly these
    // copies.
    const std::string make = "pragma journal_mode = off; drop table if exists " + table + "; create table " +
                             table + " (name TEXT, device INTEGER, inode INTEGER)";
    sqlite3_stmt* st = nullptr;
    if (sqlite3_exec(db, make.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK ||
        sqlite3_prepare_v2(db, ("insert into " + table + " values (?, ?, ?)").c_str(), -1, &st, nullptr) !=
            SQLITE_OK) {
      why = sqlite3_errmsg(db);
    } else {
      for (const auto& copy : copies) {
        // Reset lets the one prepared insert serve every copy in turn; the first failing bind or
        // step stops the writing with its message.
        sqlite3_reset(st);
        if (sqlite3_bind_text(st, 1, copy.name.c_str(), -1, SQLITE_TRANSIENT) != SQLITE_OK ||
            sqlite3_bind_int64(st, 2, static_cast<sqlite3_int64>(copy.device)) != SQLITE_OK ||
            sqlite3_bind_int64(st, 3, static_cast<sqlite3_int64>(copy.inode)) != SQLITE_OK ||
            sqlite3_step(st) != SQLITE_DONE) {
          why = sqlite3_errmsg(db);
          break;
        }
      }
    }
    sqlite3_finalize(st);
  }
  // A failure to close is reported only when nothing failed before it.
  if (sqlite3_close(db) != SQLITE_OK && why.empty()) why = sqlite3_errmsg(db);
  return why.empty() ? why : refusals.words(why);
}

bool dropKeptCopies(sql::Connection& target, std::string& error) {
  // A target without the table succeeds without running any statement.
  return !target.tableExists(kKeptCopiesTable) ||
         runOnTarget(target, std::string("drop table ") + kKeptCopiesTable, {}, error);
}

std::string dropKeptCopies(const fs::path& target) {
  const sql::RefusalsOfEngineCalls refusals;
  sqlite3* db = nullptr;
  std::string why;
  const QByteArray uri = uriOf(target);
  if (sqlite3_open_v2(uri.constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_URI, nullptr) != SQLITE_OK) {
    why = db ? sqlite3_errmsg(db) : "it cannot be opened";
  } else {
    // Waits up to ten seconds for a lock another connection holds before failing.
    sqlite3_busy_timeout(db, 10000);
    sqlite3_stmt* st = nullptr;
    // Stays -1 when the count cannot be read, which is reported as an error; 0 means there is no
    // table to drop.
    int listed = -1;
    if (sqlite3_prepare_v2(db, "select count(*) from sqlite_master where type = 'table' and name = ?", -1,
                           &st, nullptr) == SQLITE_OK &&
        sqlite3_bind_text(st, 1, kKeptCopiesTable, -1, SQLITE_STATIC) == SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW)
      listed = sqlite3_column_int(st, 0);
    sqlite3_finalize(st);
    const std::string drop = std::string("drop table ") + kKeptCopiesTable;
    if (listed < 0 || (listed > 0 && sqlite3_exec(db, drop.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK))
      why = sqlite3_errmsg(db);
  }
  if (sqlite3_close(db) != SQLITE_OK && why.empty()) why = sqlite3_errmsg(db);
  return why.empty() ? why : refusals.words(why);
}

}  // namespace kx
