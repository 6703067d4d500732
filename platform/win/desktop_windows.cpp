/*
 * Looks up other programs' top-level X windows and asks the window manager or the windows
 * themselves to show, hide or close them, through an XCB connection owned by the private
 * Connection class. The constructor connects to DISPLAY, takes the chosen screen's root, interns
 * every atom in one batch and decides availability from a live window manager and its client list.
 * Lookups read the client list, then batch property requests to map each window to a process id.
 * show and requestClose send client messages and then sync, so a broken connection shows in their
 * return value.
 */
#include "platform/win/desktop_windows.h"

#include <unistd.h>
#include <xcb/res.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace kx::win {

namespace {

// The atoms the lookup and the requests use, in the order of kAtomNames.
enum Atom : std::size_t {
  kClientList,
  kSupportingWmCheck,
  kSupported,
  kWmPid,
  kClientMachine,
  kActiveWindow,
  kCloseWindow,
  kWmState,
  kMaximizedVert,
  kMaximizedHorz,
  kWmProtocols,
  kWmDeleteWindow,
  kWmChangeState,
  // Not an atom but the count: it sizes kAtomNames, m_atoms and the cookie array, so a new atom
  // goes above it, with its name at the same position in kAtomNames.
  kAtomCount
};

// internAtoms sends these names in array order and stores each reply at the same index, so two
// names out of order silently swap their atoms.
constexpr std::array<std::string_view, kAtomCount> kAtomNames = {"_NET_CLIENT_LIST",
                                                                 "_NET_SUPPORTING_WM_CHECK",
                                                                 "_NET_SUPPORTED",
                                                                 "_NET_WM_PID",
                                                                 "WM_CLIENT_MACHINE",
                                                                 "_NET_ACTIVE_WINDOW",
                                                                 "_NET_CLOSE_WINDOW",
                                                                 "_NET_WM_STATE",
                                                                 "_NET_WM_STATE_MAXIMIZED_VERT",
                                                                 "_NET_WM_STATE_MAXIMIZED_HORZ",
                                                                 "WM_PROTOCOLS",
                                                                 "WM_DELETE_WINDOW",
                                                                 "WM_CHANGE_STATE"};

// Requests from a pager (rather than from the application itself): window
// managers carry them out without their focus-stealing rules.
constexpr std::uint32_t kSourcePager = 2;
// The ICCCM iconic state that a WM_CHANGE_STATE message asks for.
constexpr std::uint32_t kIconicState = 3;
// Actions for the first data word of a _NET_WM_STATE message: remove the listed states or add
// them.
constexpr std::uint32_t kStateRemove = 0;
constexpr std::uint32_t kStateAdd = 1;

// XCB replies are allocated with malloc and must be released with free, not delete.
struct FreeDeleter {
  void operator()(void* p) const { std::free(p); }
};
using PropertyReply = std::unique_ptr<xcb_get_property_reply_t, FreeDeleter>;

std::string hostName() {
  char name[256] = {};
  // The last byte of the zeroed buffer is never written, so the name stays terminated even when it
  // is cut short; empty on failure.
  if (gethostname(name, sizeof name - 1) != 0) return {};
  return name;
}

}  // namespace

class DesktopWindows::Connection {
 public:
  Connection() {
    const char* display = std::getenv("DISPLAY");
    // Without DISPLAY no connection is made: m_connection stays null and available() false.
    if (display == nullptr || *display == '\0') return;
    int screenNumber = 0;
    // xcb_connect returns a connection object even when it fails; only its error flag tells, and
    // it is still kept so the destructor disconnects it.
    m_connection = xcb_connect(display, &screenNumber);
    if (xcb_connection_has_error(m_connection)) return;
    auto screens = xcb_setup_roots_iterator(xcb_get_setup(m_connection));
    // screenNumber comes from the display string (":0.1" gives 1); the roots iterator is stepped
    // that many times, and a number past the last screen leaves rem at 0.
    for (int i = 0; i < screenNumber && screens.rem > 0; ++i) xcb_screen_next(&screens);
    if (screens.rem == 0) return;
    m_root = screens.data->root;
    internAtoms();
    m_serverKnowsOwners = serverKnowsOwners();
    // Both tests read root properties by interned atom, so they must follow internAtoms; a manager
    // without a client list counts as no lookup at all.
    m_available = windowManagerRuns() && property(m_root, m_atoms[kClientList], XCB_ATOM_WINDOW) != nullptr;
  }
  ~Connection() {
    if (m_connection != nullptr) xcb_disconnect(m_connection);
  }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  bool available() const { return m_available; }

