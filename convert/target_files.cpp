#include "convert/target_files.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>
#include <QUrl>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <random>

#include "kx/text.h"
#include "platform/files/held_entry.h"
#include "platform/files/open_descriptors.h"
#include "platform/sql/engine_files.h"
#include "platform/sql/odbc.h"
#include "platform/sql/scratch_folder.h"

namespace kx {

namespace fs = std::filesystem;

namespace {

constexpr int kLockAttempts = 100;
constexpr std::size_t kJournalSuffix = 8;  // "-journal", the longest name beside a database
constexpr std::size_t kHiddenSuffix = 6;   // the letters that make a hidden name beside a target its own

std::error_code lastError() { return {errno, std::generic_category()}; }

std::error_code copyBytes(int from, int to) {
  char buffer[1 << 16];
  for (;;) {
    const ssize_t got = ::read(from, buffer, sizeof buffer);
    if (got == 0) return {};
    if (got < 0) {
      if (errno == EINTR) continue;
      return lastError();
    }
    for (ssize_t done = 0; done < got;) {
      const ssize_t put = ::write(to, buffer + done, static_cast<std::size_t>(got - done));
      if (put < 0) {
        if (errno == EINTR) continue;
        return lastError();
      }
      done += put;
    }
  }
}

// Makes a new name of its own beside `target` (".<name>.<six letters>",
// written to `path`) with `make`, which returns -1 and sets errno EEXIST
// when the name is taken; what `make` returned, or -1 with errno.
template <class Make>
int nameBeside(const fs::path& target, std::string& path, Make make) {
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
  std::random_device seed;
  std::mt19937 random(seed());
  std::uniform_int_distribution<std::size_t> letter(0, sizeof kLetters - 2);
  for (int attempt = 0; attempt < kLockAttempts; ++attempt) {
    std::string suffix(kHiddenSuffix, ' ');
    for (char& c : suffix) c = kLetters[letter(random)];
    path = (folder / ("." + target.filename().string() + "." + suffix)).string();
    const int made = make(path);
    if (made >= 0 || errno != EEXIST) return made;
  }
  errno = EEXIST;
  return -1;
}

// Creates a new file of a name of its own beside `target` (named in `path`)
// with the mode the umask leaves of read and write for all, as any new file
// of the user gets; its descriptor, or -1 with errno.
int createBeside(const fs::path& target, std::string& path) {
  return nameBeside(target, path, [](const std::string& name) {
    return ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  });
}

// The journals a connection leaves beside a database it wrote.
constexpr const char* kBeside[] = {"-journal", "-wal", "-shm"};

// The owner of the plain file at `path`; nothing when none is there.
std::optional<uid_t> plainFileOwner(const fs::path& path) {
  struct stat info {};
  if (path.empty() || ::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  return info.st_uid;
}

// Whether a descriptor of this process holds the file `info` tells open: a
// file its own connections made and hold.
bool heldHere(const struct stat& info) {
  const std::string identity = entryIdentity(info);
  for (const auto& [fd, held] : openDescriptors())
    if (held == identity) return true;
  return false;
}

// See foreignJournal: what lies beside `database` at a journal's name that
// is no plain file of `owner` or of this user with one name, or, in a
// folder another user may write, no file this process holds. Where several
// such files are no plain files of theirs, every one is named, and the way
// on removes them all: a user who removes what the words name meets no
// second refusal for the rest.
JournalWords foreignJournalBeside(const fs::path& database, uid_t owner) {
  const bool othersMayWrite = othersMayWriteInFolderOf(database.string());
  struct InTheWay {
    std::string name;
    std::string lies;  // its path and what it is
    bool plainOwn = false;
  };
  std::vector<InTheWay> found;
  for (const char* suffix : kBeside) {
    const fs::path journal = database.string() + suffix;
    const HeldEntry entry = HeldEntry::at(AT_FDCWD, journal.string());
    if (!entry.held()) continue;
    const struct stat& info = entry.info();
    const bool owners = info.st_uid == owner || info.st_uid == ::geteuid();
    const bool plainOwn = S_ISREG(info.st_mode) && info.st_nlink == 1 && owners;
    if (plainOwn && (!othersMayWrite || heldHere(info))) continue;
    std::string what = entryWords(info, entry.linkTarget());
    if (S_ISREG(info.st_mode) && info.st_nlink > 1)
      what += ", with " + std::to_string(info.st_nlink) + " names";
    found.push_back({journal.string(), sql::escapeControls(journal.string() + ", " + what), plainOwn});
  }
  if (found.empty()) return {};
  // Told by the kind its name gives it: the engine plays a journal or a
  // write-ahead log, and reads shared memory with the database.
  const auto kindOf = [](const std::string& name) {
    return name.ends_with("-wal") ? "write-ahead log" : name.ends_with("-shm") ? "shared memory" : "journal";
  };
  const InTheWay& first = found.front();
  const bool anyOwn =
      std::any_of(found.begin(), found.end(), [](const InTheWay& way) { return way.plainOwn; });
  if (found.size() == 1 || anyOwn) {
    const std::string lies = "beside it lies " + first.lies;
    if (first.plainOwn)
      return {lies +
                  ", in a folder another user may write, so it may be any file moved there, and this run "
                  "did not make it",
              " " + sql::wayOnFromFileBeside(true, first.name)};
    const std::string kind = kindOf(first.name);
    const std::string taken = kind == std::string("shared memory")
                                  ? "read it with the target or with what takes its place"
                                  : "play it into the target or into what takes its place";
    return {lies + ", which is not the target's own " + kind +
                " (that is a plain file of the target's owner or of yours, with one name), and the database "
                "engine would " +
                taken,
            " " + sql::wayOnFromFileBeside(false, first.name)};
  }
  std::string lies;
  std::string kinds;
  std::vector<std::string> names;
  for (std::size_t i = 0; i < found.size(); ++i) {
    const bool last = i + 1 == found.size();
    lies += (i == 0 ? "" : last ? "; and " : "; ") + found[i].lies;
    kinds += (i == 0 ? "" : last ? " and " : ", ") + std::string(kindOf(found[i].name));
    names.push_back(found[i].name);
  }
  return {"beside it lie " + lies + ", which are not the target's own " + kinds +
              " (those are plain files of the target's owner or of yours, with one name), and the database "
              "engine would play or read them with the target or with what takes its place",
          " " + sql::wayOnFromFilesBeside(names)};
}

// The first bytes of a file, read without following a link or waiting on a
// named pipe; fewer when it is shorter or cannot be read.
std::string firstBytes(const fs::path& path, std::size_t count) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return {};
  std::string bytes(count, '\0');
  const ssize_t got = ::pread(fd, bytes.data(), count, 0);
  ::close(fd);
  bytes.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
  return bytes;
}

// Removes the journals beside `database` that the next connection would
// play into the file that takes its name, when they may go: see
// placeContainer.
std::error_code clearJournals(const fs::path& database, uid_t owner, bool databaseThere,
                              NotPlaced* notPlaced) {
  JournalWords stays = foreignJournalBeside(database, owner);
  if (stays.cause.empty() && databaseThere) {
    if (const auto unplayed = unplayedJournal(database); !unplayed.empty())
      stays = unplayedJournalWords(unplayed);
  }
  if (!stays.cause.empty()) {
    if (notPlaced) {
      notPlaced->journal = stays.cause;
      notPlaced->journalWayOn = stays.wayOn;
    }
    return std::make_error_code(std::errc::operation_canceled);
  }
  std::error_code ec;
  for (const char* suffix : kBeside) {
    fs::remove(database.string() + suffix, ec);
    if (ec) return ec;
  }
  return {};
}

}  // namespace

JournalWords foreignJournal(const fs::path& target) {
  return foreignJournalBeside(target, plainFileOwner(target).value_or(::geteuid()));
}

fs::path unplayedJournal(const fs::path& target) {
  if (!plainFileOwner(target)) return {};
  const fs::path journal = target.string() + "-journal";
  if (const auto head = firstBytes(journal, 1); !head.empty() && head[0] != '\0') return journal;
  // A database in write-ahead log mode says so in bytes 18 and 19 of its
  // header.
  constexpr std::size_t kWriteAheadLogMode = 2;
  const auto header = firstBytes(target, 20);
  const fs::path log = target.string() + "-wal";
  std::error_code ec;
  if (header.size() == 20 && static_cast<unsigned char>(header[18]) == kWriteAheadLogMode &&
      fs::file_size(log, ec) > 0 && !ec)
    return log;
  return {};
}

JournalWords unplayedJournalWords(const fs::path& journal) {
  const std::string path = sql::escapeControls(journal.string());
  const std::string name = journal.filename().string();
  const bool log = name.size() > 4 && name.compare(name.size() - 4, 4, "-wal") == 0;
  if (!log)
    return {
        "its journal " + path +
            ", left by a writer of it that died in the middle of a change, could not be played back into it",
        {}};
  std::string database = journal.string();
  database.resize(database.size() - 4);
  const sql::DatabaseHolder holder = sql::holderOfDatabase(database);
  if (holder.kind == sql::DatabaseHolder::Kind::Program) {
    std::string which;
    if (holder.process > 0)
      which = " (process " + std::to_string(holder.process) +
              (holder.program.empty() ? std::string() : ", " + sql::escapeControls(holder.program)) + ")";
    return {"another program" + which + " has it open, and its write-ahead log " + path +
                " holds changes committed and not yet written into the file, which cannot be played back "
                "into it while that program holds the log open",
            " Close that program, or end its connection to the target, and run the conversion again."};
  }
  if (holder.kind == sql::DatabaseHolder::Kind::Unknown)
    return {
        "its write-ahead log " + path +
            " holds changes not yet written into the file, and could not be played back into it; whether "
            "another program holds it open could not be told (" +
            sql::escapeControls(holder.why) + ")",
        " Close any program that has the target open, then open the target once with a program that may "
        "write into it and into its folder (that writes its log into it), and run the conversion again; or "
        "choose another target."};
  return {"its write-ahead log " + path +
              ", which no program holds open, holds changes not yet written into the file, and could not be "
              "played back into it",
          " Open the target once with a program that may write into it and into its folder (that writes its "
          "log into it), then run the conversion again; or choose another target."};
}

std::unique_ptr<FileLock> FileLock::take(const fs::path& path, bool wait, std::error_code& error,
                                         bool shared) {
  error.clear();
  for (int attempt = 0; attempt < kLockAttempts; ++attempt) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) {
      error = lastError();
      return nullptr;
    }
    int locked = 0;
    do {
      locked = ::flock(fd, (shared ? LOCK_SH : LOCK_EX) | (wait ? 0 : LOCK_NB));
    } while (locked != 0 && errno == EINTR);
    if (locked != 0) {
      error = errno == EWOULDBLOCK ? std::make_error_code(std::errc::resource_unavailable_try_again)
                                   : lastError();
      ::close(fd);
      return nullptr;
    }
    // The holder before this one removed the file while this one waited for
    // it: the lock that counts is the one on the file at the path now.
    struct stat held {};
    struct stat named {};
    if (::fstat(fd, &held) == 0 && ::lstat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
        held.st_ino == named.st_ino)
      return std::unique_ptr<FileLock>(new FileLock(fd, path));
    ::close(fd);
  }
  error = std::make_error_code(std::errc::resource_unavailable_try_again);
  return nullptr;
}

