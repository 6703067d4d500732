#include "export_own_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sstream>
#include <vector>

#include "made_file.h"
#include "tools/exporter_files.h"
#include "tools/file_mode.h"
#include "workbook_box_words.h"

namespace kx {

namespace {

namespace fs = std::filesystem;

// The names in the folder held; false when it cannot be listed.
bool namesIn(const HeldEntry& folder, std::vector<std::string>& names) {
  const int listed = folder.reopen(O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listed < 0) return false;
  DIR* dir = ::fdopendir(listed);
  if (!dir) {
    ::close(listed);
    return false;
  }
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  ::closedir(dir);
  return true;
}

// Removes the files of the folder held; nothing is followed, and a folder
// inside it is left.
void removeEntries(const HeldEntry& folder) {
  std::vector<std::string> names;
  namesIn(folder, names);
  for (const std::string& name : names) ::unlinkat(folder.fd(), name.c_str(), 0);
}

// Whether the folder held, named `left`, is an export's own folder as
// TableExportFolder makes it: this user's, 0700, holding nothing but plain
// files of the database being made ("<name>" of ".<name>.exporting-<pid>")
// and its journals. Anything else (a folder another user renamed to such a
// name, say) is no leftover of an export.
bool isExportsOwnFolder(const HeldEntry& found, const fs::path& left) {
  const struct stat& folder = found.info();
  if (folder.st_uid != ::geteuid() || (folder.st_mode & 07777) != 0700) return false;
  const std::string name = left.filename().string();
  const std::size_t mark = name.rfind(".exporting-");
  if (name.size() < 2 || name[0] != '.' || mark == std::string::npos || mark < 2) return false;
  const std::string database = name.substr(1, mark - 1);
  std::vector<std::string> names;
  if (!namesIn(found, names)) return false;
  return std::all_of(names.begin(), names.end(), [&](const std::string& entry) {
    struct stat file {};
    const bool ours = entry == database || entry == database + "-journal" || entry == database + "-wal" ||
                      entry == database + "-shm";
    return ours && ::fstatat(found.fd(), entry.c_str(), &file, AT_SYMLINK_NOFOLLOW) == 0 &&
           S_ISREG(file.st_mode);
  });
}

// Whether a process of that number runs.
bool processRuns(const std::string& pid) {
  std::error_code ec;
  return fs::exists("/proc/" + pid, ec) || ec;
}

}  // namespace

void removeExportersResult(const fs::path& file, const ExporterResult& read,
                           const std::string& scriptIdentity) {
  struct stat info {};
  if (read.fileRead.empty() || ::lstat(file.c_str(), &info) != 0) return;
  if (read.fileRead != std::to_string(info.st_dev) + ":" + std::to_string(info.st_ino)) return;
  const bool theExporters = !scriptIdentity.empty() && read.script == fileOfIdentity(scriptIdentity);
  if (theExporters || exporter::onlyYouPutFilesIn(file.parent_path()))
    exporter::MadeFile{file, info.st_dev, info.st_ino}.remove();
}

bool DescriptorOutput::flushBuffer() {
  for (char* at = pbase(); at < pptr();) {
    const ssize_t put = ::write(m_fd, at, static_cast<std::size_t>(pptr() - at));
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) {
      m_error = put < 0 ? errno : EIO;
      setp(m_buffer, m_buffer + sizeof m_buffer);
      return false;
    }
    at += put;
  }
  setp(m_buffer, m_buffer + sizeof m_buffer);
  return true;
}

DescriptorOutput::int_type DescriptorOutput::overflow(int_type c) {
  if (m_fd < 0 || m_error != 0 || !flushBuffer()) return traits_type::eof();
  if (!traits_type::eq_int_type(c, traits_type::eof())) {
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
  }
  return traits_type::not_eof(c);
}

int DescriptorOutput::sync() { return m_fd >= 0 && m_error == 0 && flushBuffer() ? 0 : -1; }

