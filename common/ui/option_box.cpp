/*
 * optionBoxLayout computes, in dialog units, where the question, icon, logo and three buttons go,
 * depending on whether a second option exists and whether the third is a real choice. OptionBox
 * builds a modal dialog from that layout and grows it when the question text needs more height.
 * Pressing button i ends the dialog with i + 1, which Show leaves as the result; closing it
 * otherwise leaves kOptionCancelled. Status requests are forwarded to the owner when it answers
 * UpdateStatusRole.
 */
#include "common/option_box.h"

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QStyle>
#include <algorithm>
#include <cctype>

#include "artwork.h"
#include "common/better_controls.h"
#include "common/fitted_text.h"
#include "common/prompt.h"
#include "dialog_units.h"
#include "kx/text.h"
#include "ui_sound.h"

namespace kx {

namespace {

// Converts a layout rectangle from dialog units to pixels for this dialog's font.
QRect toPixels(const ui::DialogUnits& du, const OptionBoxLayout::Rect& r) {
  return du.rect(ui::DluRect{r.x, r.y, r.w, r.h});
}

// A choice without status text gets an empty description.
HyperLabel labelFor(const char* name, const OptionChoice& choice) {
  return HyperLabel{name, choice.caption, choice.statusText.value_or("")};
}

}  // namespace

// The whole caption must equal one word, ignoring case, so "Cancel" matches but "&Cancel" or
// "Cancel now" does not.
bool isCancelWord(const std::string& caption) {
  const std::string word = kx::text::lower(caption);
  return word == "cancel" || word == "annuler" || word == "cancelar";
}

// Starts from OptionBoxLayout's defaults and changes them in at most one of the two cases, then
// applies any extra height.
OptionBoxLayout optionBoxLayout(bool hasOption2, const std::optional<std::string>& option3Caption,
                                int extraHeight) {
  OptionBoxLayout l;
  auto& [b1, b2, b3] = l.buttons;
  if (!hasOption2) {
    // The first button takes the second's place; the logo is centred and the
    // first and third buttons keep their distances from it.
    l.secondButtonShown = false;
    // If the first button stood 40 units left of the logo and the third 60 right of it, both keep
    // those distances from the centred logo.
    b1.x = b2.x;
    const int toLogo = l.logo.x - b1.x;
    const int fromLogo = b3.x - l.logo.x;
    l.logo.x = (l.width - l.logo.w) / 2;
    b1.x = l.logo.x - toLogo;
    b3.x = l.logo.x + fromLogo;
  } else if (option3Caption && !isCancelWord(*option3Caption)) {
    // Three real choices: the logo goes and the buttons stand at the markers.
    l.logoShown = false;
    b1.x = 52;
    b2.x = 108;
    b3.x = 166;
  }
  // Extra height enlarges the box and the question and pushes the buttons and logo down by the
  // same amount; zero or negative values change nothing.
  if (extraHeight > 0) {
    l.height += extraHeight;
    l.question.h += extraHeight;
    for (auto& b : l.buttons) b.y += extraHeight;
    l.logo.y += extraHeight;
  }
  return l;
}

OptionBox::OptionBox(Owner* owner, QWidget* parent, const std::string& caption, const std::string& text,
                     const OptionChoice& option1, const std::optional<OptionChoice>& option2,
                     const std::optional<OptionChoice>& option3, int extraHeight, bool cancelButton)
    : QDialog(parent), m_owner(owner) {
  setObjectName("_OptionBox");
  setWindowTitle(QString::fromStdString(caption));
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  setModal(true);
  setWindowIcon(style()->standardIcon(QStyle::SP_MessageBoxQuestion));

  // A third caption is applied only when a second option exists and the third caption is
  // non-empty.
  const bool thirdApplied = option2.has_value() && option3.has_value() && !option3->caption.empty();
  const std::optional<std::string> thirdCaption =
      thirdApplied ? std::optional<std::string>(option3->caption) : std::nullopt;
  m_layout = optionBoxLayout(option2.has_value(), thirdCaption, extraHeight);
  // A cancel button shows the third button even without a third option, keeping its designed
  // "&Cancel" caption.
  m_layout.thirdButtonShown = thirdApplied || cancelButton;
  const ui::DialogUnits du(font());

  m_question = new QLabel(this);
  m_question->setObjectName("QUESTIONTXT");
  m_question->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  m_question->setWordWrap(true);
  m_question->setGeometry(toPixels(du, m_layout.question));
  // The question shows whole: a word wider than its line (a path) is broken
  // where it must be, and a question taller than its place makes the box
  // taller by what it needs, as an extra height does.
  int lines = 1;
  m_question->setText(wrappedWhole(*m_question, QString::fromStdString(text), lines));
  const QFontMetrics fm(m_question->font());
  // The height needed in pixels is the larger of the font height plus one line spacing per extra
  // line plus 2, and the label's own height for its width.
  const int needed = std::max(fm.height() + (lines - 1) * fm.lineSpacing() + 2,
                              m_question->heightForWidth(m_question->width()));
  int grown = 0;
  while (du.y(m_layout.question.h + grown) < needed) ++grown;
  if (grown > 0) {
    const bool thirdShown = m_layout.thirdButtonShown;
    // The layout is computed again from its defaults, with negative extra height counted as 0, and
    // the third button's visibility decided above is restored.
    m_layout = optionBoxLayout(option2.has_value(), thirdCaption, std::max(0, extraHeight) + grown);
    m_layout.thirdButtonShown = thirdShown;
    m_question->setGeometry(toPixels(du, m_layout.question));
  }
  setFixedSize(du.size(m_layout.width, m_layout.height));

  const QRect iconRect = toPixels(du, m_layout.questionIcon);
  auto* icon = new QLabel(this);
  icon->setObjectName("THEFIXEDICON1");
  const int iconSide = std::min(iconRect.width(), iconRect.height());
  icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxQuestion).pixmap(iconSide, iconSide));
  icon->setAlignment(Qt::AlignCenter);
  icon->setGeometry(iconRect);

  const char* names[3] = {"Option1Btn", "Option2Btn", "Option3Btn"};
  const char* designed[3] = {"Option 1", "Option2", "&Cancel"};
  for (int i = 0; i < 3; ++i) {
    auto* b = new BetterPushButton(this, *this, designed[i]);
    b->setObjectName(names[i]);
    // Enter presses the button that has the focus; the first button is the
    // default only while none has it.
    b->setAutoDefault(true);
    b->setGeometry(toPixels(du, m_layout.buttons[i]));
    connect(b, &QPushButton::clicked, this, [this, i] { choose(i + 1); });
    // Only the third button starts with a status text, listing the three cancel words.
    b->setHyperLabel(HyperLabel{names[i], designed[i], i == 2 ? "Cancel / Annuler / Cancelar" : ""});
    m_buttons[i] = b;
  }

  // A choice replaces the button's hyper label only when it carries status text; its caption
  // always replaces the designed text.
  auto applyChoice = [this, &names](int i, const OptionChoice& choice) {
    if (choice.statusText) m_buttons[i]->setHyperLabel(labelFor(names[i], choice));
    m_buttons[i]->setText(QString::fromStdString(choice.caption));
  };
  applyChoice(0, option1);
  if (option2) applyChoice(1, *option2);
  if (thirdApplied) applyChoice(2, *option3);
  m_buttons[1]->setVisible(m_layout.secondButtonShown);
  m_buttons[2]->setVisible(m_layout.thirdButtonShown);
  // The first button is the default whatever choices are shown.
  m_buttons[0]->setDefault(true);

  m_logo = new QLabel(this);
  m_logo->setObjectName("QELICON");
  const QRect logoRect = toPixels(du, m_layout.logo);
  const int logoSide = std::min(logoRect.width(), logoRect.height());
  m_logo->setPixmap(ui::artwork(ui::Art::Logo, logoSide));
  m_logo->setAlignment(Qt::AlignCenter);
  m_logo->setGeometry(logoRect);
  // The logo is hidden when three real choices are shown.
  m_logo->setVisible(m_layout.logoShown);
}

OptionBox& OptionBox::Show() {
  ui::messageBeep(ui::kBeepQuestion);
  // Reset before exec, so a box closed by Escape or its close box reports kOptionCancelled.
  m_result = kOptionCancelled;
  exec();
  return *this;
}

// n is 1, 2 or 3, and is both the stored result and the dialog's exit code.
void OptionBox::choose(int n) {
  m_result = n;
  done(n);
}

void OptionBox::UpdateStatus(const StatusItem& item) {
  // Without an owner that answers UpdateStatusRole, the status is dropped.
  if (auto* sink = answers<UpdateStatusRole>(m_owner)) sink->UpdateStatus(item);
}

}  // namespace kx
