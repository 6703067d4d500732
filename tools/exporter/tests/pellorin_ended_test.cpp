// What the workbook export's box says when its exporter ends without saying
// how it ended (killed), and when the export's own files find no room on
// their disk: the box tells what the workbook holds and the way on, through
// the list window's export and the real exporter.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QTimer>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "common/prompt.h"
#include "export_host.h"
#include "exporter_process.h"
#include "kx/small_disk.h"
#include "kx/temp_env.h"
#include "tools/browser_export.h"
#include "tools/exporter_files.h"

namespace kx {
namespace {

using namespace exporttest;
namespace fs = std::filesystem;

// Exports the list under the name given, its script into `scriptFolder`,
// into the workbook `book`, answering the question about an existing one
// with `answer`: the box the export ends with.
BoxRequest exportList(ExportHost& host, const std::string& listName, const fs::path& scriptFolder,
                      const fs::path& book, int answer = 0) {
  host.prompter.answer(kAnswerOk, book.string());
  if (answer) host.prompter.answer(answer);
  ExportBrowser2XL(host.list, listName, scriptFolder.string());
  return host.prompter.boxes().back();
}

// The one script in the folder that an export of the list of that name
// wrote (its worksheet's name is the script's stem).
fs::path scriptOf(const fs::path& folder, const std::string& listName) {
  fs::path found;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind(listName + "_", 0) == 0 && entry.path().extension() == ".pqm") {
      EXPECT_TRUE(found.empty()) << "two scripts: " << found << " and " << entry.path();
      found = entry.path();
    }
  }
  return found;
}

// The exporters the exports start from now on are held at a moment of their
// run by the module loaded into them (KX_HELD_EXPORTER), and killed there
// (SIGKILL) from the event loop of the export's own wait, as soon as their
// mark says they are held: `before` acts first, `after` once the killed
// exporter has ended (and let go of every file it held).
class KilledAtAMoment {
 public:
  KilledAtAMoment(QObject* context, const fs::path& book, const std::string& moment, const fs::path& mark,
                  std::function<void()> before = {}, std::function<void()> after = {})
      : m_mark(mark) {
    fs::remove(m_mark);
    // The loader splits LD_PRELOAD at spaces and colons: the module is named
    // by its file's name alone and found in its folder through
    // LD_LIBRARY_PATH, which a space does not split.
    const fs::path module(KX_HELD_EXPORTER);
    const char* paths = std::getenv("LD_LIBRARY_PATH");
    set("LD_LIBRARY_PATH",
        module.parent_path().string() + (paths && *paths ? ":" + std::string(paths) : std::string()));
    set("LD_PRELOAD", module.filename().string());
    set("KX_HELD_EXPORTER_AT", moment);
    set("KX_HELD_EXPORTER_BOOK", book.filename().string());
    set("KX_HELD_EXPORTER_MARK", m_mark.string());
    m_look = new QTimer(context);
    QObject::connect(
        m_look, &QTimer::timeout, context, [this, before = std::move(before), after = std::move(after)] {
          std::ifstream in(m_mark);
          pid_t held = 0;
          if (!(in >> held) || held <= 0) return;
          m_look->stop();
          if (before) before();
          m_killed = ::kill(held, SIGKILL) == 0;
          // Ended, left for the export to collect.
          siginfo_t ended{};
          if (m_killed && after && ::waitid(P_PID, static_cast<id_t>(held), &ended, WEXITED | WNOWAIT) == 0)
            after();
        });
    m_look->start(5);
  }
  ~KilledAtAMoment() {
    delete m_look;
    for (const auto& [name, value] : m_saved) {
      if (value)
        ::setenv(name.c_str(), value->c_str(), 1);
      else
        ::unsetenv(name.c_str());
    }
  }
  KilledAtAMoment(const KilledAtAMoment&) = delete;
  KilledAtAMoment& operator=(const KilledAtAMoment&) = delete;

  bool killed() const { return m_killed; }

 private:
  // Sets a variable, its value before kept to be put back.
  void set(const std::string& name, const std::string& value) {
    const char* was = std::getenv(name.c_str());
    m_saved[name] = was ? std::optional<std::string>(was) : std::nullopt;
    ::setenv(name.c_str(), value.c_str(), 1);
  }

  fs::path m_mark;
  std::map<std::string, std::optional<std::string>> m_saved;
  QTimer* m_look = nullptr;
  bool m_killed = false;
};

