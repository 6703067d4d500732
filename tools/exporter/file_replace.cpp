#include "file_replace.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>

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

}  // namespace

fs::path temporaryBeside(const fs::path& file) {
  return file.parent_path() / ("." + file.filename().string() + ".writing-" + std::to_string(::getpid()));
}

std::string putInPlace(const fs::path& temporary, const fs::path& file, std::optional<fs::perms> mode) {
  std::error_code ec;
  auto failed = [&](const std::string& text) {
    fs::remove(temporary, ec);
    return text;
  };
  if (mode) {
    fs::permissions(temporary, *mode, ec);
    if (ec)
      return failed("cannot give " + temporary.string() + " the mode of " + file.string() + ": " +
                    ec.message());
  }
  if (!syncPath(temporary, O_RDONLY))
    return failed("cannot write " + temporary.string() + " to the disk: " + std::strerror(errno));
  fs::rename(temporary, file, ec);
  if (ec) return failed("cannot replace " + file.string() + ": " + ec.message());
  // The rename is on the disk once the folder is; a folder that cannot be
  // synchronised (some file systems refuse) still holds the new name.
  syncPath(file.parent_path().empty() ? fs::path(".") : file.parent_path(), O_RDONLY | O_DIRECTORY);
  return {};
}

void clearLeftovers(const fs::path& file, const fs::path& sheetsFile) {
  const fs::path folder = file.parent_path().empty() ? fs::path(".") : file.parent_path();
  std::error_code ec;
  for (const fs::path& own : {file, sheetsFile}) {
    const std::string hidden = "." + own.filename().string();
    if (own == file)
      for (const std::string& old : {hidden + ".writing", hidden + ".sheets.writing"})
        fs::remove(folder / old, ec);
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
      const std::string name = it->path().filename().string();
      if (const pid_t writer = idAfter(name, hidden + ".writing-"); writer && !lives(writer)) {
        std::error_code removed;
        fs::remove(it->path(), removed);
      }
      if (const pid_t setter = idAfter(name, hidden + ".replaced-");
          setter && !lives(setter) && name == hidden + ".replaced-" + std::to_string(setter)) {
        std::error_code moved;
        if (fs::exists(fs::symlink_status(own, moved)))
          fs::remove(it->path(), moved);
        else
          fs::rename(it->path(), own, moved);
      }
    }
    ec.clear();
  }
}

FileLock::FileLock(const fs::path& file)
    : m_path(file.parent_path() / ("." + file.filename().string() + ".lock")) {
  // The lock is on the file that bears the name once it is held: a run that
  // let it go removes the name, so one that waited on the old file tries
  // again with the file now there.
  for (;;) {
    m_fd = ::open(m_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (m_fd < 0) {
      m_error = "cannot lock " + file.string() + " (" + m_path.string() + "): " + std::strerror(errno);
      return;
    }
    int locked;
    while ((locked = ::flock(m_fd, LOCK_EX)) != 0 && errno == EINTR) {
    }
    if (locked != 0) {
      m_error = "cannot lock " + file.string() + " (" + m_path.string() + "): " + std::strerror(errno);
      ::close(m_fd);
      m_fd = -1;
      return;
    }
    struct stat held {};
    struct stat named {};
    if (::fstat(m_fd, &held) == 0 && ::lstat(m_path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
        held.st_ino == named.st_ino)
      return;
    ::close(m_fd);
  }
}

FileLock::~FileLock() {
  if (m_fd < 0) return;
  ::unlink(m_path.c_str());
  ::close(m_fd);
}

FileState fileState(const fs::path& file) {
  FileState state;
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0) return state;
  state.exists = true;
  state.device = st.st_dev;
  state.inode = st.st_ino;
  state.size = st.st_size;
  state.modifiedSeconds = st.st_mtim.tv_sec;
  state.modifiedNanoseconds = st.st_mtim.tv_nsec;
  return state;
}

std::string changedSince(const FileState& read, const fs::path& file) {
  const FileState now = fileState(file);
  if (!read.exists && !now.exists) return {};
  if (!read.exists)
    return file.string() + " was made by another program while the workbook was written; it is left as it is";
  if (!now.exists)
    return file.string() +
           " was removed or renamed by another program while the workbook was written; nothing is put in its "
           "place";
  if (now.device != read.device || now.inode != read.inode || now.size != read.size ||
      now.modifiedSeconds != read.modifiedSeconds || now.modifiedNanoseconds != read.modifiedNanoseconds)
    return file.string() +
           " was changed by another program while the workbook was written; it is left as it is, as that "
           "program wrote it";
  return {};
}

}  // namespace kx::exporter
