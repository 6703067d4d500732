#pragma once
// A private X server (Xvfb) for tests that need real windows, with a window
// manager (openbox) when asked, and DISPLAY pointed at it for the object's
// lifetime. When either cannot be started, failure() says why and the test
// skips with that reason. A few reads of the server's state let tests check
// what the window manager did with a window.
//
// Header only: the test programs that use it link xcb (PkgConfig::XCB) and
// the platform library.

#include <arpa/inet.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "kx/safety_stop.h"
#include "platform/win/desktop_windows.h"

extern char** environ;

namespace kx::test {

class XSession {
 public:
  // screenFolder: where the server keeps its screen memory as a file, for
  // screenPixels() (none when empty).
  explicit XSession(bool withWindowManager = true, std::string screenFolder = {})
      : m_screenFolder(std::move(screenFolder)) {
    if (const char* display = std::getenv("DISPLAY")) m_savedDisplay = display;
    if (!startServer()) return;
    setenv("DISPLAY", m_display.c_str(), 1);
    m_connection = xcb_connect(m_display.c_str(), nullptr);
    if (xcb_connection_has_error(m_connection)) {
      m_failure = "cannot connect to the X server on " + m_display;
      return;
    }
    if (withWindowManager) startWindowManager();
  }
  ~XSession() {
    if (m_connection != nullptr) xcb_disconnect(m_connection);
    stop(m_windowManager);
    stop(m_server);
    if (m_savedDisplay)
      setenv("DISPLAY", m_savedDisplay->c_str(), 1);
    else
      unsetenv("DISPLAY");
  }
  XSession(const XSession&) = delete;
  XSession& operator=(const XSession&) = delete;

  // Empty when the server (and the window manager) run.
  const std::string& failure() const { return m_failure; }
  const std::string& display() const { return m_display; }

  // Waits until the condition holds; false at the safety stop (or the
  // shorter limit of a probe that is tried again).
  static bool waitUntil(const std::function<bool()>& condition,
                        std::chrono::milliseconds limit = kSafetyStop) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
  }

