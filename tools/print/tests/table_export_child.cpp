// One list window's table export in a process of its own, for the tests that
// start several at once:
//
//   kx_table_export_child <data source> <table> <list name> <database> <asked file> <start file>
//                         <answer> <box file> [<answer file>]
//
// Shows the rows of the table as the list named and exports it into the
// database. At the file dialog it makes the asked file and waits until the
// start file exists, so that every export has chosen its name before any
// writes; should the database be there when asked, the answer given (1
// Append, 2 Overwrite) is taken, the asked file's name with ".question"
// made as the question is asked; asked whether to wait for another export,
// it waits, the asked file's name with ".wait" made. With an answer file,
// the question about the database is answered only once that file exists,
// so that every export has been asked before any answers. The title and the text of its last box go
// into the box file. The ODBC folders and the settings are those of the test
// that starts it (its environment).
#include <QApplication>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "common/prompt.h"
#include "fake_browser.h"
#include "platform/sql/odbc.h"
#include "platform/win/sound.h"
#include "tools/browser_export.h"
#include "tools/sql_list_server.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kWaitQuestion = "Wait until that export is done, or cancel this export?";

// Answers as the scripted prompter does, the file dialog once every export
// has reached its own.
class AtTheStart final : public kx::PromptService {
 public:
  AtTheStart(kx::PromptService& answering, fs::path asked, fs::path start, fs::path answer)
      : m_answering(answering),
        m_asked(std::move(asked)),
        m_start(std::move(start)),
        m_answer(std::move(answer)) {
    m_previous = kx::setPrompts(this);
  }
  ~AtTheStart() override { kx::setPrompts(m_previous); }
  kx::BoxAnswer ask(const kx::BoxRequest& request) override {
    if (request.kind == kx::BoxKind::SaveFile) {
      std::ofstream(m_asked) << "asked";
      while (!fs::exists(m_start)) std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    // The question about the database, or the one whether to wait for
    // another export: each leaves its own mark.
    if (request.kind == kx::BoxKind::Option) {
      const bool question = request.text.find(kWaitQuestion) == std::string::npos;
      std::ofstream(m_asked.string() + (question ? ".question" : ".wait")) << "asked";
      while (question && !m_answer.empty() && !fs::exists(m_answer))
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return m_answering.ask(request);
  }

 private:
  kx::PromptService& m_answering;
  fs::path m_asked;
  fs::path m_start;
  fs::path m_answer;
  kx::PromptService* m_previous = nullptr;
};

}  // namespace

int main(int argc, char** argv) {
  using namespace kx;
  if (argc != 9 && argc != 10) return 1;
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  int qtArgc = 1;
  QApplication app(qtArgc, argv);
  ScriptedPrompter prompter;
  AtTheStart atTheStart(prompter, argv[5], argv[6], argc == 10 ? argv[9] : "");
  win::RecordingSound sound;
  sql::Connection connection;
  if (!connection.connect(argv[1], "Admin", "")) return 2;
  bool exported = false;
  {
    SqlListServer server(connection, std::string("select * from ") + argv[2]);
    if (!server.ok()) return 3;
    test::FakeBrowser browser;
    for (const char* name : {"ntc_id", "sat_name"}) browser.addColumn(name, {FieldValue::text("")});
    struct List final : ListWindowRole {
      DataServer* server = nullptr;
      DataBrowser* browser = nullptr;
      DataServer* Server() override { return server; }
      DataBrowser* Browser() override { return browser; }
      Owner* owner() override { return nullptr; }
      std::string Caption() const override { return "list"; }
    } list;
    list.server = &server;
    list.browser = &browser;
    // Should another export hold the database long enough for this one to
    // ask whether to wait (a busy machine), it waits.
    prompter.answer(kAnswerOk, argv[4]).answer(std::atoi(argv[7])).answer(1).answer(1);
    exported = ExportBrowser2Table(list, argv[3], "", {});
    const BoxRequest& box = prompter.boxes().back();
    std::ofstream(argv[8], std::ios::binary) << box.title << "\n" << box.text;
  }
  connection.disconnect();
  return exported ? 0 : 4;
}