int DescriptorOutput::close() {
  if (m_fd < 0) return m_error;
  if (m_error == 0) flushBuffer();
  struct stat written {};
  if (m_error == 0 && ::fstat(m_fd, &written) == 0) m_identity = fileIdentity(written);
  if (::close(m_fd) != 0 && m_error == 0) m_error = errno;
  m_fd = -1;
  return m_error;
}

TableExportFolder::TableExportFolder(const fs::path& besideFile)
    : m_path(besideFile.parent_path() /
             ("." + besideFile.filename().string() + ".exporting-" + std::to_string(::getpid()))) {
  const std::string cannot = "cannot create the folder " + m_path.string();
  // What another user put at the name is told, with whose it is.
  auto inTheWay = [&](int error) {
    const std::string there = exporter::entryAt(m_path);
    m_error = cannot + ": " + (there.empty() ? std::strerror(error) : there + " is in the way at its name");
  };
  for (int tries = 0; tries < 100; ++tries) {
    if (::mkdir(m_path.c_str(), 0700) != 0) {
      if (errno != EEXIST) break;
      removeLeftover(m_path);
      continue;
    }
    HeldEntry made = HeldEntry::at(AT_FDCWD, m_path.string());
    // The folder held is the one made: this user's, and 0700 whatever the
    // umask.
    const int error = !made.held() ? made.error() : !made.isFolder() ? ENOTDIR : 0;
    if (error == 0 && made.owner() == ::geteuid() && made.changeMode(0700) == 0)
      m_folder = std::move(made);
    else
      inTheWay(error != 0 ? error : EEXIST);
    return;
  }
  inTheWay(errno);
}

TableExportFolder::~TableExportFolder() {
  if (!m_folder.held()) return;
  removeEntries(m_folder);
  if (atItsName()) ::rmdir(m_path.c_str());
}

std::string TableExportFolder::fileOf(const std::string& name) const {
  const HeldEntry made = m_folder.entry(name);
  return made.held() ? made.identity() : std::string();
}

bool TableExportFolder::atItsName() const { return m_folder.isAt(m_path.string(), /*follow=*/false); }

void removeLeftover(const fs::path& left) {
  const HeldEntry found = HeldEntry::at(AT_FDCWD, left.string());
  if (!found.held()) return;
  // Only what no other user could have put at the name goes: a file where
  // no other user may put one, a folder of the export's own where no other
  // user may rename a folder of this user's to that name.
  if (!found.isFolder()) {
    if (exporter::onlyYouPutFilesIn(left.parent_path())) ::unlink(left.c_str());
    return;
  }
  if (!exporter::onlyYouRenameYourFoldersIn(left.parent_path()) || !isExportsOwnFolder(found, left)) return;
  removeEntries(found);
  ::rmdir(left.c_str());
}