// An exporter killed (SIGKILL) once it has put the workbook in place, or as
// it ends, leaves the worksheet in the workbook: the box says it is there and
// not to export the list into it again. One killed just before, as it is
// about to put it in place, leaves the workbook as it was (or none): the box
// says so, and exporting again, as it says, writes the worksheet once. Into
// a new workbook and into one added to (Insert).
TEST(PellorinEnded, AnExporterKilledAfterItPutTheWorkbookInPlaceIsToldWritten) {
  ExportHost host;
  struct Case {
    std::string moment;
    bool existing;
    bool written;
  };
  const Case cases[] = {
      {"placing", false, false}, {"placing", true, false}, {"placed", false, true},
      {"placed", true, true},    {"ending", false, true},  {"ending", true, true},
  };
  int n = 0;
  for (const Case& c : cases) {
    const std::string name = c.moment + (c.existing ? " insert" : " new");
    SCOPED_TRACE(name);
    const fs::path folder = host.out / ("case " + std::to_string(++n));
    fs::create_directories(folder);
    const fs::path book = folder / "ended.xls";
    std::map<std::string, Table> before;
    if (c.existing) {
      ASSERT_EQ(exportList(host, "First", folder, book).kind, BoxKind::Info);
      before = readBack(book, host.env.root() / "read");
      ASSERT_EQ(before.size(), 1u);
    }
    BoxRequest box;
    {
      KilledAtAMoment killer(&host.shell, book, c.moment, host.env.root() / "held-exporter");
      box = exportList(host, "Ended", folder, book, c.existing ? 1 : 0);
      ASSERT_TRUE(killer.killed()) << "the exporter was not held " << c.moment << ": " << box.text;
    }
    const fs::path script = scriptOf(folder, "Ended");
    const std::string table = script.stem().string();
    const std::string ended = "(exit status 137, script " + script.string() + ")";
    EXPECT_EQ(box.title, "Ended Export to MS-Excel");
    const auto sheets = readBack(book, host.env.root() / "read");
    if (c.written) {
      EXPECT_EQ(box.kind, BoxKind::Warning);
      EXPECT_EQ(box.text,
                (c.existing ? "A new worksheet named [" + table + "] has been added\nto the existing file: "
                            : "A worksheet named [" + table + "] has been created\nin the new file: ") +
                    book.string() + "\n\nThe exporting process ended before it said it was done " + ended +
                    ", but the file at that name is the workbook it wrote, whole: the list is in it. Do "
                    "not export the list into it again, or its rows will be in it twice.");
      EXPECT_EQ(sheets.size(), before.size() + 1);
      ASSERT_TRUE(sheets.count(table));
      EXPECT_EQ(sheets.at(table), kExpected);
      continue;
    }
    EXPECT_EQ(box.kind, BoxKind::Error);
    EXPECT_EQ(box.text,
              "The exporting process ended before it wrote the worksheet [" + table +
                  "] into the file: " + book.string() + "\n" + ended + "\n" +
                  (c.existing ? "That file is as it was before the export" : "No file is at that name") +
                  ": export the list again to write it.");
    EXPECT_EQ(sheets, before);
    // As the box says: exported again, the worksheet is written, once.
    const BoxRequest again = exportList(host, "Again", folder, book, c.existing ? 1 : 0);
    EXPECT_EQ(again.kind, BoxKind::Info) << again.text;
    EXPECT_EQ(readBack(book, host.env.root() / "read").size(), before.size() + 1) << again.text;
  }
}

constexpr uid_t kNobody = 65534;
constexpr int kInodesTaken = 8192;