FileLock::~FileLock() {
  // A shared lock others still hold stays with its file: a holder taking it
  // next must find the same file.
  if (::flock(m_fd, LOCK_EX | LOCK_NB) == 0) ::unlink(m_path.c_str());
  ::close(m_fd);
}

fs::path targetLockPath(const fs::path& target) {
  std::error_code ec;
  fs::path absolute = fs::absolute(target, ec);
  if (ec) absolute = target;
  fs::path folder = absolute.parent_path();
  if (const auto resolved = fs::weakly_canonical(folder, ec); !ec) folder = resolved;
  return folder / (absolute.filename().string() + ".lock");
}

std::error_code placeContainer(const fs::path& container, const fs::path& target, const fs::path& replaced,
                               const PrepareCopy& prepare, NotPlaced* notPlaced) {
  // The database the journals beside the target's name belong to, before
  // `prepare` may move it aside: the target, or what was kept of it.
  const auto replacedOwner = plainFileOwner(target) ? plainFileOwner(target) : plainFileOwner(replaced);
  const int in = ::open(container.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return lastError();
  struct stat info {};
  if (::fstat(in, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(in);
    return std::make_error_code(std::errc::no_such_file_or_directory);
  }
  std::string fresh;
  const int out = createBeside(target, fresh);
  if (out < 0) {
    const auto ec = lastError();
    ::close(in);
    return ec;
  }
  // A target that is replaced keeps the access its owner gave it; a new one
  // has what the umask left at its creation, whatever the container's mode.
  std::error_code ec;
  struct stat old {};
  const fs::path& modeOf = replaced.empty() ? target : replaced;
  if (::lstat(modeOf.c_str(), &old) == 0 && S_ISREG(old.st_mode) && ::fchmod(out, old.st_mode & 0777) != 0)
    ec = lastError();
  if (!ec) ec = copyBytes(in, out);
  if (!ec && ::fsync(out) != 0) ec = lastError();
  if (::close(out) != 0 && !ec) ec = lastError();
  ::close(in);
  if (!ec && prepare) {
    if (const auto why = prepare(fresh); !why.empty()) {
      if (notPlaced) notPlaced->unprepared = why;
      ec = std::make_error_code(std::errc::operation_canceled);
    }
  }
  if (!ec)
    ec = clearJournals(target, replacedOwner.value_or(::geteuid()), replacedOwner.has_value(), notPlaced);
  if (!ec && ::rename(fresh.c_str(), target.c_str()) != 0) ec = lastError();
  if (ec) ::unlink(fresh.c_str());
  return ec;
}

bool isHiddenNameOf(const std::string& name, const std::string& targetName) {
  const std::string lead = "." + targetName + ".";
  if (name.size() != lead.size() + kHiddenSuffix || name.compare(0, lead.size(), lead) != 0) return false;
  // The letters nameBeside draws from, whatever the locale calls a letter.
  return std::all_of(name.begin() + static_cast<std::ptrdiff_t>(lead.size()), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
  });
}

std::unique_ptr<KeptTarget> KeptTarget::keep(const fs::path& target, std::error_code& error) {
  error.clear();
  struct stat info {};
  if (::lstat(target.c_str(), &info) != 0) return nullptr;
  if (S_ISLNK(info.st_mode)) {
    // The container takes the place of the link, never of the file it points
    // to: only the link's text is needed to make it again.
    const fs::path text = fs::read_symlink(target, error);
    if (error) return nullptr;
    return std::unique_ptr<KeptTarget>(new KeptTarget(Kind::Link, target, {}, text.string()));
  }
  if (!S_ISREG(info.st_mode)) return nullptr;
  std::string kept;
  if (nameBeside(target, kept,
                 [&target](const std::string& name) { return ::link(target.c_str(), name.c_str()); }) == 0)
    return std::unique_ptr<KeptTarget>(new KeptTarget(Kind::SecondName, target, kept));
  // A folder that takes no second name (vfat, exFAT, some network shares):
  // the file itself moves to a hidden name, made first as an empty file of
  // its own so that the move replaces nothing else. It moves once the
  // container that takes its place lists it under that name.
  const int reserved = createBeside(target, kept);
  if (reserved < 0) {
    error = lastError();
    return nullptr;
  }
  ::close(reserved);
  return std::unique_ptr<KeptTarget>(new KeptTarget(Kind::MovedAside, target, kept));
}

std::error_code KeptTarget::moveAside() {
  if (m_kind != Kind::MovedAside || m_moved) return {};
  if (::rename(m_target.c_str(), m_path.c_str()) != 0) return lastError();
  m_moved = true;
  return {};
}

KeptTarget::~KeptTarget() {
  if (!m_done && m_kind != Kind::Link) ::unlink(m_path.c_str());
}

std::string KeptTarget::restore() {
  m_done = true;  // restored, or left for the user when that fails
  const auto failed = [](const std::error_code& ec) { return ec ? ec.message() : std::string(); };
  // Never moved: the target is where it was, beside an empty reserved name.
  if (m_kind == Kind::MovedAside && !m_moved)
    return failed(::unlink(m_path.c_str()) == 0 ? std::error_code() : lastError());
  struct stat now {};
  const bool taken = ::lstat(m_target.c_str(), &now) == 0;
  // Nothing took the target's place: it is as it was but for the name kept
  // beside it.
  struct stat kept {};
  if (m_kind == Kind::SecondName && taken && ::lstat(m_path.c_str(), &kept) == 0 &&
      kept.st_dev == now.st_dev && kept.st_ino == now.st_ino)
    return failed(::unlink(m_path.c_str()) == 0 ? std::error_code() : lastError());
  if (m_kind == Kind::MovedAside && !taken)
    return failed(::rename(m_path.c_str(), m_target.c_str()) == 0 ? std::error_code() : lastError());
  std::error_code ec;
  if (m_kind == Kind::Link && taken && S_ISLNK(now.st_mode) && fs::read_symlink(m_target, ec) == m_linkText)
    return {};
  // The journals beside the name are those of the file that took the
  // target's place, whose connections have ended; what the target held was
  // kept as its own journal left it.
  NotPlaced stays;
  if (const auto cleared =
          clearJournals(m_target, plainFileOwner(m_path).value_or(::geteuid()), false, &stays))
    return stays.journal.empty() ? cleared.message() : stays.journal;
  if (m_kind == Kind::Link) {
    // The link is made again under a name of its own and renamed into place.
    std::string made;
    const std::string& text = m_linkText;
    if (nameBeside(m_target, made,
                   [&text](const std::string& name) { return ::symlink(text.c_str(), name.c_str()); }) != 0)
      return lastError().message();
    if (::rename(made.c_str(), m_target.c_str()) != 0) {
      ec = lastError();
      ::unlink(made.c_str());
      return ec.message();
    }
    return {};
  }
  if (::rename(m_path.c_str(), m_target.c_str()) != 0) return lastError().message();
  return {};
}

std::string whyDatabaseIsInUse(const fs::path& path) {
  // The database's lock bytes: a writer holds the reserved or pending byte,
  // or the whole shared range while it commits.
  constexpr off_t kPendingByte = 0x40000000;
  constexpr off_t kSharedFirst = kPendingByte + 2;
  constexpr off_t kSharedSize = 510;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return {};
  const auto heldAgainst = [fd](short type, off_t start, off_t length) {
    struct flock probe {};
    probe.l_type = type;
    probe.l_whence = SEEK_SET;
    probe.l_start = start;
    probe.l_len = length;
    return ::fcntl(fd, F_GETLK, &probe) == 0 && probe.l_type != F_UNLCK;
  };
  const bool writing =
      heldAgainst(F_WRLCK, kPendingByte, 2) || heldAgainst(F_RDLCK, kSharedFirst, kSharedSize);
  ::close(fd);
  return writing ? "another connection is writing into it (the database is locked)" : std::string();
}

std::string whyNotARegularFile(const fs::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return {};  // nothing there, or a link to nothing
  if (S_ISREG(info.st_mode)) return {};
  if (S_ISDIR(info.st_mode)) return "it is a folder, not a database file";
  if (S_ISFIFO(info.st_mode)) return "it is a named pipe (FIFO), not a database file";
  if (S_ISSOCK(info.st_mode)) return "it is a socket, not a database file";
  if (S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode)) return "it is a device, not a database file";
  return "it is not a regular file";
}

