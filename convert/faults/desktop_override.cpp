// The desktop conversion into an existing target with the question about it
// answered Override, in a process of its own so that a test may kill it:
//
//   kestrin_desktop_override DBIN=<source>, DBOUT=<target>[, SQL=<condition>]
//
// The program's own dialog, transfer windows, data sources and engines run
// off the screen as a person's run does on it: the version question is
// answered Yes, "Conversion Warning!!!" Override, every other box as the
// batch run answers it, each written to standard error as the batch run
// writes it; the transfer window is closed once its run ends. The exit
// status is the program's (0 converted, 1 not converted, 2 stopped before
// the transfer, as when the dialog refused the run).
//
// With KX_DESKTOP_OVERRIDE_HOLD set, the person leaves the transfer window
// open on the run's outcome: standard error says so (kWindowHeld), and the
// program waits there until it is ended (a logout's SIGTERM), at most a
// minute, after which it ends with status 4.
//
// With KX_DESKTOP_MENU set to the words of a menu command ("Copy Delete
// Tables"), the person types the two names into their fields instead, and
// picks that command from the program's menu; the dialog's message line is
// then written to standard error, and the exit status is 0 (3 when the
// command is not in the menu or not enabled).
//
// With KX_DESKTOP_OVERRIDE_KEEP_LISTS set, the person in manual update mode
// keeps the update lists of the run before: "Do you want to regenerate
// update lists?" is answered No.
//
// With KX_DESKTOP_OVERRIDE_STOP_AFTER set to a number of commits, the person
// presses the transfer window's Cancel once the target (the database of the
// file name KX_DESKTOP_OVERRIDE_STOP_OF) has seen that many commits, and
// answers "Request to Cancel" Yes: the user stops the run half-way.

#include <sqlite3.h>

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTimer>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <iostream>

#include "common/prompt.h"
#include "convert/class_registration.h"
#include "convert/command_line.h"
#include "convert/conversion_log.h"
#include "convert/headless_prompter.h"
#include "convert/my_sdi_window.h"
#include "convert/odbc_databases.h"
#include "convert/target_files.h"
#include "kx/safety_stop.h"
#include "platform/sql/driver_setup.h"
#include "platform/sql/odbc.h"
#include "platform/sql/progress.h"
#include "platform/sql/scratch_folder.h"
#include "platform/win/paths.h"
#include "transfer_v7/transfer_window_base.h"

namespace {

constexpr const char* kWindowHeld = "kestrin_desktop_override: the transfer window shows the run's outcome";

// Override for the existing target; every other box as the batch run has it.
class OverridePrompter final : public kx::PromptService {
 public:
  explicit OverridePrompter(std::ostream& out) : m_out(out), m_headless(out) {}
  kx::BoxAnswer ask(const kx::BoxRequest& request) override {
    if (request.title == "Request to Cancel") {
      m_out << "[" << request.title << "]\n-> Yes\n";
      m_out.flush();
      return kx::BoxAnswer{kx::kAnswerYes, {}};
    }
    if (request.title == "Manual Update Confirmation" &&
        request.text.find("regenerate update lists") != std::string::npos &&
        std::getenv("KX_DESKTOP_OVERRIDE_KEEP_LISTS") != nullptr) {
      m_out << "[" << request.title << "]\n" << request.text << "\n-> No\n";
      m_out.flush();
      return kx::BoxAnswer{kx::kAnswerNo, {}};
    }
    if (request.title != "Conversion Warning!!!") return m_headless.ask(request);
    m_out << "[" << request.title << "]\n" << request.text << "\n-> Override\n";
    m_out.flush();
    return kx::BoxAnswer{3, {}};
  }

