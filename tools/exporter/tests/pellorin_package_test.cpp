// Workbooks kept whole through the real exporter: Insert adds one worksheet
// to a workbook changed after the exporter wrote it, or written by another
// program, and every earlier part reads back byte for byte; the workbook
// written is the file chosen, blanks at the edges of its name and folder
// included; every row arrives whatever its values say; every part written is
// well-formed XML; a failure or a kill leaves the workbook whole under its
// name; names made from list names stay in their folder; each box gives the
// reason.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "common/prompt.h"
#include "export_host.h"
#include "kx/file_digests.h"
#include "kx/folder_groups.h"
#include "kx/plain_folder.h"
#include "kx/sqlite_file.h"
#include "kx/temp_env.h"
#include "package_parts.h"
#include "tools/browser_export.h"
#include "tools/exporter_files.h"
#include "tools/sql_list_server.h"

namespace kx {
namespace {

using namespace exporttest;
namespace fs = std::filesystem;

// The parts that name a new worksheet; every other part is kept.
bool namesSheets(const std::string& part) {
  return part == "[Content_Types].xml" || part == "xl/workbook.xml" || part == "xl/_rels/workbook.xml.rels";
}

void expectEarlierPartsKept(const Parts& before, const Parts& after) {
  for (const auto& [name, bytes] : before) {
    ASSERT_TRUE(after.count(name)) << name << " is gone";
    if (!namesSheets(name)) {
      EXPECT_EQ(after.at(name), bytes) << name << " changed";
    }
  }
  for (const auto& [name, bytes] : after)
    EXPECT_TRUE(wellFormed(bytes) || name.find(".xml") == std::string::npos) << name;
  EXPECT_EQ(after.size(), before.size() + 1) << "one worksheet part more";
}

std::string replaced(std::string text, const std::string& from, const std::string& to) {
  const auto at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

// Writes the package with one part's bytes changed, every other part as read.
void changePart(const fs::path& book, const std::string& part, const std::string& from,
                const std::string& to) {
  Parts parts = readParts(book);
  std::vector<std::pair<std::string, std::string>> ordered(parts.begin(), parts.end());
  for (auto& [name, bytes] : ordered)
    if (name == part) bytes = replaced(bytes, from, to);
  ASSERT_TRUE(writeParts(book, ordered));
}

TEST(PellorinPackage, InsertKeepsAWorkbookChangedAfterTheExporterWroteIt) {
  ExportHost host;
  const fs::path book = host.out / "book.xls";
  host.exportTo(book);
  const std::string first = host.lastSheet();
  // The user changes two cells: a text and a number.
  changePart(book, "xl/sharedStrings.xml", ">ALPHA<", ">EDITED BY USER<");
  changePart(book, "xl/worksheets/sheet1.xml", "<v>11.7</v>", "<v>99.5</v>");
  const Parts before = readParts(book);

  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  const std::string text = host.exportTo(book, 1);
  EXPECT_EQ(host.prompter.boxes().back().kind, BoxKind::Info) << text;
  EXPECT_NE(text.find("has been added\nto the existing file: " + book.string()), std::string::npos) << text;
  expectEarlierPartsKept(before, readParts(book));
  auto sheets = readBack(book, host.env.root() / "read");
  ASSERT_EQ(sheets.size(), 2u);
  Table edited = kExpected;
  edited[1][1] = "EDITED BY USER";
  edited[1][2] = "99.5";
  EXPECT_EQ(sheets[first], edited);
  EXPECT_EQ(sheets[host.lastSheet()], kExpected);
}

// A workbook of another writer: its relationships named otherwise, a part
// stored without compression, a part that is no XML, a sheet of inline
// strings.
const std::vector<std::pair<std::string, std::string>> kForeign = {
    {"[Content_Types].xml",
     "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Types "
     "xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"><Default Extension=\"rels\" "
     "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/><Default Extension=\"xml\" "
     "ContentType=\"application/xml\"/><Default Extension=\"png\" ContentType=\"image/png\"/><Override "
     "PartName=\"/xl/workbook.xml\" "
     "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/><Override "
     "PartName=\"/xl/worksheets/sheet1.xml\" "
     "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/><Override "
     "PartName=\"/xl/styles.xml\" "
     "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/></Types>"},
    {"_rels/.rels",
     "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Relationships "
     "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship Id=\"R7\" "
     "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
     "Target=\"/xl/workbook.xml\"/></Relationships>"},
    {"xl/workbook.xml",
     "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<workbook "
     "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
     "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">\n  <sheets>\n    "
     "<sheet "
     "name=\"Kept &amp; sound\" sheetId=\"4\" r:id=\"rId1\"/>\n  </sheets>\n</workbook>\n"},
    {"xl/_rels/workbook.xml.rels",
     "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Relationships "
     "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship Id=\"rId1\" "
     "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
     "Target=\"worksheets/sheet1.xml\"/><Relationship Id=\"rId2\" "
     "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" "
     "Target=\"styles.xml\"/></Relationships>"},
    {"xl/styles.xml",
     "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<styleSheet "
     "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><cellXfs count=\"1\"><xf "
     "numFmtId=\"0\"/></cellXfs></styleSheet>"},
    {"xl/worksheets/sheet1.xml",
     "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<worksheet "
     "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData><row r=\"1\"><c "
     "r=\"A1\" "
     "t=\"inlineStr\"><is><t>KEPT</t></is></c><c r=\"B1\"><v>42</v></c></row></sheetData></worksheet>"},
    {"xl/media/image1.png", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16) + std::string(300, '\x07')},
};

TEST(PellorinPackage, InsertKeepsAWorkbookAnotherProgramWrote) {
  ExportHost host;
  const fs::path book = host.out / "foreign.xls";
  ASSERT_TRUE(writeParts(book, kForeign, {"xl/media/image1.png", "xl/styles.xml"}));
  const Parts before = readParts(book);
  const std::string text = host.exportTo(book, 1);
  EXPECT_EQ(host.prompter.boxes().back().kind, BoxKind::Info) << text;
  EXPECT_NE(text.find("has been added\nto the existing file: " + book.string()), std::string::npos) << text;
  const Parts after = readParts(book);
  expectEarlierPartsKept(before, after);
  EXPECT_NE(after.at("xl/workbook.xml").find("name=\"Kept &amp; sound\" sheetId=\"4\" r:id=\"rId1\""),
            std::string::npos);
  auto sheets = readBack(book, host.env.root() / "read");
  ASSERT_EQ(sheets.size(), 2u);
  EXPECT_EQ(sheets["Kept & sound"], (Table{{"KEPT", "42"}}));
  EXPECT_EQ(sheets[host.lastSheet()], kExpected);
  EXPECT_FALSE(fs::exists(host.out / ".foreign.xls.sheets")) << "Overwrite still refuses it";
}

// Worksheet names that differ only in the case of letters beyond ASCII are
// one name to the spreadsheet: the worksheet added beside one gets a name
// of its own.
TEST(PellorinPackage, SheetNamesClashInTheCaseOfAnyLetter) {
  ExportHost host;
  struct Case {
    std::string there;  // the workbook's sheet
    std::string list;   // cut to 31 characters, the time of the export falls off
    std::string added;
  };
  const Case cases[] = {
      {"\u00e4\u00f6\u00fcabcnoticesofeveryadministrat",
       "\u00c4\u00d6\u00dcABC Notices of every administration",
       "\u00c4\u00d6\u00dcABCNoticesofeveryadminis (2)"},
      // A final sigma folds as any other sigma.
      {"\u03c3\u03b1\u03c4\u03b5\u03bb\u03bb\u03b9\u03c4\u03b5\u03c2ofeveryadministration",
       "\u03a3\u0391\u03a4\u0395\u039b\u039b\u0399\u03a4\u0395\u03a3 of every administration xyz",
       "\u03a3\u0391\u03a4\u0395\u039b\u039b\u0399\u03a4\u0395\u03a3ofeveryadministra (2)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.there);
    const fs::path book = host.out / "cased.xls";
    auto parts = kForeign;
    parts[2].second = replaced(parts[2].second, "Kept &amp; sound", c.there);
    ASSERT_TRUE(writeParts(book, parts));
    host.prompter.answer(kAnswerOk, book.string()).answer(1);
    ExportBrowser2XL(host.list, c.list, host.out.string());
    const auto& box = host.prompter.boxes().back();
    EXPECT_EQ(box.kind, BoxKind::Info) << box.text;
    EXPECT_EQ(namedSheets(box.text), std::vector<std::string>{c.added}) << box.text;
    const auto sheets = readBack(book, host.env.root() / "read");
    ASSERT_EQ(sheets.size(), 2u);
    EXPECT_EQ(sheets.at(c.there), (Table{{"KEPT", "42"}}));
    EXPECT_EQ(sheets.at(c.added), kExpected);
  }
}

// Each refused or mended export gives the reason in its box: a file that is
// no workbook package, a worksheet name the workbook cannot take as it is.
TEST(PellorinPackage, EachBoxGivesTheReason) {
  ExportHost host;
  const fs::path notPackage = host.out / "notes.xls";
  std::ofstream(notPackage) << "notes of the user";
  const fs::path broken = host.out / "broken.xls";
  auto parts = kForeign;
  parts[2].second = "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheets>";
  ASSERT_TRUE(writeParts(broken, parts));
  struct Case {
    std::string list;
    fs::path book;
    int answer;
    BoxKind kind;
    std::string said;
  };
  const Case cases[] = {
      {"Sat list", notPackage, 1, BoxKind::Error, "it is not a zip package"},
      {"Sat list", broken, 1, BoxKind::Error, "xl/workbook.xml is not well-formed XML"},
      {"'Sat list'", host.out / "quoted.xls", 0, BoxKind::Info, "A worksheet named [_Satlist'_"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.book.string());
    const auto before = fs::exists(c.book) ? test::TempEnv::readFile(c.book) : std::string();
    host.prompter.answer(kAnswerOk, c.book.string());
    if (c.answer) host.prompter.answer(c.answer);
    ExportBrowser2XL(host.list, c.list, host.out.string());
    const auto& box = host.prompter.boxes().back();
    EXPECT_EQ(box.kind, c.kind) << box.text;
    EXPECT_NE(box.text.find(c.said), std::string::npos) << box.text;
    if (c.kind == BoxKind::Error) {
      EXPECT_EQ(test::TempEnv::readFile(c.book), before);
    }
  }
}

// The workbook written is the file chosen, blanks at the edges of its name
// and of its folder's name included; its neighbours keep their bytes.
TEST(PellorinPackage, TheWorkbookWrittenIsTheFileChosenBlanksAndAll) {
  ExportHost host;
  fs::create_directories(host.out / "x");
  fs::create_directories(host.out / "out");
  fs::create_directories(host.out / "out ");
  host.exportTo(host.out / "x" / "book.xls");
  host.exportTo(host.out / "x" / "book .xls");
  const auto neighbours = test::fileDigests(host.out / "x");
  struct Case {
    fs::path chosen;
    int answer;
  };
  const Case cases[] = {
      {host.out / "x" / "book .xls", 2},
      {host.out / "report .xls", 0},
      {host.out / "out " / "book.xls", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.chosen.string());
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    const std::string text = host.exportTo(c.chosen, c.answer);
    EXPECT_EQ(host.prompter.boxes().back().kind, BoxKind::Info) << text;
    EXPECT_NE(text.find(c.chosen.string()), std::string::npos) << text;
    const auto sheets = readBack(c.chosen, host.env.root() / "read");
    ASSERT_EQ(sheets.size(), 1u);
    EXPECT_EQ(sheets.begin()->first, host.lastSheet());
    EXPECT_EQ(sheets.begin()->second, kExpected);
  }
  EXPECT_EQ(test::fileDigests(host.out / "x").at("book.xls"), neighbours.at("book.xls"));
  EXPECT_FALSE(fs::exists(host.out / "report.xls"));
  EXPECT_TRUE(fs::is_empty(host.out / "out"));
}

// Values that look like the script's markers are values like any other,
// and every row arrives; a line break in a value is written as a blank, and
// the box says so.
TEST(PellorinPackage, EveryRowArrivesWhateverItsValuesSay) {
  ExportHost host;
  test::sqliteExec(host.env.root() / "list.mdb",
                   "create table odd (ntc_id integer, sat_name varchar(40), freq double, remark varchar(40));"
                   "insert into odd values (1, '][RAZOREVU COMMAND][', 1.5, 'a');"
                   "insert into odd values (2, 'B', 2.5, '][RAZOREVU DATA][');"
                   "insert into odd values (3, 'two' || char(10) || 'lines', null, '][RAZOREVU HEAD][');");
  SqlListServer server(host.connection, "select * from odd order by ntc_id");
  host.list.server = &server;
  const fs::path book = host.out / "odd.xls";
  const std::string text = host.exportTo(book);
  EXPECT_EQ(host.prompter.boxes().back().kind, BoxKind::Warning) << text;
  EXPECT_NE(text.find("row 3, column SAT_NAME: line breaks, written as blanks"), std::string::npos) << text;
  const Table expected = {
      {"NTC_ID", "SAT_NAME", "FREQ", "REMARK"},
      {"1", "][RAZOREVU COMMAND][", "1.5", "a"},
      {"2", "B", "2.5", "][RAZOREVU DATA]["},
      {"3", "two lines", "", "][RAZOREVU HEAD]["},
  };
  EXPECT_EQ(readBack(book, host.env.root() / "read")[host.lastSheet()], expected);
}

// Texts that are no UTF-8 and control characters, in values and in the
// list's name: every part of the workbook is well-formed, new or added to,
// and the box says what was written changed.
TEST(PellorinPackage, EveryPartWrittenIsWellFormed) {
  ExportHost host;
  test::sqliteExec(host.env.root() / "list.mdb",
                   "create table odd (ntc_id integer, sat_name varchar(40), freq double, remark varchar(40));"
                   "insert into odd values (1, cast(x'5AFC52494348' as text), 1.5, 'bell' || char(7));");
  SqlListServer server(host.connection, "select * from odd order by ntc_id");
  host.list.server = &server;
  const fs::path book = host.out / "odd.xls";
  for (int answer : {0, 1}) {
    SCOPED_TRACE(answer);
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    host.prompter.answer(kAnswerOk, book.string());
    if (answer) host.prompter.answer(answer);
    ExportBrowser2XL(host.list, std::string("Sat\x01list"), host.out.string());
    const auto& box = host.prompter.boxes().back();
    EXPECT_EQ(box.kind, BoxKind::Warning) << box.text;
    EXPECT_NE(box.text.find("row 1, column SAT_NAME: bytes that are not UTF-8, read as Latin-1"),
              std::string::npos)
        << box.text;
    EXPECT_NE(box.text.find("row 1, column REMARK: control characters"), std::string::npos) << box.text;
    const Parts parts = readParts(book);
    ASSERT_FALSE(parts.empty());
    for (const auto& [name, bytes] : parts)
      if (name.find(".xml") != std::string::npos || name.find(".rels") != std::string::npos) {
        EXPECT_TRUE(wellFormed(bytes)) << name;
      }
    const auto sheets = readBack(book, host.env.root() / "read");
    ASSERT_EQ(sheets.size(), answer ? 2u : 1u);
    const Table& sheet = sheets.rbegin()->second;
    ASSERT_EQ(sheet.size(), 2u);
    EXPECT_EQ(sheet[1][1], "Z\u00fcRICH");
    EXPECT_EQ(sheet[1][3], "bell\ufffd");
    EXPECT_EQ(sheets.rbegin()->first.rfind("Sat_list_", 0), 0u) << sheets.rbegin()->first;
  }
}

// Overwrite: while the exporter runs (when either program may be killed) the
// chosen workbook is whole under its name; the new one then replaces it and
// keeps its mode.
TEST(PellorinPackage, AWorkbookIsWholeUnderItsNameWhileTheExporterRuns) {
  ExportHost host;
  const fs::path book = host.out / "book.xls";
  host.exportTo(book);
  fs::permissions(book, fs::perms::owner_read | fs::perms::owner_write);
  const fs::path saved = host.env.root() / "saved.xls";
  fs::copy_file(book, saved, fs::copy_options::overwrite_existing);
  const fs::path seen = host.env.root() / "seen";
  const fs::path installed = host.env.driveC() / "kx_soft" / "System32" / "Pellorin.exe";
  // The script's text names no path: the paths reach it whole in its environment.
  host.env.setEnv("KX_BOOK", book.string());
  host.env.setEnv("KX_SAVED", saved.string());
  host.env.setEnv("KX_SEEN", seen.string());
  host.env.setEnv("KX_EXPORTER", KX_PELLORIN);
  std::ofstream(installed, std::ios::trunc)
      << "#!/bin/sh\nif cmp -s \"$KX_BOOK\" \"$KX_SAVED\"; then echo whole > \"$KX_SEEN\"; fi\n"
      << "exec \"$KX_EXPORTER\" \"$@\"\n";
  fs::permissions(installed, fs::perms::owner_all);
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  const std::string text = host.exportTo(book, 2);
  for (const char* name : {"KX_BOOK", "KX_SAVED", "KX_SEEN", "KX_EXPORTER"}) host.env.unsetEnv(name);
  EXPECT_EQ(host.prompter.boxes().back().kind, BoxKind::Info) << text;
  EXPECT_EQ(test::TempEnv::readFile(seen), "whole\n");
  const auto sheets = readBack(book, host.env.root() / "read");
  ASSERT_EQ(sheets.size(), 1u);
  EXPECT_EQ(sheets.begin()->first, host.lastSheet());
  EXPECT_EQ(fs::status(book).permissions(), fs::perms::owner_read | fs::perms::owner_write);
  for (const auto& entry : fs::directory_iterator(host.out)) {
    const std::string name = entry.path().filename().string();
    EXPECT_TRUE(name.rfind(".book.xls.", 0) != 0 || name == ".book.xls.sheets") << name;
  }
}

// Runs the exporter on a script with the largest file it may write; its
// exit status.
int runExporter(const fs::path& script, rlim_t fileSizeLimit) {
  const pid_t child = fork();
  if (child == 0) {
    const rlimit limit{fileSizeLimit, fileSizeLimit};
    ::signal(SIGXFSZ, SIG_IGN);
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(127);
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 2);
    execl(KX_PELLORIN, KX_PELLORIN, script.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A disk that fills at any point of an Insert: the exporter either adds the
// worksheet and says so, or fails and leaves the workbook as it was, with no
// hidden file beside it; the export after it adds its worksheet.
TEST(PellorinPackage, AFullDiskLeavesTheWorkbookWholeAndTold) {
  ExportHost host;
  std::string many = "begin transaction;";
  for (int i = 0; i < 3000; ++i)
    many += "insert into notice values (" + std::to_string(100 + i) + ", 'SAT-" + std::to_string(i % 7) +
            "', 11.5, 'a remark of the row that fills the side file');";
  test::sqliteExec(host.env.root() / "list.mdb", many + "commit;");
  SqlListServer server(host.connection, "select * from notice order by ntc_id");
  host.list.server = &server;
  const fs::path book = host.out / "book.xls";
  host.exportTo(book);
  const fs::path script = host.out / (host.lastSheet() + ".pqm");
  for (rlim_t limit = 4096; limit <= 1024 * 1024; limit *= 2) {
    SCOPED_TRACE(limit);
    const Parts before = readParts(book);
    const std::string bytes = test::TempEnv::readFile(book);
    const int status = runExporter(script, limit);
    const auto result = readExporterResult(exporterResultFile(script));
    if (status == 0) {
      EXPECT_EQ(readParts(book).size(), before.size() + 1);
      EXPECT_EQ(result.sheets.size(), 1u);
    } else {
      EXPECT_EQ(status, 3);
      EXPECT_TRUE(test::TempEnv::readFile(book) == bytes) << "a failed insert leaves the workbook as it was";
    }
    for (const auto& entry : fs::directory_iterator(host.out))
      EXPECT_EQ(entry.path().filename().string().find(".book.xls.writing"), std::string::npos)
          << entry.path();
  }
  const std::size_t sheetsBefore = readBack(book, host.env.root() / "read").size();
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  const std::string text = host.exportTo(book, 1);
  EXPECT_EQ(host.prompter.boxes().back().kind, BoxKind::Info) << text;
  const auto sheets = readBack(book, host.env.root() / "read");
  EXPECT_EQ(sheets.size(), sheetsBefore + 1);
  EXPECT_EQ(sheets.at(host.lastSheet()).size(), 3004u);
}

// An Insert killed at any moment leaves the workbook whole under its name,
// old or with the new worksheet, and the next export keeps every worksheet
// it holds.
TEST(PellorinPackage, AKilledInsertLeavesTheWorkbookWhole) {
  ExportHost host;
  std::string many = "begin transaction;";
  for (int i = 0; i < 20000; ++i)
    many += "insert into notice values (" + std::to_string(100 + i) + ", 'SAT-" + std::to_string(i) + "', " +
            std::to_string(i) + ".25, 'remark " + std::to_string(i * 7) + "');";
  test::sqliteExec(host.env.root() / "list.mdb", many + "commit;");
  SqlListServer server(host.connection, "select * from notice order by ntc_id");
  host.list.server = &server;
  const fs::path book = host.out / "book.xls";
  host.exportTo(book);
  const fs::path script = host.out / (host.lastSheet() + ".pqm");
  for (int delay : {5, 20, 60, 150, 400}) {
    SCOPED_TRACE(delay);
    const std::size_t parts = readParts(book).size();
    const pid_t child = fork();
    if (child == 0) {
      const int null = ::open("/dev/null", O_WRONLY);
      ::dup2(null, 2);
      execl(KX_PELLORIN, KX_PELLORIN, script.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(delay));
    ::kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    const std::size_t now = readParts(book).size();
    EXPECT_TRUE(now == parts || now == parts + 1) << parts << " parts before, " << now << " after";
  }
  const std::size_t sheetsBefore = readBack(book, host.env.root() / "read").size();
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  const std::string text = host.exportTo(book, 1);
  EXPECT_EQ(host.prompter.boxes().back().kind, BoxKind::Info) << text;
  EXPECT_EQ(readBack(book, host.env.root() / "read").size(), sheetsBefore + 1);
  for (const auto& entry : fs::directory_iterator(host.out)) {
    const std::string name = entry.path().filename().string();
    EXPECT_TRUE(name.rfind(".book.xls.", 0) != 0 || name == ".book.xls.sheets") << name;
  }
}

// What a killed run left beside the workbook goes with the next export: the
// hidden files of a process that no longer lives; those of a live one stay.
// Only in a folder no other user may write: one of the user's alone (0755),
// or one its group may write whose group is the user's private group
// (0775); in a 0775 folder of any other group (one that holds another
// user) the files may be anyone's moved there, and stay.
TEST(PellorinPackage, TheNextExportClearsWhatAKilledOneLeft) {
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
    if (c.mode != 0755 && (!c.group || ::chown(host.out.c_str(), static_cast<uid_t>(-1), *c.group) != 0)) {
      skipped += "no folder of " + c.name + " could be made; ";
      continue;
    }
    fs::permissions(host.out, fs::perms(c.mode), fs::perm_options::replace);
    const fs::path book = host.out / "book.xls";
    host.exportTo(book);
    const pid_t dead = fork();
    if (dead == 0) _exit(0);
    waitpid(dead, nullptr, 0);
    const std::string gone = std::to_string(dead);
    const std::string live = std::to_string(getpid());
    const std::vector<std::string> left = {
        ".book.xls.writing-" + gone,  ".book.xls.writing-" + gone + ".Ab12Cd",
        ".book.xls.sheets.writing",   ".book.xls.writing",
        ".book.xls.replaced-" + gone, ".book.xls.writing-" + live};
    for (const std::string& name : left) std::ofstream(host.out / name) << "left";
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    const std::string text = host.exportTo(book, 1);
    EXPECT_EQ(host.prompter.boxes().back().kind, BoxKind::Info) << text;
    std::vector<std::string> hidden;
    for (const auto& entry : fs::directory_iterator(host.out))
      if (entry.path().filename().string().rfind(".book.xls.", 0) == 0)
        hidden.push_back(entry.path().filename());
    std::sort(hidden.begin(), hidden.end());
    std::vector<std::string> expected = {".book.xls.sheets", ".book.xls.writing-" + live};
    if (!c.cleared) {
      expected = left;
      expected.push_back(".book.xls.sheets");
      std::sort(expected.begin(), expected.end());
    }
    EXPECT_EQ(hidden, expected);
    EXPECT_EQ(readBack(book, host.env.root() / "read").size(), 2u);
  }
  if (!skipped.empty()) GTEST_SKIP() << skipped;
}

// A list name that holds a path: the script made from it stays in the
// export's folder, and nothing is written anywhere else.
TEST(PellorinPackage, NamesMadeFromListNamesStayInTheirFolder) {
  ExportHost host;
  const test::PlainFolder plain;
  const fs::path elsewhere = plain.path() / "elsewhere";
  fs::create_directories(elsewhere);
  ASSERT_EQ(elsewhere.string().find_first_of(". "), std::string::npos) << "a name the table name keeps whole";
  for (const std::string& list : {(elsewhere / "x").string(), std::string("a/b"), std::string("../../c")}) {
    SCOPED_TRACE(list);
    const auto before = test::fileDigests(host.env.root());
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    host.prompter.answer(kAnswerOk, (host.out / "paths.xls").string());
    if (fs::exists(host.out / "paths.xls")) host.prompter.answer(1);
    ExportBrowser2XL(host.list, list, host.out.string());
    const auto& box = host.prompter.boxes().back();
    EXPECT_EQ(box.kind, BoxKind::Info) << box.text;
    for (const std::string& changed : test::changedFiles(before, test::fileDigests(host.env.root())))
      EXPECT_EQ(changed.rfind(fs::relative(host.out, host.env.root()).string() + "/", 0), 0u) << changed;
    EXPECT_TRUE(fs::is_empty(elsewhere));
  }
}

}  // namespace
}  // namespace kx