  // The window's ICCCM state as the window manager set it: 1 normal,
  // 3 iconic, 0 withdrawn or unknown.
  std::uint32_t wmState(std::uint32_t window) const {
    const auto values = cardinals(window, atom("WM_STATE"), atom("WM_STATE"));
    return values.empty() ? 0 : values.front();
  }
  // The window the window manager calls active (0 when none).
  std::uint32_t activeWindow() const {
    const auto values = cardinals(root(), atom("_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW);
    return values.empty() ? 0 : values.front();
  }
  bool maximized(std::uint32_t window) const {
    const auto states = cardinals(window, atom("_NET_WM_STATE"), XCB_ATOM_ATOM);
    const auto holds = [&](xcb_atom_t wanted) {
      for (const auto state : states)
        if (state == wanted) return true;
      return false;
    };
    return holds(atom("_NET_WM_STATE_MAXIMIZED_VERT")) && holds(atom("_NET_WM_STATE_MAXIMIZED_HORZ"));
  }
  // The managed window whose title is the one given (0 when none is).
  std::uint32_t windowTitled(const std::string& title) const {
    for (const auto window : cardinals(root(), atom("_NET_CLIENT_LIST"), XCB_ATOM_WINDOW))
      if (text(window, atom("_NET_WM_NAME")) == title) return window;
    return 0;
  }
  struct Area {
    int x = 0, y = 0, width = 0, height = 0;
  };
  // Where the window is on the screen.
  Area area(std::uint32_t window) const {
    std::unique_ptr<xcb_get_geometry_reply_t, decltype(&std::free)> geometry(
        xcb_get_geometry_reply(m_connection, xcb_get_geometry(m_connection, window), nullptr), &std::free);
    std::unique_ptr<xcb_translate_coordinates_reply_t, decltype(&std::free)> origin(
        xcb_translate_coordinates_reply(
            m_connection, xcb_translate_coordinates(m_connection, window, root(), 0, 0), nullptr),
        &std::free);
    if (!geometry || !origin) return {};
    return {origin->dst_x, origin->dst_y, geometry->width, geometry->height};
  }
  // The pixels of an area of the screen as the server shows them (0xRRGGBB,
  // row by row), read from its screen memory; empty without a screen folder.
  std::vector<std::uint32_t> screenPixels(const Area& a) const {
    std::vector<std::uint32_t> pixels;
    std::FILE* file =
        m_screenFolder.empty() ? nullptr : std::fopen((m_screenFolder + "/Xvfb_screen0").c_str(), "rb");
    if (!file) return pixels;
    std::uint32_t header[25] = {};
    if (std::fread(header, sizeof header, 1, file) == 1) {
      for (auto& field : header) field = ntohl(field);
      // header size, ..., width 4, height 5, ..., bits per pixel 11, bytes per line 12, ..., colours 19
      const long start = static_cast<long>(header[0] + header[19] * 12);
      std::vector<unsigned char> row(header[12]);
      for (int y = a.y; y < a.y + a.height; ++y) {
        if (std::fseek(file, start + static_cast<long>(y) * header[12], SEEK_SET) != 0 ||
            std::fread(row.data(), row.size(), 1, file) != 1)
          break;
        for (int x = a.x; x < a.x + a.width; ++x) {
          const unsigned char* p = &row[static_cast<std::size_t>(x) * header[11] / 8];
          pixels.push_back(std::uint32_t(p[2]) << 16 | std::uint32_t(p[1]) << 8 | p[0]);
        }
      }
    }
    std::fclose(file);
    return pixels;
  }

  bool viewable(std::uint32_t window) const {
    std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(&std::free)> reply(
        xcb_get_window_attributes_reply(m_connection, xcb_get_window_attributes(m_connection, window),
                                        nullptr),
        &std::free);
    return reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
  }

 private:
  struct Child {
    pid_t pid = 0;
  };

  bool startServer() {
    int pipe[2];
    if (::pipe(pipe) != 0) {
      m_failure = std::string("no pipe: ") + std::strerror(errno);
      return false;
    }
    // The server writes the number of the display it chose to descriptor 3.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe[1], 3);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<const char*> argv = {"Xvfb", "-displayfd",  "3",         "-screen",
                                     "0",    "1024x768x24", "-nolisten", "tcp"};
    if (!m_screenFolder.empty()) {
      argv.push_back("-fbdir");
      argv.push_back(m_screenFolder.c_str());
    }
    argv.push_back(nullptr);
    const int error =
        posix_spawnp(&m_server.pid, "Xvfb", &actions, nullptr, const_cast<char**>(argv.data()), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipe[1]);
    if (error != 0) {
      m_server.pid = 0;
      ::close(pipe[0]);
      m_failure = std::string("cannot start Xvfb (scripts/setup.sh installs it): ") + std::strerror(error);
      return false;
    }
    std::string number;
    pollfd wait{pipe[0], POLLIN, 0};
    char c = 0;
    while (::poll(&wait, 1, 15000) == 1 && ::read(pipe[0], &c, 1) == 1 && c != '\n') number += c;
    ::close(pipe[0]);
    if (number.empty()) {
      m_failure = "Xvfb started but named no display within 15 s";
      return false;
    }
    m_display = ":" + number;
    return true;
  }

  void startWindowManager() {
    const char* const argv[] = {"openbox", nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const int error =
        posix_spawnp(&m_windowManager.pid, "openbox", &actions, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) {
      m_windowManager.pid = 0;
      m_failure = std::string("cannot start openbox (scripts/setup.sh installs it): ") + std::strerror(error);
      return;
    }
    if (!waitUntil([] { return win::DesktopWindows().available(); })) {
      m_failure = safetyStopped("openbox started but published no client list");
      return;
    }
    // The manager publishes its list before it handles the first windows:
    // a window mapped then may be passed over, so wait until one is managed.
    if (!waitUntil([this] { return probeManaged(); })) m_failure = safetyStopped("openbox managed no window");
  }

  bool probeManaged() {
    const auto* screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
    const xcb_window_t probe = xcb_generate_id(m_connection);
    xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, probe, screen->root, 0, 0, 10, 10, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
    xcb_map_window(m_connection, probe);
    xcb_flush(m_connection);
    const auto listed = [&] {
      for (const auto window : cardinals(root(), atom("_NET_CLIENT_LIST"), XCB_ATOM_WINDOW))
        if (window == probe) return true;
      return false;
    };
    const bool managed = waitUntil(listed, std::chrono::seconds(1));
    xcb_destroy_window(m_connection, probe);
    xcb_flush(m_connection);
    return waitUntil([&] { return !listed(); }) && managed;
  }

  static void stop(Child& child) {
    if (child.pid <= 0) return;
    ::kill(child.pid, SIGTERM);
    int status = 0;
    ::waitpid(child.pid, &status, 0);
    child.pid = 0;
  }

  xcb_window_t root() const { return xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root; }

  xcb_atom_t atom(const char* name) const {
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
        xcb_intern_atom_reply(
            m_connection,
            xcb_intern_atom(m_connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr),
        &std::free);
    return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
  }

  std::string text(xcb_window_t window, xcb_atom_t name) const {
    std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
        xcb_get_property_reply(
            m_connection, xcb_get_property(m_connection, 0, window, name, XCB_ATOM_ANY, 0, 256), nullptr),
        &std::free);
    if (!reply || reply->format != 8) return {};
    const auto* data = static_cast<const char*>(xcb_get_property_value(reply.get()));
    return {data, data + xcb_get_property_value_length(reply.get())};
  }

  std::vector<std::uint32_t> cardinals(xcb_window_t window, xcb_atom_t name, xcb_atom_t type) const {
    std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
        xcb_get_property_reply(m_connection, xcb_get_property(m_connection, 0, window, name, type, 0, 64),
                               nullptr),
        &std::free);
    if (!reply || reply->format != 32) return {};
    const auto* data = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
    return {data, data + xcb_get_property_value_length(reply.get()) / 4};
  }

  std::string m_screenFolder;
  std::optional<std::string> m_savedDisplay;
  std::string m_display;
  std::string m_failure;
  Child m_server;
  Child m_windowManager;
  xcb_connection_t* m_connection = nullptr;
};

}  // namespace kx::test
