// Table exports at the same moment, each list window's export in a process
// of its own: every table arrives in the one database they chose, whatever
// the others do; and what is at the chosen name while a box is answered:
// only the database the question was about is replaced, and the database
// an export makes beside its name is never a file a link planted there
// points to.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QProcess>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "common/prompt.h"
#include "export_own_files.h"
#include "fake_browser.h"
#include "kx/folder_groups.h"
#include "kx/safety_stop.h"
#include "kx/sqlite_file.h"
#include "kx/temp_env.h"
#include "own_file_hook.h"
#include "platform/sql/driver_setup.h"
#include "platform/sql/odbc.h"
#include "platform/win/sound.h"
#include "tools/browser_export.h"
#include "tools/exporter_files.h"
#include "tools/sql_list_server.h"

namespace kx {
namespace {

namespace fs = std::filesystem;

constexpr int kRows = 3000;

// Lists of notices in a source database behind a data source, the template
// new export databases are copied from, and a folder for the databases.
struct TableHost {
  test::TempEnv& env = test::processTempEnv();
  fs::path source = env.root() / "at_once_source.mdb";
  fs::path out = env.root() / "at_once_out";

  explicit TableHost(int lists) {
    sql::ensureDriverRegistered();
    fs::remove(source);
    std::string sql;
    for (int i = 0; i < lists; ++i) {
      const std::string table = "list" + std::to_string(i);
      sql += "create table " + table +
             " (ntc_id integer, sat_name varchar(20));"
             "with recursive n(i) as (select 1 union all select i + 1 from n where i < " +
             std::to_string(kRows) + ") insert into " + table + " select i, 'L" + std::to_string(i) +
             " ' || i from n;";
    }
    test::sqliteExec(source, sql);
    const fs::path templ = env.driveC() / "kx_soft" / "refdata" / "ap4_v5.mdb";
    fs::create_directories(templ.parent_path());
    fs::remove(templ);
    test::sqliteExec(templ, "create table template_marker (x integer);");
    sql::registerSqliteDataSource("KX-EXPORT-AT-ONCE", source.string());
    fs::remove_all(out);
    fs::create_directories(out);
    // A folder no other user may write, whatever the umask.
    fs::permissions(out, fs::perms(0755), fs::perm_options::replace);
  }
  ~TableHost() {
    std::error_code ec;
    fs::remove_all(out, ec);
  }
};

// The tables of a database and their row counts: "<name>:<rows>".
std::vector<std::string> tablesWithRows(const fs::path& database) {
  std::vector<std::string> out;
  for (const std::string& name :
       test::sqliteRows(database, "select name from sqlite_master where type='table' order by name"))
    out.push_back(name + ":" +
                  std::to_string(test::sqliteCount(database, "select count(*) from \"" + name + "\"")));
  return out;
}

// Starts the export of the list `list<i>` named "L<i>" in a process of its
// own, answering `answer` should the database be there; it chooses the
// database, makes "asked<i>" and goes on once `start` exists; with
// `answerAt`, it answers the question about the database only once that
// file exists.
pid_t startExport(TableHost& host, const fs::path& database, std::size_t i, int answer, const fs::path& start,
                  const fs::path& answerAt = {}) {
  const std::string n = std::to_string(i);
  const std::string args[] = {"KX-EXPORT-AT-ONCE",
                              "list" + n,
                              "L" + n,
                              database.string(),
                              (host.out / ("asked" + n)).string(),
                              start.string(),
                              std::to_string(answer),
                              (host.out / ("box" + n)).string()};
  fs::remove(args[4]);
  fs::remove(args[4] + ".question");
  fs::remove(args[4] + ".wait");
  const pid_t child = fork();
  if (child == 0) {
    execl(KX_TABLE_EXPORT_CHILD, KX_TABLE_EXPORT_CHILD, args[0].c_str(), args[1].c_str(), args[2].c_str(),
          args[3].c_str(), args[4].c_str(), args[5].c_str(), args[6].c_str(), args[7].c_str(),
          answerAt.empty() ? static_cast<char*>(nullptr) : answerAt.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  return child;
}

// Waits until the export `child` has made `file`, or ended without it (it is
// not reaped here), or made `instead` (a mark it makes only past the moment
// of `file`), or the safety stop came; whether the file is there.
bool madeBy(const fs::path& file, pid_t child, const fs::path& instead = {}) {
  const auto end = std::chrono::steady_clock::now() + test::kSafetyStop;
  for (;;) {
    if (fs::exists(file)) return true;
    if (!instead.empty() && fs::exists(instead)) return fs::exists(file);
    siginfo_t ended{};
    if (waitid(P_PID, child, &ended, WEXITED | WNOHANG | WNOWAIT) == 0 && ended.si_pid == child)
      return fs::exists(file);
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

// The title and text of the last box of the export `i` started, once it ended.
std::pair<std::string, std::string> lastBoxOf(TableHost& host, std::size_t i, pid_t child) {
  int status = 0;
  waitpid(child, &status, 0);
  const std::string box = test::TempEnv::readFile(host.out / ("box" + std::to_string(i)));
  // 0: the table was written; 4: the export said why not.
  EXPECT_TRUE(WIFEXITED(status) && (WEXITSTATUS(status) == 0 || WEXITSTATUS(status) == 4))
      << "export " << i << ": " << status << " " << box;
  const auto line = box.find('\n');
  return {box.substr(0, line), line == std::string::npos ? std::string() : box.substr(line + 1)};
}

// One export per answer (to the question, should the database be there),
// each of the list `list<i>` named "L<i>", in a process of its own, all
// choosing the database before any writes; `askedFirst`: each asked about
// the database, there, before any answers. The title and text of each
// export's last box.
std::vector<std::pair<std::string, std::string>> exportAtOnce(TableHost& host, const fs::path& database,
                                                              const std::vector<int>& answers,
                                                              bool askedFirst = false) {
  const fs::path start = host.out / "start";
  const fs::path answer = askedFirst ? host.out / "answer" : fs::path();
  fs::remove(start);
  if (askedFirst) fs::remove(answer);
  std::vector<pid_t> children;
  for (std::size_t i = 0; i < answers.size(); ++i)
    children.push_back(startExport(host, database, i, answers[i], start, answer));
  for (std::size_t i = 0; i < answers.size(); ++i)
    EXPECT_TRUE(madeBy(host.out / ("asked" + std::to_string(i)), children[i]))
        << "export " << i << " ended before it chose the database, or "
        << test::safetyStopped("it did not choose it");
  std::ofstream(start) << "go";
  for (std::size_t i = 0; askedFirst && i < answers.size(); ++i)
    EXPECT_TRUE(madeBy(host.out / ("asked" + std::to_string(i) + ".question"), children[i]))
        << "export " << i << " ended before it was asked about the database, or "
        << test::safetyStopped("it was not asked");
  if (askedFirst) std::ofstream(answer) << "go";
  std::vector<std::pair<std::string, std::string>> boxes;
  for (std::size_t i = 0; i < children.size(); ++i) boxes.push_back(lastBoxOf(host, i, children[i]));
  return boxes;
}

// The table an export's box names.
std::string namedTable(const std::string& text) {
  const std::string before = "database table '";
  const auto open = text.find(before);
  const auto close = text.rfind("' in the database file");
  return open == std::string::npos || close == std::string::npos
             ? std::string()
             : text.substr(open + before.size(), close - open - before.size());
}

// Two, then four list windows export at the same moment into one database
// whose name is free at their file dialogs: the database holds every list's
// table, each whole, beside the template's.
TEST(TableExportAtOnce, ListsExportedAtOnceIntoOneNewDatabaseAllArrive) {
  TableHost host(4);
  for (const int lists : {2, 4}) {
    SCOPED_TRACE(lists);
    const fs::path database = host.out / ("together" + std::to_string(lists) + ".mdb");
    // Append, should one of them find the database there already.
    const auto boxes = exportAtOnce(host, database, std::vector<int>(static_cast<std::size_t>(lists), 1));
    std::vector<std::string> expected = {"template_marker:0"};
    for (const auto& [title, text] : boxes) {
      EXPECT_EQ(title, "Query List Export Successful") << text;
      const std::string table = namedTable(text);
      ASSERT_FALSE(table.empty()) << text;
      expected.push_back(table + ":" + std::to_string(kRows));
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(tablesWithRows(database), expected);
  }
}

// An Append and an Overwrite at the same moment into one database, asked
// about it both: the Append's table arrives; the Overwrite replaces the
// database it was asked about, adds to it when the Append wrote into it
// once it was answered, or, when that happened while it was asked, says so
// and writes nothing. No box says a table arrived that is not there.
TEST(TableExportAtOnce, AnAppendAndAnOverwriteAtOnceLoseNoTable) {
  TableHost host(2);
  for (const auto& answers : {std::vector<int>{1, 2}, std::vector<int>{2, 1}}) {
    SCOPED_TRACE(answers[0]);
    const fs::path database = host.out / "shared.mdb";
    fs::remove(database);
    test::sqliteExec(database, "create table mine (x integer);");
    const auto boxes = exportAtOnce(host, database, answers, /*askedFirst=*/true);
    const auto tables = tablesWithRows(database);
    for (std::size_t i = 0; i < boxes.size(); ++i) {
      const auto& [title, text] = boxes[i];
      if (answers[i] == 2 && title != "Query List Export Successful") {
        EXPECT_NE(text.find("was changed, replaced or removed while the question"), std::string::npos)
            << text;
        continue;
      }
      EXPECT_EQ(title, "Query List Export Successful") << text;
      const std::string table = namedTable(text);
      EXPECT_NE(std::find(tables.begin(), tables.end(), table + ":" + std::to_string(kRows)), tables.end())
          << table << " in " << ::testing::PrintToString(tables);
    }
  }
}

// Pairs of an Append and an Overwrite at once into one database, in a folder
// of the user's own, in one every user may write, and in one 0775 of the
// user's private group (their primary group, bearing their name) whose database,
// and so its lock, is 0664 as the umask 002 makes it, after a first pair
// there: what a pair leaves (its lock file) stops no later pair. In each
// folder no export is refused for the database being replaced while it
// waited for the other (the Overwrite tells its Append so, under the lock),
// an export is refused only as the existing pairs allow (the other wrote
// into the database, or put another in its place, while it was asked:
// which of the two, the order the machine runs them in decides), so the
// export of each pair that comes first goes through, as in a folder of
// one's own, and no lock is left.
TEST(TableExportAtOnce, WhatAPairLeavesInASharedFolderRefusesNoLaterPair) {
  TableHost host(2);
  constexpr int kPairs = 24;
  struct Case {
    std::string name;
    fs::perms mode;
    std::optional<gid_t> group;  // the folder's group, when it is set
  };
  const Case cases[] = {
      {"a folder of one's own", fs::perms(0700), std::nullopt},
      {"a folder every user writes", fs::perms(0777), std::nullopt},
      {"0775 of the user's private group", fs::perms(0775), test::privateGroupOf(::geteuid())},
  };
  std::string skipped;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.mode == fs::perms(0775) &&
        (!c.group || ::chown(host.out.c_str(), static_cast<uid_t>(-1), *c.group) != 0)) {
      skipped += "no folder of " + c.name + " could be made; ";
      continue;
    }
    fs::permissions(host.out, c.mode, fs::perm_options::replace);
    const fs::path database = host.out / "pairs.mdb";
    const fs::path lock = host.out / ".pairs.mdb.lock";
    for (int pair = 0; pair <= kPairs; ++pair) {
      SCOPED_TRACE(pair);
      fs::remove(database);
      test::sqliteExec(database, "create table mine (x integer);");
      if (c.group) fs::permissions(database, fs::perms(0664), fs::perm_options::replace);
      const std::vector<int> answers = pair % 2 ? std::vector<int>{1, 2} : std::vector<int>{2, 1};
      const auto boxes = exportAtOnce(host, database, answers, /*askedFirst=*/true);
      int refused = 0;
      for (std::size_t i = 0; i < boxes.size(); ++i) {
        const auto& [title, text] = boxes[i];
        if (title == "Query List Export Successful") continue;
        ++refused;
        EXPECT_NE(text.find("was changed, replaced or removed while the question"), std::string::npos)
            << text;
        EXPECT_EQ(text.find("while the export waited for another export"), std::string::npos) << text;
      }
      // Whichever comes first finds the database as it was asked about it.
      EXPECT_LE(refused, 1) << "both exports of the pair were refused";
      EXPECT_FALSE(fs::exists(fs::symlink_status(lock))) << "the pair left its lock";
    }
  }
  if (!skipped.empty()) GTEST_SKIP() << skipped;
}

// Answers boxes as the scripted prompter does; as each box of the kind given
// is answered, runs the action first.
class WhileBoxIsAnswered final : public PromptService {
 public:
  WhileBoxIsAnswered(PromptService& answering, BoxKind kind, std::function<void()> action)
      : m_answering(answering), m_kind(kind), m_action(std::move(action)) {
    m_previous = setPrompts(this);
  }
  ~WhileBoxIsAnswered() override { setPrompts(m_previous); }
  BoxAnswer ask(const BoxRequest& request) override {
    if (request.kind == m_kind) m_action();
    return m_answering.ask(request);
  }

 private:
  PromptService& m_answering;
  BoxKind m_kind;
  std::function<void()> m_action;
  PromptService* m_previous = nullptr;
};

// A list window in this process on the first list, without a shell.
struct LocalList final : ListWindowRole {
  sql::Connection connection;
  std::unique_ptr<SqlListServer> server;
  test::FakeBrowser browser;
  ScriptedPrompter prompter;
  win::RecordingSound sound;
  LocalList() {
    EXPECT_TRUE(connection.connect("KX-EXPORT-AT-ONCE", "Admin", "")) << connection.status().describe();
    server = std::make_unique<SqlListServer>(connection, "select * from list0");
    for (const char* name : {"ntc_id", "sat_name"}) browser.addColumn(name, {FieldValue::text("")});
  }
  ~LocalList() override {
    server.reset();
    connection.disconnect();
  }
  DataServer* Server() override { return server.get(); }
  DataBrowser* Browser() override { return &browser; }
  Owner* owner() override { return nullptr; }
  std::string Caption() const override { return "list"; }
};

// What another program does to the database while the question about it
// is on screen: a database it writes into is not overwritten, one it puts
// in its place is neither overwritten nor appended to (the export says so
// and writes nothing); one it only wrote into is appended to, keeping what
// it wrote.
TEST(TableExportAtOnce, OnlyTheDatabaseTheQuestionWasAboutIsWritten) {
  TableHost host(1);
  LocalList list;
  struct Case {
    int answer;
    bool replaced;  // put in its place, or written into
    bool written;
  };
  for (const Case& c :
       {Case{2, false, false}, Case{2, true, false}, Case{1, true, false}, Case{1, false, true}}) {
    SCOPED_TRACE(std::to_string(c.answer) + (c.replaced ? " replaced" : " written into"));
    const fs::path database = host.out / "asked.mdb";
    fs::remove(database);
    test::sqliteExec(database, "create table mine (x integer);");
    WhileBoxIsAnswered meanwhile(list.prompter, BoxKind::Option, [&] {
      const fs::path other = host.out / "other.mdb";
      fs::remove(other);
      test::sqliteExec(c.replaced ? other : database,
                       std::string(c.replaced ? "create table mine (x integer);" : "") +
                           "create table theirs (y integer); insert into theirs values (1);");
      if (c.replaced) fs::rename(other, database);
    });
    list.prompter.answer(kAnswerOk, database.string()).answer(c.answer);
    EXPECT_EQ(ExportBrowser2Table(list, "L", "", {}), c.written);
    const BoxRequest& box = list.prompter.boxes().back();
    auto tables = tablesWithRows(database);
    if (c.written) {
      EXPECT_EQ(box.title, "Query List Export Successful") << box.text;
      ASSERT_EQ(tables.size(), 3u);
      EXPECT_EQ(tables[0].substr(tables[0].rfind(':')), ":" + std::to_string(kRows));
      tables.erase(tables.begin());
    } else {
      EXPECT_EQ(box.kind, BoxKind::Warning) << box.text;
      EXPECT_NE(box.text.find("was changed, replaced or removed while the question"), std::string::npos)
          << box.text;
    }
    EXPECT_EQ(tables, (std::vector<std::string>{"mine:0", "theirs:1"}));
  }
}

// An Overwrite of a database whose question came before an Append of
// another export, in a process of its own, changed it: the Append ends
// before the Overwrite takes the lock, or, its table written, is about to
// let go of its lock as the Overwrite's question is asked. Either way the
// Append's table stays beside the Overwrite's, and the Overwrite's box says
// that it added its table, and why, rather than overwrote the database.
TEST(TableExportAtOnce, AnOverwriteKeepsTheTableOfAnAppendItsQuestionCameBefore) {
  TableHost host(2);
  LocalList list;  // the list "list0", exported here as "L"
  const fs::path database = host.out / "asked.mdb";
  const fs::path start = host.out / "start";
  std::ofstream(start) << "go";
  struct Case {
    const char* when;
    int answerHere;     // the export in this process; the other answers the other
    test::Made moment;  // of this export's lock, at which the other export runs
    std::string note;   // the Overwrite's box, after its success
  };
  const Case cases[] = {
      {"the Append ends between the question and the lock", 2, test::Made::Opening,
       "The database was written by another export or program after Overwrite was chosen, so the table was "
       "added to it: it was not overwritten."},
      {"the Append holds its lock after its write as the question is asked", 1, test::Made::Unlinking,
       "Another export was writing the database when the question about it was asked, so the table was "
       "added to it: it was not overwritten."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.when);
    fs::remove(database);
    test::sqliteExec(database, "create table mine (x integer);");
    std::optional<pid_t> other;
    std::pair<std::string, std::string> theirs;  // the other export's last box
    bool otherAsked = true;                      // the Overwrite asked its question before this lock
    // At the moment given of this export's lock, once its question is asked.
    bool asked = false;
    WhileBoxIsAnswered answering(list.prompter, BoxKind::Option, [&] { asked = true; });
    test::OwnFileHook hook([&](const std::string& path, test::Made made) {
      if (!asked || made != c.moment || fs::path(path).filename() != ".asked.mdb.lock" || other) return;
      other = startExport(host, database, 1, 3 - c.answerHere, start);
      if (c.answerHere == 2) {
        theirs = lastBoxOf(host, 1, *other);  // the Append ends before this export's lock
        return;
      }
      // Until the Overwrite has looked at the database and asks its question.
      // Asked instead whether to wait for this export, it went past the
      // question without asking it.
      otherAsked = madeBy(host.out / "asked1.question", *other, host.out / "asked1.wait");
    });
    list.prompter.answer(kAnswerOk, database.string()).answer(c.answerHere);
    const bool written = ExportBrowser2Table(list, "L", "", {});
    ASSERT_TRUE(other.has_value()) << "the other export was not started";
    if (c.answerHere == 1) theirs = lastBoxOf(host, 1, *other);
    ASSERT_TRUE(otherAsked) << "the Overwrite ended before it asked its question, or "
                            << test::safetyStopped("it did not ask it");
    const BoxRequest& here = list.prompter.boxes().back();
    EXPECT_TRUE(written) << here.text;
    EXPECT_EQ(here.title, "Query List Export Successful") << here.text;
    EXPECT_EQ(theirs.first, "Query List Export Successful") << theirs.second;
    const std::string& overwritten = c.answerHere == 2 ? here.text : theirs.second;
    EXPECT_NE(overwritten.find("\n\n" + c.note), std::string::npos) << overwritten;
    std::vector<std::string> expected = {"mine:0", namedTable(here.text) + ":" + std::to_string(kRows),
                                         namedTable(theirs.second) + ":" + std::to_string(kRows)};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(tablesWithRows(database), expected);
  }
}

// A link planted at the name of the database an export makes beside the
// chosen one (for this process's id), as the file dialog is answered, is
// not written through: the file it points to keeps its bytes.
TEST(TableExportAtOnce, TheDatabaseMadeBesideItsNameIsNeverWrittenThroughALink) {
  TableHost host(1);
  LocalList list;
  const fs::path victim = host.env.root() / "victim.txt";
  for (const bool existing : {false, true}) {
    SCOPED_TRACE(existing);
    std::ofstream(victim, std::ios::trunc) << "kept";
    const fs::path database = host.out / "made.mdb";
    fs::remove(database);
    if (existing) test::sqliteExec(database, "create table mine (x integer);");
    const fs::path beside = host.out / (".made.mdb.exporting-" + std::to_string(::getpid()));
    WhileBoxIsAnswered planting(list.prompter, existing ? BoxKind::Option : BoxKind::SaveFile,
                                [&] { fs::create_symlink(victim, beside); });
    list.prompter.answer(kAnswerOk, database.string());
    if (existing) list.prompter.answer(2);
    EXPECT_TRUE(ExportBrowser2Table(list, "L", "", {})) << list.prompter.boxes().back().text;
    EXPECT_EQ(test::TempEnv::readFile(victim), "kept");
    const auto tables = tablesWithRows(database);
    ASSERT_EQ(tables.size(), 2u);
    EXPECT_EQ(tables[0].substr(tables[0].rfind(':')), ":" + std::to_string(kRows));
    EXPECT_EQ(tables[1], "template_marker:0");
    EXPECT_FALSE(fs::exists(fs::symlink_status(beside)));
  }
}

// A table export that waits for another program's export of the same
// database (which holds its lock) keeps the windows answering: the list
// window's timer runs all through the wait, and the table arrives once the
// other export is done. The other export lets go only once the list
// window's timer has run 40 times since the export began to wait.
TEST(TableExportAtOnce, TheWindowsAnswerWhileTheExportWaitsForTheDatabase) {
  // The program's application object, as the list windows have it.
  static int argc = 1;
  static char name[] = "dunmire_export_test";
  static char* argv[] = {name, nullptr};
  if (!QCoreApplication::instance()) new QApplication(argc, argv);
  TableHost host(1);
  LocalList list;
  const fs::path database = host.out / "held.mdb";
  test::sqliteExec(database, "create table mine (x integer);");
  const fs::path lockFile = host.out / ".held.mdb.lock";
  const fs::path letGo = host.out / "let-go";
  fs::remove(letGo);
  // The other export: a process that holds the lock until it is let go (or
  // the safety stop).
  constexpr int kLooks = static_cast<int>(std::chrono::seconds(test::kSafetyStop).count() * 20);
  QProcess holder;
  holder.setProcessEnvironment([&] {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("KX_LET_GO", QString::fromStdString(letGo.string()));
    return environment;
  }());
  holder.start("flock", {"-x", QString::fromStdString(lockFile.string()), "sh", "-c",
                         "i=0; while [ ! -e \"$KX_LET_GO\" ] && [ $i -lt " + QString::number(kLooks) +
                             " ]; do sleep 0.05; i=$((i+1)); done"});
  ASSERT_TRUE(holder.waitForStarted()) << holder.errorString().toStdString();
  const auto heldByHolder = [&] {
    const int fd = ::open(lockFile.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return held;
  };
  const auto end = std::chrono::steady_clock::now() + test::kSafetyStop;
  while (!heldByHolder() && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_TRUE(heldByHolder()) << test::safetyStopped("the other export did not take its lock");
  struct stat held {};
  ASSERT_EQ(::stat(lockFile.c_str(), &held), 0);
  // The export waits on the lock once it holds a descriptor of its own of it.
  const auto exportWaits = [&] {
    std::error_code ec;
    for (fs::directory_iterator it("/proc/self/fd", ec), last; !ec && it != last; it.increment(ec)) {
      struct stat info {};
      if (::stat(it->path().c_str(), &info) == 0 && info.st_dev == held.st_dev && info.st_ino == held.st_ino)
        return true;
    }
    return false;
  };

  int ticksInTheWait = -1;
  QTimer timer;
  QObject::connect(&timer, &QTimer::timeout, [&] {
    if (ticksInTheWait < 0 && !exportWaits()) return;
    if (++ticksInTheWait == 40) std::ofstream(letGo) << "go";
  });
  timer.start(10);
  // Append; and Wait, should the wait last until the export asks whether to
  // wait on (the list window's timer runs slowly on a busy machine).
  list.prompter.answer(kAnswerOk, database.string()).answer(1).answer(1);
  EXPECT_TRUE(ExportBrowser2Table(list, "L", "", {})) << list.prompter.boxes().back().text;
  timer.stop();
  const bool letGoByTheTest = fs::exists(letGo);
  std::ofstream(letGo) << "go";
  holder.waitForFinished(test::kSafetyStopMs);
  EXPECT_GE(ticksInTheWait, 0)
      << "the list window's timer never ran while the export waited, or it did not wait";
  EXPECT_TRUE(letGoByTheTest) << "the export ended before the other let go, or the list window's timer ran "
                              << ticksInTheWait << " times in the wait: "
                              << test::safetyStopped("it did not run 40 times while the export waited");
  const auto tables = tablesWithRows(database);
  ASSERT_EQ(tables.size(), 2u);
  EXPECT_EQ(tables[1], "mine:0");
}

// An Append that waits on a lock which its holder lets go and removes, and
// that looks at the name again only once another export took the lock
// anew, put a database in place of the one asked about (Overwrite) and let
// go: the Append adds its table to the database put in place, as the other
// export told in its lock.
TEST(TableExportAtOnce, AnAppendThatWaitedOnALockLetGoFollowsTheReplacementToldAfter) {
  // The program's application object, as the list windows have it.
  static int argc = 1;
  static char name[] = "dunmire_export_test";
  static char* argv[] = {name, nullptr};
  if (!QCoreApplication::instance()) new QApplication(argc, argv);
  TableHost host(1);
  LocalList list;
  const fs::path database = host.out / "shared.mdb";
  test::sqliteExec(database, "create table mine (x integer);");
  fs::permissions(database, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                fs::perms::others_read);
  const fs::path lockFile = host.out / ".shared.mdb.lock";
  // The lock of an export that reads the database, held.
  int holder = ::open(lockFile.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  ASSERT_GE(holder, 0) << std::strerror(errno);
  ASSERT_EQ(::flock(holder, LOCK_EX), 0) << std::strerror(errno);
  struct stat held {};
  ASSERT_EQ(::fstat(holder, &held), 0);
  // The Append waits on that lock once it holds a descriptor of its own of it.
  const auto appendWaits = [&] {
    int opened = 0;
    std::error_code ec;
    for (fs::directory_iterator it("/proc/self/fd", ec), end; !ec && it != end; it.increment(ec)) {
      struct stat info {};
      if (::stat(it->path().c_str(), &info) == 0 && info.st_dev == held.st_dev && info.st_ino == held.st_ino)
        ++opened;
    }
    return opened >= 2;
  };
  bool replaced = false;
  QTimer timer;
  QObject::connect(&timer, &QTimer::timeout, [&] {
    if (replaced || !appendWaits()) return;
    ::unlink(lockFile.c_str());
    ::close(holder);
    holder = -1;
    // Before the Append tries its lock again: the other export.
    const std::string asked = fileOfIdentity(workbookIdentity(database));
    DatabaseLock other(database, [](const std::string&) { return false; });
    ASSERT_TRUE(other.held()) << other.error();
    const fs::path made = host.out / "made.mdb";
    test::sqliteExec(made, "create table theirs (x integer);");
    fs::rename(made, database);
    other.tellReplaced(asked, fileOfIdentity(workbookIdentity(database)));
    replaced = true;
  });
  timer.start(5);
  list.prompter.answer(kAnswerOk, database.string()).answer(1);  // Append
  EXPECT_TRUE(ExportBrowser2Table(list, "L", "", {})) << list.prompter.boxes().back().text;
  timer.stop();
  if (holder >= 0) ::close(holder);
  EXPECT_TRUE(replaced) << "the Append did not wait on the held lock";
  const auto tables = tablesWithRows(database);
  ASSERT_EQ(tables.size(), 2u) << ::testing::PrintToString(tables);
  EXPECT_EQ(tables[0].substr(tables[0].rfind(':')), ":" + std::to_string(kRows));
  EXPECT_EQ(tables[1], "theirs:0");
}

}  // namespace
}  // namespace kx
