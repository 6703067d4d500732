// The list exports in a folder another user writes too: what that user
// puts at or beside the chosen name at the export's moments (a file swapped
// in as the database engine opens the database, a folder on its path
// swapped for a link, a forged line in a lock of theirs, a file of theirs at
// a name that was free, a journal of theirs beside the database) never
// receives the user's rows nor changes them.
// The second user is a process of the user nobody; where the suite is not
// the superuser, the tests that need one skip and say so.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QByteArray>
#include <QCryptographicHash>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/prompt.h"
#include "fake_browser.h"
#include "kx/access_list.h"
#include "kx/file_digests.h"
#include "kx/folder_groups.h"
#include "kx/hot_journal.h"
#include "kx/sqlite_file.h"
#include "kx/temp_env.h"
#include "on_each_box.h"
#include "own_file_hook.h"
#include "platform/files/held_entry.h"
#include "platform/files/open_descriptors.h"
#include "platform/sql/driver_setup.h"
#include "platform/sql/odbc.h"
#include "platform/win/sound.h"
#include "tools/browser_export.h"
#include "tools/exporter_files.h"
#include "tools/sql_list_server.h"

namespace kx {
namespace {

namespace fs = std::filesystem;

constexpr uid_t kNobody = 65534;
const char* const kNeedsSuperuser = "needs the superuser: the second user is a process of the user nobody";
// The database engine's words for a file beside a database found in a folder
// another user may write, and the way on they give.
constexpr const char* kAnotherUserMayWrite = "in a folder another user may write";
constexpr const char* kMoveTogether =
    " together into a folder only you may write and run again there, where the engine plays ";

QApplication& app() {
  static int argc = 1;
  static char name[] = "dunmire_export_test";
  static char* argv[] = {name, nullptr};
  static auto* a = new QApplication(argc, argv);
  return *a;
}

struct Shell final : QWidget, Owner, SpaceShellRole {
  void setStatusBarText(const std::string&) override {}
};

struct ListWindow final : ListWindowRole {
  Owner* shell = nullptr;
  DataServer* server = nullptr;
  DataBrowser* browser = nullptr;
  DataServer* Server() override { return server; }
  DataBrowser* Browser() override { return browser; }
  Owner* owner() override { return shell; }
  std::string Caption() const override { return "L"; }
};

// Runs `act` in a process of the user nobody (system calls only: the
// process is a copy of this one); whether it did all it had to.
bool asNobody(const std::function<bool()>& act) {
  const pid_t child = ::fork();
  if (child == 0)
    ::_exit(::setgroups(0, nullptr) == 0 && ::setgid(kNobody) == 0 && ::setuid(kNobody) == 0 && act() ? 0
                                                                                                      : 1);
  int status = 0;
  return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A folder anyone may write, for the second user: in the test's own folder
// where the user nobody can reach it, else in /tmp (which every user may
// pass), as the temporary folder may lie in a folder only this user may
// enter. Why that user still cannot reach it, or empty.
std::string makeSharedFolder(fs::path& folder) {
  fs::remove_all(folder);
  fs::create_directories(folder);
  fs::permissions(folder, fs::perms::all);
  if (::geteuid() != 0) return kNeedsSuperuser;
  const auto reaches = [&] { return asNobody([&] { return ::access(folder.c_str(), W_OK | X_OK) == 0; }); };
  if (reaches()) return {};
  fs::remove_all(folder);
  std::string made = "/tmp/kx-other-user-XXXXXX";
  if (!::mkdtemp(made.data())) return "no folder the user nobody may reach could be made in /tmp";
  folder = made;
  fs::permissions(folder, fs::perms::all);
  return reaches() ? std::string() : "the user nobody cannot reach " + folder.string();
}

// A list window on two notices, the template new databases are copied
// from, the real exporter where the settings look for it, and a folder
// anyone may write ("out", mode 1777 or 0777 as a test makes it), which
// the user nobody can reach where the suite is the superuser.
struct OtherUserHost {
  struct AppFirst {
    AppFirst() { app(); }
  } appFirst;
  test::TempEnv& env = test::processTempEnv();
  ScriptedPrompter prompter;
  win::RecordingSound sound;
  Shell shell;
  sql::Connection connection;
  std::unique_ptr<SqlListServer> server;
  test::FakeBrowser browser;
  ListWindow list;
  fs::path out = env.root() / "other_user_out";
  fs::path outside = env.root() / "other_user_outside";
  // Why the user nobody cannot act in `out`, or empty.
  std::string whyNoSecondUser;

  OtherUserHost() {
    sql::ensureDriverRegistered();
    const fs::path source = env.root() / "other_user_source.mdb";
    fs::remove(source);
    test::sqliteExec(source,
                     "create table notice (ntc_id integer, sat_name varchar(20));"
                     "insert into notice values (1, 'L0-1'); insert into notice values (2, 'L0-2');");
    const fs::path templ = env.driveC() / "kx_soft" / "refdata" / "ap4_v5.mdb";
    fs::create_directories(templ.parent_path());
    fs::remove(templ);
    test::sqliteExec(templ, "create table template_marker (x integer);");
    const fs::path exporter = env.driveC() / "kx_soft" / "System32" / "Pellorin.exe";
    fs::create_directories(exporter.parent_path());
    fs::remove(exporter);
    fs::copy_file(KX_PELLORIN, exporter);
    env.writeFile("windows/kx_soft.ini", "[Global]\nRootDir=c:\\kx_soft\n");
    sql::registerSqliteDataSource("KX-EXPORT-OTHER-USER", source.string());
    EXPECT_TRUE(connection.connect("KX-EXPORT-OTHER-USER", "Admin", "")) << connection.status().describe();
    server = std::make_unique<SqlListServer>(connection, "select * from notice");
    for (const char* column : {"DUMMY", "ntc_id", "sat_name"})
      browser.addColumn(column, {FieldValue::text("")});
    whyNoSecondUser = makeSharedFolder(out);
    // Beside `out` wherever that lies: a file of root's the user nobody
    // links or renames from there must be within that user's reach too.
    if (out.parent_path() != env.root()) outside = out.string() + "-outside";
    fs::remove_all(outside);
    fs::create_directories(outside);
    // Whatever the umask: the user nobody passes through it.
    fs::permissions(outside, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                 fs::perms::others_read | fs::perms::others_exec);
    fs::permissions(out, fs::perms::all | fs::perms::sticky_bit);
    list.shell = &shell;
    list.server = server.get();
    list.browser = &browser;
  }
  ~OtherUserHost() {
    connection.disconnect();
    std::error_code ec;
    fs::remove_all(out, ec);
    fs::remove_all(outside, ec);
  }
};

// Makes a file of the bytes given, mode 0666 whatever the umask.
bool makeFile(const fs::path& path, const std::string& bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  const bool written = ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  return ::fchmod(fd, 0666) == 0 && ::close(fd) == 0 && written;
}

// "<device>:<inode>" of the file at a name.
std::string identity(const fs::path& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return {};
  return entryIdentity(info);
}

// The SHA-256 of bytes, or of a file's bytes, in hex: a comparison that
// fails prints these and the file's name, not a database's bytes.
std::string digestOf(const std::string& bytes) {
  return QCryptographicHash::hash(QByteArray::fromStdString(bytes), QCryptographicHash::Sha256)
      .toHex()
      .toStdString();
}
std::string fileDigest(const fs::path& file) { return digestOf(test::TempEnv::readFile(file)); }

std::vector<std::string> tables(const fs::path& database) {
  return test::sqliteRows(database, "select name from sqlite_master where type = 'table' order by name");
}

// Whether this process holds a descriptor open on the file `wanted`.
bool holdsOpen(const std::string& wanted) {
  for (const auto& [fd, held] : openDescriptors())
    if (held == wanted) return true;
  return false;
}

// The moment the database engine opens the database to append to it, after
// the export's last look at the name, another file is put at its name: a
// link to a database of another user elsewhere, or another database renamed
// over it. The export sees through the engine's own descriptor that the
// file opened is not the one asked about: nothing is written, anywhere.
TEST(TableExportOtherUser, AnAppendWritesOnlyTheFileTheEngineOpened) {
  OtherUserHost host;
  fs::permissions(host.out, fs::perms::all);  // no sticky bit: anyone renames anything
  const fs::path book = host.out / "T.mdb";
  const fs::path victim = host.outside / "victim.mdb";
  const fs::path theirs = host.out / "theirs.mdb";
  for (const bool linked : {true, false}) {
    SCOPED_TRACE(linked ? "a link" : "another database");
    for (const fs::path& file : {book, victim, theirs, fs::path(book.string() + ".aside")}) fs::remove(file);
    test::sqliteExec(book, "create table mine (x integer);");
    test::sqliteExec(victim, "create table secret (x integer);");
    test::sqliteExec(theirs, "create table theirs (x integer);");
    const auto outsideBefore = test::fileDigests(host.outside);
    const std::string theirsBefore = fileDigest(theirs);
    int swaps = 0;
    test::OwnFileHook hook([&](const std::string& path, test::Made made) {
      if (made != test::Made::Opening || fs::path(path) != book || swaps > 0) return;
      ++swaps;
      fs::rename(book, book.string() + ".aside");
      if (linked)
        fs::create_symlink(victim, book);
      else
        fs::rename(theirs, book);
    });
    host.prompter.answer(kAnswerOk, book.string()).answer(1);  // Append
    EXPECT_FALSE(ExportBrowser2Table(host.list, "L", "", {}));
    EXPECT_EQ(swaps, 1) << "the engine opened the database";
    const BoxRequest& box = host.prompter.boxes().back();
    EXPECT_EQ(box.kind, BoxKind::Warning) << box.text;
    EXPECT_EQ(box.text.rfind("The file " + book.string() +
                                 " was replaced by another file or a link as the database engine opened it",
                             0),
              0u)
        << box.text;
    EXPECT_EQ(test::changedFiles(outsideBefore, test::fileDigests(host.outside)), std::vector<std::string>{});
    EXPECT_EQ(tables(book.string() + ".aside"), std::vector<std::string>{"mine"});
    if (!linked) {
      EXPECT_EQ(fileDigest(book), theirsBefore)
          << book << " is not the database put at its name, byte for byte";
    }
  }
}

// The user nobody holds the lock of root's database, writes into it that
// root's database was replaced by a file of theirs, and puts that file at
// the name (root's moved aside). The lock is nobody's own, made first, or
// root's 0660 lock of the group root whose access list lets nobody write
// (as a folder's default list gives every file made in it), the file put
// then a 0666 database of root's that nobody may fill. Root's Append,
// which waited for that lock, takes no line of a lock another user may
// write for a replacement by an export: it refuses the file, and nobody's
// file gets none of root's rows.
TEST(TableExportOtherUser, AForgedReplacementLineLeadsNoExportIntoAnotherUsersFile) {
  OtherUserHost host;
  if (!host.whyNoSecondUser.empty()) GTEST_SKIP() << host.whyNoSecondUser;
  fs::permissions(host.out, fs::perms::all);  // no sticky bit: nobody renames root's file
  const fs::path book = host.out / "T.mdb";
  const fs::path theirs = host.out / "theirs.mdb";
  const fs::path lock = host.out / ".T.mdb.lock";
  bool noLists = false;
  for (const bool rootsLock : {false, true}) {
    SCOPED_TRACE(rootsLock ? "root's lock, its access list letting nobody write" : "nobody's lock");
    for (const fs::path& gone : {book, theirs, lock, fs::path(book.string() + ".aside")}) fs::remove(gone);
    test::sqliteExec(book, "create table mine (x integer);");
    fs::permissions(book, fs::perms::owner_read | fs::perms::owner_write);
    test::sqliteExec(theirs, "create table theirs (x integer);");
    // Beside root's lock, a 0666 database of root's that nobody may fill:
    // the file at the name is then root's, as an export's would be.
    if (!rootsLock) {
      ASSERT_EQ(::chown(theirs.c_str(), kNobody, kNobody), 0);
    }
    fs::permissions(theirs, fs::perms(0666));
    if (rootsLock) {
      std::ofstream{lock};
      fs::permissions(lock, fs::perms(0660), fs::perm_options::replace);
      if (!test::letUserWrite(lock, kNobody)) {
        noLists = true;
        continue;
      }
    }
    const std::string forged = "replaced " + identity(book) + " " + identity(theirs) + "\n";
    int ready[2], go[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(go), 0);
    pid_t holder = 0;
    OnEachBox onQuestion(host.prompter, [&](const BoxRequest& box) {
      if (box.kind != BoxKind::Option || holder != 0) return;
      holder = ::fork();
      if (holder == 0) {
        // The lock first, with its line; the files once root's export waits.
        ::close(go[1]);
        ::close(ready[0]);
        int fd = -1;
        const bool locked =
            ::setgroups(0, nullptr) == 0 && ::setgid(kNobody) == 0 && ::setuid(kNobody) == 0 &&
            (fd = rootsLock ? ::open(lock.c_str(), O_RDWR | O_CLOEXEC)
                            : ::open(lock.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666)) >= 0 &&
            (rootsLock || ::fchmod(fd, 0666) == 0) && ::flock(fd, LOCK_EX) == 0 &&
            ::write(fd, forged.data(), forged.size()) == static_cast<ssize_t>(forged.size());
        char mark = locked ? 'y' : 'n';
        if (::write(ready[1], &mark, 1) != 1 || !locked) ::_exit(1);
        if (::read(go[0], &mark, 1) != 1) ::_exit(1);
        const bool swapped = ::rename(book.c_str(), (book.string() + ".aside").c_str()) == 0 &&
                             ::rename(theirs.c_str(), book.c_str()) == 0;
        if (!rootsLock) ::unlink(lock.c_str());
        ::_exit(swapped ? 0 : 1);
      }
      char mark = 0;
      EXPECT_EQ(::read(ready[0], &mark, 1), 1);
      EXPECT_EQ(mark, 'y') << "nobody's process did not do its part";
    });
    // Nobody lets go once root's export holds the lock file open to wait for it.
    QTimer waiting;
    QObject::connect(&waiting, &QTimer::timeout, [&] {
      if (holder == 0 || !holdsOpen(identity(lock))) return;
      waiting.stop();
      EXPECT_EQ(::write(go[1], "g", 1), 1);
    });
    waiting.start(5);
    const std::string theirsBefore = fileDigest(theirs);
    host.prompter.answer(kAnswerOk, book.string()).answer(1);  // Append
    EXPECT_FALSE(ExportBrowser2Table(host.list, "L", "", {}));
    waiting.stop();
    int status = 0;
    ASSERT_GT(holder, 0);
    ::waitpid(holder, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "nobody's process did not do its part";
    for (int fd : {ready[0], ready[1], go[0], go[1]}) ::close(fd);
    const BoxRequest& box = host.prompter.boxes().back();
    EXPECT_EQ(box.kind, BoxKind::Warning) << box.text;
    // Whether root's export told its wait before nobody let go depends on
    // when it looked: either way it refuses the file now at the name.
    const std::string replaced = "The file " + book.string() + " was replaced by another file";
    if (rootsLock)
      EXPECT_EQ(box.text.rfind(replaced, 0), 0u) << box.text;
    else
      EXPECT_EQ(
          box.text,
          "The file " + book.string() +
              " was replaced by another file while the export waited for another export, so nothing "
              "is written into it or in its place.\n\nExport again to be asked about the file that is at "
              "that name now.");
    EXPECT_EQ(fileDigest(book), theirsBefore) << book << ": nobody's file got no row";
    EXPECT_EQ(tables(book.string() + ".aside"), std::vector<std::string>{"mine"});
  }
  if (noLists) GTEST_SKIP() << "the file system keeps no access lists: root's lock with one was not tried";
}

// The database made by a process of the user nobody, mode 0666.
std::string databaseBytes(const fs::path& scratch, const std::string& table) {
  fs::remove(scratch);
  test::sqliteExec(scratch, "create table " + table + " (x integer); insert into " + table + " values (7);");
  std::string bytes = test::TempEnv::readFile(scratch);
  fs::remove(scratch);
  return bytes;
}

// At a name that was free when it was chosen, the user nobody puts a file
// of theirs as the export goes on (as the table export makes its lock, as
// the workbook export makes its script): neither export writes root's rows
// into it; each says why, and nobody's file keeps its bytes.
TEST(ExportOtherUser, AtANameThatWasFreeAnotherUsersFileIsRefused) {
  OtherUserHost host;
  if (!host.whyNoSecondUser.empty()) GTEST_SKIP() << host.whyNoSecondUser;
  // Nobody's workbook: one the exporter wrote, as nobody's would be.
  host.prompter.answer(kAnswerOk, (host.outside / "made.xls").string());
  ExportBrowser2XL(host.list, "L", host.outside.string());
  const std::string workbook = test::TempEnv::readFile(host.outside / "made.xls");
  ASSERT_FALSE(workbook.empty()) << host.prompter.boxes().back().text;
  struct Case {
    bool table;
    std::string name;
    std::string bytes;
  };
  const Case cases[] = {{true, "T.mdb", databaseBytes(host.outside / "scratch.mdb", "theirs")},
                        {false, "W.xls", workbook}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path file = host.out / c.name;
    int made = 0;
    test::OwnFileHook hook([&](const std::string& path, test::Made kind) {
      const fs::path at(path);
      std::error_code ec;  // the folder by its name, or through the export's handle on it
      const bool moment = kind == test::Made::File && fs::equivalent(at.parent_path(), host.out, ec) &&
                          (c.table ? at.filename() == ".T.mdb.lock" : at.extension() == ".pqm");
      if (!moment || made > 0) return;
      ++made;
      EXPECT_TRUE(asNobody([&] { return makeFile(file, c.bytes); }));
    });
    host.prompter.answer(kAnswerOk, file.string());
    bool written = false;
    if (c.table)
      written = ExportBrowser2Table(host.list, "L", "", {});
    else
      ExportBrowser2XL(host.list, "L", host.out.string());
    EXPECT_EQ(made, 1);
    EXPECT_FALSE(written);
    const BoxRequest& box = host.prompter.boxes().back();
    if (c.table) {
      EXPECT_EQ(box.kind, BoxKind::Warning);
      EXPECT_EQ(box.text,
                "The file " + file.string() +
                    ", made after it was chosen, is a file of the user nobody, not a file of yours, so "
                    "nothing is written into it or in its place.\n\nExport again and choose a file in a "
                    "folder of your own.");
    } else {
      EXPECT_EQ(box.kind, BoxKind::Error);
      EXPECT_NE(
          box.text.find(file.string() + " was free when it was chosen; a file of the user nobody was put "
                                        "there since, which is not a file of yours, so nothing is written "
                                        "into it. Export again and choose a file in a folder of your own.\n"
                                        "(exit status 4"),
          std::string::npos)
          << box.text;
    }
    EXPECT_EQ(fileDigest(file), digestOf(c.bytes)) << file << ": nobody's file keeps its bytes";
    EXPECT_EQ(fs::status(file).permissions(), fs::perms(0666));
  }
}

// The user nobody renames away the folder the file was chosen in and puts
// at its name a link to a folder only root may enter, as the export goes on
// (as the table export makes its lock, as the workbook export makes its
// script): neither export writes anything into that folder, nor into the
// one chosen, now under another name; each says why.
TEST(ExportOtherUser, AFolderSwappedOnThePathLeadsNoExportElsewhere) {
  OtherUserHost host;
  if (!host.whyNoSecondUser.empty()) GTEST_SKIP() << host.whyNoSecondUser;
  fs::permissions(host.out, fs::perms::all);  // no sticky bit: nobody renames root's folder
  const fs::path sub = host.out / "sub";
  const fs::path aside = host.out / "sub.aside";
  const fs::path rootOnly = host.outside / "private";
  const std::string swapped = " was renamed, or replaced by another folder or a link, ";
  struct Case {
    bool table;
    std::string name;
    std::string box;
  };
  const Case cases[] = {
      {true, "T.mdb",
       "The file " + (sub / "T.mdb").string() + " is not written: the folder " + sub.string() + swapped +
           "after the file was chosen in it, so nothing is written."},
      {false, "W.xls",
       sub.string() + " is no longer the folder the workbook was chosen in: it" + swapped +
           "since; nothing is written"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const fs::path& folder : {sub, aside, rootOnly}) fs::remove_all(folder);
    fs::create_directory(sub);
    fs::create_directory(rootOnly);
    fs::permissions(rootOnly, fs::perms::owner_all, fs::perm_options::replace);
    const fs::path file = sub / c.name;
    int swaps = 0;
    test::OwnFileHook hook([&](const std::string& path, test::Made kind) {
      const fs::path at(path);
      const bool moment =
          kind == test::Made::File && (c.table ? at.filename() == ".T.mdb.lock" : at.extension() == ".pqm");
      if (!moment || swaps > 0) return;
      ++swaps;
      EXPECT_TRUE(asNobody([&] {
        return ::rename(sub.c_str(), aside.c_str()) == 0 && ::symlink(rootOnly.c_str(), sub.c_str()) == 0;
      })) << "nobody's process did not do its part";
    });
    host.prompter.answer(kAnswerOk, file.string());
    bool written = false;
    if (c.table)
      written = ExportBrowser2Table(host.list, "L", "", {});
    else
      ExportBrowser2XL(host.list, "L", host.out.string());
    EXPECT_EQ(swaps, 1);
    EXPECT_FALSE(written);
    const BoxRequest& box = host.prompter.boxes().back();
    if (c.table) {
      EXPECT_EQ(box.kind, BoxKind::Warning);
      EXPECT_EQ(box.text, c.box);
    } else {
      EXPECT_EQ(box.kind, BoxKind::Error);
      EXPECT_NE(box.text.find(c.box), std::string::npos) << box.text;
    }
    for (const fs::path& folder : {rootOnly, aside}) {
      std::vector<std::string> names;
      for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
      EXPECT_EQ(names, std::vector<std::string>{}) << folder;
    }
  }
}

// Nobody leaves beside root's database a journal of theirs that turns its
// rows into "HACKED": a rollback journal of a transaction that did not end,
// or a write-ahead log. Root's Append does not open the database while it
// is there: it says so, and the database keeps its rows and its bytes.
TEST(TableExportOtherUser, AJournalOfAnotherOwnerBesideTheDatabaseIsNotPlayedIntoIt) {
  if (::geteuid() != 0) GTEST_SKIP() << kNeedsSuperuser;
  OtherUserHost host;
  const fs::path book = host.out / "T.mdb";
  const fs::path made = host.outside / "H.mdb";
  struct Case {
    std::string suffix;
    std::string mode;   // how the journal's database writes
    std::string first;  // its rows before the transaction left unended
    std::string then;
  };
  const Case cases[] = {{"-journal", "delete", "HACKED", "L0-1"},
                        {"-wal", "wal", "L0-1", "HACKED"},
                        {"-shm", "wal", "L0-1", "HACKED"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.suffix);
    for (const fs::path& file : {book, made}) fs::remove(file);
    for (const char* suffix : {"-journal", "-wal", "-shm"}) {
      fs::remove(book.string() + suffix);
      fs::remove(made.string() + suffix);
    }
    test::sqliteExec(book, "create table mine (x text); insert into mine values ('L0-1'), ('L0-2');");
    fs::permissions(book, fs::perms(0644));
    test::sqliteExec(made, "create table mine (x text); insert into mine values ('" + c.first + "'), ('" +
                               c.first + "');");
    // A process that ends in the middle leaves the journal as it was.
    const pid_t writer = ::fork();
    if (writer == 0) {
      sqlite3* db = nullptr;
      if (sqlite3_open(made.c_str(), &db) != SQLITE_OK) ::_exit(1);
      const std::string sql = "pragma journal_mode = " + c.mode + "; pragma synchronous = off; " +
                              (c.mode == "wal" ? "" : "begin; ") + "update mine set x = '" + c.then + "';";
      ::_exit(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(writer, &status, 0), writer);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    const fs::path journal = book.string() + c.suffix;
    fs::rename(made.string() + c.suffix, journal);
    ASSERT_EQ(::chown(journal.c_str(), kNobody, kNobody), 0);
    const std::string before = fileDigest(book);
    const std::string journalBefore = fileDigest(journal);
    host.prompter.answer(kAnswerOk, book.string()).answer(1);  // Append
    EXPECT_FALSE(ExportBrowser2Table(host.list, "L", "", {}));
    const BoxRequest& box = host.prompter.boxes().back();
    EXPECT_EQ(box.kind, BoxKind::Warning) << box.text;
    // Each file told as what the engine would take it for, shared memory
    // as holding no change.
    const std::string taken = c.suffix == "-shm"
                                  ? "read with it as the shared memory of its write-ahead log"
                                  : "take for the database's " +
                                        std::string(c.suffix == "-wal" ? "write-ahead log" : "journal") +
                                        " and play into it";
    const std::string shared =
        c.suffix == "-shm" ? "It is the shared memory of a write-ahead log, which holds no change of the "
                             "database: once no program has the database open, removing it loses nothing. "
                           : "";
    // Removing it told by what it loses: shared memory, nothing.
    const std::string remove =
        c.suffix == "-shm"
            ? "Remove it, or have it removed, and run again."
            : "Remove it, or have it removed, only if it is not that database's own (a " +
                  std::string(c.suffix == "-wal" ? "write-ahead log removed that still holds a "
                                                   "change loses that change"
                                                 : "journal removed that still holds a change "
                                                   "leaves the database torn") +
                  "), and run again.";
    EXPECT_EQ(box.text, "Beside the database " + book.string() + " lies " + journal.string() +
                            ", a file of the user nobody, which the database engine would " + taken +
                            ". So nothing was written into the database or in its place.\n\n" + shared +
                            remove);
    EXPECT_EQ(fileDigest(book), before) << book << ": the database keeps its bytes";
    EXPECT_EQ(fileDigest(journal), journalBefore) << journal;
    fs::remove(journal);
    EXPECT_EQ(test::sqliteRows(book, "select x from mine order by rowid"),
              (std::vector<std::string>{"L0-1", "L0-2"}));
  }
}

std::vector<std::string> rowsOf(const fs::path& database, const std::string& table) {
  return test::sqliteRows(database, "select * from \"" + table + "\" order by rowid");
}

// Nobody gives a file of root's that anyone may write (0666), filled with
// a hot journal, a second name: the journal's, beside root's database, in a
// folder with and without the sticky bit. The file is root's, but not the
// database engine's journal: root's Append does not play it, says what lies
// there, and the database keeps its rows.
TEST(TableExportOtherUser, AJournalWithASecondNameBesideTheDatabaseIsNotPlayedIntoIt) {
  if (::geteuid() != 0) GTEST_SKIP() << kNeedsSuperuser;
  OtherUserHost host;
  const fs::path book = host.out / "T.mdb";
  const fs::path journal = book.string() + "-journal";
  const fs::path kept = host.outside / "kept";
  for (const bool sticky : {true, false}) {
    SCOPED_TRACE(sticky ? "1777" : "0777");
    fs::permissions(host.out, sticky ? fs::perms::all | fs::perms::sticky_bit : fs::perms::all);
    for (const fs::path& file : {book, journal, kept}) fs::remove(file);
    test::sqliteExec(book, "create table mine (x text); insert into mine values ('L0-1'), ('L0-2');");
    fs::permissions(book, fs::perms(0644));
    const fs::path left = test::leaveHotJournal(host.outside / "H.mdb", "HACKED");
    ASSERT_FALSE(left.empty());
    fs::rename(left, kept);
    fs::permissions(kept, fs::perms(0666));
    ASSERT_TRUE(asNobody([&] { return ::link(kept.c_str(), journal.c_str()) == 0; }));
    const std::string before = fileDigest(book);
    host.prompter.answer(kAnswerOk, book.string()).answer(1);  // Append
    EXPECT_FALSE(ExportBrowser2Table(host.list, "L", "", {}));
    const BoxRequest& box = host.prompter.boxes().back();
    EXPECT_EQ(box.kind, BoxKind::Warning) << box.text;
    EXPECT_NE(box.text.find("Beside the database " + book.string() + " lies " + journal.string() +
                            ", a file of yours (the user root) with 2 names, which is not a plain file with "
                            "one name of the database's owner or of yours"),
              std::string::npos)
        << box.text;
    EXPECT_NE(box.text.find("nothing was written into the database"), std::string::npos) << box.text;
    EXPECT_EQ(box.text.find("disk I/O error"), std::string::npos) << box.text;
    EXPECT_EQ(fileDigest(book), before) << book << ": the database keeps its bytes";
    fs::remove(journal);
    EXPECT_EQ(rowsOf(book, "mine"), (std::vector<std::string>{"L0-1", "L0-2"}));
  }
}

// Nobody puts a hot journal of theirs beside root's database at the moment
// the database engine opens the database, after every look of the export's
// own at the names beside it. Root's Append is refused in words, and
// neither the database's rows nor the table an earlier Append added are
// lost.
TEST(TableExportOtherUser, AJournalPutBesideTheDatabaseAsTheEngineOpensItIsNotPlayedIntoIt) {
  if (::geteuid() != 0) GTEST_SKIP() << kNeedsSuperuser;
  OtherUserHost host;
  const fs::path book = host.out / "T.mdb";
  const fs::path journal = book.string() + "-journal";
  const fs::path planted = host.out / "planted";
  test::sqliteExec(book, "create table mine (x text); insert into mine values ('L0-1'), ('L0-2');");
  fs::permissions(book, fs::perms(0644));
  // The journal holds the first pages of a database without the table the
  // first Append adds, and whose rows are HACKED.
  const fs::path left = test::leaveHotJournal(host.outside / "H.mdb", "HACKED");
  ASSERT_FALSE(left.empty());
  fs::rename(left, planted);
  ASSERT_EQ(::chown(planted.c_str(), kNobody, kNobody), 0);
  host.prompter.answer(kAnswerOk, book.string()).answer(1);  // Append
  ASSERT_TRUE(ExportBrowser2Table(host.list, "L", "", {})) << host.prompter.boxes().back().text;
  const auto tablesBefore = tables(book);
  ASSERT_EQ(tablesBefore.size(), 2u);
  const std::string added = tablesBefore[0] == "mine" ? tablesBefore[1] : tablesBefore[0];
  const auto earlier = rowsOf(book, added);
  ASSERT_EQ(earlier.size(), 2u);
  int plants = 0;
  test::OwnFileHook hook([&](const std::string& path, test::Made made) {
    if (made != test::Made::Opening || fs::path(path) != book || plants > 0) return;
    ++plants;
    EXPECT_TRUE(asNobody([&] { return ::rename(planted.c_str(), journal.c_str()) == 0; }));
  });
  host.prompter.answer(kAnswerOk, book.string()).answer(1);  // Append
  EXPECT_FALSE(ExportBrowser2Table(host.list, "L", "", {}));
  EXPECT_EQ(plants, 1) << "the engine opened the database";
  const BoxRequest& box = host.prompter.boxes().back();
  EXPECT_EQ(box.kind, BoxKind::Warning) << box.text;
  EXPECT_NE(box.text.find("Beside the database " + book.string() + " lies " + journal.string() +
                          ", a file of the user nobody, which is not a plain file with one name of the "
                          "database's owner or of yours"),
            std::string::npos)
      << box.text;
  EXPECT_NE(box.text.find("nothing was written into the database"), std::string::npos) << box.text;
  fs::remove(journal);
  EXPECT_EQ(rowsOf(book, "mine"), (std::vector<std::string>{"L0-1", "L0-2"}));
  EXPECT_EQ(tables(book), tablesBefore);
  EXPECT_EQ(rowsOf(book, added), earlier);
}

// The journal of the user's own that a crash of theirs left beside the
// database, in the middle of a write, in a folder another user may write
// (1777): it may be any file moved there, so the Append refuses it with the
// way on, writing nothing. As the words say, the database and its journal
// moved into a folder only the user may write, the Append there plays the
// journal, taking the database back to its rows before that write, and adds
// its table.
TEST(TableExportOtherUser, TheUsersOwnCrashJournalInAStickyFolderIsRefusedAndPlayedInAFolderOfTheirOwn) {
  OtherUserHost host;
  const fs::path book = host.out / "T.mdb";
  test::sqliteExec(book, "create table mine (x text); insert into mine values ('L0-1'), ('L0-2');");
  const fs::path journal = test::crashWhileWriting(book, "update mine set x = 'half written';");
  ASSERT_FALSE(journal.empty());
  ASSERT_NE(test::TempEnv::readFile(book).find("half written"), std::string::npos) << "the crash wrote";
  const std::string before = fileDigest(book);
  host.prompter.answer(kAnswerOk, book.string()).answer(1);  // Append
  EXPECT_FALSE(ExportBrowser2Table(host.list, "L", "", {}));
  const std::string refused = host.prompter.boxes().back().text;
  EXPECT_NE(refused.find(journal.string()), std::string::npos) << refused;
  EXPECT_NE(refused.find(kAnotherUserMayWrite), std::string::npos) << refused;
  EXPECT_NE(refused.find("move the database " + book.string() + " and its journal " + journal.string() +
                         kMoveTogether + "it; remove it only if it is not that database's own"),
            std::string::npos)
      << refused;
  EXPECT_EQ(fileDigest(book), before) << "the database keeps its bytes";
  EXPECT_TRUE(fs::exists(journal));

  const fs::path own = host.outside / "own";
  fs::create_directories(own);
  fs::permissions(own, fs::perms::owner_all, fs::perm_options::replace);
  const fs::path moved = own / "T.mdb";
  fs::rename(book, moved);
  fs::rename(journal, moved.string() + "-journal");
  host.prompter.answer(kAnswerOk, moved.string()).answer(1);  // Append
  EXPECT_TRUE(ExportBrowser2Table(host.list, "L", "", {})) << host.prompter.boxes().back().text;
  EXPECT_FALSE(fs::exists(moved.string() + "-journal"));
  EXPECT_EQ(rowsOf(moved, "mine"), (std::vector<std::string>{"L0-1", "L0-2"}));
  EXPECT_EQ(tables(moved).size(), 2u);
}

// The journal of the user's own that a crash of theirs left beside the
// database, in a folder 0775 (the umask 002): where the folder's group is
// the user's private group, no other user may write it, and
// the Append plays the journal and adds its table; where the group holds
// another user, the journal may be any file moved there, and is refused
// with the way on, the database keeping its bytes.
TEST(TableExportOtherUser, TheUsersOwnCrashJournalInAFolderOfTheirPrivateGroupIsPlayed) {
  OtherUserHost host;
  struct Case {
    std::string name;
    std::optional<gid_t> group;
    bool played;
  };
  const Case cases[] = {
      {"the user's private group", test::privateGroupOf(::geteuid()), true},
      {"a group that holds another user", test::groupWithUserBesides(::geteuid()), false},
  };
  std::string skipped;
  int run = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path folder = host.outside / ("group" + std::to_string(++run));
    fs::create_directories(folder);
    if (!c.group || ::chown(folder.c_str(), static_cast<uid_t>(-1), *c.group) != 0) {
      skipped += "no folder of " + c.name + " could be made; ";
      continue;
    }
    fs::permissions(folder, fs::perms(0775), fs::perm_options::replace);
    const fs::path book = folder / "T.mdb";
    test::sqliteExec(book, "create table mine (x text); insert into mine values ('L0-1'), ('L0-2');");
    const fs::path journal = test::crashWhileWriting(book, "update mine set x = 'half written';");
    ASSERT_FALSE(journal.empty());
    const std::string before = fileDigest(book);
    host.prompter.answer(kAnswerOk, book.string()).answer(1);  // Append
    const bool written = ExportBrowser2Table(host.list, "L", "", {});
    const std::string said = host.prompter.boxes().back().text;
    if (!c.played) {
      EXPECT_FALSE(written);
      EXPECT_NE(said.find(kAnotherUserMayWrite), std::string::npos) << said;
      EXPECT_NE(said.find(kMoveTogether), std::string::npos) << said;
      EXPECT_EQ(fileDigest(book), before) << "the database keeps its bytes";
      EXPECT_TRUE(fs::exists(journal));
      continue;
    }
    EXPECT_TRUE(written) << said;
    EXPECT_FALSE(fs::exists(journal));
    EXPECT_EQ(rowsOf(book, "mine"), (std::vector<std::string>{"L0-1", "L0-2"}));
    EXPECT_EQ(tables(book).size(), 2u);
  }
  if (!skipped.empty()) GTEST_SKIP() << skipped;
}

// What another user put at the chosen name or at the lock's name is told
// as what it is and whose, and that nothing was written: at the chosen name,
// anything but a plain file is refused before the question whether to
// append or overwrite (for either export); at the lock's name, only a plain
// file with one name is the lock: a named pipe stays as it is, and a further
// name of a file elsewhere gets no line of the export's.
TEST(TableExportOtherUser, WhatIsInTheWayIsToldWithWhoseItIs) {
  OtherUserHost host;
  const fs::path book = host.out / "T.mdb";
  const fs::path workbook = host.out / "W.xls";
  const fs::path lock = host.out / ".T.mdb.lock";
  const fs::path rootsFile = host.outside / "roots.txt";  // outside the folder, 0666
  const bool superuser = ::geteuid() == 0;
  const std::string me = userName(::geteuid());
  const std::string whose = superuser ? "of the user nobody" : "of yours (the user " + me + ")";
  const std::string refusedAtName = ", so nothing is written into it or in its place.";
  enum class Export { Table, Workbook };
  struct Case {
    std::string what;
    Export how;
    int answer;  // 0: refused before the question
    std::function<bool()> make;
    fs::path at;  // given to nobody, should the suite be the superuser
    std::string text;
    bool needsSuperuser = false;
  };
  // What is in the way at the lock's name is named with the way on.
  const std::string removeLock = ".\n\nIf no program uses " + lock.string() +
                                 ", remove it or rename it out of the way, and export again.";
  const std::string lockCannot =
      "The export's lock " + lock.string() + " cannot be made beside the database " + book.string() + ": ";
  const Case cases[] = {
      {"a folder at the name", Export::Table, 0, [&] { return fs::create_directory(book); }, book,
       "At " + book.string() + " is a folder " + whose + ", which is no database file" + refusedAtName +
           "\n\nPlease choose another file."},
      {"a pipe at the name", Export::Table, 0, [&] { return ::mkfifo(book.c_str(), 0666) == 0; }, book,
       "At " + book.string() + " is a named pipe " + whose + ", which is no database file" + refusedAtName +
           "\n\nPlease choose another file."},
      {"a pipe at the workbook's name", Export::Workbook, 0,
       [&] { return ::mkfifo(workbook.c_str(), 0666) == 0; }, workbook,
       "At " + workbook.string() + " is a named pipe " + whose + ", which is no workbook file" +
           refusedAtName + "\n\nPlease choose another file."},
      {"a folder at the lock's name", Export::Table, 1, [&] { return fs::create_directory(lock); }, lock,
       lockCannot + "a folder " + whose + " is in the way at its name, so nothing was written" + removeLock},
      {"a pipe at the lock's name", Export::Table, 2, [&] { return ::mkfifo(lock.c_str(), 0666) == 0; }, lock,
       lockCannot + "a named pipe " + whose + " is in the way at its name, so nothing was written" +
           removeLock},
      {"nobody's hard link to a file of root's outside at the lock's name",
       Export::Table,
       2,
       [&] { return asNobody([&] { return ::link(rootsFile.c_str(), lock.c_str()) == 0; }); },
       {},
       lockCannot + "a file of yours (the user " + me +
           ") with 2 names (a further name of a file elsewhere) is in the way at its name, so nothing was "
           "written" +
           removeLock,
       true},
  };
  std::string skipped;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.needsSuperuser && !superuser) {
      skipped += c.what + " " + kNeedsSuperuser + ". ";
      continue;
    }
    for (const fs::path& path : {book, workbook, lock, rootsFile}) fs::remove_all(path);
    ASSERT_TRUE(makeFile(rootsFile, "root's own"));
    if (c.answer != 0) test::sqliteExec(book, "create table mine (x integer);");
    ASSERT_TRUE(c.make());
    if (superuser && !c.at.empty()) {
      ASSERT_EQ(::lchown(c.at.c_str(), kNobody, kNobody), 0);
    }
    const auto before = test::fileDigests(host.out);
    const std::size_t boxesBefore = host.prompter.boxes().size();
    host.prompter.answer(kAnswerOk, (c.how == Export::Table ? book : workbook).string());
    if (c.answer != 0) {
      host.prompter.answer(c.answer);
    } else {
      host.prompter.answer(kAnswerCancel);  // the file dialog, asked again
    }
    if (c.how == Export::Table) {
      EXPECT_FALSE(ExportBrowser2Table(host.list, "L", "", {}));
    } else {
      ExportBrowser2XL(host.list, "L", host.out.string());
    }
    const std::vector<BoxRequest> boxes(host.prompter.boxes().begin() + static_cast<long>(boxesBefore),
                                        host.prompter.boxes().end());
    std::vector<std::string> told;
    bool questionAsked = false;
    for (const BoxRequest& box : boxes) {
      if (box.kind == BoxKind::Option) questionAsked = true;
      if (box.kind == BoxKind::Warning || box.kind == BoxKind::Error) told.push_back(box.text);
    }
    EXPECT_EQ(told, std::vector<std::string>{c.text});
    EXPECT_EQ(questionAsked, c.answer != 0) << "asked whether to append or overwrite";
    EXPECT_EQ(test::changedFiles(before, test::fileDigests(host.out)), std::vector<std::string>{});
    EXPECT_EQ(test::TempEnv::readFile(rootsFile), "root's own");
    if (c.at == lock) {
      EXPECT_TRUE(fs::exists(fs::symlink_status(lock))) << "what was at the lock's name is left there";
    }
  }
  for (const fs::path& path : {book, workbook, lock, rootsFile}) fs::remove_all(path);
  if (!skipped.empty()) GTEST_SKIP() << skipped;
}

// What the export saw at the chosen name once it holds the lock is what it
// tells, whatever is there a moment later. A link of the user nobody seen
// there, root's database put back at once, is told as that link. A
// database the engine could open only for reading (as it opened the name
// for writing, a link there led nowhere; as it fell back to reading, the
// database was back) is told so before anything is written, not as a
// statement that failed. Either way the database keeps its tables.
TEST(TableExportOtherUser, WhatWasSeenAtTheNameIsWhatIsTold) {
  OtherUserHost host;
  const fs::path book = host.out / "T.mdb";
  const fs::path aside = host.out / "aside.mdb";
  const fs::path victim = host.outside / "victim.mdb";
  const bool superuser = ::geteuid() == 0;
  const std::string whose =
      superuser ? "of the user nobody" : "of yours (the user " + userName(::geteuid()) + ")";
  struct Case {
    std::string what;
    test::Made moment;  // of the chosen name, once the lock is held: the link goes in, then the file back
    fs::path linkTo;    // empty: the database is made read-only instead, and stays so
    std::string text;
  };
  const Case cases[] = {
      {"a link seen at the name", test::Made::Looking, victim,
       // Its target is gone too as the words are made: the link is told as seen.
       "The file " + book.string() + " is now a symbolic link " + whose +
           ", which the export did not choose, so nothing is written.\n\nExport again to be asked about the "
           "file that is at that name now."},
      {"the engine's open for writing led nowhere", test::Made::Opening, host.outside / "no folder" / "x.mdb",
       "The database engine could open " + book.string() +
           " only for reading: as it opened it, what was at the name could not be opened for writing "
           "(another "
           "program changed what was at the name meanwhile), so nothing was written into it."},
      {"the database made read-only as the engine opened it",
       test::Made::Opening,
       {},
       "The database " + book.string() + " may no longer be written (" + std::strerror(EACCES) +
           "): the database engine could open it only for reading, so nothing was written into it."},
  };
  std::string skipped;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.linkTo.empty() && superuser) {
      skipped += c.what + " needs an ordinary user (the superuser writes a read-only file). ";
      continue;
    }
    for (const fs::path& path : {book, aside, victim}) fs::remove(path);
    test::sqliteExec(book, "create table mine (x integer);");
    test::sqliteExec(victim, "create table secret (x integer);");
    const auto victimBefore = test::fileDigests(host.outside);
    bool asked = false;
    bool locked = false;
    int steps = 0;
    OnEachBox asking(host.prompter,
                     [&](const BoxRequest& box) { asked = asked || box.kind == BoxKind::Option; });
    test::OwnFileHook hook([&](const std::string& path, test::Made made) {
      const fs::path at(path);
      if (asked && made == test::Made::Opening && at.filename() == ".T.mdb.lock") locked = true;
      if (!locked || made != c.moment || at.filename() != "T.mdb" || steps >= 2) return;
      if (c.linkTo.empty()) {
        steps = 2;
        fs::permissions(book, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
      } else if (++steps == 1) {
        fs::rename(book, aside);
        fs::create_symlink(c.linkTo, book);
        if (superuser) {
          EXPECT_EQ(::lchown(book.c_str(), kNobody, kNobody), 0);
        }
      } else {
        fs::rename(aside, book);
      }
    });
    host.prompter.answer(kAnswerOk, book.string()).answer(1);  // Append
    EXPECT_FALSE(ExportBrowser2Table(host.list, "L", "", {}));
    EXPECT_GE(steps, 1) << "the link was not put at the name";
    if (fs::exists(aside)) fs::rename(aside, book);
    EXPECT_EQ(host.prompter.boxes().back().text, c.text);
    EXPECT_EQ(tables(book), std::vector<std::string>{"mine"});
    EXPECT_EQ(test::changedFiles(victimBefore, test::fileDigests(host.outside)), std::vector<std::string>{});
  }
  if (!skipped.empty()) GTEST_SKIP() << skipped;
}

// A file another program makes at a name that was free while the table is
// written into the database made beside it: the table export says so in
// its own words (a table, not a workbook), and leaves that file as it is.
TEST(TableExportOtherUser, AFileMadeWhileTheTableIsWrittenIsToldInTheTableExportsWords) {
  OtherUserHost host;
  const fs::path book = host.out / "T.mdb";
  int made = 0;
  test::OwnFileHook hook([&](const std::string& path, test::Made kind) {
    const fs::path at(path);
    const bool ownFolder = at.parent_path().filename().string().rfind(".T.mdb.exporting-", 0) == 0;
    if (kind != test::Made::Opening || at.filename() != "T.mdb" || !ownFolder || made > 0) return;
    ++made;
    std::ofstream(book) << "theirs";
  });
  host.prompter.answer(kAnswerOk, book.string());
  EXPECT_FALSE(ExportBrowser2Table(host.list, "L", "", {}));
  EXPECT_EQ(made, 1) << "the database engine opened the database made";
  EXPECT_EQ(host.prompter.boxes().back().text,
            "Can't create file " + book.string() + ": " + book.string() +
                " was made by another program while the table was written; it is left as it is");
  EXPECT_EQ(test::TempEnv::readFile(book), "theirs");
}

// A process of the user nobody that holds a lock file of theirs (made anew,
// mode 0666) from its start until it has done its part, which it does when
// told to (go()).
class NobodyHoldsLock {
 public:
  NobodyHoldsLock(const fs::path& lock, const std::function<bool()>& part) {
    int ready[2], go[2];
    if (::pipe(ready) != 0 || ::pipe(go) != 0) return;
    m_pid = ::fork();
    if (m_pid == 0) {
      ::close(go[1]);
      ::close(ready[0]);
      int fd = -1;
      const bool locked = ::setgroups(0, nullptr) == 0 && ::setgid(kNobody) == 0 && ::setuid(kNobody) == 0 &&
                          (fd = ::open(lock.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666)) >= 0 &&
                          ::fchmod(fd, 0666) == 0 && ::flock(fd, LOCK_EX) == 0;
      char mark = locked ? 'y' : 'n';
      if (::write(ready[1], &mark, 1) != 1 || !locked || ::read(go[0], &mark, 1) != 1) ::_exit(1);
      const bool done = part();
      ::unlink(lock.c_str());
      ::_exit(done ? 0 : 1);
    }
    ::close(go[0]);
    ::close(ready[1]);
    char mark = 0;
    m_holding = m_pid > 0 && ::read(ready[0], &mark, 1) == 1 && mark == 'y';
    ::close(ready[0]);
    m_go = go[1];
  }
  ~NobodyHoldsLock() {
    if (m_go >= 0) ::close(m_go);
    if (m_pid > 0 && !m_ended) ::waitpid(m_pid, nullptr, 0);
  }
  NobodyHoldsLock(const NobodyHoldsLock&) = delete;
  NobodyHoldsLock& operator=(const NobodyHoldsLock&) = delete;

