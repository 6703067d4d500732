#include "file_replace.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "platform/files/held_entry.h"
#include "tools/file_mode.h"

namespace kx::exporter {

namespace {

namespace fs = std::filesystem;

bool syncPath(const fs::path& path, int flags) {
  const int fd = ::open(path.c_str(), flags | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = ::fsync(fd) == 0;
  return ::close(fd) == 0 && ok;
}

// Whether a process of the id lives (one this user may not signal lives too).
bool lives(pid_t pid) { return pid > 0 && (::kill(pid, 0) == 0 || errno == EPERM); }

// The process id that follows `prefix` in a name ("<prefix><digits>" with
// anything after a "."), or 0 when the name is no such name.
pid_t idAfter(const std::string& name, const std::string& prefix) {
  if (name.rfind(prefix, 0) != 0) return 0;
  const char* first = name.data() + prefix.size();
  const char* last = name.data() + name.size();
  long id = 0;
  const auto [end, ec] = std::from_chars(first, last, id);
  if (ec != std::errc() || end == first || (end != last && *end != '.')) return 0;
  return static_cast<pid_t>(id);
}

// A file a run set aside (`aside`) goes back under its name while that is
// free, and goes when a newer file holds the name; only a plain file of this
// user's own, reached through the handle that checked it: one another user of
// the folder made, or put at the name meanwhile, is left as it is.
void putBack(const fs::path& aside, const fs::path& own) {
  const HeldEntry held = HeldEntry::at(AT_FDCWD, aside.string());
  if (!held.isPlainFile() || held.owner() != ::geteuid()) return;
  // A new name of the very file checked, made only where none is.
  const bool named = ::linkat(AT_FDCWD, held.path().c_str(), AT_FDCWD, own.c_str(), AT_SYMLINK_FOLLOW) == 0;
  if ((named || errno == EEXIST) && held.isAt(aside.string(), /*follow=*/false)) ::unlink(aside.c_str());
}

}  // namespace

std::string entryAt(const fs::path& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return {};
  return entryOf(info, path);
}

std::string entryOf(const struct stat& info, const fs::path& path) {
  std::error_code ec;
  const fs::path to = S_ISLNK(info.st_mode) ? fs::read_symlink(path, ec) : fs::path();
  return entryWords(info, ec ? std::string() : to.string());
}

std::string entryWithNames(const struct stat& info, const fs::path& path) {
  const std::string entry = entryOf(info, path);
  if (!S_ISREG(info.st_mode) || info.st_nlink <= 1) return entry;
  return entry + " with " + std::to_string(info.st_nlink) + " names (a further name of a file elsewhere)";
}

int createOwnFile(const fs::path& path, std::string& error) {
  for (int tries = 0; tries < 100; ++tries) {
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) break;
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0) return fd;
    if (errno != EEXIST) break;
  }
  error = "cannot create " + path.string() + ": " + std::strerror(errno);
  return -1;
}

std::string copyIntoOwnFile(const fs::path& from, const fs::path& to) {
  const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return "cannot read " + from.string() + ": " + std::strerror(errno);
  std::string error;
  const int out = createOwnFile(to, error);
  if (out < 0) {
    ::close(in);
    return error;
  }
  char buffer[1 << 16];
  for (;;) {
    const ssize_t got = ::read(in, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      error = "cannot read " + from.string() + ": " + std::strerror(errno);
      break;
    }
    if (got == 0) break;
    for (ssize_t at = 0; at < got && error.empty();) {
      const ssize_t put = ::write(out, buffer + at, static_cast<std::size_t>(got - at));
      if (put < 0 && errno == EINTR) continue;
      if (put <= 0) error = "cannot write " + to.string() + ": " + std::strerror(errno);
      if (put > 0) at += put;
    }
    if (!error.empty()) break;
  }
  ::close(in);
  if (::close(out) != 0 && error.empty()) error = "cannot write " + to.string() + ": " + std::strerror(errno);
  if (!error.empty()) ::unlink(to.c_str());
  return error;
}

namespace {

// The folder's status, a link at its name followed, and whether another
// user may put a file in it (its access list read too); false when it
// cannot be told.
bool folderStatus(const fs::path& folder, struct stat& info, bool& othersMay) {
  const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool told = ::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode);
  othersMay = !told || othersMayPutFilesInFolder(fd);
  ::close(fd);
  return told;
}

}  // namespace