std::string copyIntoOwnFolder(const fs::path& from, const TableExportFolder& folder, const std::string& name,
                              unsigned mode) {
  const fs::path to = folder.path() / name;
  const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return "cannot read " + from.string() + ": " + std::strerror(errno);
  const int out =
      ::openat(folder.fd(), name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (out < 0) {
    const int made = errno;
    ::close(in);
    return "cannot create " + to.string() + ": " + std::strerror(made);
  }
  std::string error;
  char buffer[1 << 16];
  for (;;) {
    const ssize_t got = ::read(in, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) error = "cannot read " + from.string() + ": " + std::strerror(errno);
    if (got <= 0) break;
    for (ssize_t at = 0; at < got && error.empty();) {
      const ssize_t put = ::write(out, buffer + at, static_cast<std::size_t>(got - at));
      if (put < 0 && errno == EINTR) continue;
      if (put <= 0) error = "cannot write " + to.string() + ": " + std::strerror(put < 0 ? errno : EIO);
      if (put > 0) at += put;
    }
    if (!error.empty()) break;
  }
  ::close(in);
  // The mode is given through the descriptor: the file made, whatever is at
  // its name meanwhile.
  if (error.empty() && ::fchmod(out, static_cast<mode_t>(mode)) != 0)
    error = "cannot set the mode of " + to.string() + ": " + std::strerror(errno);
  if (::close(out) != 0 && error.empty()) error = "cannot write " + to.string() + ": " + std::strerror(errno);
  if (!error.empty()) ::unlinkat(folder.fd(), name.c_str(), 0);
  return error;
}

// Why the name no longer holds the file read under the lock (`read`),
// which a database made in the export's own folder is to replace or to be
// put beside; empty when it does.
std::string notAsRead(const exporter::FileState& read, const fs::path& file) {
  if (std::string changed = exporter::changedSince(read, file, "the table"); !changed.empty()) return changed;
  std::error_code ec;
  if (read.exists && fs::is_symlink(fs::symlink_status(file, ec)))
    return file.string() +
           " was made a link by another program while the table was written; it is left as it is";
  return {};
}

// Renames the database made in the export's own folder over the file read
// (`read`), or to a name that is free: never over a file that appeared
// there meanwhile. An error text, or empty.
std::string putDatabaseInPlace(const TableExportFolder& own, const fs::path& file,
                               const exporter::FileState& read) {
  const std::string made = file.filename().string();
  // Only over the file read: another put at the name since is left.
  if (read.exists) return exporter::renameOverRead(own.fd(), made, file, read, "the table");
  if (::renameat2(own.fd(), made.c_str(), AT_FDCWD, file.c_str(), RENAME_NOREPLACE) == 0) return {};
  if (errno == EEXIST)
    return "another program made a file of that name while the table was written; it is left as it is";
  if (errno != EINVAL && errno != ENOSYS) return std::strerror(errno);
  // A file system without the exclusive rename: a new link fails as well
  // when the name is taken. The own folder's name goes with the folder.
  if (::linkat(own.fd(), made.c_str(), AT_FDCWD, file.c_str(), 0) != 0) return std::strerror(errno);
  return {};
}

// The files that exports killed before their end left in a folder: the
// export's own folder ".<name>.exporting-<pid>" with the database being made
// in it (or, from before, that database itself and its journal beside the
// name), of a process that no longer runs, and the lock of that database
// when no process holds it. Removed, as nothing else uses them.
void removeLeftoversOfKilledExports(const fs::path& folder) {
  static const std::string mark = ".exporting-";
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    const std::size_t at = name.rfind(mark);
    if (name.empty() || name[0] != '.' || at == std::string::npos || at < 2) continue;
    std::string pid = name.substr(at + mark.size());
    for (const std::string_view journal : {"-journal", "-wal", "-shm"})
      if (pid.size() > journal.size() && pid.ends_with(journal)) pid.resize(pid.size() - journal.size());
    const bool digits = !pid.empty() && pid.size() <= 9 &&
                        std::all_of(pid.begin(), pid.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (!digits) continue;
    if (processRuns(pid)) continue;
    removeLeftover(it->path());
    // The lock such an export held on its database, should no one hold it.
    exporter::removeUnheldLock(folder / name.substr(1, at - 1));
  }
}

// Makes the export's script, empty, under a name no other export holds:
// "<name>.pqm", or "<name>-2.pqm", "<name>-3.pqm", ... when another export
// (of a list of the same name, in the same second) holds that one. The file
// is made exclusively, and its result's name is free too: no export writes
// into another's script or reads or removes another's result. The script
// is written through the descriptor that made it, which is returned with
// its path in `path`; -1 with the reason in `error`.
int makeScriptFile(const fs::path& folder, const std::string& name, fs::path& path, std::string& error) {
  constexpr int kTries = 1000;
  for (int n = 1; n <= kTries; ++n) {
    path = folder / (name + (n == 1 ? std::string() : "-" + std::to_string(n)) + ".pqm");
    std::error_code ec;
    if (fs::exists(fs::symlink_status(exporterResultFile(path), ec))) continue;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) return fd;
    if (const int made = errno; made != EEXIST) {
      const std::string wayOn = fileErrorWayOn(made);
      error = path.string() + ": " + fileErrorText(made) + (wayOn.empty() ? "" : ".\n\n" + wayOn);
      return -1;
    }
  }
  error = (folder / (name + ".pqm")).string() + " and " + std::to_string(kTries - 1) +
          " further names of it are taken by other exports";
  return -1;
}

