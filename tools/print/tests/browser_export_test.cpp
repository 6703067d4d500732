#include "tools/browser_export.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QKeyEvent>
#include <QRegularExpression>
#include <QTimer>
#include <QWidget>
#include <cerrno>
#include <chrono>
#include <clocale>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/better_controls.h"
#include "common/option_box.h"
#include "common/prompt.h"
#include "common/qt_prompter.h"
#include "common/wait_window.h"
#include "fake_browser.h"
#include "kx/comma_locale.h"
#include "kx/file_digests.h"
#include "kx/folder_groups.h"
#include "kx/plain_folder.h"
#include "kx/save_dialog.h"
#include "kx/small_disk.h"
#include "kx/sqlite_file.h"
#include "kx/temp_env.h"
#include "on_each_box.h"
#include "own_file_hook.h"
#include "platform/files/held_entry.h"
#include "platform/sql/driver_setup.h"
#include "platform/sql/odbc.h"
#include "platform/win/sound.h"
#include "tools/sql_list_server.h"

namespace kx {
namespace {

namespace fs = std::filesystem;

QApplication& app() {
  static int argc = 1;
  static char name[] = "dunmire_export_test";
  static char* argv[] = {name, nullptr};
  static auto* a = new QApplication(argc, argv);
  return *a;
}

FieldValue T(const char* s) { return FieldValue::text(s); }

test::FakeBrowser browserOf(std::initializer_list<const char*> names) {
  test::FakeBrowser b;
  for (const char* n : names) b.addColumn(n, {T("")});
  return b;
}

TEST(AdjustSQL2Browser, SelectListFollowsTheBrowser) {
  auto admSat = browserOf({"adm", "sat_name"});
  auto dummy = browserOf({"DUMMY", "ntc_id", "adm"});
  auto nameNtc = browserOf({"name", "ntc_id"});
  auto label = browserOf({"LABEL"});
  struct Case {
    std::string query;
    test::FakeBrowser* browser;
    FieldList extra;
    std::string expected;
  };
  const Case cases[] = {
      {"select ntc_id, sat_name, adm from notice where adm = 'f'",
       &admSat,
       {},
       "select adm,sat_name from notice where adm = 'f'"},
      {"select * from notice", &dummy, {}, "select NTC_ID,ADM from notice"},
      {"select * from notice", &dummy, {"ntc_type"}, "select NTC_TYPE,NTC_ID,ADM from notice"},
      {"select n.* from notice n", &dummy, {}, "select n.* from notice n"},
      {"select d_from, adm from notice where adm in (select adm from x)",
       &dummy,
       {},
       "select adm from notice where adm in (select adm from x)"},
      {"  select adm,  sat_name from notice  ", &admSat, {}, "select adm,sat_name from notice"},
      {"select top 5 ntc_id, sat_name, name from s", &nameNtc, {}, "select top 5 name,ntc_id from s"},
      {"select distinctrow s.[ntc_id], s.sat_name, s.name from s",
       &nameNtc,
       {},
       "select distinctrow s.name,s.[ntc_id] from s"},
      {"select iif(a, sat_name, name) as label, name from s",
       &label,
       {},
       "select iif(a, sat_name, name) as label from s"},
      {"select sat_name, name as [label] from s", &label, {}, "select name as [label] from s"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(AdjustSQL2Browser(c.query, *c.browser, c.extra), c.expected) << c.query;
}

TEST(LowerOutsideQuotes, TextsAndBracketedNamesKeepTheirCase) {
  const std::pair<std::string, std::string> cases[] = {
      {"SELECT * FROM Notice WHERE Sat_Name = 'SAT-1'", "select * from notice where sat_name = 'SAT-1'"},
      {"SELECT 'It''s A' AS X, \"Dbl Q\" FROM T", "select 'It''s A' as x, \"Dbl Q\" from t"},
      {"SELECT [Mixed Name], [It's] FROM T WHERE A = 'B'",
       "select [Mixed Name], [It's] from t where a = 'B'"},
      {"SELECT A FROM T WHERE (B IN (SELECT C FROM 'Odd''s'))",
       "select a from t where (b in (select c from 'Odd''s'))"},
      {"SELECT 'UNCLOSED FROM", "select 'UNCLOSED FROM"},
  };
  for (const auto& [query, expected] : cases) EXPECT_EQ(lowerOutsideQuotes(query), expected) << query;
}

TEST(ExportNames, TableNameAndTypeSuffixes) {
  EXPECT_EQ(exportTableName("Sat. list", QDateTime(QDate(2012, 10, 11), QTime(14, 5, 9))),
            "Satlist_20121011_140509");
  EXPECT_EQ(exporterTypeSuffix(4, 10), "/4/0");
  EXPECT_EQ(exporterTypeSuffix(5, 5), "/4/0");
  EXPECT_EQ(exporterTypeSuffix(8, 15), "/7/0");
  EXPECT_EQ(exporterTypeSuffix(6, 15), "/7/0");
  EXPECT_EQ(exporterTypeSuffix(12, 20), "/10/20");
  EXPECT_EQ(exporterTypeSuffix(93, 19), "/10/19");
}

struct Shell final : QWidget, Owner, SpaceShellRole, DebugOnRole, SetPointerRole {
  bool debug = false;
  std::string status;
  std::vector<std::optional<int>> pointers;
  void setStatusBarText(const std::string& text) override { status = text; }
  bool DebugOn() const override { return debug; }
  void SetPointer(std::optional<int> pointer) override { pointers.push_back(pointer); }
};

// A window between the list window and the shell.
struct SubWindow final : QWidget, Owner, OwnedRole {
  Owner* ownerWindow = nullptr;
  Owner* owner() const override { return ownerWindow; }
};

struct ListWindow final : ListWindowRole {
  Owner* shell = nullptr;
  DataServer* server = nullptr;
  DataBrowser* browser = nullptr;
  DataServer* Server() override { return server; }
  DataBrowser* Browser() override { return browser; }
  Owner* owner() override { return shell; }
  std::string Caption() const override { return "Sat. list"; }
};

void exec(const fs::path& file, const char* sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
  char* error = nullptr;
  ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
  sqlite3_close(db);
}

std::vector<std::string> tables(const fs::path& file) {
  std::vector<std::string> out;
  sqlite3* db = nullptr;
  sqlite3_open(file.c_str(), &db);
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db, "select name from sqlite_master where type='table' order by name", -1, &st, nullptr);
  while (sqlite3_step(st) == SQLITE_ROW)
    out.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
  sqlite3_finalize(st);
  sqlite3_close(db);
  return out;
}

int rowCount(const fs::path& file, const std::string& table) {
  sqlite3* db = nullptr;
  sqlite3_open(file.c_str(), &db);
  sqlite3_stmt* st = nullptr;
  int n = -1;
  if (sqlite3_prepare_v2(db, ("select count(*) from " + table).c_str(), -1, &st, nullptr) == SQLITE_OK &&
      sqlite3_step(st) == SQLITE_ROW)
    n = sqlite3_column_int(st, 0);
  sqlite3_finalize(st);
  sqlite3_close(db);
  return n;
}

// The exported table's column names and rows, as a reader of the file sees them.
std::vector<std::string> exportedTable(const fs::path& file, const std::string& table) {
  std::string literal;
  for (const char c : table) literal += c == '\'' ? std::string("''") : std::string(1, c);
  std::string names;
  for (const std::string& name :
       test::sqliteRows(file, "select name from pragma_table_info('" + literal + "') order by cid"))
    names += (names.empty() ? "" : "|") + name;
  std::vector<std::string> rows = {names};
  for (const std::string& row : test::sqliteRows(file, "select * from [" + table + "] order by 1"))
    rows.push_back(row);
  return rows;
}

// The table written by the last successful export, named in its box.
std::string exportedTableName(const ScriptedPrompter& prompter) {
  const std::string text = prompter.boxes().back().text;
  const std::string before = "database table '";
  const auto open = text.find(before);
  const auto close = text.rfind("' in the database file");
  return open == std::string::npos || close == std::string::npos
             ? std::string()
             : text.substr(open + before.size(), close - open - before.size());
}

// A notice list on a SQLite database through the ODBC driver, a template
// database, and a shell with the list window.
struct ExportHost {
  struct AppFirst {
    AppFirst() { app(); }
  } appFirst;
  static test::TempEnv& sharedEnv() { return test::processTempEnv(); }
  test::TempEnv& env = sharedEnv();
  ScriptedPrompter prompter;
  win::RecordingSound sound;
  Shell shell;
  sql::Connection connection;
  std::unique_ptr<SqlListServer> server;
  test::FakeBrowser browser = browserOf({"DUMMY", "ntc_id", "sat_name"});
  ListWindow list;
  fs::path out = env.root() / "out";

  ExportHost() {
    sql::ensureDriverRegistered();
    const fs::path source = env.root() / "source.mdb";
    fs::remove(source);
    exec(source,
         "create table notice (ntc_id integer, sat_name varchar(20), adm varchar(3), freq double);"
         "insert into notice values (1, 'ALPHA', 'F', 11.7); insert into notice values (2, 'BETA', 'G', "
         "12.5);");
    fs::create_directories(env.driveC() / "kx_soft" / "refdata");
    fs::remove(env.driveC() / "kx_soft" / "refdata" / "ap4_v5.mdb");
    exec(env.driveC() / "kx_soft" / "refdata" / "ap4_v5.mdb", "create table template_marker (x integer);");
    sql::registerSqliteDataSource("KX-EXPORT", source.string());
    EXPECT_TRUE(connection.connect("KX-EXPORT", "Admin", "")) << connection.status().describe();
    server = std::make_unique<SqlListServer>(connection, "select * from notice");
    EXPECT_TRUE(server->ok()) << server->errorText();
    fs::remove_all(out);
    fs::create_directories(out);
    // A folder no other user may write, whatever the umask: a test of a
    // shared folder makes it so itself.
    fs::permissions(out, fs::perms(0755), fs::perm_options::replace);
    list.shell = &shell;
    list.server = server.get();
    list.browser = &browser;
  }
  ~ExportHost() { connection.disconnect(); }
};

TEST(ExportBrowser2Table, NoQueryNoExport) {
  ExportHost host;
  ListWindow empty;
  EXPECT_FALSE(ExportBrowser2Table(empty, "Sat. list", "", {}));
  ASSERT_EQ(host.prompter.boxes().size(), 1u);
  EXPECT_EQ(host.prompter.boxes()[0].title, "No Export Available");
  EXPECT_EQ(host.prompter.boxes()[0].text, "Export for the Sat. list list hasn't been implemented yet.");
}

TEST(ExportBrowser2Table, NewDatabaseGetsTheTable) {
  ExportHost host;
  host.shell.debug = true;
  const test::PlainFolder folder;  // a dot in the path would keep ".mdb" from being added
  const fs::path typed = folder.path() / "result";
  host.prompter.answer(kAnswerOk, typed.string());
  ASSERT_TRUE(ExportBrowser2Table(host.list, "Sat. list", host.out.string(), {}));
  const auto& boxes = host.prompter.boxes();
  ASSERT_EQ(boxes.size(), 3u);
  EXPECT_EQ(boxes[0].kind, BoxKind::SaveFile);
  EXPECT_EQ(boxes[0].title, "Export Sat. list List to MS-Access database table");
  EXPECT_EQ(boxes[0].options, std::vector<std::string>{"*.mdb"});
  const std::string file = typed.string() + ".mdb";
  EXPECT_NE(boxes[1].title.find("Export Test: Satlist_"), std::string::npos);
  const QRegularExpression statement(
      "^Exporting to file: " + QRegularExpression::escape(QString::fromStdString(file)) +
      "\n\nselect NTC_ID,SAT_NAME into (Satlist_\\d{8}_\\d{6}) in '" +
      QRegularExpression::escape(
          QString::fromStdString((folder.path() / ".result.mdb.exporting-").string())) +
      "\\d+/result\\.mdb' from notice$");
  const auto match = statement.match(QString::fromStdString(boxes[1].text));
  ASSERT_TRUE(match.hasMatch()) << boxes[1].text;
  const std::string table = match.captured(1).toStdString();
  EXPECT_EQ(boxes[2].title, "Query List Export Successful");
  EXPECT_EQ(boxes[2].text, "The results of this data list have been exported to the database table '" +
                               table + "' in the database file " + file);
  EXPECT_EQ(tables(file), (std::vector<std::string>{table, "template_marker"}));
  EXPECT_EQ(rowCount(file, table), 2);
}

TEST(ExportBrowser2Table, QuoteInThePathStaysInsideTheText) {
  ExportHost host;
  fs::create_directories(host.out / "o'brien");
  const fs::path file = host.out / "o'brien" / "list.mdb";
  host.prompter.answer(kAnswerOk, file.string());
  ASSERT_TRUE(ExportBrowser2Table(host.list, "L", "", {})) << host.prompter.boxes().back().text;
  const auto names = tables(file);
  ASSERT_EQ(names.size(), 2u);
  EXPECT_EQ(rowCount(file, names[0]), 2);
}

TEST(ExportBrowser2Table, ExistingFileAppendOverwriteAndCancel) {
  ExportHost host;
  const fs::path file = host.out / "book.mdb";
  exec(file, "create table mine (x integer);");
  // Cancel in the question shows the dialog again; Append keeps the file.
  host.prompter.answer(kAnswerOk, file.string()).answer(3).answer(kAnswerOk, file.string()).answer(1);
  ASSERT_TRUE(ExportBrowser2Table(host.list, "L", host.out.string(), {}));
  const auto& boxes = host.prompter.boxes();
  ASSERT_GE(boxes.size(), 4u);
  EXPECT_EQ(boxes[1].kind, BoxKind::Option);
  EXPECT_EQ(boxes[1].title, "L Export");
  EXPECT_EQ(boxes[1].text,
            "The database " + file.string() +
                " already exists.  Do you wish to insert the new data to this file or overwrite the "
                "existing database?");
  EXPECT_EQ(boxes[1].options, (std::vector<std::string>{"Append", "Overwrite"}));
  EXPECT_EQ(boxes[2].kind, BoxKind::SaveFile);
  auto names = tables(file);
  EXPECT_EQ(names.size(), 2u);
  EXPECT_EQ(names[1], "mine");

  host.prompter.answer(kAnswerOk, file.string()).answer(2);
  ASSERT_TRUE(ExportBrowser2Table(host.list, "L", host.out.string(), {}));
  names = tables(file);
  ASSERT_EQ(names.size(), 2u) << "overwrite starts again from the template";
  EXPECT_EQ(names[1], "template_marker");

  host.prompter.answer(kAnswerCancel);
  EXPECT_FALSE(ExportBrowser2Table(host.list, "L", host.out.string(), {}));
}

TEST(ExportBrowser2Table, WaitWindowGoesOnTheShellTwoLevelsUp) {
  ExportHost host;
  SubWindow sub;
  sub.ownerWindow = &host.shell;
  host.list.shell = &sub;
  host.prompter.answer(kAnswerOk, (host.out / "a.mdb").string());
  ASSERT_TRUE(ExportBrowser2Table(host.list, "L", "", {}));
  ASSERT_EQ(host.shell.pointers.size(), 2u) << "the wait window took and gave back the shell's pointer";
  EXPECT_EQ(host.shell.pointers[0], std::optional<int>(kPointerHourglass));

  SubWindow lone;
  host.list.shell = &lone;
  host.shell.pointers.clear();
  host.prompter.answer(kAnswerOk, (host.out / "b.mdb").string());
  EXPECT_TRUE(ExportBrowser2Table(host.list, "L", "", {}))
      << "no shell: no wait window, the export still runs";
  EXPECT_TRUE(host.shell.pointers.empty());
}

// The template the build installs into the default reference folder: a new
// file is the version-5 container with the exported table beside its tables.
TEST(ExportBrowser2Table, NewFileFromTheInstalledTemplate) {
  ExportHost host;
  const fs::path installed = host.env.driveC() / "kx_soft" / "refdata" / "ap4_v5.mdb";
  fs::copy_file(fs::path(KX_REFDATA_DIR) / "ap4_v5.mdb", installed, fs::copy_options::overwrite_existing);
  host.prompter.answer(kAnswerOk, (host.out / "installed.mdb").string());
  EXPECT_TRUE(ExportBrowser2Table(host.list, "Sat. list", host.out.string(), {}));
  EXPECT_EQ(host.prompter.boxes().back().title, "Query List Export Successful");
  const auto made = tables(host.out / "installed.mdb");
  EXPECT_NE(std::find(made.begin(), made.end(), "krv_ooak"), made.end());
  EXPECT_EQ(std::count_if(made.begin(), made.end(),
                          [](const std::string& t) { return t.rfind("Satlist_", 0) == 0; }),
            1);
}

TEST(ExportBrowser2Table, MissingTemplateAndFailingStatement) {
  ExportHost host;
  host.env.writeFile("windows/kx_soft.ini", "[Global]\nEmptyDBV5=c:\\nowhere\\none.mdb\n");
  host.prompter.answer(kAnswerOk, (host.out / "x.mdb").string());
  EXPECT_FALSE(ExportBrowser2Table(host.list, "L", "", {}));
  EXPECT_EQ(host.prompter.boxes().back().title, "File Creation Error");
  EXPECT_EQ(host.prompter.boxes().back().text, "Can't create file " + (host.out / "x.mdb").string());
  fs::remove(host.env.windir() / "kx_soft.ini");

  test::FakeBrowser wrong = browserOf({"nosuch"});
  host.list.browser = &wrong;
  host.prompter.answer(kAnswerOk, (host.out / "y.mdb").string());
  EXPECT_FALSE(ExportBrowser2Table(host.list, "L", "", {}));
  EXPECT_EQ(host.prompter.boxes().back().kind, BoxKind::Error);
}

// The list reads a copy of the generated version-6 sample in a data folder:
// that database is open in the tool while the export runs.
struct SampleList {
  sql::Connection connection;
  std::unique_ptr<SqlListServer> server;
  fs::path folder;
  fs::path file;

  explicit SampleList(ExportHost& host) : folder(host.env.root() / "data"), file(folder / "notices.mdb") {
    fs::remove_all(folder);
    fs::create_directories(folder);
    fs::copy_file(fs::path(KX_REFDATA_DIR) / "sample_v6.mdb", file);
    sql::registerSqliteDataSource("KX-EXPORT-SAMPLE", file.string());
    EXPECT_TRUE(connection.connect("KX-EXPORT-SAMPLE", "Admin", "")) << connection.status().describe();
    server = std::make_unique<SqlListServer>(connection, "select * from com_el");
    EXPECT_TRUE(server->ok()) << server->errorText();
    host.list.server = server.get();
  }
  ~SampleList() { connection.disconnect(); }
};

// A database open in this program, the list's own or one another window
// reads, picked for Overwrite under any spelling (a hard link included), is
// refused with the reason: the dialog comes again and every file keeps its
// bytes. Append into the list's own database adds the table, losing nothing.
TEST(ExportBrowser2Table, OverwriteNeverReplacesADatabaseOpenInTheProgram) {
  ExportHost host;
  SampleList sample(host);
  const fs::path held = sample.folder / "held.mdb";
  fs::copy_file(sample.file, held);
  sql::registerSqliteDataSource("KX-EXPORT-HELD", held.string());
  sql::Connection other;
  ASSERT_TRUE(other.connect("KX-EXPORT-HELD", "Admin", "")) << other.status().describe();
  SqlListServer otherList(other, "select * from com_el");
  fs::create_hard_link(sample.file, sample.folder / "linked.mdb");
  const auto before = test::fileDigests(sample.folder);
  const std::string spellings[] = {sample.file.string(), (sample.folder / "." / "NOTICES.MDB").string(),
                                   (sample.folder / "linked.mdb").string(), held.string(),
                                   (sample.folder / "HELD.mdb").string()};
  for (const std::string& typed : spellings) {
    host.prompter.answer(kAnswerOk, typed).answer(2).answer(kAnswerCancel);
    EXPECT_FALSE(ExportBrowser2Table(host.list, "Sat. list", sample.folder.string(), {})) << typed;
    const auto& boxes = host.prompter.boxes();
    ASSERT_GE(boxes.size(), 4u);
    const auto& refusal = boxes[boxes.size() - 2];
    EXPECT_EQ(refusal.title, "Sat. list Export");
    EXPECT_NE(refusal.text.find("is open in this program"), std::string::npos)
        << typed << ": " << refusal.text;
    EXPECT_EQ(boxes.back().kind, BoxKind::SaveFile) << "the dialog comes again";
    EXPECT_EQ(test::changedFiles(before, test::fileDigests(sample.folder)), std::vector<std::string>{})
        << typed;
  }
  EXPECT_EQ(test::sqliteCount(held, "select count(*) from com_el"), 40);

  host.prompter.answer(kAnswerOk, sample.file.string()).answer(1);
  ASSERT_TRUE(ExportBrowser2Table(host.list, "Sat. list", sample.folder.string(), {}))
      << host.prompter.boxes().back().text;
  const std::string table = exportedTableName(host.prompter);
  EXPECT_EQ(test::sqliteRows(sample.file, "select ntc_id, sat_name from [" + table + "] order by 1, 2"),
            test::sqliteRows(sample.file, "select ntc_id, sat_name from com_el order by 1, 2"));
  EXPECT_EQ(test::sqliteCount(sample.file, "select count(*) from com_el"), 40);
  EXPECT_EQ(test::sqliteCount(sample.file, "select version_no from krv_ooak"), 6);
  other.disconnect();
}

// Overwrite builds the new database beside the old one and puts it in place
// only when the export succeeded: a failing statement leaves the old file as
// it was, and a successful one changes that file alone and leaves nothing
// beside it.
TEST(ExportBrowser2Table, OverwriteReplacesTheFileOnlyWhenTheExportSucceeded) {
  ExportHost host;
  SampleList sample(host);
  const fs::path book = sample.folder / "book.mdb";
  test::sqliteExec(book, "create table mine (x integer); insert into mine values (7);");
  const auto before = test::fileDigests(sample.folder);

  test::FakeBrowser wrong = browserOf({"nosuch"});
  host.list.browser = &wrong;
  host.prompter.answer(kAnswerOk, book.string()).answer(2);
  EXPECT_FALSE(ExportBrowser2Table(host.list, "L", "", {}));
  EXPECT_EQ(host.prompter.boxes().back().kind, BoxKind::Error);
  EXPECT_EQ(test::changedFiles(before, test::fileDigests(sample.folder)), std::vector<std::string>{});

  host.list.browser = &host.browser;
  host.prompter.answer(kAnswerOk, book.string()).answer(2);
  ASSERT_TRUE(ExportBrowser2Table(host.list, "L", "", {})) << host.prompter.boxes().back().text;
  EXPECT_EQ(test::changedFiles(before, test::fileDigests(sample.folder)),
            std::vector<std::string>{"book.mdb"});
  const auto names = tables(book);
  ASSERT_EQ(names.size(), 2u);
  EXPECT_EQ(names[1], "template_marker");
  EXPECT_EQ(rowCount(book, names[0]), 40);
  EXPECT_EQ(host.prompter.boxes().back().text,
            "The results of this data list have been exported to the database table '" + names[0] +
                "' in the database file " + book.string());
  EXPECT_EQ(test::sqliteCount(sample.file, "select count(*) from com_el"), 40);
}

// Append, Overwrite and Append again into one file on the list's one
// connection: every table lands in the file on disk.
TEST(ExportBrowser2Table, AppendAfterOverwriteWritesIntoTheFileOnDisk) {
  ExportHost host;
  const fs::path book = host.out / "book.mdb";
  test::sqliteExec(book, "create table mine (x integer);");
  host.prompter.answer(kAnswerOk, book.string()).answer(1);
  ASSERT_TRUE(ExportBrowser2Table(host.list, "First", "", {}));
  EXPECT_EQ(tables(book).size(), 2u);
  host.prompter.answer(kAnswerOk, book.string()).answer(2);
  ASSERT_TRUE(ExportBrowser2Table(host.list, "Second", "", {}));
  EXPECT_EQ(tables(book).size(), 2u);
  host.prompter.answer(kAnswerOk, book.string()).answer(1);
  ASSERT_TRUE(ExportBrowser2Table(host.list, "Third", "", {}));
  const auto names = tables(book);
  ASSERT_EQ(names.size(), 3u) << "the appended table is in the file on disk";
  EXPECT_EQ(names[0].rfind("Second_", 0), 0u);
  EXPECT_EQ(names[1].rfind("Third_", 0), 0u);
  EXPECT_EQ(rowCount(book, names[1]), 2);
}

// A read-only database is neither appended to nor replaced, whoever runs
// the export: the reason is told, the dialog comes again, and the file keeps
// its bytes and its mode.
TEST(ExportBrowser2Table, AReadOnlyDatabaseIsNeverWritten) {
  ExportHost host;
  const fs::path locked = host.out / "locked.mdb";
  test::sqliteExec(locked, "create table mine (x integer);");
  const auto readOnly = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
  fs::permissions(locked, readOnly);
  const auto before = test::fileDigests(host.out);
  host.prompter.answer(kAnswerOk, locked.string()).answer(kAnswerCancel);
  EXPECT_FALSE(ExportBrowser2Table(host.list, "L", "", {}));
  const auto& boxes = host.prompter.boxes();
  ASSERT_EQ(boxes.size(), 3u);
  EXPECT_EQ(boxes[1].kind, BoxKind::Warning);
  EXPECT_EQ(boxes[1].text, "The file " + locked.string() +
                               " is read-only, so the export does not write into it or replace it.\n\nPlease "
                               "choose another file.");
  EXPECT_EQ(boxes[2].kind, BoxKind::SaveFile);
  EXPECT_EQ(test::changedFiles(before, test::fileDigests(host.out)), std::vector<std::string>{});
  EXPECT_EQ(fs::status(locked).permissions(), readOnly);
}

// A link at the chosen name is written through: the file it points to gets
// the table (Append) or is replaced (Overwrite), and the link stays a link to
// it. A link to no file is refused and nothing is made.
TEST(ExportBrowser2Table, ALinkIsWrittenThroughNeverReplaced) {
  ExportHost host;
  fs::create_directories(host.out / "real");
  const fs::path real = host.out / "real" / "data.mdb";
  const fs::path link = host.out / "link.mdb";
  fs::create_symlink(real, link);
  struct Case {
    int answer;
    std::string keptTable;  // beside the exported one
  };
  for (const Case& c : {Case{1, "mine"}, Case{2, "template_marker"}}) {
    SCOPED_TRACE(c.answer);
    fs::remove(real);
    test::sqliteExec(real, "create table mine (x integer);");
    host.prompter.answer(kAnswerOk, link.string()).answer(c.answer);
    ASSERT_TRUE(ExportBrowser2Table(host.list, "L", "", {})) << host.prompter.boxes().back().text;
    EXPECT_EQ(host.prompter.boxes().back().text.find(".exporting-"), std::string::npos);
    ASSERT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(fs::read_symlink(link), real);
    const auto names = tables(real);
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(names[1], c.keptTable);
    EXPECT_EQ(exportedTable(real, names[0]),
              (std::vector<std::string>{"ntc_id|sat_name", "1|ALPHA", "2|BETA"}));
  }

  const fs::path nowhere = host.out / "nowhere.mdb";
  fs::create_symlink(host.out / "missing" / "none.mdb", nowhere);
  const auto before = test::fileDigests(host.out);
  host.prompter.answer(kAnswerOk, nowhere.string()).answer(kAnswerCancel);
  EXPECT_FALSE(ExportBrowser2Table(host.list, "L", "", {}));
  EXPECT_NE(host.prompter.boxes()[host.prompter.boxes().size() - 2].text.find("is a link to no file"),
            std::string::npos);
  EXPECT_TRUE(fs::is_symlink(nowhere));
  EXPECT_EQ(test::changedFiles(before, test::fileDigests(host.out)), std::vector<std::string>{});
  EXPECT_FALSE(fs::exists(host.out / "missing"));
}

// The template the export copies is never the target.
TEST(ExportBrowser2Table, TheTemplateIsNeverTheTarget) {
  ExportHost host;
  const fs::path templ = host.env.driveC() / "kx_soft" / "refdata" / "ap4_v5.mdb";
  const auto before = test::fileDigests(templ.parent_path());
  host.prompter.answer(kAnswerOk, templ.string()).answer(kAnswerCancel);
  EXPECT_FALSE(ExportBrowser2Table(host.list, "L", "", {}));
  const auto& boxes = host.prompter.boxes();
  ASSERT_GE(boxes.size(), 3u);
  EXPECT_NE(boxes[boxes.size() - 2].text.find("template"), std::string::npos) << boxes[boxes.size() - 2].text;
  EXPECT_EQ(test::changedFiles(before, test::fileDigests(templ.parent_path())), std::vector<std::string>{});
}

// A list's query, the columns its browser shows, and the table its export
// holds: the column names, then the rows.
struct ListCase {
  std::string query;
  std::vector<const char*> columns;
  std::vector<std::string> table;
};

// Exports each case's list into a new database of its own and reads the
// table back.
void expectExportedTables(ExportHost& host, const std::vector<ListCase>& cases, const std::string& stem) {
  int run = 0;
  for (const ListCase& c : cases) {
    SCOPED_TRACE(c.query + " / " + std::to_string(c.columns.size()) + " columns");
    SqlListServer server(host.connection, c.query);
    ASSERT_TRUE(server.ok()) << server.errorText();
    test::FakeBrowser browser;
    for (const char* name : c.columns) browser.addColumn(name, {T("")});
    host.list.server = &server;
    host.list.browser = &browser;
    const fs::path file = host.out / (stem + std::to_string(++run) + ".mdb");
    host.prompter.answer(kAnswerOk, file.string());
    ASSERT_TRUE(ExportBrowser2Table(host.list, "L", "", {})) << host.prompter.boxes().back().text;
    EXPECT_EQ(exportedTable(file, exportedTableName(host.prompter)), c.table);
  }
}

// The exported table holds what the list shows: texts in quotes and names
// in brackets keep their case, however the rest of the query is written.
TEST(ExportBrowser2Table, QuotedTextsAndBracketedNamesKeepTheirCase) {
  ExportHost host;
  expectExportedTables(host,
                       {{"select * from notice where strcomp(sat_name,'ALPHA',0)=0",
                         {"DUMMY", "ntc_id", "sat_name"},
                         {"ntc_id|sat_name", "1|ALPHA"}},
                        {"select ntc_id, 'Seen FROM here' as note from notice",
                         {"ntc_id", "note"},
                         {"ntc_id|note", "1|Seen FROM here", "2|Seen FROM here"}},
                        {"SELECT NTC_ID, Sat_Name AS [SatName] FROM Notice WHERE Adm = \"G\"",
                         {"ntc_id", "satname"},
                         {"ntc_id|SatName", "2|BETA"}}},
                       "case");
}

// A list window's browser shows the columns of the list's result as the
// database names them: a column of an expression bears the database's text
// of it, not the text typed. Every column the browser shows is exported, in
// the browser's order; a column that no item of the query gives stops the
// export, which names it and writes nothing.
TEST(ExportBrowser2Table, ExpressionColumnsTheListShowsAreExported) {
  ExportHost host;
  struct Case {
    std::string query;
    bool reversed;  // the browser shows the columns the other way round
    std::vector<std::string> rows;
  };
  const Case cases[] = {
      {"select ntc_id, ucase(adm) from notice", false, {"1|F", "2|G"}},
      {"select ntc_id, lcase(sat_name) from notice", true, {"alpha|1", "beta|2"}},
      {"select ntc_id, ntc_id*2 from notice", false, {"1|2", "2|4"}},
      {"select ntc_id, adm & '-' & sat_name from notice", false, {"1|F-ALPHA", "2|G-BETA"}},
      {"select distinct ntc_id + 10 as later, lcase(adm), sat_name from notice",
       true,
       {"ALPHA|f|11", "BETA|g|12"}},
      {"select *, ucase(sat_name) from notice", false, {"1|ALPHA|F|11.7|ALPHA", "2|BETA|G|12.5|BETA"}},
  };
  int run = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query);
    SqlListServer server(host.connection, c.query);
    ASSERT_TRUE(server.ok()) << server.errorText();
    test::FakeBrowser browser;
    std::vector<std::string> shown;
    for (int i = 1; i <= server.rows().FCount(); ++i) shown.push_back(server.rows().FieldName(i));
    for (const std::string& name : shown) browser.addColumn(name, {T("")});
    if (c.reversed) browser.reorder({shown.rbegin(), shown.rend()});
    host.list.server = &server;
    host.list.browser = &browser;
    const fs::path file = host.out / ("expr" + std::to_string(++run) + ".mdb");
    host.prompter.answer(kAnswerOk, file.string());
    ASSERT_TRUE(ExportBrowser2Table(host.list, "L", "", {})) << host.prompter.boxes().back().text;
    EXPECT_EQ(host.prompter.boxes().back().title, "Query List Export Successful");
    std::vector<std::string> table = exportedTable(file, exportedTableName(host.prompter));
    ASSERT_FALSE(table.empty());
    EXPECT_EQ(std::count(table[0].begin(), table[0].end(), '|') + 1, static_cast<long>(shown.size()))
        << table[0];
    EXPECT_EQ(std::vector<std::string>(table.begin() + 1, table.end()), c.rows);
  }

