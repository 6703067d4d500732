#include "export_checks.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <vector>

#include "file_replace.h"
#include "platform/files/open_descriptors.h"
#include "platform/sql/engine_files.h"
#include "platform/sql/file_rows.h"
#include "platform/sql/odbc.h"

namespace kx {

namespace {

namespace fs = std::filesystem;
using exporter::entryAt;
using exporter::entryOf;

}  // namespace

std::string journalInTheWay(const fs::path& database) {
  struct stat file {};
  const bool there = ::stat(database.c_str(), &file) == 0;
  // Every file in the way is told, the journal or the log before the log's
  // shared memory: removing only the first would meet a second refusal.
  std::vector<std::string> told;
  std::vector<std::string> names;
  for (const char* suffix : {"-journal", "-wal", "-shm"}) {
    const fs::path journal = database.string() + suffix;
    struct stat info {};
    if (::lstat(journal.c_str(), &info) != 0) continue;
    const bool owners = info.st_uid == ::geteuid() || (there && info.st_uid == file.st_uid);
    if (S_ISREG(info.st_mode) && owners) continue;
    // Told as it was seen: the name may hold another file, or none, by now.
    const std::string name = journal.filename().string();
    const std::string taken = name.ends_with("-journal") ? "take for the database's journal and play into it"
                              : name.ends_with("-wal")
                                  ? "take for the database's write-ahead log and play into it"
                                  : "read with it as the shared memory of its write-ahead log";
    told.push_back(journal.string() + ", " + entryOf(info, journal) + ", which the database engine would " +
                   taken);
    names.push_back(journal.string());
  }
  if (told.empty()) return {};
  std::string lies = told.front();
  for (std::size_t i = 1; i < told.size(); ++i) lies += "; and " + told[i];
  return "Beside the database " + database.string() + (told.size() == 1 ? " lies " : " lie ") + lies +
         ". So nothing was written into the database or in its place.\n\n" + sql::wayOnFromFilesBeside(names);
}

std::string attachTheFileAsked(sql::Connection& connection, const fs::path& file,
                               const std::string& fileIdentity) {
  // An attachment made before is let go: the one made now is seen made.
  connection.releaseFile(file.string());
  const auto before = openDescriptors();
  const auto schema = connection.writingSchema(file.string());
  // The engine opened the file by its name: which file that was is told by
  // the descriptor it opened.
  bool asked = false;
  bool forWriting = false;
  for (const auto& [fd, identity] : schema ? openDescriptors() : before) {
    const auto held = before.find(fd);
    if (held != before.end() && held->second == identity) continue;
    if (identity != fileIdentity) continue;
    asked = true;
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0 && (flags & O_ACCMODE) != O_RDONLY) forWriting = true;
  }
  if (asked && forWriting) return {};
  if (schema) connection.releaseFile(file.string());
  // The engine falls back to reading a file it could not open for writing:
  // the file may no longer be written, or what was at the name as it opened
  // it let it do no more.
  if (asked && ::access(file.c_str(), W_OK) != 0)
    return "The database " + file.string() + " may no longer be written (" + std::strerror(errno) +
           "): the database engine could open it only for reading, so nothing was written into it.";
  if (asked)
    return "The database engine could open " + file.string() +
           " only for reading: as it opened it, what was at the name could not be opened for writing "
           "(another program changed what was at the name meanwhile), so nothing was written into it.";
  struct stat now {};
  const bool plainFile = ::lstat(file.c_str(), &now) == 0 && S_ISREG(now.st_mode);
  if (!schema && plainFile && entryIdentity(now) == fileIdentity) {
    // The engine's words, without the driver's state and its "Cannot attach
    // <file>: ": a file beside the database that the engine refused is told
    // in those words alone, which say that nothing was written, and the
    // way on.
    std::string said = connection.status().message;
    if (const std::string attach = "Cannot attach " + file.string() + ": "; said.starts_with(attach))
      said.erase(0, attach.size());
    if (sql::isRefusedEngineFile(said)) return said;
    // The error's own words may end a sentence already.
    if (said.ends_with('.')) said.pop_back();
    return "The database " + file.string() + " cannot be opened: " + said + ". Nothing was written into it.";
  }
  const std::string there = entryAt(file);
  return "The file " + file.string() +
         " was replaced by another file or a link as the database engine opened it (at its name now: " +
         (there.empty() ? std::string("nothing") : there) + "), so nothing was written into it.";
}

std::optional<long long> rowsOfTable(sql::Connection& connection, const std::string& table,
                                     const std::string& inClause, std::string* error) {
  sql::Select count(connection, "select count(*) from " + table + inClause);
  if (!count.execute() || !count.fetch()) {
    if (error) *error = count.status().message;
    return std::nullopt;
  }
  const sql::Value rows = count.field(1);
  count.close();
  return rows.asInteger();
}

std::optional<long long> rowsWrittenDespiteError(sql::Connection& connection, const std::string& quotedTable,
                                                 const std::string& table, const std::string& inClause,
                                                 const fs::path& file) {
  std::string error;
  if (auto rows = rowsOfTable(connection, quotedTable, inClause, &error)) return rows;
  // The engine does not read on past a file beside the database that it does
  // not take for its journal (another file put at the journal's name as the
  // engine finished with its own): it never plays that file, so the database
  // is what the file itself holds.
  if (!sql::isRefusedEngineFile(error)) return std::nullopt;
  return sql::rowsInFileItself(file.string(), table);
}

std::string writtenDespiteError(const std::string& table, const std::string& file, long long rows,
                                const std::string& journal, const std::string& error) {
  return "The results of this data list have been exported to the database table '" + table +
         "' in the database file " + file + ": the table is in it whole, with its " + std::to_string(rows) +
         (rows == 1 ? " row" : " rows") +
         ". Do not export the list into it again: the table is in it.\n\nYet the database engine reported "
         "an error once the table was in the file, as it finished with the database's journal " +
         journal + ", the file that failed (another program may have removed or replaced it): " + error;
}

}  // namespace kx
