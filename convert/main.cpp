// The conversion utility's program start: reads the command line, creates the
// main dialog and either runs it modally (pausing) or starts the conversion at
// once (batch mode) and ends after it.

#include <QApplication>
#include <QFileInfo>
#include <QMetaObject>
#include <QtGlobal>
#include <cctype>
#include <cstdlib>
#include <iostream>
#include <vector>

#include "common/message_pump.h"
#include "common/prompt.h"
#include "common/qt_prompter.h"
#include "common/system_utilities.h"
#include "common/window_utilities.h"
#include "convert/class_registration.h"
#include "convert/command_line.h"
#include "convert/conversion_log.h"
#include "convert/headless_prompter.h"
#include "convert/my_sdi_window.h"
#include "convert/odbc_databases.h"
#include "convert/target_files.h"
#include "platform/sql/driver_setup.h"
#include "platform/sql/odbc.h"
#include "platform/sql/progress.h"
#include "platform/sql/scratch_folder.h"
#include "platform/win/document.h"
#include "platform/win/paths.h"
#include "platform/win/sound.h"

namespace {

std::uint32_t beepType(kx::Beep beep) {
  switch (beep) {
    case kx::Beep::Exclamation:
      return kx::win::kBeepExclamation;
    case kx::Beep::Hand:
      return kx::win::kBeepHand;
    default:
      return kx::win::kBeepOk;
  }
}

// Without XDG_RUNTIME_DIR (a run from cron, or under sudo) Qt takes a
// folder of the user's own in the temporary folder, which it makes with
// mode 0700 and checks, and says so on every start: nothing for the user to
// act on. Every other message of Qt goes to the handler Qt had, the
// warnings of a runtime folder Qt cannot use among them.
QtMessageHandler g_qtHandler = nullptr;

void withoutRuntimeFolderNotice(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (type == QtWarningMsg && message.startsWith("QStandardPaths: XDG_RUNTIME_DIR not set, defaulting to "))
    return;
  if (g_qtHandler)
    g_qtHandler(type, context, message);
  else
    std::cerr << qFormatLogMessage(type, context, message).toStdString() << std::endl;
}

}  // namespace