  // A column the browser shows that no item of the query gives.
  SqlListServer server(host.connection, "select ntc_id, ucase(adm) from notice");
  ASSERT_TRUE(server.ok()) << server.errorText();
  test::FakeBrowser browser;
  for (const char* name : {"ntc_id", "sat_name"}) browser.addColumn(name, {T("")});
  host.list.server = &server;
  host.list.browser = &browser;
  const auto before = test::fileDigests(host.out);
  EXPECT_FALSE(ExportBrowser2Table(host.list, "L", "", {}));
  ASSERT_FALSE(host.prompter.boxes().empty());
  const auto& box = host.prompter.boxes().back();
  EXPECT_EQ(box.kind, BoxKind::Error);
  EXPECT_EQ(box.text,
            "The column SAT_NAME of the list cannot be exported to a database table: no item of the list's "
            "query gives it. Nothing was exported.");
  EXPECT_EQ(test::changedFiles(before, test::fileDigests(host.out)), std::vector<std::string>{});
}

// A list name holding characters that are no part of a plain SQL name gives
// a table of that name with every row; a failure names the file chosen, never
// the file the export builds beside it.
TEST(ExportBrowser2Table, ListNamesWithSignsGiveTablesOfThatName) {
  ExportHost host;
  int run = 0;
  const std::pair<std::string, std::string> names[] = {
      {"Sat-list", "Sat-list"}, {"O'Neil list", "O'Neillist"}, {"Sats (2012)", "Sats(2012)"}};
  for (const auto& [name, stem] : names) {
    SCOPED_TRACE(name);
    const fs::path file = host.out / ("signs" + std::to_string(++run) + ".mdb");
    host.prompter.answer(kAnswerOk, file.string());
    ASSERT_TRUE(ExportBrowser2Table(host.list, name, "", {})) << host.prompter.boxes().back().text;
    const std::string table = exportedTableName(host.prompter);
    EXPECT_EQ(table.substr(0, table.size() - 16), stem);
    EXPECT_EQ(exportedTable(file, table), (std::vector<std::string>{"ntc_id|sat_name", "1|ALPHA", "2|BETA"}));
  }

  // A path the database opens, but not with the export's hidden name beside
  // it: the failure names the path chosen.
  fs::path folder = host.out;
  while (folder.string().size() < 400) folder /= std::string(90, 'd');
  fs::create_directories(folder);
  const fs::path chosen = folder / (std::string(499 - folder.string().size(), 'n') + ".mdb");
  host.prompter.answer(kAnswerOk, chosen.string());
  EXPECT_FALSE(ExportBrowser2Table(host.list, "Sat-list", "", {}));
  const std::string text = host.prompter.boxes().back().text;
  EXPECT_EQ(text.find(".exporting-"), std::string::npos) << text;
  EXPECT_NE(text.find(chosen.string()), std::string::npos) << text;
}

// The exported table holds the columns the browser shows, found by their
// whole names (or aliases), without regard to case, plain, bracketed or
// qualified by their table: a name that is a part of another's never takes
// that other column.
TEST(ExportBrowser2Table, ColumnsAreTakenByTheirWholeNames) {
  ExportHost host;
  test::sqliteExec(
      host.env.root() / "source.mdb",
      "drop table if exists sats; create table sats (ntc_id integer, sat_name varchar(20), name "
      "varchar(20));"
      "insert into sats values (1, 'ALPHA-SAT', 'A'); insert into sats values (2, 'BETA-SAT', 'B');");
  expectExportedTables(
      host,
      {
          {"select ntc_id, sat_name, name from sats", {"ntc_id", "name"}, {"ntc_id|name", "1|A", "2|B"}},
          {"select ntc_id, sat_name, name from sats",
           {"ntc_id", "sat_name", "name"},
           {"ntc_id|sat_name|name", "1|ALPHA-SAT|A", "2|BETA-SAT|B"}},
          {"select ntc_id, sat_name, name from sats", {"NAME", "Ntc_Id"}, {"name|ntc_id", "A|1", "B|2"}},
          {"select s.ntc_id, s.sat_name, s.[name] from sats s",
           {"name", "ntc_id"},
           {"name|ntc_id", "A|1", "B|2"}},
          {"select ntc_id, sat_name as full_name, name as short_name from sats",
           {"ntc_id", "short_name"},
           {"ntc_id|short_name", "1|A", "2|B"}},
          {"select ntc_id, iif(ntc_id = 1, sat_name, name) as label, name from sats",
           {"name", "label"},
           {"name|label", "A|ALPHA-SAT", "B|B"}},
          {"select distinct ntc_id, sat_name, name from sats",
           {"name", "ntc_id"},
           {"name|ntc_id", "A|1", "B|2"}},
      },
      "whole");
}

// The permission bits of a file, as a number.
unsigned modeOf(const fs::path& file) { return static_cast<unsigned>(fs::status(file).permissions()); }

// Sets the process's umask for a scope.
class ScopedUmask {
 public:
  explicit ScopedUmask(mode_t mask) : m_old(::umask(mask)) {}
  ~ScopedUmask() { ::umask(m_old); }

