/*
 * Shows a dialog listing database values, one of which the user picks to append to a target line
 * edit, plus helpers that glide the mouse pointer onto a widget. _PopUpList builds the widgets;
 * PopUpList fills them, sets tooltips for the owner's language and wires the buttons and the list.
 * Picking an item copies its text into the edit above the list, and Select builds the appended
 * piece from that edit, joining entries with ", ". While the list is open its opener button is
 * blanked and disabled; Close and ReSet give it back, and ReSet reuses one dialog for a new list,
 * target and opener.
 */
#include "tools/popup_list.h"

#include <QApplication>
#include <QCursor>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStyle>
#include <QThread>
#include <QVBoxLayout>
#include <algorithm>

#include "common/prompt.h"
#include "common/roles.h"
#include "kx/text.h"

namespace kx {

namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }

using kx::text::trim;

struct LanguageTexts {
  const char* code;
  const char* listTip;  // English: completed with the caption
  const char* selectTip;
  const char* closeTip;
  const char* description;
};

const LanguageTexts kLanguages[] = {
    {"f", "Choisir l'article désiré à partir de la liste", "Choisir la valeur accentuée",
     "Fermer cette fenêtre", "Valeurs trouvé dans la base de données actuelle"},
    {"s", "seleccionar el artículo deseado de la lista", "seleccionar el valor destacado",
     "Cerrar esta ventana", "Valores encontraron en la base de datos actual"},
    {"e", nullptr, "Select the highlighted value for insertion", "Close this list window",
     "Values found in current database"},
};

// Matches the code exactly; any unknown code falls back to the third entry, the English texts.
const LanguageTexts& textsFor(const std::string& code) {
  for (const auto& texts : kLanguages)
    if (code == texts.code) return texts;
  return kLanguages[2];
}

// Keeps each item's value apart from its displayed text, so Select can insert the value instead.
constexpr int kValueRole = Qt::UserRole + 1;

}  // namespace

// Blocks the calling thread for count times 100 ms; zero or a negative count returns at once.
void DelayWithYieldx100(int count) {
  if (count > 0) QThread::msleep(static_cast<unsigned long>(count) * 100);
}

// Steps one pixel on each axis per move and keeps every second point, then always ends on the
// target. From (0,0) to (3,1): the moves reach (1,1), (2,1) and (3,1), only (2,1) is kept, and
// (3,1) is appended, giving [(2,1),(3,1)].
std::vector<QPoint> pointerGlidePath(QPoint from, QPoint to) {
  std::vector<QPoint> shown;
  int x = from.x(), y = from.y();
  bool toggle = false;
  while (x != to.x() || y != to.y()) {
    if (x != to.x()) x += x < to.x() ? 1 : -1;
    if (y != to.y()) y += y < to.y() ? 1 : -1;
    if (toggle) shown.emplace_back(x, y);
    toggle = !toggle;
  }
  shown.push_back(to);
  return shown;
}

void MoveCursorToObject(QWidget* control) {
  if (control == nullptr) return;
  const QRect r(control->mapToGlobal(QPoint(0, 0)), control->size());
  const QPoint target(r.left() + r.width() / 2, r.top() + r.height() / 2);
  const auto path = pointerGlidePath(QCursor::pos(), target);
  // Pauses 100 ms at each point but the last; the last is the target, which is set after the loop.
  // When the pointer already sits on the target the path holds only that point.
  for (std::size_t i = 0; i + 1 < path.size(); ++i) {
    QCursor::setPos(path[i]);
    DelayWithYieldx100(1);
  }
  QCursor::setPos(target);
  control->setFocus();
}

