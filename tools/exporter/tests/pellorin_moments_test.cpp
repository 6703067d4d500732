// The real exporter against what another program does at the moment a file
// of the run's own appears: another user of a folder anyone may write swaps
// each file and folder the run writes the workbook in for a link as soon as
// it appears, and a request to end comes the moment the lock file is made.
// Nothing outside is written or changed, the workbook is written whole or
// left as it was, the status says which, and a cancelled run leaves no lock.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/ptrace.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "exporter_process.h"
#include "kx/safety_stop.h"
#include "kx/temp_env.h"
#include "package_parts.h"
#include "tools/exporter_files.h"

namespace kx {
namespace {

using namespace exporttest;
namespace fs = std::filesystem;

// A folder made for the test under /tmp (which every user may pass),
// removed when the test ends.
struct TestFolder {
  fs::path path;
  explicit TestFolder(const std::string& stem) {
    std::string name = "/tmp/" + stem + "-XXXXXX";
    if (::mkdtemp(name.data())) path = name;
  }
  ~TestFolder() {
    std::error_code ec;
    if (!path.empty()) fs::remove_all(path, ec);
  }
};

// Starts the exporter on a script, asked to overwrite when `overwrite`, its
// standard error into `errors`.
pid_t startExporter(const fs::path& script, const fs::path& errors, bool overwrite) {
  const std::string scriptPath = script.string();
  const std::string errorsPath = errors.string();
  std::vector<char*> arguments = {const_cast<char*>(KX_PELLORIN), const_cast<char*>(scriptPath.c_str()),
                                  nullptr};
  HandRunEnvironment environment(overwrite);
  const pid_t child = fork();
  if (child == 0) {
    const int fd = ::open(errorsPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(fd, 2);
    ::execve(KX_PELLORIN, arguments.data(), environment.get());
    _exit(127);
  }
  return child;
}

// "<folder>/<name>" into `out`, without allocating (in a forked child).
void joined(char (&out)[PATH_MAX], const char* folder, const char* name) {
  out[0] = '\0';
  std::strncat(out, folder, PATH_MAX - 1);
  std::strncat(out, "/", PATH_MAX - 1 - std::strlen(out));
  std::strncat(out, name, PATH_MAX - 1 - std::strlen(out));
}

// The other user of the shared folder: a process of the user nobody (of
// this user when the test runs as no superuser) that, as soon as a file or
// folder an exporter writes a workbook in appears there
// (".<workbook>.writing-..."), swaps it for a link: a file for a link to
// the file outside, a folder (moved aside) for a link to a folder of links
// to that file. It writes a byte to `told` once it watches, and one for
// each swap. Ends when killed.
class Swapper {
 public:
  Swapper(const fs::path& shared, const fs::path& outside, const fs::path& trap) {
    int pipes[2];
    if (::pipe2(pipes, O_CLOEXEC) != 0) return;
    const std::string folder = shared.string();
    const std::string target = outside.string();
    const std::string links = trap.string();
    m_pid = fork();
    if (m_pid == 0) {
      ::close(pipes[0]);
      swapAsTheyAppear(folder.c_str(), target.c_str(), links.c_str(), pipes[1]);
    }
    ::close(pipes[1]);
    m_told = pipes[0];
    char byte = 0;
    m_watching = m_pid > 0 && ::read(m_told, &byte, 1) == 1;
    ::fcntl(m_told, F_SETFL, O_NONBLOCK);
  }
  ~Swapper() {
    if (m_pid > 0) {
      ::kill(m_pid, SIGKILL);
      finished(m_pid);
    }
    if (m_told >= 0) ::close(m_told);
  }
  Swapper(const Swapper&) = delete;
  Swapper& operator=(const Swapper&) = delete;

  bool watching() const { return m_watching; }
  // Stops swapping (the process is stopped; what appears meanwhile is
  // looked at once it goes on, when it is gone), or goes on swapping.
  void hold() {
    if (m_pid > 0) ::kill(m_pid, SIGSTOP);
  }
  void letGo() {
    if (m_pid > 0) ::kill(m_pid, SIGCONT);
  }
  // The swaps made since the last call.
  int swaps() {
    int count = 0;
    char bytes[256];
    for (ssize_t got; (got = ::read(m_told, bytes, sizeof bytes)) > 0;) count += static_cast<int>(got);
    return count;
  }

 private:
  [[noreturn]] static void swapAsTheyAppear(const char* shared, const char* outside, const char* trap,
                                            int told) {
    if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0))
      _exit(126);
    const int watch = ::inotify_init1(IN_CLOEXEC);
    if (watch < 0 || ::inotify_add_watch(watch, shared, IN_CREATE | IN_MOVED_TO) < 0) _exit(125);
    const char byte = 1;
    if (::write(told, &byte, 1) != 1) _exit(124);
    alignas(inotify_event) char events[64 * 1024];
    char path[PATH_MAX];
    char aside[PATH_MAX];
    char number[32];
    for (unsigned long taken = 0;;) {
      const ssize_t got = ::read(watch, events, sizeof events);
      for (ssize_t at = 0; at < got;) {
        const auto* event = reinterpret_cast<const inotify_event*>(events + at);
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        if (event->len == 0 || event->name[0] != '.' || !std::strstr(event->name, ".writing-")) continue;
        joined(path, shared, event->name);
        struct stat found {};
        if (::lstat(path, &found) != 0) continue;
        // "taken-<number>", written without allocating.
        char* digit = number + sizeof number - 1;
        *digit = '\0';
        for (unsigned long n = ++taken; n; n /= 10) *--digit = static_cast<char>('0' + n % 10);
        joined(aside, shared, "taken-");
        std::strncat(aside, digit, PATH_MAX - 1 - std::strlen(aside));
        bool swapped = false;
        if (S_ISDIR(found.st_mode))
          swapped = ::rename(path, aside) == 0 && ::symlink(trap, path) == 0;
        else if (S_ISREG(found.st_mode))
          swapped = ::symlink(outside, aside) == 0 && ::rename(aside, path) == 0;
        if (swapped && ::write(told, &byte, 1) != 1) _exit(124);
      }
    }
  }