bool onlyYouPutFilesIn(const fs::path& folder) {
  struct stat info {};
  bool othersMay = true;
  return folderStatus(folder, info, othersMay) && !othersMay;
}

bool onlyYouRenameYourFoldersIn(const fs::path& folder) {
  struct stat info {};
  bool othersMay = true;
  return folderStatus(folder, info, othersMay) && kx::onlyYouRenameYourEntriesIn(info, othersMay);
}

std::string renamedInByOthers(const fs::path& folder) {
  const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  struct stat info {};
  const bool told = fd >= 0 && ::fstat(fd, &info) == 0;
  const bool others = !told || othersMayRenameInFolder(fd);
  if (fd >= 0) ::close(fd);
  if (!others) return {};
  const bool everyUser = told && kx::everyUserMayRenameIn(info);
  return std::string("in a folder that lets ") + (everyUser ? "every user" : "another user") +
         " rename what is in it (it may be any file moved there)";
}

void removeUnheldLock(const fs::path& file) {
  // In a folder another user may write, a file at the lock's name may be
  // any file of this user's moved there: it is left.
  if (!onlyYouPutFilesIn(file.parent_path())) return;
  const fs::path path = file.parent_path() / ("." + file.filename().string() + ".lock");
  int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0 && errno == EACCES) fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return;
  // Held for the moment it takes to remove the name: a run that opened the
  // file meanwhile finds its name gone once it holds it, and makes it anew.
  // Only a lock, a plain file with one name, goes: no run makes anything
  // else there.
  struct stat held {};
  if (::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && held.st_nlink == 1 &&
      ::flock(fd, LOCK_EX | LOCK_NB) == 0 && namesDescriptor(path.string(), fd))
    ::unlink(path.c_str());
  ::close(fd);
}