// Builds the widgets with English defaults; PopUpList replaces the tooltips and description for
// the owner's language.
_PopUpList::_PopUpList(QWidget* owner, bool modal) : QDialog(owner) {
  setObjectName("_PopUpList");
  setModal(modal);
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);  // no close box
  setWindowTitle("List of ");

  auto* icon = new QLabel(this);
  icon->setPixmap(style()->standardIcon(QStyle::SP_FileDialogListView).pixmap(16, 16));
  m_VALUESTEXT = new QLabel("Values found in current database", this);
  m_VALUESTEXT->setObjectName("VALUESTEXT");
  m_VALUESTEXT->setAlignment(Qt::AlignCenter);
  m_VALUESTEXT->setMinimumHeight(3 * fontMetrics().height());
  m_listText = new QLineEdit(this);
  m_listText->setObjectName("THELISTBOX_TEXT");
  m_THELISTBOX = new QListWidget(this);
  m_THELISTBOX->setObjectName("THELISTBOX");
  m_THELISTBOX->setSortingEnabled(true);
  m_SELECTBUTTON = new QPushButton(style()->standardIcon(QStyle::SP_DialogApplyButton), "&Select", this);
  m_SELECTBUTTON->setObjectName("SELECTBUTTON");
  m_SELECTBUTTON->setDefault(true);
  m_SELECTBUTTON->setToolTip("Select the highlighted value for insertion");
  m_CLOSEBUTTON = new QPushButton(style()->standardIcon(QStyle::SP_DialogCloseButton), "&Close", this);
  m_CLOSEBUTTON->setObjectName("CLOSEBUTTON");
  m_CLOSEBUTTON->setToolTip("Close this list window");

  auto* row = new QHBoxLayout;
  row->addWidget(m_SELECTBUTTON);
  row->addWidget(icon);
  row->addWidget(m_CLOSEBUTTON);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_VALUESTEXT);
  layout->addWidget(m_listText);
  layout->addWidget(m_THELISTBOX, 1);
  layout->addLayout(row);
  const QFontMetrics metrics(font());
  // Sizes the dialog in units of the font's average character width and line height, so it scales
  // with the font.
  resize(159 * metrics.averageCharWidth() / 4, 217 * metrics.height() / 8);
}

PopUpList::PopUpList(QWidget* owner, const std::vector<PopUpValue>& values, const std::string& title,
                     QPushButton* opener, QLineEdit* target, bool codeOnly, bool useValue, bool modal,
                     bool movePointer)
    : _PopUpList(owner, modal), m_owner(owner), m_target(target), m_movePointer(movePointer) {
  // The language comes from the owner if it answers the language role, else from the owner's
  // parent; with neither, m_language keeps its initial value.
  if (auto* language = answers<GetAppLanguageRole>(owner))
    m_language = language->GetAppLanguage();
  else if (auto* outer = answers<GetAppLanguageRole>(owner ? owner->parentWidget() : nullptr))
    m_language = outer->GetAppLanguage();
  m_codeOnly = codeOnly;
  m_useValue = useValue;
  m_modal = modal;

  // Read before setTitle: a title with '|' supplies its own description, so the language
  // description at the end is not applied.
  const bool split = title.find('|') != std::string::npos;
  setTitle(title, false);
  if (modal && opener) {
    const auto name = kx::text::lower(opener->objectName().toStdString());
    // Only a modal list opened by a button whose name starts with "notice" or "find", in any case,
    // switches its list, edit and caption to a fixed-pitch font.
    if (name.rfind("notice", 0) == 0 || name.rfind("find", 0) == 0) {
      auto fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
      fixed.setPointSize(font().pointSize());
      fixed.setFixedPitch(true);
      fixed.setStyleHint(QFont::Monospace);
      m_THELISTBOX->setFont(fixed);
      m_listText->setFont(fixed);
      m_VALUESTEXT->setFont(fixed);
    }
  }
  fill(values);

  const auto& texts = textsFor(m_language);
  // The English entry has no list tip, so the tip is built from the window title: title "Bands"
  // gives "Select desired item from the 'List of Bands'".
  m_THELISTBOX->setToolTip(texts.listTip ? QString::fromUtf8(texts.listTip)
                                         : "Select desired item from the '" + windowTitle() + "'");
  m_SELECTBUTTON->setToolTip(QString::fromUtf8(texts.selectTip));
  m_CLOSEBUTTON->setToolTip(QString::fromUtf8(texts.closeTip));
  if (!split) m_VALUESTEXT->setText(QString::fromUtf8(texts.description));

  connect(m_SELECTBUTTON, &QPushButton::clicked, this, [this] { SelectButton(); });
  connect(m_CLOSEBUTTON, &QPushButton::clicked, this, [this] { CloseButton(); });
  // Select reads the edit, not the item, so a current item must first be copied there; a null
  // item, as after clear, leaves the edit unchanged.
  connect(m_THELISTBOX, &QListWidget::currentItemChanged, this, [this](QListWidgetItem* item) {
    if (item) m_listText->setText(item->text());
    if (m_movePointer) MoveCursorToObject(m_SELECTBUTTON);
  });
  connect(m_THELISTBOX, &QListWidget::itemDoubleClicked, this, [this] { SelectButton(); });
  takeOpener(opener);
}