bool readWhileNoExportWrites(const fs::path& file, const std::function<void()>& read, LookedLock* looked) {
  const exporter::FileLock lock(
      file, [](const std::string&) {}, [] { return false; });
  read();
  if (looked && lock.held()) looked->keep(lock.fd());
  return lock.held();
}

void LookedLock::keep(int lockFd) {
  const int fd = ::open(descriptorPath(lockFd).c_str(), O_RDONLY | O_CLOEXEC);
  reset();
  m_fd = fd;
}

void LookedLock::reset() {
  if (m_fd >= 0) ::close(m_fd);
  m_fd = -1;
}

DatabaseLock::DatabaseLock(const fs::path& file, const std::function<bool(const std::string&)>& whileWaiting)
    : m_lock(
          file, [this](const std::string& waiting) { m_waited = waiting; },
          [this, &whileWaiting] { return whileWaiting(m_waited); },
          [this](int fd) { readReplacements(fd); }) {}

void DatabaseLock::readReplacements(int fd) {
  struct stat lockFile {};
  if (::fstat(fd, &lockFile) != 0) return;
  std::string told;
  char buffer[4096];
  for (off_t at = 0; told.size() < (1u << 20);) {
    const ssize_t got = ::pread(fd, buffer, sizeof buffer, at);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    told.append(buffer, static_cast<std::size_t>(got));
    at += got;
  }
  const bool othersMayWrite = othersMayWriteInto(fd);
  std::istringstream lines(told);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    std::string kind;
    Replacement replaced;
    if (words >> kind >> replaced.from >> replaced.to && kind == "replaced") {
      replaced.lockOwner = lockFile.st_uid;
      replaced.othersMayWrite = othersMayWrite;
      m_replaced.push_back(replaced);
    }
  }
}

void DatabaseLock::tellReplaced(const std::string& from, const std::string& to) {
  // Only into the export's own lock file: one found where another user may
  // put a file may be any file of this user's.
  if (!m_lock.held() || !m_lock.own()) return;
  const std::string line = "replaced " + from + " " + to + "\n";
  struct stat lockFile {};
  if (::fstat(m_lock.fd(), &lockFile) != 0) return;
  // Best effort: a lock file this user may only read tells nothing, and a
  // waiting export then refuses the new file with the reason.
  const ssize_t put = ::pwrite(m_lock.fd(), line.data(), line.size(), lockFile.st_size);
  // An export that waited on an earlier lock file of the database, which
  // its holder let go and removed, may open the name only once this lock is
  // let go: the lock file stays while it waits, so that it reads the line.
  if (put == static_cast<ssize_t>(line.size())) m_lock.keepForWaiting();
}

std::string DatabaseLock::replacedBy(const std::string& asked, unsigned owner) const {
  // Only what the owner of the file asked about told, in a lock no other
  // user could write into, leads from it: another user's line would lead
  // the export into a file of theirs.
  auto trusted = [owner](const Replacement& replaced) {
    return replaced.lockOwner == owner && !replaced.othersMayWrite;
  };
  std::string file = asked;
  for (std::size_t step = 0; step < m_replaced.size(); ++step) {
    const auto next = std::find_if(m_replaced.begin(), m_replaced.end(), [&](const Replacement& replaced) {
      return replaced.from == file && trusted(replaced);
    });
    if (next == m_replaced.end()) break;
    file = next->to;
  }
  return file;
}

}  // namespace kx