std::string putInPlace(const fs::path& temporary, const fs::path& file, std::optional<fs::perms> mode,
                       const FileState& read) {
  std::error_code ec;
  const int fd = ::open(temporary.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  const int openError = errno;
  auto failed = [&](const std::string& text) {
    if (fd >= 0) ::close(fd);
    fs::remove(temporary, ec);
    return text;
  };
  const std::string notWritten = "; nothing is put in place of " + file.string();
  if (fd < 0)
    return failed(openError == ELOOP
                      ? temporary.string() + " is a link another program put in place of the file written" +
                            notWritten
                      : "cannot open " + temporary.string() + ": " + std::strerror(openError));
  struct stat made {};
  if (::fstat(fd, &made) != 0 || !S_ISREG(made.st_mode))
    return failed(temporary.string() + " is not the file written" + notWritten);
  if (mode && ::fchmod(fd, static_cast<mode_t>(*mode) & 07777) != 0)
    return failed("cannot give " + temporary.string() + " the mode of " + file.string() + ": " +
                  std::strerror(errno));
  if (::fsync(fd) != 0)
    return failed("cannot write " + temporary.string() + " to the disk: " + std::strerror(errno));
  // Only the file opened, given its mode and synchronised is renamed.
  if (!namesDescriptor(temporary.string(), fd))
    return failed(temporary.string() + " was replaced by another program" + notWritten);
  // Only over the workbook read, or at a name still free.
  if (std::string error = renameOverRead(AT_FDCWD, temporary.string(), file, read, "the workbook");
      !error.empty())
    return failed(error);
  ::close(fd);
  // The rename is on the disk once the folder is; a folder that cannot be
  // synchronised (some file systems refuse) still holds the new name.
  syncPath(file.parent_path().empty() ? fs::path(".") : file.parent_path(), O_RDONLY | O_DIRECTORY);
  return {};
}

WorkbookWritingFolder::WorkbookWritingFolder(const fs::path& beside) {
  std::string name = (beside.parent_path() / ("." + beside.filename().string() + ".writing-" +
                                              std::to_string(::getpid()) + ".XXXXXX"))
                         .string();
  if (!::mkdtemp(name.data())) {
    m_error = "cannot make a folder beside " + beside.string() + " to write it in: " + std::strerror(errno);
    return;
  }
  m_name = name;
  // Another user may have put a folder or a link of theirs at the name
  // since: what is held is this run's own only when it is a folder of this
  // user's (no other may make such a folder).
  HeldEntry made = HeldEntry::at(AT_FDCWD, name);
  const int heldError = !made.held() ? made.error() : !made.isFolder() ? ENOTDIR : 0;
  if (heldError != 0 || made.owner() != ::geteuid()) {
    m_error = "the folder " + name + ", made beside " + beside.string() +
              " to write it in, was replaced by " +
              (heldError != 0
                   ? std::string("a link or a file of another program (") + std::strerror(heldError) + ")"
                   : "a folder of the user " + userName(made.owner())) +
              " before it was used; nothing is written";
    return;
  }
  m_folder = std::move(made);
  // The maker's alone, whatever the umask.
  if (const int modeError = m_folder.changeMode(S_IRWXU); modeError != 0) {
    m_error = "cannot make the folder " + name + " this user's alone: " + std::strerror(modeError);
    return;
  }
  if (!m_folder.reachableByPath())
    m_error = "cannot reach the folder " + name + " through its descriptor (" + path().string() +
              "): the system's /proc is needed";
}

WorkbookWritingFolder::~WorkbookWritingFolder() {
  if (!m_folder.held()) return;
  std::vector<fs::path> inside;
  std::error_code ec;
  for (fs::directory_iterator it(path(), ec), end; !ec && it != end; it.increment(ec))
    inside.push_back(it->path());
  for (const fs::path& each : inside) fs::remove_all(each, ec);
  // The folder goes while it bears its name; one put at the name since is
  // another program's.
  if (m_folder.isAt(m_name.string(), /*follow=*/false)) ::rmdir(m_name.c_str());
}

fs::path WorkbookWritingFolder::path() const { return m_folder.path(); }

std::string WorkbookWritingFolder::named(std::string text) const {
  return namedThrough(std::move(text), path(), m_name);
}

std::string namedThrough(std::string text, const fs::path& through, const fs::path& name) {
  const std::string handle = through.string();
  for (auto at = text.find(handle); at != std::string::npos; at = text.find(handle, at)) {
    const std::size_t after = at + handle.size();
    if (after < text.size() && std::isdigit(static_cast<unsigned char>(text[after]))) {
      at = after;
      continue;
    }
    text.replace(at, handle.size(), name.string());
    at += name.string().size();
  }
  return text;
}

void clearLeftovers(const fs::path& file, const fs::path& sheetsFile) {
  const fs::path folder = file.parent_path().empty() ? fs::path(".") : file.parent_path();
  // What another user of the folder could have put at a leftover's name (a
  // file of this user's renamed there, say) is not the run's to remove.
  const bool filesYours = onlyYouPutFilesIn(folder);
  const bool foldersYours = onlyYouRenameYourFoldersIn(folder);
  std::error_code ec;
  for (const fs::path& own : {file, sheetsFile}) {
    const std::string hidden = "." + own.filename().string();
    if (own == file && filesYours)
      for (const std::string& old : {hidden + ".writing", hidden + ".sheets.writing"})
        fs::remove(folder / old, ec);
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
      const std::string name = it->path().filename().string();
      if (const pid_t writer = idAfter(name, hidden + ".writing-"); writer && !lives(writer)) {
        std::error_code removed;
        const fs::file_status found = fs::symlink_status(it->path(), removed);
        struct stat info {};
        // A writing folder is this user's, 0700.
        const bool runsFolder = fs::is_directory(found) && ::lstat(it->path().c_str(), &info) == 0 &&
                                info.st_uid == ::geteuid() && (info.st_mode & 07777) == S_IRWXU;
        if (fs::is_directory(found)) {
          if (runsFolder && foldersYours) fs::remove_all(it->path(), removed);
        } else if (filesYours) {
          fs::remove(it->path(), removed);
        }
      }
      if (const pid_t setter = idAfter(name, hidden + ".replaced-");
          filesYours && setter && !lives(setter) && name == hidden + ".replaced-" + std::to_string(setter))
        putBack(it->path(), own);
    }
    ec.clear();
  }
}

