// One list window's spreadsheet export in a process of its own, for the
// tests that start several at once:
//
//   kx_list_export_child <data source> <table> <list name> <folder> <workbook> <start file> <box file>
//
// Shows the rows of the table as the list named, waits until the start file
// exists, exports the list into the workbook from the folder (answering
// Insert should the workbook be there when asked), and writes the kind and
// the text of its last box into the box file; should the export ask whether
// to wait for the others, it waits. The ODBC folders and the
// settings are those of the test that starts it (its environment).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "export_host.h"

int main(int argc, char** argv) {
  using namespace kx;
  using namespace kx::exporttest;
  namespace fs = std::filesystem;
  if (argc != 8) return 1;
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  app();
  ScriptedPrompter prompter;
  win::RecordingSound sound;
  Shell shell;
  sql::Connection connection;
  if (!connection.connect(argv[1], "Admin", "")) return 2;
  {
    SqlListServer server(connection, std::string("select * from ") + argv[2] + " order by ntc_id");
    if (!server.ok()) return 3;
    Browser browser;
    int position = 1;
    for (const char* name : {"DUMMY", "NTC_ID", "SAT_NAME", "FREQ", "REMARK"})
      browser.columns.push_back(std::make_unique<Column>(name, position++));
    ListWindow list;
    list.shell = &shell;
    list.server = &server;
    list.browser = &browser;
    while (!fs::exists(argv[6])) std::this_thread::sleep_for(std::chrono::microseconds(200));
    // Insert, should the workbook be there when asked; Wait, should the
    // others' exports hold it long enough for the export to ask (a busy
    // machine): each answer is Insert or Wait.
    prompter.answer(kAnswerOk, argv[5]).answer(1).answer(1).answer(1);
    ExportBrowser2XL(list, argv[3], argv[4]);
    const BoxRequest& box = prompter.boxes().back();
    std::ofstream(argv[7], std::ios::binary) << static_cast<int>(box.kind) << "\n" << box.text;
  }
  connection.disconnect();
  return 0;
}
