// What an export writes and tells, through the real exporter and the list
// window's export: only the workbook the question was about is written, no
// file of the export is written through a link planted at its name, a
// cancelled export leaves none of its files and says what was done, the list
// window answers while its export waits (and holds off a second export of
// the list), the wait window shows its whole text, and every number cell
// holds the exact double.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QRegularExpression>
#include <QTimer>
#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "common/message_pump.h"
#include "common/prompt.h"
#include "common/wait_window.h"
#include "export_host.h"
#include "exporter_process.h"
#include "kx/file_digests.h"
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

// Answers boxes as the scripted prompter does; as each box of the kind given
// is answered, runs the action first: what another program, or the user,
// does while that box is on screen.
class WhileBoxIsAnswered final : public PromptService {
 public:
  WhileBoxIsAnswered(PromptService& answering, BoxKind kind, std::function<void(const BoxRequest&)> action)
      : m_answering(answering), m_kind(kind), m_action(std::move(action)) {
    m_previous = setPrompts(this);
  }
  ~WhileBoxIsAnswered() override { setPrompts(m_previous); }
  BoxAnswer ask(const BoxRequest& request) override {
    if (request.kind == m_kind) m_action(request);
    return m_answering.ask(request);
  }

 private:
  PromptService& m_answering;
  BoxKind m_kind;
  std::function<void(const BoxRequest&)> m_action;
  PromptService* m_previous = nullptr;
};

