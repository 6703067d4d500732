#pragma once
// The prompt service: every message box and modal question of the system goes
// through it. The program installs the Qt implementation (real dialogs); tests
// install a ScriptedPrompter that answers from a queue and records every box.
// This header has no Qt dependency, so the engines can ask questions too.

#include <deque>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace kx {

class Owner;

enum class BoxKind {
  Info,      // OK only
  Warning,   // OK only, warning icon
  Error,     // OK only, error icon
  YesNo,     // answers 6 (Yes) or 7 (No)
  OkCancel,  // answers 1 (OK) or 2 (Cancel)
  Option,    // answers 1, 2 or 3 for the option buttons; 0 for cancel/escape/close
  OpenFile,  // answers 1 with a path in BoxAnswer::text, or 2 when cancelled
  SaveFile,  // as OpenFile
};

// Results of the standard questions, as the system's callers compare them.
inline constexpr int kAnswerOk = 1;
inline constexpr int kAnswerCancel = 2;
inline constexpr int kAnswerYes = 6;
inline constexpr int kAnswerNo = 7;
inline constexpr int kOptionCancelled = 0;

struct BoxRequest {
  BoxKind kind = BoxKind::Info;
  std::string title;
  std::string text;
  std::vector<std::string> options;       // Option: the button captions; files: filters
  int defaultAnswer = 0;                  // the answer Enter gives (0: the kind's usual default)
  std::string startFolder;                // files: folder to start in
  const void* owner = nullptr;            // the window that asks, if any (for placement only)
  std::vector<std::string> optionStatus;  // Option: status text per button ("" or missing: none)
  int extraHeight = 0;                    // Option: extra height of the dialog, in dialog units
  Owner* roleOwner = nullptr;             // the asking window's roles: Option passes status reports
                                          // on to its UpdateStatus
  bool confirmOverwrite = true;           // SaveFile: the dialog asks before it gives a file that exists
  bool cancelButton = true;               // Option: with fewer than three options, the third button is
                                          // "&Cancel"; without it only the options show
};

struct BoxAnswer {
  int result = 0;
  std::string text;  // files: the chosen path
};

class PromptService {
 public:
  virtual ~PromptService() = default;
  virtual BoxAnswer ask(const BoxRequest& request) = 0;
};

// The process-wide service. Until one is installed, a box is an error (thrown),
// never a silent default.
PromptService& prompts();
// Installs a service (not owned) and returns the previous one (may be null).
PromptService* setPrompts(PromptService* service);

// Short forms used throughout the system.
void infoBox(const std::string& title, const std::string& text, const void* owner = nullptr);
void warningBox(const std::string& title, const std::string& text, const void* owner = nullptr);
void errorBox(const std::string& title, const std::string& text, const void* owner = nullptr);
int yesNoBox(const std::string& title, const std::string& text, const void* owner = nullptr);     // 6 / 7
int okCancelBox(const std::string& title, const std::string& text, const void* owner = nullptr);  // 1 / 2
// Whether a box of fewer than three options keeps its own "&Cancel" button.
enum class CancelButton { Kept, None };
// Up to three options: one entry gives no second button; two leave the third
// button as "&Cancel", unless the box has none (CancelButton::None), when
// only the options show. Answers 1, 2 or 3, or kOptionCancelled for
// escape/close.
int optionBox(const std::string& title, const std::string& text, const std::vector<std::string>& options,
              const std::vector<std::string>& optionStatus = {}, int extraHeight = 0, Owner* owner = nullptr,
              CancelButton cancel = CancelButton::Kept);

// Test double: answers from a queue, records every box word for word; a box
// nobody scripted throws UnexpectedBox (fails the test instead of hanging).
class ScriptedPrompter final : public PromptService {
 public:
  struct UnexpectedBox : std::runtime_error {
    using std::runtime_error::runtime_error;
  };
  ScriptedPrompter();   // installs itself
  ~ScriptedPrompter();  // restores the previous service
  ScriptedPrompter(const ScriptedPrompter&) = delete;
  ScriptedPrompter& operator=(const ScriptedPrompter&) = delete;

  // Queues the answer to the next box (any kind).
  ScriptedPrompter& answer(int result, std::string text = {});
  // Information, warning and error boxes are answered with OK without a
  // script entry when this is on (default on: they have only one button).
  void setAutoAcknowledge(bool on) { m_autoAck = on; }

  BoxAnswer ask(const BoxRequest& request) override;

  const std::vector<BoxRequest>& boxes() const { return m_boxes; }
  std::size_t pending() const { return m_answers.size(); }

 private:
  std::deque<BoxAnswer> m_answers;
  std::vector<BoxRequest> m_boxes;
  PromptService* m_previous = nullptr;
  bool m_autoAck = true;
};

}  // namespace kx