  pid_t m_pid = -1;
  int m_told = -1;
  bool m_watching = false;
};

struct FileNow {
  bool exists = false;
  bool link = false;
  std::string bytes;
  fs::perms mode = fs::perms::none;
  bool operator==(const FileNow&) const = default;
};

void PrintTo(const FileNow& file, std::ostream* out) {
  if (!file.exists)
    *out << "none";
  else if (file.link)
    *out << "a link";
  else
    *out << file.bytes.size() << " bytes, mode " << std::oct << static_cast<unsigned>(file.mode) << std::dec;
}

FileNow fileNow(const fs::path& file) {
  FileNow now;
  std::error_code ec;
  const fs::file_status status = fs::symlink_status(file, ec);
  now.exists = fs::exists(status);
  now.link = fs::is_symlink(status);
  if (now.exists && !now.link) {
    now.bytes = test::TempEnv::readFile(file);
    now.mode = status.permissions();
  }
  return now;
}

// In a folder anyone may write (mode 0777, no sticky bit), another user
// swaps every file and folder the exporter writes the workbook in for a
// link as soon as it appears. Whether the workbook is added to (Insert),
// replaced (--overwrite) or made anew: the file outside that the links
// point to (a workbook only its owner may read, mode 0600) keeps its bytes
// and mode, the workbook is never a link, and each run either wrote the
// worksheet and says so (status 0, the workbook holding what it should and
// its mode) or wrote nothing and says why (status 3, the workbook as it was).
TEST(PellorinMoments, AnOwnFileSwappedForALinkIsNeitherFollowedNorPutInPlace) {
  const TestFolder shared("kx-shared");
  const TestFolder apart("kx-apart");
  ASSERT_FALSE(shared.path.empty() || apart.path.empty());
  fs::permissions(shared.path, fs::perms::all);

  // The file outside, and the first workbook each case starts from.
  ASSERT_EQ(finished(runExporter(scriptFor(apart.path, "Secret", "secret", 3), apart.path / "secret.err")),
            0);
  const fs::path outside = apart.path / "secret.xls";
  fs::permissions(outside, fs::perms::owner_read | fs::perms::owner_write);
  const FileNow outsideBefore = fileNow(outside);
  const fs::path kept = apart.path / "secret.kept";
  fs::copy_file(outside, kept);
  ASSERT_EQ(finished(runExporter(scriptFor(apart.path, "First", "first", 3), apart.path / "first.err")), 0);
  const fs::path first = apart.path / "first.xls";

  // The folder of links a swapped folder leads to.
  const fs::path trap = shared.path / "trap";
  Swapper swapper(shared.path, outside, trap);
  ASSERT_TRUE(swapper.watching()) << "the other user's program cannot watch " << shared.path;

  struct Case {
    std::string name;
    bool existing;
    bool overwrite;
    std::set<std::string> sheets;
  };
  const Case cases[] = {
      {"insert", true, false, {"First", "Mine"}},
      {"overwrite", true, true, {"Mine"}},
      {"new", false, false, {"Mine"}},
  };
  const fs::perms anyoneWrites = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                 fs::perms::group_write | fs::perms::others_read | fs::perms::others_write;
  auto failures = [] {
    return ::testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count();
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int failedBefore = failures();
    const fs::path book = shared.path / (c.name + ".xls");
    const fs::path script = scriptFor(apart.path, "Mine", c.name, 2000);
    // Edited to name the shared folder: the script itself lies apart.
    {
      std::string text = test::TempEnv::readFile(script);
      const std::string location = " location = " + apart.path.string() + "\r\n";
      text.replace(text.find(location), location.size(), " location = " + shared.path.string() + "\r\n");
      std::ofstream(script, std::ios::binary | std::ios::trunc) << text;
    }
    int swapped = 0;
    int written = 0;
    for (int run = 0; run < 40 && (swapped < 3 || written == 0); ++run) {
      SCOPED_TRACE(run);
      std::error_code ec;
      fs::remove(book, ec);
      fs::remove(shared.path / ("." + book.filename().string() + ".sheets"), ec);
      if (c.existing) {
        fs::copy_file(first, book);
        fs::permissions(book, anyoneWrites);
      }
      // Each run starts from the file outside as it was.
      fs::copy_file(kept, outside, fs::copy_options::overwrite_existing);
      fs::permissions(outside, fs::perms::owner_read | fs::perms::owner_write);
      fs::remove_all(trap, ec);
      fs::create_directory(trap);
      fs::create_symlink(outside, trap / "workbook.xlsx");
      fs::create_symlink(outside, trap / book.filename());
      const FileNow bookBefore = fileNow(book);

      // Where the other user won every run so far (one busy core favours
      // it), one run goes unswapped, so that a run that writes is seen.
      const bool unswapped = swapped >= 3 && written == 0;
      if (unswapped) swapper.hold();
      const int status = finished(startExporter(script, apart.path / "mine.err", c.overwrite));
      if (unswapped) swapper.letGo();
      swapped += swapper.swaps();
      const std::string said = test::TempEnv::readFile(apart.path / "mine.err");
      EXPECT_EQ(fileNow(outside), outsideBefore)
          << "the file outside is kept; status " << status << ": " << said;
      EXPECT_FALSE(fs::is_symlink(book)) << "status " << status << ": " << said;
      if (status == 0) {
        ++written;
        EXPECT_EQ(sheetNames(book), c.sheets);
        if (c.existing) {
          EXPECT_EQ(fs::status(book).permissions(), anyoneWrites);
        }
      } else {
        EXPECT_EQ(status, 3) << said;
        EXPECT_NE(said.find(book.filename().string()), std::string::npos) << said;
        EXPECT_EQ(fileNow(book), bookBefore) << said;
      }
      if (failures() > failedBefore) break;
    }
    EXPECT_GT(swapped, 0) << "the other user swapped none of the exporter's files";
    EXPECT_GT(written, 0) << "no run wrote its worksheet";
  }
}

// The system call that a thread of a process is in ("running" when it is
// in none), as its /proc entry says.
std::string systemCallOf(pid_t process, pid_t thread) {
  std::ifstream in("/proc/" + std::to_string(process) + "/task/" + std::to_string(thread) + "/syscall");
  std::string call;
  in >> call;
  return call;
}

std::vector<pid_t> threadsOf(pid_t process) {
  std::vector<pid_t> threads;
  std::error_code ec;
  for (fs::directory_iterator it("/proc/" + std::to_string(process) + "/task", ec), end; !ec && it != end;
       it.increment(ec))
    threads.push_back(static_cast<pid_t>(std::stol(it->path().filename().string())));
  return threads;
}

// A request to end (SIGTERM) that comes the moment the lock file beside
// the workbook is made: the exporter is stopped (traced) at the first
// system call after which the lock file is there, and sent the request.
// Once the thread that takes requests has it (the exporter ended, or that
// thread waits for the run), the exporter goes on. It ends cancelled
// (status 6) with the workbook as it was and no lock, nor any other file
// of its own, left beside it.
class RequestAsTheLockIsMade {
 public:
  RequestAsTheLockIsMade() = default;
  RequestAsTheLockIsMade(const RequestAsTheLockIsMade&) = delete;
  RequestAsTheLockIsMade& operator=(const RequestAsTheLockIsMade&) = delete;