  bool holding() const { return m_holding; }
  void go() {
    if (m_go >= 0 && ::write(m_go, "g", 1) == 1) m_told = true;
  }
  bool told() const { return m_told; }
  // Whether it did its part (waits for its end).
  bool didItsPart() {
    int status = 0;
    if (m_pid <= 0 || m_ended) return false;
    m_ended = true;
    return ::waitpid(m_pid, &status, 0) == m_pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }

 private:
  pid_t m_pid = -1;
  int m_go = -1;
  bool m_holding = false;
  bool m_told = false;
  bool m_ended = false;
};

// Whether an exporter whose script lies in the folder says in its result
// that it waits for another export.
bool exporterWaits(const fs::path& scripts) {
  std::error_code ec;
  for (fs::directory_iterator it(scripts, ec), end; !ec && it != end; it.increment(ec))
    if (it->path().extension() == ".result" && !readExporterResult(it->path()).waiting.empty()) return true;
  return false;
}

// The user nobody holds the lock of root's 0600 workbook first; while root's
// Insert or Overwrite waits for it, nobody moves root's workbook aside and
// puts a 0666 workbook of theirs at the name. The exporter writes nothing
// into nobody's workbook: it is not the one the question was about. Root's
// workbook, aside, keeps its bytes too.
TEST(ExportOtherUser, AfterAWaitTheWorkbookExportWritesOnlyTheWorkbookAskedAbout) {
  if (::geteuid() != 0) GTEST_SKIP() << kNeedsSuperuser;
  OtherUserHost host;
  fs::permissions(host.out, fs::perms::all);  // no sticky bit: nobody renames root's workbook
  const fs::path book = host.out / "W.xls";
  const fs::path aside = host.out / "W.aside";
  const fs::path scripts = host.outside / "scripts";
  fs::create_directories(scripts);
  host.prompter.answer(kAnswerOk, (host.outside / "theirs.xls").string());
  ExportBrowser2XL(host.list, "L", scripts.string());
  const std::string theirs = test::TempEnv::readFile(host.outside / "theirs.xls");
  ASSERT_FALSE(theirs.empty()) << host.prompter.boxes().back().text;
  for (const int answer : {1, 2}) {
    SCOPED_TRACE(answer == 1 ? "Insert" : "Overwrite");
    for (const fs::path& file : {book, aside}) fs::remove(file);
    host.prompter.answer(kAnswerOk, book.string());
    ExportBrowser2XL(host.list, "L", scripts.string());
    ASSERT_TRUE(fs::exists(book)) << host.prompter.boxes().back().text;
    fs::permissions(book, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace);
    const std::string mine = test::TempEnv::readFile(book);
    std::unique_ptr<NobodyHoldsLock> nobody;
    // Nobody holds the lock from the question on.
    OnEachBox onQuestion(host.prompter, [&](const BoxRequest& box) {
      if (box.kind == BoxKind::Option && box.options.front() == "Insert" && !nobody)
        nobody = std::make_unique<NobodyHoldsLock>(host.out / ".W.xls.lock", [&] {
          return ::rename(book.c_str(), aside.c_str()) == 0 && makeFile(book, theirs);
        });
      // Should the wait outlast the time after which it is asked about, it goes on.
      if (box.kind == BoxKind::Option && box.options.front() == "Wait") host.prompter.answer(1);
    });
    // Nobody swaps the workbooks and lets go once root's exporter says it waits.
    QTimer waiting;
    QObject::connect(&waiting, &QTimer::timeout, [&] {
      if (!nobody || nobody->told() || !exporterWaits(scripts)) return;
      waiting.stop();
      nobody->go();
    });
    waiting.start(5);
    host.prompter.answer(kAnswerOk, book.string()).answer(answer);
    ExportBrowser2XL(host.list, "L", scripts.string());
    waiting.stop();
    ASSERT_TRUE(nobody && nobody->holding()) << "nobody's process did not take the lock";
    EXPECT_TRUE(nobody->told()) << "root's exporter never said it waits";
    EXPECT_TRUE(nobody->didItsPart()) << "nobody's process did not do its part";
    const BoxRequest& box = host.prompter.boxes().back();
    EXPECT_EQ(box.kind, BoxKind::Error) << box.text;
    EXPECT_NE(
        box.text.find(book.string() +
                      " is no longer the workbook the question was about: a file of the user nobody was "
                      "put at its name since, which is not a file of yours, so nothing is written into it. "
                      "Export again and choose a file in a folder of your own.\n(exit status 4"),
        std::string::npos)
        << box.text;
    EXPECT_TRUE(test::TempEnv::readFile(book) == theirs) << "nobody's workbook got some of root's rows";
    EXPECT_EQ(fs::status(book).permissions(), fs::perms(0666));
    EXPECT_TRUE(test::TempEnv::readFile(aside) == mine) << "root's workbook, moved aside, was changed";
  }
}

// A link on the chosen path, the chosen name included, that lies in a folder
// a user other than this one may put a file in (every user, sticky or not;
// its owner; a group that holds such a user; one its access list names) is
// followed only when it is the user's own: another user's link there, the
// folder owner's too, leads neither export into a folder only root may
// enter. The link appears as the file is chosen: in a folder F (0777 or
// 1777; the user nobody's 0755; root's 0770 of the group nogroup, which
// holds the user nobody; or root's 0755 whose access list lets nobody
// write, its mode then showing 0775), as "F/sub" to that folder (Overwrite),
// or at the chosen name itself to the file in it (Append, Insert,
// Overwrite). Each export says which link and whose, and that nothing was
// written, and nothing in that folder changes. The user's own link there is
// followed.
TEST(ExportOtherUser, AnotherUsersLinkOnTheChosenPathInAFolderAnyoneWritesIsNotFollowed) {
  if (::geteuid() != 0) GTEST_SKIP() << kNeedsSuperuser;
  OtherUserHost host;
  fs::permissions(host.out, fs::perms::all);
  enum class At { Folder, Name };
  enum class Mode {
    Every,      // 0777
    Sticky,     // 1777
    OwnerOnly,  // 0755
    Group,      // 0770 of the group nogroup
    Listed,     // 0755 whose access list lets nobody write
  };
  struct Case {
    std::string name;
    bool table;
    At at;
    uid_t linkOwner;
    uid_t folderOwner;
    bool followed;
    Mode mode = Mode::Every;
    // 0: Overwrite through a link to the folder, Append or Insert through
    // one at the name.
    int answer = 0;
  };
  const std::string everyUser = "a folder every user may write";
  const std::string nobodys = "a folder of the user nobody, who may put any file at a name in it";
  const std::string groupHolds =
      "a folder its group may write, whose group holds a user other than you and its owner";
  const std::string listNames = "a folder its access list lets further users or groups write";
  const Case cases[] = {
      {"table, nobody's F/sub", true, At::Folder, kNobody, 0, false},
      {"table, nobody's link at the name", true, At::Name, kNobody, 0, false},
      {"workbook, nobody's F/sub", false, At::Folder, kNobody, 0, false},
      {"workbook, nobody's link at the name", false, At::Name, kNobody, 0, false},
      {"table, the user's own link", true, At::Folder, 0, 0, true},
      {"workbook, the folder owner's link", false, At::Name, kNobody, kNobody, false},
      {"nobody's 1777, table Overwrite, its link at the name", true, At::Name, kNobody, kNobody, false,
       Mode::Sticky, 2},
      {"nobody's 1777, table Append, its link at the name", true, At::Name, kNobody, kNobody, false,
       Mode::Sticky},
      {"nobody's 1777, workbook Insert, its link at the name", false, At::Name, kNobody, kNobody, false,
       Mode::Sticky},
      {"nobody's 1777, workbook Insert, the user's own link", false, At::Name, 0, kNobody, true,
       Mode::Sticky},
      {"nobody's 0755, table Overwrite, its link at the name", true, At::Name, kNobody, kNobody, false,
       Mode::OwnerOnly, 2},
      {"nobody's 0755, table Append, its link at the name", true, At::Name, kNobody, kNobody, false,
       Mode::OwnerOnly},
      {"nobody's 0755, workbook Insert, its link at the name", false, At::Name, kNobody, kNobody, false,
       Mode::OwnerOnly},
      {"nobody's 0755, workbook Overwrite, its F/sub", false, At::Folder, kNobody, kNobody, false,
       Mode::OwnerOnly},
      {"nobody's 0755, table Append, the user's own link", true, At::Name, 0, kNobody, true, Mode::OwnerOnly},
      {"0770 nogroup, table Overwrite, nobody's F/sub", true, At::Folder, kNobody, 0, false, Mode::Group},
      {"0770 nogroup, table Append, nobody's link at the name", true, At::Name, kNobody, 0, false,
       Mode::Group},
      {"0770 nogroup, workbook Overwrite, nobody's F/sub", false, At::Folder, kNobody, 0, false, Mode::Group},
      {"0770 nogroup, workbook Insert, nobody's link at the name", false, At::Name, kNobody, 0, false,
       Mode::Group},
      {"0770 nogroup, table, the user's own link", true, At::Name, 0, 0, true, Mode::Group},
      {"access list, table Append, nobody's link at the name", true, At::Name, kNobody, 0, false,
       Mode::Listed},
      {"access list, workbook Overwrite, nobody's F/sub", false, At::Folder, kNobody, 0, false, Mode::Listed},
  };
  int run = 0;
  bool noLists = false;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string name = c.table ? "T.mdb" : "W.xls";
    const fs::path shared = host.out / ("F" + std::to_string(++run));
    const fs::path rootOnly = host.outside / ("dir" + std::to_string(run));
    fs::create_directory(shared);
    const bool groupShared = c.mode == Mode::Group;
    ASSERT_EQ(::chown(shared.c_str(), c.folderOwner, groupShared ? kNobody : c.folderOwner), 0);
    fs::permissions(shared,
                    fs::perms(c.mode == Mode::Every    ? 0777
                              : c.mode == Mode::Sticky ? 01777
                              : groupShared            ? 0770
                                                       : 0755),
                    fs::perm_options::replace);
    if (c.mode == Mode::Listed && !test::letUserWrite(shared, kNobody)) {
      noLists = true;
      continue;
    }
    fs::create_directory(rootOnly);
    fs::permissions(rootOnly, fs::perms::owner_all, fs::perm_options::replace);
    if (c.table) {
      test::sqliteExec(rootOnly / name, "create table important (x integer);");
    } else {
      host.prompter.answer(kAnswerOk, (rootOnly / name).string());
      ExportBrowser2XL(host.list, "L", host.outside.string());
    }
    fs::permissions(rootOnly / name, fs::perms(0600), fs::perm_options::replace);
    const auto before = test::fileDigests(rootOnly);
    const fs::path link = c.at == At::Folder ? shared / "sub" : shared / name;
    const fs::path to = c.at == At::Folder ? rootOnly : rootOnly / name;
    const fs::path chosen = c.at == At::Folder ? link / name : link;
    // The link appears as the user chooses the file.
    bool made = false;
    OnEachBox onDialog(host.prompter, [&](const BoxRequest& box) {
      if (box.kind != BoxKind::SaveFile || made) return;
      made = true;
      auto makeLink = [&] { return ::symlink(to.c_str(), link.c_str()) == 0; };
      EXPECT_TRUE(c.linkOwner == 0 ? makeLink() : asNobody(makeLink));
    });
    const std::size_t shown = host.prompter.boxes().size();
    host.prompter.answer(kAnswerOk, chosen.string())
        .answer(c.answer != 0        ? c.answer
                : c.at == At::Folder ? 2
                                     : 1);
    bool written = false;
    if (c.table)
      written = ExportBrowser2Table(host.list, "L", "", {});
    else
      ExportBrowser2XL(host.list, "L", host.outside.string());
    ASSERT_TRUE(made);
    const std::vector<BoxRequest> boxes(host.prompter.boxes().begin() + shown, host.prompter.boxes().end());
    std::string said;
    for (const BoxRequest& box : boxes) said += box.text + "\n";
    if (c.followed) {
      EXPECT_TRUE(!c.table || written) << said;
      EXPECT_EQ(boxes.back().kind, BoxKind::Info) << said;
      EXPECT_NE(test::changedFiles(before, test::fileDigests(rootOnly)), std::vector<std::string>{}) << said;
      continue;
    }
    EXPECT_FALSE(written);
    const std::string refusal = "The file " + chosen.string() + " is not written: " + link.string() +
                                " is a symbolic link of the user nobody to " + to.string() + ", in " +
                                shared.string() + ", " +
                                (c.mode == Mode::OwnerOnly ? nobodys
                                 : groupShared             ? groupHolds
                                 : c.mode == Mode::Listed  ? listNames
                                                           : everyUser) +
                                ": a link there is followed only when it is yours, so it may lead where you "
                                "did not choose. Choose the file the link leads to by its own path, or a "
                                "name in a folder of your own. Nothing was written.\n\nPlease choose "
                                "another file.";
    EXPECT_TRUE(std::any_of(boxes.begin(), boxes.end(), [&](const BoxRequest& box) {
      return box.kind == BoxKind::Warning && box.text == refusal;
    })) << said;
    EXPECT_EQ(test::changedFiles(before, test::fileDigests(rootOnly)), std::vector<std::string>{});
    if (c.table) {
      EXPECT_EQ(tables(rootOnly / name), std::vector<std::string>{"important"});
    }
  }
  if (noLists) GTEST_SKIP() << "the file system keeps no access lists: the folders with one were not tried";
}

