// The orphan-record query window on crafted databases: the run, its lists,
// counters and log, the group table's two routes, stopping, the row guard,
// and the extra table picker.

#include "tools/orphan_window.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPrinter>
#include <QPushButton>
#include <QTimer>

#include "common/message_pump.h"
#include "common/sql_data_source.h"
#include "connect_trace.h"
#include "inspection_env.h"
#include "kx/small_disk.h"
#include "kx/text_fit.h"
#include "layout/fixture_builder.h"

namespace kx {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::MatchesRegex;

// Exercises the orphan-record query window against small databases built from SQL text, checking
// the lists, counters, message boxes and CR LF log a run produces. Each test builds an OrphanEnv,
// whose constructor writes the database and the log folder, then calls window(), which points the
// window's work folder at that log folder before QueryButton starts a run. A second QueryButton
// after a finished run prints instead, with the QPrinter supplied through the host's printer role.
// Message boxes are answered ahead of time through the prompter queue. The extra table picker runs
// modally, so it is driven from a zero-delay timer.
struct DirectoryHost final : QWidget, Owner, ResetWorkingDirectoryRole, ShellPrinterRole {
  // Records each folder the window asks to reset to, so a test can check that the file dialog's
  // reset happened.
  void ResetWorkingDirectory(const std::string& folder) override { resets.push_back(folder); }
  // Hands the window whatever printer a test assigned; it is null until a test sets one.
  QPrinter* ShellPrinter() override { return printer; }
  std::vector<std::string> resets;
  QPrinter* printer = nullptr;
};

// Seed schema and rows shared by every OrphanEnv, with extraSql appended after it. notice holds
// keys 1 and 7, so geo's 12, 12 and 345 are orphans (two distinct keys, three rows), while strap's
// 1 is not. grp holds group keys 100 to 103, which leaves assgn's -3, -3, 0 and 555 (four rows)
// and pl_strap's 99 orphaned; grp's own notice key 5 appears twice. There is no ngma table, so
// that check fails on this seed. The two MSys tables exist for the picker to hide.
const char* const kBaseSql =
    "create table krv_ooak (version_no integer);"
    "insert into krv_ooak values (7);"
    "create table notice (ntc_id integer);"
    "insert into notice values (1); insert into notice values (7);"
    "create table grp (grp_id integer, ntc_id integer);"
    "insert into grp values (100, 1); insert into grp values (101, 5); insert into grp values (102, 5);"
    "insert into grp values (103, 7);"
    "create table geo (ntc_id integer);"
    "insert into geo values (12); insert into geo values (1); insert into geo values (12);"
    "insert into geo values (345);"
    "create table strap (ntc_id integer); insert into strap values (1);"
    "create table cmr_grp_lnk (ntc_id integer, grp_id integer);"
    "create table assgn (grp_id integer); insert into assgn values (0); insert into assgn values (-3);"
    "insert into assgn values (-3); insert into assgn values (100); insert into assgn values (555);"
    "create table pl_strap (grp_id_dn integer); insert into pl_strap values (100); insert into pl_strap "
    "values (99);"
    "create table gpub (grp_id integer); insert into gpub values (9);"
    "create table gpub_ssn (grp_id integer); insert into gpub_ssn values (8);"
    "create table MSysObjects (id integer); create table msysACEs (id integer);";

// Reads a combo box's entries in order, so whole lists can be compared with ElementsAre.
std::vector<std::string> items(const QComboBox* list) {
  std::vector<std::string> out;
  for (int i = 0; i < list->count(); ++i) out.push_back(list->itemText(i).toStdString());
  return out;
}

// Splits a log on CR LF. Text after the last CR LF is left out of the result and fails the start
// check; an empty file yields no lines and passes.
std::vector<std::string> logLines(const std::filesystem::path& file) {
  const auto content = test::TempEnv::readFile(file);
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (auto end = content.find("\r\n"); end != std::string::npos; end = content.find("\r\n", start)) {
    lines.push_back(content.substr(start, end - start));
    start = end + 2;
  }
  EXPECT_EQ(start, content.size()) << "every line ends with CR LF";
  return lines;
}

// Per-test fixture: writes the named database from the seed SQL plus extraSql, and creates the
// logs folder the window writes into.
struct OrphanEnv : test::InspectionEnv {
  DirectoryHost host;
  std::filesystem::path file;
  std::filesystem::path logFolder = env.root() / "logs";

