// Spreadsheet exports through the real exporter program, installed where the
// settings look for it, started by the list window's export: the workbook is
// read back with an independent reader (xlsx2csv) and compared cell by cell;
// a new worksheet joins a workbook the exporter wrote, Overwrite starts it
// anew, a file that is no workbook is left alone and the failure is told.
#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

#include "common/prompt.h"
#include "export_host.h"
#include "kx/comma_locale.h"
#include "kx/file_digests.h"
#include "kx/run_program.h"
#include "kx/sqlite_file.h"
#include "kx/temp_env.h"
#include "package_parts.h"
#include "platform/sql/driver_setup.h"
#include "platform/sql/odbc.h"
#include "platform/win/sound.h"
#include "tools/browser_export.h"
#include "tools/sql_list_server.h"

namespace kx {
namespace {

using namespace exporttest;
namespace fs = std::filesystem;

TEST(Pellorin, ExportsMakeWorkbooksReadBackCellByCell) {
  ExportHost host;
  const fs::path book = host.out / "book.xls";

  // A new workbook: one worksheet with every cell.
  EXPECT_NE(host.exportTo(host.out / "book").find("has been created\nin the new file"), std::string::npos)
      << host.prompter.boxes().back().text;
  const std::string first = host.lastSheet();
  auto sheets = readBack(book, host.env.root() / "read");
  ASSERT_EQ(sheets.size(), 1u);
  EXPECT_EQ(sheets[first], kExpected);

  // Insert: a second worksheet beside the first. The names carry the
  // second of the export, so the next one waits for a new second.
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  EXPECT_NE(host.exportTo(book, 1).find("has been added\nto the existing file"), std::string::npos)
      << host.prompter.boxes().back().text;
  const std::string second = host.lastSheet();
  ASSERT_NE(second, first);
  sheets = readBack(book, host.env.root() / "read");
  ASSERT_EQ(sheets.size(), 2u);
  EXPECT_EQ(sheets[first], kExpected);
  EXPECT_EQ(sheets[second], kExpected);

  // Overwrite: the workbook starts anew with the newest worksheet only.
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  host.exportTo(book, 2);
  const std::string third = host.lastSheet();
  sheets = readBack(book, host.env.root() / "read");
  ASSERT_EQ(sheets.size(), 1u);
  EXPECT_EQ(sheets[third], kExpected);
  EXPECT_TRUE(host.sound.calls().empty());
}

TEST(Pellorin, AFileThatIsNoWorkbookIsLeftAloneAndTheFailureTold) {
  ExportHost host;
  const fs::path foreign = host.out / "foreign.xls";
  std::ofstream(foreign) << "not written by the exporter";
  const std::string text = host.exportTo(foreign, 1);
  EXPECT_EQ(host.prompter.boxes().back().kind, BoxKind::Error);
  EXPECT_NE(text.find("could not write the worksheet"), std::string::npos) << text;
  EXPECT_NE(text.find("exit status 4"), std::string::npos) << text;
  EXPECT_NE(text.find(foreign.string() + " cannot be read as a workbook"), std::string::npos) << text;
  EXPECT_EQ(test::TempEnv::readFile(foreign), "not written by the exporter");
}

// Overwrite replaces only a workbook the exporter wrote, and a name the
// exporter cannot write (a database, another extension) is refused before
// anything is removed: the dialog comes again and every file keeps its bytes.
TEST(Pellorin, OverwriteNeverRemovesAFileTheExporterDidNotWrite) {
  ExportHost host;
  const fs::path database = host.out / "notices.mdb";
  fs::copy_file(fs::path(KX_REFDATA_DIR) / "sample_v6.mdb", database);
  std::ofstream(host.out / "foreign.xls") << "not written by the exporter";
  std::ofstream(host.out / "book.xlsx") << "a newer workbook";
  const auto before = test::fileDigests(host.out);
  struct Case {
    std::string typed;
    std::vector<int> answers;  // to the question about the existing file, when asked
    std::string refusal;
  };
  const Case cases[] = {
      {"notices.mdb", {}, "cannot write " + database.string()},
      {"book.xlsx", {}, "cannot write " + (host.out / "book.xlsx").string()},
      {"foreign.xls",
       {2},
       (host.out / "foreign.xls").string() + " was not written by the spreadsheet exporter"},
  };
  for (const Case& c : cases) {
    host.prompter.answer(kAnswerOk, (host.out / c.typed).string());
    for (int answer : c.answers) host.prompter.answer(answer);
    host.prompter.answer(kAnswerCancel);
    ExportBrowser2XL(host.list, "Sat list", host.out.string());
    const auto& boxes = host.prompter.boxes();
    ASSERT_GE(boxes.size(), 3u);
    EXPECT_EQ(boxes.back().kind, BoxKind::SaveFile) << "the dialog comes again: " << c.typed;
    EXPECT_NE(boxes[boxes.size() - 2].text.find(c.refusal), std::string::npos)
        << boxes[boxes.size() - 2].text;
    EXPECT_EQ(test::changedFiles(before, test::fileDigests(host.out)), std::vector<std::string>{}) << c.typed;
  }
  EXPECT_EQ(test::sqliteCount(database, "select count(*) from com_el"), 40);
}

// A worksheet name cut to the length a workbook allows never replaces a
// worksheet already there: each insert gets a name of its own with a
// number, and the box names the worksheet written. The cut never splits a
// character.
TEST(Pellorin, InsertNeverReplacesAWorksheetOfTheSameName) {
  ExportHost host;
  // The second name's 31st character takes two bytes.
  for (const std::string list :
       {"Notices of the administration", "Notices of the administration abcd\u00e9 list"}) {
    SCOPED_TRACE(list);
    const fs::path book = host.out / (std::to_string(list.size()) + ".xls");
    std::vector<std::string> named;
    for (int answer : {0, 1, 1}) {
      host.prompter.answer(kAnswerOk, book.string());
      if (answer) host.prompter.answer(answer);
      ExportBrowser2XL(host.list, list, host.out.string());
      const std::string text = host.prompter.boxes().back().text;
      EXPECT_EQ(host.prompter.boxes().back().kind, BoxKind::Info) << text;
      const auto names = namedSheets(text);
      ASSERT_EQ(names.size(), 1u) << text;
      named.push_back(names[0]);
    }
    const auto sheets = readBack(book, host.env.root() / "read");
    ASSERT_EQ(sheets.size(), 3u);
    for (const std::string& name : named) {
      const QString shown = QString::fromUtf8(name.c_str());
      EXPECT_LE(shown.size(), 31) << name;
      EXPECT_EQ(shown.toStdString(), name) << "whole characters only";
      ASSERT_TRUE(sheets.count(name)) << name;
      EXPECT_EQ(sheets.at(name), kExpected) << name;
    }
  }
}

// A text longer than a cell holds is cut to what it holds, and the export is
// reported as incomplete, naming the row, the column and what was left out;
// every other value arrives.
TEST(Pellorin, ATextLongerThanACellHoldsIsReportedAsIncomplete) {
  ExportHost host;
  const std::string longText(40000, 'x');
  test::sqliteExec(host.env.root() / "list.mdb",
                   "update notice set remark = '" + longText + "' where ntc_id = 2;");
  SqlListServer server(host.connection, "select * from notice order by ntc_id");
  host.list.server = &server;
  const fs::path book = host.out / "long.xls";
  const std::string text = host.exportTo(book);
  EXPECT_EQ(host.prompter.boxes().back().kind, BoxKind::Warning) << text;
  EXPECT_NE(text.find("incomplete"), std::string::npos) << text;
  EXPECT_NE(text.find("row 2, column REMARK"), std::string::npos) << text;
  EXPECT_NE(text.find("40000 characters"), std::string::npos) << text;
  Table expected = kExpected;
  expected[2][3] = longText.substr(0, 32767);
  EXPECT_EQ(readBack(book, host.env.root() / "read")[host.lastSheet()], expected);
}

// Whole numbers of more digits than a number cell keeps exactly arrive digit
// for digit, written as text, and the box names each; those a number cell
// holds stay numbers. So in a new workbook and in one added to.
TEST(Pellorin, WholeNumbersBeyondWhatANumberCellKeepsArriveWhole) {
  ExportHost host;
  test::sqliteExec(host.env.root() / "list.mdb",
                   "create table big (ntc_id integer, sat_name varchar(20), freq double, remark varchar(40));"
                   "insert into big values (9007199254740993, 'A', 1.5, 'one beyond 2^53');"
                   "insert into big values (-9007199254740993, 'B', 2.5, 'below -2^53');"
                   "insert into big values (9007199254740992, 'C', 3.5, '2^53 itself');"
                   "insert into big values (9223372036854775807, 'D', 4.5, 'the largest');"
                   "insert into big values (123456789012345, 'E', 5.5, 'fifteen digits');");
  SqlListServer server(host.connection, "select * from big order by sat_name");
  host.list.server = &server;
  const fs::path book = host.out / "big.xls";
  for (int answer : {0, 1}) {
    SCOPED_TRACE(answer);
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    const std::string text = host.exportTo(book, answer);
    EXPECT_EQ(host.prompter.boxes().back().kind, BoxKind::Warning) << text;
    for (const char* changed :
         {"row 1, column NTC_ID: the whole number 9007199254740993 has more digits than a number cell keeps "
          "exactly, written as text",
          "row 2, column NTC_ID: the whole number -9007199254740993",
          "row 4, column NTC_ID: the whole number 9223372036854775807"})
      EXPECT_NE(text.find(changed), std::string::npos) << changed << "\n" << text;
    EXPECT_EQ(text.find("row 3,"), std::string::npos) << text;
    EXPECT_EQ(text.find("row 5,"), std::string::npos) << text;
    const Table expected = {
        {"NTC_ID", "SAT_NAME", "FREQ", "REMARK"},
        {"9007199254740993", "A", "1.5", "one beyond 2^53"},
        {"-9007199254740993", "B", "2.5", "below -2^53"},
        {"9007199254740992", "C", "3.5", "2^53 itself"},
        {"9223372036854775807", "D", "4.5", "the largest"},
        {"123456789012345", "E", "5.5", "fifteen digits"},
    };
    EXPECT_EQ(readBack(book, host.env.root() / "read")[host.lastSheet()], expected);
    // A whole number a number cell holds stays a number.
    const std::string sheet =
        readParts(book)[answer ? "xl/worksheets/sheet2.xml" : "xl/worksheets/sheet1.xml"];
    EXPECT_NE(sheet.find("<v>9007199254740992</v>"), std::string::npos);
  }
}

// A read-only workbook gets no worksheet and is not replaced, whoever runs
// the export: the reason is told before anything is asked, and the file
// keeps its bytes and its mode.
TEST(Pellorin, AReadOnlyWorkbookIsNeverWritten) {
  ExportHost host;
  const fs::path book = host.out / "book.xls";
  host.exportTo(book);
  const auto readOnly = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
  fs::permissions(book, readOnly);
  const auto before = test::fileDigests(host.out);
  host.prompter.answer(kAnswerOk, book.string()).answer(kAnswerCancel);
  ExportBrowser2XL(host.list, "Sat list", host.out.string());
  const auto& boxes = host.prompter.boxes();
  ASSERT_GE(boxes.size(), 2u);
  EXPECT_EQ(boxes[boxes.size() - 2].kind, BoxKind::Warning);
  EXPECT_NE(boxes[boxes.size() - 2].text.find(book.string() + " is read-only"), std::string::npos)
      << boxes[boxes.size() - 2].text;
  EXPECT_EQ(boxes.back().kind, BoxKind::SaveFile) << "the dialog comes again";
  EXPECT_EQ(test::changedFiles(before, test::fileDigests(host.out)), std::vector<std::string>{});
  EXPECT_EQ(fs::status(book).permissions(), readOnly);
}

// A link at the chosen name is written through: Insert adds the worksheet to
// the workbook it points to, Overwrite replaces that workbook, and the link
// stays a link to it.
TEST(Pellorin, ALinkToAWorkbookIsWrittenThrough) {
  ExportHost host;
  fs::create_directories(host.out / "real");
  const fs::path book = host.out / "real" / "book.xls";
  const fs::path link = host.out / "link.xls";
  host.exportTo(book);
  const std::string first = host.lastSheet();
  fs::create_symlink(book, link);
  struct Case {
    int answer;
    std::size_t sheets;  // in the workbook afterwards
  };
  for (const Case& c : {Case{1, 2}, Case{2, 1}}) {
    SCOPED_TRACE(c.answer);
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    const std::string text = host.exportTo(link, c.answer);
    EXPECT_EQ(host.prompter.boxes().back().kind, BoxKind::Info) << text;
    ASSERT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(fs::read_symlink(link), book);
    auto sheets = readBack(book, host.env.root() / "read");
    EXPECT_EQ(sheets.size(), c.sheets);
    EXPECT_EQ(sheets[host.lastSheet()], kExpected);
  }
  EXPECT_FALSE(fs::exists(host.out / ".link.xls.sheets"));
}

// The box names the file written: a name in another case of ".xls", or
// without an extension in a folder with a dot, is the workbook the exporter
// writes, and that file alone (with its worksheets and the script) is made.
TEST(Pellorin, TheMessageNamesTheWorkbookWritten) {
  ExportHost host;
  fs::create_directories(host.out / "dir.x");
  std::ofstream(host.out / "Other.XLS") << "a workbook of another program";
  struct Case {
    std::string typed;
    fs::path written;
  };
  const Case cases[] = {
      {"Other.XLS", host.out / "Other.xls"},
      {"dir.x/result", host.out / "dir.x" / "result.xls"},
  };
  for (const Case& c : cases) {
    const auto before = test::fileDigests(host.out);
    const std::string text = host.exportTo(host.out / c.typed);
    EXPECT_EQ(text, "A worksheet named [" + host.lastSheet() +
                        "] has been created\nin the new file: " + c.written.string());
    const std::string sheets = "." + c.written.filename().string() + ".sheets";
    const fs::path folder = fs::relative(c.written.parent_path(), host.out);
    auto changed = test::changedFiles(before, test::fileDigests(host.out));
    std::vector<std::string> expected = {(folder / sheets).lexically_normal().string(),
                                         host.lastSheet() + ".pqm",
                                         (folder / c.written.filename()).lexically_normal().string()};
    std::sort(changed.begin(), changed.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(changed, expected) << c.typed;
    EXPECT_EQ(readBack(c.written, host.env.root() / "read")[host.lastSheet()], kExpected);
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  }
  EXPECT_EQ(test::TempEnv::readFile(host.out / "Other.XLS"), "a workbook of another program");
}

// A relative export folder and a relative file name: the exporter, started
// in a folder of its own, is handed full paths and writes the workbook named.
TEST(Pellorin, RelativeFolderAndNameReachTheExporterWhole) {
  ExportHost host;
  const fs::path before = fs::current_path();
  fs::current_path(host.env.root());
  const fs::path relative = fs::relative(host.out, host.env.root());
  host.prompter.answer(kAnswerOk, (relative / "rel").string());
  ExportBrowser2XL(host.list, "Sat list", relative.string());
  fs::current_path(before);
  const auto& box = host.prompter.boxes().back();
  EXPECT_EQ(box.kind, BoxKind::Info) << box.text;
  EXPECT_EQ(box.text, "A worksheet named [" + host.lastSheet() +
                          "] has been created\nin the new file: " + (host.out / "rel.xls").string());
  EXPECT_EQ(readBack(host.out / "rel.xls", host.env.root() / "read")[host.lastSheet()], kExpected);
}

// The program on its own: a script that is no script, and no argument.
TEST(Pellorin, ABadScriptOrNoArgumentEndsWithItsStatus) {
  test::TempEnv env;
  const fs::path script =
      env.writeFile("bad.pqm", "][RAZOREVU HEAD][\r\nA/4/0\r\nB/10/5\r\n][RAZOREVU DATA][\r\n1\r\n");
  EXPECT_EQ(test::programStatus({KX_PELLORIN, script.string()}, "/dev/null"), 2);
  EXPECT_EQ(test::programStatus({KX_PELLORIN}, "/dev/null"), 1);
}

// A list of reals exported in a locale that writes a decimal comma (the
// toolkit sets the process's numeric locale from the environment) gives the
// workbook the C locale gives, every real written from the stored double.
TEST(Pellorin, AListOfRealsExportsTheSameInACommaDecimalLocale) {
  ExportHost host;
  test::sqliteExec(
      host.env.root() / "list.mdb",
      "create table reals (ntc_id integer, sat_name varchar(20), freq double, remark varchar(40));"
      "insert into reals values (1, 'A', 123456789.12345679, 'many digits'), (2, 'B', 13.5, "
      "'half'), (3, 'C', 10.0, 'whole'), (4, 'D', 0.3, 'tenths'), (5, 'E', 1234567.1234567892, "
      "'more digits');");
  // The worksheet's cells as written, and as an independent reader reads them.
  auto exported = [&](const std::string& name) {
    SqlListServer server(host.connection, "select * from reals order by ntc_id");
    host.list.server = &server;
    const fs::path book = host.out / (name + ".xls");
    host.exportTo(book);
    host.list.server = host.server.get();
    const auto sheets = readBack(book, host.env.root() / "read");
    return std::make_pair(readParts(book)["xl/worksheets/sheet1.xml"],
                          sheets.empty() ? Table() : sheets.begin()->second);
  };
  const auto inC = exported("c");
  // A number cell holds the exact double, 17 significant digits where it
  // takes them.
  const Table expected = {
      {"NTC_ID", "SAT_NAME", "FREQ", "REMARK"},
      {"1", "A", "123456789.12345679", "many digits"},
      {"2", "B", "13.5", "half"},
      {"3", "C", "10", "whole"},
      {"4", "D", "0.3", "tenths"},
      {"5", "E", "1234567.1234567892", "more digits"},
  };
  EXPECT_EQ(inC.second, expected);
  test::CommaDecimalLocale comma;
  ASSERT_TRUE(comma.active()) << comma.problem();
  const auto inComma = exported("comma");
  EXPECT_EQ(inComma.second, expected);
  EXPECT_EQ(inComma.first, inC.first);
}

}  // namespace
}  // namespace kx