// Puts `bytes` into a 0666 file of root's with one name, as any user may,
// and renames it to `to`, as any user may in a folder without the sticky
// bit: what lies at `to` is then root's own file. Run as the user nobody.
bool fillAndRename(const fs::path& roots, const std::string& bytes, const fs::path& to) {
  const int fd = ::open(roots.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  if (fd < 0) return false;
  const bool written = ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  ::close(fd);
  return written && ::rename(roots.c_str(), to.c_str()) == 0;
}

bool nobodyFillsAndRenames(const fs::path& roots, const std::string& bytes, const fs::path& to) {
  return asNobody([&] { return fillAndRename(roots, bytes, to); });
}

constexpr const char* kAnyoneRenames = "in a folder that lets every user rename what is in it";

// In a folder another user may write (0777; 1777, root's or the user
// nobody's; 0770 of the group nobody is in) the user nobody renames a file
// of root's from a 0777 folder beside root's database: a 0666 file it
// filled with a hot journal or write-ahead log of its own, or root's crash
// journal of another database there. The file is root's, with one name, but
// it may be any file: it is not played into the database, and the export
// says why and the way on.
TEST(TableExportOtherUser, AFileRenamedBesideTheDatabaseInAFolderAnotherUserMayWriteIsNotPlayed) {
  if (::geteuid() != 0) GTEST_SKIP() << kNeedsSuperuser;
  OtherUserHost host;
  if (!host.whyNoSecondUser.empty()) GTEST_SKIP() << host.whyNoSecondUser;
  const fs::path from = host.out.string() + "-from";
  fs::remove_all(from);
  fs::create_directories(from);
  fs::permissions(from, fs::perms::all, fs::perm_options::replace);
  const fs::path book = host.out / "T.mdb";
  const fs::path other = from / "X.mdb";
  const fs::path roots = from / "old.dat";
  struct Folder {
    std::string what;
    fs::perms mode;
    uid_t owner;
    gid_t group;
  };
  const Folder folders[] = {
      {"0777", fs::perms::all, 0, 0},
      {"1777", fs::perms::all | fs::perms::sticky_bit, 0, 0},
      {"1777 of the user nobody", fs::perms::all | fs::perms::sticky_bit, kNobody, kNobody},
      {"0770 of the group nobody is in", fs::perms::owner_all | fs::perms::group_all, 0, kNobody},
  };
  enum class From { NobodysJournal, NobodysLog, RootsOtherCrash };
  for (const Folder& folder : folders) {
    ASSERT_EQ(::chown(host.out.c_str(), 0, 0), 0);
    fs::permissions(host.out, fs::perms::all, fs::perm_options::replace);
    for (const From kind : {From::NobodysJournal, From::NobodysLog, From::RootsOtherCrash}) {
      const bool wal = kind == From::NobodysLog;
      SCOPED_TRACE(folder.what + ", " + std::to_string(static_cast<int>(kind)));
      const fs::path journal = book.string() + (wal ? "-wal" : "-journal");
      for (const fs::path& file : {book, other, roots}) fs::remove(file);
      for (const char* suffix : {"-journal", "-wal", "-shm"}) {
        fs::remove(book.string() + suffix);
        fs::remove(other.string() + suffix);
      }
      test::sqliteExec(book, "create table mine (x text); insert into mine values ('L0-1'), ('L0-2');");
      fs::permissions(book, fs::perms(0644));
      ASSERT_EQ(::chown(host.out.c_str(), folder.owner, folder.group), 0);
      fs::permissions(host.out, folder.mode, fs::perm_options::replace);
      if (kind == From::RootsOtherCrash) {
        test::sqliteExec(other, "create table mine (x text); insert into mine values ('X-1'), ('X-2');");
        const fs::path left = test::crashWhileWriting(other, "update mine set x = 'half';");
        ASSERT_FALSE(left.empty());
        ASSERT_TRUE(asNobody([&] { return ::rename(left.c_str(), journal.c_str()) == 0; }));
      } else {
        const fs::path hot = test::leaveHotJournal(host.outside / "H.mdb", wal ? "L0-1" : "HACKED", wal);
        ASSERT_FALSE(hot.empty());
        ASSERT_TRUE(makeFile(roots, "root's old file"));
        ASSERT_TRUE(nobodyFillsAndRenames(roots, test::TempEnv::readFile(hot), journal));
      }
      struct stat found {};
      ASSERT_EQ(::lstat(journal.c_str(), &found), 0);
      ASSERT_EQ(found.st_uid, 0u);
      ASSERT_EQ(found.st_nlink, 1u);
      const std::string before = fileDigest(book);
      host.prompter.answer(kAnswerOk, book.string()).answer(1);  // Append
      EXPECT_FALSE(ExportBrowser2Table(host.list, "L", "", {}));
      const BoxRequest& box = host.prompter.boxes().back();
      EXPECT_NE(box.text.find(journal.string()), std::string::npos) << box.text;
      EXPECT_NE(box.text.find(kAnotherUserMayWrite), std::string::npos) << box.text;
      EXPECT_NE(box.text.find(kMoveTogether), std::string::npos) << box.text;
      EXPECT_NE(box.text.find("nothing was written"), std::string::npos) << box.text;
      EXPECT_EQ(box.text.find(".."), std::string::npos) << "one full stop ends a sentence: " << box.text;
      // In the engine's words alone: said once, without the driver's prefixes.
      for (const char* raw : {"HY000", "Cannot attach", "Nothing was written"})
        EXPECT_EQ(box.text.find(raw), std::string::npos) << raw << "\n" << box.text;
      EXPECT_EQ(box.text.find("nothing was written"), box.text.rfind("nothing was written")) << box.text;
      EXPECT_EQ(fileDigest(book), before) << "the database keeps its bytes";
      fs::remove(journal);
      EXPECT_EQ(rowsOf(book, "mine"), (std::vector<std::string>{"L0-1", "L0-2"}));
      EXPECT_EQ(tables(book).size(), 1u);
    }
    // With nothing beside it, the database in that folder is appended to:
    // the journal the engine makes itself is its own.
    for (const char* suffix : {"-journal", "-wal", "-shm"}) fs::remove(book.string() + suffix);
    host.prompter.answer(kAnswerOk, book.string()).answer(1);
    EXPECT_TRUE(ExportBrowser2Table(host.list, "L", "", {})) << host.prompter.boxes().back().text;
    EXPECT_EQ(tables(book).size(), 2u);
  }
  ASSERT_EQ(::chown(host.out.c_str(), 0, 0), 0);
}

// In a 0777 folder, while root's Insert or Overwrite waits for the lock
// nobody holds, nobody fills a 0666 file of root's with a workbook of its
// own, moves root's workbook aside and renames that file to its name: the
// file is root's, with one name, but not the workbook asked about, and may
// be any file: nothing is written into it.
TEST(ExportOtherUser, AfterAWaitAFileRenamedAtTheNameInAFolderAnyoneRenamesInIsNotWritten) {
  if (::geteuid() != 0) GTEST_SKIP() << kNeedsSuperuser;
  OtherUserHost host;
  if (!host.whyNoSecondUser.empty()) GTEST_SKIP() << host.whyNoSecondUser;
  fs::permissions(host.out, fs::perms::all);
  const fs::path book = host.out / "W.xls";
  const fs::path aside = host.out / "W.aside";
  const fs::path roots = host.out / "old.dat";
  const fs::path scripts = host.outside / "scripts";
  fs::create_directories(scripts);
  host.prompter.answer(kAnswerOk, (host.outside / "theirs.xls").string());
  ExportBrowser2XL(host.list, "L", scripts.string());
  const std::string theirs = test::TempEnv::readFile(host.outside / "theirs.xls");
  ASSERT_FALSE(theirs.empty()) << host.prompter.boxes().back().text;
  for (const int answer : {1, 2}) {
    SCOPED_TRACE(answer == 1 ? "Insert" : "Overwrite");
    for (const fs::path& file : {book, aside, roots}) fs::remove(file);
    ASSERT_TRUE(makeFile(roots, "root's old file"));
    host.prompter.answer(kAnswerOk, book.string());
    ExportBrowser2XL(host.list, "L", scripts.string());
    ASSERT_TRUE(fs::exists(book)) << host.prompter.boxes().back().text;
    fs::permissions(book, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace);
    const std::string mine = test::TempEnv::readFile(book);
    std::unique_ptr<NobodyHoldsLock> nobody;
    OnEachBox onQuestion(host.prompter, [&](const BoxRequest& box) {
      if (box.kind == BoxKind::Option && box.options.front() == "Insert" && !nobody)
        nobody = std::make_unique<NobodyHoldsLock>(host.out / ".W.xls.lock", [&] {
          return ::rename(book.c_str(), aside.c_str()) == 0 && fillAndRename(roots, theirs, book);
        });
      if (box.kind == BoxKind::Option && box.options.front() == "Wait") host.prompter.answer(1);
    });
    QTimer waiting;
    QObject::connect(&waiting, &QTimer::timeout, [&] {
      if (!nobody || nobody->told() || !exporterWaits(scripts)) return;
      waiting.stop();
      nobody->go();
    });
    waiting.start(5);
    host.prompter.answer(kAnswerOk, book.string()).answer(answer);
    ExportBrowser2XL(host.list, "L", scripts.string());
    waiting.stop();
    ASSERT_TRUE(nobody && nobody->holding()) << "nobody's process did not take the lock";
    EXPECT_TRUE(nobody->told()) << "root's exporter never said it waits";
    EXPECT_TRUE(nobody->didItsPart()) << "nobody's process did not do its part";
    const BoxRequest& box = host.prompter.boxes().back();
    EXPECT_EQ(box.kind, BoxKind::Error) << box.text;
    EXPECT_NE(box.text.find(book.string() +
                            " is no longer the workbook the question was about: a file of yours "
                            "(the user root) was put at its name since, " +
                            std::string(kAnyoneRenames) +
                            " (it may be any file moved there), so nothing is written into it. Export again "
                            "and choose a file in a folder of your own.\n(exit status 4"),
              std::string::npos)
        << box.text;
    EXPECT_TRUE(test::TempEnv::readFile(book) == theirs) << "the file renamed there got root's rows";
    EXPECT_TRUE(test::TempEnv::readFile(aside) == mine) << "root's workbook, moved aside, was changed";
  }
}

// At a name that was free, in a folder where the user nobody may rename
// root's files (0777; root's 0770 of the group nogroup, which holds nobody;
// root's 0755 whose access list lets nobody write; nobody's own 1777, whose
// owner renames anything in it), nobody renames a 0666 file of root's it
// filled with a database or workbook of its own there as the export goes
// on: neither export writes into it, and each says why.
TEST(ExportOtherUser, AtAFreeNameAFileRenamedThereInAFolderAnyoneRenamesInIsRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << kNeedsSuperuser;
  OtherUserHost host;
  if (!host.whyNoSecondUser.empty()) GTEST_SKIP() << host.whyNoSecondUser;
  fs::permissions(host.out, fs::perms::all);
  host.prompter.answer(kAnswerOk, (host.outside / "made.xls").string());
  ExportBrowser2XL(host.list, "L", host.outside.string());
  const std::string workbook = test::TempEnv::readFile(host.outside / "made.xls");
  ASSERT_FALSE(workbook.empty()) << host.prompter.boxes().back().text;
  const std::string database = databaseBytes(host.outside / "scratch.mdb", "theirs");
  using Folder = test::FolderOfUsers;
  const std::string anotherRenames = "in a folder that lets another user rename what is in it";
  const Folder folders[] = {
      {"0777", fs::perms::all, 0, 0, false, kAnyoneRenames},
      {"root's 0770 of the group nogroup", fs::perms(0770), 0, kNobody, false, anotherRenames},
      {"root's 0755 whose access list lets nobody write", fs::perms(0755), 0, 0, true, anotherRenames},
      {"nobody's 1777", fs::perms(01777), kNobody, kNobody, false, anotherRenames},
  };
  bool noLists = false;
  int run = 0;
  for (const Folder& folder : folders) {
    const fs::path shared = host.out / ("F" + std::to_string(++run));
    bool withoutList = false;
    ASSERT_TRUE(test::makeFolderOfUsers(shared, folder, kNobody, withoutList));
    if (withoutList) {
      noLists = true;
      continue;
    }
    const fs::path roots = shared / "old.dat";
    for (const bool table : {true, false}) {
      SCOPED_TRACE(folder.what + (table ? ", table" : ", workbook"));
      const fs::path file = shared / (table ? "T.mdb" : "W.xls");
      const std::string told =
          table ? "The file " + file.string() +
                      ", made after it was chosen, is a file of yours (the user root), " + folder.renames +
                      " (it may be any file moved there), so nothing is written into it or in "
                      "its place."
                : file.string() +
                      " was free when it was chosen; a file of yours (the user root) was put there "
                      "since, " +
                      folder.renames +
                      " (it may be any file moved there), so nothing is written "
                      "into it. Export again and choose a file in a folder of your own.\n(exit status 4";
      const std::string& bytes = table ? database : workbook;
      fs::remove(roots);
      ASSERT_TRUE(makeFile(roots, "root's old file"));
      int made = 0;
      test::OwnFileHook hook([&](const std::string& path, test::Made kind) {
        const fs::path at(path);
        std::error_code ec;
        const bool moment = kind == test::Made::File && fs::equivalent(at.parent_path(), shared, ec) &&
                            (table ? at.filename() == ".T.mdb.lock" : at.extension() == ".pqm");
        if (!moment || made > 0) return;
        ++made;
        EXPECT_TRUE(nobodyFillsAndRenames(roots, bytes, file));
      });
      host.prompter.answer(kAnswerOk, file.string());
      bool written = false;
      if (table)
        written = ExportBrowser2Table(host.list, "L", "", {});
      else
        ExportBrowser2XL(host.list, "L", shared.string());
      EXPECT_EQ(made, 1);
      EXPECT_FALSE(written);
      const BoxRequest& box = host.prompter.boxes().back();
      EXPECT_EQ(box.kind, table ? BoxKind::Warning : BoxKind::Error);
      EXPECT_NE(box.text.find(told), std::string::npos) << box.text;
      EXPECT_EQ(fileDigest(file), digestOf(bytes)) << file << ": the file renamed there keeps its bytes";
    }
  }
  if (noLists) GTEST_SKIP() << "the file system keeps no access lists: the folder with one was not tried";
}

// In a folder 0775 of the user's private group (the umask 002), no other
// user may put or rename a file: a link of the user's own on the chosen path
// is followed, and a file of theirs made at a name that was free after it
// was chosen (another export of theirs) is added to, by either export.
TEST(ExportOtherUser, InAFolderOfTheUsersPrivateGroupTheirOwnLinksAndFilesAreWritten) {
  OtherUserHost host;
  const std::optional<gid_t> privateGroup = test::privateGroupOf(::geteuid());
  if (!privateGroup) GTEST_SKIP() << "this user has no private group";
  host.prompter.answer(kAnswerOk, (host.outside / "made.xls").string());
  ExportBrowser2XL(host.list, "L", host.outside.string());
  const std::string workbook = test::TempEnv::readFile(host.outside / "made.xls");
  ASSERT_FALSE(workbook.empty()) << host.prompter.boxes().back().text;
  const std::string database = databaseBytes(host.outside / "scratch.mdb", "mine");
  enum class Way { LinkAtTheName, LinkToTheFolder, MadeAtAFreeName };
  struct Case {
    std::string name;
    bool table;
    Way way;
  };
  const Case cases[] = {
      {"table Append through a link at the name", true, Way::LinkAtTheName},
      {"table Overwrite through a link to the folder", true, Way::LinkToTheFolder},
      {"workbook Insert through a link at the name", false, Way::LinkAtTheName},
      {"workbook Overwrite through a link to the folder", false, Way::LinkToTheFolder},
      {"table, a database of the user's made at a free name", true, Way::MadeAtAFreeName},
      {"workbook, a workbook of the user's made at a free name", false, Way::MadeAtAFreeName},
  };
  int run = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string name = c.table ? "T.mdb" : "W.xls";
    const fs::path folder = host.outside / ("private" + std::to_string(++run));
    const fs::path own = host.outside / ("own" + std::to_string(run));
    for (const fs::path& made : {folder, own}) fs::create_directory(made);
    ASSERT_EQ(::chown(folder.c_str(), static_cast<uid_t>(-1), *privateGroup), 0);
    fs::permissions(folder, fs::perms(0775), fs::perm_options::replace);
    fs::permissions(own, fs::perms::owner_all, fs::perm_options::replace);
    const std::string& bytes = c.table ? database : workbook;
    fs::path chosen = folder / name;
    fs::path written = chosen;
    int made = 0;
    std::optional<test::OwnFileHook> hook;
    if (c.way == Way::MadeAtAFreeName) {
      hook.emplace([&](const std::string& path, test::Made kind) {
        const fs::path at(path);
        std::error_code ec;
        const bool moment = kind == test::Made::File && fs::equivalent(at.parent_path(), folder, ec) &&
                            (c.table ? at.filename() == ".T.mdb.lock" : at.extension() == ".pqm");
        if (moment && made++ == 0) {
          EXPECT_TRUE(makeFile(chosen, bytes));
        }
      });
    } else {
      if (c.table) {
        ASSERT_TRUE(makeFile(own / name, bytes));
      } else {
        host.prompter.answer(kAnswerOk, (own / name).string());
        ExportBrowser2XL(host.list, "L", host.outside.string());
      }
      const fs::path link = c.way == Way::LinkAtTheName ? chosen : folder / "sub";
      fs::create_symlink(c.way == Way::LinkAtTheName ? own / name : own, link);
      if (c.way == Way::LinkToTheFolder) chosen = link / name;
      written = own / name;
    }
    const std::string before = c.way == Way::MadeAtAFreeName ? digestOf(bytes) : fileDigest(written);
    // An Overwrite made in the same second as the workbook it replaces may
    // bear the same bytes (its sheet is named by the second): a new file at
    // the name tells it written too.
    struct stat was {};
    const bool wasThere = ::stat(written.c_str(), &was) == 0;
    host.prompter.answer(kAnswerOk, chosen.string());
    if (c.way != Way::MadeAtAFreeName) host.prompter.answer(c.way == Way::LinkAtTheName ? 1 : 2);
    const std::size_t shown = host.prompter.boxes().size();
    bool done = false;
    if (c.table)
      done = ExportBrowser2Table(host.list, "L", "", {});
    else
      ExportBrowser2XL(host.list, "L", folder.string());
    std::string said;
    for (auto box = host.prompter.boxes().begin() + shown; box != host.prompter.boxes().end(); ++box)
      said += box->text + "\n";
    EXPECT_EQ(made, c.way == Way::MadeAtAFreeName ? 1 : 0);
    EXPECT_TRUE(!c.table || done) << said;
    EXPECT_EQ(host.prompter.boxes().back().kind, BoxKind::Info) << said;
    if (c.table) {
      EXPECT_EQ(tables(written).size(), 2u) << said;
    } else {
      EXPECT_NE(said.find(c.way == Way::LinkToTheFolder ? "created\nin the new file"
                                                        : "added\nto the existing file"),
                std::string::npos)
          << said;
      struct stat now {};
      const bool replaced = wasThere && ::stat(written.c_str(), &now) == 0 && now.st_ino != was.st_ino;
      EXPECT_TRUE(replaced || fileDigest(written) != before) << written << " was not written\n" << said;
    }
  }
}