 private:
  mode_t m_old;
};

// A database the export makes is a new file, with the mode the umask gives
// new files; one it overwrites keeps its mode, whatever the template's.
TEST(ExportBrowser2Table, ANewDatabaseFollowsTheUmaskAReplacedOneKeepsItsMode) {
  ExportHost host;
  const fs::path templ = host.env.driveC() / "kx_soft" / "refdata" / "ap4_v5.mdb";
  fs::permissions(templ, static_cast<fs::perms>(0644));
  for (const mode_t mask : {mode_t{077}, mode_t{027}, mode_t{002}}) {
    SCOPED_TRACE(mask);
    ScopedUmask umask(mask);
    const fs::path made = host.out / ("new" + std::to_string(mask) + ".mdb");
    host.prompter.answer(kAnswerOk, made.string());
    ASSERT_TRUE(ExportBrowser2Table(host.list, "L", "", {})) << host.prompter.boxes().back().text;
    EXPECT_EQ(modeOf(made), 0666u & ~mask);
  }
  ScopedUmask umask(022);
  for (const unsigned mode : {0600u, 0640u, 0660u}) {
    SCOPED_TRACE(mode);
    const fs::path kept = host.out / ("kept" + std::to_string(mode) + ".mdb");
    test::sqliteExec(kept, "create table mine (x integer);");
    fs::permissions(kept, static_cast<fs::perms>(mode));
    host.prompter.answer(kAnswerOk, kept.string()).answer(2);
    ASSERT_TRUE(ExportBrowser2Table(host.list, "Over", "", {})) << host.prompter.boxes().back().text;
    EXPECT_EQ(tables(kept).back(), "template_marker") << "overwritten";
    EXPECT_EQ(modeOf(kept), mode);
    host.prompter.answer(kAnswerOk, kept.string()).answer(1);
    ASSERT_TRUE(ExportBrowser2Table(host.list, "Append", "", {})) << host.prompter.boxes().back().text;
    EXPECT_EQ(modeOf(kept), mode) << "appended";
  }
}

// An Append that fails part-way through the rows (here the disk fills)
// leaves no table behind: the database gets the whole list or nothing.
TEST(ExportBrowser2Table, AnAppendThatFailsPartWayLeavesNoTable) {
  ExportHost host;
  test::sqliteExec(host.env.root() / "source.mdb",
                   "drop table if exists big; create table big (ntc_id integer, remark varchar(255));"
                   "with recursive n(i) as (select 1 union all select i + 1 from n where i < 3000) "
                   "insert into big select i, printf('%0200d', i) from n;");
  SqlListServer server(host.connection, "select ntc_id, remark from big");
  ASSERT_TRUE(server.ok()) << server.errorText();
  test::FakeBrowser browser = browserOf({"ntc_id", "remark"});
  host.list.server = &server;
  host.list.browser = &browser;
  test::SmallDisk disk(host.out / "small", 128 * 1024, test::SmallDisk::Start::Empty);
  if (!disk.mounted()) GTEST_SKIP() << disk.why();
  const fs::path book = disk.folder() / "book.mdb";
  test::sqliteExec(book, "create table mine (x integer); insert into mine values (7);");
  host.prompter.answer(kAnswerOk, book.string()).answer(1);
  EXPECT_FALSE(ExportBrowser2Table(host.list, "L", "", {}));
  EXPECT_EQ(host.prompter.boxes().back().kind, BoxKind::Error);
  EXPECT_NE(host.prompter.boxes().back().text.find("full"), std::string::npos)
      << host.prompter.boxes().back().text;
  EXPECT_EQ(tables(book), std::vector<std::string>{"mine"});
  EXPECT_EQ(test::sqliteRows(book, "select x from mine"), std::vector<std::string>{"7"});
  // The connection goes on: the next export of the list, into a file the
  // disk holds, succeeds.
  host.list.server = host.server.get();
  host.list.browser = &host.browser;
  host.prompter.answer(kAnswerOk, book.string()).answer(1);
  ASSERT_TRUE(ExportBrowser2Table(host.list, "Small", "", {})) << host.prompter.boxes().back().text;
  EXPECT_EQ(tables(book).size(), 2u);
}

// The tables of a database and their row counts, read as another program
// would while a writer may hold the file: nothing while it cannot be read.
std::optional<std::vector<std::string>> tablesWithRows(const fs::path& file) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    sqlite3_close(db);
    return std::nullopt;
  }
  std::vector<std::string> names;
  sqlite3_stmt* st = nullptr;
  bool ok = sqlite3_prepare_v2(db, "select name from sqlite_master where type='table' order by name", -1, &st,
                               nullptr) == SQLITE_OK;
  int rc = SQLITE_DONE;
  while (ok && (rc = sqlite3_step(st)) == SQLITE_ROW)
    names.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
  sqlite3_finalize(st);
  ok = ok && rc == SQLITE_DONE;
  std::vector<std::string> out;
  for (const std::string& name : names) {
    if (!ok) break;
    ok = sqlite3_prepare_v2(db, ("select count(*) from \"" + name + "\"").c_str(), -1, &st, nullptr) ==
             SQLITE_OK &&
         sqlite3_step(st) == SQLITE_ROW;
    if (ok) out.push_back(name + ":" + std::to_string(sqlite3_column_int64(st, 0)));
    sqlite3_finalize(st);
  }
  sqlite3_close(db);
  return ok ? std::optional(out) : std::nullopt;
}

