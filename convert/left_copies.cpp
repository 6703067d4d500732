#include "convert/left_copies.h"

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QString>
#include <QUrl>
#include <algorithm>
#include <cerrno>
#include <fstream>

#include "convert/kept_copies.h"
#include "convert/target_files.h"

namespace kx {

namespace fs = std::filesystem;

namespace {

// Tables a run fills before its first table, or takes from the container:
// the version table, the key and deletion lists, the list of the copies it
// kept and the reference lists. A row anywhere else (the history included)
// is the user's data.
constexpr const char* kFilledBeforeTheTables[] = {"krv_ooak", "ntc_upd",        "grp_upd",
                                                  "ntc_del",  "grp_del",        "ant_type",
                                                  "satsys",   kKeptCopiesTable, "sat_sys_provn"};

bool sameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Whether the file's bytes are those of a container or their beginning: a
// copy of it that a run was writing, or had written but not yet placed.
bool isContainerOrItsBeginning(const fs::path& file, std::uintmax_t size,
                               const std::vector<fs::path>& containers) {
  for (const auto& container : containers) {
    std::error_code ec;
    if (fs::file_size(container, ec) < size || ec) continue;
    std::ifstream a(file, std::ios::binary);
    std::ifstream b(container, std::ios::binary);
    if (!a || !b) continue;
    char left[1 << 16];
    char right[1 << 16];
    bool same = true;
    for (std::uintmax_t done = 0; same && done < size;) {
      const auto chunk = static_cast<std::streamsize>(std::min<std::uintmax_t>(sizeof left, size - done));
      same = a.read(left, chunk) && b.read(right, chunk) && std::equal(left, left + chunk, right);
      done += static_cast<std::uintmax_t>(chunk);
    }
    if (same) return true;
  }
  return false;
}

// The file opened as it lies on the disk: read-only, without taking locks or
// playing back a journal a run that died left beside it. Null, with why it
// cannot be opened.
sqlite3* openAsItLies(const fs::path& file, std::string& why) {
  const QByteArray uri =
      QUrl::fromLocalFile(QString::fromStdString(file.string())).toEncoded() + "?immutable=1";
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(uri.constData(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr) == SQLITE_OK)
    return db;
  why = db ? sqlite3_errmsg(db) : "it cannot be opened";
  sqlite3_close(db);
  return nullptr;
}

// Whether the file is a KRV database holding no row but in the tables a run
// fills before its first table: a container a killed run had put in place.
// A file that cannot be read so is not taken for one.
bool isEmptyContainer(const fs::path& file) {
  std::string unopened;
  sqlite3* db = openAsItLies(file, unopened);
  bool empty = false;
  if (db) {
    std::vector<std::string> tables;
    sqlite3_stmt* st = nullptr;
    const bool listed = sqlite3_prepare_v2(db, "select name from sqlite_master where type = 'table'", -1, &st,
                                           nullptr) == SQLITE_OK;
    int rc = SQLITE_ERROR;
    if (listed)
      while ((rc = sqlite3_step(st)) == SQLITE_ROW)
        tables.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    sqlite3_finalize(st);
    const auto isKrv = [](const std::string& name) {
      return QString::fromStdString(name).toLower() == "krv_ooak";
    };
    empty = rc == SQLITE_DONE && std::any_of(tables.begin(), tables.end(), isKrv);
    for (const auto& table : tables) {
      if (!empty) break;
      const std::string lowered = QString::fromStdString(table).toLower().toStdString();
      if (std::find(std::begin(kFilledBeforeTheTables), std::end(kFilledBeforeTheTables), lowered) !=
          std::end(kFilledBeforeTheTables))
        continue;
      std::string quoted = "\"";
      for (char c : table) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
      const std::string probe = "select exists (select 1 from " + quoted + "\")";
      st = nullptr;
      empty = sqlite3_prepare_v2(db, probe.c_str(), -1, &st, nullptr) == SQLITE_OK &&
              sqlite3_step(st) == SQLITE_ROW && sqlite3_column_int(st, 0) == 0;
      sqlite3_finalize(st);
    }
  }
  sqlite3_close(db);
  return empty;
}

// Why the file cannot be read whole as a database: it does not open as one,
// or the database's quick check (every page of every table and index) finds
// damage, as in a copy of a database a run was writing into that lost its
// journal. Nothing when it reads whole.
std::string whyNotWhole(const fs::path& file) {
  std::string why;
  sqlite3* db = openAsItLies(file, why);
  if (db) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, "pragma quick_check", -1, &st, nullptr) != SQLITE_OK ||
        sqlite3_step(st) != SQLITE_ROW) {
      why = sqlite3_errmsg(db);
    } else {
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
      std::string found = text ? text : "";
      if (found != "ok") {
        // The first damage found, without the name of the schema it is in.
        if (const auto line = found.find('\n'); found.rfind("***", 0) == 0 && line != std::string::npos)
          found.erase(0, line + 1);
        found = found.substr(0, found.find('\n'));
        why = std::string(sqlite3_errstr(SQLITE_CORRUPT)) + ": " + found;
      }
    }
    sqlite3_finalize(st);
  }
  sqlite3_close(db);
  return why;
}