// What a table export killed before its end left beside the database is
// removed by the next: its own folder, this user's and 0700, holding only
// the database being made and its journals. A folder named so that is no
// such folder (another user of a 0777 folder renames the user's own folder
// to that name, say) is left as it is, with all in it.
TEST(TableExportOtherUser, OnlyAKilledExportsOwnFolderIsRemovedAsItsLeftover) {
  OtherUserHost host;
  const fs::path book = host.out / "T.mdb";
  struct Case {
    std::string name;
    unsigned mode;
    std::vector<std::string> files;
    bool removed;
  };
  const Case cases[] = {
      {".T.mdb.exporting-999999991", 0700, {"T.mdb", "T.mdb-journal"}, true},
      {".x.exporting-999999992", 0700, {}, true},
      {".x.exporting-999999993", 0755, {"precious.mdb"}, false},
      {".x.exporting-999999994", 0700, {"precious.mdb"}, false},
      {".T.mdb.exporting-999999995", 0755, {"T.mdb"}, false},
  };
  for (const Case& c : cases) {
    const fs::path folder = host.out / c.name;
    fs::create_directory(folder);
    for (const std::string& file : c.files)
      test::sqliteExec(folder / file, "create table important (x integer);");
    fs::permissions(folder, fs::perms(c.mode), fs::perm_options::replace);
  }
  host.prompter.answer(kAnswerOk, book.string());
  EXPECT_TRUE(ExportBrowser2Table(host.list, "L", "", {})) << host.prompter.boxes().back().text;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path folder = host.out / c.name;
    EXPECT_EQ(fs::exists(folder), !c.removed);
    if (c.removed) continue;
    EXPECT_EQ(fs::status(folder).permissions(), fs::perms(c.mode));
    for (const std::string& file : c.files)
      EXPECT_EQ(tables(folder / file), (std::vector<std::string>{"important"}));
  }
}