  explicit OrphanEnv(const std::string& name = "qrtdb.mdb", const std::string& extraSql = {}) {
    // The file name matters. As the run tests show, a qrtdb name checks grp directly against
    // notice, while the krv names take the temporary-database route.
    file = database(name, kBaseSql + extraSql);
    std::filesystem::create_directories(logFolder);
  }
  std::unique_ptr<OrphanWindow> window() {
    auto w = std::make_unique<OrphanWindow>(&host, file.string());
    // Sends logs to logFolder so logFile() can find them; ALogThatCannotBeWrittenIsReported
    // overrides this with a folder that does not exist.
    w->setWorkFolder(logFolder.string() + "/");
    return w;
  }
  // Joins the log folder with the name the window chose, which is only known once the window
  // exists.
  std::filesystem::path logFile(const OrphanWindow& w) const { return logFolder / w.logFileName(); }
};

// A window opened on a file registers a writable KRV-ORPHAN data source for it and raises no box;
// the counters stay blank until a run.
TEST(OrphanWindow, FromAFileRegistersItsDataSourceAndBlanksTheCounters) {
  OrphanEnv e;
  auto w = e.window();
  EXPECT_TRUE(w->INITOK);
  EXPECT_EQ(sql::dataSourceDatabase("KRV-ORPHAN"), e.file.string());
  EXPECT_FALSE(sql::dataSourceReadOnly("KRV-ORPHAN"));
  EXPECT_EQ(w->windowTitle().toStdString(), "KRV Database Orphan Query: " + w->connection()->databaseName());
  EXPECT_EQ(w->counter("GEOCNT")->text(), "");
  EXPECT_EQ(w->counter("OTHERCNT")->text(), "");
  EXPECT_EQ(w->otherText()->text(), "???:");
  EXPECT_TRUE(w->queryButton()->isEnabled());
  EXPECT_TRUE(e.prompter.boxes().empty());
}

// Three ways to start: with no database, where the cancelled file dialog leaves the window
// unusable; with an unknown source name, which reports an initialization error; and with an
// already registered SQLDataSource, which works.
TEST(OrphanWindow, WithoutUsableDatabaseQueryIsDisabled) {
  OrphanEnv e;
  e.prompter.answer(kAnswerCancel);  // the file dialog, shown during construction
  OrphanWindow none(&e.host, OrphanWindow::Database{});
  EXPECT_FALSE(none.INITOK);
  EXPECT_FALSE(none.queryButton()->isEnabled());
  ASSERT_EQ(e.prompter.boxes().size(), 1u);
  EXPECT_EQ(e.prompter.boxes()[0].title, "Orphan Query Database Selection");
  EXPECT_THAT(e.host.resets, ElementsAre("Get Orphan Query DB dialog"));
  EXPECT_EQ(none.windowTitle(), "KRV Database Orphan Query: ");

  OrphanWindow named(&e.host, std::string("NO-SUCH-SOURCE"));
  EXPECT_FALSE(named.INITOK);
  EXPECT_FALSE(named.queryButton()->isEnabled());
  EXPECT_EQ(e.titles().back(), "KRV Database Orphan Error!");
  EXPECT_EQ(e.prompter.boxes().back().text, "Initialization Error");

  e.registerSource("KRV-TEST-ORPHAN", e.file);
  SQLDataSource source("KRV-TEST-ORPHAN", e.file.string());
  OrphanWindow fromSource(&e.host, &source);
  EXPECT_TRUE(fromSource.INITOK);
}

// Each of the three Database forms logs in exactly once, using the user named in kx_soft.ini. The
// ini file is removed afterwards so later tests see no login settings.
TEST(OrphanWindow, ItsOwnConnectionsUseTheLoginOfKxSoftIni) {
  OrphanEnv e;
  e.registerSource("KRV-TEST-ORPHAN", e.file);
  e.env.writeFile("windows/kx_soft.ini", "[Global]\nCD32UserID=viewer\nCD32Password=pw32\n");
  SQLDataSource source("KRV-TEST-ORPHAN", e.file.string());
  const std::pair<const char*, OrphanWindow::Database> cases[] = {
      {"a database file", e.file.string()},
      {"a data source name", std::string("KRV-TEST-ORPHAN")},
      {"a data source", &source},
  };
  for (const auto& [what, database] : cases) {
    SCOPED_TRACE(what);
    test::ConnectTrace trace;
    OrphanWindow w(&e.host, database);
    EXPECT_TRUE(w.INITOK);
    EXPECT_EQ(trace.logins(), (std::vector<test::ConnectTrace::Login>{{"viewer", 4}}));
  }
  std::filesystem::remove(e.env.windir() / "kx_soft.ini");
}

// The window at its default size: every text fits its control and no two
// controls answer the same Alt key.
TEST(OrphanWindow, EveryTextFitsItsControl) {
  OrphanEnv e;
  auto w = e.window();
  w->show();
  QApplication::processEvents();
  EXPECT_THAT(test::textThatDoesNotFit(*w), ::testing::IsEmpty());
  EXPECT_THAT(test::sharedMnemonics(*w), ::testing::IsEmpty());
}

TEST(OrphanWindow, RunListsOrphansCountsThemAndLogsEveryTable) {
  OrphanEnv e;  // named qrtdb: grp is checked directly against notice
  sql::Connection* connection = nullptr;
  auto w = e.window();
  connection = w->connection();
  // Runs every table check and returns only after the run has finished; each box raised on the way
  // is recorded by the prompter.
  w->QueryButton();

  // geo: key 12 is on two rows and 345 on one, giving two entries and a row count of 3; the first
  // entry is selected.
  EXPECT_THAT(items(w->list("GEOLIST")), ElementsAre("000000012 (2)", "000000345 (1)"));
  EXPECT_EQ(w->list("GEOLIST")->currentText(), "000000012 (2)");
  EXPECT_EQ(w->counter("GEOCNT")->text(), "3");
  // strap's only key exists in notice, so the list reads none and the counter is 0. A missing
  // table instead shows absent and leaves its counter blank.
  EXPECT_THAT(items(w->list("STRAPLIST")), ElementsAre("-- none --"));
  EXPECT_EQ(w->counter("STRAPCNT")->text(), "0");
  EXPECT_THAT(items(w->list("NGMALIST")), ElementsAre("-- absent --"));
  EXPECT_EQ(w->counter("NGMACNT")->text(), "");
  // grp's notice key 5 is missing from notice and sits on two rows.
  EXPECT_THAT(items(w->list("GRPLIST")), ElementsAre("000000005 (2)"));
  // Keys of 0 and below are listed like any other.
  EXPECT_THAT(items(w->list("ASSGNLIST")), ElementsAre("-00000003 (2)", "000000000 (1)", "000000555 (1)"));
  EXPECT_EQ(w->counter("ASSGNCNT")->text(), "4");
  // pl_strap is compared with the group keys of grp.
  EXPECT_THAT(items(w->list("PLSTRAPLIST")), ElementsAre("000000099 (1)"));
  EXPECT_THAT(items(w->list("GPUBLIST")), ElementsAre("000000009 (1)"));  // version 7: gpub

  const auto titles = e.titles();
  // The failed ngma statement is reported exactly once, and the completion box is the last one
  // raised.
  EXPECT_EQ(std::count(titles.begin(), titles.end(), "Orphan Error (1): ngma"), 1);
  EXPECT_EQ(titles.back(), "Orphan Query Completion");
  const auto& ngma = *std::find_if(e.prompter.boxes().begin(), e.prompter.boxes().end(),
                                   [](const BoxRequest& b) { return b.title == "Orphan Error (1): ngma"; });
  EXPECT_EQ(ngma.text,
            "Unable to execute SQL:\nselect ntc_id from ngma where ntc_id  not IN (select ntc_id from "
            "notice) order by ntc_id");
  EXPECT_THAT(e.prompter.boxes().back().text,
              MatchesRegex("  Process completed at ..:..:..\n\nFor complete details, see log file: .*"));
  EXPECT_THAT(e.prompter.boxes().back().text, HasSubstr(e.logFile(*w).string()));

  // Log layout: four header lines, then for each table a processing line followed by one line per
  // orphan key, with its row count right-aligned in a three-wide field.
  const auto lines = logLines(e.logFile(*w));
  ASSERT_GT(lines.size(), 12u);
  EXPECT_THAT(lines[0], MatchesRegex("Orphan Query begun at ..:..:.. on .*"));
  EXPECT_EQ(lines[1], " ");
  EXPECT_EQ(lines[2], "Database being examined: " + w->databaseName());
  EXPECT_EQ(lines[3], " ");
  EXPECT_THAT(lines[4], MatchesRegex("  Processing table: geo       @..:..:.."));
  EXPECT_EQ(lines[5], "  - 000000012   (total rows found:   2)");
  EXPECT_EQ(lines[6], "  - 000000345   (total rows found:   1)");
  EXPECT_THAT(lines[7], MatchesRegex("  Processing table: strap     @..:..:.."));
  // A table with no orphans logs only a total line, with the key column left blank.
  EXPECT_EQ(lines[8], "                (total rows found:   0)");
  EXPECT_THAT(lines[9], MatchesRegex("  Processing table: ngma      @..:..:.."));
  // ngma's failure adds no key lines, so the next table's processing line follows directly.
  EXPECT_THAT(lines[10], MatchesRegex("  Processing table: non_geo   @..:..:.."));
  const auto cmr = std::find_if(lines.begin(), lines.end(), [](const std::string& l) {
    return l.find("cmr_grp_ln@") != std::string::npos;
  });
  EXPECT_NE(cmr, lines.end());  // a long name is cut to keep 30 characters
  EXPECT_EQ(lines[lines.size() - 2], "");
  EXPECT_THAT(lines.back(), MatchesRegex("  Process completed at ..:..:.."));

  // A finished run turns Query into Print and Cancel into Close, and the run's connection is
  // closed.
  EXPECT_EQ(w->state(), OrphanWindow::Finished);
  EXPECT_EQ(w->queryButton()->text(), "&Print");
  EXPECT_TRUE(w->queryButton()->isEnabled());
  EXPECT_EQ(w->cancelButton()->text(), "&Close");
  EXPECT_FALSE(connection->isConnected());
}

// The window's image printed on the host's PDF printer: each print goes to a
// file of its own in the documents folder and says where it went; a print
// that cannot begin is reported, never called completed.
TEST(OrphanWindow, EachPrintSaysWhereItWentOrThatItFailed) {
  OrphanEnv e;
  const auto documents = e.env.root() / "home" / "Documents";
  std::filesystem::create_directories(documents);
  // Removes earlier prints, so the first print takes the plain name and the second gets the (2)
  // suffix.
  for (const char* name : {"KRV Database Orphan Query.pdf", "KRV Database Orphan Query (2).pdf"})
    std::filesystem::remove(documents / name);
  QPrinter printer;
  printer.setOutputFormat(QPrinter::PdfFormat);
  e.host.printer = &printer;
  auto w = e.window();
  w->QueryButton();
  ASSERT_EQ(w->state(), OrphanWindow::Finished);
  for (const char* name : {"KRV Database Orphan Query.pdf", "KRV Database Orphan Query (2).pdf"}) {
    w->QueryButton();  // Print
    EXPECT_EQ(e.prompter.boxes().back().title, "Print Request");
    EXPECT_EQ(e.prompter.boxes().back().text,
              "The print job \"KRV Database Orphan Query\" was written to the file\n" +
                  (documents / name).string());
    EXPECT_GT(std::filesystem::file_size(documents / name), 1000u);
  }
  EXPECT_TRUE(printer.outputFileName().isEmpty()) << "the host's printer keeps its own setting";

  // An output file in a folder that does not exist keeps the print from starting; the box that
  // reports this names that path.
  const auto nowhere = e.env.root() / "no-such-folder" / "orphans.pdf";
  printer.setOutputFileName(QString::fromStdString(nowhere.string()));
  w->QueryButton();
  EXPECT_FALSE(std::filesystem::exists(nowhere));
  EXPECT_EQ(e.prompter.boxes().back().title, "KRV Database Orphan Query");
  EXPECT_THAT(e.prompter.boxes().back().text, HasSubstr("could not be started"));
  EXPECT_THAT(e.prompter.boxes().back().text, HasSubstr(nowhere.string()));
  EXPECT_EQ(w->messageArea()->text().toStdString(), "  Window image print failed.");
}

// A print of the window whose file the disk cannot hold is reported with
// the reason, never called completed, and leaves no file behind.
TEST(OrphanWindow, APrintOnAFullDiskIsReportedNeverCompleted) {
  OrphanEnv e;
  test::SmallDisk disk(e.env.root() / "full");
  // Skipped where a small full disk cannot be mounted.
  if (!disk.mounted()) GTEST_SKIP() << disk.why();
  QPrinter printer;
  printer.setOutputFormat(QPrinter::PdfFormat);
  const auto pdf = disk.folder() / "orphans.pdf";
  printer.setOutputFileName(QString::fromStdString(pdf.string()));
  e.host.printer = &printer;
  auto w = e.window();
  w->QueryButton();
  ASSERT_EQ(w->state(), OrphanWindow::Finished);
  w->QueryButton();  // Print
  EXPECT_EQ(e.prompter.boxes().back().title, "KRV Database Orphan Query");
  EXPECT_THAT(e.prompter.boxes().back().text,
              HasSubstr("the disk holding " + disk.folder().string() + " is full"));
  EXPECT_EQ(w->messageArea()->text().toStdString(), "  Window image print failed.");
  EXPECT_FALSE(std::filesystem::exists(pdf));
}

// A generated version-7 database and the installed reference folder's
// version-6 container as the group check's template: every table and key the
// check reads is there, so no check fails and no list shows "-- absent --".
TEST(OrphanWindow, AGeneratedDatabaseWithTheInstalledTemplateMissesNothing) {
  OrphanEnv e("generated7.mdb");
  layout::FixtureOptions options;
  options.version = "7";
  options.notices = 15;
  layout::FixtureBuilder(options).build(e.file);
  std::filesystem::create_directories(e.env.driveC() / "work");
  // RootDir and EmptyDBV6 point the group check at a work folder and at the reference version-6
  // template.
  e.env.writeFile("windows/kx_soft.ini", "[GLOBAL]\r\nRootDir=c:\\work\r\nEmptyDBV6=" +
                                             (std::filesystem::path(KX_REFDATA_DIR) / "ap4_v6.mdb").string() +
                                             "\r\n");
  auto w = e.window();
  w->QueryButton();
  EXPECT_EQ(w->state(), OrphanWindow::Finished);
  // Any box other than the completion box means some check failed.
  for (const auto& box : e.prompter.boxes())
    if (box.title != "Orphan Query Completion") ADD_FAILURE() << box.title << ": " << box.text;
  for (const char* list : {"GEOLIST", "GRPLIST", "PLSTRAPLIST", "TRAFNTWLIST"})
    for (const auto& item : items(w->list(list))) EXPECT_NE(item, "-- absent --") << list;
  std::filesystem::remove(e.env.root() / "windows" / "kx_soft.ini");
}

TEST(OrphanWindow, ALogThatCannotBeWrittenIsReported) {
  OrphanEnv e;
  auto w = e.window();
  // Redirecting the work folder after window() makes the log unwritable, while the database checks
  // still run.
  w->setWorkFolder((e.env.root() / "no" / "folder").string() + "/");
  w->QueryButton();
  EXPECT_EQ(w->counter("GEOCNT")->text(), "3");  // the run goes on
  EXPECT_THAT(e.prompter.boxes().back().text, HasSubstr("The log file could not be written: "));
}

TEST(OrphanWindow, GroupTableThroughTheTemporaryDatabase) {
  OrphanEnv e("krv.mdb");
  std::filesystem::create_directories(e.env.driveC() / "work");
  // A template holding only pub_ssn is enough for the temporary database to be prepared, since no
  // GetSpecialSQL4GrpTable error appears.
  const auto empty = e.database("empty6.mdb", "create table pub_ssn (ntc_id integer, seq_no integer);");
  e.env.writeFile("windows/kx_soft.ini",
                  "[GLOBAL]\r\nRootDir=c:\\work\r\nEmptyDBV6=" + empty.string() + "\r\n");
  auto w = e.window();
  w->QueryButton();
  EXPECT_THAT(items(w->list("GRPLIST")), ElementsAre("000000005 (1)"));  // one row per missing notice key
  EXPECT_EQ(w->counter("GRPCNT")->text(), "1");
  // The temporary database is removed from the work folder once the run ends.
  EXPECT_FALSE(std::filesystem::exists(e.env.driveC() / "work" / "orphanQry.mdb"));
  const auto titles = e.titles();
  EXPECT_EQ(std::count(titles.begin(), titles.end(), "GetSpecialSQL4GrpTable Error"), 0);

  // Without a template the preparation fails, and so does the group table's check.
  OrphanEnv bare("krv2.mdb");
  // kx_soft.ini without EmptyDBV6, so no template is available.
  bare.env.writeFile("windows/kx_soft.ini", "[Global]\r\nRootDir=c:\\work\r\n");
  auto failing = bare.window();
  failing->QueryButton();
  const auto bareTitles = bare.titles();
  EXPECT_EQ(std::count(bareTitles.begin(), bareTitles.end(), "GetSpecialSQL4GrpTable Error"), 1);
  EXPECT_EQ(std::count(bareTitles.begin(), bareTitles.end(), "Orphan Error (1): grp"), 1);
  EXPECT_THAT(items(failing->list("GRPLIST")), ElementsAre("-- absent --"));
  std::filesystem::remove(e.env.root() / "windows" / "kx_soft.ini");
}

TEST(OrphanWindow, MissingTempFolderFallsBackToTheRootFolder) {
  OrphanEnv e("krv3.mdb");
  // Points the Temp preference at a folder that does not exist; the run reports it in an
  // informational box.
  e.env.writeFile("c/kx_soft/telvaris/Telvaris.ini", "[Paths]\r\nTemp=c:\\nowhere\r\n");
  auto w = e.window();
  w->QueryButton();
  ASSERT_FALSE(e.prompter.boxes().empty());
  const auto& box = *std::find_if(e.prompter.boxes().begin(), e.prompter.boxes().end(),
                                  [](const BoxRequest& b) { return b.title == "Orphan Query Processing"; });
  EXPECT_EQ(
      box.text,
      "FYI: the following folder (which has been specified as the 'Temp' folder in your Paths preferences) "
      "does not exist: c:\\nowhere");
  std::filesystem::remove(e.env.driveC() / "kx_soft" / "telvaris" / "Telvaris.ini");
}

TEST(OrphanWindow, LayoutFourExaminesGpubSsn) {
  // Layout 4 database: here gpub_ssn's 8 is the orphan, not gpub's 9.
  OrphanEnv e("qrtixdb.mdb", "update krv_ooak set version_no = 4;");
  auto w = e.window();
  w->QueryButton();
  EXPECT_THAT(items(w->list("GPUBLIST")), ElementsAre("000000008 (1)"));
}

TEST(OrphanWindow, AskBeforeEachTableSkipsTheDeclinedOnes) {
  OrphanEnv e;
  auto w = e.window();
  // With the stop box checked, a question comes before each table; the first answer, No, declines
  // geo.
  w->stopBox()->setChecked(true);
  e.prompter.answer(kAnswerNo);  // geo
  // A supply of Yes answers for the questions on the later tables.
  for (int i = 0; i < 40; ++i) e.prompter.answer(kAnswerYes);
  w->QueryButton();
  EXPECT_THAT(items(w->list("GEOLIST")), ElementsAre("-- skipped --"));
  EXPECT_EQ(w->counter("GEOCNT")->text(), "");
  EXPECT_EQ(w->counter("STRAPCNT")->text(), "0");
  EXPECT_EQ(e.prompter.boxes()[0].text, "Do you wish to do an Orphan Check on the table: geo?");
  EXPECT_EQ(e.prompter.pending(), 0u);
  const auto lines = logLines(e.logFile(*w));
  // A declined table logs bypassed where a time would otherwise appear.
  EXPECT_EQ(lines[4], "  Processing table: geo       bypassed");
}

TEST(OrphanWindow, CancelDuringARunStopsAtTheNextTable) {
  OrphanEnv e;
  auto w = e.window();
  int drains = 0;
  // The callback runs at each message drain. Cancelling on the second drain lands after geo has
  // finished and before assgn's check begins.
  ScopedMessagePump pump([&](QObject*) {
    if (++drains == 2) {
      w->cancelButton()->click();
      w->cancelButton()->click();  // a second click while the run unwinds is ignored
    }
  });
  w->QueryButton();
  EXPECT_EQ(w->counter("GEOCNT")->text(), "3");
  EXPECT_EQ(w->counter("STRAPCNT")->text(), "0");  // the table in progress is completed
  EXPECT_EQ(w->counter("ASSGNCNT")->text(), "");
  EXPECT_TRUE(items(w->list("ASSGNLIST")).empty());
  EXPECT_EQ(w->state(), OrphanWindow::Finished);
  EXPECT_EQ(w->queryButton()->text(), "&Print");
  EXPECT_EQ(w->cancelButton()->text(), "&Close");
  EXPECT_THAT(logLines(e.logFile(*w)).back(), MatchesRegex("  Process completed at ..:..:.."));
  // The dialog result stays 0 after a cancelled run.
  EXPECT_EQ(w->result(), 0);
}

TEST(OrphanWindow, RowGuardAsksAfterTenThousandRows) {
  // Adds 10005 strap rows with key 77, an orphan because notice has no 77.
  const std::string many =
      "with recursive n(i) as (select 1 union all select i + 1 from n where i < 10005)"
      " insert into strap select 77 from n;";
  struct Case {
    int answer;
    const char* counter;
    std::vector<std::string> list;
  };
  // Answering No stops at the question, leaving 10002 rows counted and the list empty; answering
  // Yes carries on through all 10005 rows.
  const Case cases[] = {{kAnswerNo, "10002", {}}, {kAnswerYes, "10005", {"000000077 (10005)"}}};
  for (const auto& c : cases) {
    OrphanEnv e("qrtdb.mdb", many);
    auto w = e.window();
    e.prompter.answer(c.answer);
    w->QueryButton();
    EXPECT_EQ(w->counter("STRAPCNT")->text(), c.counter);
    EXPECT_EQ(items(w->list("STRAPLIST")), c.list);
    const auto& question = e.prompter.boxes()[0];
    EXPECT_EQ(question.title, "Orphan Test: strap");
    EXPECT_EQ(question.text, "Loop count has reached 10002; Probably looping...  Do you wish to continue?");
    const auto lines = logLines(e.logFile(*w));
    // A five-digit count overflows the log's three-wide field and is written as ***; the key line
    // appears only when the run went on to the end.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "  - 000000077   (total rows found: ***)"),
              c.answer == kAnswerYes ? 1 : 0);
  }
}

