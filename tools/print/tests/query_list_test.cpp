// A list backed by a query (SqlListServer over its ArrayServer) shown in the
// real lister, printed and exported: typed values (dates in the process's
// date format), and the lister's hidden filler column neither printed nor
// asked of the server.
#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>
#include <sstream>

#include "common/prompt.h"
#include "fake_print_device.h"
#include "kx/sqlite_file.h"
#include "kx/temp_env.h"
#include "platform/sql/driver_setup.h"
#include "platform/sql/odbc.h"
#include "tools/data_browser.h"
#include "tools/export_script.h"
#include "tools/list_export.h"
#include "tools/list_printers.h"
#include "tools/sql_list_server.h"

namespace kx {
namespace {

// One application shared by the test and never deleted, with argc and argv static for as long as
// it lives.
QApplication& app() {
  static int argc = 1;
  static char name[] = "dunmire_query_list_test";
  static char* argv[] = {name, nullptr};
  static auto* a = new QApplication(argc, argv);
  return *a;
}

// Only the device role is needed here: the grid printer finds the fake device through the shell.
struct Shell final : QWidget, Owner, ShellPrintDeviceRole {
  PrintDevice* device = nullptr;
  PrintDevice* ShellPrintDevice() override { return device; }
};

// The lister's owner window. Its view, status and delete callbacks do nothing because the test
// never uses them.
struct Window final : QWidget, Owner, OwnedRole, BrowserOwnerRole {
  Owner* ownerWindow = nullptr;
  Owner* owner() const override { return ownerWindow; }
  void ViewForm() override {}
  void StatusMessage(const HyperLabel&, int) override {}
  void DeleteColumn() override {}
};

struct ListWindow final : ListWindowRole {
  Shell* shell = nullptr;
  DataServer* server = nullptr;
  DataBrowser* browser = nullptr;
  DataServer* Server() override { return server; }
  DataBrowser* Browser() override { return browser; }
  Owner* owner() override { return shell; }
  std::string Caption() const override { return "Query"; }
};

TEST(QueryList, DatesAreTypedAndTheFillerColumnIsNoColumn) {
  app();
  test::TempEnv env;
  ScriptedPrompter prompter;
  // The process date format is saved here and restored at the end, so other tests keep their own
  // format.
  const std::string format = processDateFormat();
  setProcessDateFormat("dd.mm.yyyy");
  sql::ensureDriverRegistered();
  const auto file = env.root() / "query.mdb";
  // The second row has a null date, so the query holds a typed date and an empty one.
  test::sqliteExec(file,
                   "create table notice (ntc_id integer, sat_name varchar(20), d_rcv timestamp);"
                   "insert into notice values (1, 'ALPHA', '2002-09-27 00:00:00');"
                   "insert into notice values (2, 'BETA', null);");
  sql::registerSqliteDataSource("KX-QUERY-LIST", file.string());
  sql::Connection connection;
  ASSERT_TRUE(connection.connect("KX-QUERY-LIST", "Admin", ""));
  // SqlListServer runs the query over its own array. ok() and errorText() report a query that
  // failed.
  SqlListServer server(connection, "select ntc_id, sat_name, d_rcv from notice order by ntc_id");
  ASSERT_TRUE(server.ok()) << server.errorText();

  Shell shell;
  test::FakePrintDevice device;
  device.dpiX = device.dpiY = 72;
  device.canvas = {0, 612, 792, 0};
  device.charWidth = 6;
  shell.device = &device;
  Window window;
  window.ownerWindow = &shell;
  SpaceDataLister lister(&window, window);
  for (const char* name : {"ntc_id", "sat_name", "d_rcv"})
    lister.AddColumn(std::make_unique<DataColumn>(HyperLabel{name, name, ""}));
  // The lister shows the server's rows, which it reads through the array server beneath the query
  // server.
  lister.Use(&server.rows());
  ListWindow list;
  list.shell = &shell;
  list.server = &server;
  list.browser = &lister;

  // Served typed: the date is a date, shown and exported in the date format.
  server.GoTop();
  EXPECT_TRUE(server.FieldGet("d_rcv").isDate());
  // Columns are looked up by the upper-case name.
  EXPECT_EQ(lister.GetColumn("D_RCV")->TextValue(), "27.09.2002");
  // The export columns are only the three added here, with the filler column left out.
  const FieldList columns = exportColumns(lister);
  EXPECT_EQ(columns, (FieldList{"NTC_ID", "SAT_NAME", "D_RCV"}));
  struct Export {
    const char* what;
    std::string text;
  };
  std::ostringstream script;
  WriteExporterScript(script, server, columns, "/tmp/book.xls", "Query_1");
  const Export exports[] = {
      {"CSV", FormatAsCSV(&server, columns, ";")},
      {"HTML", FormatAsHTML(&server, columns, 0)},
      {"feed", FormatAsXL(&server, columns)},
      {"script", script.str()},
  };
  // Every export form must show the date in the process format and never in the database's own
  // form.
  for (const Export& e : exports) {
    SCOPED_TRACE(e.what);
    EXPECT_NE(e.text.find("27.09.2002"), std::string::npos) << e.text;
    EXPECT_EQ(e.text.find("2002-09-27"), std::string::npos) << e.text;
  }
  // The expected text holds only the first record's values.
  EXPECT_EQ(FormatAsCSV(&server, columns, ";"), "1;ALPHA;27.09.2002");

  // Printed: no box, no filler column, the date formatted.
  {
    // The server and the lister are passed directly, along with the list window.
    GridPrinter printer("Query", list, "Query", {}, &server, &lister);
    ASSERT_TRUE(printer.IsValid());
    EXPECT_GE(printer.Start(), 1);
    printer.Destroy();
  }
  // Printing must raise no box. The stream shows the first box if one appeared.
  EXPECT_TRUE(prompter.boxes().empty())
      << prompter.boxes().front().title << ": " << prompter.boxes().front().text;
  std::string printed;
  for (const std::string& text : device.texts()) printed += text + "\n";
  // The filler column must leave no trace in the printed text, in either lower or upper case.
  EXPECT_EQ(printed.find("ummy"), std::string::npos) << printed;
  EXPECT_EQ(printed.find("UMMY"), std::string::npos) << printed;
  EXPECT_NE(printed.find("ALPHA"), std::string::npos) << printed;
  EXPECT_NE(printed.find("27.09.2002"), std::string::npos) << printed;

  setProcessDateFormat(format);
  connection.disconnect();
}

}  // namespace
}  // namespace kx