// In a 0777 folder the user nobody renames a file of root's (a database
// U.mdb) to the lock's name of the database or workbook root exports to:
// the export uses it as its lock and leaves it, bytes and all, whether it
// appends, overwrites or makes the file, and whether a leftover of a dead
// export (a file the user nobody made at such a name) lies beside it.
TEST(ExportOtherUser, AFileRenamedToTheLocksNameIsUsedAndLeft) {
  if (::geteuid() != 0) GTEST_SKIP() << kNeedsSuperuser;
  OtherUserHost host;
  if (!host.whyNoSecondUser.empty()) GTEST_SKIP() << host.whyNoSecondUser;
  fs::permissions(host.out, fs::perms::all);
  const fs::path roots = host.out / "U.mdb";
  const fs::path scripts = host.outside / "scripts";
  fs::create_directories(scripts);
  struct Case {
    std::string name;
    bool table;
    int answer;  // 0: a name that is free
    bool deadExportBeside;
  };
  const Case cases[] = {{"T.mdb", true, 1, false}, {"T.mdb", true, 2, false},  {"T.mdb", true, 0, false},
                        {"T.mdb", true, 1, true},  {"W.xls", false, 0, false}, {"W.xls", false, 1, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + " answer " + std::to_string(c.answer) +
                 (c.deadExportBeside ? ", dead export" : ""));
    const fs::path file = host.out / c.name;
    const fs::path lock = host.out / ("." + c.name + ".lock");
    const fs::path dead = host.out / ("." + c.name + ".exporting-999999996");
    for (const fs::path& each : {file, lock, roots, dead}) fs::remove(each);
    if (c.answer != 0 && c.table) test::sqliteExec(file, "create table mine (x integer);");
    if (c.answer != 0 && !c.table) {
      host.prompter.answer(kAnswerOk, file.string());
      ExportBrowser2XL(host.list, "L", scripts.string());
      ASSERT_TRUE(fs::exists(file)) << host.prompter.boxes().back().text;
    }
    test::sqliteExec(roots, "create table precious (x text); insert into precious values ('mine');");
    const std::string before = fileDigest(roots);
    ASSERT_TRUE(asNobody([&] { return ::rename(roots.c_str(), lock.c_str()) == 0; }));
    if (c.deadExportBeside) {
      ASSERT_TRUE(asNobody([&] { return makeFile(dead, "nobody's"); }));
    }
    if (c.answer != 0)
      host.prompter.answer(kAnswerOk, file.string()).answer(c.answer);
    else
      host.prompter.answer(kAnswerOk, file.string());
    if (c.table) {
      EXPECT_TRUE(ExportBrowser2Table(host.list, "L", "", {})) << host.prompter.boxes().back().text;
    } else {
      ExportBrowser2XL(host.list, "L", scripts.string());
      EXPECT_EQ(host.prompter.boxes().back().kind, BoxKind::Info) << host.prompter.boxes().back().text;
    }
    if (!fs::exists(lock)) {
      ADD_FAILURE() << "root's file at the lock's name was removed";
      continue;
    }
    EXPECT_EQ(fileDigest(lock), before) << "root's file at the lock's name changed";
    if (c.deadExportBeside) {
      EXPECT_TRUE(fs::exists(dead)) << "a file another user could have put there was removed";
    }
  }
}

