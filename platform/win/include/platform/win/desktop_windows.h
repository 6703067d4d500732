#pragma once
// Other programs' top-level windows on the X display, found through what the
// window manager publishes (the freedesktop window-manager hints): its list
// of managed windows on the root window and the process id each window
// declares, or, for a window that declares none, the process the X server
// knows as its owner (X-Resource extension, local programs only). Each
// object holds its own connection to the display named by DISPLAY for its
// lifetime; nothing is shared between objects.
//
// There is no such lookup without an X display or without a window manager
// that publishes its client list (available() is false), and none for a
// program's Wayland windows (the display server lists them to no other
// program): the caller keeps to what it can do without windows.

#include <sys/types.h>

#include <cstdint>
#include <memory>

namespace kx::win {

class DesktopWindows final {
 public:
  using Window = std::uint32_t;  // 0: no window

  // How a window is shown.
  enum class Show { Hide, Minimize, Maximize, Normal };

  // Connects to the display; the connection is closed with the object.
  DesktopWindows();
  ~DesktopWindows();
  DesktopWindows(const DesktopWindows&) = delete;
  DesktopWindows& operator=(const DesktopWindows&) = delete;

  // True when the display answered and a running window manager publishes
  // the list of the windows it manages.
  bool available() const;

  // The first window in the window manager's list (the order in which they
  // were mapped) that belongs to the process on this machine; 0 when the
  // process has no managed window or nothing can be looked up.
  Window windowOf(pid_t pid) const;
  // True while the window exists and belongs to the process, listed or
  // not (a hidden window leaves the window manager's list).
  bool belongsTo(Window window, pid_t pid) const;

  // Shows the window as asked and, with activate, raises it and gives it
  // the focus. False when nothing could be asked of the display.
  bool show(Window window, Show how, bool activate) const;

  // Asks the window to close as its close button would: the window's own
  // delete protocol when it takes part in it, else the window manager's
  // close request when the manager offers one. False when neither exists
  // (the caller then has no polite way to end the program).
  bool requestClose(Window window) const;

 private:
  class Connection;
  std::unique_ptr<Connection> m_connection;
};

}  // namespace kx::win
