#include "platform/sql/engine_files.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <random>
#include <sstream>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/files/held_entry.h"
#include "platform/files/open_descriptors.h"
#include "platform/files/rename_without_replacing.h"

namespace kx::sql {

namespace {

constexpr const char* kNotTaken = "the database engine did not take it for the database's ";
// The engine's words for a file it could not open.
constexpr const char* kCannotOpen = "unable to open database file";
// The engine's words for a file it could not remove.
constexpr const char* kCannotWrite = "disk I/O error";
constexpr uid_t kNoOwner = static_cast<uid_t>(-1);

// What the engine opens on this thread through the layer: a database, whose
// owner the descriptor opened tells, or a file beside one.
struct Opening {
  bool besideDatabase = false;
  std::string database;
  uid_t databaseOwner = kNoOwner;
  uid_t openedOwner = kNoOwner;
};

thread_local Opening* t_opening = nullptr;
thread_local std::string t_refused;
// The refusals of a file beside a database kept in the call under way,
// each with the name of the file refused.
thread_local std::vector<std::pair<std::string, std::string>> t_openRefusals;

// Keeps a refusal to be told with the error of the call under way. One kept
// earlier in the same call stays and is told with it: a later one never
// hides where a file went. A file set aside that could not be moved back
// (`first`) is told before the others.
void keepRefusal(std::string why, bool first = false) {
  if (t_refused.find(why) != std::string::npos) return;
  if (t_refused.empty())
    t_refused = std::move(why);
  else if (first)
    t_refused = why + " " + t_refused;
  else
    t_refused += " " + why;
}

// Lets go of the refusals kept of opens of the file `name`: the engine went
// past them (it found the name free again, made its own file there and
// wrote the database), so they no longer say what was written.
void forgetOpenRefusalsOf(const std::string& name) {
  for (auto it = t_openRefusals.begin(); it != t_openRefusals.end();) {
    if (it->first != name) {
      ++it;
      continue;
    }
    if (const std::size_t at = t_refused.find(it->second); at != std::string::npos) {
      const bool spaceAfter = at + it->second.size() < t_refused.size();
      const bool spaceBefore = !spaceAfter && at > 0;
      t_refused.erase(at - (spaceBefore ? 1 : 0), it->second.size() + (spaceAfter || spaceBefore ? 1 : 0));
    }
    it = t_openRefusals.erase(it);
  }
}

// The opening under way for the length of one call into the engine's own
// layer below.
class OpeningScope {
 public:
  explicit OpeningScope(Opening& opening) : m_previous(std::exchange(t_opening, &opening)) {}
  ~OpeningScope() { t_opening = m_previous; }
  OpeningScope(const OpeningScope&) = delete;
  OpeningScope& operator=(const OpeningScope&) = delete;