// Answers the next modal picker.
void pickInNextPicker(const std::string& table, const std::string& field, bool ok) {
  // Queued with zero delay so it runs inside the modal loop that SelectBtn starts. GetColumns
  // fills the field box for the typed table before a field is typed.
  QTimer::singleShot(0, [=] {
    auto* picker = dynamic_cast<GetOtherTableWnd*>(QApplication::activeModalWidget());
    ASSERT_NE(picker, nullptr);
    picker->tableBox()->setEditText(QString::fromStdString(table));
    picker->GetColumns();
    if (!field.empty()) picker->fieldBox()->setEditText(QString::fromStdString(field));
    ok ? picker->OKButton() : picker->CancelButton();
  });
}

TEST(GetOtherTableWnd, ListsTablesWithoutSystemTablesAndTheChosenTablesColumns) {
  OrphanEnv e;
  auto w = e.window();
  GetOtherTableWnd picker(w.get(), w->connection());
  std::vector<std::string> tables;
  for (int i = 0; i < picker.tableBox()->count(); ++i)
    tables.push_back(picker.tableBox()->itemText(i).toStdString());
  // Tables come back sorted, with MSysObjects and msysACEs left out.
  EXPECT_THAT(tables, ElementsAre("assgn", "cmr_grp_lnk", "geo", "gpub", "gpub_ssn", "grp", "krv_ooak",
                                  "notice", "pl_strap", "strap"));
  EXPECT_EQ(picker.ReturnTable(), "");
  EXPECT_EQ(picker.fieldBox()->count(), 0);
  // Index 1 is cmr_grp_lnk, whose two columns are grp_id and ntc_id.
  picker.tableBox()->setCurrentIndex(1);
  picker.GetColumns();
  EXPECT_EQ(picker.fieldBox()->count(), 2);
  EXPECT_EQ(picker.ReturnField(), "grp_id");  // the first column, in sorted order
  // Text typed into the box wins over the list choice when OK is pressed.
  picker.tableBox()->setEditText("typed_table");
  picker.OKButton();
  EXPECT_EQ(picker.ReturnTable(), "typed_table");
  EXPECT_EQ(picker.result(), 1);
}