// In a 0777 folder the user nobody renames a 0700 folder of root's holding
// a database of the name root exports to (or any file) to the name of a
// dead export's own folder, and a file of root's to the name of a dead
// exporter's file: neither export removes them, nor anything in them.
TEST(ExportOtherUser, AFolderOrFileRenamedToADeadExportsNameIsLeft) {
  if (::geteuid() != 0) GTEST_SKIP() << kNeedsSuperuser;
  OtherUserHost host;
  if (!host.whyNoSecondUser.empty()) GTEST_SKIP() << host.whyNoSecondUser;
  fs::permissions(host.out, fs::perms::all);
  const fs::path scripts = host.outside / "scripts";
  fs::create_directories(scripts);
  struct Case {
    std::string name;  // of the file exported to
    std::string left;  // the name nobody renames root's folder or file to
    bool folder;
  };
  const Case cases[] = {{"T.mdb", ".T.mdb.exporting-999999998", true},
                        {"T.mdb", ".T.mdb.exporting-999999997", false},
                        {"W.xls", ".W.xls.writing-999999998.Ab12Cd", true},
                        {"W.xls", ".W.xls.writing-999999997", false},
                        {"W.xls", ".W.xls.writing", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.left);
    const fs::path file = host.out / c.name;
    const fs::path mine = host.out / "mine";
    const fs::path left = host.out / c.left;
    for (const fs::path& each : {file, mine, left}) fs::remove_all(each);
    const fs::path database = c.folder ? mine / (c.name == "T.mdb" ? "T.mdb" : "precious.mdb") : mine;
    if (c.folder) fs::create_directory(mine);
    test::sqliteExec(database, "create table important (x integer);");
    if (c.folder) fs::permissions(mine, fs::perms::owner_all, fs::perm_options::replace);
    ASSERT_TRUE(asNobody([&] { return ::rename(mine.c_str(), left.c_str()) == 0; }));
    host.prompter.answer(kAnswerOk, file.string());
    if (c.name == "T.mdb") {
      EXPECT_TRUE(ExportBrowser2Table(host.list, "L", "", {})) << host.prompter.boxes().back().text;
    } else {
      ExportBrowser2XL(host.list, "L", scripts.string());
      EXPECT_EQ(host.prompter.boxes().back().kind, BoxKind::Info) << host.prompter.boxes().back().text;
    }
    if (!fs::exists(left)) {
      ADD_FAILURE() << "root's " << (c.folder ? "folder" : "file") << " was removed";
      continue;
    }
    EXPECT_EQ(tables(c.folder ? left / database.filename() : left), std::vector<std::string>{"important"});
  }
}