// The user nobody (a process of theirs) removes the file at `at`, in a
// folder anyone may write, and puts there a file of their own that bears
// `identity` (fileIdentity: its device and inode, size and last change), as
// another file bore it: files are made until the disk hands out that inode
// again (a group of inodes, at most, is taken). False when it did not.
bool nobodyForges(const fs::path& at, const std::string& identity) {
  unsigned long long device = 0, inode = 0, size = 0;
  long long seconds = 0, nanoseconds = 0;
  if (std::sscanf(identity.c_str(), "%llu:%llu:%llu:%lld.%lld", &device, &inode, &size, &seconds,
                  &nanoseconds) != 5)
    return false;
  const pid_t child = ::fork();
  if (child == 0) {
    if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) ::_exit(1);
    ::unlink(at.c_str());
    bool forged = false;
    for (int n = 0; n < kInodesTaken && !forged; ++n) {
      const std::string made = at.string() + ".forged-" + std::to_string(n);
      const int fd = ::open(made.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
      struct stat info {};
      if (fd < 0 || ::fstat(fd, &info) != 0) ::_exit(1);
      if (info.st_ino == inode) {
        const timespec times[2] = {{seconds, nanoseconds}, {seconds, nanoseconds}};
        forged = ::ftruncate(fd, static_cast<off_t>(size)) == 0 && ::futimens(fd, times) == 0 &&
                 ::rename(made.c_str(), at.c_str()) == 0;
      }
      ::close(fd);
    }
    for (int n = 0; n < kInodesTaken; ++n) ::unlink((at.string() + ".forged-" + std::to_string(n)).c_str());
    ::_exit(forged ? 0 : 2);
  }
  int status = 0;
  return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// In a folder anyone may write (0777, no sticky bit), the user nobody puts
// a file of their own at the workbook's name while the killed exporter
// ends, one that bears the identity (device, inode, size, last change) of
// the workbook the exporter wrote, or of the workbook there before, whose
// inodes the killed exporter let go: the box never tells it as the
// exporter's workbook, nor as the file there before, but as a file whose
// worksheets cannot be told.
TEST(PellorinEnded, AnotherUsersFileAtTheNameIsNeverToldAsTheExportersOrAsBefore) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs the superuser: the user nobody puts a file in a shared folder";
  ExportHost host;
  struct Case {
    std::string name;
    bool asWritten;  // bears the identity of the workbook written (else of the one before)
  };
  std::string skipped;
  for (const Case& c : {Case{"as the workbook written", true}, Case{"as the workbook before", false}}) {
    SCOPED_TRACE(c.name);
    std::string name = "/tmp/kx-forged-XXXXXX";
    ASSERT_TRUE(::mkdtemp(name.data()));
    const fs::path folder = name;
    fs::permissions(folder, fs::perms::all);
    const fs::path book = folder / "forged.xls";
    ASSERT_EQ(exportList(host, "First", host.out, book).kind, BoxKind::Info);
    const std::string before = workbookIdentity(book);
    std::string written;
    bool forged = false;
    BoxRequest box;
    {
      KilledAtAMoment killer(
          &host.shell, book, "ending", host.env.root() / "held-exporter",
          [&] {
            written = workbookIdentity(book);
            fs::remove(book);
          },
          [&] { forged = nobodyForges(book, c.asWritten ? written : before); });
      box = exportList(host, "Forged", host.out, book, 1);
      ASSERT_TRUE(killer.killed()) << box.text;
    }
    const fs::path script = scriptOf(host.out, "Forged");
    fs::remove(script);
    if (!forged) {
      skipped = "the disk of " + folder.string() + " does not hand a freed inode out again";
      fs::remove_all(folder);
      continue;
    }
    const std::string table = script.stem().string();
    EXPECT_EQ(box.kind, BoxKind::Warning);
    EXPECT_EQ(box.text,
              "The exporting process ended without saying whether it wrote the worksheet [" + table +
                  "] into the file: " + book.string() + "\n(exit status 137, script " + script.string() +
                  ")\nWhat is at that name was changed while the export ran, so whether the "
                  "worksheet is in it cannot be told here. Open the file and look for the worksheet [" +
                  table + "] before you export the list again, or its rows may be in it twice.");
    fs::remove_all(folder);
  }
  if (!skipped.empty()) GTEST_SKIP() << skipped;
}