// Runs the list's export into `book` with the answer given (1 Append, 2
// Overwrite) in a child process, killed as soon as another reader sees
// `tables` tables in `watched` (the file the export writes), or once it
// ended.
void exportKilledPartWay(ExportHost& host, const fs::path& book, int answer, std::size_t tables,
                         const std::function<fs::path(pid_t)>& watched) {
  host.list.shell = nullptr;  // no wait window in the child
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    host.prompter.answer(kAnswerOk, book.string()).answer(answer);
    ::_exit(ExportBrowser2Table(host.list, "L", "", {}) ? 0 : 1);
  }
  bool ended = false;
  for (int i = 0; i < 60000 && !ended; ++i) {
    const auto seen = tablesWithRows(watched(child));
    if (seen && seen->size() >= tables) break;
    int status = 0;
    ended = ::waitpid(child, &status, WNOHANG) == child;
    ::usleep(1000);
  }
  if (!ended) {
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
  }
}

// A list long enough for an export to be caught part-way, and a database
// holding a table of its own.
struct LongList {
  static constexpr int kRows = 200000;
  ExportHost host;
  std::unique_ptr<SqlListServer> server;
  test::FakeBrowser browser = browserOf({"ntc_id", "remark"});
  fs::path book = host.out / "book.mdb";

  LongList() {
    test::sqliteExec(host.env.root() / "source.mdb",
                     "drop table if exists big; create table big (ntc_id integer, remark varchar(255));"
                     "with recursive n(i) as (select 1 union all select i + 1 from n where i < " +
                         std::to_string(kRows) + ") insert into big select i, printf('%080d', i) from n;");
    server = std::make_unique<SqlListServer>(host.connection, "select ntc_id, remark from big");
    EXPECT_TRUE(server->ok()) << server->errorText();
    host.list.server = server.get();
    host.list.browser = &browser;
    test::sqliteExec(book, "create table mine (x integer); insert into mine values (7);");
  }
};

// An Append killed part-way leaves the database as it was, or with the
// whole table: never an empty table.
TEST(ExportBrowser2Table, AnAppendKilledPartWayLeavesNoEmptyTable) {
  LongList list;
  const fs::path& book = list.book;
  exportKilledPartWay(list.host, book, 1, 2, [&](pid_t) { return book; });
  const auto after = tablesWithRows(book);
  ASSERT_TRUE(after.has_value());
  ASSERT_FALSE(after->empty());
  EXPECT_EQ(after->back(), "mine:1");
  for (std::size_t i = 0; i + 1 < after->size(); ++i)
    EXPECT_EQ((*after)[i].substr((*after)[i].rfind(':')), ":" + std::to_string(LongList::kRows))
        << "a whole table";
}

// An Overwrite killed part-way leaves the old database in place; what it
// was making beside it is cleared by the next export into the folder.
TEST(ExportBrowser2Table, AnOverwriteKilledPartWayLeavesNothingBehind) {
  LongList list;
  ExportHost& host = list.host;
  const fs::path& book = list.book;
  pid_t exporter = 0;
  // Killed once the template is copied beside the old file.
  exportKilledPartWay(host, book, 2, 1, [&](pid_t child) {
    exporter = child;
    return host.out / (".book.mdb.exporting-" + std::to_string(child)) / "book.mdb";
  });
  EXPECT_EQ(tablesWithRows(book), std::optional(std::vector<std::string>{"mine:1"})) << "the old file stays";
  EXPECT_TRUE(fs::exists(host.out / (".book.mdb.exporting-" + std::to_string(exporter))))
      << "killed part-way";
  host.list.server = host.server.get();
  host.list.browser = &host.browser;
  host.prompter.answer(kAnswerOk, (host.out / "next.mdb").string());
  ASSERT_TRUE(ExportBrowser2Table(host.list, "Next", "", {})) << host.prompter.boxes().back().text;
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(host.out))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"book.mdb", "next.mdb"}));
}

// The pid of a process that has ended.
pid_t endedProcess() {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  int status = 0;
  ::waitpid(child, &status, 0);
  return child;
}

// What an export killed part-way left beside its database (the database
// being made and its journal, the lock no process holds) is cleared by the
// next export into that
// folder; the files of an export still running are left to it. Only in a
// folder no other user may write: one of the user's alone (0755), or one
// its group may write whose group is their private group (0775); in a 0775
// folder of any other group (one that holds another user), the files may
// be anyone's moved there, and stay.
TEST(ExportBrowser2Table, LeftoversOfAKilledExportAreCleared) {
  struct Case {
    std::string name;
    mode_t mode;
    std::optional<gid_t> group;  // the folder's group, when it is set
    bool cleared;
  };
  const Case cases[] = {
      {"0755", 0755, std::nullopt, true},
      {"0775, the user's private group", 0775, test::privateGroupOf(::geteuid()), true},
      {"0775, a group that holds another user", 0775, test::groupWithUserBesides(::geteuid()), false},
  };
  std::string skipped;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExportHost host;
    if (c.group && ::chown(host.out.c_str(), static_cast<uid_t>(-1), *c.group) != 0) {
      skipped += "no folder of " + c.name + " could be made; ";
      continue;
    }
    if (c.mode != 0755 && !c.group) {
      skipped += "no folder of " + c.name + " could be made; ";
      continue;
    }
    fs::permissions(host.out, fs::perms(c.mode), fs::perm_options::replace);
    const std::string dead = std::to_string(endedProcess());
    const std::string running = std::to_string(::getppid());
    const std::vector<std::string> leftovers = {".book.mdb.exporting-" + dead,
                                                ".book.mdb.exporting-" + dead + "-journal",
                                                ".other.mdb.exporting-" + dead, ".book.mdb.lock"};
    const std::vector<std::string> kept = {".book.mdb.exporting-" + running, ".book.mdb.exporting-x" + dead,
                                           "book.mdb.exporting-" + dead, ".notes.exporting-" + dead + ".txt"};
    for (const auto& name : leftovers) std::ofstream(host.out / name) << "left";
    for (const auto& name : kept) std::ofstream(host.out / name) << "kept";
    host.prompter.answer(kAnswerOk, (host.out / "book.mdb").string());
    ASSERT_TRUE(ExportBrowser2Table(host.list, "L", "", {})) << host.prompter.boxes().back().text;
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(host.out))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    std::vector<std::string> expected = kept;
    if (!c.cleared) expected.insert(expected.end(), leftovers.begin(), leftovers.end());
    expected.push_back("book.mdb");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names, expected);
  }
  if (!skipped.empty()) GTEST_SKIP() << skipped;
}