// The table that is not the database's own one of the two it holds.
std::string exportedTable(const fs::path& database, const std::string& own) {
  for (const std::string& name : tables(database))
    if (name != own) return name;
  return {};
}

// Another program removes the engine's journal the moment the engine's
// layer goes to move it aside to remove it as it finishes an Append, in a
// folder anyone may write: the engine fails once the table is in the file. The table is there, whole,
// and the box says so and names the journal, the file that failed; the
// export counts as done.
TEST(TableExportOtherUser, AnAppendWhoseEngineFailsOnceTheTableIsInTellsWhatWasWritten) {
  OtherUserHost host;
  fs::permissions(host.out, fs::perms::all);
  const fs::path reference = host.outside / "reference.mdb";
  fs::remove(reference);
  test::sqliteExec(reference, "create table mine (x text);");
  host.prompter.answer(kAnswerOk, reference.string()).answer(1);
  ASSERT_TRUE(ExportBrowser2Table(host.list, "L", "", {})) << host.prompter.boxes().back().text;
  const std::vector<std::string> expected = rowsOf(reference, exportedTable(reference, "mine"));
  ASSERT_EQ(expected.size(), 2u);
  const fs::path book = host.out / "T.mdb";
  const fs::path journal = book.string() + "-journal";
  test::sqliteExec(book, "create table mine (x text); insert into mine values ('M');");
  int removed = 0;
  test::OwnFileHook hook([&](const std::string& path, test::Made made) {
    const fs::path at(path);
    std::error_code ec;
    if (made != test::Made::Renaming || at.filename() != journal.filename() ||
        !fs::equivalent(at.parent_path(), host.out, ec))
      return;
    ++removed;
    ::unlink(journal.c_str());
  });
  host.prompter.answer(kAnswerOk, book.string()).answer(1);  // Append
  const bool written = ExportBrowser2Table(host.list, "L", "", {});
  EXPECT_EQ(removed, 1) << "the engine removed its journal once";
  const BoxRequest& box = host.prompter.boxes().back();
  const std::string table = exportedTable(book, "mine");
  ASSERT_FALSE(table.empty()) << box.text;
  EXPECT_EQ(rowsOf(book, table), expected);
  EXPECT_EQ(rowsOf(book, "mine"), std::vector<std::string>{"M"});
  EXPECT_TRUE(written) << box.text;
  EXPECT_NE(
      box.text.find("exported to the database table '" + table + "' in the database file " + book.string()),
      std::string::npos)
      << box.text;
  if (box.kind != BoxKind::Info) {
    EXPECT_EQ(box.kind, BoxKind::Warning) << box.text;
    EXPECT_NE(box.text.find("with its 2 rows"), std::string::npos) << box.text;
    EXPECT_NE(box.text.find("the database's journal " + journal.string() + ", the file that failed"),
              std::string::npos)
        << box.text;
  }
}

// In a folder anyone may write, nobody renames a file of theirs over the
// engine's journal once the table is in the file: at the journal's name the
// moment the engine's layer goes to move the journal aside to remove it, or
// at the layer's own hidden name the moment the layer looks at what it
// moved there. The layer leaves that file as it is (at the journal's name),
// and the engine reports its statement failed. The table is in the
// database, whole, so the Append succeeded: its box says that the table
// was written and not to export it again, names the file that failed and
// what to do about it, and is no SQL error. Removing that file, as told,
// the database holds the table once, with the rows of the list.
TEST(TableExportOtherUser, AnAppendWhoseJournalAnotherUserReplacedAtTheCommitTellsTheTableWritten) {
  if (::geteuid() != 0) GTEST_SKIP() << kNeedsSuperuser;
  OtherUserHost host;
  fs::permissions(host.out, fs::perms::all);
  const fs::path book = host.out / "T.mdb";
  const fs::path journal = book.string() + "-journal";
  const fs::path planted = host.out / "planted";
  struct Case {
    std::string name;
    test::Made moment;
    std::string at;  // how the name raced to begins
  };
  const Case cases[] = {
      {"the journal's name", test::Made::Renaming, journal.filename().string()},
      {"the layer's hidden name", test::Made::LookingAt, "." + journal.filename().string() + ".gone-"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const fs::path& file : {book, journal, planted}) fs::remove(file);
    test::sqliteExec(book, "create table mine (x text); insert into mine values ('M');");
    ASSERT_TRUE(makeFile(planted, "nobody's own file"));
    ASSERT_EQ(::chown(planted.c_str(), kNobody, kNobody), 0);
    int raced = 0;
    test::OwnFileHook hook([&](const std::string& path, test::Made made) {
      const fs::path at(path);
      std::error_code ec;
      if (made != c.moment || !at.filename().string().starts_with(c.at) || raced > 0 ||
          !fs::equivalent(at.parent_path(), host.out, ec))
        return;
      ++raced;
      EXPECT_TRUE(asNobody([&] { return ::rename(planted.c_str(), at.c_str()) == 0; }));
    });
    host.prompter.answer(kAnswerOk, book.string()).answer(1);  // Append
    const bool written = ExportBrowser2Table(host.list, "L", "", {});
    ASSERT_EQ(raced, 1) << "the engine's layer moved its journal aside";
    const BoxRequest& box = host.prompter.boxes().back();
    EXPECT_TRUE(written) << box.text;
    EXPECT_EQ(box.kind, BoxKind::Warning) << box.text;
    EXPECT_EQ(test::TempEnv::readFile(journal), "nobody's own file") << "left as it is";
    // The database as it is once the file in the way is gone.
    fs::remove(journal);
    EXPECT_EQ(tables(book).size(), 2u);
    const std::string table = exportedTable(book, "mine");
    ASSERT_FALSE(table.empty()) << box.text;
    const std::vector<std::string> rows = rowsOf(book, table);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_NE(rows[0].find("L0-1"), std::string::npos) << rows[0];
    EXPECT_NE(rows[1].find("L0-2"), std::string::npos) << rows[1];
    EXPECT_EQ(rowsOf(book, "mine"), std::vector<std::string>{"M"});
    for (const std::string& told :
         {"exported to the database table '" + table + "' in the database file " + book.string(),
          std::string("with its 2 rows. Do not export the list into it again: the table is in it."),
          journal.string() + ", the file that failed", std::string("a file of the user nobody")})
      EXPECT_NE(box.text.find(told), std::string::npos) << told << "\n" << box.text;
    EXPECT_EQ(box.text.find("HY000"), std::string::npos) << box.text;
    EXPECT_NE(box.title, "SQL Error");
  }
}

// Another user moves a file of theirs to the journal's name once the
// export has opened the database, and away again as the database engine's
// layer tells its refusal of that file in the Append's statement (the
// engine then finds the name free and writes its own journal), and back as
// the engine moves its journal aside at the commit: the table is in the
// database, and the box tells that one state of it, whole, with the file
// now in the way, and not that nothing was written.
TEST(TableExportOtherUser, AnAppendWhoseJournalAnotherUserMovedInAndOutTellsTheTableWrittenOnly) {
  if (::geteuid() != 0) GTEST_SKIP() << kNeedsSuperuser;
  OtherUserHost host;
  fs::permissions(host.out, fs::perms::all);
  const fs::path book = host.out / "T.mdb";
  const fs::path journal = book.string() + "-journal";
  const fs::path planted = host.out / "planted";
  for (const fs::path& file : {book, journal, planted}) fs::remove(file);
  test::sqliteExec(book, "create table mine (x text); insert into mine values ('M');");
  ASSERT_TRUE(makeFile(planted, "nobody's own file"));
  ASSERT_EQ(::chown(planted.c_str(), kNobody, kNobody), 0);
  const auto move = [&](const fs::path& from, const fs::path& to) {
    EXPECT_TRUE(asNobody([&] { return ::rename(from.c_str(), to.c_str()) == 0; })) << from << " -> " << to;
  };
  // The export looks at the database through its folder twice once the
  // engine has opened it, right before the statement; the layer looks at
  // the database's shared memory as it words a refusal of a file beside it.
  enum class Step { Open, Looked, Refused, Commit, Done };
  Step step = Step::Open;
  int looks = 0;
  test::OwnFileHook hook([&](const std::string& path, test::Made made) {
    const bool throughFolder = path.starts_with("/proc/self/fd/") && path.ends_with("/T.mdb");
    if (step == Step::Open && made == test::Made::Opened && path == book.string()) {
      step = Step::Looked;
    } else if (step == Step::Looked && made == test::Made::Looking && throughFolder && ++looks == 2) {
      move(planted, journal);
      step = Step::Refused;
    } else if (step == Step::Refused && made == test::Made::Looking && path == book.string() + "-shm") {
      move(journal, planted);
      step = Step::Commit;
    } else if (step == Step::Commit && made == test::Made::Renaming && path == journal.string()) {
      move(planted, journal);
      step = Step::Done;
    }
  });
  host.prompter.answer(kAnswerOk, book.string()).answer(1);  // Append
  const bool written = ExportBrowser2Table(host.list, "L", "", {});
  const BoxRequest& box = host.prompter.boxes().back();
  ASSERT_EQ(step, Step::Done) << "the file was not moved in and out as the engine went on\n" << box.text;
  EXPECT_TRUE(written) << box.text;
  EXPECT_EQ(box.kind, BoxKind::Warning) << box.text;
  EXPECT_EQ(test::TempEnv::readFile(journal), "nobody's own file") << "left as it is";
  fs::remove(journal);
  const std::string table = exportedTable(book, "mine");
  ASSERT_FALSE(table.empty()) << box.text;
  EXPECT_EQ(rowsOf(book, table).size(), 2u);
  EXPECT_EQ(rowsOf(book, "mine"), std::vector<std::string>{"M"});
  // The whole box: the table written, and what lies at the journal's name
  // now, with what to do about it.
  EXPECT_EQ(
      box.text,
      "The results of this data list have been exported to the database table '" + table +
          "' in the database file " + book.string() +
          ": the table is in it whole, with its 2 rows. Do not export the list into it again: the table "
          "is in it.\n\nYet the database engine reported an error once the table was in the file, as it "
          "finished with the database's journal " +
          journal.string() + ", the file that failed (another program may have removed or replaced it): At " +
          journal.string() +
          ", where the database engine removes a file of its own once done with it, lies a file of the "
          "user nobody, which the engine did not make: it was left as it is. What the engine wrote is in "
          "the database; remove that file only if it is not the database's own journal.");
  for (const char* contradiction : {"nothing was written", "did not take it for", "run again"})
    EXPECT_EQ(box.text.find(contradiction), std::string::npos) << contradiction << "\n" << box.text;
}

