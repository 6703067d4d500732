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
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <set>
#include <string>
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

// The names of the worksheets a workbook lists.
std::set<std::string> sheetNames(const fs::path& book) {
  std::set<std::string> names;
  const std::string workbook = readParts(book)["xl/workbook.xml"];
  const std::string open = "<sheet name=\"";
  for (auto at = workbook.find(open); at != std::string::npos; at = workbook.find(open, at + 1)) {
    const auto start = at + open.size();
    names.insert(workbook.substr(start, workbook.find('"', start) - start));
  }
  return names;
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
      {"their own script", false, "it is a file of the user 65534"},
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

// A link put at a shared workbook's name (0666, in a folder anyone may
// write) while the exporter writes its new workbook, pointing to a workbook
// elsewhere only its owner may read (0600), and the workbook put back before
// the exporter compares it: the exporter is stopped at the moments of its
// own progress (its folder made beside the workbook; its result being
// written) for the two swaps. The workbook written holds the shared
// workbook's worksheets and the new one, keeps the shared workbook's mode,
// and the file elsewhere is kept as it was, its parts nowhere else.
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
    const fs::path script = scriptFor(shared.path, "Mine", "W", 300);
    const std::string scriptPath = script.string();
    const fs::path resultWriting = shared.path / "Mine.pqm.result.writing";
    const std::string errors = (apart.path / "mine.err").string();

    const pid_t exporter = fork();
    if (exporter == 0) {
      if (::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) _exit(125);
      ::dup2(::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 2);
      if (c.overwrite)
        ::execl(KX_PELLORIN, KX_PELLORIN, scriptPath.c_str(), kExporterOverwrite,
                static_cast<char*>(nullptr));
      else
        ::execl(KX_PELLORIN, KX_PELLORIN, scriptPath.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    // An exporter left stopped by a failed assertion goes with the test.
    struct Reaped {
      pid_t pid;
      bool ended = false;
      ~Reaped() {
        if (ended) return;
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
      }
    } reaped{exporter};
    int status = 0;
    ASSERT_EQ(::waitpid(exporter, &status, 0), exporter);
    reaped.ended = !WIFSTOPPED(status);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 125)
      GTEST_SKIP() << "this system lets no test trace a program";
    ASSERT_TRUE(WIFSTOPPED(status)) << "the exporter stops as it starts, traced";
    ::ptrace(PTRACE_SETOPTIONS, exporter, nullptr, PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL);
    const std::string ownFolder = ".W.xls.writing-" + std::to_string(exporter) + ".";
    auto writesBeside = [&] {
      for (const auto& entry : fs::directory_iterator(shared.path))
        if (entry.path().filename().string().rfind(ownFolder, 0) == 0) return true;
      return false;
    };
    // From system call to system call: the link goes in once the exporter
    // has made its folder beside the workbook, and the workbook goes back
    // once it writes its result, before it compares the workbook.
    enum class Step { Before, Linked, Back } step = Step::Before;
    int passOn = 0;
    while (step != Step::Back) {
      ASSERT_EQ(::ptrace(PTRACE_SYSCALL, exporter, nullptr, passOn), 0);
      ASSERT_EQ(::waitpid(exporter, &status, 0), exporter);
      if (WIFEXITED(status) || WIFSIGNALED(status)) {
        reaped.ended = true;
        break;
      }
      const int signal = WSTOPSIG(status);
      passOn = signal == (SIGTRAP | 0x80) || signal == SIGTRAP ? 0 : signal;
      if (passOn != 0) continue;
      if (step == Step::Before && writesBeside()) {
        fs::rename(book, aside);
        fs::create_symlink(outside, book);
        step = Step::Linked;
      } else if (step == Step::Linked && fs::exists(fs::symlink_status(resultWriting))) {
        fs::rename(aside, book);
        step = Step::Back;
      }
    }
    if (step == Step::Back) {
      ASSERT_EQ(::ptrace(PTRACE_DETACH, exporter, nullptr, 0), 0);
      ::waitpid(exporter, &status, 0);
      reaped.ended = true;
    }
    const std::string said = test::TempEnv::readFile(errors);
    ASSERT_TRUE(step == Step::Back) << "the exporter ended before its moments came: " << said;
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << said;
    EXPECT_FALSE(fs::is_symlink(book));
    EXPECT_EQ(fs::status(book).permissions(), anyoneWrites);
    EXPECT_EQ(sheetNames(book), c.sheets);
    auto after = readBack(book, apart.path / "read");
    if (!c.overwrite) EXPECT_EQ(after["First"], before.at("First")) << "the shared workbook's worksheet";
    EXPECT_EQ(after["Mine"].size(), 301u);
    EXPECT_EQ(test::TempEnv::readFile(outside), outsideBytes);
    EXPECT_EQ(fs::status(outside).permissions(), fs::perms::owner_read | fs::perms::owner_write);
    for (const auto& entry : fs::directory_iterator(shared.path)) fs::remove_all(entry.path());
  }
}

}  // namespace
}  // namespace kx