// A list name that no table name can hold is refused before anything is
// asked or written, and the box tells the name and what is wrong with it.
// A "/" is no folder sign in a table name: the table bears it, in the file
// chosen, and nothing is made elsewhere.
TEST(ExportBrowser2Table, AListNameNoTableCanHoldIsRefusedWithTheReason) {
  ExportHost host;
  for (const std::string name : {"Sats/2012", "../../Sats", "a\\b", "Sats!", "Sats`x"}) {
    SCOPED_TRACE(name);
    fs::remove_all(host.out);
    fs::create_directories(host.out / "in");
    const fs::path file = host.out / "in" / "slash.mdb";
    host.prompter.answer(kAnswerOk, file.string());
    ASSERT_TRUE(ExportBrowser2Table(host.list, name, "", {})) << host.prompter.boxes().back().text;
    const std::string table = exportedTableName(host.prompter);
    EXPECT_EQ(tables(file).size(), 2u);
    EXPECT_EQ(exportedTable(file, table), (std::vector<std::string>{"ntc_id|sat_name", "1|ALPHA", "2|BETA"}));
    std::vector<std::string> made;
    for (const auto& entry : fs::recursive_directory_iterator(host.out))
      made.push_back(fs::relative(entry.path(), host.out).string());
    std::sort(made.begin(), made.end());
    EXPECT_EQ(made, (std::vector<std::string>{"in", "in/slash.mdb"}));
  }

  const std::pair<std::string, std::string> refused[] = {
      {"Sats]2012", "\"]\""}, {"Sats[2012", "\"[\""}, {"[Sats]", "\"[\""}};
  for (const auto& [name, sign] : refused) {
    SCOPED_TRACE(name);
    const auto before = test::fileDigests(host.out);
    const std::size_t shown = host.prompter.boxes().size();
    EXPECT_FALSE(ExportBrowser2Table(host.list, name, host.out.string(), {}));
    ASSERT_EQ(host.prompter.boxes().size(), shown + 1) << "no dialog: only the refusal";
    const auto& box = host.prompter.boxes().back();
    EXPECT_EQ(box.kind, BoxKind::Error);
    EXPECT_NE(box.text.find("\"" + name + "\""), std::string::npos) << box.text;
    EXPECT_NE(box.text.find(sign), std::string::npos) << box.text;
    EXPECT_EQ(box.text.find("unsupported"), std::string::npos) << box.text;
    EXPECT_EQ(test::changedFiles(before, test::fileDigests(host.out)), std::vector<std::string>{});
  }
}

fs::path writeExporter(test::TempEnv& env, const std::string& body = "cp \"$1\" \"$1.seen\"") {
  const fs::path program = env.driveC() / "kx_soft" / "System32" / "Pellorin.exe";
  fs::create_directories(program.parent_path());
  std::ofstream(program) << "#!/bin/sh\n" << body << "\n";
  fs::permissions(program, fs::perms::owner_all);
  env.writeFile("windows/kx_soft.ini", "[Global]\nRootDir=c:\\kx_soft\n");
  return program;
}

std::string readAll(const fs::path& p) { return test::TempEnv::readFile(p); }

TEST(ExportBrowser2XL, ScriptAndExporterRun) {
  ExportHost host;
  const fs::path program = writeExporter(host.env);
  const fs::path book = host.out / "book";
  host.prompter.answer(kAnswerOk, book.string());
  ExportBrowser2XL(host.list, "Sat. list", host.out.string());

  fs::path script;
  for (const auto& entry : fs::directory_iterator(host.out))
    if (entry.path().extension() == ".pqm") script = entry.path();
  ASSERT_FALSE(script.empty());
  const std::string table = script.stem().string();
  EXPECT_TRUE(QRegularExpression("^Satlist_\\d{8}_\\d{6}$").match(QString::fromStdString(table)).hasMatch());
  const std::string expected =
      "][RAZOREVU HEAD][\r\nNTC_ID/4/0\r\nSAT_NAME/10/20\r\n][RAZOREVU DATA][\r\n"
      "1\r\nALPHA\r\n2\r\nBETA\r\n][RAZOREVU COMMAND][\r\nexport = book {\r\n location = " +
      host.out.string() + "\r\n type = excel 5.0\r\n table = " + table + "\r\n}\r\nsave silent\r\n";
  EXPECT_EQ(readAll(script), expected);
  EXPECT_EQ(readAll(script.string() + ".seen"), expected) << "the exporter got the script";
  const auto& box = host.prompter.boxes().back();
  EXPECT_EQ(box.title, "Sat. list Export to MS-Excel");
  EXPECT_EQ(box.text,
            "A worksheet named [" + table + "] has been created\nin the new file: " + book.string() + ".xls");
  EXPECT_EQ(host.server->rows().RecNo(), 1);
  (void)program;
}

TEST(ExportBrowser2XL, InsertIntoExistingWorkbookAndMissingExporter) {
  ExportHost host;
  writeExporter(host.env);
  const fs::path book = host.out / "book.xls";
  std::ofstream(book) << "x";
  host.prompter.answer(kAnswerOk, book.string()).answer(1);
  ExportBrowser2XL(host.list, "L", host.out.string());
  const auto& boxes = host.prompter.boxes();
  EXPECT_EQ(boxes[1].title, "L Export to MS-Excel");
  EXPECT_EQ(boxes[1].text, "The MS-Excel file " + book.string() +
                               " already exists. Do you wish to insert the new data into this file as a new "
                               "worksheet or completely overwrite the existing file?");
  EXPECT_EQ(boxes[1].options, (std::vector<std::string>{"Insert", "Overwrite"}));
  EXPECT_NE(boxes.back().text.find("has been added\nto the existing file: " + book.string()),
            std::string::npos);

  fs::remove(host.env.driveC() / "kx_soft" / "System32" / "Pellorin.exe");
  host.prompter.answer(kAnswerOk, (host.out / "other.xls").string());
  ExportBrowser2XL(host.list, "L", host.out.string());
  EXPECT_EQ(
      host.prompter.boxes().back().text,
      "Unable to spawn the exporting process.\nPlease verify that you have installed the QEL's 'Pellorin' "
      "software!");
  ASSERT_FALSE(host.sound.calls().empty());
  EXPECT_FALSE(host.sound.calls().back().wave);
  fs::remove(host.env.windir() / "kx_soft.ini");
}

// Overwrite keeps the old workbook when the exporter writes no new one: only
// the script is new afterwards.
TEST(ExportBrowser2XL, AFailedOverwriteKeepsTheOldWorkbook) {
  ExportHost host;
  writeExporter(host.env, "touch \"$(dirname \"$1\")/book.xls\"; exit 3");
  const fs::path book = host.out / "book.xls";
  std::ofstream(book) << "the exporter's workbook";
  std::ofstream(host.out / ".book.xls.sheets") << "its worksheets";
  const auto before = test::fileDigests(host.out);
  host.prompter.answer(kAnswerOk, book.string()).answer(2);
  ExportBrowser2XL(host.list, "L", host.out.string());
  EXPECT_EQ(host.prompter.boxes().back().kind, BoxKind::Error);
  EXPECT_NE(host.prompter.boxes().back().text.find("exit status 3"), std::string::npos);
  const auto changed = test::changedFiles(before, test::fileDigests(host.out));
  ASSERT_EQ(changed.size(), 1u);
  EXPECT_EQ(fs::path(changed[0]).extension(), ".pqm");
  fs::remove(host.env.windir() / "kx_soft.ini");
}

// Any exporter named in the settings serves: the export starts it with one
// argument, the script's path, whatever the answer. This system's exporter,
// which a stand-in that refuses any further argument starts with that one
// argument alone, still gets what it checks: a new workbook, a worksheet
// inserted, and Overwrite replacing the workbook (told so by the exporter;
// without the answer it would add to it).
TEST(ExportBrowser2XL, TheExporterIsStartedWithTheScriptAsItsOnlyArgument) {
  ExportHost host;
  writeExporter(host.env,
                "if [ $# -ne 1 ]; then echo \"one argument only, not $#\" >&2; exit 9; fi\n"
                "exec \"$KX_REAL_EXPORTER\" \"$1\"");
  host.env.setEnv("KX_REAL_EXPORTER", KX_PELLORIN);
  const fs::path book = host.out / "book.xls";
  struct Case {
    const char* name;
    int answer;        // 0: the name is free
    std::string said;  // by the exporter's result: whether it made the workbook
  };
  const Case cases[] = {{"new", 0, "has been created\nin the new file: "},
                        {"insert", 1, "has been added\nto the existing file: "},
                        {"overwrite", 2, "has been created\nin the new file: "}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    host.prompter.answer(kAnswerOk, book.string());
    if (c.answer != 0) host.prompter.answer(c.answer);
    ExportBrowser2XL(host.list, "L", host.out.string());
    const BoxRequest& box = host.prompter.boxes().back();
    EXPECT_EQ(box.kind, BoxKind::Info) << box.text;
    EXPECT_NE(box.text.find(c.said + book.string()), std::string::npos) << box.text;
  }
  host.env.unsetEnv("KX_REAL_EXPORTER");
  fs::remove(host.env.windir() / "kx_soft.ini");
}

// Asks the question whether to wait for another export with the real
// option box, every other box from the script.
class RealOptionBoxes final : public PromptService {
 public:
  RealOptionBoxes(PromptService& script, PromptService& real) : m_script(script), m_real(real) {
    m_previous = setPrompts(this);
  }
  ~RealOptionBoxes() override { setPrompts(m_previous); }
  BoxAnswer ask(const BoxRequest& request) override {
    const bool waitQuestion = !request.options.empty() && request.options[0] == "Wait";
    return (waitQuestion ? m_real : m_script).ask(request);
  }

 private:
  PromptService& m_script;
  PromptService& m_real;
  PromptService* m_previous = nullptr;
};

// A second export of a list window while its first is under way is held off
// with a box that names the list once: a list named "... list" is no
// "... list list".
TEST(ExportBrowser2Table, ASecondExportOfTheListIsHeldOffInPlainWords) {
  ExportHost host;
  const std::pair<std::string, std::string> names[] = {{"Sat list", "the Sat list is"},
                                                       {"Sat. list", "the Sat. list is"},
                                                       {"Sats", "the Sats list is"},
                                                       {"Playlist", "the Playlist list is"}};
  for (const auto& [name, words] : names) {
    SCOPED_TRACE(name);
    bool second = true;
    OnEachBox during(host.prompter, [&](const BoxRequest& box) {
      if (box.kind == BoxKind::SaveFile) second = ExportBrowser2Table(host.list, name, "", {});
    });
    host.prompter.answer(kAnswerCancel);
    EXPECT_FALSE(ExportBrowser2Table(host.list, name, "", {}));
    EXPECT_FALSE(second);
    const auto& boxes = host.prompter.boxes();
    ASSERT_GE(boxes.size(), 2u);
    const BoxRequest& heldOff = boxes[boxes.size() - 2];
    EXPECT_EQ(heldOff.kind, BoxKind::Info);
    EXPECT_EQ(heldOff.title, name + " Export");
    EXPECT_EQ(heldOff.text, "An export of " + words +
                                " under way. Please wait until it is done before exporting the list again.");
  }
}

// The lock file of a database, beside it.
fs::path lockOf(const fs::path& database) {
  return database.parent_path() / ("." + database.filename().string() + ".lock");
}

