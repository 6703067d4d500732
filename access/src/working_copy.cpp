#include "access/working_copy.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <string>
#include <utility>

#include "access/mdb_file.h"
#include "kx/text.h"

namespace kx::access {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kPrefix = "kx-access-";
constexpr const char* kMarker = "kx-access.host";
// The journals SQLite may leave beside the copy.
constexpr const char* kJournals[] = {"-journal", "-wal", "-shm"};

std::string thisHost() {
  char name[256] = {};
  if (::gethostname(name, sizeof name - 1) != 0) return {};
  return name;
}

// The marker of a working-copy folder: the computer it was made on and the
// copy's file name, one line each. Nothing when it is not a plain file of
// this user.
std::optional<std::pair<std::string, std::string>> readMarker(const fs::path& folder) {
  const int fd = ::open((folder / kMarker).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  struct stat info {};
  std::string content(512, '\0');
  ssize_t got = -1;
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::geteuid())
    got = ::read(fd, content.data(), content.size());
  ::close(fd);
  if (got <= 0) return std::nullopt;
  content.resize(static_cast<std::size_t>(got));
  const auto lineEnd = content.find('\n');
  if (lineEnd == std::string::npos) return std::nullopt;
  return std::make_pair(content.substr(0, lineEnd), text::trim(content.substr(lineEnd + 1), "\n"));
}

// Whether the folder is a working copy made by this program on this
// computer and holds nothing else: a folder of this user (no link), its
// marker naming this computer, and besides it only the copy and its
// journals, each a plain file.
bool isOwnWorkingCopy(const fs::path& folder) {
  struct stat info {};
  if (::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid())
    return false;
  const auto marker = readMarker(folder);
  const std::string host = thisHost();
  if (!marker || host.empty() || marker->first != host || marker->second.empty() ||
      marker->second.find('/') != std::string::npos)
    return false;
  const std::string& copy = marker->second;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    bool known = name == kMarker || name == copy;
    for (const char* journal : kJournals) known = known || name == copy + journal;
    struct stat entry {};
    if (!known || ::lstat(it->path().c_str(), &entry) != 0 || !S_ISREG(entry.st_mode) ||
        entry.st_uid != ::geteuid())
      return false;
  }
  return !ec;
}

// Removes the working-copy folders in `parent` whose process is gone. A
// folder is only removed when it is known as one of this program's made on
// this computer (a process number names a process of this computer only):
// a user's file or folder of a similar name, or another computer's copy on
// a shared folder, stays.
void removeAbandoned(const fs::path& parent) {
  std::error_code ec;
  for (fs::directory_iterator it(parent, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.rfind(kPrefix, 0) != 0) continue;
    const auto dash = name.find('-', kPrefix.size());
    if (dash == std::string::npos) continue;
    const std::string digits = name.substr(kPrefix.size(), dash - kPrefix.size());
    if (digits.empty() || digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos)
      continue;
    const auto pid = static_cast<pid_t>(std::stol(digits));
    if (pid <= 0 || pid == ::getpid()) continue;
    if (::kill(pid, 0) == 0 || errno != ESRCH) continue;
    if (!isOwnWorkingCopy(it->path())) continue;
    std::error_code ignored;
    fs::remove_all(it->path(), ignored);
  }
}

