#include "convert/headless_prompter.h"

#include <cstdlib>
#include <ostream>
#include <string_view>

#include "platform/sql/odbc.h"

namespace kx {

namespace {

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
  m_out.flush();
  return BoxAnswer{answer, {}};
}

bool runningWithoutDisplay() {
  const auto set = [](const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
  };
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  if (platform != nullptr && std::string_view(platform) == "offscreen") return true;
  return !set("DISPLAY") && !set("WAYLAND_DISPLAY");
}

}  // namespace kx
