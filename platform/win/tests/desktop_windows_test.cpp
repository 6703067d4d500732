/*
 * Exercises DesktopWindows against a live X server set up by XSession, skipping the parts that
 * need one when none is reachable. DeclaringWindow opens its own connection to plant a top-level
 * window carrying a chosen process id and machine name, while xlogo children supply windows whose
 * owner only the server knows. The window manager reacts asynchronously, so each expectation about
 * listing, state or focus is polled through XSession::waitUntil rather than checked once.
 */
#include "platform/win/desktop_windows.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <cstring>
#include <string>

#include "kx/temp_env.h"
#include "kx/x_session.h"
#include "platform/win/process.h"

namespace kx::win {
namespace {

using test::XSession;

// GTEST_SKIP returns from the test body, so nothing after this runs when the session reports a
// failure.
#define SKIP_WITHOUT(session) \
  if (!(session).failure().empty()) GTEST_SKIP() << "no X server for this test: " << (session).failure()

// A top-level window of this test's own connection that declares a process
// id and a machine of its choosing.
class DeclaringWindow {
 public:
  // A null display name connects to whatever DISPLAY names. The flush sends the creation, both
  // properties and the map before the constructor returns. The machine string goes out as its
  // bytes, without a terminating NUL.
  DeclaringWindow(std::uint32_t pid, const std::string& machine)
      : m_connection(xcb_connect(nullptr, nullptr)) {
    const auto* screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
    m_window = xcb_generate_id(m_connection);
    xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, m_window, screen->root, 10, 10, 120, 80, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
    xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, m_window, atom("_NET_WM_PID"), XCB_ATOM_CARDINAL,
                        32, 1, &pid);
    xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, m_window, XCB_ATOM_WM_CLIENT_MACHINE,
                        XCB_ATOM_STRING, 8, static_cast<std::uint32_t>(machine.size()), machine.data());
    xcb_map_window(m_connection, m_window);
    xcb_flush(m_connection);
  }
  // Closing the connection makes the server destroy the window along with it.
  ~DeclaringWindow() { xcb_disconnect(m_connection); }
  DeclaringWindow(const DeclaringWindow&) = delete;
  DeclaringWindow& operator=(const DeclaringWindow&) = delete;

  std::uint32_t id() const { return m_window; }

 private:
  // Interns with only_if_exists 0, so the atom is created if the server lacks it; the call blocks
  // for the reply, which must be freed.
  xcb_atom_t atom(const char* name) {
    auto* reply = xcb_intern_atom_reply(
        m_connection, xcb_intern_atom(m_connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name),
        nullptr);
    const auto result = reply->atom;
    std::free(reply);
    return result;
  }

  xcb_connection_t* m_connection;
  std::uint32_t m_window = 0;
};

std::string thisMachine() {
  char name[256] = {};
  // The buffer is zero-filled and given one byte less than its size, so it stays NUL-terminated
  // even if the name is cut.
  gethostname(name, sizeof name - 1);
  return name;
}

TEST(DesktopWindows, NoLookupWithoutADisplayOrAWindowManager) {
  test::TempEnv env;
  env.setEnv("DISPLAY", "");
  {
    const DesktopWindows desktop;
    EXPECT_FALSE(desktop.available());
    EXPECT_EQ(desktop.windowOf(getpid()), 0u);
    EXPECT_FALSE(desktop.show(1, DesktopWindows::Show::Normal, true));
    EXPECT_FALSE(desktop.requestClose(1));
  }
  env.setEnv("DISPLAY", ":4999");  // no server there
  EXPECT_FALSE(DesktopWindows().available());

  // A display without a window manager lists no windows.
  XSession bare(false);
  SKIP_WITHOUT(bare);
  // This window declares this very process and machine, yet is still not listed, since the bare
  // display runs no window manager.
  const DeclaringWindow window(static_cast<std::uint32_t>(getpid()), thisMachine());
  const DesktopWindows desktop;
  EXPECT_FALSE(desktop.available());
  EXPECT_EQ(desktop.windowOf(getpid()), 0u);
}

