#pragma once
// The option box: a small modal question with up to three choices, each with
// its own caption and optional status text that the buttons report while they
// have the focus or the mouse. Result() is 1, 2 or 3 for the button pressed,
// and kOptionCancelled when the box is closed by Escape or its close box.
// The question shows whole: a box whose question needs more room than its
// place gives grows taller by what it needs, as by an extra height.

#include <QDialog>
#include <array>
#include <optional>
#include <string>

#include "common/prompt.h"
#include "common/roles.h"

class QLabel;

namespace kx {

class BetterPushButton;

// One choice: the button caption, and the status text its button reports.
struct OptionChoice {
  std::string caption;
  std::optional<std::string> statusText;
};

// Placement of the box's controls in dialog units.
struct OptionBoxLayout {
  struct Rect {
    int x = 0;
    int y = 0;
    int w = 0;
    int h = 0;
    bool operator==(const Rect&) const = default;
  };
  int width = 263;
  int height = 77;
  Rect question{37, 8, 221, 43};
  Rect questionIcon{4, 14, 27, 25};
  std::array<Rect, 3> buttons{Rect{37, 59, 49, 13}, Rect{92, 59, 49, 13}, Rect{205, 59, 49, 13}};
  Rect logo{162, 56, 24, 20};
  bool secondButtonShown = true;
  bool thirdButtonShown = true;
  bool logoShown = true;
};

// Whether a third button's caption, lower-cased, is one of the cancel words
// ("cancel", "annuler", "cancelar"); "&Cancel" is not.
bool isCancelWord(const std::string& caption);

// The layout for a box with or without a second option, the caption given to
// the third button (none when it keeps "&Cancel") and an extra height.
OptionBoxLayout optionBoxLayout(bool hasOption2, const std::optional<std::string>& option3Caption,
                                int extraHeight);

class OptionBox final : public QDialog, public Owner, public UpdateStatusRole {
 public:
  // The owner may be null; its UpdateStatus, when it has one, receives the
  // buttons' status reports. An empty or missing option 3 keeps "&Cancel",
  // unless the box is to have no cancel button: then the third button does
  // not show. Escape and the close box answer kOptionCancelled either way.
  OptionBox(Owner* owner, QWidget* parent, const std::string& caption, const std::string& text,
            const OptionChoice& option1, const std::optional<OptionChoice>& option2,
            const std::optional<OptionChoice>& option3, int extraHeight = 0, bool cancelButton = true);

  // Sounds the question beep, then runs the box modally.
  OptionBox& Show();
  int Result() const { return m_result; }

  void UpdateStatus(const StatusItem& item) override;

  BetterPushButton& button(int n) const { return *m_buttons.at(n - 1); }
  QLabel& logo() const { return *m_logo; }
  QLabel& question() const { return *m_question; }
  const OptionBoxLayout& layoutUnits() const { return m_layout; }

 private:
  void choose(int n);

  Owner* m_owner;
  OptionBoxLayout m_layout;
  std::array<BetterPushButton*, 3> m_buttons{};
  QLabel* m_question = nullptr;
  QLabel* m_logo = nullptr;
  int m_result = kOptionCancelled;
};

}  // namespace kx