// The names in a folder, sorted.
std::vector<std::string> namesIn(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// The names in a folder that an export or the exporter writes for itself:
// files being written, locks, results, temporary files.
std::vector<std::string> exportersOwn(const fs::path& folder) {
  std::vector<std::string> own;
  for (const std::string& name : namesIn(folder))
    if (name.find(".writing") != std::string::npos || name.ends_with(".lock") ||
        name.find(".result") != std::string::npos || name.find(".exporting-") != std::string::npos)
      own.push_back(name);
  return own;
}

// A workbook another program wrote, in a folder of its own: the exporter
// makes it from a script there.
fs::path workbookElsewhere(const fs::path& folder, const std::string& name) {
  fs::create_directories(folder);
  EXPECT_EQ(finished(runExporter(scriptFor(folder, "Theirs", name, 3), folder / (name + ".err"))), 0);
  return folder / (name + ".xls");
}

// The question about an existing workbook is about that file: one that
// another program saves at the name, or a link put there, while the question
// is on screen is neither replaced nor added to, nor is the file such a link
// points to. The export says so and writes nothing.
TEST(PellorinOwnFiles, OnlyTheWorkbookTheQuestionWasAboutIsWritten) {
  ExportHost host;
  const fs::path elsewhere = host.env.root() / "elsewhere";
  const fs::path saved = workbookElsewhere(elsewhere, "saved");
  const fs::path outside = workbookElsewhere(elsewhere, "outside");
  enum class Meanwhile { UserSaves, LinkPut };
  struct Case {
    std::string name;
    Meanwhile meanwhile;
    int answer;
  };
  const Case cases[] = {
      {"saved", Meanwhile::UserSaves, 2},
      {"saved_insert", Meanwhile::UserSaves, 1},
      {"linked", Meanwhile::LinkPut, 2},
      {"linked_insert", Meanwhile::LinkPut, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path book = host.out / (c.name + ".xls");
    host.exportTo(book);
    ASSERT_EQ(host.prompter.boxes().back().kind, BoxKind::Info) << host.prompter.boxes().back().text;
    const std::string outsideBytes = test::TempEnv::readFile(outside);
    WhileBoxIsAnswered meanwhile(host.prompter, BoxKind::Option, [&](const BoxRequest&) {
      const fs::path next = host.out / "next.xls";
      if (c.meanwhile == Meanwhile::UserSaves)
        fs::copy_file(saved, next, fs::copy_options::overwrite_existing);
      else
        fs::create_symlink(outside, next);
      fs::rename(next, book);
    });
    const std::string text = host.exportTo(book, c.answer);
    EXPECT_EQ(host.prompter.boxes().back().kind, BoxKind::Warning) << text;
    EXPECT_NE(text.find("The file " + book.string() + " was changed, replaced or removed while the question"),
              std::string::npos)
        << text;
    EXPECT_TRUE(text.ends_with("\n\nExport again to be asked about the file that is at that name now."))
        << text;
    EXPECT_EQ(test::TempEnv::readFile(outside), outsideBytes) << "the file a link points to is kept";
    if (c.meanwhile == Meanwhile::UserSaves)
      EXPECT_EQ(test::TempEnv::readFile(book), test::TempEnv::readFile(saved))
          << "the workbook saved is kept";
    else
      EXPECT_TRUE(fs::is_symlink(book));
  }
}

// A workbook export killed while its exporter ran leaves the exporter's
// result beside the script, which no export reads: the next workbook
// export in that folder clears it. Only a result of the user's own with one
// name, whose script no export under way holds open, goes, and only in a
// folder where no other user may put a file; anything else is left.
TEST(PellorinOwnFiles, TheNextExportClearsTheResultAKilledExportLeft) {
  ExportHost host;
  struct Case {
    std::string name;
    bool shared;      // the folder is one every user may write
    bool awaited;     // an export under way holds the script open
    bool secondName;  // the result has a further name elsewhere
    bool cleared;
  };
  const Case cases[] = {
      {"left", false, false, false, true},
      {"awaited", false, true, false, false},
      {"shared", true, false, false, false},
      {"linked", false, false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::permissions(host.out, c.shared
                                  ? fs::perms::all
                                  : fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                        fs::perms::others_read | fs::perms::others_exec);
    // What the killed export's exporter left: its script and its result.
    const fs::path script = scriptFor(host.out, "Left_" + c.name, "left_" + c.name, 3);
    ASSERT_EQ(finished(runExporter(script, host.env.root() / "left.err")), 0);
    const fs::path result = exporterResultFile(script);
    ASSERT_TRUE(fs::exists(result));
    const int held = c.awaited ? ::open(script.c_str(), O_RDONLY | O_CLOEXEC) : -1;
    const fs::path second = host.env.root() / "second-name";
    if (c.secondName) fs::create_hard_link(result, second);
    const std::string text = host.exportTo(host.out / (c.name + ".xls"));
    EXPECT_NE(text.find("has been created"), std::string::npos) << text;
    EXPECT_EQ(fs::exists(result), !c.cleared);
    if (held >= 0) ::close(held);
    fs::remove(second);
  }
}

// The exporter writes the file its script names: a link put at that name
// after the user chose it is neither followed nor replaced.
TEST(PellorinOwnFiles, TheExporterWritesNothingThroughALinkAtTheWorkbooksName) {
  ExportHost host;
  const fs::path outside = workbookElsewhere(host.env.root() / "elsewhere", "outside");
  const std::string outsideBytes = test::TempEnv::readFile(outside);
  const fs::path book = host.out / "linked.xls";
  fs::create_symlink(outside, book);
  const fs::path script = scriptFor(host.out, "Mine", "linked", 3);
  EXPECT_EQ(finished(runExporter(script, host.out / "mine.err")), 3);
  const std::string told = test::TempEnv::readFile(host.out / "mine.err");
  EXPECT_NE(told.find("is now a symbolic link of yours (the user "), std::string::npos) << told;
  EXPECT_NE(told.find(") to " + outside.string()), std::string::npos)
      << test::TempEnv::readFile(host.out / "mine.err");
  EXPECT_EQ(test::TempEnv::readFile(outside), outsideBytes);
  EXPECT_TRUE(fs::is_symlink(book));
  EXPECT_EQ(exportersOwn(host.out), std::vector<std::string>{"Mine.pqm.result"});
}

// The process ids the system gives next, from the last one given.
std::vector<pid_t> nextProcessIds(int count) {
  long last = 0;
  long most = 32768;
  std::ifstream("/proc/sys/kernel/ns_last_pid") >> last;
  std::ifstream("/proc/sys/kernel/pid_max") >> most;
  std::vector<pid_t> ids;
  for (long id = last + 1; static_cast<int>(ids.size()) < count; ++id) {
    if (id >= most) id = 301;
    ids.push_back(static_cast<pid_t>(id));
  }
  return ids;
}

// Links planted in a shared folder at the names an export writes next (the
// workbook being written beside its name, for the ids the next processes
// get; the exporter's result being written, for the scripts of this and the
// next seconds) make no export write into the files they point to: each
// file the export writes is made anew.
TEST(PellorinOwnFiles, NoFileOfTheExportIsWrittenThroughALinkPlantedAtItsName) {
  ExportHost host;
  const fs::path elsewhere = host.env.root() / "victims";
  fs::create_directories(elsewhere);
  const fs::path victim = elsewhere / "victim.txt";
  struct Case {
    std::string name;
    bool existing;
    int answer;
  };
  for (const Case& c : {Case{"new", false, 0}, Case{"insert", true, 1}, Case{"overwrite", true, 2}}) {
    SCOPED_TRACE(c.name);
    const fs::path book = host.out / (c.name + ".xls");
    if (c.existing) host.exportTo(book);
    std::ofstream(victim, std::ios::trunc) << "kept";
    WhileBoxIsAnswered planting(
        host.prompter, c.existing ? BoxKind::Option : BoxKind::SaveFile, [&](const BoxRequest&) {
          for (const pid_t id : nextProcessIds(3000))
            fs::create_symlink(
                victim, host.out / ("." + book.filename().string() + ".writing-" + std::to_string(id)));
          const QDateTime now = QDateTime::currentDateTime();
          for (int s = 0; s < 4; ++s) {
            const std::string script = exportFileName(exportTableName("Sat list", now.addSecs(s))) + ".pqm";
            fs::create_symlink(victim, host.out / (script + ".result.writing"));
          }
        });
    const std::string text = host.exportTo(book, c.answer);
    EXPECT_EQ(host.prompter.boxes().back().kind, BoxKind::Info) << text;
    EXPECT_EQ(test::TempEnv::readFile(victim), "kept");
    const auto names = namedSheets(text);
    ASSERT_EQ(names.size(), 1u) << text;
    EXPECT_EQ(readBack(book, host.env.root() / "read")[names[0]], kExpected);
    for (const std::string& name : namesIn(host.out))
      if (fs::is_symlink(host.out / name)) fs::remove(host.out / name);
  }
}

// A list of `rows` notices as the list window's list.
struct LongList {
  std::unique_ptr<SqlListServer> server;
  LongList(ExportHost& host, int rows) {
    test::sqliteExec(
        host.env.root() / "list.mdb",
        "drop table if exists long_list; create table long_list (ntc_id integer, sat_name "
        "varchar(20), freq double, remark varchar(40));"
        "with recursive n(i) as (select 1 union all select i + 1 from n where i < " +
            std::to_string(rows) +
            ") insert into long_list select i, 'SAT ' || i, i + 0.5, 'remark of row ' || i from n;");
    server = std::make_unique<SqlListServer>(host.connection, "select * from long_list order by ntc_id");
    EXPECT_TRUE(server->ok()) << server->errorText();
    host.list.server = server.get();
  }
};

// A workbook of one worksheet, First, held by a stopped export writing the
// worksheet Large into it: a further export into the workbook waits.
struct HeldWorkbook {
  fs::path book;
  pid_t holder = 0;
  fs::path folder;
  HeldWorkbook(const fs::path& in, const std::string& name) : book(in / (name + ".xls")), folder(in) {
    EXPECT_EQ(finished(runExporter(scriptFor(folder, "First", name, 3), folder / "first.err")), 0);
    fs::remove(folder / "First.pqm.result");
    holder = runExporter(scriptFor(folder, "Large", name, 100000), folder / "large.err");
    EXPECT_TRUE(waitUntil([&] { return writingBeside(book); }));
    ::kill(holder, SIGSTOP);
  }
  // Lets the holder go on.
  void resume() const {
    if (holder) ::kill(holder, SIGCONT);
  }
  // Lets the holder go on and waits until it has ended.
  void release() {
    if (!holder) return;
    resume();
    EXPECT_EQ(finished(holder), 0);
    fs::remove(folder / "Large.pqm.result");
    holder = 0;
  }
  ~HeldWorkbook() { release(); }
};

// Whether an exporter other than `other` writes beside the workbook.
bool anotherWritesBeside(const fs::path& book, pid_t other) {
  const std::string prefix = "." + book.filename().string() + ".writing-";
  const std::string others = prefix + std::to_string(other);
  for (const auto& entry : fs::directory_iterator(book.parent_path())) {
    const std::string name = entry.path().filename().string();
    if (name.rfind(prefix, 0) == 0 && name != others && name.rfind(others + ".", 0) != 0) return true;
  }
  return false;
}

// Cancel pressed once the export no longer waits but writes its worksheet
// (the export it waited for has ended): the box says the export is
// cancelled with nothing written, names no process it no longer waits for,
// and the export leaves nothing of its own in the folder: no file written
// beside the workbook, no temporary file, no lock.
TEST(PellorinOwnFiles, ACancelledExportLeavesNothingOfItsOwnAndSaysWhatIsTrue) {
  ExportHost host;
  LongList list(host, 60000);
  HeldWorkbook held(host.out, "held");
  const pid_t holder = held.holder;
  WhileBoxIsAnswered cancelling(host.prompter, BoxKind::Option, [&](const BoxRequest& box) {
    if (box.options.empty() || box.options[0] != "Wait") return;
    held.release();
    EXPECT_TRUE(waitUntil([&] { return anotherWritesBeside(held.book, holder); }));
  });
  host.prompter.answer(kAnswerOk, held.book.string()).answer(1).answer(2);
  ExportBrowser2XL(host.list, "Sat list", host.out.string());
  const BoxRequest& box = host.prompter.boxes().back();
  EXPECT_EQ(box.kind, BoxKind::Warning) << box.text;
  EXPECT_EQ(box.text,
            "The export is cancelled: nothing was written into the file " + held.book.string() + ".");
  const auto sheets = readBack(held.book, host.env.root() / "read");
  EXPECT_EQ(sheets.size(), 2u);
  EXPECT_TRUE(sheets.count("First"));
  EXPECT_TRUE(sheets.count("Large"));
  EXPECT_EQ(exportersOwn(host.out), std::vector<std::string>{});
}

// Whether the exporter has begun to take requests to end (SIGTERM held
// back for them), or has ended.
bool takesRequests(pid_t exporter) {
  std::ifstream status("/proc/" + std::to_string(exporter) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("SigBlk:", 0) == 0) return (std::stoull(line.substr(7), nullptr, 16) >> (SIGTERM - 1)) & 1;
  return true;
}

// A script whose first value the exporter writes changed (a control
// character): it says so on its standard error once the workbook is in
// place, before it ends.
fs::path scriptSayingAChange(const fs::path& folder, const std::string& table, const std::string& book,
                             int rows) {
  const fs::path script = scriptFor(folder, table, book, rows);
  std::string text = test::TempEnv::readFile(script);
  const std::string first = "\r\nremark 1 of";
  text.replace(text.find(first), first.size(), "\r\nremark\x01 1 of");
  std::ofstream(script, std::ios::binary | std::ios::trunc) << text;
  return script;
}

// An exporter whose standard error is a pipe the test reads once it has
// asked the exporter to end. With `held`, the pipe is full from the start:
// the exporter stops at the first line it writes there, and the test
// decides when it goes on.
struct PipedExporter {
  pid_t pid = -1;
  int errors = -1;
  PipedExporter(const fs::path& script, bool held) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) return;
    if (held) {
      ::fcntl(ends[1], F_SETFL, O_NONBLOCK);
      const std::string block(4096, '.');
      while (::write(ends[1], block.data(), block.size()) > 0) {
      }
      while (::write(ends[1], ".", 1) > 0) {
      }
      ::fcntl(ends[1], F_SETFL, 0);
    }
    pid = fork();
    if (pid == 0) {
      ::dup2(ends[1], 2);
      execl(KX_PELLORIN, KX_PELLORIN, script.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    ::close(ends[1]);
    errors = ends[0];
  }
  // Reads what it writes until it has ended (killed at the safety stop); how
  // it ended.
  int finish() {
    const auto end = std::chrono::steady_clock::now() + kx::test::kSafetyStop;
    char buffer[4096];
    for (;;) {
      pollfd readable{errors, POLLIN, 0};
      if (::poll(&readable, 1, 100) > 0 && ::read(errors, buffer, sizeof buffer) <= 0) break;
      if (std::chrono::steady_clock::now() > end) {
        ADD_FAILURE() << kx::test::safetyStopped("the exporter did not end");
        ::kill(pid, SIGKILL);
        break;
      }
    }
    ::close(errors);
    return finished(pid);
  }
};

// The workbook's lock, held as another export holds it while it writes.
struct LockHeldByAnother {
  fs::path file;
  int fd;
  explicit LockHeldByAnother(const fs::path& book)
      : file(book.parent_path() / ("." + book.filename().string() + ".lock")),
        fd(::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666)) {
    EXPECT_EQ(::flock(fd, LOCK_EX), 0);
  }
  ~LockHeldByAnother() {
    fs::remove(file);
    ::close(fd);
  }
};

std::uintmax_t inodeOf(const fs::path& file) {
  struct stat info {};
  return ::stat(file.c_str(), &info) == 0 ? info.st_ino : 0;
}

// An exporter asked to end at any moment of its run either wrote nothing
// and says so (status 6), or had begun to put the workbook in place and
// finished (status 0): the workbook holds the worksheet exactly when it says
// it wrote it, and no file of the run's own is left. The moments are marks
// of the run seen from outside, whatever the machine's speed: while it
// reads its script (the rest held back), while another export holds the
// workbook, while it writes the new workbook beside the old one, once its
// result is written, and once the new workbook is in place (the exporter
// held there before it ends). Each moment has a folder of its own.
TEST(PellorinOwnFiles, AnExporterAskedToEndSaysWhetherItWrote) {
  ExportHost host;
  enum class Says { Either, Cancelled, Written };
  struct Moment {
    std::string name;
    std::function<bool(const fs::path& folder, const fs::path& book, std::uintmax_t old)> reached;
    Says says = Says::Either;
    bool scriptHeldBack = false;  // its script comes through a pipe the test holds back
    bool anotherHoldsTheWorkbook = false;
  };
  auto replaced = [](const fs::path& book, std::uintmax_t old) { return inodeOf(book) != old; };
  const Moment moments[] = {
      {"reading its script", nullptr, Says::Cancelled, true},
      {"another holds the workbook",
       [](auto& folder, auto&, auto) {
         return !readExporterResult(folder / "Ended.pqm.result").waiting.empty();
       },
       Says::Cancelled, false, true},
      {"writing beside",
       [&](auto&, auto& book, auto old) { return writingBeside(book) || replaced(book, old); }},
      {"result written",
       [&](auto& folder, auto& book, auto old) {
         return fs::exists(folder / "Ended.pqm.result") || replaced(book, old);
       }},
      {"in place", [&](auto&, auto& book, auto old) { return replaced(book, old); }, Says::Written},
  };
  int cancelled = 0;
  int written = 0;
  int n = 0;
  for (const Moment& moment : moments) {
    SCOPED_TRACE(moment.name);
    const fs::path folder = host.out / ("moment " + std::to_string(++n));
    fs::create_directories(folder);
    const fs::path book = folder / "ended.xls";
    ASSERT_EQ(finished(runExporter(scriptFor(folder, "First", "ended", 3), folder / "first.err")), 0);
    fs::remove(folder / "First.pqm.result");
    const std::string before = test::TempEnv::readFile(book);
    const std::uintmax_t old = inodeOf(book);
    const fs::path script = scriptSayingAChange(folder, "Ended", "ended", 8000);
    std::string heldBack;
    if (moment.scriptHeldBack) {
      heldBack = test::TempEnv::readFile(script);
      fs::remove(script);
      ASSERT_EQ(::mkfifo(script.c_str(), 0600), 0);
    }
    std::optional<LockHeldByAnother> lock;
    if (moment.anotherHoldsTheWorkbook) lock.emplace(book);
    PipedExporter exporter(script, !moment.anotherHoldsTheWorkbook);
    ASSERT_GT(exporter.pid, 0);
    int scriptPipe = -1;
    if (moment.scriptHeldBack) {
      // Its beginning only: the exporter waits for the rest.
      ASSERT_TRUE(
          waitUntil([&] { return (scriptPipe = ::open(script.c_str(), O_WRONLY | O_NONBLOCK)) >= 0; }));
      ASSERT_EQ(::write(scriptPipe, heldBack.data(), 4096), 4096);
    }
    ASSERT_TRUE(waitUntil([&] { return takesRequests(exporter.pid); }));
    if (moment.reached) {
      EXPECT_TRUE(waitUntil([&] { return moment.reached(folder, book, old); }));
    }
    ::kill(exporter.pid, SIGTERM);
    const int status = exporter.finish();
    if (scriptPipe >= 0) ::close(scriptPipe);
    lock.reset();
    ASSERT_TRUE(status == 0 || status == kExporterCancelled) << status;
    if (moment.says == Says::Cancelled) {
      EXPECT_EQ(status, kExporterCancelled);
    } else if (moment.says == Says::Written) {
      EXPECT_EQ(status, 0);
    }
    const auto sheets = readBack(book, host.env.root() / "read");
    if (status == kExporterCancelled) {
      ++cancelled;
      EXPECT_TRUE(test::TempEnv::readFile(book) == before) << "the workbook is not as it was";
    } else {
      ++written;
      EXPECT_EQ(sheets.size(), 2u);
      EXPECT_TRUE(sheets.count("Ended"));
    }
    fs::remove(folder / "Ended.pqm.result");
    EXPECT_EQ(exportersOwn(folder), std::vector<std::string>{});
  }
  EXPECT_GT(cancelled, 0);
  EXPECT_GT(written, 0);
}

// The visible wait window's message label, or null.
const QLabel* waitMessage() {
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (auto* wait = dynamic_cast<WaitWindow*>(widget); wait && wait->isVisible())
      return &wait->variableText();
  return nullptr;
}

std::string withoutBlanks(std::string text) {
  text.erase(std::remove_if(text.begin(), text.end(), [](unsigned char c) { return std::isspace(c); }),
             text.end());
  return text;
}

// How many times this thread gave up the processor of its own accord (a
// sleep, a wait), as the system counts them.
long timesThisThreadSlept() {
  std::ifstream status("/proc/thread-self/status");
  const std::string key = "voluntary_ctxt_switches:";
  for (std::string line; std::getline(status, line);)
    if (line.rfind(key, 0) == 0) return std::stol(line.substr(key.size()));
  return 0;
}

// While its export waits for the exporter, the list window handles its
// events: its timers run, before the question to wait or to cancel (at each
// time the wait lets the window's events run) and after Wait (the exporter
// waited for goes on once they ran 20 times since); an export of the same
// list started meanwhile is held off with a box, and the wait window shows
// the whole of what it waits for.
TEST(PellorinOwnFiles, TheListWindowAnswersWhileItsExportWaits) {
  ExportHost host;
  HeldWorkbook held(host.out, "waited");
  int ticks = 0;
  int ticksAtQuestion = -1;
  std::size_t boxesBeforeSecond = 0;
  std::size_t boxesAfterSecond = 0;
  QTimer timer;
  QObject::connect(&timer, &QTimer::timeout, [&] {
    ++ticks;
    if (ticksAtQuestion >= 0 && ticks == ticksAtQuestion + 20) held.resume();
    if (ticks != 20) return;
    boxesBeforeSecond = host.prompter.boxes().size();
    ExportBrowser2XL(host.list, "Sat list", host.out.string());
    boxesAfterSecond = host.prompter.boxes().size();
  });
  // The times the wait lets the window's events run, once the wait window
  // says what it waits for, and the ticks of the timer from the first; and
  // the times the thread slept since then (the wait sleeps once a turn).
  int waitDrains = 0;
  int ticksAtFirstWaitDrain = -1;
  int waitDrainsAtQuestion = -1;
  long sleepsAtFirstWaitDrain = 0;
  long sleepsAtQuestion = 0;
  const ScopedMessagePump pump([&](QObject*) {
    const QLabel* label = waitMessage();
    if (label && label->text().startsWith("Waiting until") && waitDrainsAtQuestion < 0 && ++waitDrains == 1) {
      ticksAtFirstWaitDrain = ticks;
      sleepsAtFirstWaitDrain = timesThisThreadSlept();
    }
    QCoreApplication::processEvents(QEventLoop::AllEvents);
  });
  timer.start(10);
  std::string shown;
  std::string waiting;
  bool whole = false;
  WhileBoxIsAnswered answering(host.prompter, BoxKind::Option, [&](const BoxRequest& box) {
    if (box.options.empty() || box.options[0] != "Wait") return;
    if (ticksAtQuestion >= 0) {
      // Asked again a minute on: the window's timer never let it go on.
      held.resume();
      return;
    }
    ticksAtQuestion = ticks;
    waitDrainsAtQuestion = waitDrains;
    sleepsAtQuestion = timesThisThreadSlept();
    const std::string said = "The workbook cannot be written yet: ";
    waiting = box.text.substr(said.size(), box.text.find(".\n\nWait") - said.size());
    if (const QLabel* label = waitMessage()) {
      shown = label->text().toStdString();
      const QFontMetrics fm(label->font());
      whole = label->heightForWidth(label->width()) <= label->height() &&
              label->geometry().bottom() < label->parentWidget()->height();
      for (const QString& word : label->text().split(QRegularExpression("\\s+"), Qt::SkipEmptyParts))
        whole = whole && fm.horizontalAdvance(word) <= label->contentsRect().width();
    }
  });
  host.prompter.answer(kAnswerOk, held.book.string()).answer(1).answer(1).answer(1);
  ExportBrowser2XL(host.list, "Sat list", host.out.string());
  timer.stop();
  held.release();
  EXPECT_EQ(host.prompter.boxes().back().kind, BoxKind::Info) << host.prompter.boxes().back().text;
  // The wait lets the window's events run at each of its turns, and its
  // turns are longer than the timer's: the timer runs at every one.
  ASSERT_GE(waitDrainsAtQuestion, 1) << "the wait let no event run before the question";
  EXPECT_GE(2 * waitDrainsAtQuestion, sleepsAtQuestion - sleepsAtFirstWaitDrain)
      << "the wait let the window's events run " << waitDrainsAtQuestion << " times in "
      << sleepsAtQuestion - sleepsAtFirstWaitDrain << " turns";
  EXPECT_GE(ticksAtQuestion - ticksAtFirstWaitDrain, waitDrainsAtQuestion - 1)
      << "the window's timer ran " << ticksAtQuestion - ticksAtFirstWaitDrain << " times in "
      << waitDrainsAtQuestion << " drains of the wait";
  EXPECT_GE(ticks - ticksAtQuestion, 20) << "the window's timer runs after Wait";
  ASSERT_EQ(boxesAfterSecond, boxesBeforeSecond + 1) << "one box, no file dialog";
  const BoxRequest& heldOff = host.prompter.boxes()[boxesBeforeSecond];
  EXPECT_EQ(heldOff.kind, BoxKind::Info);
  EXPECT_NE(heldOff.text.find("An export of the Sat list is under way"), std::string::npos) << heldOff.text;
  ASSERT_FALSE(waiting.empty());
  EXPECT_EQ(withoutBlanks(shown),
            withoutBlanks("Waiting until the other export is done: " + waiting + "..."));
  EXPECT_TRUE(whole) << shown;
  const auto sheets = readBack(held.book, host.env.root() / "read");
  EXPECT_EQ(sheets.size(), 3u);
}

// Whether an exporter run from the folder tells, in its result file, that
// it waits for another export.
bool anExporterTellsItsWait(const fs::path& folder) {
  for (const auto& entry : fs::directory_iterator(folder))
    if (entry.path().extension() == ".result" && !readExporterResult(entry.path()).waiting.empty())
      return true;
  return false;
}

// The exporter the settings name, held back: a program put at its place
// starts it only once the test opens the gate (a FIFO beside it), so that
// what the test does before then comes before anything the exporter does.
// The exporter is put back at the end.
class GatedExporter {
 public:
  explicit GatedExporter(const fs::path& installed)
      : m_installed(installed),
        m_real(installed.parent_path() / "Pellorin.real"),
        m_gate(installed.parent_path() / "gate") {
    fs::rename(m_installed, m_real);
    std::ofstream(m_installed) << "#!/bin/sh\nhere=$(dirname \"$0\")\n: <\"$here/gate\"\n"
                                  "exec \"$here/Pellorin.real\" \"$@\"\n";
    fs::permissions(m_installed, fs::perms::owner_all);
    m_made = ::mkfifo(m_gate.c_str(), 0600) == 0;
  }
  ~GatedExporter() {
    if (m_held >= 0) ::close(m_held);
    std::error_code ec;
    fs::remove(m_gate, ec);
    fs::rename(m_real, m_installed, ec);
  }
  GatedExporter(const GatedExporter&) = delete;
  GatedExporter& operator=(const GatedExporter&) = delete;

  bool made() const { return m_made; }
  // Lets the exporter start, now or whenever it comes to the gate: the
  // gate is held open for writing, so its opening for reading returns.
  void open() {
    if (m_held < 0) m_held = ::open(m_gate.c_str(), O_RDWR | O_CLOEXEC);
  }

 private:
  fs::path m_installed;
  fs::path m_real;
  fs::path m_gate;
  bool m_made = false;
  int m_held = -1;
};

// The workbook export waits as the table export does: an Escape on its
// wait window, even one that came before the exporter told that it waits,
// leaves the window closed and asks at once whether to wait, at the
// export's first pass through its events once the exporter told it; Cancel
// Export writes nothing. The exporter starts only once the Escape was
// given (or, should no wait window show, at the export's first pass).
TEST(PellorinOwnFiles, AnEscapeOnTheWaitWindowAsksAtOnce) {
  ExportHost host;
  HeldWorkbook held(host.out, "escaped");
  GatedExporter gate(host.env.driveC() / "kx_soft" / "System32" / "Pellorin.exe");
  ASSERT_TRUE(gate.made());
  int passes = 0;
  bool escaped = false;
  std::optional<int> toldAt;
  QTimer timer;
  QObject::connect(&timer, &QTimer::timeout, [&] {
    ++passes;
    if (!escaped) {
      for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* wait = dynamic_cast<WaitWindow*>(widget); wait && wait->isVisible()) {
          QKeyEvent key(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
          QApplication::sendEvent(wait, &key);
          escaped = true;
          EXPECT_FALSE(toldAt.has_value()) << "the exporter told its wait before the window was closed";
        }
      }
    }
    gate.open();
    if (!toldAt && anExporterTellsItsWait(host.out)) toldAt = passes;
  });
  timer.start(0);
  std::optional<int> askedAt;
  bool closedWhenAsked = false;
  WhileBoxIsAnswered asking(host.prompter, BoxKind::Option, [&](const BoxRequest& box) {
    if (box.options.empty() || box.options[0] != "Wait") return;
    askedAt = passes;
    closedWhenAsked = waitMessage() == nullptr;
  });
  host.prompter.answer(kAnswerOk, held.book.string()).answer(1).answer(2);  // Insert, then Cancel Export
  ExportBrowser2XL(host.list, "Sat list", host.out.string());
  timer.stop();
  EXPECT_TRUE(escaped) << "no wait window was shown";
  ASSERT_TRUE(askedAt.has_value()) << "Escape left a wait nobody sees";
  ASSERT_TRUE(toldAt.has_value());
  EXPECT_TRUE(closedWhenAsked) << "the wait window the user closed was shown again before the question";
  EXPECT_LE(*askedAt - *toldAt, 3) << "asked as soon as the exporter told its wait";
  const BoxRequest& box = host.prompter.boxes().back();
  EXPECT_EQ(box.kind, BoxKind::Warning) << box.text;
  EXPECT_TRUE(box.text.starts_with("The export is cancelled: nothing was written into the file " +
                                   held.book.string() + "."))
      << box.text;
  held.release();
  const auto sheets = readBack(held.book, host.env.root() / "read");
  EXPECT_EQ(sheets.size(), 2u);
}

// The double that a number cell of a worksheet part holds (the row counted
// from 1 below the header, in the column given); whether its text reads
// whole as a double goes to `read`.
double cellDouble(const std::string& sheet, const std::string& column, std::size_t row, bool& read) {
  const std::string cell = "<c r=\"" + column + std::to_string(row + 1) + "\"";
  const auto at = sheet.find(cell);
  read = false;
  if (at == std::string::npos) return 0;
  const auto open = sheet.find("<v>", at) + 3;
  const std::string written = sheet.substr(open, sheet.find("</v>", open) - open);
  double value = 0;
  const auto parsed = std::from_chars(written.data(), written.data() + written.size(), value);
  read = parsed.ec == std::errc() && parsed.ptr == written.data() + written.size();
  return value;
}

double exactly(const std::string& text) {
  double value = 0;
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

// Every number cell holds the exact double, in a new workbook and in one
// added to: those of 17 significant digits, the largest double and the
// smallest ones among them. So from the exporter's script, and from a list
// window's export of the values its list shows exactly.
TEST(PellorinOwnFiles, EveryNumberCellHoldsTheExactDouble) {
  ExportHost host;
  const std::vector<std::string> values = {"0.30000000000000004",
                                           "123456789.12345679",
                                           "1.7976931348623157e308",
                                           "-2.2250738585072014e-308",
                                           "4.9406564584124654e-324",
                                           "0.1",
                                           "-1234.5",
                                           "9007199254740993.0"};
  const fs::path script = host.out / "Exact.pqm";
  {
    std::ofstream out(script, std::ios::binary);
    out << "][RAZOREVU HEAD][\r\nFREQ/7/0\r\n][RAZOREVU DATA][\r\n";
    for (const std::string& value : values) out << value << "\r\n";
    out << "][RAZOREVU COMMAND][\r\nexport = exact {\r\n location = " << host.out.string()
        << "\r\n type = excel 5.0\r\n table = Exact\r\n}\r\nsave silent\r\n";
  }
  for (const char* part : {"xl/worksheets/sheet1.xml", "xl/worksheets/sheet2.xml"}) {
    SCOPED_TRACE(part);
    ASSERT_EQ(finished(runExporter(script, host.out / "exact.err")), 0)
        << test::TempEnv::readFile(host.out / "exact.err");
    const std::string sheet = readParts(host.out / "exact.xls")[part];
    for (std::size_t i = 0; i < values.size(); ++i) {
      bool read = false;
      const double written = cellDouble(sheet, "A", i + 1, read);
      const double expected = exactly(values[i]);
      EXPECT_TRUE(read) << values[i];
      EXPECT_EQ(std::memcmp(&written, &expected, sizeof written), 0) << values[i];
    }
  }

  // The list shows a number with ten decimals: these it shows exactly.
  const std::vector<std::string> listed = {"123456789.12345679", "1.7976931348623157e308", "-1234.5"};
  std::string sql =
      "create table exact (ntc_id integer, sat_name varchar(20), freq double, remark varchar(40));";
  for (std::size_t i = 0; i < listed.size(); ++i)
    sql += "insert into exact values (" + std::to_string(i + 1) + ", 'S', " + listed[i] + ", 'r');";
  test::sqliteExec(host.env.root() / "list.mdb", sql);
  SqlListServer server(host.connection, "select * from exact order by ntc_id");
  host.list.server = &server;
  const fs::path book = host.out / "listed.xls";
  for (int answer : {0, 1}) {
    SCOPED_TRACE(answer);
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    const std::string text = host.exportTo(book, answer);
    EXPECT_EQ(host.prompter.boxes().back().kind, BoxKind::Info) << text;
    const std::string sheet =
        readParts(book)[answer ? "xl/worksheets/sheet2.xml" : "xl/worksheets/sheet1.xml"];
    for (std::size_t i = 0; i < listed.size(); ++i) {
      bool read = false;
      const double written = cellDouble(sheet, "C", i + 1, read);
      const double expected = exactly(listed[i]);
      EXPECT_TRUE(read) << listed[i];
      EXPECT_EQ(std::memcmp(&written, &expected, sizeof written), 0) << listed[i];
    }
  }
}

}  // namespace
}  // namespace kx
