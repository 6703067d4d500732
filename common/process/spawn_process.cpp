/*
 * Starts a program without a shell, either from a program path plus argument text or from the
 * argument text alone. It then follows the program: its process id, the desktop window found for
 * that id, and showing that window with a Windows-style show command. It also waits, reads the
 * exit code, and ends the program by a close request or a signal. Windows paths for the program
 * and the folder go through the drive map. A failed start leaves its error code in DWLASTERRCODE
 * and no child.
 */
#include "common/spawn_process.h"

#include <thread>
#include <vector>

#include "kx/text.h"
#include "platform/win/desktop_windows.h"
#include "platform/win/paths.h"
#include "platform/win/process.h"

namespace kx {

namespace {

// Only spaces and tabs count as blank, so "" and "   " start nothing.
bool isBlank(const std::string& text) { return text.find_first_not_of(" \t") == std::string::npos; }

std::string trimmed(std::string_view s) { return kx::text::trim(s, kx::text::kSpacesAndTabs); }
// A program named as a Windows path goes through the drive map; a bare name
// stays bare so that it is looked up in PATH.
std::string programPath(const std::string& program) {
  // A backslash, slash or colon makes the name a path: "C:\TOOLS\echo args.sh" is resolved, while
  // "sleep" stays as it is.
  if (program.find_first_of("\\/:") == std::string::npos) return program;
  return win::resolvePath(program);
}

}  // namespace

// The arguments gain a leading space so that program plus arguments reads as one command line. A
// missing show command becomes 1. Nothing starts when that joined text is blank.
SpawnProcess::SpawnProcess(std::optional<std::string> program, std::optional<std::string> arguments,
                           std::optional<int> showCommand, std::optional<std::string> folder,
                           std::vector<std::string> environment)
    : m_program(program.value_or(std::string())),
      m_arguments(arguments ? " " + *arguments : std::string()),
      m_showCommand(showCommand.value_or(1)),
      m_folder(folder.value_or(std::string())),
      m_environment(std::move(environment)) {
  if (!isBlank(m_program + m_arguments)) initiate();
  std::this_thread::yield();
}

// The program goes on running; its end is collected in the background.
SpawnProcess::~SpawnProcess() = default;

bool SpawnProcess::initiate() {
  std::vector<std::string> argv;
  bool searchPath = false;
  // Without a program, the first word of the trimmed argument text is the program, and searchPath
  // is set only in this case. With a program, its name goes before the split arguments.
  if (m_program.empty()) {
    argv = win::splitCommandLine(trimmed(m_arguments));
    searchPath = true;
  } else {
    argv = win::splitCommandLine(m_arguments);
    argv.insert(argv.begin(), m_program);
  }
  // Only the first word is resolved as a path; the arguments pass on unchanged.
  if (!argv.empty()) argv[0] = programPath(argv[0]);
  const std::string folder = m_folder.empty() ? std::string() : win::resolvePath(m_folder);

  auto child = std::make_unique<win::ChildProcess>();
  const int error = child->start(argv, folder, searchPath, m_environment);
  // A nonzero code from start is kept, such as 2 for a missing program in the tests. m_child stays
  // empty, so later calls see no process.
  if (error != 0) {
    DWLASTERRCODE = static_cast<std::uint32_t>(error);
    return false;
  }
  m_child = std::move(child);
  m_processId = static_cast<std::uint32_t>(m_child->pid());
  return true;
}

namespace {

void* asHandle(std::uint32_t window) { return reinterpret_cast<void*>(static_cast<std::uintptr_t>(window)); }

// Maps Windows show commands: 0 hides; 2, 6, 7 and 11 minimize; 3 maximizes; any other value, such
// as 1, 5 or 9, shows the window normally.
win::DesktopWindows::Show showFor(int command) {
  using Show = win::DesktopWindows::Show;
  switch (command) {
    case 0:
      return Show::Hide;
    case 2:
    case 6:
    case 7:
    case 11:
      return Show::Minimize;
    case 3:
      return Show::Maximize;
    default:
      return Show::Normal;
  }
}

}  // namespace

void* SpawnProcess::getProcessHwnd() {
  if (m_processId == 0) return nullptr;
  return asHandle(win::DesktopWindows().windowOf(static_cast<pid_t>(m_processId)));
}

// The cached window is kept while it still belongs to the process, and is otherwise looked up
// again. The result is 0 when there is no process id or no desktop to ask.
std::uint32_t SpawnProcess::knownWindow(const win::DesktopWindows& desktop) {
  const auto pid = static_cast<pid_t>(m_processId);
  if (m_processId == 0 || !desktop.available()) return 0;
  if (!desktop.belongsTo(m_window, pid)) m_window = desktop.windowOf(pid);
  return m_window;
}

void* SpawnProcess::hWnd() { return asHandle(knownWindow(win::DesktopWindows())); }

SpawnProcess& SpawnProcess::show(std::optional<int> command) {
  // No command means 9. The last argument is false for 0, 2 and 6 and true otherwise, matching the
  // X test, where only 9, 3 and 1 bring the window to the front.
  const int how = command.value_or(9);
  const win::DesktopWindows desktop;
  if (const auto window = knownWindow(desktop))
    desktop.show(window, showFor(how), how != 0 && how != 2 && how != 6);
  return *this;
}

SpawnProcess& SpawnProcess::waitUntilFinished() {
  if (m_child) m_child->wait();
  return *this;
}

std::optional<int> SpawnProcess::exitCode() const { return m_child ? m_child->exitCode() : std::nullopt; }

// Without a child this answers true, so a start that never happened reads as still running.
bool SpawnProcess::isStillActive() { return m_child ? m_child->isRunning() : true; }

SpawnProcess& SpawnProcess::endProcess() {
  // There is nothing to end when no child was started or the child has already finished.
  if (!m_child || !m_child->isRunning()) return *this;
  const win::DesktopWindows desktop;
  const auto window = knownWindow(desktop);
  // Without a window that takes a close request (none found: no lookup
  // here, a window on Wayland or one another process made, or no window at
  // all) the program is asked with SIGTERM.
  if ((window != 0 && desktop.requestClose(window)) || m_child->terminate()) std::this_thread::yield();
  return *this;
}

void SpawnProcess::killProcess() {
  // Unlike endProcess, this neither checks isRunning nor asks any window to close.
  if (m_child && m_child->kill()) std::this_thread::yield();
}

}  // namespace kx
