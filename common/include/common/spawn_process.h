#pragma once
// SpawnProcess: starts another program as a separate process (in the
// constructor) and lets the caller watch and steer it. No shell takes part:
// the arguments are split as Windows programs split their command line and
// handed to the program as they are. The program goes on running when the
// object goes away.
//
// The program's window is its first top-level window on the X display that
// the window manager lists (win::DesktopWindows). Where no such lookup exists
// (no X display, no window manager that publishes its windows, a program
// whose windows are Wayland's own) hWnd stays null, show() does nothing
// and endProcess() asks the program to quit with SIGTERM instead.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kx {

namespace win {
class ChildProcess;
class DesktopWindows;
}  // namespace win

class SpawnProcess final {
 public:
  // Starts the program with the arguments when the two together are not
  // blank. Without a program the arguments are the whole command line
  // (program first; a bare program name is looked up in PATH). The show
  // command defaults to 1 (normal); an empty folder keeps the caller's. The
  // program gets the caller's environment, with `environment` ("NAME=value"
  // entries) in place of the caller's entries of the same names.
  explicit SpawnProcess(std::optional<std::string> program = std::nullopt,
                        std::optional<std::string> arguments = std::nullopt,
                        std::optional<int> showCommand = std::nullopt,
                        std::optional<std::string> folder = std::nullopt,
                        std::vector<std::string> environment = {});
  ~SpawnProcess();
  SpawnProcess(const SpawnProcess&) = delete;
  SpawnProcess& operator=(const SpawnProcess&) = delete;

  // Starts the program; true when it started. On failure DWLASTERRCODE holds
  // the system's error code (2 for a program that does not exist).
  bool initiate();

  // Searches the program's window now: its X window id, null when it has
  // none (yet) or there is no lookup.
  void* getProcessHwnd();
  // The program's window, searched while unknown and then kept for as long
  // as it exists (hidden or not).
  void* hWnd();
  // Shows the program's window with a Windows show command (default 9,
  // restore): 0 hides it, 2, 6, 7 and 11 minimize it, 3 maximizes it, any
  // other shows it at its normal size. Unless the command is 0, 2 or 6 the
  // window is then raised and given the focus. Nothing happens without a
  // known window.
  SpawnProcess& show(std::optional<int> command = 9);

  // Waits without time limit until the program has ended (at once when none
  // was started).
  SpawnProcess& waitUntilFinished();
  // True unless the program is known to have ended; also true when none was
  // started, since there is no process to report an end.
  bool isStillActive();
  // Asks a running program to quit and yields; does not wait for its end.
  // The program's window is asked to close, as its close button would;
  // without a known window that takes that request the program is sent
  // SIGTERM (the window may exist unseen, so nothing is left undone).
  SpawnProcess& endProcess();
  // Terminates a running program and yields; does not wait for its end.
  void killProcess();

  bool spawnedOK() const { return m_processId != 0; }
  // The program's exit status once it has ended and been waited for (128 +
  // the signal number when a signal ended it); nothing before.
  std::optional<int> exitCode() const;
  std::uint32_t dwProcessID() const { return m_processId; }
  std::intptr_t hProcessHandle() const { return m_processId; }
  int ShowCommand() const { return m_showCommand; }
  // DWLASTERRCODE as decimal text ("0" when there was no error).
  std::string ErrorString() const { return std::to_string(DWLASTERRCODE); }

  // The system's error code of a failed start, 0 otherwise.
  std::uint32_t DWLASTERRCODE = 0;

 private:
  std::uint32_t m_processId = 0;
  std::string m_program;
  std::string m_arguments;  // one blank and the arguments, or empty
  int m_showCommand = 1;
  std::string m_folder;
  std::vector<std::string> m_environment;
  std::unique_ptr<win::ChildProcess> m_child;
  std::uint32_t m_window = 0;  // the X window once found

  std::uint32_t knownWindow(const win::DesktopWindows& desktop);
};

}  // namespace kx