// A window is the process's by the id it declares, unless it declares
// another machine; a window that declares nothing is its owner's as the
// server knows it (xlogo declares no process id).
TEST(DesktopWindows, FindsAProcessWindowByItsDeclaredOrKnownProcess) {
  XSession session;
  SKIP_WITHOUT(session);
  const DesktopWindows desktop;
  ASSERT_TRUE(desktop.available());
  EXPECT_EQ(desktop.windowOf(getpid()), 0u);

  const DeclaringWindow declared(424242, thisMachine());
  const DeclaringWindow elsewhere(424243, "another-machine");
  // Only the window declaring this machine is found; the one declaring another machine is never
  // the window of 424243.
  ASSERT_TRUE(XSession::waitUntil([&] { return desktop.windowOf(424242) == declared.id(); }));
  EXPECT_TRUE(desktop.belongsTo(declared.id(), 424242));
  EXPECT_FALSE(desktop.belongsTo(declared.id(), 424243));
  EXPECT_FALSE(desktop.belongsTo(declared.id(), getpid()));  // its owner, but it declares another
  EXPECT_EQ(desktop.windowOf(424243), 0u);

  ChildProcess logo;
  ASSERT_EQ(logo.start({"xlogo"}, {}, true), 0) << "x11-apps is not installed";
  DesktopWindows::Window window = 0;
  ASSERT_TRUE(XSession::waitUntil([&] { return (window = desktop.windowOf(logo.pid())) != 0; }));
  EXPECT_TRUE(desktop.belongsTo(window, logo.pid()));
  logo.kill();
  logo.wait();
  // Once the killed program's window goes, it belongs to nobody; polling waits for the server to
  // drop it.
  EXPECT_TRUE(XSession::waitUntil([&] { return !desktop.belongsTo(window, logo.pid()); }));
  EXPECT_EQ(desktop.windowOf(logo.pid()), 0u);
}

TEST(DesktopWindows, ShowsHidesAndClosesAWindow) {
  XSession session;
  SKIP_WITHOUT(session);
  const DesktopWindows desktop;
  ChildProcess logo;
  ASSERT_EQ(logo.start({"xlogo"}, {}, true), 0) << "x11-apps is not installed";
  DesktopWindows::Window window = 0;
  ASSERT_TRUE(XSession::waitUntil([&] { return (window = desktop.windowOf(logo.pid())) != 0; }));
  ChildProcess other;  // a second window takes the focus away
  ASSERT_EQ(other.start({"xlogo"}, {}, true), 0);
  DesktopWindows::Window otherWindow = 0;
  ASSERT_TRUE(XSession::waitUntil([&] { return (otherWindow = desktop.windowOf(other.pid())) != 0; }));
  // The second window is shown and activated first, so the later activation of the first one shows
  // up as a focus change.
  ASSERT_TRUE(desktop.show(otherWindow, DesktopWindows::Show::Normal, true));
  ASSERT_TRUE(XSession::waitUntil([&] { return session.activeWindow() == otherWindow; }));

  using Show = DesktopWindows::Show;
  EXPECT_TRUE(desktop.show(window, Show::Minimize, false));
  // wmState 3 is the ICCCM IconicState; minimizing without activation leaves the focus on the
  // other window.
  EXPECT_TRUE(XSession::waitUntil([&] { return session.wmState(window) == 3; }));
  EXPECT_EQ(session.activeWindow(), otherWindow);

  EXPECT_TRUE(desktop.show(window, Show::Normal, true));
  EXPECT_TRUE(XSession::waitUntil([&] { return session.wmState(window) == 1 && session.viewable(window); }));
  EXPECT_TRUE(XSession::waitUntil([&] { return session.activeWindow() == window; }));

  EXPECT_TRUE(desktop.show(window, Show::Maximize, false));
  EXPECT_TRUE(XSession::waitUntil([&] { return session.maximized(window); }));
  EXPECT_TRUE(desktop.show(window, Show::Normal, false));
  EXPECT_TRUE(XSession::waitUntil([&] { return !session.maximized(window); }));

  EXPECT_TRUE(desktop.show(window, Show::Hide, false));
  // Hiding both unmaps the window and takes it out of what windowOf finds.
  EXPECT_TRUE(
      XSession::waitUntil([&] { return !session.viewable(window) && desktop.windowOf(logo.pid()) == 0; }));
  EXPECT_TRUE(desktop.belongsTo(window, logo.pid()));  // unlisted, still the program's
  EXPECT_TRUE(desktop.show(window, Show::Normal, true));
  EXPECT_TRUE(XSession::waitUntil(
      [&] { return desktop.windowOf(logo.pid()) == window && session.viewable(window); }));

  // Asked to close, the program ends by itself, not by a signal.
  EXPECT_TRUE(desktop.requestClose(window));
  EXPECT_TRUE(XSession::waitUntil([&] { return !logo.isRunning(); }));
  // A death by signal would report 128 plus its number, as with terminate and kill.
  EXPECT_EQ(logo.exitCode(), 0);
  // The other program was never asked to close, so it is killed and reaped.
  other.kill();
  other.wait();
}

}  // namespace
}  // namespace kx::win
