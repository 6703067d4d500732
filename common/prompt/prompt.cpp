// The process-wide prompt service, its short forms and the scripted service
// used by tests.

#include "common/prompt.h"

#include <utility>

namespace kx {

namespace {

const char* kindName(BoxKind kind) {
  switch (kind) {
    case BoxKind::Info:
      return "information box";
    case BoxKind::Warning:
      return "warning box";
    case BoxKind::Error:
      return "error box";
    case BoxKind::YesNo:
      return "yes/no box";
    case BoxKind::OkCancel:
      return "OK/cancel box";
    case BoxKind::Option:
      return "option box";
    case BoxKind::OpenFile:
      return "open-file dialog";
    case BoxKind::SaveFile:
      return "save-as dialog";
  }
  return "box";
}

std::string describe(const BoxRequest& request) {
  return std::string(kindName(request.kind)) + " \"" + request.title + "\": " + request.text;
}

// Stands in until a real service is installed: every box is an error.
class NoPromptService final : public PromptService {
 public:
  BoxAnswer ask(const BoxRequest& request) override {
    throw std::logic_error("no prompt service installed for " + describe(request));
  }
};

NoPromptService g_none;
PromptService* g_service = nullptr;

BoxAnswer askKind(BoxKind kind, const std::string& title, const std::string& text, const void* owner) {
  BoxRequest request;
  request.kind = kind;
  request.title = title;
  request.text = text;
  request.owner = owner;
  return prompts().ask(request);
}

bool isAcknowledgement(BoxKind kind) {
  return kind == BoxKind::Info || kind == BoxKind::Warning || kind == BoxKind::Error;
}

}  // namespace

PromptService& prompts() { return g_service != nullptr ? *g_service : g_none; }

PromptService* setPrompts(PromptService* service) { return std::exchange(g_service, service); }

void infoBox(const std::string& title, const std::string& text, const void* owner) {
  askKind(BoxKind::Info, title, text, owner);
}

void warningBox(const std::string& title, const std::string& text, const void* owner) {
  askKind(BoxKind::Warning, title, text, owner);
}

void errorBox(const std::string& title, const std::string& text, const void* owner) {
  askKind(BoxKind::Error, title, text, owner);
}

int yesNoBox(const std::string& title, const std::string& text, const void* owner) {
  return askKind(BoxKind::YesNo, title, text, owner).result;
}

int okCancelBox(const std::string& title, const std::string& text, const void* owner) {
  return askKind(BoxKind::OkCancel, title, text, owner).result;
}

int optionBox(const std::string& title, const std::string& text, const std::vector<std::string>& options,
              const std::vector<std::string>& optionStatus, int extraHeight, Owner* owner,
              CancelButton cancel) {
  if (options.empty() || options.size() > 3) {
    throw std::invalid_argument("an option box takes one to three options: \"" + title + "\"");
  }
  BoxRequest request;
  request.kind = BoxKind::Option;
  request.title = title;
  request.text = text;
  request.options = options;
  request.optionStatus = optionStatus;
  request.extraHeight = extraHeight;
  request.roleOwner = owner;
  request.cancelButton = cancel == CancelButton::Kept;
  return prompts().ask(request).result;
}

ScriptedPrompter::ScriptedPrompter() : m_previous(setPrompts(this)) {}

ScriptedPrompter::~ScriptedPrompter() { setPrompts(m_previous); }

ScriptedPrompter& ScriptedPrompter::answer(int result, std::string text) {
  m_answers.push_back(BoxAnswer{result, std::move(text)});
  return *this;
}

BoxAnswer ScriptedPrompter::ask(const BoxRequest& request) {
  m_boxes.push_back(request);
  // A box with one button needs no script: it does not consume an answer
  // meant for the next question.
  if (m_autoAck && isAcknowledgement(request.kind)) return BoxAnswer{kAnswerOk, {}};
  if (m_answers.empty()) throw UnexpectedBox("unexpected " + describe(request));
  BoxAnswer next = std::move(m_answers.front());
  m_answers.pop_front();
  return next;
}

}  // namespace kx