  // The folder, and the workbook the run is to leave as it is.
  void prepare() {
    fs::remove_all(m_folder);
    fs::create_directories(m_folder);
    // A folder no other user may write, whatever the umask: there the run
    // removes what it made beside the workbook.
    fs::permissions(m_folder, fs::perms(0755), fs::perm_options::replace);
    ASSERT_EQ(finished(runExporter(scriptFor(m_folder, "First", "b127", 3), m_folder / "first.err")), 0);
    fs::remove(m_folder / "First.pqm.result");
    m_before = test::TempEnv::readFile(m_book);
  }
  // An exporter or a thread of it left stopped by a failed assertion goes
  // with the test.
  ~RequestAsTheLockIsMade() {
    if (m_ended || m_exporter <= 0) return;
    ::kill(m_exporter, SIGKILL);
    if (m_taker > 0) ::waitpid(m_taker, nullptr, __WALL);
    ::waitpid(m_exporter, nullptr, 0);
  }

  // Starts the exporter traced, goes on from system call to system call
  // until its lock file is there, and sends the request once the thread
  // that takes requests waits for them. Returns when that thread has it
  // (m_ended when the exporter ended meanwhile).
  void requestAsTheLockIsMade() {
    const std::string script = scriptFor(m_folder, "Ended", "b127", 3).string();
    const std::string errors = m_errors.string();
    m_exporter = fork();
    if (m_exporter == 0) {
      if (::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) _exit(125);
      const int fd = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      ::dup2(fd, 2);
      ::execl(KX_PELLORIN, KX_PELLORIN, script.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    ASSERT_EQ(::waitpid(m_exporter, &m_status, 0), m_exporter);
    m_ended = !WIFSTOPPED(m_status);
    if (WIFEXITED(m_status) && WEXITSTATUS(m_status) == 125)
      GTEST_SKIP() << "this system lets no test trace a program";
    ASSERT_TRUE(WIFSTOPPED(m_status)) << "the exporter stops as it starts, traced";
    ::ptrace(PTRACE_SETOPTIONS, m_exporter, nullptr, PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL);
    // From system call to system call until the lock file is there.
    int passOn = 0;
    for (;;) {
      ASSERT_EQ(::ptrace(PTRACE_SYSCALL, m_exporter, nullptr, passOn), 0);
      ASSERT_EQ(::waitpid(m_exporter, &m_status, 0), m_exporter);
      m_ended = WIFEXITED(m_status) || WIFSIGNALED(m_status);
      ASSERT_FALSE(m_ended) << "the exporter ended before it made its lock";
      const int signal = WSTOPSIG(m_status);
      passOn = signal == (SIGTRAP | 0x80) || signal == SIGTRAP ? 0 : signal;
      if (passOn == 0 && fs::exists(fs::symlink_status(m_lock))) break;
    }
    // Once the thread that takes requests waits for them, the request is sent.
    const auto end = std::chrono::steady_clock::now() + kx::test::kSafetyStop;
    while (!m_taker) {
      for (const pid_t thread : threadsOf(m_exporter))
        if (thread != m_exporter && systemCallOf(m_exporter, thread) == std::to_string(SYS_rt_sigtimedwait))
          m_taker = thread;
      ASSERT_LT(std::chrono::steady_clock::now(), end)
          << kx::test::safetyStopped("no thread of the exporter waited for requests");
      if (!m_taker) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ::kill(m_exporter, SIGTERM);
    for (;;) {
      if (::waitpid(m_exporter, &m_status, WNOHANG) == m_exporter &&
          (WIFEXITED(m_status) || WIFSIGNALED(m_status))) {
        m_ended = true;
        return;
      }
      if (systemCallOf(m_exporter, m_taker) == std::to_string(SYS_futex)) return;
      ASSERT_LT(std::chrono::steady_clock::now(), end)
          << kx::test::safetyStopped("the request was not taken");
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }

  // Lets the traced exporter go on, and waits until it ends.
  void goOnToTheEnd() {
    if (m_ended) return;
    ASSERT_EQ(::ptrace(PTRACE_DETACH, m_exporter, nullptr, 0), 0);
    ASSERT_EQ(::waitpid(m_exporter, &m_status, 0), m_exporter);
    m_ended = true;
  }

  // The exporter ended cancelled, the workbook as it was, and no file of
  // the run's own left beside it.
  void endedCancelled() {
    ASSERT_TRUE(m_ended);
    ASSERT_TRUE(WIFEXITED(m_status)) << "ended by the signal " << WTERMSIG(m_status);
    EXPECT_EQ(WEXITSTATUS(m_status), kExporterCancelled) << test::TempEnv::readFile(m_errors);
    EXPECT_FALSE(fs::exists(fs::symlink_status(m_lock))) << "the lock is left";
    EXPECT_TRUE(test::TempEnv::readFile(m_book) == m_before) << m_book << " was changed";
    std::vector<std::string> own;
    for (const auto& entry : fs::directory_iterator(m_folder)) {
      const std::string name = entry.path().filename().string();
      if (name.find(".writing") != std::string::npos || name.ends_with(".lock")) own.push_back(name);
    }
    EXPECT_EQ(own, std::vector<std::string>{});
  }

  // Holds the thread that takes requests (traced, stopped).
  void holdTheRequest();
  // Goes on with a traced thread of the exporter (its run, m_exporter, or
  // the held thread that takes requests) from system call to system call
  // until the moment is reached, and holds it there.
  void stepUntil(pid_t thread, const std::function<bool()>& reached);
  // Lets the run go on as far as it will, with the request held: until
  // the run waits for good or ends. Then lets the request go, and waits
  // until the exporter ends.
  void letTheRunGoOnWhileTheRequestIsHeld();
  bool writingBeside() const { return exporttest::writingBeside(m_book); }
  pid_t run() const { return m_exporter; }
  pid_t taker() const { return m_taker; }

  bool ended() const { return m_ended; }

 private:
  const fs::path m_folder = test::processTempEnv().root() / "moments-lock";
  const fs::path m_book = m_folder / "b127.xls";
  const fs::path m_lock = m_folder / ".b127.xls.lock";
  const fs::path m_errors = m_folder / "ended.err";
  std::string m_before;
  pid_t m_exporter = 0;
  // The thread of the exporter that takes requests.
  pid_t m_taker = 0;
  int m_status = 0;
  bool m_ended = false;
};

TEST(PellorinMoments, ARequestToEndAsTheLockIsMadeLeavesNoLock) {
  RequestAsTheLockIsMade run;
  ASSERT_NO_FATAL_FAILURE(run.prepare());
  ASSERT_NO_FATAL_FAILURE(run.requestAsTheLockIsMade());
  if (::testing::Test::IsSkipped()) return;
  ASSERT_NO_FATAL_FAILURE(run.goOnToTheEnd());
  run.endedCancelled();
}

// The same request, where the thread that takes it is held (traced) while
// the run goes on as far as it will, as a busy machine may leave that
// thread waiting. The run yields to the request it was sent before it
// began to put the workbook in place (it is found waiting in pause, or for
// the request's mutex), and the request, let go then, ends it cancelled.
TEST(PellorinMoments, ARequestToEndHeldWhileTheRunGoesOnStillEndsIt) {
  RequestAsTheLockIsMade run;
  ASSERT_NO_FATAL_FAILURE(run.prepare());
  ASSERT_NO_FATAL_FAILURE(run.requestAsTheLockIsMade());
  if (::testing::Test::IsSkipped()) return;
  ASSERT_FALSE(run.ended()) << "the exporter ended before the request was held";
  ASSERT_NO_FATAL_FAILURE(run.holdTheRequest());
  ASSERT_NO_FATAL_FAILURE(run.letTheRunGoOnWhileTheRequestIsHeld());
  run.endedCancelled();
}

// The same request, taken while the run goes on: the run has made the
// folder it writes the workbook in when the request removes it. The run,
// which cannot write there now, ends as the request says (cancelled), not
// with a failure of its own, and leaves nothing of its own behind.
TEST(PellorinMoments, ARequestToEndTakenWhileTheRunWritesEndsItCancelled) {
  RequestAsTheLockIsMade run;
  ASSERT_NO_FATAL_FAILURE(run.prepare());
  ASSERT_NO_FATAL_FAILURE(run.requestAsTheLockIsMade());
  if (::testing::Test::IsSkipped()) return;
  ASSERT_FALSE(run.ended()) << "the exporter ended before the request was held";
  ASSERT_NO_FATAL_FAILURE(run.holdTheRequest());
  ASSERT_NO_FATAL_FAILURE(run.stepUntil(run.run(), [&] { return run.writingBeside(); }));
  ASSERT_NO_FATAL_FAILURE(run.stepUntil(run.taker(), [&] { return !run.writingBeside(); }));
  ASSERT_NO_FATAL_FAILURE(run.letTheRunGoOnWhileTheRequestIsHeld());
  run.endedCancelled();
}

void RequestAsTheLockIsMade::holdTheRequest() {
  int stopped = 0;
  ASSERT_EQ(::ptrace(PTRACE_SEIZE, m_taker, nullptr, 0), 0) << std::strerror(errno);
  ASSERT_EQ(::ptrace(PTRACE_INTERRUPT, m_taker, nullptr, 0), 0);
  ASSERT_EQ(::waitpid(m_taker, &stopped, __WALL), m_taker);
  ASSERT_TRUE(WIFSTOPPED(stopped));
}

void RequestAsTheLockIsMade::stepUntil(pid_t thread, const std::function<bool()>& reached) {
  int stopped = 0;
  while (!reached()) {
    ASSERT_EQ(::ptrace(PTRACE_SYSCALL, thread, nullptr, 0), 0);
    ASSERT_EQ(::waitpid(thread, &stopped, __WALL), thread);
    ASSERT_TRUE(WIFSTOPPED(stopped)) << "the exporter ended before the moment the test waits for";
  }
}

void RequestAsTheLockIsMade::letTheRunGoOnWhileTheRequestIsHeld() {
  ASSERT_EQ(::ptrace(PTRACE_DETACH, m_exporter, nullptr, 0), 0);
  // Until the run waits for good, or the exporter ends (its held thread
  // ending with it is reaped first).
#ifdef SYS_pause
  const std::string paused = std::to_string(SYS_pause);
#else
  const std::string paused = std::to_string(SYS_ppoll);
#endif
  const std::string waitsForTheMutex = std::to_string(SYS_futex);
  const auto end = std::chrono::steady_clock::now() + kx::test::kSafetyStop;
  bool takerGone = false;
  int stopped = 0;
  for (;;) {
    if (::waitpid(m_taker, &stopped, WNOHANG | __WALL) == m_taker && !WIFSTOPPED(stopped)) {
      takerGone = true;
      break;
    }
    const std::string call = systemCallOf(m_exporter, m_exporter);
    if (call == paused || call == waitsForTheMutex) break;
    ASSERT_LT(std::chrono::steady_clock::now(), end)
        << kx::test::safetyStopped("the run neither ended nor waited");
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  if (!takerGone) {
    ASSERT_EQ(::ptrace(PTRACE_DETACH, m_taker, nullptr, 0), 0);
  }
  ASSERT_EQ(::waitpid(m_exporter, &m_status, 0), m_exporter);
  m_ended = true;
}

}  // namespace
}  // namespace kx