namespace {

// The process that holds a lock on a file of that inode, from the system's
// table of locks: its id (0 when the table does not say it), nothing when
// no process holds one; `read` tells whether the table could be read. The
// inode alone is compared (some file systems give the table other device
// numbers than a file's status): a lock on another file of the same inode
// number counts as held, which makes a run wait, never take a lock that is
// held.
std::optional<pid_t> lockHolder(ino_t inode, bool& read) {
  std::ifstream locks("/proc/locks");
  read = static_cast<bool>(locks);
  const std::string wanted = ":" + std::to_string(inode);
  for (std::string line; std::getline(locks, line);) {
    std::istringstream fields(line);
    std::string number, kind, advisory, access, file;
    long pid = 0;
    fields >> number >> kind;
    if (kind == "->") continue;  // a process that waits for the lock
    fields >> advisory >> access >> pid >> file;
    if (file.size() > wanted.size() && file.ends_with(wanted)) return static_cast<pid_t>(pid > 0 ? pid : 0);
  }
  return std::nullopt;
}

// Opens the lock file, for writing where this user may, else for reading
// (a lock needs either), or makes it: its descriptor, or -1 with errno set
// (EEXIST when another run made it meanwhile). A named pipe is opened
// without waiting for a writer, to be told and let go.
// The mode and group a lock file made takes: who may write the file may
// open its lock, whatever the umask of the run that made it.
struct LockShape {
  mode_t mode = 0600;
  std::optional<gid_t> group;
};

// Best effort: a lock file left with the umask's mode or its maker's group
// still locks, and one that no process holds goes when met.
void shapeLock(int fd, const LockShape& shape) {
  [[maybe_unused]] const int modeSet = ::fchmod(fd, shape.mode);
  [[maybe_unused]] const int groupSet = shape.group ? ::fchown(fd, static_cast<uid_t>(-1), *shape.group) : 0;
}

void markLock(int fd);

// A lock file made whole before it bears its name: made without a name in
// the lock's folder, given its mode, group and mark, locked, and only then
// linked in at the name. Another export that opens the name finds it marked
// and held. -1 with errno when the name is taken (EEXIST) or the link fails;
// -2 where the folder's file system makes no file without a name, or no
// link can be made from one: the lock is then made at its name.
int makeLockWhole(const fs::path& path, const LockShape& shape) {
  const fs::path folder = path.parent_path().empty() ? fs::path(".") : path.parent_path();
  const int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd < 0) return -2;
  shapeLock(fd, shape);
  markLock(fd);
  int locked;
  while ((locked = ::flock(fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
  }
  const std::string unnamed = "/proc/self/fd/" + std::to_string(fd);
  if (locked == 0 && ::linkat(AT_FDCWD, unnamed.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0)
    return fd;
  const int error = errno;
  ::close(fd);
  if (locked != 0 || error == ENOENT || error == EOPNOTSUPP || error == EPERM || error == EXDEV) return -2;
  errno = error;
  return -1;
}

int openLockFile(const fs::path& path, const LockShape& shape, bool& made, bool& whole) {
  made = false;
  whole = false;
  int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0 && errno == EACCES) fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd >= 0 || errno != ENOENT) return fd;
  fd = makeLockWhole(path, shape);
  if (fd != -2) {
    made = whole = fd >= 0;
    return fd;
  }
  fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  made = fd >= 0;
  return fd;
}

// Whether a process (this one, through a descriptor other than `own`) has
// a file open by the lock's name: the lock itself, or one its holder let go
// and removed, on which an export still waits.
bool lockOpenElsewhere(const fs::path& lock, int own) {
  std::error_code ec;
  const fs::path folder = fs::canonical(lock.parent_path(), ec);
  if (ec) return false;
  const std::string named = (folder / lock.filename()).string();
  const std::string removed = named + " (deleted)";
  const std::string self = std::to_string(::getpid());
  const std::string ownFd = std::to_string(own);
  for (fs::directory_iterator process("/proc", ec), end; !ec && process != end; process.increment(ec)) {
    const std::string pid = process->path().filename().string();
    if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
    std::error_code unread;  // a process of another user, or one that ended
    for (fs::directory_iterator fd(process->path() / "fd", unread), fdEnd; !unread && fd != fdEnd;
         fd.increment(unread)) {
      if (pid == self && fd->path().filename() == ownFd) continue;
      char target[4096];
      const ssize_t length = ::readlink(fd->path().c_str(), target, sizeof target);
      if (length <= 0) continue;
      const std::string_view opened(target, static_cast<std::size_t>(length));
      if (opened == named || opened == removed) return true;
    }
  }
  return false;
}

// The line a run writes first into a lock file it makes: its own identity.
// No other file bears it, so a run that finds it there knows the file for
// a lock an export of this user's made, wherever it lies.
std::string lockMark(const struct stat& info) { return "lock " + entryIdentity(info) + "\n"; }

void markLock(int fd) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) return;
  const std::string mark = lockMark(info);
  // Best effort: an unmarked lock still locks, and is left where found.
  [[maybe_unused]] const ssize_t put = ::pwrite(fd, mark.data(), mark.size(), 0);
}