// Marks a new working-copy folder as this program's, made on this computer
// for the copy `name`. A folder left unmarked is never removed by a later
// run; the copy works all the same.
void markFolder(const fs::path& folder, const fs::path& name) {
  const int fd =
      ::open((folder / kMarker).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return;
  const std::string text = thisHost() + "\n" + name.string() + "\n";
  const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  ::close(fd);
  if (!written) ::unlink((folder / kMarker).c_str());
}

fs::path makeFolder(const std::vector<fs::path>& folders, const fs::path& name) {
  for (const auto& parent : folders) {
    std::error_code ec;
    if (parent.empty() || !fs::is_directory(parent, ec)) continue;
    removeAbandoned(parent);
    std::string pattern = (parent / (std::string(kPrefix) + std::to_string(::getpid()) + "-XXXXXX")).string();
    if (::mkdtemp(pattern.data())) {
      markFolder(pattern, name);
      return pattern;
    }
  }
  throw std::runtime_error("no folder for the working copy of the Access file could be made");
}

// The reading process tells its parent how it goes, one line each:
//   P                      progress (every so many rows)
//   L <tab> version        the layout written
//   V <tab> number <tab> sub
//   N <tab> note
//   R <tab> rows <tab> table
//   E <tab> reason <tab> text   the read failed
//   D                      done
constexpr std::int64_t kProgressEvery = 5000;

std::string oneLine(std::string text) {
  for (char& c : text)
    if (c == '\n' || c == '\r' || c == '\t') c = ' ';
  return text;
}

void writeAll(int fd, const std::string& text) {
  const char* data = text.data();
  std::size_t left = text.size();
  while (left > 0) {
    const ssize_t n = ::write(fd, data, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    data += n;
    left -= static_cast<std::size_t>(n);
  }
}

// A table source that tells the parent of its progress while rows are read.
class ReportingSource : public TableSource {
 public:
  ReportingSource(TableSource& inner, int fd) : m_inner(inner), m_fd(fd) {}
  const std::vector<SourceTable>& tables() const override { return m_inner.tables(); }
  void readRows(const SourceTable& table,
                const std::function<void(const std::vector<Field>&)>& row) override {
    m_inner.readRows(table, [&](const std::vector<Field>& values) {
      if (++m_rows % kProgressEvery == 0) writeAll(m_fd, "P\n");
      row(values);
    });
  }

 private:
  TableSource& m_inner;
  int m_fd;
  std::int64_t m_rows = 0;
};

[[noreturn]] void readInChild(const fs::path& accessFile, const fs::path& target, ImportLayout layout, int fd,
                              int complaints) {
  // The reading library writes its complaints about a damaged file to
  // standard error, sometimes without end: they go to the parent, which
  // takes any of them for damage, never to the user's standard error.
  if (complaints >= 0) ::dup2(complaints, 2);
  int status = 0;
  try {
    MdbFile file(accessFile);
    writeAll(fd, "P\n");
    ReportingSource source(file, fd);
    const ImportReport report = importTables(source, target, layout);
    std::string text = "L\t" + report.layoutVersion + "\nV\t" + std::to_string(report.versionNumber) + "\t" +
                       std::to_string(report.subVersion) + "\n";
    for (const auto& note : report.notes) text += "N\t" + oneLine(note) + "\n";
    for (const auto& [table, rows] : report.rows)
      text += "R\t" + std::to_string(rows) + "\t" + oneLine(table) + "\n";
    writeAll(fd, text + "D\n");
  } catch (const ReadError& e) {
    writeAll(fd, "E\t" + std::to_string(static_cast<int>(e.reason())) + "\t" + oneLine(e.what()) + "\n");
    status = 1;
  } catch (const std::exception& e) {
    writeAll(fd, "E\t" + std::to_string(static_cast<int>(ReadError::Reason::Damaged)) + "\t" +
                     oneLine(e.what()) + "\n");
    status = 1;
  }
  ::close(fd);
  ::_exit(status);
}

// The first line of a text that is not blank, trimmed.
std::string firstLine(const std::string& text) {
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string line = text::trim(std::string_view(text).substr(start, end - start), text::kWhitespace);
    if (!line.empty()) return line;
    start = end + 1;
  }
  return {};
}

std::vector<std::string> fields(const std::string& line) {
  std::vector<std::string> out;
  std::size_t start = 0;
  for (std::size_t at; (at = line.find('\t', start)) != std::string::npos; start = at + 1)
    out.push_back(line.substr(start, at - start));
  out.push_back(line.substr(start));
  return out;
}

}  // namespace

