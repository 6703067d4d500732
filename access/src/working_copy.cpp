#include "access/working_copy.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "access/mdb_file.h"

namespace kx::access {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kPrefix = "kx-access-";

// Removes the working-copy folders in `parent` whose process is gone.
void removeAbandoned(const fs::path& parent) {
  std::error_code ec;
  for (fs::directory_iterator it(parent, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.rfind(kPrefix, 0) != 0) continue;
    const auto dash = name.find('-', kPrefix.size());
    if (dash == std::string::npos) continue;
    const long pid = std::strtol(name.substr(kPrefix.size(), dash - kPrefix.size()).c_str(), nullptr, 10);
    if (pid <= 0 || pid == static_cast<long>(::getpid())) continue;
    if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
    std::error_code ignored;
    fs::remove_all(it->path(), ignored);
  }
}

fs::path makeFolder(const std::vector<fs::path>& folders) {
  for (const auto& parent : folders) {
    std::error_code ec;
    if (parent.empty() || !fs::is_directory(parent, ec)) continue;
    removeAbandoned(parent);
    std::string pattern = (parent / (std::string(kPrefix) + std::to_string(::getpid()) + "-XXXXXX")).string();
    if (::mkdtemp(pattern.data())) return pattern;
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

[[noreturn]] void readInChild(const fs::path& accessFile, const fs::path& target, ImportLayout layout,
                              int fd) {
  // The reading library writes its own complaints about a damaged file to
  // standard error, sometimes without end: they are not the user's.
  const int quiet = ::open("/dev/null", O_WRONLY);
  if (quiet >= 0) ::dup2(quiet, 2);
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
  const pid_t parent = ::getpid();
  const pid_t child = ::fork();
  if (child < 0) {
    ::close(fds[0]);
    ::close(fds[1]);
    throw std::runtime_error("no process for reading the Access file");
  }
  if (child == 0) {
    // A reading whose program is killed stops with it.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent) ::_exit(1);
    ::close(fds[0]);
    readInChild(accessFile, target, layout, fds[1]);
  }
  ::close(fds[1]);

  std::string received;
  bool stalled = false;
  for (;;) {
    pollfd watch{fds[0], POLLIN, 0};
    const int ready = ::poll(&watch, 1, static_cast<int>(stall.count() * 1000));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) {
      stalled = true;
      break;
    }
    char buf[4096];
    const ssize_t n = ::read(fds[0], buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // the reading process has ended
    received.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fds[0]);
  if (stalled) ::kill(child, SIGKILL);
  int raw = 0;
  while (::waitpid(child, &raw, 0) < 0 && errno == EINTR) {
  }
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
  m_folder = makeFolder(folders);
  m_file = m_folder / accessFile.filename();
  try {
    m_report = importAccessFile(accessFile, m_file, ImportLayout::Krv, stall);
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