  std::vector<Window> clients() const {
    std::vector<Window> windows;
    if (!m_available) return windows;
    const auto reply = property(m_root, m_atoms[kClientList], XCB_ATOM_WINDOW);
    if (!reply) return windows;
    const auto* data = static_cast<const Window*>(xcb_get_property_value(reply.get()));
    // The value length is in bytes: with 4-byte window ids, 12 bytes give three windows.
    windows.assign(data, data + xcb_get_property_value_length(reply.get()) / sizeof(Window));
    return windows;
  }

  // The process of each window: the id it declares, unless it runs on
  // another machine (where the id means nothing here); for a window that
  // declares none, its owner's as the X server knows it; 0 when neither.
  std::vector<pid_t> processesOf(const std::vector<Window>& windows) const {
    // Every request goes out before any reply is read, so n windows cost one round trip rather
    // than 2n.
    std::vector<xcb_get_property_cookie_t> pids;
    std::vector<xcb_get_property_cookie_t> machines;
    for (const Window window : windows) {
      // Only the first 32-bit unit of the pid is requested; the machine name up to 256 four-byte
      // units.
      pids.push_back(xcb_get_property(m_connection, 0, window, m_atoms[kWmPid], XCB_ATOM_CARDINAL, 0, 1));
      machines.push_back(
          xcb_get_property(m_connection, 0, window, m_atoms[kClientMachine], XCB_ATOM_STRING, 0, 256));
    }
    const std::string here = hostName();
    std::vector<pid_t> result;
    for (std::size_t i = 0; i < windows.size(); ++i) {
      // Replies are taken in the order the cookies were sent; a null reply, as for a window that
      // is gone, leaves the pid 0 and the machine unknown, which counts as local.
      const PropertyReply pid(xcb_get_property_reply(m_connection, pids[i], nullptr));
      const PropertyReply machine(xcb_get_property_reply(m_connection, machines[i], nullptr));
      pid_t declared = 0;
      // Format and length are checked before the value is read, so a short or differently typed
      // property gives 0.
      if (pid && pid->format == 32 && xcb_get_property_value_length(pid.get()) >= 4)
        declared = static_cast<pid_t>(*static_cast<const std::uint32_t*>(xcb_get_property_value(pid.get())));
      bool remote = false;
      if (machine && machine->format == 8 && xcb_get_property_value_length(machine.get()) > 0) {
        const std::string name(static_cast<const char*>(xcb_get_property_value(machine.get())),
                               xcb_get_property_value_length(machine.get()));
        remote = name.c_str() != here;  // the name may end in a NUL
      }
      // A remote window gets 0 and skips the owner lookup; a local one without a declared pid
      // falls back to the X-Resource owner.
      pid_t process = remote ? 0 : declared;
      if (!remote && process == 0) process = ownerProcess(windows[i]);
      result.push_back(process);
    }
    return result;
  }