// The text before '|' completes the window title and the text after it becomes the description;
// without '|' only the title changes.
void PopUpList::setTitle(const std::string& title, bool keepDescription) {
  const auto bar = title.find('|');
  if (bar == std::string::npos) {
    setWindowTitle(q("List of " + title));
    (void)keepDescription;
    return;
  }
  setWindowTitle(q("List of " + title.substr(0, bar)));
  m_VALUESTEXT->setText(q(title.substr(bar + 1)));
}

void PopUpList::fill(const std::vector<PopUpValue>& values) {
  m_THELISTBOX->clear();
  m_listText->clear();
  for (const auto& v : values) {
    auto* item = new QListWidgetItem(q(v.display));
    item->setData(kValueRole, q(v.value));
    m_THELISTBOX->addItem(item);
  }
  // Starts with no current item and an empty edit, so Select refuses until the user picks a value.
  m_THELISTBOX->setCurrentItem(nullptr);
  m_listText->clear();
}

// The opener stays blank and disabled while this list holds it; releaseOpener restores "..." and
// enables it.
void PopUpList::takeOpener(QPushButton* opener) {
  m_opener = opener;
  if (m_opener) {
    m_opener->setText(" ");
    m_opener->setEnabled(false);
  }
}

void PopUpList::releaseOpener() {
  if (m_opener) {
    m_opener->setText("...");
    m_opener->setEnabled(true);
  }
}

// A modal list blocks here in exec until done is called; a modeless one returns at once.
void PopUpList::Show() {
  if (m_movePointer) MoveCursorToObject(m_THELISTBOX);
  if (m_modal)
    exec();
  else
    show();
}

void PopUpList::ReSet(const std::vector<PopUpValue>& values, const std::string& title, QPushButton* opener,
                      QLineEdit* target, bool codeOnly, bool useValue) {
  ReSet(values, title, opener, target, codeOnly, useValue, m_movePointer);
}

void PopUpList::ReSet(const std::vector<PopUpValue>& values, const std::string& title, QPushButton* opener,
                      QLineEdit* target, bool codeOnly, bool useValue, bool movePointer) {
  m_movePointer = movePointer;
  m_codeOnly = codeOnly;
  m_useValue = useValue;
  // The old opener is given back before the new one is taken, so a ReSet never leaves a button
  // disabled.
  releaseOpener();
  setTitle(title, true);
  fill(values);
  m_target = target;
  takeOpener(opener);
}

// Finds the item by its exact displayed text; making it current also fills the edit through the
// currentItemChanged connection.
bool PopUpList::choose(const std::string& display) {
  const auto found = m_THELISTBOX->findItems(q(display), Qt::MatchExactly);
  if (found.isEmpty()) return false;
  m_THELISTBOX->setCurrentItem(found.front());
  return true;
}

void PopUpList::SelectButton() {
  const auto current = m_listText->text().toStdString();
  if (current.empty()) {
    infoBox("Selection Criteria", "You must choose an item from the list before clicking the Select button!");
    return;
  }
  auto* item = m_THELISTBOX->currentItem();
  std::string piece;
  // Keeps the trimmed text through the space that begins its first " - ": "AB - Alpha" gives "AB
  // ". Text without " - " gives an empty piece.
  if (m_codeOnly) {
    const auto text = trim(current);
    const auto dash = text.find(" - ");
    piece = dash == std::string::npos ? std::string() : text.substr(0, dash + 1);
  } else if (m_useValue) {
    // The stored value of the current item is inserted, not the shown text; with no current item
    // the piece is empty.
    piece = item ? trim(item->data(kValueRole).toString().toStdString()) : std::string();
  } else {
    piece = trim(current);
  }
  std::string addition = ", " + piece;
  // Unless values are used, a "*" marks text that is not exactly the current item's, as when the
  // user typed it: target "X" and typed "Y" give "X, Y*".
  if (!m_useValue && (item == nullptr || item->text().toStdString() != current)) addition += "*";

  if (m_target) {
    const auto earlier = trim(m_target->text().toStdString());
    // An empty target takes the piece without the leading ", ".
    if (earlier.empty()) addition.erase(0, 2);
    m_target->setText(q(earlier + addition));
    m_target->setFocus();
    m_target->setCursorPosition(m_target->text().size());
  }
  // A modeless list stays open after Select so more values can be added.
  if (m_modal) CloseButton();
}

void PopUpList::CloseButton() {
  releaseOpener();
  // An owner that answers the ClearPopUp role is told to clear its popup; done(0) then ends exec,
  // or hides a modeless list.
  if (auto* owner = answers<ClearPopUpRole>(m_owner)) owner->ClearPopUp();
  done(0);
}

}  // namespace kx