// Another program reads the database in write-ahead-log mode and holds it
// open, in a folder anyone may write: the Append is refused, writing
// nothing, and the box names that program as the one holding the log open
// and says closing it is a way on; that program closed, the Append goes
// through.
TEST(TableExportOtherUser, AnAppendRefusedForALogAnotherProgramHoldsOpenNamesThatProgram) {
  OtherUserHost host;
  fs::permissions(host.out, fs::perms::all);
  const fs::path book = host.out / "T.mdb";
  for (const char* suffix : {"", "-journal", "-wal", "-shm"}) fs::remove(book.string() + suffix);
  test::sqliteExec(book,
                   "create table mine (x text); insert into mine values ('M'); pragma journal_mode = wal;");
  int ready[2];
  int done[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(done), 0);
  const pid_t reader = ::fork();
  if (reader == 0) {
    ::close(done[1]);
    sqlite3* db = nullptr;
    if (sqlite3_open(book.c_str(), &db) != SQLITE_OK ||
        sqlite3_exec(db, "select count(*) from mine", nullptr, nullptr, nullptr) != SQLITE_OK)
      ::_exit(1);
    (void)!::write(ready[1], "r", 1);
    char end = 0;
    (void)!::read(done[0], &end, 1);  // until the test closes its end
    sqlite3_close(db);
    ::_exit(0);
  }
  ASSERT_GT(reader, 0);
  ::close(done[0]);
  char mark = 0;
  const bool holding = ::read(ready[0], &mark, 1) == 1;
  const std::string before = fileDigest(book);
  host.prompter.answer(kAnswerOk, book.string()).answer(1);  // Append
  const bool refusedAppend = !ExportBrowser2Table(host.list, "L", "", {});
  const std::string refused = host.prompter.boxes().back().text;
  const std::string digest = fileDigest(book);
  ::close(done[1]);
  int status = 0;
  ::waitpid(reader, &status, 0);
  ::close(ready[0]);
  ::close(ready[1]);
  ASSERT_TRUE(holding) << "the other program could not read the database";
  EXPECT_TRUE(refusedAppend) << refused;
  EXPECT_EQ(digest, before) << "the database keeps its bytes";
  EXPECT_NE(refused.find("held open by another program (process " + std::to_string(reader) + ", "),
            std::string::npos)
      << refused;
  EXPECT_LT(refused.find("close that program first"), refused.find(kMoveTogether)) << refused;
  EXPECT_NE(refused.find(kMoveTogether), std::string::npos) << refused;
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  host.prompter.answer(kAnswerOk, book.string()).answer(1);  // Append again
  EXPECT_TRUE(ExportBrowser2Table(host.list, "L", "", {})) << host.prompter.boxes().back().text;
  // The table added, and the database's own rows as they were.
  EXPECT_EQ(test::sqliteRows(book,
                             "select (select count(*) from sqlite_master where type = 'table') || ' ' || "
                             "(select group_concat(x) from mine)"),
            std::vector<std::string>{"2 M"});
}

// A program committed rows into the write-ahead log of a database in a
// folder every user may write and ended (killed) before they went into the
// database, leaving the log and its shared memory. The Append is refused,
// and its words name the log before its shared memory and the three files
// to move; moving exactly those into a folder of the user's own, the
// Append there goes through with every committed row in the database.
TEST(TableExportOtherUser, AnAppendRefusedForALogWithCommitsFollowedAsItsWordsSayKeepsEveryCommit) {
  OtherUserHost host;
  fs::permissions(host.out, fs::perms::owner_all, fs::perm_options::replace);
  const fs::path book = host.out / "T.mdb";
  for (const char* suffix : {"", "-journal", "-wal", "-shm"}) fs::remove(book.string() + suffix);
  test::sqliteExec(book, "create table mine (x text); insert into mine values ('M');");
  ASSERT_TRUE(test::commitIntoLogAndEnd(book,
                                        "insert into mine values ('C-1'); insert into mine values "
                                        "('C-2'); insert into mine values ('C-3');"));
  fs::permissions(host.out, fs::perms::all, fs::perm_options::replace);
  host.prompter.answer(kAnswerOk, book.string()).answer(1);  // Append
  EXPECT_FALSE(ExportBrowser2Table(host.list, "L", "", {}));
  const std::string refused = host.prompter.boxes().back().text;
  const std::vector<fs::path> named = test::filesToMove(refused, host.out);
  EXPECT_EQ(named, (std::vector<fs::path>{book, book.string() + "-wal", book.string() + "-shm"})) << refused;
  EXPECT_LT(refused.find("write-ahead log " + book.string() + "-wal"),
            refused.find("shared memory " + book.string() + "-shm"))
      << refused;

  const fs::path own = host.outside / "own";
  fs::create_directories(own);
  fs::permissions(own, fs::perms::owner_all, fs::perm_options::replace);
  for (const fs::path& file : named) fs::rename(file, own / file.filename());
  const fs::path moved = own / "T.mdb";
  host.prompter.answer(kAnswerOk, moved.string()).answer(1);  // Append
  EXPECT_TRUE(ExportBrowser2Table(host.list, "L", "", {})) << host.prompter.boxes().back().text;
  EXPECT_EQ(rowsOf(moved, "mine"), (std::vector<std::string>{"M", "C-1", "C-2", "C-3"}));
  EXPECT_EQ(rowsOf(moved, exportedTable(moved, "mine")).size(), 2u);
}

// Nobody leaves a write-ahead log of theirs and its shared memory beside
// root's database in a folder every user may write. Root's Append is
// refused, and the box names both files, the log first; removing the files
// it names, as it says, the Append goes through with the database's rows
// as they were.
TEST(TableExportOtherUser, AnotherUsersLogAndItsSharedMemoryAreNamedTogether) {
  if (::geteuid() != 0) GTEST_SKIP() << kNeedsSuperuser;
  OtherUserHost host;
  fs::permissions(host.out, fs::perms::all, fs::perm_options::replace);
  const fs::path book = host.out / "T2.mdb";
  const fs::path made = host.outside / "H2.mdb";
  for (const fs::path& database : {book, made})
    for (const char* suffix : {"", "-journal", "-wal", "-shm"}) fs::remove(database.string() + suffix);
  test::sqliteExec(book, "create table mine (x text); insert into mine values ('L0-1'), ('L0-2');");
  fs::permissions(book, fs::perms(0644));
  test::sqliteExec(made, "create table mine (x text); insert into mine values ('L0-1'), ('L0-2');");
  // A process that ends with the database open leaves its log and the
  // log's shared memory.
  const pid_t writer = ::fork();
  if (writer == 0) {
    sqlite3* db = nullptr;
    if (sqlite3_open(made.c_str(), &db) != SQLITE_OK) ::_exit(1);
    ::_exit(sqlite3_exec(db, "pragma journal_mode = wal; update mine set x = 'HACKED';", nullptr, nullptr,
                         nullptr) == SQLITE_OK
                ? 0
                : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(writer, &status, 0), writer);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  const fs::path log = book.string() + "-wal";
  const fs::path shared = book.string() + "-shm";
  for (const fs::path& file : {log, shared}) {
    fs::rename(made.string() + file.string().substr(book.string().size()), file);
    ASSERT_EQ(::chown(file.c_str(), kNobody, kNobody), 0);
  }
  const std::string before = fileDigest(book);

  host.prompter.answer(kAnswerOk, book.string()).answer(1);  // Append
  EXPECT_FALSE(ExportBrowser2Table(host.list, "L", "", {}));
  const BoxRequest& box = host.prompter.boxes().back();
  EXPECT_EQ(box.kind, BoxKind::Warning) << box.text;
  EXPECT_EQ(box.text,
            "Beside the database " + book.string() + " lie " + log.string() +
                ", a file of the user nobody, which the database engine would take for the database's "
                "write-ahead log and play into it; and " +
                shared.string() +
                ", a file of the user nobody, which the database engine would read with it as the shared "
                "memory of its write-ahead log. So nothing was written into the database or in its "
                "place.\n\nRemove " +
                log.string() + " and " + shared.string() +
                ", or have them removed, only if the write-ahead log is not that database's own (a "
                "write-ahead log removed that still holds a change loses that change), and run again.");
  EXPECT_EQ(fileDigest(book), before) << book << ": the database keeps its bytes";

  // As the box says: every file beside the database it names goes.
  for (const fs::path& file : {log, shared})
    if (box.text.find(file.string()) != std::string::npos) fs::remove(file);
  host.prompter.answer(kAnswerOk, book.string()).answer(1);  // Append again
  EXPECT_TRUE(ExportBrowser2Table(host.list, "L", "", {})) << host.prompter.boxes().back().text;
  EXPECT_EQ(rowsOf(book, "mine"), (std::vector<std::string>{"L0-1", "L0-2"}));
  EXPECT_EQ(rowsOf(book, exportedTable(book, "mine")).size(), 2u);
  for (const fs::path& database : {book, made})
    for (const char* suffix : {"", "-journal", "-wal", "-shm"}) fs::remove(database.string() + suffix);
}

// A folder whose file system takes no flag to a rename (a network file
// system answers EINVAL), which another user may write: every user (0777),
// or a group that holds the user nobody (0775 of the group nogroup). The
// Append goes through: the engine removes its journal at the commit by its
// name, the table is in the database, and no journal is left beside it.
TEST(TableExportOtherUser, WhereTheFileSystemTakesNoRenameFlagAnAppendInASharedFolderGoesThrough) {
  OtherUserHost host;
  const fs::path book = host.out / "T.mdb";
  bool skipped = false;
  for (const bool groupNogroup : {false, true}) {
    SCOPED_TRACE(groupNogroup ? "0775 of the group nogroup" : "0777");
    if (groupNogroup && ::geteuid() != 0) {
      skipped = true;
      continue;
    }
    for (const char* suffix : {"", "-journal", "-wal", "-shm"}) fs::remove(book.string() + suffix);
    test::sqliteExec(book, "create table mine (x text); insert into mine values ('M');");
    if (groupNogroup) {
      ASSERT_EQ(::chown(host.out.c_str(), ::geteuid(), kNobody), 0);
    }
    fs::permissions(host.out, groupNogroup ? fs::perms(0775) : fs::perms::all, fs::perm_options::replace);
    bool appended = false;
    {
      const test::NoRenameFlag noFlag;
      host.prompter.answer(kAnswerOk, book.string()).answer(1);  // Append
      appended = ExportBrowser2Table(host.list, "L", "", {});
    }
    EXPECT_TRUE(appended) << host.prompter.boxes().back().text;
    const std::string table = exportedTable(book, "mine");
    ASSERT_FALSE(table.empty());
    EXPECT_EQ(rowsOf(book, table).size(), 2u);
    EXPECT_EQ(rowsOf(book, "mine"), std::vector<std::string>{"M"});
    EXPECT_FALSE(fs::exists(book.string() + "-journal"));
  }
  if (skipped)
    GTEST_SKIP() << "the case of a folder of the group nogroup needs the superuser to give it that group";
}

// The moment an Overwrite last looks at the database before it puts the
// new one in its place, another program moves it aside and puts another
// file at its name: the new database replaces only the file read, so the
// other file stays at the name with its bytes, and nothing is put in place.
TEST(TableExportOtherUser, AnOverwriteReplacesOnlyTheFileItRead) {
  OtherUserHost host;
  fs::permissions(host.out, fs::perms::all);
  const fs::path book = host.out / "T.mdb";
  const fs::path aside = host.out / "T.aside";
  const fs::path other = host.out / "U.mdb";
  for (const fs::path& each : {book, aside, other}) fs::remove(each);
  test::sqliteExec(book, "create table mine (x integer);");
  test::sqliteExec(other, "create table precious (x text); insert into precious values ('kept');");
  const std::string mine = fileDigest(book);
  const std::string precious = fileDigest(other);
  bool written = false;
  int swaps = 0;
  test::OwnFileHook hook([&](const std::string& path, test::Made made) {
    const fs::path at(path);
    std::error_code ec;
    if (made == test::Made::Opening && path.find(".T.mdb.exporting-") != std::string::npos) written = true;
    if (!written || made != test::Made::Looking || at.filename() != book.filename() ||
        !fs::equivalent(at.parent_path(), host.out, ec) || swaps > 0)
      return;
    ++swaps;
    fs::rename(book, aside);
    fs::rename(other, book);
  });
  host.prompter.answer(kAnswerOk, book.string()).answer(2);  // Overwrite
  EXPECT_FALSE(ExportBrowser2Table(host.list, "L", "", {}));
  EXPECT_EQ(swaps, 1) << "the export looked at the name once the table was written";
  const BoxRequest& box = host.prompter.boxes().back();
  EXPECT_EQ(box.kind, BoxKind::Error) << box.text;
  EXPECT_NE(box.text.find(book.string() + " was changed by another program while the table was written"),
            std::string::npos)
      << box.text;
  EXPECT_EQ(fileDigest(book), precious) << "the file put at the name was replaced";
  EXPECT_EQ(fileDigest(aside), mine) << "the database moved aside was changed";
  for (const auto& entry : fs::directory_iterator(host.out))
    EXPECT_EQ(entry.path().filename().string().find(".exporting-"), std::string::npos) << entry.path();
}

// The exporter has written its result beside its script in a 0777 folder,
// and ended; the user nobody then renames a file of root's over the result
// (an exporter that does so as it ends: a script around the real one). The
// export reads what is at the name, and leaves root's file as it is: only
// the result of the script it wrote (which names that script) is removed.
TEST(ExportOtherUser, AFileRenamedOverTheExportersResultIsLeft) {
  if (::geteuid() != 0) GTEST_SKIP() << kNeedsSuperuser;
  OtherUserHost host;
  if (!host.whyNoSecondUser.empty()) GTEST_SKIP() << host.whyNoSecondUser;
  fs::permissions(host.out, fs::perms::all);
  const fs::path roots = host.out / "roots.dat";
  ASSERT_TRUE(makeFile(roots, "root's own file, which no export made\n"));
  fs::permissions(roots, fs::perms(0644), fs::perm_options::replace);
  const std::string before = fileDigest(roots);
  const fs::path exporter = host.env.driveC() / "kx_soft" / "System32" / "Pellorin.exe";
  fs::remove(exporter);
  std::ofstream(exporter) << "#!/bin/sh\n\"" << KX_PELLORIN << "\" \"$1\"\nstatus=$?\n"
                          << "setpriv --reuid=" << kNobody << " --regid=" << kNobody
                          << " --clear-groups mv -f \"" << roots.string() << "\" \"$1.result\" || exit 99\n"
                          << "exit $status\n";
  fs::permissions(exporter, fs::perms::owner_all);
  const fs::path book = host.out / "W.xls";
  host.prompter.answer(kAnswerOk, book.string());
  ExportBrowser2XL(host.list, "L", host.out.string());
  EXPECT_TRUE(fs::exists(book)) << host.prompter.boxes().back().text;
  EXPECT_FALSE(fs::exists(roots)) << "the user nobody renamed root's file";
  fs::path result;
  for (const auto& entry : fs::directory_iterator(host.out))
    if (entry.path().extension() == ".pqm") result = entry.path().string() + ".result";
  ASSERT_FALSE(result.empty()) << "the export's script";
  ASSERT_TRUE(fs::exists(result)) << "root's file renamed over the exporter's result was removed";
  EXPECT_EQ(fileDigest(result), before);
}
}  // namespace
}  // namespace kx