// Whether a process holds the lock of the database.
bool lockHeld(const fs::path& database) {
  const int fd = ::open(lockOf(database).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return false;
  const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  ::close(fd);
  return held;
}

// Another program's export of a database: a process of its own that holds
// the database's lock until it is let go, or for the seconds given at most.
class OtherExport {
 public:
  OtherExport(const fs::path& database, unsigned seconds) {
    const std::string lock = lockOf(database).string();
    int ready[2];
    EXPECT_EQ(::pipe(ready), 0);
    m_pid = ::fork();
    if (m_pid == 0) {
      const int fd = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
      if (fd < 0 || ::flock(fd, LOCK_EX) != 0) ::_exit(1);
      if (::write(ready[1], "h", 1) != 1) ::_exit(1);
      ::sleep(seconds);
      ::unlink(lock.c_str());  // as an export lets it go
      ::_exit(0);
    }
    ::close(ready[1]);
    char held = 0;
    EXPECT_EQ(::read(ready[0], &held, 1), 1) << "the other export took no lock";
    ::close(ready[0]);
  }
  ~OtherExport() { letGo(); }
  OtherExport(const OtherExport&) = delete;
  OtherExport& operator=(const OtherExport&) = delete;
  pid_t pid() const { return m_pid; }
  // Ends the other export at once (killed: its lock file stays, unheld).
  void letGo() {
    if (m_pid <= 0) return;
    ::kill(m_pid, SIGKILL);
    int status = 0;
    ::waitpid(m_pid, &status, 0);
    m_pid = 0;
  }

 private:
  pid_t m_pid = 0;
};

// What the wait for another export's lock is told as.
std::string waitingFor(const fs::path& database, pid_t holder) {
  return database.string() + " is being written by another export (process " + std::to_string(holder) +
         "), which holds its lock " + lockOf(database).string();
}

// The visible wait window, or null.
WaitWindow* shownWaitWindow() {
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (auto* wait = dynamic_cast<WaitWindow*>(widget); wait && wait->isVisible()) return wait;
  return nullptr;
}

// Whether a wait window shows that the export waits for another export: it
// has tried the lock and found it held.
bool waitIsShown() {
  const WaitWindow* wait = shownWaitWindow();
  return wait && wait->hyperLabel().description.starts_with("Waiting until the other export is done: ");
}

// Acts once, at the first pass of the export through its events (its
// windows drawn and answering) at which a mark of its progress shows; counts
// the passes. Every moment the test acts at comes from the export's own
// progress, whatever the speed of the machine.
class AtMark {
 public:
  AtMark(std::function<bool()> mark, std::function<void()> act)
      : m_mark(std::move(mark)), m_act(std::move(act)) {
    QObject::connect(&m_timer, &QTimer::timeout, [this] {
      ++m_passes;
      if (m_done || !m_mark()) return;
      m_done = true;
      m_actedAt = m_passes;
      m_act();
    });
    m_timer.start(0);
  }
  bool done() const { return m_done; }
  // The passes since the act (all of them before it).
  int passesSince() const { return m_passes - m_actedAt; }

 private:
  std::function<bool()> m_mark;
  std::function<void()> m_act;
  QTimer m_timer;
  bool m_done = false;
  int m_passes = 0;
  int m_actedAt = 0;
};

// A table export that finds the database held by another export asks after
// a few seconds whether to wait or to cancel: Cancel writes nothing, takes
// no lock and says why it waited. Escape on the wait window asks at once,
// whether it came as the window opened (before the export tried the lock)
// or once the wait was shown; Wait goes on waiting, with the wait window
// shown again, and the table arrives once the other export is done.
TEST(ExportBrowser2Table, AWaitForAnotherExportAsksAndCanBeCancelled) {
  ExportHost host;
  // A folder no other user may write, whatever the umask: only there is a
  // lock a killed export left taken for the export's own.
  fs::permissions(host.out, fs::perms(0755), fs::perm_options::replace);
  const fs::path book = host.out / "held.mdb";
  test::sqliteExec(book, "create table mine (x integer);");
  using Clock = std::chrono::steady_clock;
  constexpr unsigned kHeldAtMost = 600;  // the other export holds its lock until it is let go
  {
    OtherExport other(book, kHeldAtMost);
    const auto before = test::fileDigests(host.out);
    host.prompter.answer(kAnswerOk, book.string()).answer(1).answer(2);  // Append, then Cancel Export
    const auto started = Clock::now();
    EXPECT_FALSE(ExportBrowser2Table(host.list, "L", "", {}));
    const auto took = Clock::now() - started;
    const auto& boxes = host.prompter.boxes();
    ASSERT_EQ(boxes.size(), 4u) << boxes.back().text;
    EXPECT_EQ(boxes[2].kind, BoxKind::Option);
    EXPECT_EQ(boxes[2].title, "L Export");
    EXPECT_EQ(boxes[2].options, (std::vector<std::string>{"Wait", "Cancel Export"}));
    EXPECT_EQ(boxes[2].text, "The database cannot be written yet: " + waitingFor(book, other.pid()) +
                                 ".\n\nWait until that export is done, or cancel this export?");
    EXPECT_GE(took, std::chrono::milliseconds(2900)) << "asked after 3 s";
    EXPECT_EQ(boxes[3].kind, BoxKind::Warning);
    EXPECT_EQ(boxes[3].text, "The export is cancelled: nothing was written into the file " + book.string() +
                                 ".\nIt waited because " + waitingFor(book, other.pid()) + ".");
    EXPECT_EQ(test::changedFiles(before, test::fileDigests(host.out)), std::vector<std::string>{});
    EXPECT_TRUE(lockHeld(book)) << "the other export keeps its lock";
  }
  EXPECT_FALSE(lockHeld(book)) << "the cancelled export holds no lock";
  EXPECT_EQ(tables(book), std::vector<std::string>{"mine"});

  struct Case {
    const char* when;
    std::function<bool()> mark;
    const char* database;
  };
  const Case cases[] = {
      {"as the wait window opens", [] { return shownWaitWindow() != nullptr; }, "early.mdb"},
      {"once the wait is shown", waitIsShown, "later.mdb"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.when);
    const fs::path escaped = host.out / c.database;
    test::sqliteExec(escaped, "create table mine (x integer);");
    OtherExport other(escaped, kHeldAtMost);
    AtMark escape(c.mark, [] {
      QKeyEvent key(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
      QApplication::sendEvent(shownWaitWindow(), &key);
    });
    std::optional<int> passesToQuestion;
    bool closedWhenAsked = false;
    OnEachBox asking(host.prompter, [&](const BoxRequest& box) {
      if (box.options.empty() || box.options[0] != "Wait") return;
      passesToQuestion = escape.passesSince();
      closedWhenAsked = shownWaitWindow() == nullptr;
    });
    // Once Wait was answered, the wait goes on in the window shown again.
    AtMark waitedOn([&] { return passesToQuestion && waitIsShown(); }, [&] { other.letGo(); });
    host.prompter.answer(kAnswerOk, escaped.string()).answer(1).answer(1);  // Append, then Wait
    EXPECT_TRUE(ExportBrowser2Table(host.list, "L", "", {})) << host.prompter.boxes().back().text;
    EXPECT_TRUE(escape.done()) << "no wait window was shown";
    ASSERT_TRUE(passesToQuestion.has_value()) << "Escape left a wait nobody sees";
    EXPECT_TRUE(closedWhenAsked) << "the wait window the user closed was shown again before the question";
    // At once: at the export's next pass through its events, not 3 s of
    // passes later.
    EXPECT_LE(*passesToQuestion, 3) << "asked as soon as the wait window was closed";
    EXPECT_TRUE(waitedOn.done()) << "the wait window shows again after Wait";
    EXPECT_EQ(host.prompter.boxes().back().title, "Query List Export Successful");
    const std::string table = exportedTableName(host.prompter);
    EXPECT_EQ(tables(escaped), (std::vector<std::string>{table, "mine"}));
    EXPECT_EQ(rowCount(escaped, table), 2);
    EXPECT_FALSE(fs::exists(lockOf(escaped))) << "the lock is let go";
  }
}

// The question whether to wait for another export shows its two choices
// only, in the real box: Wait and Cancel Export, no Cancel of the box's own
// beside them; Cancel Export cancels the export.
TEST(ExportBrowser2Table, TheWaitQuestionShowsWaitAndCancelExportOnly) {
  ExportHost host;
  const fs::path book = host.out / "asked.mdb";
  test::sqliteExec(book, "create table mine (x integer);");
  OtherExport other(book, 600);
  QtPrompter real;
  RealOptionBoxes boxes(host.prompter, real);
  std::vector<std::string> shown;
  AtMark answer([] { return dynamic_cast<OptionBox*>(QApplication::activeModalWidget()) != nullptr; },
                [&] {
                  auto* box = dynamic_cast<OptionBox*>(QApplication::activeModalWidget());
                  BetterPushButton* cancelExport = nullptr;
                  for (int n = 1; n <= 3; ++n) {
                    if (!box->button(n).isVisible()) continue;
                    shown.push_back(box->button(n).text().toStdString());
                    if (shown.back() == "Cancel Export") cancelExport = &box->button(n);
                  }
                  if (cancelExport) {
                    cancelExport->click();
                  } else {
                    box->reject();
                  }
                });
  host.prompter.answer(kAnswerOk, book.string()).answer(1);  // Append
  EXPECT_FALSE(ExportBrowser2Table(host.list, "L", "", {}));
  EXPECT_EQ(shown, (std::vector<std::string>{"Wait", "Cancel Export"}));
  const BoxRequest& last = host.prompter.boxes().back();
  EXPECT_EQ(last.kind, BoxKind::Warning);
  EXPECT_TRUE(last.text.starts_with("The export is cancelled: nothing was written into the file "))
      << last.text;
  EXPECT_EQ(tables(book), std::vector<std::string>{"mine"});
}

// While a table export waits for another export's lock, another program
// changes what is at the chosen name: only the file the question was about
// (the same file, not another saved or linked at its name) is written. A
// database another export wrote into meanwhile is still that file: an
// Overwrite of it adds the table, and the box says so.
TEST(ExportBrowser2Table, AfterItsWaitTheExportWritesOnlyTheFileAskedAbout) {
  ExportHost host;
  const fs::path book = host.out / "T.mdb";
  const fs::path elsewhere = host.out / "elsewhere" / "other.mdb";
  fs::create_directories(elsewhere.parent_path());
  const std::string waited =
      " while the export waited for another export, so nothing is written into it or in "
      "its place.";
  const std::string replaced = "The file " + book.string() + " was replaced by another file" + waited +
                               "\n\nExport again to be asked about the file that is at that name now.";
  const std::string removed =
      "The file " + book.string() + " was removed or renamed" + waited +
      "\n\nExport again to make a new database at that name, or to be asked about a file put there since.";
  const std::string note =
      "\n\nThe database was written by another export or program after Overwrite was chosen, so the "
      "table "
      "was added to it: it was not overwritten.";
  enum class Change { Saved, HardLink, Removed, WrittenInto, MadeByExport };
  struct Case {
    bool existing;
    int answer;
    Change change;
    std::string refusal;            // empty: written
    std::vector<std::string> kept;  // the tables beside the exported one
    bool noted = false;             // the box says the Overwrite added
  };
  const Case cases[] = {
      {true, 1, Change::Saved, replaced, {}},
      {true, 2, Change::Saved, replaced, {}},
      {true, 1, Change::HardLink, replaced, {}},
      {true, 2, Change::HardLink, replaced, {}},
      {true, 1, Change::Removed, removed, {}},
      {true, 2, Change::Removed, removed, {}},
      {true, 1, Change::WrittenInto, "", {"mine", "theirs"}},
      {true, 2, Change::WrittenInto, "", {"mine", "theirs"}, true},
      {false,
       2,
       Change::HardLink,
       "The file " + book.string() +
           ", made while the export waited for another export, is a further name of a file elsewhere (a hard "
           "link), so nothing is written into it or in its place.\n\nExport again and choose another file.",
       {}},
      {false, 2, Change::MadeByExport, "", {"theirs"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.answer) + (c.existing ? " existing, change " : " new, change ") +
                 std::to_string(static_cast<int>(c.change)));
    fs::remove(book);
    fs::remove(elsewhere);
    test::sqliteExec(elsewhere, "create table elsewhere (x integer);");
    if (c.existing) test::sqliteExec(book, "create table mine (x integer);");
    OtherExport other(book, 600);
    // Changed once the export has tried the lock and waits for it.
    AtMark change(waitIsShown, [&] {
      const fs::path saved = host.out / "saved.mdb";
      switch (c.change) {
        case Change::Saved:
          fs::remove(saved);
          test::sqliteExec(saved, "create table saved (x integer);");
          fs::rename(saved, book);
          break;
        case Change::HardLink:
          fs::remove(book);
          fs::create_hard_link(elsewhere, book);
          break;
        case Change::Removed:
          fs::remove(book);
          break;
        case Change::WrittenInto:
        case Change::MadeByExport:
          test::sqliteExec(book, "create table theirs (y integer);");
          break;
      }
      other.letGo();
    });
    const auto elsewhereBefore = test::fileDigests(elsewhere.parent_path());
    host.prompter.answer(kAnswerOk, book.string());
    if (c.existing) host.prompter.answer(c.answer);
    const bool written = ExportBrowser2Table(host.list, "L", "", {});
    EXPECT_TRUE(change.done()) << "the export did not wait";
    const BoxRequest& box = host.prompter.boxes().back();
    EXPECT_EQ(test::changedFiles(elsewhereBefore, test::fileDigests(elsewhere.parent_path())),
              std::vector<std::string>{})
        << "the database elsewhere keeps its bytes";
    if (!c.refusal.empty()) {
      EXPECT_FALSE(written);
      EXPECT_EQ(box.kind, BoxKind::Warning) << box.text;
      EXPECT_EQ(box.text, c.refusal);
      if (c.change == Change::Saved) {
        EXPECT_EQ(tables(book), std::vector<std::string>{"saved"});
      }
      if (c.change == Change::Removed) {
        EXPECT_FALSE(fs::exists(fs::symlink_status(book)));
      }
      continue;
    }
    ASSERT_TRUE(written) << box.text;
    const std::string table = exportedTableName(host.prompter);
    EXPECT_EQ(box.text, "The results of this data list have been exported to the database table '" + table +
                            "' in the database file " + book.string() + (c.noted ? note : ""));
    std::vector<std::string> expected = c.kept;
    expected.push_back(table);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(tables(book), expected);
    EXPECT_EQ(rowCount(book, table), 2);
  }
}

// In the user's own folder, what is at the chosen name changes once the
// question about it was answered (or, for a free name, once it was chosen)
// and before the export holds its lock, as a second export or program of
// the user's own does: nothing is written, and the box ends with a way on;
// followed as it reads, the next export writes the list.
TEST(ExportBrowser2Table, ARefusalOfWhatIsAtTheNameOnceAnsweredEndsWithAWayOnThatWorks) {
  ExportHost host;
  fs::permissions(host.out, fs::perms::owner_all, fs::perm_options::replace);
  const fs::path book = host.out / "T.mdb";
  const fs::path other = host.out / "other.mdb";
  const fs::path elsewhere = host.out / "elsewhere.mdb";
  const std::string nothing = ", so nothing is written into it or in its place.";
  const std::string askAgain = "\n\nExport again to be asked about the file that is at that name now.";
  const std::string makeAgain =
      "\n\nExport again to make a new database at that name, or to be asked about a file put there since.";
  const std::string chooseAnother = "\n\nExport again and choose another file.";
  enum class Change { Saved, Removed, Folder, HardLink };
  struct Case {
    bool existing;
    Change change;
    std::string head;  // the box's words before the way on
    std::string wayOn;
  };
  const std::string answered = " after the question about it was answered";
  const Case cases[] = {
      {true, Change::Saved,
       "The file " + book.string() + " was replaced by another file" + answered + nothing, askAgain},
      {true, Change::Removed, "The file " + book.string() + " was removed or renamed" + answered + nothing,
       makeAgain},
      {true, Change::Folder, "At " + book.string() + " is a folder ", chooseAnother},
      {false, Change::Folder, "Something that is no database file, a folder ", chooseAnother},
      {false, Change::HardLink,
       "The file " + book.string() +
           ", made after it was chosen, is a further name of a file elsewhere (a hard link)" + nothing,
       chooseAnother},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE((c.existing ? "asked, change " : "free, change ") +
                 std::to_string(static_cast<int>(c.change)));
    for (const fs::path& file : {book, other, elsewhere}) fs::remove_all(file);
    test::sqliteExec(elsewhere, "create table elsewhere (x integer);");
    if (c.existing) test::sqliteExec(book, "create table mine (x integer);");
    // The change comes as the export makes its lock, once the question (if
    // any) was answered: the lock made for the look at the file the
    // question is about comes before it.
    bool asked = !c.existing;
    bool changed = false;
    OnEachBox onQuestion(host.prompter, [&](const BoxRequest& box) {
      if (box.kind == BoxKind::Option) asked = true;
    });
    test::OwnFileHook hook([&](const std::string& path, test::Made made) {
      if (!asked || changed || made != test::Made::File ||
          !path.ends_with("/" + lockOf(book).filename().string()))
        return;
      changed = true;
      switch (c.change) {
        case Change::Saved:
          fs::remove(other);
          test::sqliteExec(other, "create table saved (x integer);");
          fs::rename(other, book);
          break;
        case Change::Removed:
          fs::remove(book);
          break;
        case Change::Folder:
          fs::remove(book);
          fs::create_directory(book);
          break;
        case Change::HardLink:
          fs::create_hard_link(elsewhere, book);
          break;
      }
    });
    host.prompter.answer(kAnswerOk, book.string());
    if (c.existing) host.prompter.answer(1);  // Append
    EXPECT_FALSE(ExportBrowser2Table(host.list, "L", "", {}));
    ASSERT_TRUE(changed) << "the export made no lock once the question was answered";
    const BoxRequest refused = host.prompter.boxes().back();
    EXPECT_EQ(refused.kind, BoxKind::Warning) << refused.text;
    EXPECT_TRUE(refused.text.starts_with(c.head)) << refused.text;
    EXPECT_TRUE(refused.text.ends_with(nothing + c.wayOn)) << refused.text;
    EXPECT_EQ(tables(elsewhere), std::vector<std::string>{"elsewhere"});
    // The way on, followed as it reads.
    const bool another = c.wayOn == chooseAnother;
    const fs::path next = another ? other : book;
    fs::remove(other);
    host.prompter.answer(kAnswerOk, next.string());
    if (fs::is_regular_file(next)) host.prompter.answer(1);  // Append into the file asked about
    ASSERT_TRUE(ExportBrowser2Table(host.list, "L", "", {})) << host.prompter.boxes().back().text;
    const std::string table = exportedTableName(host.prompter);
    EXPECT_EQ(rowCount(next, table), 2) << host.prompter.boxes().back().text;
    if (c.change == Change::Saved) {
      EXPECT_EQ(tables(book), (std::vector<std::string>{table, "saved"}));
    }
  }
}

// The system's messages in the language of the locale kCommaLocale (German),
// for the length of a test: where the system has no such messages, none
// differ from the words of the C locale, and active() is false.
class GermanSystemMessages {
 public:
  GermanSystemMessages() {
    const char* messages = std::setlocale(LC_MESSAGES, nullptr);
    m_messages = messages ? messages : "C";
    if (!m_numbers.active()) return;
    const std::string english = std::strerror(ENOSPC);
    m_active = std::setlocale(LC_MESSAGES, test::kCommaLocale) != nullptr && std::strerror(ENOSPC) != english;
  }
  ~GermanSystemMessages() { std::setlocale(LC_MESSAGES, m_messages.c_str()); }
  GermanSystemMessages(const GermanSystemMessages&) = delete;
  GermanSystemMessages& operator=(const GermanSystemMessages&) = delete;
  bool active() const { return m_active; }

 private:
  test::CommaDecimalLocale m_numbers;  // makes the locale, where the system lacks it
  std::string m_messages;
  bool m_active = false;
};

// A folder on a small disk of its own (a tmpfs) on which no further name
// can be made (each of its few inodes taken): where it cannot be mounted
// (an ordinary user), why() says so.
class NoRoomForNames {
 public:
  explicit NoRoomForNames(fs::path folder) : m_folder(std::move(folder)) {
    fs::create_directories(m_folder);
    if (::mount("tmpfs", m_folder.c_str(), "tmpfs", 0, "size=1048576,nr_inodes=16") != 0)
      m_why = std::string("a small disk needs the superuser to mount it: ") + std::strerror(errno);
    m_mounted = m_why.empty();
  }
  ~NoRoomForNames() {
    if (m_mounted) ::umount2(m_folder.c_str(), MNT_DETACH);
  }
  NoRoomForNames(const NoRoomForNames&) = delete;
  NoRoomForNames& operator=(const NoRoomForNames&) = delete;
  // Takes every name that is left.
  void fill() const {
    for (int n = 0; n < 64; ++n) {
      const int fd = ::open((m_folder / ("name" + std::to_string(n))).c_str(), O_WRONLY | O_CREAT, 0644);
      if (fd < 0) break;
      ::close(fd);
    }
  }
  const std::string& why() const { return m_why; }

 private:
  fs::path m_folder;
  std::string m_why;
  bool m_mounted = false;
};

// A lock that cannot be taken is told in a box that says exactly why,
// whoever runs the export, with the way on where there is one, and nothing
// is written: a link at the lock's name (never followed), a disk on which
// no name can be made and, for a user other than the superuser (who may
// write any folder), a folder the user may not write.
TEST(ExportBrowser2Table, ALockThatCannotBeTakenIsToldInCleanWords) {
  ExportHost host;
  const fs::path outside = host.env.root() / "outside.txt";
  std::ofstream(outside, std::ios::trunc) << "kept";
  enum class Kind { Linked, Closed, Full };
  struct Case {
    std::string folder;
    Kind kind;
    int why;  // the system's error, in the words of the locale the test runs in
  };
  std::string skipped;
  for (const Case& c : {Case{"linked", Kind::Linked, ELOOP}, Case{"closed", Kind::Closed, EACCES},
                        Case{"full", Kind::Full, ENOSPC}}) {
    SCOPED_TRACE(c.folder);
    if (c.kind == Kind::Closed && ::geteuid() == 0) {
      skipped +=
          "the case of a folder that may not be written needs an ordinary user (the superuser writes any "
          "folder). ";
      continue;
    }
    const fs::path folder = host.out / c.folder;
    fs::create_directories(folder);
    std::optional<NoRoomForNames> disk;
    if (c.kind == Kind::Full) {
      disk.emplace(folder);
      if (!disk->why().empty()) {
        skipped += "the case of a full disk: " + disk->why() + ". ";
        continue;
      }
    }
    const fs::path book = folder / "T.mdb";
    test::sqliteExec(book, "create table mine (x integer);");
    if (c.kind == Kind::Linked) fs::create_symlink(outside, lockOf(book));
    if (disk) disk->fill();
    fs::permissions(folder, c.kind == Kind::Closed ? fs::perms(0555) : fs::perms::all);
    const auto before = test::fileDigests(folder);
    host.prompter.answer(kAnswerOk, book.string()).answer(1);
    EXPECT_FALSE(ExportBrowser2Table(host.list, "L", "", {}));
    fs::permissions(folder, fs::perms::owner_all);
    const BoxRequest& box = host.prompter.boxes().back();
    EXPECT_EQ(box.kind, BoxKind::Error);
    EXPECT_EQ(box.title, "File Creation Error");
    // A link is told as what is in the way and whose it is; else the
    // cause, in the box's own words (the next test).
    const std::string why =
        c.kind == Kind::Linked ? "a symbolic link of yours (the user " + kx::userName(::geteuid()) + ") to " +
                                     outside.string() + " is in the way at its name"
        : c.kind == Kind::Full ? "the disk that holds that folder is full"
                               : "you may not make files in the folder " + folder.string();
    // What is in the way is named with the way on; a full disk says where
    // room is to be found.
    const std::string wayOn =
        c.kind == Kind::Linked ? ".\n\nIf no program uses " + lockOf(book).string() +
                                     ", remove it or rename it out of the way, and export again."
        : c.kind == Kind::Full
            ? ".\n\nFree space on that disk, or choose a file in another folder, and export again."
            : ".\n\nHave the folder's owner let you make files in it, or choose a file in a folder of your "
              "own, and export again.";
    EXPECT_EQ(box.text, "The export's lock " + lockOf(book).string() +
                            " cannot be made beside the database " + book.string() + ": " + why +
                            ", so nothing was written" + wayOn);
    EXPECT_EQ(test::changedFiles(before, test::fileDigests(folder)), std::vector<std::string>{});
    EXPECT_EQ(test::TempEnv::readFile(outside), "kept");
  }
  if (!skipped.empty()) GTEST_SKIP() << skipped;
}

// The box of a lock that cannot be made on a full disk says the cause in
// its own words, whatever language the system's messages are in, with the
// way on: freed, the disk takes the export.
TEST(ExportBrowser2Table, ALockOnAFullDiskIsToldInTheBoxsOwnWordsInAnyLanguage) {
  ExportHost host;
  const fs::path folder = host.out / "full";
  NoRoomForNames disk(folder);
  if (!disk.why().empty()) GTEST_SKIP() << "the case of a full disk: " << disk.why();
  const GermanSystemMessages german;
  if (!german.active())
    GTEST_SKIP() << "the system has no messages in " << test::kCommaLocale << " that differ from its own";
  const std::string systemWords = std::strerror(ENOSPC);
  const fs::path book = folder / "T.mdb";
  test::sqliteExec(book, "create table mine (x integer);");
  disk.fill();
  host.prompter.answer(kAnswerOk, book.string()).answer(1);  // Append
  EXPECT_FALSE(ExportBrowser2Table(host.list, "L", "", {}));
  const BoxRequest full = host.prompter.boxes().back();
  EXPECT_EQ(full.kind, BoxKind::Error);
  EXPECT_EQ(full.title, "File Creation Error");
  EXPECT_EQ(full.text,
            "The export's lock " + lockOf(book).string() + " cannot be made beside the database " +
                book.string() +
                ": the disk that holds that folder is full, so nothing was written.\n\nFree space on "
                "that disk, or choose a file in another folder, and export again.");
  EXPECT_EQ(full.text.find(systemWords), std::string::npos) << "the system's words, in its language";
  EXPECT_EQ(tables(book), std::vector<std::string>{"mine"});
  // The way on: space freed on that disk.
  for (int n = 0; n < 64; ++n) fs::remove(folder / ("name" + std::to_string(n)));
  host.prompter.answer(kAnswerOk, book.string()).answer(1);  // Append
  EXPECT_TRUE(ExportBrowser2Table(host.list, "L", "", {})) << host.prompter.boxes().back().text;
  EXPECT_EQ(tables(book).size(), 2u);
}

// Every box of a lock not taken begins as a sentence of its own and says
// the cause in its own words, whatever language the system's messages are
// in; its way on, followed as written, lets the next Append through, which
// adds the list's table once beside what the database held: what lies at
// the lock's name removed, or the folder opened to the user (an ordinary
// user's case: the superuser writes any folder).
TEST(ExportBrowser2Table, ALockNotTakenIsToldInTheBoxsOwnWordsAndItsWayOnWorks) {
  ExportHost host;
  const GermanSystemMessages german;
  if (!german.active())
    GTEST_SKIP() << "the system has no messages in " << test::kCommaLocale << " that differ from its own";
  struct Case {
    std::string folder;
    std::function<void(const fs::path& folder, const fs::path& lock)> refuse;
    std::function<void(const fs::path& folder, const fs::path& lock)> followWayOn;
    std::string cause;  // after the lock's and the database's names
    std::string wayOn;
    int systemError;  // whose words, in the system's language, the box leaves out
    bool ordinaryUserOnly;
  };
  const std::string removeIt = "remove it or rename it out of the way, and export again.";
  const Case cases[] = {
      {"piped", [](const fs::path&, const fs::path& lock) { ASSERT_EQ(::mkfifo(lock.c_str(), 0600), 0); },
       [](const fs::path&, const fs::path& lock) { fs::remove(lock); },
       "a named pipe of yours (the user " + kx::userName(::geteuid()) + ") is in the way at its name",
       "If no program uses <lock>, " + removeIt, ENXIO, false},
      {"shut", [](const fs::path& folder, const fs::path&) { fs::permissions(folder, fs::perms(0555)); },
       [](const fs::path& folder, const fs::path&) { fs::permissions(folder, fs::perms(0755)); },
       "you may not make files in the folder <folder>",
       "Have the folder's owner let you make files in it, or choose a file in a folder of your own, and "
       "export again.",
       EACCES, true},
  };
  std::string skipped;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    if (c.ordinaryUserOnly && ::geteuid() == 0) {
      skipped += "the case \"" + c.folder + "\" needs an ordinary user (the superuser writes any folder). ";
      continue;
    }
    const fs::path folder = host.out / c.folder;
    fs::create_directories(folder);
    const fs::path book = folder / "T.mdb";
    test::sqliteExec(book, "create table mine (x integer); insert into mine values (7);");
    c.refuse(folder, lockOf(book));
    host.prompter.answer(kAnswerOk, book.string()).answer(1);  // Append
    EXPECT_FALSE(ExportBrowser2Table(host.list, "L", "", {}));
    const BoxRequest box = host.prompter.boxes().back();
    auto named = [&](std::string text) {
      for (const auto& [mark, name] : {std::pair<std::string, std::string>{"<lock>", lockOf(book).string()},
                                       {"<folder>", folder.string()}})
        if (const auto at = text.find(mark); at != std::string::npos) text.replace(at, mark.size(), name);
      return text;
    };
    EXPECT_EQ(box.title, "File Creation Error");
    EXPECT_EQ(box.text, "The export's lock " + lockOf(book).string() +
                            " cannot be made beside the database " + book.string() + ": " + named(c.cause) +
                            ", so nothing was written.\n\n" + named(c.wayOn));
    EXPECT_EQ(box.text.find(std::strerror(c.systemError)), std::string::npos) << "the system's own words";
    EXPECT_EQ(tables(book), std::vector<std::string>{"mine"});
    c.followWayOn(folder, lockOf(book));
    host.prompter.answer(kAnswerOk, book.string()).answer(1);  // Append
    EXPECT_TRUE(ExportBrowser2Table(host.list, "L", "", {})) << host.prompter.boxes().back().text;
    const auto names = tables(book);
    ASSERT_EQ(names.size(), 2u);
    for (const std::string& name : names) EXPECT_EQ(rowCount(book, name), name == "mine" ? 1 : 2) << name;
  }
  if (!skipped.empty()) GTEST_SKIP() << skipped;
}

// The content and the permission bits of a file.
std::pair<std::string, unsigned> contentAndMode(const fs::path& file) {
  return {test::TempEnv::readFile(file), static_cast<unsigned>(fs::status(file).permissions())};
}

// In a folder that anyone may write (no sticky bit), a second user swaps
// each file an export makes there (the workbook export's script, the table
// export's lock) for a link to another user's file outside in the instant
// it is made, or the folder a table export makes there for a link to
// another folder: nothing is written through a link, the files outside
// keep their bytes and their mode, and the database chosen never becomes a
// link. Every case swaps what it names.
TEST(ExportOwnFiles, NothingIsWrittenThroughALinkSwappedInAsAFileIsMade) {
  ExportHost host;
  writeExporter(host.env, "exit 0");
  fs::permissions(host.out, fs::perms::all);
  const fs::path outside = host.env.root() / "outside";
  fs::remove_all(outside);
  fs::create_directories(outside);
  const fs::path victim = outside / "victim.mdb";
  test::sqliteExec(victim, "create table secret (x integer); insert into secret values (42);");
  fs::permissions(victim, fs::perms::owner_read | fs::perms::owner_write);
  const fs::path book = host.out / "T.mdb";
  // The export's own names in the folder: its script, and what it makes
  // beside the database (its lock ".T.mdb.lock", its folder
  // ".T.mdb.exporting-<id>").
  auto own = [&](const fs::path& path) {
    // The folder as the export reaches it: by its name, or through the
    // handle it holds on it.
    std::error_code ec;
    if (!fs::equivalent(path.parent_path(), host.out, ec)) return false;
    const std::string name = path.filename().string();
    const std::string mark = ".T.mdb.exporting-";
    return path.extension() == ".pqm" || name == ".T.mdb.lock" ||
           (name.rfind(mark, 0) == 0 && name.size() > mark.size() &&
            name.find_first_not_of("0123456789", mark.size()) == std::string::npos);
  };
  const fs::path ownFolder = host.out / (".T.mdb.exporting-" + std::to_string(::getpid()));
  test::FakeBrowser wrong = browserOf({"nosuch"});  // a statement that fails
  enum class Export { Workbook, NewTable, OverwrittenTable, FailingTable };
  // The workbook export makes no folder in the folder (the exporter's own
  // is the exporter tests' to swap).
  const std::pair<Export, test::Made> cases[] = {
      {Export::Workbook, test::Made::File},           {Export::NewTable, test::Made::File},
      {Export::NewTable, test::Made::Folder},         {Export::OverwrittenTable, test::Made::File},
      {Export::OverwrittenTable, test::Made::Folder}, {Export::FailingTable, test::Made::File},
      {Export::FailingTable, test::Made::Folder}};
  for (const auto& [how, swapped] : cases) {
    SCOPED_TRACE(std::to_string(static_cast<int>(how)) + (swapped == test::Made::File ? " file" : " folder"));
    const auto outsideBefore = test::fileDigests(outside);
    const auto victimBefore = contentAndMode(victim);
    fs::remove(book);
    if (how != Export::Workbook && how != Export::NewTable)
      test::sqliteExec(book, "create table mine (x integer);");
    int swaps = 0;
    test::OwnFileHook hook([&](const std::string& made, test::Made kind) {
      const fs::path path(made);
      if (kind != swapped || !own(path)) return;
      if (kind == test::Made::File) {
        fs::remove(path);
      } else {
        fs::rename(path, path.string() + ".moved");
      }
      fs::create_symlink(kind == test::Made::File ? victim : outside, path);
      ++swaps;
    });
    host.prompter.answer(kAnswerOk, (how == Export::Workbook ? host.out / "W.xls" : book).string());
    if (fs::exists(book)) host.prompter.answer(2);
    host.list.browser = how == Export::FailingTable ? &wrong : &host.browser;
    if (how == Export::Workbook) {
      ExportBrowser2XL(host.list, "L", host.out.string());
    } else {
      ExportBrowser2Table(host.list, "L", "", {});
    }
    EXPECT_EQ(swaps, 1) << "the case swaps what it names";
    host.list.browser = &host.browser;
    EXPECT_EQ(contentAndMode(victim), victimBefore);
    EXPECT_EQ(test::changedFiles(outsideBefore, test::fileDigests(outside)), std::vector<std::string>{});
    if (how != Export::Workbook) {
      EXPECT_FALSE(fs::is_symlink(fs::symlink_status(book))) << "the database chosen became the link";
      const BoxRequest& box = host.prompter.boxes().back();
      EXPECT_EQ(box.title, "File Creation Error");
      if (swapped == test::Made::Folder) {
        EXPECT_EQ(box.text.rfind("Can't create file " + book.string() + ": cannot create the folder " +
                                     ownFolder.string() + ": a symbolic link",
                                 0),
                  0u)
            << box.text;
      } else {
        EXPECT_EQ(box.text.rfind("The export's lock " + host.out.string() +
                                     "/.T.mdb.lock cannot be made beside the database " + book.string() +
                                     ": a symbolic link",
                                 0),
                  0u)
            << box.text;
      }
      if (how == Export::NewTable) {
        EXPECT_FALSE(fs::exists(fs::symlink_status(book)));
      } else {
        EXPECT_EQ(tables(book), std::vector<std::string>{"mine"});
      }
      // The export's own folder is gone, whatever came of the export; a
      // link the other user put at its name is theirs.
      if (swapped == test::Made::File) {
        EXPECT_FALSE(fs::exists(fs::symlink_status(ownFolder)));
      }
    }
    for (const auto& entry : fs::directory_iterator(host.out))
      if (fs::is_symlink(entry.symlink_status()) || entry.path().extension() == ".moved" ||
          entry.path().extension() == ".pqm")
        fs::remove_all(entry.path());
  }
}

// Each export asks its own question about a file that exists (Append or
// Overwrite, Insert or Overwrite): its save dialog gives the file without
// asking whether to replace it first.
TEST(ExportSaveDialog, LeavesTheQuestionAboutAnExistingFileToTheExport) {
  ExportHost host;
  EXPECT_EQ(test::saveDialogConfirmsOverwrite(
                [&] { ExportBrowser2Table(host.list, "Sat. list", host.out.string(), {}); }),
            false)
      << "the table export";
  EXPECT_EQ(
      test::saveDialogConfirmsOverwrite([&] { ExportBrowser2XL(host.list, "Sat. list", host.out.string()); }),
      false)
      << "the workbook export";
}

}  // namespace
}  // namespace kx