 private:
  Opening* m_previous;
};

using OpenCall = int (*)(const char*, int, int);
using UnlinkCall = int (*)(const char*);

sqlite3_vfs* g_below = nullptr;  // the engine's own layer
OpenCall g_open = nullptr;       // the open() it calls
UnlinkCall g_unlink = nullptr;   // the unlink() it calls
sqlite3_vfs g_layer{};

// The owner of each database open through the layer, by the name the engine
// holds for it (one per open database: its journals' names lead to it).
std::mutex g_ownersMutex;
std::unordered_map<const char*, uid_t> g_owners;

// The files the layer made exclusively where nothing was (a write-ahead
// log another connection opens again by name is one of them), each with
// the place it was made at.
std::unordered_map<std::string, std::string> g_made;

// "<folder's device>:<folder's inode>/<name>": the place of `path`, the same
// whichever path reaches the folder; empty when the folder cannot be told.
std::string placeOf(const std::string& path) {
  const std::filesystem::path named(path);
  const std::string folder = named.parent_path().string();
  const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  struct stat info {};
  const bool told = fd >= 0 && ::fstat(fd, &info) == 0;
  if (fd >= 0) ::close(fd);
  if (!told) return {};
  return entryIdentity(info) + "/" + named.filename().string();
}

void forget(const std::string& identity) {
  const std::lock_guard<std::mutex> lock(g_ownersMutex);
  g_made.erase(identity);
}

// Forgets the file the layer made at the place of `path` once another file
// is found there: the one made is gone from its name (renamed over, or
// removed), and its number may be the next file's, another user's.
void forgetMadeAt(const std::string& path) {
  const std::string place = placeOf(path);
  if (place.empty()) return;
  const std::lock_guard<std::mutex> lock(g_ownersMutex);
  std::erase_if(g_made, [&](const auto& made) { return made.second == place; });
}

void noteMade(int fd, const std::string& path) {
  struct stat made {};
  if (fd < 0 || ::fstat(fd, &made) != 0) return;
  const std::string place = placeOf(path);
  if (place.empty()) return;
  const std::lock_guard<std::mutex> lock(g_ownersMutex);
  g_made[entryIdentity(made)] = place;
}

// Whether a descriptor of this process other than `besides` holds the file
// of that identity ("<device>:<inode>"): while one does, its number is no
// other file's.
bool heldOpenHere(const std::string& identity, int besides) {
  // A descriptor that only reaches a file (another judgement under way)
  // holds it for no connection: openDescriptors leaves it out.
  for (const auto& [fd, held] : openDescriptors())
    if (fd != besides && held == identity) return true;
  return false;
}

// Whether the file of that identity is one the layer made at the place of
// `path`.
bool madeAt(const std::string& identity, const std::string& path) {
  const std::lock_guard<std::mutex> lock(g_ownersMutex);
  const auto found = g_made.find(identity);
  return found != g_made.end() && found->second == placeOf(path);
}

// Whether the entry at `path` is a file the layer made there that this
// process still holds open (a write-ahead log a second connection opens by
// name). One renamed to another name since (another database's journal's)
// is not taken there. A file the engine no longer holds may have been
// removed by another program, not by the engine, and its number given to a
// new file: it is forgotten.
bool madeHere(const HeldEntry& entry, const std::string& path) {
  const std::string identity = entry.identity();
  if (!madeAt(identity, path)) return false;
  if (heldOpenHere(identity, entry.fd())) return true;
  forget(identity);
  return false;
}

// Whether `name` is one the layer judges the opening of: a journal, a
// write-ahead log or its shared memory beside a database.
bool besideDatabaseName(const std::string& name) {
  for (const std::string suffix : {"-journal", "-wal", "-shm"})
    if (name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
      return true;
  return false;
}

// A name of the layer's own beside `name`, no other program's to guess.
std::string asideName(const std::string& name) {
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::random_device seed;
  std::string aside = "." + name + ".gone-";
  for (int i = 0; i < 12; ++i) aside += kLetters[seed() % (sizeof kLetters - 1)];
  return aside;
}

// Whether a rename failed for want of a new name in the folder (a full
// disk, a quota, a read-only file system, a folder of too many entries),
// not for what lies at the name.
bool noRoomAside(int error) {
  return error == ENOSPC || error == EDQUOT || error == EROFS || error == EMLINK;
}

// The words for another file found at the name of a file the engine made.
std::string leftAsItIs(const std::string& name, const struct stat& found) {
  return "At " + name + ", where the database engine removes a file of its own once done with it, lies " +
         entryWords(found, {}) +
         ", which the engine did not make: it was left as it is. What the engine wrote is in the "
         "database; remove that file only if it is not the database's own journal.";
}

// The words for another file found at the name of a file the engine made,
// moved to a name of the layer's own to be judged, that could not be moved
// back.
std::string notMovedBack(const std::string& name, const std::string& aside, const struct stat& found,
                         int error) {
  const std::string lay = "At " + name +
                          ", where the database engine removes a file of its own once done with it, lay " +
                          entryWords(found, {}) + ", which the engine did not make. It was moved to " +
                          aside + " to be judged and could not be moved back to its name";
  // Moved back over the file now at the name, that file would be lost.
  if (error == EEXIST)
    return lay + ", where another file now lies. It lies at " + aside +
           " now. What the engine wrote is in the database.";
  return lay + ": " + std::strerror(error) + ". It lies at " + aside +
         " now; move it back to its name yourself. What the engine wrote is in the database.";
}

// The words for a file of the engine's own it could not remove.
std::string notRemoved(const std::string& name, int error) {
  return "The database engine could not remove its own file " + name +
         " once done with it: " + std::strerror(error) +
         ". Free the cause (room on the disk, the folder's permissions) and run again, leaving that file "
         "beside the database.";
}

std::string notRemoved(int dir, const std::string& aside, int error) {
  return notRemoved(descriptorPath(dir) + "/" + aside, error);
}

// The engine removes a file it made beside a database (a journal at its
// commit, a write-ahead log and its shared memory at the last close). In a
// folder another user may write, the name may hold another file moved there
// since: what lies there is first moved to a name of the layer's own in the
// same folder, judged there by its identity, and removed only when it is
// the file the layer made at that name; any other file goes back to its
// name, and the engine is told that the name could not be removed, which
// its statement reports. Where no new name can be made in the folder (a
// full disk), the name is removed only while it holds the file the layer
// made there; so too where the folder's file system does not take the
// flag that keeps a rename from replacing a file. Elsewhere the name is
// removed. The file made is forgotten
// either way: its number may be another file's next. A failure is told in
// words that name its cause.
int unlinkMade(const char* path) {
  const std::string name(path);
  // The engine removes its own file once done with it: a file refused at
  // that name before did not keep it from writing.
  forgetOpenRefusalsOf(name);
  if (!besideDatabaseName(name) || !othersMayWriteInFolderOf(name)) {
    struct stat gone {};
    if (::lstat(path, &gone) == 0) forget(entryIdentity(gone));
    return g_unlink(path);
  }
  const std::filesystem::path named(name);
  const std::string folder = named.parent_path().string();
  const std::string file = named.filename().string();
  const int dir = ::open(folder.empty() ? "." : folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return -1;
  std::string aside;
  int moved = -1;
  for (int attempt = 0; attempt < 100 && moved != 0; ++attempt) {
    aside = asideName(file);
    moved = ::renameat2(dir, file.c_str(), dir, aside.c_str(), RENAME_NOREPLACE);
    if (moved != 0 && errno != EEXIST) break;
  }
  int result = -1;
  int error = errno;
  struct stat found {};
  if (moved != 0 && (noRoomAside(error) || renameFlagRefused(error))) {
    // No new name can be made in the folder, or none without replacing
    // what may lie there: the name itself is removed, and only while it
    // holds the file the layer made there.
    if (::fstatat(dir, file.c_str(), &found, AT_SYMLINK_NOFOLLOW) == 0 &&
        madeAt(entryIdentity(found), name)) {
      forget(entryIdentity(found));
      result = ::unlinkat(dir, file.c_str(), 0);
      error = errno;
      if (result != 0) keepRefusal(notRemoved(name, error));
    } else if (::fstatat(dir, file.c_str(), &found, AT_SYMLINK_NOFOLLOW) == 0) {
      forgetMadeAt(name);
      keepRefusal(leftAsItIs(name, found));
      error = EPERM;
    } else {
      error = errno;
    }
  } else if (moved == 0 && ::fstatat(dir, aside.c_str(), &found, AT_SYMLINK_NOFOLLOW) == 0 &&
             madeAt(entryIdentity(found), name)) {
    forget(entryIdentity(found));
    result = ::unlinkat(dir, aside.c_str(), 0);
    error = errno;
    if (result != 0) keepRefusal(notRemoved(dir, aside, error));
  } else if (moved == 0) {
    forgetMadeAt(name);
    if (::renameat2(dir, aside.c_str(), dir, file.c_str(), RENAME_NOREPLACE) == 0) {
      keepRefusal(leftAsItIs(name, found));
    } else {
      const int backError = errno;
      keepRefusal(notMovedBack(name, (named.parent_path() / aside).string(), found, backError), true);
    }
    error = EPERM;
  } else if (error != ENOENT) {
    keepRefusal(notRemoved(name, error));
  }
  ::close(dir);
  errno = error;
  return result;
}

uid_t ownerOfOpenDatabase(const char* name) {
  const std::lock_guard<std::mutex> lock(g_ownersMutex);
  const auto found = g_owners.find(name);
  return found == g_owners.end() ? kNoOwner : found->second;
}

// "<device>:<inode>" as /proc/locks spells a file's.
std::string lockIdentity(const struct stat& info) {
  char spelled[64];
  std::snprintf(spelled, sizeof spelled, "%02x:%02x:%llu", major(info.st_dev), minor(info.st_dev),
                static_cast<unsigned long long>(info.st_ino));
  return spelled;
}

// The byte of the shared memory every connection to a database in
// write-ahead-log mode holds a read lock on while it is open.
constexpr off_t kOpenConnectionByte = 128;

// The process other than this one that holds a lock on the byte of
// connections of the shared memory `info` tells, as /proc/locks lists the
// locks of the system: 0 when none does; nothing when the list cannot be
// read.
std::optional<int> lockerFromSystemList(const struct stat& info) {
  std::ifstream locks("/proc/locks");
  if (!locks) return std::nullopt;
  const std::string wanted = lockIdentity(info);
  std::string line;
  while (std::getline(locks, line)) {
    std::istringstream fields(line);
    std::string number, kind, advisory, mode, pid, identity, start, end;
    fields >> number >> kind;
    if (kind != "POSIX") continue;  // a waiter ("->"), or a lock of no process's
    fields >> advisory >> mode >> pid >> identity >> start >> end;
    if (identity != wanted || pid == std::to_string(::getpid())) continue;
    const bool covers = std::atoll(start.c_str()) <= kOpenConnectionByte &&
                        (end == "EOF" || std::atoll(end.c_str()) >= kOpenConnectionByte);
    if (!covers) continue;
    // A process outside this one's view of processes is numbered 0; the
    // holder is told all the same.
    return pid == "0" ? -1 : std::atoi(pid.c_str());
  }
  return 0;
}

// The name a process runs under, as the system gives it; empty when it
// cannot be read.
std::string processName(int process) {
  std::ifstream comm("/proc/" + std::to_string(process) + "/comm");
  std::string name;
  std::getline(comm, name);
  return name;
}

// The part of a way on that closes the program holding the database open
// first; empty when none does.
std::string closeHolderFirst(const std::string& database) {
  const DatabaseHolder holder = holderOfDatabase(database);
  if (holder.kind == DatabaseHolder::Kind::Unknown)
    return "Whether another program holds the database open could not be told (" + holder.why +
           "): close any program that has it open first. ";
  if (holder.kind == DatabaseHolder::Kind::None) return {};
  std::string which;
  if (holder.process > 0)
    which = " (process " + std::to_string(holder.process) +
            (holder.program.empty() ? std::string() : ", " + holder.program) + ")";
  return "The database is held open by another program" + which +
         ": close that program first, which writes what its log holds into the database and lets go of "
         "it. ";
}

// Whether the entry beside a database is a plain file with one name the
// layer made at that name and still holds (`made`), or one of the
// database's owner or of this user: any other is refused wherever it lies.
bool ownersFile(const HeldEntry& entry, const std::string& path, const Opening& opening, bool& made) {
  made = false;
  if (!entry.isPlainFileWithOneName()) return false;
  // A file the layer made at that name and still holds is the layer's,
  // whoever the system made its owner: run by the superuser, the engine
  // gives the files it makes beside a database the database's owner.
  made = madeHere(entry, path);
  return made || entry.owner() == ::geteuid() ||
         (opening.databaseOwner != kNoOwner && entry.owner() == opening.databaseOwner);
}

// The other files beside the database of `path` that the engine would read
// with it and the layer would refuse as it refuses `path` (no plain file
// with one name of the database's owner or of yours), each with its words;
// the log's shared memory only where a log lies, as it is read with the
// log alone. Told with the first refusal, a user who removes what it names
// meets no second one for them.
std::vector<std::pair<std::string, std::string>> othersInTheWay(const std::string& path,
                                                                const Opening& opening) {
  const std::size_t suffix = path.ends_with("-journal") ? 8 : 4;
  const std::string database = path.substr(0, path.size() - suffix);
  std::vector<std::pair<std::string, std::string>> others;
  for (const char* kind : {"-journal", "-wal", "-shm"}) {
    const std::string name = database + kind;
    if (name == path) continue;
    struct stat log {};
    if (name.ends_with("-shm") && ::lstat((database + "-wal").c_str(), &log) != 0) continue;
    const HeldEntry entry = HeldEntry::at(AT_FDCWD, name);
    bool made = false;
    if (entry.held() && !ownersFile(entry, name, opening, made)) others.emplace_back(name, entry.describe());
  }
  return others;
}

// Why the entry beside a database may not be read as its journal; empty
// when it may. The words end with the way on.
std::string refusal(const HeldEntry& entry, const std::string& path, const Opening& opening) {
  const std::string lies =
      "Beside the database " + opening.database + " lies " + path + ", " + entry.describe();
  const std::string kind = path.ends_with("-wal")   ? "write-ahead log"
                           : path.ends_with("-shm") ? "shared memory"
                                                    : "journal";
  const std::string notTaken = kNotTaken + kind + ", and nothing was written into the database. ";
  // A file that holds nothing has nothing to play back: removing it loses
  // nothing.
  const std::string empty =
      entry.isPlainFile() && entry.info().st_size == 0
          ? " It holds nothing to play back: remove it and run again, which loses nothing."
          : std::string();
  bool made = false;
  if (ownersFile(entry, path, opening, made)) {
    if (made || !othersMayWriteInFolderOf(path)) return {};
    return lies + ", in a folder another user may write, so it may be any file moved there: " + notTaken +
           wayOnFromFileBeside(true, path) + empty;
  }
  const std::string notOwners =
      lies + ", which is not a plain file with one name of the database's owner or of yours: " + notTaken;
  const auto others = othersInTheWay(path, opening);
  if (others.empty()) return notOwners + wayOnFromFileBeside(false, path) + empty;
  // Every file in the way is named, in the order the way on removes them:
  // the journal, the log, then the log's shared memory.
  std::vector<std::string> names{path};
  std::string also;
  for (std::size_t i = 0; i < others.size(); ++i) {
    also += (i == 0                   ? ""
             : i + 1 == others.size() ? "; and "
                                      : "; ") +
            others[i].first + ", " + others[i].second;
    names.push_back(others[i].first);
  }
  const auto rank = [](const std::string& name) {
    return name.ends_with("-journal") ? 0 : name.ends_with("-wal") ? 1 : 2;
  };
  std::stable_sort(names.begin(), names.end(),
                   [&rank](const std::string& a, const std::string& b) { return rank(a) < rank(b); });
  return notOwners + "Beside it " + (others.size() == 1 ? "lies" : "lie") + " as well " + also +
         ", which the database engine would not take either. " + wayOnFromFilesBeside(names);
}

// The engine's open(): a file beside a database is reached only through a
// descriptor judged first; every other file as the engine asks.
int guardedOpen(const char* path, int flags, int mode) {
  Opening* opening = t_opening;
  if (!opening) return g_open(path, flags, mode);
  if (!opening->besideDatabase) {
    const int fd = g_open(path, flags, mode);
    struct stat info {};
    if (fd >= 0 && ::fstat(fd, &info) == 0) opening->openedOwner = info.st_uid;
    return fd;
  }
  HeldEntry entry = HeldEntry::at(AT_FDCWD, path);
  if (!entry.held() && entry.error() == ENOENT && (flags & O_CREAT) != 0) {
    // Made now where nothing was: a file of this user's with one name.
    const int fd = g_open(path, flags | O_EXCL | O_NOFOLLOW, mode);
    if (fd >= 0) noteMade(fd, path);
    if (fd >= 0 || errno != EEXIST) return fd;
    entry = HeldEntry::at(AT_FDCWD, path);
  }
  if (!entry.held()) {
    errno = entry.error();
    return -1;
  }
  if (std::string why = refusal(entry, path, *opening); !why.empty()) {
    t_openRefusals.emplace_back(path, why);
    keepRefusal(std::move(why));
    errno = EACCES;
    return -1;
  }
  return entry.reopen(flags);
}

// A database opened through the layer: the engine's own file follows it.
struct DatabaseFile {
  sqlite3_file base;
  const char* name;
  uid_t owner;
  sqlite3_file* below;
};

sqlite3_file* below(sqlite3_file* file) { return reinterpret_cast<DatabaseFile*>(file)->below; }

int closeDatabase(sqlite3_file* file) {
  auto* self = reinterpret_cast<DatabaseFile*>(file);
  if (self->name) {
    const std::lock_guard<std::mutex> lock(g_ownersMutex);
    g_owners.erase(self->name);
  }
  return self->below->pMethods->xClose(self->below);
}

// The shared memory of a write-ahead log is opened at the first mapping.
int mapShared(sqlite3_file* file, int page, int size, int extend, void volatile** out) {
  auto* self = reinterpret_cast<DatabaseFile*>(file);
  const sqlite3_io_methods* methods = self->below->pMethods;
  if (methods->iVersion < 2 || !methods->xShmMap) return SQLITE_IOERR_SHMMAP;
  Opening opening{true, self->name ? self->name : "", self->owner};
  const OpeningScope scope(opening);
  return methods->xShmMap(self->below, page, size, extend, out);
}

// The other calls go to the engine's own file as they are.
template <auto Member, typename Result, typename... Args>
Result pass(sqlite3_file* file, Args... args) {
  sqlite3_file* own = below(file);
  return (own->pMethods->*Member)(own, args...);
}

int fetch(sqlite3_file* file, sqlite3_int64 offset, int amount, void** out) {
  sqlite3_file* own = below(file);
  if (own->pMethods->iVersion < 3 || !own->pMethods->xFetch) {
    *out = nullptr;
    return SQLITE_OK;
  }
  return own->pMethods->xFetch(own, offset, amount, out);
}

int unfetch(sqlite3_file* file, sqlite3_int64 offset, void* page) {
  sqlite3_file* own = below(file);
  if (own->pMethods->iVersion < 3 || !own->pMethods->xUnfetch) return SQLITE_OK;
  return own->pMethods->xUnfetch(own, offset, page);
}

int lockShared(sqlite3_file* file, int offset, int n, int flags) {
  sqlite3_file* own = below(file);
  if (own->pMethods->iVersion < 2 || !own->pMethods->xShmLock) return SQLITE_IOERR_SHMLOCK;
  return own->pMethods->xShmLock(own, offset, n, flags);
}

void barrier(sqlite3_file* file) {
  sqlite3_file* own = below(file);
  if (own->pMethods->iVersion >= 2 && own->pMethods->xShmBarrier) own->pMethods->xShmBarrier(own);
}

int unmapShared(sqlite3_file* file, int remove) {
  sqlite3_file* own = below(file);
  if (own->pMethods->iVersion < 2 || !own->pMethods->xShmUnmap) return SQLITE_OK;
  return own->pMethods->xShmUnmap(own, remove);
}

const sqlite3_io_methods g_databaseMethods = {
    3,
    closeDatabase,
    pass<&sqlite3_io_methods::xRead, int, void*, int, sqlite3_int64>,
    pass<&sqlite3_io_methods::xWrite, int, const void*, int, sqlite3_int64>,
    pass<&sqlite3_io_methods::xTruncate, int, sqlite3_int64>,
    pass<&sqlite3_io_methods::xSync, int, int>,
    pass<&sqlite3_io_methods::xFileSize, int, sqlite3_int64*>,
    pass<&sqlite3_io_methods::xLock, int, int>,
    pass<&sqlite3_io_methods::xUnlock, int, int>,
    pass<&sqlite3_io_methods::xCheckReservedLock, int, int*>,
    pass<&sqlite3_io_methods::xFileControl, int, int, void*>,
    pass<&sqlite3_io_methods::xSectorSize, int>,
    pass<&sqlite3_io_methods::xDeviceCharacteristics, int>,
    mapShared,
    lockShared,
    barrier,
    unmapShared,
    fetch,
    unfetch,
};

int openDatabase(const char* name, sqlite3_file* file, int flags, int* outFlags) {
  auto* self = reinterpret_cast<DatabaseFile*>(file);
  self->below = reinterpret_cast<sqlite3_file*>(self + 1);
  self->name = nullptr;
  Opening opening;
  int rc = SQLITE_OK;
  {
    const OpeningScope scope(opening);
    rc = g_below->xOpen(g_below, name, self->below, flags, outFlags);
  }
  self->base.pMethods = self->below->pMethods ? &g_databaseMethods : nullptr;
  self->owner = opening.openedOwner;
  if (rc == SQLITE_OK && name) {
    const std::lock_guard<std::mutex> lock(g_ownersMutex);
    g_owners[name] = opening.openedOwner;
    self->name = name;
  }
  return rc;
}

int layerOpen(sqlite3_vfs*, const char* name, sqlite3_file* file, int flags, int* outFlags) {
  if ((flags & SQLITE_OPEN_MAIN_DB) != 0) return openDatabase(name, file, flags, outFlags);
  if (name && (flags & (SQLITE_OPEN_MAIN_JOURNAL | SQLITE_OPEN_WAL)) != 0) {
    const char* database = sqlite3_filename_database(name);
    Opening opening{true, database ? database : "", database ? ownerOfOpenDatabase(database) : kNoOwner};
    // The log's shared memory is judged before the log is opened, or made:
    // a log made beside shared memory that is then refused would be left
    // there.
    if ((flags & SQLITE_OPEN_WAL) != 0 && database) {
      const std::string shared = std::string(database) + "-shm";
      const HeldEntry found = HeldEntry::at(AT_FDCWD, shared);
      if (found.held()) {
        if (std::string why = refusal(found, shared, opening); !why.empty()) {
          keepRefusal(std::move(why));
          return SQLITE_CANTOPEN;
        }
      }
    }
    const OpeningScope scope(opening);
    return g_below->xOpen(g_below, name, file, flags, outFlags);
  }
  return g_below->xOpen(g_below, name, file, flags, outFlags);
}

}  // namespace

bool guardFilesBesideDatabases() {
  static std::once_flag once;
  static bool inPlace = false;
  std::call_once(once, [] {
    g_below = sqlite3_vfs_find("unix");
    if (!g_below || g_below->iVersion < 3 || !g_below->xGetSystemCall || !g_below->xSetSystemCall) return;
    g_open = reinterpret_cast<OpenCall>(g_below->xGetSystemCall(g_below, "open"));
    g_unlink = reinterpret_cast<UnlinkCall>(g_below->xGetSystemCall(g_below, "unlink"));
    if (!g_open || !g_unlink) return;
    g_layer = *g_below;
    g_layer.pNext = nullptr;
    g_layer.zName = "kx-beside-checked";
    g_layer.szOsFile = static_cast<int>(sizeof(DatabaseFile)) + g_below->szOsFile;
    g_layer.xOpen = layerOpen;
    if (g_below->xSetSystemCall(g_below, "open", reinterpret_cast<sqlite3_syscall_ptr>(&guardedOpen)) !=
            SQLITE_OK ||
        g_below->xSetSystemCall(g_below, "unlink", reinterpret_cast<sqlite3_syscall_ptr>(&unlinkMade)) !=
            SQLITE_OK)
      return;
    inPlace = sqlite3_vfs_register(&g_layer, 1) == SQLITE_OK;
  });
  return inPlace;
}

std::string engineErrorWords(const std::string& engineWords) {
  // The engine tells a file the layer refused as one it could not open, and
  // a name it could not remove as a failed write.
  if (t_refused.empty() || (engineWords.find(kCannotOpen) == std::string::npos &&
                            engineWords.find(kCannotWrite) == std::string::npos))
    return engineWords;
  t_openRefusals.clear();
  return std::exchange(t_refused, {});
}

RefusalsOfEngineCalls::RefusalsOfEngineCalls() {
  t_refused.clear();
  t_openRefusals.clear();
}

RefusalsOfEngineCalls::~RefusalsOfEngineCalls() {
  t_refused.clear();
  t_openRefusals.clear();
}

std::string RefusalsOfEngineCalls::words(const std::string& engineWords) const {
  if (t_refused.empty()) return engineWords;
  t_openRefusals.clear();
  return std::exchange(t_refused, {});
}

DatabaseHolder holderOfDatabase(const std::string& database) {
  const std::string shared = database + "-shm";
  DatabaseHolder holder;
  struct stat info {};
  if (::lstat(shared.c_str(), &info) != 0) {
    if (errno == ENOENT) return holder;
    holder.kind = DatabaseHolder::Kind::Unknown;
    holder.why = "its shared memory " + shared + " could not be looked at: " + std::strerror(errno);
    return holder;
  }
  // No connection holds anything but a plain file as the shared memory.
  if (!S_ISREG(info.st_mode)) return holder;
  // The system's list of locks tells it without opening the file: closing
  // a descriptor of it would end every lock this process holds on it.
  std::optional<int> locker = lockerFromSystemList(info);
  int error = 0;
  if (!locker && heldOpenHere(entryIdentity(info), -1)) {
    error = EBUSY;
  } else if (!locker) {
    // Where the list cannot be read, the lock that stands in the way of a
    // write lock on the byte of connections is another process's: this
    // process's own are not seen.
    const int fd = ::open(shared.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    struct stat opened {};
    struct flock probe {};
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    probe.l_start = kOpenConnectionByte;
    probe.l_len = 1;
    if (fd >= 0 && ::fstat(fd, &opened) == 0 && entryIdentity(opened) == entryIdentity(info) &&
        ::fcntl(fd, F_GETLK, &probe) == 0)
      locker = probe.l_type == F_UNLCK ? 0 : (probe.l_pid > 0 ? static_cast<int>(probe.l_pid) : -1);
    error = fd < 0 ? errno : EIO;
    if (fd >= 0) ::close(fd);
  }
  if (!locker) {
    holder.kind = DatabaseHolder::Kind::Unknown;
    holder.why = "the system's list of locks could not be read, nor the locks on its shared memory " +
                 shared +
                 (error == EBUSY ? std::string(", which this program holds open")
                                 : std::string(" (") + std::strerror(error) + ")");
    return holder;
  }
  if (*locker == 0) return holder;
  holder.kind = DatabaseHolder::Kind::Program;
  holder.process = *locker > 0 ? *locker : 0;
  if (holder.process > 0) holder.program = processName(holder.process);
  return holder;
}

std::string wayOnFromFileBeside(bool mayBeItsOwn, const std::string& name) {
  const auto endsWith = [&name](const char* suffix) { return name.ends_with(suffix); };
  const bool journal = endsWith("-journal");
  const bool log = endsWith("-wal");
  const bool sharedMemory = endsWith("-shm");
  // What removing a database's own file loses, by its kind; shared memory
  // holds no change, and the words before say so.
  const std::string lost = log ? " (a write-ahead log removed that still holds a change loses that change)"
                               : " (a journal removed that still holds a change leaves the database torn)";
  const std::string database = name.substr(0, name.size() - (journal ? 8 : log || sharedMemory ? 4 : 0));
  const std::string logName = database + "-wal";
  const std::string sharedName = database + "-shm";
  const auto there = [](const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
  };
  // The shared memory of a write-ahead log holds no change of the database:
  // the log does, and goes with the database before it.
  std::string shared;
  if (sharedMemory && there(logName))
    shared = "The changes not yet written into the database are in its write-ahead log " + logName +
             "; this is that log's shared memory, which holds no change of the database: once no program "
             "has the database open, removing the shared memory alone loses nothing. ";
  else if (sharedMemory)
    shared =
        "It is the shared memory of a write-ahead log, which holds no change of the database: once "
        "no program has the database open, removing it loses nothing. ";
  const std::string kind = log ? "write-ahead log" : sharedMemory ? "shared memory" : "journal";
  const std::string first = closeHolderFirst(database);
  if (!mayBeItsOwn && sharedMemory) return first + shared + "Remove it, or have it removed, and run again.";
  if (!mayBeItsOwn)
    return first + shared + "Remove it, or have it removed, only if it is not that database's own" + lost +
           ", and run again.";
  // Every file the engine plays beside the database goes with it, each
  // named: what is left behind is lost.
  std::vector<std::string> files;
  if (journal || there(database + "-journal")) files.push_back("its journal " + database + "-journal");
  if (log || there(logName)) files.push_back("its write-ahead log " + logName);
  if (sharedMemory || there(sharedName)) files.push_back("its shared memory " + sharedName);
  std::string together = "the database " + database;
  for (std::size_t i = 0; i < files.size(); ++i)
    together += (i + 1 == files.size() ? " and " : ", ") + files[i];
  return first + shared + "Should it be that database's own " + kind + ", move " + together +
         " together into a folder only you may write and run again there, where the engine " +
         (log || there(logName) ? "plays the log"
          : sharedMemory        ? "makes it anew"
                                : "plays it") +
         (sharedMemory ? std::string(".") : "; remove it only if it is not that database's own" + lost + ".");
}

std::string wayOnFromFilesBeside(const std::vector<std::string>& names) {
  if (names.empty()) return {};
  if (names.size() == 1) return wayOnFromFileBeside(false, names.front());
  // Every one named, to go together: a user who removes the files named
  // meets no second refusal for the rest.
  bool journal = false;
  bool log = false;
  std::string listed;
  for (std::size_t i = 0; i < names.size(); ++i) {
    journal = journal || names[i].ends_with("-journal");
    log = log || names[i].ends_with("-wal");
    listed += (i == 0 ? "" : i + 1 == names.size() ? " and " : ", ") + names[i];
  }
  const std::string& name = names.front();
  const std::string database = name.substr(0, name.size() - (name.ends_with("-journal") ? 8 : 4));
  const std::string first = closeHolderFirst(database);
  // Shared memory holds no change of the database: a journal or a log does.
  const std::string holding = journal && log ? "the journal and the write-ahead log are"
                              : log          ? "the write-ahead log is"
                              : journal      ? "the journal is"
                                             : "";
  if (holding.empty()) return first + "Remove " + listed + ", or have them removed, and run again.";
  const std::string lost = log ? " (a write-ahead log removed that still holds a change loses that change)"
                               : " (a journal removed that still holds a change leaves the database torn)";
  return first + "Remove " + listed + ", or have them removed, only if " + holding +
         " not that database's own" + lost + ", and run again.";
}

bool isRefusedEngineFile(const std::string& errorText) {
  return errorText.find(kNotTaken) != std::string::npos;
}

}  // namespace kx::sql