  // The process of the local program that created the window, 0 when the
  // server does not know it.
  pid_t ownerProcess(Window window) const {
    // The query is not sent at all to a server below X-Resource 1.2.
    if (!m_serverKnowsOwners) return 0;
    // Asks only for the local-client pid of the client that owns this window's resource.
    xcb_res_client_id_spec_t spec{window, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
    std::unique_ptr<xcb_res_query_client_ids_reply_t, FreeDeleter> reply(xcb_res_query_client_ids_reply(
        m_connection, xcb_res_query_client_ids(m_connection, 1, &spec), nullptr));
    if (!reply) return 0;
    for (auto ids = xcb_res_query_client_ids_ids_iterator(reply.get()); ids.rem > 0;
         xcb_res_client_id_value_next(&ids)) {
      // Each returned id is checked for the pid mask and at least one value before its first value
      // is read; the first match wins.
      if ((ids.data->spec.mask & XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID) != 0 &&
          xcb_res_client_id_value_value_length(ids.data) >= 1)
        return static_cast<pid_t>(*xcb_res_client_id_value_value(ids.data));
    }
    return 0;
  }

  bool windowTakes(Window window, Atom protocol) const {
    // False when the window has no WM_PROTOCOLS list or the atom failed to intern.
    return listHolds(property(window, m_atoms[kWmProtocols], XCB_ATOM_ATOM), m_atoms[protocol]);
  }
  bool managerOffers(Atom hint) const {
    // Reads _NET_SUPPORTED on the root: the hints the manager says it handles.
    return listHolds(property(m_root, m_atoms[kSupported], XCB_ATOM_ATOM), m_atoms[hint]);
  }

  // A client message to the window itself (mask 0) or, through the root
  // window, to the window manager.
  void send(Window window, Atom type, std::array<std::uint32_t, 5> data, bool toManager) const {
    // Zero-initialised, so the sequence and the unused data words go out as zeros.
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = m_atoms[type];
    std::copy(data.begin(), data.end(), event.data.data32);
    // With the substructure masks on the root, the message reaches the client that redirects the
    // root, the manager; with mask 0 it goes to the client that created the window.
    const std::uint32_t mask =
        toManager ? XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY : 0;
    xcb_send_event(m_connection, 0, toManager ? m_root : window, mask, reinterpret_cast<const char*>(&event));
  }
  xcb_atom_t atom(Atom which) const { return m_atoms[which]; }

  // Withdraws the window: unmapped, and the manager told so.
  void withdraw(Window window) const {
    // Withdrawing as ICCCM describes it: unmap, then a synthetic UnmapNotify to the root with both
    // substructure masks, so the manager learns of it even if the window was already unmapped.
    xcb_unmap_window(m_connection, window);
    xcb_unmap_notify_event_t event{};
    event.response_type = XCB_UNMAP_NOTIFY;
    event.event = m_root;
    event.window = window;
    xcb_send_event(m_connection, 0, m_root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&event));
  }
  void map(Window window) const { xcb_map_window(m_connection, window); }

  // Waits until the display has handled every request sent so far.
  bool sync() const {
    // GetInputFocus has a reply; once the reply arrives, the server has processed every earlier
    // request, and a failed connection shows in its error flag. The reply itself is freed at once.
    std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
    return xcb_connection_has_error(m_connection) == 0;
  }

 private:
  void internAtoms() {
    // All intern requests go out before any reply is awaited: one round trip for the whole table.
    std::array<xcb_intern_atom_cookie_t, kAtomCount> cookies{};
    for (std::size_t i = 0; i < kAtomCount; ++i)
      cookies[i] = xcb_intern_atom(m_connection, 0, static_cast<std::uint16_t>(kAtomNames[i].size()),
                                   kAtomNames[i].data());
    for (std::size_t i = 0; i < kAtomCount; ++i) {
      std::unique_ptr<xcb_intern_atom_reply_t, FreeDeleter> reply(
          xcb_intern_atom_reply(m_connection, cookies[i], nullptr));
      // only_if_exists is 0, so names are created if missing; XCB_ATOM_NONE marks only a failed
      // reply.
      m_atoms[i] = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    }
  }

  // Client ids by resource came with version 1.2 of the extension.
  bool serverKnowsOwners() const {
    const auto* extension = xcb_get_extension_data(m_connection, &xcb_res_id);
    if (extension == nullptr || !extension->present) return false;
    // Announces 1.2 as the version spoken; the server answers with its own version, which is
    // compared.
    std::unique_ptr<xcb_res_query_version_reply_t, FreeDeleter> version(
        xcb_res_query_version_reply(m_connection, xcb_res_query_version(m_connection, 1, 2), nullptr));
    return version &&
           (version->server_major > 1 || (version->server_major == 1 && version->server_minor >= 2));
  }

  // A window manager runs when the root names a window that names itself
  // (a manager that has gone leaves at most a stale name behind).
  bool windowManagerRuns() const {
    const auto check = [this](Window window) -> Window {
      const auto reply = property(window, m_atoms[kSupportingWmCheck], XCB_ATOM_WINDOW);
      // 0 when the property is absent, of another type or shorter than one window id.
      if (!reply || xcb_get_property_value_length(reply.get()) < 4) return 0;
      return *static_cast<const Window*>(xcb_get_property_value(reply.get()));
    };
    const Window manager = check(m_root);
    // E.g. the root names 0x200005 and 0x200005 names itself: a manager runs; if 0x200005 is gone,
    // its read fails and gives 0.
    return manager != 0 && check(manager) == manager;
  }

