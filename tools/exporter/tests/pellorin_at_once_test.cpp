// Exports at the same moment, through the real exporter and the list
// window's export: lists exported at once into one new workbook all arrive,
// a workbook that appears at a chosen name before the exporter holds it is
// added to and never replaced, every export's script is its own, the lock
// beside a workbook never shuts out another user who may write it, and an
// export that waits for it says for what and can be cancelled. Also: only a
// decimal number in a number column becomes a number cell.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QLabel>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "../../print/tests/own_file_hook.h"
#include "../file_replace.h"
#include "common/prompt.h"
#include "common/wait_window.h"
#include "export_host.h"
#include "exporter_process.h"
#include "kx/file_digests.h"
#include "kx/run_program.h"
#include "kx/safety_stop.h"
#include "kx/sqlite_file.h"
#include "kx/temp_env.h"
#include "package_parts.h"
#include "tools/browser_export.h"
#include "tools/export_script.h"
#include "tools/exporter_files.h"
#include "tools/sql_list_server.h"

namespace kx {
namespace {

using namespace exporttest;
namespace fs = std::filesystem;

// An exporter program to start: the build's own, or a copy of it with the
// libraries of the build it loads in `libraries` (named to it by
// LD_LIBRARY_PATH).
struct Exporter {
  fs::path program = KX_PELLORIN;
  fs::path libraries;
};

// Starts the exporter on a script, its standard error into `errors`; as the
// user of `uid` when one is given (the child ends with 126 when it may not
// become that user).
pid_t startExporter(const fs::path& script, const fs::path& errors, std::optional<uid_t> uid = std::nullopt,
                    const Exporter& exporter = {}) {
  // Everything the child needs is made before the fork.
  std::vector<std::string> variables;
  for (char** v = environ; *v; ++v)
    if (exporter.libraries.empty() || std::strncmp(*v, "LD_LIBRARY_PATH=", 16) != 0)
      variables.emplace_back(*v);
  if (!exporter.libraries.empty()) variables.push_back("LD_LIBRARY_PATH=" + exporter.libraries.string());
  std::vector<char*> environment;
  for (std::string& v : variables) environment.push_back(v.data());
  environment.push_back(nullptr);
  const std::string program = exporter.program.string();
  const std::string scriptPath = script.string();
  char* const arguments[] = {const_cast<char*>(program.c_str()), const_cast<char*>(scriptPath.c_str()),
                             nullptr};
  const pid_t child = fork();
  if (child == 0) {
    if (uid && (::setgroups(0, nullptr) != 0 || ::setgid(*uid) != 0 || ::setuid(*uid) != 0)) _exit(126);
    const int fd = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    ::dup2(fd, 2);
    ::execve(program.c_str(), arguments, environment.data());
    _exit(127);
  }
  return child;
}

// The exporter copied into `folder` (made, mode 0755, below parents anyone
// may pass) with the libraries of the build it loads, as an installation
// puts them apart from the build: for a run as another user, who may be
// unable to reach the build folder (a clone in a home folder of mode 0700).
// `why` says what failed, where it did.
Exporter exporterAnyoneReaches(const fs::path& folder, std::string& why) {
  const auto open = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                    fs::perms::others_read | fs::perms::others_exec;
  std::error_code ec;
  fs::create_directories(folder, ec);
  fs::permissions(folder, open, ec);
  const Exporter copy{folder / fs::path(KX_PELLORIN).filename(), folder};
  fs::copy_file(KX_PELLORIN, copy.program, fs::copy_options::overwrite_existing, ec);
  fs::permissions(copy.program, open, ec);
  if (ec) {
    why = "cannot copy the exporter into " + folder.string() + ": " + ec.message();
    return {};
  }
  // Each library the loader finds in the build: "\t<name> => <path> (<address>)".
  const std::string build = fs::path(KX_BINARY_DIR).string() + "/";
  const test::ProgramRun listed =
      test::runProgram({"ldd", KX_PELLORIN}, {.keepOutput = true, .errors = "/dev/null"});
  if (listed.status != 0) {
    why = "ldd cannot list the libraries of " + std::string(KX_PELLORIN);
    return {};
  }
  std::istringstream lines(listed.output);
  for (std::string line; std::getline(lines, line);) {
    const auto arrow = line.find(" => ");
    const auto address = line.rfind(" (");
    if (arrow == std::string::npos || address == std::string::npos || address < arrow) continue;
    const fs::path library = line.substr(arrow + 4, address - arrow - 4);
    if (library.string().rfind(build, 0) != 0) continue;
    fs::copy_file(library, folder / library.filename(), fs::copy_options::overwrite_existing, ec);
    fs::permissions(folder / library.filename(), open, ec);
    if (ec) {
      why = "cannot copy " + library.string() + " into " + folder.string() + ": " + ec.message();
      return {};
    }
  }
  return copy;
}

// The rows a list of the notice table shows, with its header, as read back.
Table listRows(const std::string& tag, int rows) {
  Table table = {{"NTC_ID", "SAT_NAME", "FREQ", "REMARK"}};
  for (int r = 1; r <= rows; ++r)
    table.push_back(
        {std::to_string(r), tag + " " + std::to_string(r), std::to_string(r) + ".5", "of " + tag});
  return table;
}

// Makes a table of notices in the list's database holding listRows(tag).
void makeList(const fs::path& database, const std::string& table, const std::string& tag, int rows) {
  std::string sql = "drop table if exists " + table + "; create table " + table +
                    " (ntc_id integer, sat_name varchar(20), freq double, remark varchar(40));";
  for (int r = 1; r <= rows; ++r)
    sql += "insert into " + table + " values (" + std::to_string(r) + ", '" + tag + " " + std::to_string(r) +
           "', " + std::to_string(r) + ".5, 'of " + tag + "');";
  test::sqliteExec(database, sql);
}

// A folder of a test's own, removed when the test ends.
struct RemovedAtEnd {
  fs::path folder;
  ~RemovedAtEnd() {
    std::error_code ec;
    fs::remove_all(folder, ec);
  }
};

constexpr const char* kCreated = "has been created\nin the new file";
constexpr const char* kAdded = "has been added\nto the existing file";

// Four list windows, each in a process of its own, export four lists of one
// name at the same moment from one folder into one workbook that does not
// exist yet: the workbook holds four worksheets, each with the rows of the
// list whose box names it; one box says the workbook was made, three that
// a worksheet was added.
TEST(PellorinAtOnce, FourListsExportedAtOnceIntoOneNewWorkbookAllArrive) {
  ExportHost host;
  constexpr int kLists = 4;
  constexpr int kRows = 60;
  const fs::path database = host.env.root() / "list.mdb";
  for (int i = 0; i < kLists; ++i)
    makeList(database, "list" + std::to_string(i), "L" + std::to_string(i), kRows);
  const fs::path book = host.out / "together.xls";
  const fs::path start = host.out / "start";
  std::vector<pid_t> children;
  for (int i = 0; i < kLists; ++i) {
    const std::string box = (host.out / ("box" + std::to_string(i))).string();
    const std::string table = "list" + std::to_string(i);
    const pid_t child = fork();
    if (child == 0) {
      execl(KX_LIST_EXPORT_CHILD, KX_LIST_EXPORT_CHILD, "KX-PELLORIN", table.c_str(), "Sat list",
            host.out.c_str(), book.c_str(), start.c_str(), box.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    children.push_back(child);
  }
  // All start early in one second, so that their scripts bear one name.
  std::this_thread::sleep_for(std::chrono::seconds(2));
  while (std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
                 .count() %
             1000 >
         100)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  std::ofstream(start) << "go";
  for (const pid_t child : children) EXPECT_EQ(finished(child), 0);

  const auto sheets = readBack(book, host.env.root() / "read");
  EXPECT_EQ(sheets.size(), static_cast<std::size_t>(kLists));
  int created = 0;
  int added = 0;
  std::vector<std::string> named;
  for (int i = 0; i < kLists; ++i) {
    SCOPED_TRACE(i);
    const std::string box = test::TempEnv::readFile(host.out / ("box" + std::to_string(i)));
    EXPECT_EQ(box.substr(0, 2), std::to_string(static_cast<int>(BoxKind::Info)) + "\n") << box;
    created += box.find(kCreated) != std::string::npos;
    added += box.find(kAdded) != std::string::npos;
    const auto names = namedSheets(box);
    ASSERT_EQ(names.size(), 1u) << box;
    named.push_back(names[0]);
    ASSERT_TRUE(sheets.count(names[0])) << names[0];
    EXPECT_EQ(sheets.at(names[0]), listRows("L" + std::to_string(i), kRows)) << names[0];
  }
  EXPECT_EQ(created, 1);
  EXPECT_EQ(added, kLists - 1);
  std::sort(named.begin(), named.end());
  EXPECT_EQ(std::unique(named.begin(), named.end()), named.end()) << "each box names a worksheet of its own";
}

// What appears at a name between the question and the exporter's hold on
// it: another export's workbook at a name that was free, a workbook the user
// saved there, a file that is no workbook, another export's worksheet added
// to the workbook the user chose to replace. None is replaced: a workbook is
// added to, the rest is refused with the reason, and the box tells which.
TEST(PellorinAtOnce, AWorkbookThatAppearsBeforeTheExporterHoldsTheNameIsNeverReplaced) {
  ExportHost host;
  const fs::path installed = host.env.driveC() / "kx_soft" / "System32" / "Pellorin.exe";
  const fs::path elsewhere = host.env.root() / "appearing";
  const RemovedAtEnd removed{elsewhere};
  fs::create_directories(elsewhere);
  ASSERT_EQ(finished(startExporter(scriptFor(elsewhere, "Saved", "saved", 3), elsewhere / "saved.err")), 0);
  const Table saved = {{"NTC_ID", "REMARK"},
                       {"1", "remark 1 of the worksheet Saved"},
                       {"2", "remark 2 of the worksheet Saved"},
                       {"3", "remark 3 of the worksheet Saved"}};
  const Table other = {{"NTC_ID", "REMARK"},
                       {"1", "remark 1 of the worksheet Other"},
                       {"2", "remark 2 of the worksheet Other"}};
  enum class Meanwhile { AnotherExport, UserSaves, NoWorkbook };
  struct Case {
    std::string name;
    bool existsFirst;  // the workbook is there when asked: Overwrite is chosen
    Meanwhile meanwhile;
    BoxKind kind;
    std::string said;
    std::vector<std::pair<std::string, Table>> kept;  // worksheets besides the export's own
  };
  const Case cases[] = {
      {"free", false, Meanwhile::AnotherExport, BoxKind::Info, kAdded, {{"Other", other}}},
      {"saved", false, Meanwhile::UserSaves, BoxKind::Info, kAdded, {{"Saved", saved}}},
      {"notes", false, Meanwhile::NoWorkbook, BoxKind::Error, "cannot be read as a workbook", {}},
      {"replaced", true, Meanwhile::AnotherExport, BoxKind::Info, kAdded, {{"Other", other}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path book = host.out / (c.name + ".xls");
    std::string first;
    if (c.existsFirst) {
      host.exportTo(book);
      first = namedSheets(host.prompter.boxes().back().text).at(0);
      std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    }
    // The action names no path in its text: the paths reach it whole in the
    // environment (the exporter's in KX_EXPORTER, the others in KX_FROM and KX_BOOK).
    host.env.setEnv("KX_EXPORTER", KX_PELLORIN);
    host.env.setEnv("KX_BOOK", book.string());
    std::string action;
    switch (c.meanwhile) {
      case Meanwhile::AnotherExport:
        // Another export: not handed what this one hands its exporter.
        action =
            "env -u KX_EXPORT_SCRIPT_IDENTITY -u KX_EXPORT_FOLDER_IDENTITY -u KX_EXPORT_WORKBOOK "
            "\"$KX_EXPORTER\" \"$KX_FROM\" 2>/dev/null";
        host.env.setEnv("KX_FROM", scriptFor(elsewhere, "Other", c.name, 2).string());
        {
          // The other export writes into this workbook's folder.
          std::string text = test::TempEnv::readFile(elsewhere / "Other.pqm");
          const std::string from = "location = " + elsewhere.string();
          text.replace(text.find(from), from.size(), "location = " + host.out.string());
          std::ofstream(elsewhere / "Other.pqm", std::ios::binary | std::ios::trunc) << text;
        }
        break;
      case Meanwhile::UserSaves:
        action = "cp \"$KX_FROM\" \"$KX_BOOK\"";
        host.env.setEnv("KX_FROM", (elsewhere / "saved.xls").string());
        break;
      case Meanwhile::NoWorkbook:
        action = "printf 'notes of the user' > \"$KX_BOOK\"";
        break;
    }
    std::ofstream(installed, std::ios::trunc) << "#!/bin/sh\n"
                                              << action << "\nexec \"$KX_EXPORTER\" \"$@\"\n";
    fs::permissions(installed, fs::perms::owner_all);
    const std::string text = host.exportTo(book, c.existsFirst ? 2 : 0);
    for (const char* name : {"KX_EXPORTER", "KX_FROM", "KX_BOOK"}) host.env.unsetEnv(name);
    fs::copy_file(KX_PELLORIN, installed, fs::copy_options::overwrite_existing);
    EXPECT_EQ(host.prompter.boxes().back().kind, c.kind) << text;
    EXPECT_NE(text.find(c.said), std::string::npos) << text;
    if (c.meanwhile == Meanwhile::NoWorkbook) {
      EXPECT_EQ(test::TempEnv::readFile(book), "notes of the user");
      continue;
    }
    // Every worksheet stays: the one the workbook chosen held, the one that
    // appeared meanwhile, and the export's own.
    auto kept = c.kept;
    if (!first.empty()) kept.emplace_back(first, kExpected);
    const auto names = namedSheets(text);
    ASSERT_EQ(names.size(), 1u) << text;
    kept.emplace_back(names[0], kExpected);
    const auto sheets = readBack(book, host.env.root() / "read");
    EXPECT_EQ(sheets.size(), kept.size());
    for (const auto& [name, rows] : kept) {
      ASSERT_TRUE(sheets.count(name)) << name;
      EXPECT_EQ(sheets.at(name), rows) << name;
    }
  }
}

// An export never writes into the script of another export of a list of
// the same name in the same second, nor takes or removes its result: each
// export's script is a file of its own.
TEST(PellorinAtOnce, AnExportsScriptAndResultAreItsOwn) {
  ExportHost host;
  // Another export's script and result, for this second and the next few.
  std::vector<fs::path> others;
  const QDateTime now = QDateTime::currentDateTime();
  for (int s = 0; s < 4; ++s) {
    const fs::path script = host.out / (exportFileName(exportTableName("Sat list", now.addSecs(s))) + ".pqm");
    std::ofstream(script) << "the script of another export";
    std::ofstream(exporterResultFile(script)) << "sheet Other\n";
    others.push_back(script);
  }
  const auto before = test::fileDigests(host.out);
  const fs::path book = host.out / "own.xls";
  const std::string text = host.exportTo(book);
  EXPECT_EQ(host.prompter.boxes().back().kind, BoxKind::Info) << text;
  const auto names = namedSheets(text);
  ASSERT_EQ(names.size(), 1u) << text;
  EXPECT_EQ(readBack(book, host.env.root() / "read")[names[0]], kExpected);
  for (const fs::path& script : others) {
    EXPECT_EQ(test::TempEnv::readFile(script), "the script of another export") << script;
    EXPECT_EQ(test::TempEnv::readFile(exporterResultFile(script)), "sheet Other\n") << script;
  }
  // Its own script is there, under the list's name with a number: the
  // export made it, the workbook and the workbook's mark, nothing else.
  std::vector<std::string> made = test::changedFiles(before, test::fileDigests(host.out));
  std::sort(made.begin(), made.end());
  ASSERT_EQ(made.size(), 3u) << ::testing::PrintToString(made);
  EXPECT_EQ(made[0], ".own.xls.sheets");
  EXPECT_EQ(made[1].rfind("Satlist_", 0), 0u) << made[1];
  EXPECT_TRUE(made[1].ends_with("-2.pqm")) << made[1];
  EXPECT_EQ(made[2], "own.xls");
}

// Runs as the user nobody can; why not, or empty.
std::string whyNoOtherUser() {
  if (::geteuid() != 0) return "running a program as another user needs the superuser";
  const pid_t child = fork();
  if (child == 0) _exit(::setgroups(0, nullptr) == 0 && ::setgid(65534) == 0 && ::setuid(65534) == 0 ? 0 : 1);
  return finished(child) == 0 ? std::string() : "this system lets the test run no program as the user nobody";
}

// A lock left beside a workbook of a shared folder, by an export that was
// killed or by one that made it for its own user alone, never shuts out
// another user who may write the workbook: that user's export adds its
// worksheet.
TEST(PellorinAtOnce, ALeftLockNeverShutsOutAnotherUserWhoMayWriteTheWorkbook) {
  if (const std::string why = whyNoOtherUser(); !why.empty()) GTEST_SKIP() << why;
  char made[] = "/tmp/kx-shared-XXXXXX";
  ASSERT_NE(::mkdtemp(made), nullptr);
  const fs::path shared = made;
  const RemovedAtEnd removed{shared};
  fs::permissions(shared, fs::perms::all);
  // The other user runs a copy of the exporter in the shared folder: the
  // build's own may lie where that user cannot reach it.
  std::string unreachable;
  const Exporter theirs = exporterAnyoneReaches(shared / "program", unreachable);
  ASSERT_TRUE(unreachable.empty()) << unreachable;
  struct Case {
    std::string name;
    std::function<void(const fs::path& book)> leave;
  };
  const Case cases[] = {
      {"killed",
       [&](const fs::path& book) {
         const pid_t large =
             startExporter(scriptFor(shared, "Large", "killed", 100000), shared / "large.err");
         ASSERT_TRUE(waitUntil([&] { return writingBeside(book); }));
         ::kill(large, SIGKILL);
         finished(large);
       }},
      {"private",
       [&](const fs::path& book) {
         const fs::path lock = shared / ("." + book.filename().string() + ".lock");
         std::ofstream{lock};
         fs::permissions(lock, fs::perms::owner_read | fs::perms::owner_write);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path book = shared / (c.name + ".xls");
    ASSERT_EQ(finished(startExporter(scriptFor(shared, "First", c.name, 3), shared / "first.err")), 0);
    fs::permissions(book, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                              fs::perms::group_write | fs::perms::others_read | fs::perms::others_write);
    c.leave(book);
    ASSERT_TRUE(fs::exists(shared / ("." + book.filename().string() + ".lock"))) << "a lock is left";
    const fs::path script = scriptFor(shared, "Theirs", c.name, 3);
    // The other user reads the script, whatever mask the test runs under.
    fs::permissions(script, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                fs::perms::others_read);
    EXPECT_EQ(finished(startExporter(script, shared / "theirs.err", 65534, theirs)), 0)
        << test::TempEnv::readFile(shared / "theirs.err");
    const auto sheets = readBack(book, shared / "read");
    EXPECT_EQ(sheets.size(), 2u);
    EXPECT_TRUE(sheets.count("First"));
    ASSERT_TRUE(sheets.count("Theirs"));
    EXPECT_EQ(sheets.at("Theirs").back(),
              (std::vector<std::string>{"3", "remark 3 of the worksheet Theirs"}));
  }
}

// In a folder with the sticky bit of the superuser's, an ordinary user
// (nobody) asks the exporter to overwrite a workbook of the superuser's
// that anyone may write: the system lets only the file's owner or the
// folder's replace it there. The run writes nothing and says whose file it
// is and the way on; the workbook keeps its worksheet.
TEST(PellorinAtOnce, AnOverwriteOfAnotherUsersWorkbookInAStickyFolderSaysWhoseItIsAndTheWayOn) {
  if (const std::string why = whyNoOtherUser(); !why.empty()) GTEST_SKIP() << why;
  char made[] = "/tmp/kx-sticky-XXXXXX";
  ASSERT_NE(::mkdtemp(made), nullptr);
  const fs::path shared = made;
  const RemovedAtEnd removed{shared};
  fs::permissions(shared, fs::perms::all | fs::perms::sticky_bit);
  std::string unreachable;
  const Exporter theirs = exporterAnyoneReaches(shared / "program", unreachable);
  ASSERT_TRUE(unreachable.empty()) << unreachable;
  const fs::path book = shared / "roots.xls";
  ASSERT_EQ(finished(startExporter(scriptFor(shared, "First", "roots", 3), shared / "first.err")), 0);
  fs::permissions(book, fs::perms(0666));
  const auto before = test::TempEnv::readFile(book);
  const fs::path script = scriptFor(shared, "Theirs", "roots", 3);
  fs::permissions(script, fs::perms(0644));
  ::setenv(kExporterWorkbookVariable, kExporterOverwrite, 1);
  const int status = finished(startExporter(script, shared / "theirs.err", 65534, theirs));
  ::unsetenv(kExporterWorkbookVariable);
  EXPECT_EQ(status, 3) << test::TempEnv::readFile(shared / "theirs.err");
  // The result is the other user's: read as it stands.
  const std::string result = test::TempEnv::readFile(exporterResultFile(script));
  EXPECT_NE(result.find("\nerror cannot replace " + book.string() + ": " + std::strerror(EPERM) +
                        ": it is a file of the user " + userName(::geteuid()) +
                        ", in a folder with the sticky bit, where only its owner or the folder's may "
                        "replace it. Choose another name, or ask the user " +
                        userName(::geteuid()) + " to remove it, and export again\n"),
            std::string::npos)
      << result;
  EXPECT_EQ(test::TempEnv::readFile(book), before) << "the workbook is left as it was";
}

// A lock file that its holder lets go and removes right as another run
// opens it, before that run looks at it, is no file in the way: the run
// takes the lock at the name as it is then.
TEST(PellorinAtOnce, ALockLetGoAsItIsOpenedIsTakenAtItsNameAnew) {
  const test::TempEnv env;
  const fs::path book = env.root() / "book.xls";
  const fs::path lockName = env.root() / ".book.xls.lock";
  // The other run's lock, held.
  int holder = ::open(lockName.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  ASSERT_GE(holder, 0) << std::strerror(errno);
  ASSERT_EQ(::flock(holder, LOCK_EX), 0) << std::strerror(errno);
  int letGo = 0;
  const test::OwnFileHook hook([&](const std::string& path, test::Made made) {
    if (made != test::Made::Opened || fs::path(path) != lockName || holder < 0) return;
    ::unlink(lockName.c_str());
    ::close(holder);
    holder = -1;
    ++letGo;
  });
  std::string waited;
  const exporter::FileLock lock(book, [&](const std::string& what) { waited = what; });
  EXPECT_EQ(letGo, 1) << "the other run's lock was not opened";
  EXPECT_TRUE(lock.held()) << lock.error();
  EXPECT_EQ(lock.error(), "");
  EXPECT_EQ(waited, "");
  struct stat atName {
  }, held{};
  ASSERT_EQ(::lstat(lockName.c_str(), &atName), 0) << "no lock at the name";
  ASSERT_EQ(::fstat(lock.fd(), &held), 0);
  EXPECT_EQ(atName.st_ino, held.st_ino) << "the lock held is not the one at the name";
}

// Answers boxes as the scripted prompter does, and notes the message of
// the wait window shown when each box comes.
class WaitWindowWatcher final : public PromptService {
 public:
  explicit WaitWindowWatcher(PromptService& answering) : m_answering(answering) {
    m_previous = setPrompts(this);
  }
  ~WaitWindowWatcher() override { setPrompts(m_previous); }
  BoxAnswer ask(const BoxRequest& request) override {
    std::string shown;
    for (QWidget* widget : QApplication::topLevelWidgets())
      if (auto* wait = dynamic_cast<WaitWindow*>(widget); wait && wait->isVisible())
        shown += wait->variableText().text().toStdString();
    messages.push_back(shown);
    return m_answering.ask(request);
  }
  std::vector<std::string> messages;

 private:
  PromptService& m_answering;
  PromptService* m_previous = nullptr;
};

// An export into a workbook that a stopped export holds: the wait window
// says for what it waits, and the list window asks whether to wait, naming
// the workbook, its lock and the export that holds it; Cancel ends the
// export with the reason and nothing written.
TEST(PellorinAtOnce, AnExportThatWaitsForAHeldLockSaysForWhatAndCanBeCancelled) {
  ExportHost host;
  WaitWindowWatcher watcher(host.prompter);
  const fs::path book = host.out / "held.xls";
  ASSERT_EQ(finished(startExporter(scriptFor(host.out, "First", "held", 3), host.out / "first.err")), 0);
  const pid_t holder = startExporter(scriptFor(host.out, "Large", "held", 100000), host.out / "large.err");
  ASSERT_TRUE(waitUntil([&] { return writingBeside(book); }));
  ::kill(holder, SIGSTOP);
  // Should the export wait without end, the holder goes on at the safety stop.
  std::atomic<bool> done{false};
  std::thread release([&] {
    const auto until = std::chrono::steady_clock::now() + kx::test::kSafetyStop;
    while (!done && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ::kill(holder, SIGCONT);
  });
  host.prompter.answer(kAnswerOk, book.string()).answer(1).answer(2);
  ExportBrowser2XL(host.list, "Sat list", host.out.string());
  done = true;
  release.join();
  EXPECT_EQ(finished(holder), 0) << test::TempEnv::readFile(host.out / "large.err");

  const auto& boxes = host.prompter.boxes();
  ASSERT_GE(boxes.size(), 3u);
  const std::string& question = boxes[boxes.size() - 2].text;
  EXPECT_EQ(boxes[boxes.size() - 2].kind, BoxKind::Option) << question;
  for (const std::string& named :
       {book.string() + " is being written by another export (process " + std::to_string(holder) + ")",
        (host.out / ".held.xls.lock").string()})
    EXPECT_NE(question.find(named), std::string::npos) << named << "\n" << question;
  EXPECT_EQ(boxes.back().kind, BoxKind::Warning) << boxes.back().text;
  EXPECT_NE(
      boxes.back().text.find("The export is cancelled: nothing was written into the file " + book.string()),
      std::string::npos)
      << boxes.back().text;
  const auto sheets = readBack(book, host.env.root() / "read");
  EXPECT_EQ(sheets.size(), 2u) << "First and Large, not the cancelled list";
  EXPECT_TRUE(sheets.count("First"));
  EXPECT_TRUE(sheets.count("Large"));
}

// Texts in a number column that read as numbers only in hexadecimal arrive
// as the texts they are, unchanged and not said to be; decimal numbers,
// exponents included, stay numbers. So in a new workbook and in one added to.
TEST(PellorinAtOnce, OnlyADecimalNumberIsWrittenAsANumber) {
  ExportHost host;
  test::sqliteExec(host.env.root() / "list.mdb",
                   "create table hex (ntc_id integer, sat_name varchar(20), freq double, remark varchar(40));"
                   "insert into hex values (1, 'A', '0x10', 'hex');"
                   "insert into hex values (2, 'B', '0x1p4', 'hex float');"
                   "insert into hex values (3, 'C', '0XFF', 'upper hex');"
                   "insert into hex values (4, 'D', 1.5e3, 'exponent');"
                   "insert into hex values (5, 'E', -0.25, 'negative');");
  SqlListServer server(host.connection, "select * from hex order by ntc_id");
  host.list.server = &server;
  const fs::path book = host.out / "hex.xls";
  for (int answer : {0, 1}) {
    SCOPED_TRACE(answer);
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    const std::string text = host.exportTo(book, answer);
    EXPECT_EQ(host.prompter.boxes().back().kind, BoxKind::Info) << text;
    const auto names = namedSheets(text);
    ASSERT_EQ(names.size(), 1u) << text;
    const Table expected = {
        {"NTC_ID", "SAT_NAME", "FREQ", "REMARK"}, {"1", "A", "0x10", "hex"},
        {"2", "B", "0x1p4", "hex float"},         {"3", "C", "0XFF", "upper hex"},
        {"4", "D", "1500", "exponent"},           {"5", "E", "-0.25", "negative"},
    };
    EXPECT_EQ(readBack(book, host.env.root() / "read")[names[0]], expected);
    const std::string sheet =
        readParts(book)[answer ? "xl/worksheets/sheet2.xml" : "xl/worksheets/sheet1.xml"];
    // Text cells bear a type; number cells none.
    for (const char* text : {"<c r=\"C2\" t=", "<c r=\"C3\" t=", "<c r=\"C4\" t="})
      EXPECT_NE(sheet.find(text), std::string::npos) << text;
    for (const char* number : {"<c r=\"C5\"><v>1500</v>", "<c r=\"C6\"><v>-0.25</v>"})
      EXPECT_NE(sheet.find(number), std::string::npos) << number;
  }
}

}  // namespace
}  // namespace kx