// Whether the lock file held is one an export of this user's made: a plain
// file of this user's with one name, into which no other user may write,
// that begins with its own mark.
bool markedLock(int fd) {
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_nlink != 1 || info.st_uid != ::geteuid())
    return false;
  if (othersMayWriteInto(fd)) return false;
  const std::string mark = lockMark(info);
  std::string read(mark.size(), '\0');
  ssize_t got;
  while ((got = ::pread(fd, read.data(), read.size(), 0)) < 0 && errno == EINTR) {
  }
  return got == static_cast<ssize_t>(mark.size()) && read == mark;
}

}  // namespace

FileLock::FileLock(const fs::path& file, const std::function<void(const std::string&)>& waiting,
                   const std::function<bool()>& whileWaiting, const std::function<void(int)>& onLocked)
    : m_path(file.parent_path() / ("." + file.filename().string() + ".lock")) {
  // A pause of the wait: the caller's own work, or a plain sleep. False
  // once the caller waits no longer.
  auto pause = [&](std::chrono::milliseconds length) {
    if (whileWaiting) {
      if (!whileWaiting()) {
        m_cancelled = true;
        return false;
      }
      length = std::min(length, std::chrono::milliseconds(20));
    }
    std::this_thread::sleep_for(length);
    return true;
  };
  const std::string cannot = "cannot lock " + file.string() + " (" + m_path.string() + ")";
  const std::string inTheWay =
      "If no program uses " + m_path.string() + ", remove it or rename it out of the way, and export again.";
  bool told = false;
  auto tell = [&](std::optional<pid_t> holder) {
    if (told) return;
    told = true;
    waiting(file.string() + " is being written by another export" +
            (holder && *holder ? " (process " + std::to_string(*holder) + ")" : std::string()) +
            ", which holds its lock " + m_path.string());
  };
  // Who may write the file may open its lock: a lock file made takes the
  // file's mode and group, whatever the umask of the run that made it. A
  // link at the name (which no run writes through) lends it neither: the
  // lock of a new file is made.
  struct stat book {};
  const bool bookExists = ::lstat(file.c_str(), &book) == 0 && S_ISREG(book.st_mode);
  LockShape shape;
  shape.mode = (bookExists ? book.st_mode : ~currentUmask()) & 0666;
  if (bookExists) shape.group = book.st_gid;
  // The lock is on the file that bears the name once it is held: a run that
  // let it go removes the name, so one that waited on the old file tries
  // again with the file now there. The file let go stays open until the
  // next is: all through its wait, the run has a lock file of the name open
  // (which keeps a lock told into for it at its name: keepForWaiting).
  int letGo = -1;
  for (;;) {
    bool made = false;
    bool whole = false;
    m_fd = openLockFile(m_path, shape, made, whole);
    const int openError = errno;
    if (letGo >= 0) ::close(letGo);
    letGo = -1;
    if (m_fd < 0) {
      if (openError == EEXIST) continue;
      struct stat named {};
      const bool there = ::lstat(m_path.c_str(), &named) == 0;
      // A link, a folder or a pipe another user put at the lock's name is
      // never followed nor used: it is told, with whose it is.
      if (there && !S_ISREG(named.st_mode)) {
        m_found = entryAt(m_path);
        m_error = cannot + ": " + m_found + " is in the way at the lock's name";
        m_wayOn = inTheWay;
        m_cause = Cause::InTheWay;
        return;
      }
      if (openError != EACCES || !there) {
        m_error = cannot + ": " + std::strerror(openError);
        m_systemError = openError;
        const bool noRoom = openError == ENOSPC || openError == EDQUOT;
        m_cause = noRoom ? Cause::NoRoom
                  : !there && (openError == EACCES || openError == EPERM || openError == EROFS)
                      ? Cause::FolderShut
                      : Cause::Other;
        if (noRoom) {
          m_wayOn = "Free space on that disk, or choose a file in another folder, and export again.";
        }
        return;
      }
      // Another user's lock file this user may not open: while a process
      // holds it, wait; one that none holds was left by a run that was
      // killed, and goes. (Should its owner take it in the same instant,
      // the check before the rename still keeps what either run wrote.)
      bool tableRead = false;
      if (const auto holder = lockHolder(named.st_ino, tableRead)) {
        tell(holder);
        if (!pause(std::chrono::milliseconds(100))) return;
        continue;
      }
      if (!tableRead) {
        m_error = cannot + ": " + std::strerror(openError) +
                  "; whether an export holds it cannot be told (the system's table of locks cannot be read)";
        m_cause = Cause::HoldersUnknown;
        m_found = entryAt(m_path);
        return;
      }
      if (::unlink(m_path.c_str()) != 0 && errno != ENOENT) {
        m_systemError = errno;
        m_error = cannot + ": " + std::strerror(openError) +
                  "; it was left by an export that ended without letting it go, and cannot be removed: " +
                  std::strerror(m_systemError);
        m_cause = Cause::LeftBehind;
        m_found = entryAt(m_path);
        return;
      }
      continue;
    }
    // What was opened at the name is the lock only when it is a plain file
    // with one name: a named pipe, or a further name of a file elsewhere
    // (another user's hard link), is never written into nor removed. A lock
    // file left with no name was let go by its holder since it was opened:
    // the lock is what is at the name now.
    struct stat opened {};
    const bool seen = made || ::fstat(m_fd, &opened) == 0;
    if (!made && seen && S_ISREG(opened.st_mode) && opened.st_nlink == 0) {
      letGo = m_fd;
      continue;
    }
    if (!made && (!seen || !S_ISREG(opened.st_mode) || opened.st_nlink != 1)) {
      m_found = entryWithNames(opened, m_path);
      m_error = cannot + ": " + m_found + " is in the way at the lock's name";
      m_wayOn = inTheWay;
      m_cause = Cause::InTheWay;
      ::close(m_fd);
      m_fd = -1;
      return;
    }
    if (made && !whole) {
      shapeLock(m_fd, shape);
      markLock(m_fd);
    }
    int locked;
    while ((locked = ::flock(m_fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
    }
    if (locked != 0 && errno == EWOULDBLOCK) {
      struct stat held {};
      bool tableRead = false;
      tell(::fstat(m_fd, &held) == 0 ? lockHolder(held.st_ino, tableRead) : std::nullopt);
      if (whileWaiting) {
        // Tried again and again, the caller answering in between.
        do {
          if (!pause(std::chrono::milliseconds(20))) {
            ::close(m_fd);
            m_fd = -1;
            return;
          }
        } while ((locked = ::flock(m_fd, LOCK_EX | LOCK_NB)) != 0 &&
                 (errno == EWOULDBLOCK || errno == EINTR));
      } else {
        while ((locked = ::flock(m_fd, LOCK_EX)) != 0 && errno == EINTR) {
        }
      }
    }
    if (locked != 0) {
      m_systemError = errno;
      m_error = cannot + ": " + std::strerror(m_systemError);
      m_cause = Cause::Other;
      ::close(m_fd);
      m_fd = -1;
      return;
    }
    if (onLocked) onLocked(m_fd);
    if (namesDescriptor(m_path.string(), m_fd)) {
      m_own = made || onlyYouPutFilesIn(m_path.parent_path()) || markedLock(m_fd);
      return;
    }
    letGo = m_fd;
  }
}

FileLock::~FileLock() {
  if (m_fd < 0) return;
  // The name goes only when the lock is the run's own, and while it names
  // the lock held: a file found where another user may put one (any file of
  // this user's renamed there, say) is used and left, and another file put
  // at the name since (another user renamed the lock aside) is not this
  // run's. A lock kept for the runs that wait stays while one has a lock
  // file of the name open.
  if (m_own && namesDescriptor(m_path.string(), m_fd) &&
      !(m_keepForWaiting && lockOpenElsewhere(m_path, m_fd)))
    ::unlink(m_path.c_str());
  ::close(m_fd);
}

FileState fileStateOf(const struct stat& info) {
  FileState state;
  state.exists = true;
  state.device = info.st_dev;
  state.inode = info.st_ino;
  state.size = info.st_size;
  state.modifiedSeconds = info.st_mtim.tv_sec;
  state.modifiedNanoseconds = info.st_mtim.tv_nsec;
  return state;
}

FileState fileState(const fs::path& file) {
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0) return {};
  return fileStateOf(st);
}

namespace {

// Why `now` is not the file `read` tells, in changedSince's words; empty
// when it is.
std::string changeBetween(const FileState& read, const FileState& now, const fs::path& file,
                          const std::string& written) {
  if (!read.exists && !now.exists) return {};
  if (!read.exists)
    return file.string() + " was made by another program while " + written +
           " was written; it is left as it is";
  if (!now.exists)
    return file.string() + " was removed or renamed by another program while " + written +
           " was written; nothing is put in its place";
  if (now.device != read.device || now.inode != read.inode || now.size != read.size ||
      now.modifiedSeconds != read.modifiedSeconds || now.modifiedNanoseconds != read.modifiedNanoseconds)
    return file.string() + " was changed by another program while " + written +
           " was written; it is left as it is, as that program wrote it";
  return {};
}

// Why the name could not be replaced: the system's reason and, where the
// name holds another user's file in a folder with the sticky bit (which
// lets only the file's owner or the folder's rename it), whose file it is
// and the way on.
std::string notReplaced(const fs::path& file, int error) {
  std::string words = "cannot replace " + file.string() + ": " + std::strerror(error);
  struct stat named {};
  struct stat folder {};
  const fs::path parent = file.parent_path().empty() ? fs::path(".") : file.parent_path();
  if ((error == EPERM || error == EACCES) && ::lstat(file.c_str(), &named) == 0 &&
      named.st_uid != ::geteuid() && ::stat(parent.c_str(), &folder) == 0 &&
      (folder.st_mode & S_ISVTX) != 0 && folder.st_uid != ::geteuid())
    words += ": it is " + entryWords(named, {}) +
             ", in a folder with the sticky bit, where only its owner or the folder's may replace it. Choose "
             "another name, or ask the user " +
             userName(named.st_uid) + " to remove it, and export again";
  return words;
}

}  // namespace

std::string changedSince(const FileState& read, const fs::path& file, const std::string& written) {
  return changeBetween(read, fileState(file), file, written);
}

std::string renameOverRead(int folder, const std::string& name, const fs::path& file, const FileState& read,
                           const std::string& written) {
  const unsigned how = read.exists ? RENAME_EXCHANGE : RENAME_NOREPLACE;
  if (::renameat2(folder, name.c_str(), AT_FDCWD, file.c_str(), how) != 0) {
    const int error = errno;
    if (error == ENOENT || error == EEXIST) return changedSince(read, file, written);
    if (error != EINVAL && error != ENOSYS) return notReplaced(file, error);
    // No exchange here: renamed after a last look.
    if (std::string changed = changedSince(read, file, written); !changed.empty()) return changed;
    if (::renameat(folder, name.c_str(), AT_FDCWD, file.c_str()) != 0) return notReplaced(file, errno);
    return {};
  }
  if (!read.exists) return {};
  // The file taken from the name, now at `name`: only the one read goes.
  struct stat taken {};
  const bool seen = ::fstatat(folder, name.c_str(), &taken, AT_SYMLINK_NOFOLLOW) == 0;
  const std::string changed = !seen ? file.string() + " cannot be told to be the file read"
                              : S_ISLNK(taken.st_mode)
                                  ? file.string() + " was made a link by another program while " + written +
                                        " was written; it is left as it is"
                                  : changeBetween(read, fileStateOf(taken), file, written);
  if (changed.empty()) return {};
  if (::renameat2(folder, name.c_str(), AT_FDCWD, file.c_str(), RENAME_EXCHANGE) != 0)
    return changed + " (it could not be put back at its name: " + std::strerror(errno) + "; it lies at " +
           name + ")";
  return changed;
}

}  // namespace kx::exporter