// An exporter that ends killed without a result of its own (one named in
// the settings that writes none): a workbook it left as it was is told as
// not written; one changed meanwhile is told as one whose worksheets cannot
// be told, with how to look, never as one the worksheet was not written
// into.
TEST(PellorinEnded, AnExporterEndedWithoutItsResultIsToldByTheFileItLeft) {
  ExportHost host;
  const fs::path book = host.out / "left.xls";
  ASSERT_EQ(exportList(host, "First", host.out, book).kind, BoxKind::Info);
  const std::string kept = test::TempEnv::readFile(book);
  const fs::path program = host.env.driveC() / "kx_soft" / "System32" / "Pellorin.exe";
  struct Case {
    std::string name;
    std::string body;
    BoxKind kind;
    std::string says;
  };
  const Case cases[] = {
      {"untouched", "kill -9 $$", BoxKind::Error,
       "That file is as it was before the export: export the list again to write it."},
      {"changed", "printf 'more' >> '" + book.string() + "'; kill -9 $$", BoxKind::Warning,
       "What is at that name was changed while the export ran, so whether the worksheet is in it cannot be "
       "told here. Open the file and look for the worksheet [@] before you export the list again, or its "
       "rows may be in it twice."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::ofstream(program, std::ios::trunc) << "#!/bin/sh\n" << c.body << "\n";
    fs::permissions(program, fs::perms::owner_all);
    const fs::path folder = host.out / c.name;
    fs::create_directories(folder);
    const BoxRequest box = exportList(host, "Ended", folder, book, 1);
    const fs::path script = scriptOf(folder, "Ended");
    const std::string table = script.stem().string();
    std::string says = c.says;
    if (const auto at = says.find('@'); at != std::string::npos) says.replace(at, 1, table);
    EXPECT_EQ(box.kind, c.kind);
    EXPECT_EQ(box.text,
              (c.kind == BoxKind::Error ? "The exporting process ended before it wrote the worksheet ["
                                        : "The exporting process ended without saying whether it wrote "
                                          "the worksheet [") +
                  table + "] into the file: " + book.string() + "\n(exit status 137, script " +
                  script.string() + ")\n" + says);
    if (c.name == "untouched") {
      EXPECT_EQ(test::TempEnv::readFile(book), kept);
    }
  }
}

// A workbook export whose script finds no room on its disk, neither for its
// name nor for its bytes, says so in the box's own words with the way on;
// followed (space freed on that disk), the export writes the worksheet.
TEST(PellorinEnded, AScriptWithoutRoomOnItsDiskIsToldWithTheWayOn) {
  ExportHost host;
  struct Case {
    std::string name;
    bool names;  // no name left on the disk (else no byte)
  };
  std::string skipped;
  for (const Case& c : {Case{"no name", true}, Case{"no byte", false}}) {
    SCOPED_TRACE(c.name);
    const fs::path folder = host.env.root() / ("small " + c.name);
    test::SmallDisk disk(folder, 256 * 1024, test::SmallDisk::Start::Empty, c.names ? 8 : 0);
    if (!disk.mounted()) {
      skipped = disk.why();
      continue;
    }
    if (c.names)
      disk.fillNames();
    else
      disk.fill();
    const fs::path book = host.out / (c.name + ".xls");
    const BoxRequest box = exportList(host, "Full", folder, book);
    std::string expected;
    if (c.names) {
      // Its name, the list's with the time: the only file named so.
      const auto at = box.text.find(folder.string() + "/Full_");
      ASSERT_NE(at, std::string::npos) << box.text;
      const std::string script = box.text.substr(at, box.text.find(".pqm", at) + 4 - at);
      EXPECT_EQ(box.kind, BoxKind::Info);
      EXPECT_EQ(box.title, "File Creation Error");
      expected =
          "Can't create file " + script + ": its disk is full.\n\nFree space on that disk and export again.";
    } else {
      const fs::path script = scriptOf(folder, "Full");
      EXPECT_EQ(box.kind, BoxKind::Error);
      EXPECT_EQ(box.title, "Full Export to MS-Excel");
      expected = "The exporting process is not started: the script " + script.string() +
                 " cannot be written whole (its disk is full).\n\nFree space on that disk and export again.";
    }
    EXPECT_EQ(box.text, expected);
    EXPECT_FALSE(fs::exists(book));
    // As the box says: with space freed on that disk, the export writes.
    disk.free();
    const BoxRequest again = exportList(host, "Freed", folder, book);
    EXPECT_EQ(again.kind, BoxKind::Info) << again.text;
    EXPECT_EQ(readBack(book, host.env.root() / "read").size(), 1u);
  }
  if (!skipped.empty()) GTEST_SKIP() << skipped;
}

// A workbook export into a folder whose disk has no room left (no byte, one
// page of bytes, less than the workbook takes, or no name), into a new
// workbook, added to one (Insert) or replacing one (Overwrite): the box says
// the disk is full, in its own words, and ends with the way on; the workbook
// there is left as it was. Followed (space freed on that disk), the export
// writes the worksheet once.
TEST(PellorinEnded, AWorkbookWithoutRoomOnItsDiskIsToldWithTheWayOn) {
  ExportHost host;
  enum class Room { NoByte, OnePage, NoName };
  struct Case {
    std::string name;
    int answer;  // 0: a new workbook; 1: Insert; 2: Overwrite
    Room room;
  };
  const Case cases[] = {
      {"new, no byte", 0, Room::NoByte},       {"insert, no byte", 1, Room::NoByte},
      {"overwrite, no byte", 2, Room::NoByte}, {"new, one page", 0, Room::OnePage},
      {"insert, one page", 1, Room::OnePage},  {"overwrite, one page", 2, Room::OnePage},
      {"new, no name", 0, Room::NoName},       {"insert, no name", 1, Room::NoName},
  };
  std::string skipped;
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path folder = host.env.root() / ("full disk " + std::to_string(++n));
    test::SmallDisk disk(folder, 256 * 1024, test::SmallDisk::Start::Empty, c.room == Room::NoName ? 16 : 0);
    if (!disk.mounted()) {
      skipped = disk.why();
      continue;
    }
    const fs::path book = folder / "full.xls";
    std::map<std::string, Table> before;
    if (c.answer) {
      ASSERT_EQ(exportList(host, "First", host.out, book).kind, BoxKind::Info);
      before = readBack(book, host.env.root() / "read");
    }
    if (c.room == Room::NoName)
      disk.fillNames();
    else
      disk.fillBut(c.room == Room::OnePage ? 4096 : 0);
    const fs::path scripts = host.out / c.name;
    fs::create_directories(scripts);
    const BoxRequest box = exportList(host, "Full", scripts, book, c.answer);
    const fs::path script = scriptOf(scripts, "Full");
    const std::string table = script.stem().string();
    EXPECT_EQ(box.kind, BoxKind::Error);
    EXPECT_EQ(box.text,
              "The exporting process could not write the worksheet [" + table +
                  "] into the file: " + book.string() + "\nthe disk of " + folder.string() +
                  " is full: the workbook cannot be written there; nothing is written\n(exit status "
                  "3, script " +
                  script.string() +
                  ")\n\nFree space on that disk, or choose a file in another folder, and export again.");
    if (c.answer)
      EXPECT_EQ(readBack(book, host.env.root() / "read"), before);
    else
      EXPECT_FALSE(fs::exists(book));
    // As the box says: with space freed on that disk, the export writes the
    // worksheet, once.
    disk.free();
    const BoxRequest again = exportList(host, "Freed", scripts, book, c.answer);
    EXPECT_EQ(again.kind, BoxKind::Info) << again.text;
    EXPECT_EQ(readBack(book, host.env.root() / "read").size(), c.answer == 1 ? before.size() + 1 : 1u);
  }
  if (!skipped.empty()) GTEST_SKIP() << skipped;
}