ImportReport importAccessFile(const fs::path& accessFile, const fs::path& target, ImportLayout layout,
                              std::chrono::seconds stall) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("no pipe for reading the Access file");
  int errs[2];
  if (::pipe2(errs, O_CLOEXEC) != 0) {
    ::close(fds[0]);
    ::close(fds[1]);
    throw std::runtime_error("no pipe for reading the Access file");
  }
  const pid_t parent = ::getpid();
  const pid_t child = ::fork();
  if (child < 0) {
    for (const int fd : {fds[0], fds[1], errs[0], errs[1]}) ::close(fd);
    throw std::runtime_error("no process for reading the Access file");
  }
  if (child == 0) {
    // A reading whose program is killed stops with it.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent) ::_exit(1);
    ::close(fds[0]);
    ::close(errs[0]);
    readInChild(accessFile, target, layout, fds[1], errs[1]);
  }
  ::close(fds[1]);
  ::close(errs[1]);

  // The progress lines, and the first of the library's complaints (the rest
  // is read and dropped, so that the library never waits on a full pipe).
  std::string received;
  std::string complaint;
  constexpr std::size_t kComplaintKept = 300;
  bool stalled = false;
  bool complaintsOpen = true;
  // Complaints alone are no progress: a library that complains without end
  // is still stopped once the progress pipe has been quiet for `stall`.
  auto lastProgress = std::chrono::steady_clock::now();
  for (;;) {
    const auto quiet = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - lastProgress);
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(stall) - quiet;
    if (left.count() <= 0) {
      stalled = true;
      break;
    }
    pollfd watch[2] = {{fds[0], POLLIN, 0}, {complaintsOpen ? errs[0] : -1, POLLIN, 0}};
    const int ready = ::poll(watch, 2, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) {
      stalled = true;
      break;
    }
    if (ready == 0) continue;
    char buf[4096];
    if (complaintsOpen && (watch[1].revents & (POLLIN | POLLHUP | POLLERR))) {
      const ssize_t n = ::read(errs[0], buf, sizeof buf);
      if (n > 0 && complaint.size() < kComplaintKept)
        complaint.append(buf, std::min(static_cast<std::size_t>(n), kComplaintKept - complaint.size()));
      if (n == 0 || (n < 0 && errno != EINTR)) complaintsOpen = false;
    }
    if (!(watch[0].revents & (POLLIN | POLLHUP | POLLERR))) continue;
    const ssize_t n = ::read(fds[0], buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // the reading process has ended
    received.append(buf, static_cast<std::size_t>(n));
    lastProgress = std::chrono::steady_clock::now();
  }
  ::close(fds[0]);
  if (stalled) ::kill(child, SIGKILL);
  int raw = 0;
  while (::waitpid(child, &raw, 0) < 0 && errno == EINTR) {
  }
  // What the library said before the process ended.
  for (char buf[4096]; complaintsOpen && complaint.size() < kComplaintKept;) {
    const ssize_t n = ::read(errs[0], buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    complaint.append(buf, std::min(static_cast<std::size_t>(n), kComplaintKept - complaint.size()));
  }
  ::close(errs[0]);
  std::error_code ec;
  if (stalled) {
    fs::remove(target, ec);  // whatever the stopped process had written
    throw ReadError(ReadError::Reason::Damaged, "reading the Access file made no progress for " +
                                                    std::to_string(stall.count()) + " seconds");
  }

  ImportReport report;
  bool done = false;
  std::size_t start = 0;
  for (std::size_t end; (end = received.find('\n', start)) != std::string::npos; start = end + 1) {
    const auto f = fields(received.substr(start, end - start));
    if (f[0] == "E" && f.size() >= 3) throw ReadError(static_cast<ReadError::Reason>(std::stoi(f[1])), f[2]);
    if (f[0] == "L" && f.size() >= 2) report.layoutVersion = f[1];
    if (f[0] == "V" && f.size() >= 3) {
      report.versionNumber = std::stoi(f[1]);
      report.subVersion = std::stoi(f[2]);
    }
    if (f[0] == "N" && f.size() >= 2) report.notes.push_back(f[1]);
    if (f[0] == "R" && f.size() >= 3) report.rows[f[2]] = std::stoll(f[1]);
    if (f[0] == "D") done = true;
  }
  // Any complaint of the reading library means it met a damaged page and
  // went on without it: the rows it read cannot be trusted to be all.
  if (const std::string first = firstLine(complaint); !first.empty()) {
    fs::remove(target, ec);
    throw ReadError(ReadError::Reason::Damaged, "the Access reading library reports: " + first);
  }
  if (!done || !WIFEXITED(raw) || WEXITSTATUS(raw) != 0) {
    fs::remove(target, ec);
    throw ReadError(ReadError::Reason::Damaged,
                    WIFSIGNALED(raw) ? "the reading of the Access file failed (signal " +
                                           std::to_string(WTERMSIG(raw)) + ")"
                                     : "the reading of the Access file ended before it was complete");
  }
  return report;
}

std::vector<fs::path> WorkingCopy::foldersFor(const fs::path& target) {
  std::vector<fs::path> folders;
  if (!target.empty()) folders.push_back(fs::absolute(target).parent_path());
  std::error_code ec;
  const fs::path temp = fs::temp_directory_path(ec);
  if (!ec) folders.push_back(temp);
  return folders;
}

WorkingCopy::WorkingCopy(const fs::path& accessFile, const std::vector<fs::path>& folders,
                         std::chrono::seconds stall) {
  make(folders, accessFile.filename(),
       [&](const fs::path& file) { return importAccessFile(accessFile, file, ImportLayout::Krv, stall); });
}

WorkingCopy::WorkingCopy(TableSource& source, const std::string& name, const std::vector<fs::path>& folders) {
  make(folders, fs::path(name).filename(),
       [&](const fs::path& file) { return importTables(source, file, ImportLayout::Krv); });
}

void WorkingCopy::make(const std::vector<fs::path>& folders, const fs::path& name,
                       const std::function<ImportReport(const fs::path& file)>& import) {
  m_folder = makeFolder(folders, name);
  m_file = m_folder / name;
  try {
    m_report = import(m_file);
  } catch (...) {
    std::error_code ec;
    fs::remove_all(m_folder, ec);
    throw;
  }
}

WorkingCopy::~WorkingCopy() {
  std::error_code ec;
  fs::remove_all(m_folder, ec);
}

}  // namespace kx::access
