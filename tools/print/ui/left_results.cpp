#include "left_results.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "file_replace.h"
#include "made_file.h"
#include "platform/files/held_entry.h"

namespace kx {

namespace {

namespace fs = std::filesystem;

constexpr const char* kScriptLine = "script ";

// Whether a process holds the file of that identity ("<device>:<inode>")
// open, as far as this user may see: the processes of another user are not
// looked into.
bool heldOpenByAProcess(const std::string& identity) {
  std::error_code ec;
  for (fs::directory_iterator process("/proc", ec), end; !ec && process != end; process.increment(ec)) {
    const std::string pid = process->path().filename().string();
    if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
    std::error_code unread;  // a process of another user, or one that ended
    for (fs::directory_iterator fd(process->path() / "fd", unread), fdEnd; !unread && fd != fdEnd;
         fd.increment(unread)) {
      struct stat held {};
      if (::stat(fd->path().c_str(), &held) == 0 && entryIdentity(held) == identity) return true;
    }
  }
  return false;
}

// The identity ("<device>:<inode>") of the script the result at `result`
// answers, as its first line names it, read through the handle that
// checked the result; empty when what is at the name is no result the
// exporter wrote for this user (a plain file of this user's with one name
// that names its script), which is left.
std::string scriptOfResult(const fs::path& result, struct stat& info) {
  const int fd = ::open(result.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return {};
  std::string first(256, '\0');
  const bool ours =
      ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::geteuid() && info.st_nlink == 1;
  const ssize_t got = ours ? ::read(fd, first.data(), first.size()) : -1;
  ::close(fd);
  if (got <= 0) return {};
  first.resize(static_cast<std::size_t>(got));
  first = first.substr(0, first.find('\n'));
  if (first.rfind(kScriptLine, 0) != 0) return {};
  return first.substr(std::string(kScriptLine).size());
}

}  // namespace

void clearLeftResults(const fs::path& folder) {
  // Another user of the folder may have put any file of this user's at
  // such a name: there, nothing goes.
  if (!exporter::onlyYouPutFilesIn(folder)) return;
  std::vector<fs::path> results;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.ends_with(".pqm.result")) results.push_back(it->path());
  }
  for (const fs::path& result : results) {
    struct stat info {};
    const std::string script = scriptOfResult(result, info);
    if (script.empty() || heldOpenByAProcess(script)) continue;
    exporter::MadeFile{result, info.st_dev, info.st_ino}.remove();
  }
}

}  // namespace kx
