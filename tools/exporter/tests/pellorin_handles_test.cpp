// The exporter reaches the files another user of a shared folder may swap
// only through the handles it checked: it runs only the script the list
// export wrote, and the workbook it adds to, and whose mode the new one
// takes, is the file it opened, whatever is put at the name meanwhile.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "../../print/tests/own_file_hook.h"
#include "export_host.h"
#include "exporter_process.h"
#include "kx/temp_env.h"
#include "package_parts.h"
#include "tools/exporter_files.h"

namespace kx {
namespace {

using namespace exporttest;
namespace fs = std::filesystem;

constexpr uid_t kNobody = 65534;

// A folder made for the test under /tmp (which every user may pass), of the
// mode given, removed when the test ends.
struct SharedFolder {
  fs::path path;
  SharedFolder(const std::string& stem, fs::perms mode) {
    std::string name = "/tmp/" + stem + "-XXXXXX";
    if (::mkdtemp(name.data())) path = name;
    if (!path.empty()) fs::permissions(path, mode);
  }
  ~SharedFolder() {
    std::error_code ec;
    if (!path.empty()) fs::remove_all(path, ec);
  }
};

// Renames `from` over `to` as the user nobody, in a process of its own: the
// second user of a shared folder. Whether it did.
bool renamedByNobody(const fs::path& from, const fs::path& to) {
  const std::string source = from.string();
  const std::string target = to.string();
  const pid_t child = fork();
  if (child == 0) {
    if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) _exit(126);
    _exit(::rename(source.c_str(), target.c_str()) == 0 ? 0 : 1);
  }
  return finished(child) == 0;
}

// In a folder anyone may write (0777), the user nobody puts a script at the
// name of the export's script the moment the export makes it: its own
// script, or a link to a script of the exporting user's elsewhere (both
// name a workbook in a folder only that user may write). The exporter runs
// neither: nothing is written, there or in the shared folder, and the box
// says that the script is not the one the export wrote, and why; it names
// no worksheet as made.
TEST(PellorinHandles, TheExporterRunsOnlyTheScriptTheExportWrote) {
  if (::geteuid() != 0)
    GTEST_SKIP() << "needs the superuser: a second user (nobody) swaps the export's script";
  ExportHost host;
  const SharedFolder shared("kx-shared", fs::perms::all);
  const SharedFolder apart("kx-apart", fs::perms::owner_all);
  ASSERT_FALSE(shared.path.empty() || apart.path.empty());
  // The script elsewhere: a workbook "pwned" with the worksheet Evil, in the
  // folder only this user may write.
  const fs::path theirs = scriptFor(apart.path, "Evil", "pwned", 3);
  struct Case {
    std::string name;
    bool link;
    std::string why;
  };
  const Case cases[] = {
      {"their own script", false,
       "it is a file of the user nobody, not of the user " + userName(::geteuid()) + " who exports"},
      {"a link", true, "a link was put at its name"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path planted = shared.path / "planted.pqm";
    if (c.link) {
      fs::create_symlink(theirs, planted);
      ASSERT_EQ(::lchown(planted.c_str(), kNobody, kNobody), 0);
    } else {
      fs::copy_file(theirs, planted);
      ASSERT_EQ(::chown(planted.c_str(), kNobody, kNobody), 0);
    }
    bool swapped = false;
    {
      const test::OwnFileHook swap([&](const std::string& path, test::Made made) {
        if (made == test::Made::File && fs::path(path).parent_path() == shared.path && path.ends_with(".pqm"))
          swapped = renamedByNobody(planted, path);
      });
      host.prompter.answer(kAnswerOk, (shared.path / "W.xls").string());
      ExportBrowser2XL(host.list, "Sat list", shared.path.string());
    }
    ASSERT_TRUE(swapped) << "nobody could not rename its script over the export's";
    const BoxRequest& box = host.prompter.boxes().back();
    EXPECT_EQ(box.kind, BoxKind::Error) << box.text;
    EXPECT_NE(box.text.find("is not the script the export wrote: " + c.why), std::string::npos) << box.text;
    EXPECT_NE(box.text.find("nothing is written"), std::string::npos) << box.text;
    EXPECT_EQ(box.text.find("has been created"), std::string::npos) << box.text;
    EXPECT_FALSE(fs::exists(apart.path / "pwned.xls"));
    EXPECT_FALSE(fs::exists(shared.path / "W.xls"));
    for (const auto& entry : fs::directory_iterator(shared.path)) fs::remove(entry.path());
  }
}

// The exporter, traced from its start and stopped at each system call:
// the test acts at the moments of the exporter's own progress it sees from
// outside, while the exporter waits. Killed, if still stopped, at the end.
class TracedExporter {
 public:
  TracedExporter(const std::vector<std::string>& arguments, const fs::path& errors, bool overwrite = false) {
    std::vector<char*> argv = {const_cast<char*>(KX_PELLORIN)};
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    const std::string errorsPath = errors.string();
    HandRunEnvironment environment(overwrite);
    m_pid = fork();
    if (m_pid == 0) {
      if (::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) _exit(125);
      ::dup2(::open(errorsPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 2);
      ::execve(KX_PELLORIN, argv.data(), environment.get());
      _exit(127);
    }
    int status = 0;
    if (m_pid < 0 || ::waitpid(m_pid, &status, 0) != m_pid) return;
    m_traced = WIFSTOPPED(status);
    if (!m_traced) m_ended = true;
    if (m_traced) ::ptrace(PTRACE_SETOPTIONS, m_pid, nullptr, PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL);
  }
  ~TracedExporter() {
    if (m_ended || m_pid <= 0) return;
    ::kill(m_pid, SIGKILL);
    ::waitpid(m_pid, nullptr, 0);
  }
  TracedExporter(const TracedExporter&) = delete;
  TracedExporter& operator=(const TracedExporter&) = delete;

  pid_t pid() const { return m_pid; }
  // Whether the system lets the test trace it.
  bool traced() const { return m_traced; }
  // Lets it run from system call to system call until `reached` holds at
  // a stop (true), or it ends (false).
  bool runUntil(const std::function<bool()>& reached) {
    int passOn = 0;
    while (!m_ended) {
      int status = 0;
      if (::ptrace(PTRACE_SYSCALL, m_pid, nullptr, passOn) != 0 || ::waitpid(m_pid, &status, 0) != m_pid)
        return false;
      if (WIFEXITED(status) || WIFSIGNALED(status)) {
        m_ended = true;
        m_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return false;
      }
      const int signal = WSTOPSIG(status);
      passOn = signal == (SIGTRAP | 0x80) || signal == SIGTRAP ? 0 : signal;
      if (passOn == 0 && reached()) return true;
    }
    return false;
  }
  // Lets it run to its end: its exit status.
  int finish() {
    if (!m_ended) {
      ::ptrace(PTRACE_DETACH, m_pid, nullptr, 0);
      m_status = finished(m_pid);
      m_ended = true;
    }
    return m_status;
  }

 private:
  pid_t m_pid = -1;
  bool m_traced = false;
  bool m_ended = false;
  int m_status = -1;
};

// Whether the exporter of that process has made its folder beside the
// workbook (".<book>.writing-<id>.XXXXXX"): it has read the workbook.
bool writesBeside(const fs::path& book, pid_t exporter) {
  const std::string own = "." + book.filename().string() + ".writing-" + std::to_string(exporter) + ".";
  for (const auto& entry : fs::directory_iterator(book.parent_path()))
    if (entry.path().filename().string().rfind(own, 0) == 0) return true;
  return false;
}

// A link put at a shared workbook's name (0666, in a folder anyone may
// write) once the exporter has read it and makes its folder beside it,
// pointing to a workbook elsewhere only its owner may read (0600), and the
// workbook put back once the exporter writes its result, before it
// compares the workbook. The workbook written holds the shared workbook's
// worksheets and the new one, keeps the shared workbook's mode, and the
// file elsewhere is kept as it was, its parts nowhere else.
TEST(PellorinHandles, ALinkFlippedInAtTheWorkbooksNameLeadsNowhere) {
  const SharedFolder shared("kx-shared", fs::perms::all);
  const SharedFolder apart("kx-apart", fs::perms::owner_all);
  ASSERT_FALSE(shared.path.empty() || apart.path.empty());
  ASSERT_EQ(finished(runExporter(scriptFor(apart.path, "Secret", "secret", 3), apart.path / "secret.err")),
            0);
  const fs::path outside = apart.path / "secret.xls";
  fs::permissions(outside, fs::perms::owner_read | fs::perms::owner_write);
  const std::string outsideBytes = test::TempEnv::readFile(outside);
  const fs::perms anyoneWrites = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                 fs::perms::group_write | fs::perms::others_read | fs::perms::others_write;
  struct Case {
    std::string name;
    bool overwrite;
    std::set<std::string> sheets;
  };
  for (const Case& c : {Case{"insert", false, {"First", "Mine"}}, Case{"overwrite", true, {"Mine"}}}) {
    SCOPED_TRACE(c.name);
    const fs::path book = shared.path / "W.xls";
    const fs::path aside = shared.path / "W.real";
    ASSERT_EQ(finished(runExporter(scriptFor(shared.path, "First", "W", 3), shared.path / "first.err")), 0);
    fs::permissions(book, anyoneWrites);
    const auto before = readBack(book, apart.path / "read");
    TracedExporter exporter({scriptFor(shared.path, "Mine", "W", 300).string()}, apart.path / "mine.err",
                            c.overwrite);
    if (!exporter.traced()) GTEST_SKIP() << "this system lets no test trace a program";
    const bool linked = exporter.runUntil([&] { return writesBeside(book, exporter.pid()); });
    if (linked) {
      fs::rename(book, aside);
      fs::create_symlink(outside, book);
    }
    const bool back = exporter.runUntil([&] { return fs::exists(shared.path / "Mine.pqm.result.writing"); });
    if (back) fs::rename(aside, book);
    const int status = exporter.finish();
    const std::string said = test::TempEnv::readFile(apart.path / "mine.err");
    ASSERT_TRUE(linked && back) << "the exporter ended before its moments came: " << said;
    EXPECT_EQ(status, 0) << said;
    EXPECT_FALSE(fs::is_symlink(book));
    EXPECT_EQ(fs::status(book).permissions(), anyoneWrites);
    EXPECT_EQ(sheetNames(book), c.sheets);
    auto after = readBack(book, apart.path / "read");
    if (!c.overwrite) {
      EXPECT_EQ(after["First"], before.at("First")) << "the shared workbook's worksheet";
    }
    EXPECT_EQ(after["Mine"].size(), 301u);
    EXPECT_EQ(test::TempEnv::readFile(outside), outsideBytes);
    EXPECT_EQ(fs::status(outside).permissions(), fs::perms::owner_read | fs::perms::owner_write);
    for (const auto& entry : fs::directory_iterator(shared.path)) fs::remove_all(entry.path());
  }
}

// The workbook's own folder, in a folder anyone may write, renamed and a
// link to a folder only this user may write put at its name once the
// exporter has looked at the workbook's name (a new one) and makes its
// folder beside it: the new workbook, its mark and every file of the run go
// into the folder the exporter found, under its new name; the folder the
// link points to is left empty.
TEST(PellorinHandles, AFolderSwappedOnTheWorkbooksPathLeadsNowhere) {
  const SharedFolder shared("kx-shared", fs::perms::all);
  const SharedFolder apart("kx-apart", fs::perms::owner_all);
  ASSERT_FALSE(shared.path.empty() || apart.path.empty());
  const fs::path chosen = shared.path / "books";
  const fs::path moved = shared.path / "books.moved";
  fs::create_directory(chosen);
  fs::permissions(chosen, fs::perms::all);
  const fs::path script = scriptFor(chosen, "Mine", "W", 300);
  TracedExporter exporter({script.string()}, apart.path / "mine.err");
  if (!exporter.traced()) GTEST_SKIP() << "this system lets no test trace a program";
  const bool swapped = exporter.runUntil([&] { return writesBeside(chosen / "W.xls", exporter.pid()); });
  if (swapped) {
    fs::rename(chosen, moved);
    fs::create_directory_symlink(apart.path, chosen);
  }
  const int status = exporter.finish();
  const std::string said = test::TempEnv::readFile(apart.path / "mine.err");
  ASSERT_TRUE(swapped) << "the exporter ended before it wrote beside the workbook: " << said;
  EXPECT_EQ(status, 0) << said;
  std::vector<std::string> written;
  for (const auto& entry : fs::directory_iterator(apart.path))
    if (entry.path().filename() != "mine.err") written.push_back(entry.path().filename().string());
  EXPECT_EQ(written, std::vector<std::string>{}) << said;
  EXPECT_EQ(sheetNames(moved / "W.xls"), std::set<std::string>{"Mine"});
  EXPECT_TRUE(fs::exists(moved / ".W.xls.sheets"));
}

// The state letter of the thread of this process (R running, S asleep...).
char threadState(pid_t thread) {
  std::string line;
  std::getline(std::ifstream("/proc/self/task/" + std::to_string(thread) + "/stat"), line);
  const auto name = line.rfind(')');  // the state follows the name in brackets
  return name != std::string::npos && name + 2 < line.size() ? line[name + 2] : '?';
}

// Whether the thread of this process sleeps in a system call that opens or
// reads a file: a reader that waits on a FIFO, which stays asleep there.
bool waitsOpeningOrReading(pid_t thread) {
  if (threadState(thread) != 'S') return false;
  long call = -1;  // "running" when it runs
  std::ifstream("/proc/self/task/" + std::to_string(thread) + "/syscall") >> call;
  bool opening = call == SYS_openat || call == SYS_read;
#ifdef SYS_open
  opening = opening || call == SYS_open;
#endif
  return opening && threadState(thread) == 'S';
}

// What the export reads as the exporter's result is the exporter's own file:
// a link, a FIFO or another user's file put at the name of the result (the
// user nobody, in a shared folder) is not read, and the error says what is
// there; nothing it says is taken, and the export never waits on it. The
// exporter's own result is read as it is.
TEST(PellorinHandles, TheExportReadsOnlyTheExportersOwnResult) {
  const SharedFolder shared("kx-shared", fs::perms::all);
  const SharedFolder apart("kx-apart", fs::perms::owner_all);
  ASSERT_FALSE(shared.path.empty() || apart.path.empty());
  const std::string forged = "sheet Forged\nnew\n";
  std::ofstream(apart.path / "forged.result") << forged;
  const fs::path result = shared.path / "Mine.pqm.result";
  enum class Put { Own, Link, Fifo, OthersFile };
  struct Case {
    std::string name;
    Put put;
    std::string error;
  };
  const Case cases[] = {
      {"the exporter's own", Put::Own, ""},
      {"a link", Put::Link, "is a link another program put at its name"},
      {"a FIFO", Put::Fifo, "is not the exporter's (no plain file)"},
      {"another user's file", Put::OthersFile, "is not the exporter's (a file of the user nobody)"},
  };
  std::string skipped;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.put == Put::OthersFile && ::geteuid() != 0) {
      skipped = "the case of another user's file needs the superuser, who alone gives a file away";
      continue;
    }
    std::error_code ec;
    fs::remove(result, ec);
    if (c.put == Put::Own || c.put == Put::OthersFile) std::ofstream(result) << forged;
    if (c.put == Put::OthersFile) {
      ASSERT_EQ(::chown(result.c_str(), kNobody, kNobody), 0);
    }
    if (c.put == Put::Link) fs::create_symlink(apart.path / "forged.result", result);
    if (c.put == Put::Fifo) {
      ASSERT_EQ(::mkfifo(result.c_str(), 0666), 0);
    }
    // A reader that waits on the FIFO is let go (a writer opens and closes
    // it) once the test has seen it wait.
    std::atomic<pid_t> reader{0};
    auto reading = std::async(std::launch::async, [&] {
      reader = ::gettid();
      return readExporterResult(result);
    });
    while (reading.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
      if (reader != 0 && waitsOpeningOrReading(reader)) {
        ADD_FAILURE() << "the export waits on what is at the name of the result";
        ::close(::open(result.c_str(), O_WRONLY | O_NONBLOCK));
        break;
      }
      std::this_thread::yield();
    }
    const ExporterResult read = reading.get();
    if (c.put == Put::Own) {
      EXPECT_EQ(read.sheets, std::vector<std::string>{"Forged"});
      EXPECT_EQ(read.error, "");
      continue;
    }
    EXPECT_EQ(read.sheets, std::vector<std::string>{});
    EXPECT_FALSE(read.newWorkbook);
    EXPECT_NE(read.error.find(result.string() + " "), std::string::npos) << read.error;
    EXPECT_NE(read.error.find(c.error), std::string::npos) << read.error;
  }
  if (!skipped.empty()) GTEST_SKIP() << skipped;
}

}  // namespace
}  // namespace kx