  // The property of the given type, or null when the window lacks it, it has
  // another type, or the window no longer exists.
  PropertyReply property(Window window, xcb_atom_t name, xcb_atom_t type) const {
    // An atom that failed to intern is never put into a request.
    if (name == XCB_ATOM_NONE) return nullptr;
    // Reads up to 65536 four-byte units from offset 0 without deleting anything; when the type
    // differs, the server returns the actual type and no value, so the type check below drops such
    // a reply.
    PropertyReply reply(xcb_get_property_reply(
        m_connection, xcb_get_property(m_connection, 0, window, name, type, 0, 1 << 16), nullptr));
    if (!reply || reply->type != type) return nullptr;
    return reply;
  }

  static bool listHolds(const PropertyReply& list, xcb_atom_t wanted) {
    if (!list || wanted == XCB_ATOM_NONE) return false;
    // Linear search: the byte length divided by the atom size gives the count.
    const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(list.get()));
    const auto count = xcb_get_property_value_length(list.get()) / sizeof(xcb_atom_t);
    return std::find(atoms, atoms + count, wanted) != atoms + count;
  }

  // Null only when DISPLAY is unset; otherwise owned until the destructor, even after a failed
  // connect.
  xcb_connection_t* m_connection = nullptr;
  Window m_root = 0;
  // Indexed by Atom, filled by internAtoms.
  std::array<xcb_atom_t, kAtomCount> m_atoms{};
  bool m_serverKnowsOwners = false;
  bool m_available = false;
};

// Connecting does all its round trips at once: atoms, extension version, manager check and client
// list.
DesktopWindows::DesktopWindows() : m_connection(std::make_unique<Connection>()) {}

DesktopWindows::~DesktopWindows() = default;

bool DesktopWindows::available() const { return m_connection->available(); }

DesktopWindows::Window DesktopWindows::windowOf(pid_t pid) const {
  if (pid <= 0) return 0;
  const auto windows = m_connection->clients();
  // Indexed like windows, so the first match in list order wins.
  const auto processes = m_connection->processesOf(windows);
  for (std::size_t i = 0; i < windows.size(); ++i)
    if (processes[i] == pid) return windows[i];
  return 0;
}

bool DesktopWindows::belongsTo(Window window, pid_t pid) const {
  if (!available() || window == 0 || pid <= 0) return false;
  // processesOf takes any window id, listed or not; a window that is gone gets process 0, which
  // never equals a positive pid.
  return m_connection->processesOf({window}).front() == pid;
}

bool DesktopWindows::show(Window window, Show how, bool activate) const {
  if (!available() || window == 0) return false;
  // Both maximised states go in one _NET_WM_STATE message: action, the two state atoms, then the
  // pager source.
  const auto maximized = [&](std::uint32_t action) {
    m_connection->send(
        window, kWmState,
        {action, m_connection->atom(kMaximizedVert), m_connection->atom(kMaximizedHorz), kSourcePager, 0},
        true);
  };
  switch (how) {
    case Show::Hide:
      m_connection->withdraw(window);
      break;
    case Show::Minimize:
      // Iconifying is a WM_CHANGE_STATE request with the iconic state, sent through the root to
      // the manager.
      m_connection->send(window, kWmChangeState, {kIconicState, 0, 0, 0, 0}, true);
      break;
    case Show::Maximize:
      maximized(kStateAdd);
      // Maximize and Normal also map the window, so they bring back a hidden one.
      m_connection->map(window);
      break;
    case Show::Normal:
      maximized(kStateRemove);
      m_connection->map(window);
      break;
  }
  // Sent after the show request; data words: source, timestamp, and the requester's active window
  // (none).
  if (activate) m_connection->send(window, kActiveWindow, {kSourcePager, XCB_CURRENT_TIME, 0, 0, 0}, true);
  // True only means the display took the requests without a connection error; the manager may
  // still ignore them.
  return m_connection->sync();
}

bool DesktopWindows::requestClose(Window window) const {
  if (!available() || window == 0) return false;
  // The window's own protocol is tried first; only a window without WM_DELETE_WINDOW falls back to
  // the manager's request.
  if (m_connection->windowTakes(window, kWmDeleteWindow)) {
    m_connection->send(window, kWmProtocols, {m_connection->atom(kWmDeleteWindow), XCB_CURRENT_TIME, 0, 0, 0},
                       false);
  } else if (m_connection->managerOffers(kCloseWindow)) {
    // _NET_CLOSE_WINDOW data: timestamp, then source.
    m_connection->send(window, kCloseWindow, {XCB_CURRENT_TIME, kSourcePager, 0, 0, 0}, true);
  } else {
    return false;
  }
  return m_connection->sync();
}

}  // namespace kx::win