// The oldest layout version a target may have: a run takes any KRV database
// of this version or a later one as its target, and keeps it when it
// replaces it.
constexpr sqlite3_int64 kOldestTargetVersion = 3;

// Why the file is no database a run could have replaced: it holds no version
// table of a version a target may have. Nothing when it holds one.
std::string whyNotATargetsData(const fs::path& file) {
  std::string why;
  sqlite3* db = openAsItLies(file, why);
  if (db) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, "select version_no, typeof(version_no) from krv_ooak", -1, &st, nullptr) !=
        SQLITE_OK) {
      why = std::string("it has no version table krv_ooak (") + sqlite3_errmsg(db) + ")";
    } else if (const int rc = sqlite3_step(st); rc == SQLITE_DONE) {
      why = "its version table krv_ooak holds no row";
    } else if (rc != SQLITE_ROW) {
      why = std::string("its version table krv_ooak cannot be read (") + sqlite3_errmsg(db) + ")";
    } else {
      const std::string type = reinterpret_cast<const char*>(sqlite3_column_text(st, 1));
      const sqlite3_int64 version = sqlite3_column_int64(st, 0);
      if (type != "integer" || version < kOldestTargetVersion) {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
        why = "its version table krv_ooak says version " + std::string(text ? text : "(none)") +
              ", and a target is of version " + std::to_string(kOldestTargetVersion) + " or later";
      }
    }
    sqlite3_finalize(st);
  }
  sqlite3_close(db);
  return why;
}

}  // namespace

LeftCopies tidyLeftCopies(const fs::path& target, const std::vector<fs::path>& containers) {
  LeftCopies left;
  const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
  const std::string targetName = target.filename().string();
  // The file at the target's name, and the one a link there points to: a
  // hidden name of either is no copy of anything.
  struct stat atName {};
  struct stat pointedAt {};
  const bool named = ::lstat(target.c_str(), &atName) == 0;
  const bool pointed = ::stat(target.c_str(), &pointedAt) == 0;
  std::error_code ec;
  std::vector<std::pair<fs::path, struct stat>> hidden;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    struct stat info {};
    if (isHiddenNameOf(it->path().filename().string(), targetName) &&
        ::lstat(it->path().c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::geteuid())
      hidden.emplace_back(it->path(), info);
  }
  std::sort(hidden.begin(), hidden.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  // The copies runs kept: listed by the container at the target's name, or
  // by one beside it that a run killed while it moved the target aside had
  // not yet put in its place.
  std::vector<KeptCopy> listed = keptCopiesListedIn(target);
  for (const auto& [path, info] : hidden) {
    const auto more = keptCopiesListedIn(path);
    listed.insert(listed.end(), more.begin(), more.end());
  }
  for (const auto& [path, info] : hidden) {
    const bool ofTheTarget = (named && sameFile(info, atName)) || (pointed && sameFile(info, pointedAt));
    const bool kept = !ofTheTarget && isListed(listed, path.filename().string(), info);
    const bool holdsNothing =
        ofTheTarget || info.st_size == 0 ||
        isContainerOrItsBeginning(path, static_cast<std::uintmax_t>(info.st_size), containers) ||
        isEmptyContainer(path);
    // A file no run listed stays whatever it holds: one that holds nothing
    // goes only when it has no name elsewhere.
    if (!kept && !ofTheTarget && (!holdsNothing || info.st_nlink > 1)) {
      if (auto what = whyNotATargetsData(path); !what.empty())
        left.strangers.emplace_back(path, std::move(what));
      else
        left.unlisted.push_back(path);
    } else if (!holdsNothing) {
      if (auto why = whyNotWhole(path); !why.empty())
        left.unreadable.emplace_back(path, std::move(why));
      else
        left.kept.push_back(path);
    } else if (::unlink(path.c_str()) == 0) {
      left.removed.push_back(path);
    } else {
      left.unremoved.emplace_back(path, std::error_code(errno, std::generic_category()).message());
    }
  }
  return left;
}

}  // namespace kx
