// The real exporter in a folder anyone may write (mode 0777), where the
// user nobody renames a file of root's to the name of a file the run makes
// and removes: the result being written, the result, the mark of a new
// workbook, a file the run writes beside the workbook. The run removes only
// what it made; root's file stays as it was, and a run that cannot go on
// for it says so and what to do. Also: another workbook of root's renamed to
// the name of the one an Insert was asked about is written only where no
// other user may rename root's files.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "exporter_process.h"
#include "kx/access_list.h"
#include "kx/safety_stop.h"
#include "kx/temp_env.h"
#include "tools/exporter_files.h"

namespace kx {
namespace {

using namespace exporttest;
namespace fs = std::filesystem;

constexpr uid_t kNobody = 65534;
constexpr const char* kNeedsSuperuser =
    "needs the superuser: the user nobody renames a file of root's in a folder anyone may write";
constexpr const char* kRootsBytes = "root's own file, which no export made\n";

// A folder anyone may write (0777, no sticky bit), under /tmp (which every
// user may pass), removed when the test ends.
struct SharedFolder {
  fs::path path;
  SharedFolder() {
    std::string name = "/tmp/kx-renamed-XXXXXX";
    if (::mkdtemp(name.data())) path = name;
    if (!path.empty()) fs::permissions(path, fs::perms::all);
  }
  ~SharedFolder() {
    std::error_code ec;
    if (!path.empty()) fs::remove_all(path, ec);
  }
};

// The user nobody renames `from` to `to` (a process of that user's).
bool nobodyRenames(const fs::path& from, const fs::path& to) {
  const pid_t child = ::fork();
  if (child == 0)
    ::_exit(::setgroups(0, nullptr) == 0 && ::setgid(kNobody) == 0 && ::setuid(kNobody) == 0 &&
                    ::rename(from.c_str(), to.c_str()) == 0
                ? 0
                : 1);
  int status = 0;
  return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A file of root's in the folder (0644), renamed by nobody to `name`.
void rootsFileRenamedTo(const fs::path& folder, const std::string& name) {
  const fs::path roots = folder / ("roots-" + name);
  std::ofstream(roots, std::ios::binary | std::ios::trunc) << kRootsBytes;
  fs::permissions(roots, fs::perms(0644), fs::perm_options::replace);
  ASSERT_TRUE(nobodyRenames(roots, folder / name)) << name;
}

void rootsFileIsAt(const fs::path& file) {
  struct stat info {};
  ASSERT_EQ(::lstat(file.c_str(), &info), 0) << "root's file at " << file << " was removed";
  EXPECT_EQ(info.st_uid, 0u);
  EXPECT_EQ(test::TempEnv::readFile(file), kRootsBytes) << file;
}

// At the name of the result being written, or of the result: the first is
// left, and the run writes its result under a name of its own; the second
// is left, and the run, which cannot tell its result there, writes nothing
// and says what to do. Done so, the next run goes through.
TEST(PellorinOtherUser, AFileRenamedToTheResultsNamesIsLeft) {
  if (::geteuid() != 0) GTEST_SKIP() << kNeedsSuperuser;
  for (const std::string suffix : {".result.writing", ".result"}) {
    SCOPED_TRACE(suffix);
    const SharedFolder shared;
    ASSERT_FALSE(shared.path.empty());
    const fs::path script = scriptFor(shared.path, "Mine", "W", 3);
    const fs::path renamed = shared.path / ("Mine.pqm" + suffix);
    ASSERT_NO_FATAL_FAILURE(rootsFileRenamedTo(shared.path, renamed.filename().string()));
    const fs::path errors = shared.path / "errors.txt";
    const int status = finished(runExporter(script, errors));
    const std::string said = test::TempEnv::readFile(errors);
    rootsFileIsAt(renamed);
    const fs::path book = shared.path / "W.xls";
    if (suffix == ".result.writing") {
      EXPECT_EQ(status, 0) << said;
      EXPECT_TRUE(fs::exists(book));
      const ExporterResult result = readExporterResult(shared.path / "Mine.pqm.result");
      EXPECT_EQ(result.sheets, std::vector<std::string>{"Mine"}) << result.error;
      continue;
    }
    EXPECT_EQ(status, 3) << said;
    EXPECT_FALSE(fs::exists(book)) << said;
    EXPECT_NE(said.find("cannot write " + renamed.string() +
                        ": a file of yours (the user root) is at its name, "
                        "which is no result of this script"),
              std::string::npos)
        << said;
    EXPECT_NE(said.find("Move it out of the way and export again"), std::string::npos) << said;
    fs::rename(renamed, shared.path / "moved");
    EXPECT_EQ(finished(runExporter(script, errors)), 0) << test::TempEnv::readFile(errors);
    EXPECT_TRUE(fs::exists(book));
  }
}

// The exporter, traced from its start, stopped at a system call (its run,
// the thread that begins it); the thread that takes requests to end is not
// traced.
class TracedExporter {
 public:
  explicit TracedExporter(const fs::path& script, const fs::path& errors) {
    const std::string scriptPath = script.string();
    const std::string errorsPath = errors.string();
    m_pid = ::fork();
    if (m_pid == 0) {
      if (::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) _exit(125);
      const int fd = ::open(errorsPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      ::dup2(fd, 2);
      ::execl(KX_PELLORIN, KX_PELLORIN, scriptPath.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    int status = 0;
    m_traced = m_pid > 0 && ::waitpid(m_pid, &status, 0) == m_pid && WIFSTOPPED(status);
    if (m_traced) ::ptrace(PTRACE_SETOPTIONS, m_pid, nullptr, PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL);
  }
  ~TracedExporter() {
    if (m_pid <= 0 || m_ended) return;
    ::kill(m_pid, SIGKILL);
    ::waitpid(m_pid, nullptr, 0);
  }
  TracedExporter(const TracedExporter&) = delete;
  TracedExporter& operator=(const TracedExporter&) = delete;

  bool traced() const { return m_traced; }
  pid_t pid() const { return m_pid; }
  // From system call to system call until the moment is reached.
  void stepUntil(const std::function<bool()>& reached) {
    int passOn = 0;
    while (!reached()) {
      int status = 0;
      ASSERT_EQ(::ptrace(PTRACE_SYSCALL, m_pid, nullptr, passOn), 0);
      ASSERT_EQ(::waitpid(m_pid, &status, 0), m_pid);
      ASSERT_TRUE(WIFSTOPPED(status)) << "the exporter ended before the moment the test waits for";
      const int signal = WSTOPSIG(status);
      passOn = signal == (SIGTRAP | 0x80) || signal == SIGTRAP ? 0 : signal;
    }
  }
  // Sends a request to end, and returns once the thread that takes
  // requests has it (it waits for the run to let it in).
  void requestToEnd() {
    const auto end = std::chrono::steady_clock::now() + kx::test::kSafetyStop;
    const std::string task = "/proc/" + std::to_string(m_pid) + "/task/";
    auto callOf = [&](const std::string& thread) {
      std::ifstream in(task + thread + "/syscall");
      std::string call;
      in >> call;
      return call;
    };
    std::string taker;
    while (taker.empty()) {
      for (const auto& entry : fs::directory_iterator(task))
        if (entry.path().filename() != std::to_string(m_pid) &&
            callOf(entry.path().filename().string()) == std::to_string(SYS_rt_sigtimedwait))
          taker = entry.path().filename().string();
      ASSERT_LT(std::chrono::steady_clock::now(), end)
          << kx::test::safetyStopped("no thread of the exporter waited for requests");
    }
    ::kill(m_pid, SIGTERM);
    while (callOf(taker) != std::to_string(SYS_futex)) {
      ASSERT_LT(std::chrono::steady_clock::now(), end)
          << kx::test::safetyStopped("the request was not taken");
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  // Lets the run go on; its exit status.
  int goOnToTheEnd() {
    ::ptrace(PTRACE_DETACH, m_pid, nullptr, 0);
    m_ended = true;
    return finished(m_pid);
  }

 private:
  pid_t m_pid = -1;
  bool m_traced = false;
  bool m_ended = false;
};

// The moment the exporter has made the mark of the new workbook, nobody
// renames root's file over it, and puts a file at the workbook's name, so
// that the run, which finds another program made the workbook meanwhile,
// writes nothing. Root's file at the mark's name is left as it is.
TEST(PellorinOtherUser, AFileRenamedOverTheMarkOfAFailedRunIsLeft) {
  if (::geteuid() != 0) GTEST_SKIP() << kNeedsSuperuser;
  const SharedFolder shared;
  ASSERT_FALSE(shared.path.empty());
  const fs::path script = scriptFor(shared.path, "Mine", "W", 3);
  const fs::path mark = workbookSheetsFile(shared.path / "W.xls");
  TracedExporter exporter(script, shared.path / "errors.txt");
  if (!exporter.traced()) GTEST_SKIP() << "this system lets no test trace a program";
  ASSERT_NO_FATAL_FAILURE(exporter.stepUntil([&] { return fs::exists(fs::symlink_status(mark)); }));
  ASSERT_NO_FATAL_FAILURE(rootsFileRenamedTo(shared.path, mark.filename().string()));
  ASSERT_NO_FATAL_FAILURE(rootsFileRenamedTo(shared.path, "W.xls"));
  EXPECT_EQ(exporter.goOnToTheEnd(), 3) << test::TempEnv::readFile(shared.path / "errors.txt");
  rootsFileIsAt(mark);
  rootsFileIsAt(shared.path / "W.xls");
}

// A request to end the moment the exporter has made the mark of the new
// workbook, nobody having renamed a file of root's over the mark and over
// the run's lock, to the name of the result being written, and to the name
// of a file of the run's beside the workbook (".W.xls.writing-<its id>",
// and one more after it).
// The run ends cancelled, and every file of root's is left as it is.
TEST(PellorinOtherUser, ACancelledRunLeavesFilesRenamedToItsNames) {
  if (::geteuid() != 0) GTEST_SKIP() << kNeedsSuperuser;
  const SharedFolder shared;
  ASSERT_FALSE(shared.path.empty());
  const fs::path script = scriptFor(shared.path, "Mine", "W", 3);
  const fs::path mark = workbookSheetsFile(shared.path / "W.xls");
  TracedExporter exporter(script, shared.path / "errors.txt");
  if (!exporter.traced()) GTEST_SKIP() << "this system lets no test trace a program";
  const std::string writing = ".W.xls.writing-" + std::to_string(exporter.pid());
  for (const std::string& name : {writing, writing + ".root", std::string("Mine.pqm.result.writing")})
    ASSERT_NO_FATAL_FAILURE(rootsFileRenamedTo(shared.path, name));
  ASSERT_NO_FATAL_FAILURE(exporter.stepUntil([&] { return fs::exists(fs::symlink_status(mark)); }));
  for (const std::string& name : {mark.filename().string(), std::string(".W.xls.lock")})
    ASSERT_NO_FATAL_FAILURE(rootsFileRenamedTo(shared.path, name));
  ASSERT_NO_FATAL_FAILURE(exporter.requestToEnd());
  EXPECT_EQ(exporter.goOnToTheEnd(), kExporterCancelled)
      << test::TempEnv::readFile(shared.path / "errors.txt");
  for (const std::string& name : {writing, writing + ".root", std::string("Mine.pqm.result.writing"),
                                  mark.filename().string(), std::string(".W.xls.lock")}) {
    SCOPED_TRACE(name);
    rootsFileIsAt(shared.path / name);
  }
  EXPECT_FALSE(fs::exists(shared.path / "W.xls"));
}

// An Insert asked about a workbook of root's: before the exporter runs, that
// workbook is moved aside and another workbook of root's, with one name, is
// renamed to its name. Where another user may rename root's files (0777;
// root's 0770 of the group nogroup, which holds the user nobody; root's 0755
// whose access list lets nobody write; nobody's own 1777, whose owner
// renames anything in it), nobody did it: the file found may be any file of
// root's moved there, and the exporter writes nothing into it and says why.
// Where no other user may (root's 1777, sticky; root's 0755), root did it
// itself: the worksheet is added to the file at the name.
TEST(PellorinOtherUser, AnotherWorkbookOfYoursAtTheNameIsWrittenOnlyWhereNoOtherUserRenamesYourFiles) {
  if (::geteuid() != 0) GTEST_SKIP() << kNeedsSuperuser;
  const SharedFolder shared;
  ASSERT_FALSE(shared.path.empty());
  const std::string every = "in a folder that lets every user rename what is in it";
  const std::string another = "in a folder that lets another user rename what is in it";
  using Folder = test::FolderOfUsers;

  const Folder folders[] = {
      {"0777", fs::perms(0777), 0, 0, false, every},
      {"root's 0770 of the group nogroup", fs::perms(0770), 0, kNobody, false, another},
      {"root's 0755 whose access list lets nobody write", fs::perms(0755), 0, 0, true, another},
      {"nobody's 1777", fs::perms(01777), kNobody, kNobody, false, another},
      {"root's 1777", fs::perms(01777), 0, 0, false, ""},
      {"root's 0755", fs::perms(0755), 0, 0, false, ""},
  };
  bool noLists = false;
  int run = 0;
  for (const Folder& f : folders) {
    SCOPED_TRACE(f.what);
    const fs::path folder = shared.path / ("F" + std::to_string(++run));
    bool withoutList = false;
    ASSERT_TRUE(test::makeFolderOfUsers(folder, f, kNobody, withoutList));
    if (withoutList) {
      noLists = true;
      continue;
    }
    const fs::path book = folder / "W.xls";
    const fs::path other = folder / "other.xls";
    ASSERT_EQ(finished(runExporter(scriptFor(folder, "First", "W", 2), folder / "first.err")), 0);
    ASSERT_EQ(finished(runExporter(scriptFor(folder, "Other", "other", 2), folder / "other.err")), 0);
    fs::permissions(other, fs::perms(0666), fs::perm_options::replace);
    const std::string asked = workbookIdentity(book);
    const std::string found = test::TempEnv::readFile(other);
    if (f.renames.empty()) {
      fs::rename(book, folder / "W.aside");
      fs::rename(other, book);
    } else {
      ASSERT_TRUE(nobodyRenames(book, folder / "W.aside"));
      ASSERT_TRUE(nobodyRenames(other, book));
    }
    const fs::path errors = folder / "third.err";
    ::setenv(kExporterWorkbookVariable, (std::string(kExporterInsert) + " " + asked).c_str(), 1);
    const int status = finished(runExporter(scriptFor(folder, "Third", "W", 2), errors));
    ::unsetenv(kExporterWorkbookVariable);
    const std::string said = test::TempEnv::readFile(errors);
    if (f.renames.empty()) {
      EXPECT_EQ(status, 0) << said;
      EXPECT_FALSE(test::TempEnv::readFile(book) == found)
          << "the worksheet was not added to the file at the name";
      continue;
    }
    EXPECT_EQ(status, 4) << said;
    EXPECT_NE(said.find(book.string() +
                        " is no longer the workbook the question was about: a file of yours (the user root) "
                        "was put at its name since, " +
                        f.renames +
                        " (it may be any file moved there), so nothing is written into it. Export again and "
                        "choose a file in a folder of your own."),
              std::string::npos)
        << said;
    EXPECT_TRUE(test::TempEnv::readFile(book) == found) << "the file renamed to the name was written";
  }
  if (noLists) GTEST_SKIP() << "the file system keeps no access lists: the folder with one was not tried";
}

}  // namespace
}  // namespace kx