 private:
  std::ostream& m_out;
  kx::HeadlessPrompter m_headless;
};

// The person types the names into their fields, each left as Tab leaves
// it, and picks the menu command of these words (shortcut marks and the
// trailing dots aside).
int pickFromMenu(kx::MySDIWindow& dialog, const kx::StartValues& values, const QString& command) {
  for (const auto& [name, path] :
       {std::pair{"SourceSLE", values.sourceDB}, std::pair{"TargetSLE", values.targetDB}}) {
    auto* field = dialog.findChild<QLineEdit*>(name);
    field->setText(QString::fromStdString(path));
    dialog.EditFocusChange(field);
  }
  for (auto* action : dialog.findChildren<QAction*>()) {
    QString words = action->text().remove('&');
    while (words.endsWith('.')) words.chop(1);
    if (words != command) continue;
    if (!action->isEnabled()) break;
    action->trigger();
    std::cerr << "[message] " << dialog.message() << std::endl;
    return 0;
  }
  std::cerr << "kestrin_desktop_override: no enabled menu command " << command.toStdString()
            << "; the dialog says: " << dialog.message() << "\n";
  for (auto* action : dialog.findChildren<QAction*>())
    std::cerr << "  menu: " << action->text().toStdString() << (action->isEnabled() ? "" : " (disabled)")
              << "\n";
  return 3;
}

// The commits the target has seen, counted by the database engine's hook on
// every connection to the file of that name.
std::atomic<long> g_targetCommits{0};

int countCommit(void*) {
  ++g_targetCommits;
  return 0;
}

int watchTarget(sqlite3* db, const char**, const sqlite3_api_routines*) {
  const char* name = std::getenv("KX_DESKTOP_OVERRIDE_STOP_OF");
  const char* file = sqlite3_db_filename(db, "main");
  if (!name || !file) return SQLITE_OK;
  const char* last = std::strrchr(file, '/');
  if (std::strcmp(last ? last + 1 : file, name) == 0) sqlite3_commit_hook(db, &countCommit, nullptr);
  return SQLITE_OK;
}

// Presses the transfer window's Cancel once the target has seen `after`
// commits.
void stopAfterCommits(kx::MySDIWindow& dialog, long after) {
  sqlite3_auto_extension(reinterpret_cast<void (*)()>(&watchTarget));
  auto* timer = new QTimer(&dialog);
  QObject::connect(timer, &QTimer::timeout, [&dialog, timer, after] {
    if (g_targetCommits < after) return;
    if (auto* window = dialog.findChild<kx::TransferWindowBase*>()) {
      timer->stop();
      std::cerr << "kestrin_desktop_override: Cancel pressed after " << g_targetCommits << " commits"
                << std::endl;
      window->CancelButton();
    }
  });
  timer->start(1);
}

}  // namespace

int main(int argc, char** argv) {
  kx::sql::leaveEngineMemoryUncounted();
  kx::sql::keepTemporaryFilesInScratchFolder();
  const auto values = kx::readStartValues(kx::CommandLine::fromArguments(argc, argv));
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  int qtArgc = 1;
  QApplication app(qtArgc, argv);
  app.setQuitOnLastWindowClosed(false);
  OverridePrompter prompter(std::cerr);
  kx::setPrompts(&prompter);
  {
    const auto definitions = kx::OdbcDatabases::lockDefinitions();
    kx::sql::ensureDriverRegistered();
  }

  kx::OdbcDatabases databases;
  kx::TransferWindowRegistry windows;
  kx::registerWindowClasses(windows);
  int status = -1;
  kx::KestrinServices services;
  services.resolvePath = [](const std::string& path) { return kx::win::resolvePath(path); };
  services.databases = &databases;
  services.windows = &windows;
  services.beep = [](kx::Beep) {};
  services.report = [](const std::string& text) {
    std::cerr << kx::sql::escapeControls(text, true) << std::endl;
  };
  kx::plugConversionLog(services, std::cerr);
  services.endProgram = [&status](int code) { status = code; };

  kx::MySDIWindow dialog(services, true);
  if (const char* command = std::getenv("KX_DESKTOP_MENU"))
    return pickFromMenu(dialog, values, QString::fromUtf8(command));
  if (const char* after = std::getenv("KX_DESKTOP_OVERRIDE_STOP_AFTER"))
    stopAfterCommits(dialog, std::atol(after));
  dialog.SetupParams(values.sourceDB, values.targetDB, values.sql);
  dialog.KeepTargetSpelling(values.targetAsTyped);
  dialog.ConvertBtn();
  // The run has ended inside Convert; the person closes its window. A run
  // refused before its transfer leaves the dialog waiting for other names:
  // the person gives up, as a batch run ends then.
  QElapsedTimer clock;
  clock.start();
  if (auto* window = dialog.findChild<kx::TransferWindowBase*>()) {
    if (std::getenv("KX_DESKTOP_OVERRIDE_HOLD") != nullptr) {
      std::cerr << kWindowHeld << std::endl;
      while (clock.elapsed() < kx::test::kSafetyStopMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
      std::cerr << "kestrin_desktop_override: "
                << kx::test::safetyStopped("nobody ended the program while its window was held open") << "\n";
      return 4;
    }
    window->OKButton();
  } else if (status < 0) {
    status = 2;
  }
  clock.restart();
  while (status < 0 && clock.elapsed() < kx::test::kSafetyStopMs)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  if (status < 0)
    std::cerr << "kestrin_desktop_override: " << kx::test::safetyStopped("the dialog did not end the run")
              << "\n";
  return status < 0 ? 3 : status;
}
