// The real exporter against what else touches a workbook while it runs: a
// second export into the same workbook, another program that saves it, a
// part that inflates far beyond what it says, and a memory limit. No
// worksheet is lost while success is reported, and every failure ends with
// its status and reason.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "exporter_process.h"
#include "kx/temp_env.h"
#include "package_parts.h"
#include "platform/files/held_entry.h"
#include "tools/exporter_files.h"

namespace kx {
namespace {

using namespace exporttest;
namespace fs = std::filesystem;

test::TempEnv& env() { return test::processTempEnv(); }

// A folder of its own for each test.
fs::path freshFolder(const std::string& name) {
  const fs::path folder = env().root() / ("guard-" + name);
  fs::remove_all(folder);
  fs::create_directories(folder);
  return folder;
}

// The names of the sheets a workbook lists, in order.
std::vector<std::string> sheetNames(const fs::path& book) {
  std::vector<std::string> names;
  const std::string workbook = readParts(book)["xl/workbook.xml"];
  const std::string open = "<sheet name=\"";
  for (auto at = workbook.find(open); at != std::string::npos; at = workbook.find(open, at + 1)) {
    const auto start = at + open.size();
    names.push_back(workbook.substr(start, workbook.find('"', start) - start));
  }
  return names;
}

// Two Inserts into one workbook at once: the second starts while the first
// is writing what it read. Both end written, and the workbook holds both
// worksheets with every row.
TEST(PellorinGuard, TwoInsertsAtOnceKeepBothWorksheets) {
  const fs::path folder = freshFolder("two");
  const fs::path book = folder / "book.xls";
  ASSERT_EQ(finished(runExporter(scriptFor(folder, "First", "book", 3), folder / "first.err")), 0);
  const fs::path large = scriptFor(folder, "Large", "book", 100000);
  const fs::path small = scriptFor(folder, "Small", "book", 3);

  const pid_t first = runExporter(large, folder / "large.err");
  ASSERT_TRUE(waitUntil([&] { return writingBeside(book); })) << "the large insert never wrote";
  const pid_t second = runExporter(small, folder / "small.err");
  EXPECT_EQ(finished(first), 0) << test::TempEnv::readFile(folder / "large.err");
  EXPECT_EQ(finished(second), 0) << test::TempEnv::readFile(folder / "small.err");

  EXPECT_EQ(sheetNames(book), (std::vector<std::string>{"First", "Large", "Small"}));
  EXPECT_EQ(readExporterResult(exporterResultFile(large)).sheets, std::vector<std::string>{"Large"});
  EXPECT_EQ(readExporterResult(exporterResultFile(small)).sheets, std::vector<std::string>{"Small"});
  const Parts parts = readParts(book);
  EXPECT_NE(parts.at("xl/worksheets/sheet2.xml").find("remark 100000 of the worksheet Large"),
            std::string::npos);
  EXPECT_NE(parts.at("xl/worksheets/sheet3.xml").find("remark 3 of the worksheet Small"), std::string::npos);
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    EXPECT_TRUE(name.rfind(".book.xls.", 0) != 0 || name == ".book.xls.sheets") << name;
  }
}

// Another program saves the workbook while an Insert or an Overwrite writes
// its new one: what that program saved stays, and the export fails with the
// reason instead of putting its workbook over it.
TEST(PellorinGuard, AWorkbookChangedMeanwhileIsNeverReplaced) {
  for (const bool overwrite : {false, true}) {
    SCOPED_TRACE(overwrite ? "overwrite" : "insert");
    const fs::path folder = freshFolder(overwrite ? "changed-overwrite" : "changed-insert");
    const fs::path book = folder / "book.xls";
    ASSERT_EQ(finished(runExporter(scriptFor(folder, "First", "book", 3), folder / "first.err")), 0);
    const fs::path large = scriptFor(folder, "Large", "book", 100000);
    const std::string errors = (folder / "large.err").string();
    HandRunEnvironment environment(overwrite);
    const pid_t child = fork();
    if (child == 0) {
      const int fd = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      ::dup2(fd, 2);
      char* const arguments[] = {const_cast<char*>(KX_PELLORIN), const_cast<char*>(large.c_str()), nullptr};
      ::execve(KX_PELLORIN, arguments, environment.get());
      _exit(127);
    }
    ASSERT_TRUE(waitUntil([&] { return writingBeside(book); })) << "the large export never wrote";
    // The other program saves as such programs do: a new file renamed over
    // the old.
    Parts saved = readParts(book);
    saved["xl/worksheets/sheet1.xml"] += " ";
    ASSERT_TRUE(writeParts(folder / "saving.tmp", {saved.begin(), saved.end()}));
    fs::rename(folder / "saving.tmp", book);
    const std::string savedBytes = test::TempEnv::readFile(book);

    EXPECT_EQ(finished(child), 3);
    EXPECT_TRUE(test::TempEnv::readFile(book) == savedBytes) << "what the other program saved stays";
    const ExporterResult result = readExporterResult(exporterResultFile(large));
    EXPECT_TRUE(result.sheets.empty());
    EXPECT_NE(result.error.find(book.string() + " was changed by another program"), std::string::npos)
        << result.error;
    EXPECT_NE(test::TempEnv::readFile(folder / "large.err").find("was changed by another program"),
              std::string::npos);
    for (const auto& entry : fs::directory_iterator(folder))
      EXPECT_EQ(entry.path().filename().string().find(".book.xls.writing"), std::string::npos)
          << entry.path();
  }
}

// Only a plain file with one name at the workbook's lock's name is the
// lock: a named pipe there, or a further name of a file elsewhere, is told
// as what it is and whose, and left as it is; the run writes nothing. A
// named pipe at the workbook's own name is told the same way.
TEST(PellorinGuard, WhatIsInTheWayAtTheLocksOrTheWorkbooksNameIsToldAndLeft) {
  const fs::path folder = freshFolder("in-the-way");
  const fs::path book = folder / "book.xls";
  const fs::path lock = folder / ".book.xls.lock";
  const fs::path elsewhere = env().root() / "guard-elsewhere.txt";
  const std::string yours = "of yours (the user " + userName(::geteuid()) + ")";
  const std::string cannot = "cannot lock " + book.string() + " (" + lock.string() + "): ";
  struct Case {
    std::string what;
    std::function<int()> make;
    fs::path at;
    int status;
    std::string words;
  };
  // What is in the way at the lock's name is named with the way on.
  const std::string removeLock = "; nothing is written. If no program uses " + lock.string() +
                                 ", remove it or rename it out of the way, and export again.";
  const Case cases[] = {
      {"a named pipe at the lock's name", [&] { return ::mkfifo(lock.c_str(), 0666); }, lock, 3,
       cannot + "a named pipe " + yours + " is in the way at the lock's name" + removeLock},
      {"a further name of a file elsewhere at the lock's name",
       [&] { return ::link(elsewhere.c_str(), lock.c_str()); }, lock, 3,
       cannot + "a file " + yours +
           " with 2 names (a further name of a file elsewhere) is in the way at the lock's name" +
           removeLock},
      {"a named pipe at the workbook's name", [&] { return ::mkfifo(book.c_str(), 0666); }, book, 4,
       book.string() + " is a named pipe " + yours + ", not a workbook file; it is left as it is"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const fs::path& path : {book, lock, elsewhere}) fs::remove(path);
    std::ofstream(elsewhere) << "kept";
    ASSERT_EQ(c.make(), 0);
    struct stat before {};
    ASSERT_EQ(::lstat(c.at.c_str(), &before), 0);
    const fs::path script = scriptFor(folder, "Sheet", "book", 3);
    EXPECT_EQ(finished(runExporter(script, folder / "run.err")), c.status);
    const ExporterResult result = readExporterResult(exporterResultFile(script));
    EXPECT_TRUE(result.sheets.empty());
    EXPECT_EQ(result.error, c.words);
    struct stat after {};
    ASSERT_EQ(::lstat(c.at.c_str(), &after), 0) << "what was in the way is left there";
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(test::TempEnv::readFile(elsewhere), "kept");
    if (c.at == lock) {
      EXPECT_FALSE(fs::exists(fs::symlink_status(book))) << "no workbook is written";
    }
  }
  fs::remove(elsewhere);
}

// A workbook whose workbook part inflates to far more than a workbook part
// holds (17 MiB of comments inflated, a few KB stored) is refused with the reason
// before it is read whole, and left as it is; under a memory limit that a
// read of it would pass, the exporter still ends with its status.
TEST(PellorinGuard, APartThatInflatesBeyondTheBoundIsRefused) {
  const fs::path folder = freshFolder("inflating");
  const fs::path book = folder / "book.xls";
  ASSERT_EQ(finished(runExporter(scriptFor(folder, "First", "book", 3), folder / "first.err")), 0);
  Parts parts = readParts(book);
  std::string padding;
  for (int i = 0; i < 17 * 1024; ++i) padding += "<!--" + std::string(1017, 'x') + "-->";
  std::string& workbook = parts["xl/workbook.xml"];
  workbook.insert(workbook.rfind("</workbook>"), padding);
  ASSERT_TRUE(writeParts(book, {parts.begin(), parts.end()}));
  const std::string bytes = test::TempEnv::readFile(book);
  ASSERT_LT(bytes.size(), 200000u);

  const fs::path script = scriptFor(folder, "Second", "book", 3);
  for (const rlim_t memory : {RLIM_INFINITY, rlim_t{120} * 1024 * 1024}) {
    SCOPED_TRACE(memory);
    EXPECT_EQ(finished(runExporter(script, folder / "second.err", memory)), 4)
        << test::TempEnv::readFile(folder / "second.err");
    const ExporterResult result = readExporterResult(exporterResultFile(script));
    EXPECT_NE(result.error.find("xl/workbook.xml inflates to more than 16777216 bytes"), std::string::npos)
        << result.error;
    EXPECT_TRUE(test::TempEnv::readFile(book) == bytes) << "the workbook is left as it was";
  }
}

// A list larger than the memory the exporter may take: it ends with its
// status and the reason, never on an uncaught failure, and the workbook is
// left as it was.
TEST(PellorinGuard, RunningOutOfMemoryEndsWithTheReason) {
  const fs::path folder = freshFolder("memory");
  const fs::path book = folder / "book.xls";
  ASSERT_EQ(finished(runExporter(scriptFor(folder, "First", "book", 3), folder / "first.err")), 0);
  const std::string bytes = test::TempEnv::readFile(book);
  const fs::path script = scriptFor(folder, "Large", "book", 1000000);
  EXPECT_EQ(finished(runExporter(script, folder / "large.err", rlim_t{160} * 1024 * 1024)), 3)
      << test::TempEnv::readFile(folder / "large.err");
  const ExporterResult result = readExporterResult(exporterResultFile(script));
  EXPECT_EQ(result.error, "not enough memory to write the workbook; it is left as it is");
  EXPECT_TRUE(result.sheets.empty());
  EXPECT_TRUE(test::TempEnv::readFile(book) == bytes) << "the workbook is left as it was";
  for (const auto& entry : fs::directory_iterator(folder))
    EXPECT_EQ(entry.path().filename().string().find(".book.xls.writing"), std::string::npos) << entry.path();
}

}  // namespace
}  // namespace kx