TEST(GetOtherTableWnd, PickedTableIsExaminedLastAndCancelClearsIt) {
  OrphanEnv e("qrtdb.mdb", "create table extra (ntc_id integer); insert into extra values (4);");
  auto w = e.window();
  pickInNextPicker("extra", "ntc_id", true);
  w->SelectBtn();
  EXPECT_EQ(w->otherText()->text(), "extra:");
  pickInNextPicker("geo", "", false);
  w->SelectBtn();
  EXPECT_EQ(w->otherText()->text(), "???");
  EXPECT_EQ(w->extraTable(), "");
  pickInNextPicker("extra", "ntc_id", true);
  w->SelectBtn();
  w->QueryButton();
  // The extra table's key 4 is missing from notice.
  EXPECT_THAT(items(w->list("OTHERLIST")), ElementsAre("000000004 (1)"));
  EXPECT_EQ(w->counter("OTHERCNT")->text(), "1");
}

// A typed table and key must be a table of the database and one of its
// columns: anything else (a statement, an unknown table or column) is named
// once and examined by no statement.
TEST(GetOtherTableWnd, TypedNamesMustBeCatalogueNames) {
  // Each pair is a statement fragment, an unknown table, an unknown column, or a table name with a
  // statement appended.
  const std::pair<const char*, const char*> cases[] = {
      {"geo", "ntc_id from geo; select 1"},
      {"no_such_table", "ntc_id"},
      {"geo", "no_such_column"},
      {"geo; drop table geo", "ntc_id"},
  };
  // Box count of a plain run, taken once; each case must exceed it by exactly one.
  std::size_t baseline = 0;
  {
    OrphanEnv e;
    auto w = e.window();
    w->QueryButton();
    baseline = e.titles().size();
  }
  for (const auto& [table, key] : cases) {
    SCOPED_TRACE(std::string(table) + " / " + key);
    OrphanEnv e;
    auto w = e.window();
    pickInNextPicker(table, key, true);
    w->SelectBtn();
    w->QueryButton();
    EXPECT_THAT(items(w->list("OTHERLIST")), ElementsAre("-- absent --"));
    const auto titles = e.titles();
    EXPECT_EQ(std::count(titles.begin(), titles.end(), "Orphan Error (1): " + std::string(table)), 1);
    // One box more than a run without the extra table: no statement ran on the typed names.
    EXPECT_EQ(titles.size(), baseline + 1);
    const auto& boxes = e.prompter.boxes();
    const auto box = std::find_if(boxes.begin(), boxes.end(), [&](const auto& b) {
      return b.title == "Orphan Error (1): " + std::string(table);
    });
    ASSERT_NE(box, boxes.end());
    EXPECT_EQ(box->text.rfind("Not a table and column name of this database: ", 0), 0u) << box->text;
    // The data source still accepts a connection after the run.
    EXPECT_TRUE(sql::Connection().connect("KRV-ORPHAN", "Admin", ""));
  }
}

// A catalogue name typed in another case is examined under the catalogue's spelling.
TEST(GetOtherTableWnd, CatalogueNamesTypedInAnotherCaseAreExamined) {
  OrphanEnv e("qrtdb.mdb", "create table extra (ntc_id integer); insert into extra values (4);");
  auto w = e.window();
  // Upper-case names are matched to the lower-case catalogue entries.
  pickInNextPicker("EXTRA", "NTC_ID", true);
  w->SelectBtn();
  w->QueryButton();
  EXPECT_THAT(items(w->list("OTHERLIST")), ElementsAre("000000004 (1)"));
}

}  // namespace
}  // namespace kx