namespace {

// Why the version table of the database at `uri` cannot be read; nothing
// when it can.
std::string whyVersionTableUnreadable(const QByteArray& uri, int flags) {
  sqlite3* db = nullptr;
  std::string why;
  if (sqlite3_open_v2(uri.constData(), &db, flags | SQLITE_OPEN_URI, nullptr) != SQLITE_OK) {
    why = db ? sqlite3_errmsg(db) : "it cannot be opened";
  } else {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, "select version_no from krv_ooak", -1, &st, nullptr) != SQLITE_OK ||
        sqlite3_step(st) == SQLITE_ERROR)
      why = sqlite3_errmsg(db);
    sqlite3_finalize(st);
  }
  sqlite3_close(db);
  return why;
}

QByteArray fileUri(const fs::path& path) {
  return QUrl::fromLocalFile(QString::fromStdString(path.string())).toEncoded();
}

// The journals a connection that died in the middle of writing leaves beside
// its database, which the next connection plays back.
constexpr const char* kJournals[] = {"-journal", "-wal"};

bool hasJournal(const fs::path& path) {
  std::error_code ec;
  for (const char* suffix : kJournals)
    if (fs::file_size(path.string() + suffix, ec) > 0 && !ec) return true;
  return false;
}

// Why the database, as its journal would leave it, has no readable version
// table: judged on a private copy of the file and its journal, so that the
// file itself stays as it is. `unchecked` tells that the copy could not be
// made or written, so that nothing was judged.
std::string whyNotAfterItsJournal(const fs::path& path, bool& unchecked) {
  unchecked = false;
  QTemporaryDir folder(QString::fromStdString(sql::scratchFolder() + "/kestrin-journal-XXXXXX"));
  if (!folder.isValid()) {
    unchecked = true;
    return "no temporary folder for a copy (" + folder.errorString().toStdString() + ")";
  }
  const fs::path copy = fs::path(folder.path().toStdString()) / "database";
  std::error_code ec;
  std::uintmax_t room = fs::file_size(path, ec);
  fs::copy_file(path, copy, ec);
  for (const char* suffix : kJournals) {
    std::error_code absent;
    if (!fs::exists(path.string() + suffix, absent)) continue;
    room += fs::file_size(path.string() + suffix, absent);
    if (!ec) fs::copy_file(path.string() + suffix, copy.string() + suffix, ec);
  }
  std::string why = ec ? ec.message() : whyVersionTableUnreadable(fileUri(copy), SQLITE_OPEN_READWRITE);
  const std::string lowered = text::lower(why);
  if (ec || lowered.find("disk i/o error") != std::string::npos ||
      lowered.find("database or disk is full") != std::string::npos) {
    unchecked = true;
    why = "its journal is played back on a copy of it in the scratch folder " +
          sql::escapeControls(fs::path(folder.path().toStdString()).parent_path().string()) +
          ", which could not be written there (" + why + "); the copy needs " + std::to_string(room) +
          " bytes there. Make room in that folder, or point " + sql::scratchFolderToPoint() +
          " at a folder with room, and run the conversion again";
  }
  return why;
}

}  // namespace