// The exporter run on a script of more rows than the room left on the
// workbook's disk holds (some pages left, the failed write's own file gone
// by the time the run looks): its result says the disk is full, with the
// way on, into a new workbook and added to one.
TEST(PellorinEnded, AWorkbookLargerThanTheRoomLeftIsToldWithTheWayOn) {
  struct Case {
    std::string name;
    bool existing;
  };
  for (const Case& c : {Case{"new", false}, Case{"added to", true}}) {
    SCOPED_TRACE(c.name);
    test::TempEnv env;
    const fs::path folder = env.root() / "small";
    test::SmallDisk disk(folder, 256 * 1024, test::SmallDisk::Start::Empty);
    if (!disk.mounted()) {
      GTEST_SKIP() << disk.why();
    }
    const fs::path book = folder / "large.xls";
    if (c.existing) {
      ASSERT_EQ(finished(runExporter(scriptFor(folder, "First", "large", 3), env.root() / "first.err")), 0);
    }
    const std::string before = c.existing ? test::TempEnv::readFile(book) : std::string();
    const fs::path script = scriptFor(env.root(), "Large", "large", 6000);
    // The script names the small disk's folder as the workbook's.
    std::string text = test::TempEnv::readFile(script);
    text.replace(text.find("location = " + env.root().string()), 11 + env.root().string().size(),
                 "location = " + folder.string());
    std::ofstream(script, std::ios::binary | std::ios::trunc) << text;
    disk.fillBut(24 * 1024);
    EXPECT_EQ(finished(runExporter(script, env.root() / "large.err")), 3);
    const ExporterResult result = readExporterResult(exporterResultFile(script));
    EXPECT_EQ(result.error, "the disk of " + folder.string() +
                                " is full: the workbook cannot be written there; nothing is written");
    EXPECT_EQ(result.wayOn, "Free space on that disk, or choose a file in another folder, and export again.");
    if (c.existing)
      EXPECT_EQ(test::TempEnv::readFile(book), before);
    else
      EXPECT_FALSE(fs::exists(book));
  }
}

}  // namespace
}  // namespace kx
