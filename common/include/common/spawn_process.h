#pragma once
// SpawnProcess: starts another program as a separate process (in the
// constructor) and lets the caller watch and steer it. No shell takes part:
// the arguments are split as Windows programs split their command line and
// handed to the program as they are. The program goes on running when the
// object goes away.
//
// This platform gives no portable way from a process to its windows: hWnd
// stays null, so show() does nothing, and endProcess() asks the program to
// quit with SIGTERM, the closest to posting it a quit message.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace kx {

namespace win {
class ChildProcess;
}

class SpawnProcess final {
 public:
  // Starts the program with the arguments when the two together are not
  // blank. Without a program the arguments are the whole command line
  // (program first; a bare program name is looked up in PATH). The show
  // command defaults to 1 (normal); an empty folder keeps the caller's.
  explicit SpawnProcess(std::optional<std::string> program = std::nullopt,
                        std::optional<std::string> arguments = std::nullopt,
                        std::optional<int> showCommand = std::nullopt,
                        std::optional<std::string> folder = std::nullopt);
  ~SpawnProcess();
  SpawnProcess(const SpawnProcess&) = delete;
  SpawnProcess& operator=(const SpawnProcess&) = delete;

  // Starts the program; true when it started. On failure DWLASTERRCODE holds
  // the system's error code (2 for a program that does not exist).
  bool initiate();

  // The program's window: none on this platform.
  void* getProcessHwnd();
  void* hWnd();
  // Shows the program's window (default command 9, restore); nothing happens
  // without a known window.
  SpawnProcess& show(std::optional<int> command = 9);

  // Waits without time limit until the program has ended (at once when none
  // was started).
  SpawnProcess& waitUntilFinished();
  // True unless the program is known to have ended; also true when none was
  // started, since there is no process to report an end.
  bool isStillActive();
  // Asks a running program to quit and yields; does not wait for its end.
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
  std::unique_ptr<win::ChildProcess> m_child;
};

}  // namespace kx