int main(int argc, char** argv) {
  // Before anything opens a database: the conversion works on two threads.
  kx::sql::leaveEngineMemoryUncounted();
  // Every connection's temporary files go to the one scratch folder the run
  // checks and names, never to a folder the engine would pick on its own.
  kx::sql::keepTemporaryFilesInScratchFolder();
  // The command line as given, before the application object takes its own options.
  const auto line = kx::CommandLine::fromArguments(argc, argv);
  if (kx::asksForHelp(line)) {
    std::cout << kx::commandLineForm();
    return 0;
  }
  if (const auto problem = kx::notTheAcceptedForm(line); !problem.empty()) {
    std::cerr << "kestrin: the command line is not run: " << kx::sql::escapeControls(problem) << "\n"
              << kx::commandLineForm();
    return kx::exitStatusOf(std::nullopt);
  }
  const auto values = kx::readStartValues(line);
  if (!values.pause) {
    // Nobody is there to see a value the splitting changed: the run stops
    // before it reads or writes anything.
    if (const auto changes = line.BatchChanges(); !changes.empty()) {
      for (const auto& change : changes)
        std::cerr << "kestrin: the command line is not run: " << kx::sql::escapeControls(change) << "\n";
      std::cerr
          << "kestrin: separate the values with commas only; a value may hold no comma, quote, bracket or "
             "blank beside \"=\"\n"
          << kx::commandLineForm();
      return kx::exitStatusOf(std::nullopt);
    }
  }

  bool headless = kx::runningWithoutDisplay();
  if (headless && values.pause) {
    // Nobody could ever answer the dialog.
    std::cerr << "kestrin: there is no display to show the dialog on; start with PAUSE=no to convert "
                 "unattended\n";
    std::cerr << kx::commandLineForm();
    return kx::exitStatusOf(std::nullopt);
  }
  // Without a display the windows are drawn off the screen. A batch run
  // never needs one: a display that cannot be reached leaves it off the
  // screen too.
  if (headless) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
  } else if (const char* platform = std::getenv("QT_QPA_PLATFORM"); !kx::displayReachable()) {
    const std::string chosen = platform ? platform : "";
    if (!values.pause && chosen.empty()) {
      headless = true;
      setenv("QT_QPA_PLATFORM", "offscreen", 1);
    } else if (chosen.empty() || chosen == "xcb" || chosen.rfind("wayland", 0) == 0) {
      // The desktop platform would end the program at its start.
      const char* display = std::getenv("DISPLAY");
      const char* wayland = std::getenv("WAYLAND_DISPLAY");
      std::cerr << "kestrin: no display could be opened (DISPLAY="
                << kx::sql::escapeControls(display ? display : "")
                << ", WAYLAND_DISPLAY=" << kx::sql::escapeControls(wayland ? wayland : "")
                << (chosen.empty() ? std::string() : ", QT_QPA_PLATFORM=" + kx::sql::escapeControls(chosen))
                << "): no server answers there. "
                << (values.pause ? "Start with PAUSE=no to convert unattended, or name a display that runs."
                                 : "Leave QT_QPA_PLATFORM unset (or set it to offscreen) to convert without "
                                   "a display, or name a display that runs.")
                << "\n";
      return kx::exitStatusOf(std::nullopt);
    }
  }

  g_qtHandler = qInstallMessageHandler(withoutRuntimeFolderNotice);
  QApplication app(argc, argv);
  app.setQuitOnLastWindowClosed(false);  // the program ends through its own exit path

  // Beeps go through the desktop's bell while there is a desktop.
  static kx::DesktopSound desktopSound;
  if (!headless) kx::win::setSoundOutput(&desktopSound);

  kx::QtPrompter qtPrompter;
  kx::HeadlessPrompter headlessPrompter(std::cerr);
  kx::setPrompts(headless ? static_cast<kx::PromptService*>(&headlessPrompter) : &qtPrompter);

  try {
    const auto definitions = kx::OdbcDatabases::lockDefinitions();
    kx::sql::ensureDriverRegistered();
  } catch (const std::exception& e) {
    // Where the entry goes, why it cannot, and what lets a user who may not
    // write there run.
    const std::string problem = "the ODBC driver entry cannot be registered in " +
                                kx::sql::escapeControls(kx::sql::driverEntriesFile().string()) + ": " +
                                kx::sql::escapeControls(e.what());
    const std::string remedy =
        "point ODBCSYSINI at a folder you can write and ODBCINI at a file in it, for example "
        "ODBCSYSINI=~/kestrin-odbc ODBCINI=~/kestrin-odbc/odbc.ini";
    std::cerr << "kestrin: " << problem << "\nkestrin: " << remedy << "\n";
    // A program started from a desktop menu has no standard error anyone reads.
    if (!headless) {
      const auto sentence = [](std::string text) {
        text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
        return text + ".";
      };
      kx::errorBox("KRV Conversion Error", sentence(problem) + "\n\n" + sentence(remedy));
    }
    return kx::exitStatusOf(std::nullopt);
  }

  kx::OdbcDatabases databases;
  kx::TransferWindowRegistry windows;
  kx::registerWindowClasses(windows);

  int status = 0;
  bool ended = false;
  kx::KestrinServices services;
  services.resolvePath = [](const std::string& path) { return kx::win::resolvePath(path); };
  services.databases = &databases;
  services.windows = &windows;
  services.beep = [](kx::Beep beep) { kx::win::soundOutput().beep(beepType(beep)); };
  services.openDocument = [](const std::string& path, std::string& why,
                             std::function<void(const std::string&)> failedLater) {
    return kx::LaunchDocForWindow(path, std::move(failedLater), nullptr, &why) == kx::win::kOpenedDocument;
  };
  // The help document sits beside the program in the build tree and in the
  // shared data folder of an installed program.
  const QString programDir = QCoreApplication::applicationDirPath();
  QString helpDocument = programDir + "/Kestrin.pdf";
  if (!QFileInfo(helpDocument).isFile() && QFileInfo(programDir + "/../share/kestrin/Kestrin.pdf").isFile())
    helpDocument = QFileInfo(programDir + "/../share/kestrin/Kestrin.pdf").canonicalFilePath();
  services.helpDocument = helpDocument.toStdString();
  services.report = [](const std::string& text) {
    std::cerr << kx::sql::escapeControls(text, true) << std::endl;
  };
  kx::plugConversionLog(services, std::cerr);
  services.endProgram = [&](int code) {
    status = code;
    ended = true;
    QMetaObject::invokeMethod(
        &app, [code] { QCoreApplication::exit(code); }, Qt::QueuedConnection);
  };

  kx::MySDIWindow dialog(services, values.pause);
  dialog.SetupParams(values.sourceDB, values.targetDB, values.sql);
  dialog.KeepTargetSpelling(values.targetAsTyped);

  if (values.pause) {
    dialog.CenterForm();
    dialog.exec();
    return status;
  }

  dialog.ShowWithState(dialog.nNonModalShowHow());
  QCoreApplication::processEvents();
  dialog.ConvertBtn();
  const int loopStatus = app.exec();
  return ended ? status : loopStatus;
}