std::string whyNotAKrvDatabase(const fs::path& path) {
  // Opened as it lies on the disk: read-only, without taking locks or playing
  // back a journal a run that died left beside it.
  std::string why = whyVersionTableUnreadable(fileUri(path) + "?immutable=1", SQLITE_OPEN_READONLY);
  if (why.empty()) return {};
  // A run killed while writing leaves pages of its unfinished transaction in
  // the file, which may then read as damaged; its journal restores them.
  if (hasJournal(path)) {
    bool unchecked = false;
    const std::string afterJournal = whyNotAfterItsJournal(path, unchecked);
    if (afterJournal.empty()) return {};
    if (unchecked) return "whether it is one could not be checked: " + afterJournal;
    why += "; with its journal played back: " + afterJournal;
  }
  return "it is not a KRV database (its version table krv_ooak cannot be read: " + why + ")";
}

std::string whyPathCannotBeOpened(const fs::path& path) {
  std::error_code ec;
  fs::path absolute = fs::absolute(path, ec);
  if (ec) absolute = path;
  const sqlite3_vfs* vfs = sqlite3_vfs_find(nullptr);
  const std::size_t longest = static_cast<std::size_t>(vfs ? vfs->mxPathname : 512) - kJournalSuffix;
  const std::size_t length = absolute.string().size();
  if (length <= longest) return {};
  return "its full path is " + std::to_string(length) +
         " bytes long, and the database driver opens paths of at most " + std::to_string(longest) + " bytes";
}

}  // namespace kx
