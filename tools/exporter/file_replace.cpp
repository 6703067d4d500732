#include "file_replace.h"

#include <fcntl.h>
#include <signal.h>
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

}  // namespace kx::exporter
