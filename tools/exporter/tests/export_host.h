#pragma once
// The host of the spreadsheet export tests: a list window on a SQLite
// database through the ODBC driver, in a shell, with the real exporter
// program installed where the settings look for it, and an independent
// reader (xlsx2csv) of the workbooks it writes.
#include <QApplication>
#include <QWidget>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/prompt.h"
#include "kx/run_program.h"
#include "kx/sqlite_file.h"
#include "kx/temp_env.h"
#include "platform/sql/driver_setup.h"
#include "platform/sql/odbc.h"
#include "platform/win/sound.h"
#include "tools/browser_export.h"
#include "tools/sql_list_server.h"

namespace kx::exporttest {

namespace fs = std::filesystem;
using Table = std::vector<std::vector<std::string>>;

inline QApplication& app() {
  static int argc = 1;
  static char name[] = "kx_pellorin";
  static char* argv[] = {name, nullptr};
  static auto* a = new QApplication(argc, argv);
  return *a;
}

struct Shell final : QWidget, Owner, SpaceShellRole {
  void setStatusBarText(const std::string&) override {}
};

// The columns of the list as its browser shows them.
struct Column final : BrowserColumn {
  std::string name;
  int position;
  Column(std::string n, int p) : name(std::move(n)), position(p) {}
  std::string NameSym() const override { return name; }
  int VisualPos() const override { return position; }
  std::string TextValue() const override { return {}; }
  FieldValue Value() const override { return {}; }
};
struct Browser final : DataBrowser {
  std::vector<std::unique_ptr<Column>> columns;
  int ColumnCount() const override { return static_cast<int>(columns.size()); }
  BrowserColumn* GetColumn(int p) const override {
    return p >= 1 && p <= ColumnCount() ? columns[p - 1].get() : nullptr;
  }
  BrowserColumn* GetColumn(std::string_view n) const override {
    for (const auto& c : columns)
      if (c->name == n) return c.get();
    return nullptr;
  }
};

struct ListWindow final : ListWindowRole {
  Shell* shell = nullptr;
  DataServer* server = nullptr;
  DataBrowser* browser = nullptr;
  DataServer* Server() override { return server; }
  DataBrowser* Browser() override { return browser; }
  Owner* owner() override { return shell; }
  std::string Caption() const override { return "Networks"; }
};

// One CSV line into its fields (quotes doubled inside quoted fields).
inline std::vector<std::string> csvFields(const std::string& line) {
  std::vector<std::string> out(1);
  bool quoted = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (quoted && c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
      out.back() += '"';
      ++i;
    } else if (c == '"') {
      quoted = !quoted;
    } else if (c == ',' && !quoted) {
      out.emplace_back();
    } else {
      out.back() += c;
    }
  }
  return out;
}

// Every worksheet of a workbook as the independent reader sees it.
inline std::map<std::string, Table> readBack(const fs::path& book, const fs::path& scratch) {
  fs::remove_all(scratch);
  fs::create_directories(scratch);
  std::map<std::string, Table> sheets;
  if (kx::test::programStatus({"xlsx2csv", "-a", "-i", book.string(), scratch.string()}, "/dev/null") != 0)
    return sheets;
  for (const auto& entry : fs::directory_iterator(scratch)) {
    std::ifstream in(entry.path());
    Table rows;
    for (std::string line; std::getline(in, line);) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      rows.push_back(csvFields(line));
    }
    sheets[entry.path().stem().string()] = rows;
  }
  fs::remove_all(scratch);
  return sheets;
}

struct ExportHost {
  struct AppFirst {
    AppFirst() { app(); }
  } appFirst;
  // One scratch environment per process: the driver manager keeps the
  // first ODBC folders it saw.
  test::TempEnv& env = test::processTempEnv();
  ScriptedPrompter prompter;
  win::RecordingSound sound;
  Shell shell;
  sql::Connection connection;
  std::unique_ptr<SqlListServer> server;
  Browser browser;
  ListWindow list;
  fs::path out;

  ExportHost() {
    sql::ensureDriverRegistered();
    static int runs = 0;
    out = env.root() / ("out" + std::to_string(++runs));
    const fs::path file = env.root() / "list.mdb";
    fs::remove(file);
    test::sqliteExec(file,
                     "create table notice (ntc_id integer, sat_name varchar(20), freq double, remark "
                     "varchar(40));"
                     "insert into notice values (1, 'ALPHA', 11.7, 'plain');"
                     "insert into notice values (2, 'O''NEIL, \"B\"', 12.25, '');"
                     "insert into notice values (3, 'Z\u00dcRICH', null, '  padded  ');");
    sql::registerSqliteDataSource("KX-PELLORIN", file.string());
    EXPECT_TRUE(connection.connect("KX-PELLORIN", "Admin", ""));
    server = std::make_unique<SqlListServer>(connection, "select * from notice order by ntc_id");
    EXPECT_TRUE(server->ok()) << server->errorText();
    int position = 1;
    for (const char* name : {"DUMMY", "NTC_ID", "SAT_NAME", "FREQ", "REMARK"})
      browser.columns.push_back(std::make_unique<Column>(name, position++));
    list.shell = &shell;
    list.server = server.get();
    list.browser = &browser;
    fs::create_directories(out);
    // A folder no other user may write, whatever the umask: a test of a
    // shared folder makes it so itself.
    fs::permissions(out, fs::perms(0755), fs::perm_options::replace);
    // The exporter where the settings look for it: RootDir\System32.
    const fs::path installed = env.driveC() / "kx_soft" / "System32" / "Pellorin.exe";
    fs::create_directories(installed.parent_path());
    fs::copy_file(KX_PELLORIN, installed, fs::copy_options::overwrite_existing);
    env.writeFile("windows/kx_soft.ini", "[Global]\nRootDir=c:\\kx_soft\n");
  }
  ~ExportHost() {
    connection.disconnect();
    fs::remove_all(out);
  }

  // Exports to the workbook, answering the existing-file question when asked.
  std::string exportTo(const fs::path& book, int answer = 0) {
    prompter.answer(kAnswerOk, book.string());
    if (answer) prompter.answer(answer);
    ExportBrowser2XL(list, "Sat list", out.string());
    return prompter.boxes().back().text;
  }
  std::string lastSheet() const {
    std::string newest;
    for (const auto& entry : fs::directory_iterator(out))
      if (entry.path().extension() == ".pqm" && entry.path().stem().string() > newest)
        newest = entry.path().stem().string();
    return newest;
  }
};

inline const Table kExpected = {
    {"NTC_ID", "SAT_NAME", "FREQ", "REMARK"},
    {"1", "ALPHA", "11.7", "plain"},
    {"2", "O'NEIL, \"B\"", "12.25", ""},
    {"3", "Z\u00dcRICH", "", "padded"},
};

// The worksheet names a box gives, in its order: each name in brackets.
inline std::vector<std::string> namedSheets(const std::string& text) {
  std::vector<std::string> names;
  for (auto open = text.find('['); open != std::string::npos; open = text.find('[', open + 1)) {
    const auto close = text.find(']', open);
    if (close == std::string::npos) break;
    names.push_back(text.substr(open + 1, close - open - 1));
  }
  return names;
}

}  // namespace kx::exporttest
