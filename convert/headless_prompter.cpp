/*
 * Answers prompt boxes when there is no display, and tells whether a display exists. For each
 * request it picks the request's own default answer, or one chosen by the box kind, and writes the
 * title, the escaped text and the chosen button's name to the given stream. The answer is returned
 * with an empty second member. runningWithoutDisplay only reads environment variables, while
 * displayReachable actually connects to a Wayland socket or, through libxcb loaded at run time, to
 * an X server.
 */
#include "convert/headless_prompter.h"

#include <dlfcn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <ostream>
#include <string>
#include <string_view>

#include "platform/sql/odbc.h"

namespace kx {

namespace {

// A nonzero defaultAnswer set on the request wins. Otherwise the kind decides, so an Option box
// takes its first option and file boxes are cancelled.
int defaultAnswerOf(const BoxRequest& request) {
  if (request.defaultAnswer != 0) return request.defaultAnswer;
  switch (request.kind) {
    case BoxKind::YesNo:
      return kAnswerYes;
    case BoxKind::Option:
      return 1;
    case BoxKind::OpenFile:
    case BoxKind::SaveFile:
      return kAnswerCancel;  // nobody can choose a file
    default:
      return kAnswerOk;
  }
}

std::string answerName(const BoxRequest& request, int answer) {
  switch (request.kind) {
    case BoxKind::YesNo:
      return answer == kAnswerYes ? "Yes" : "No";
    case BoxKind::OkCancel:
      return answer == kAnswerOk ? "OK" : "Cancel";
    case BoxKind::Option:
      // The answer is 1-based: with options {"A","B"}, answer 2 prints "B", while 0 or 3 falls
      // through to "option 0" or "option 3".
      if (answer >= 1 && static_cast<std::size_t>(answer) <= request.options.size())
        return request.options[static_cast<std::size_t>(answer - 1)];
      return "option " + std::to_string(answer);
    case BoxKind::OpenFile:
    case BoxKind::SaveFile:
      return "no file chosen";
    default:
      return "OK";
  }
}

}  // namespace

HeadlessPrompter::HeadlessPrompter(std::ostream& out) : m_out(out) {}

BoxAnswer HeadlessPrompter::ask(const BoxRequest& request) {
  const int answer = defaultAnswerOf(request);
  m_out << "[" << sql::escapeControls(request.title) << "]\n"
        << sql::escapeControls(request.text, true) << "\n-> " << answerName(request, answer) << "\n";
  // Flushed so that each box's text is written out before the run goes on.
  m_out.flush();
  return BoxAnswer{answer, {}};
}

bool runningWithoutDisplay() {
  const auto set = [](const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
  };
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  // "offscreen" counts as no display even when DISPLAY or WAYLAND_DISPLAY is set.
  if (platform != nullptr && std::string_view(platform) == "offscreen") return true;
  // A variable set to an empty value counts as unset.
  return !set("DISPLAY") && !set("WAYLAND_DISPLAY");
}

bool displayReachable() {
  const auto value = [](const char* name) {
    const char* text = std::getenv(name);
    return std::string(text ? text : "");
  };
  // A Wayland compositor listens on a socket in the runtime folder.
  if (auto wayland = value("WAYLAND_DISPLAY"); !wayland.empty()) {
    // A relative name is resolved in the runtime folder, e.g. "wayland-0" with XDG_RUNTIME_DIR
    // "/run/user/1000" gives "/run/user/1000/wayland-0".
    if (wayland.front() != '/') wayland = value("XDG_RUNTIME_DIR") + "/" + wayland;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // A path too long for sun_path with its terminating zero skips the Wayland test and goes on to
    // X.
    if (wayland.size() < sizeof address.sun_path) {
      std::memcpy(address.sun_path, wayland.c_str(), wayland.size() + 1);
      const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
      const bool answered =
          fd >= 0 && ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
      if (fd >= 0) ::close(fd);
      if (answered) return true;
    }
  }
  if (value("DISPLAY").empty()) return false;
  // The X client library the desktop platform itself uses, asked whether the
  // server answers; without it no X display can be used anyway.
  void* library = ::dlopen("libxcb.so.1", RTLD_NOW | RTLD_LOCAL);
  // Without libxcb, no X connection can be tested, so the display counts as unreachable.
  if (!library) return false;
  using Connect = void* (*)(const char*, int*);
  using HasError = int (*)(void*);
  using Disconnect = void (*)(void*);
  const auto connect = reinterpret_cast<Connect>(::dlsym(library, "xcb_connect"));
  const auto hasError = reinterpret_cast<HasError>(::dlsym(library, "xcb_connection_has_error"));
  const auto disconnect = reinterpret_cast<Disconnect>(::dlsym(library, "xcb_disconnect"));
  bool answered = false;
  // All three symbols must resolve; otherwise answered stays false and the library is still
  // closed.
  if (connect && hasError && disconnect) {
    void* connection = connect(nullptr, nullptr);
    answered = connection && hasError(connection) == 0;
    if (connection) disconnect(connection);
  }
  ::dlclose(library);
  return answered;
}

}  // namespace kx
