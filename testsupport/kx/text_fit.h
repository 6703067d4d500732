/*
 * textThatDoesNotFit walks every descendant that is visible to the window and passes each label,
 * button, item view and titled group box to its own check. It then runs checkOverlaps on the
 * window and on each visible container below it. All checks append to one shared fault list and
 * never stop the walk. They measure with the control's own font and compare against the sizes the
 * widgets have when called, so the window should be laid out first. sharedMnemonics is separate:
 * it gathers each visible button's Alt key and reports keys claimed more than once.
 */
#pragma once
// Checks a window as a person sees it at its default size: every text shown
// must fit its control (no line cut at an edge, no line below the bottom),
// and no text may lie over another visible control beside it. Returns one
// line per fault ("<control>: ..."), none when everything fits.
//
// Header only: the test programs that use it link Qt Widgets.

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QStyle>
#include <QTextDocument>
#include <QToolButton>
#include <QTreeView>
#include <QWidget>
#include <map>
#include <string>
#include <vector>

namespace kx::test {

namespace textfit {

// Falls back to the class name when no object name is set, so an unnamed control still shows its
// kind in a fault line.
inline std::string nameOf(const QWidget* w) {
  const QString name = w->objectName().isEmpty() ? QString(w->metaObject()->className()) : w->objectName();
  return name.toStdString();
}

inline QString plain(QString text) {
  text.remove(QChar('&'));  // mnemonic marks take no room
  return text;
}

// The widest line of a text in a font.
inline int widestLine(const QFontMetrics& fm, const QString& text) {
  // Lines are split only at '\n'; an empty text splits into one empty line and gives 0.
  int widest = 0;
  for (const QString& line : text.split('\n')) widest = std::max(widest, fm.horizontalAdvance(line));
  return widest;
}

inline void checkLabel(const QLabel& label, std::vector<std::string>& faults) {
  // Labels showing a pixmap or no text are skipped. The room is the contents rectangle shrunk by
  // the margin on all four sides, e.g. 100 wide with margin 4 leaves 92.
  if (label.text().isEmpty() || !label.pixmap().isNull()) return;
  const QRect room =
      label.contentsRect().adjusted(label.margin(), label.margin(), -label.margin(), -label.margin());
  const QFontMetrics fm(label.font());
  // AutoText counts as rich when Qt's markup heuristic says so, as the label itself decides.
  const bool rich = label.textFormat() == Qt::RichText ||
                    (label.textFormat() == Qt::AutoText && Qt::mightBeRichText(label.text()));
  if (rich) {
    QTextDocument doc;
    doc.setDefaultFont(label.font());
    // With no document margin only the text is measured; wrapped labels are laid out at the room's
    // width, unwrapped ones at their natural width.
    doc.setDocumentMargin(0);
    doc.setHtml(label.text());
    if (label.wordWrap()) doc.setTextWidth(room.width());
    // One pixel of slack on each axis allows for fractional document sizes.
    if (doc.idealWidth() > room.width() + 1 || doc.size().height() > room.height() + 1)
      faults.push_back(nameOf(&label) + ": text larger than its control");
    return;
  }
  if (label.wordWrap()) {
    // The very tall rectangle leaves only the width to force wrapping, so the box's height is what
    // the wrapped text needs.
    const QRect needed = fm.boundingRect(QRect(0, 0, room.width(), 100000),
                                         Qt::TextWordWrap | label.alignment(), label.text());
    if (needed.height() > room.height())
      faults.push_back(nameOf(&label) + ": wrapped text taller than its control (" +
                       std::to_string(needed.height()) + " > " + std::to_string(room.height()) + ")");
    // A single word longer than the line is cut all the same.
    for (const QString& word : label.text().split(QRegularExpression("\\s+"), Qt::SkipEmptyParts))
      if (fm.horizontalAdvance(word) > room.width()) {
        faults.push_back(nameOf(&label) + ": a word wider than its control: " + word.toStdString());
        // Only the first over-wide word is reported.
        break;
      }
    return;
  }
  // The height needed is full line spacing for all lines but the last, plus one font height, e.g.
  // 3 lines at spacing 17 and height 16 need 2*17+16 = 50.
  const int lines = static_cast<int>(label.text().count('\n')) + 1;
  if (widestLine(fm, label.text()) > room.width())
    faults.push_back(nameOf(&label) + ": text wider than its control (" +
                     std::to_string(widestLine(fm, label.text())) + " > " + std::to_string(room.width()) +
                     ")");
  if ((lines - 1) * fm.lineSpacing() + fm.height() > room.height())
    faults.push_back(nameOf(&label) + ": text taller than its control");
}

inline void checkButton(const QAbstractButton& button, std::vector<std::string>& faults) {
  if (button.text().isEmpty()) return;
  // Icon-only tool buttons with an icon show no caption, so their text is not measured.
  if (const auto* tool = qobject_cast<const QToolButton*>(&button);
      tool && tool->toolButtonStyle() == Qt::ToolButtonIconOnly && !tool->icon().isNull())
    return;  // the caption is the tool tip
  const QFontMetrics fm(button.font());
  // For example, a 50-wide caption with a 16-wide icon on a push button needs 50+6+16+4 = 76,
  // which is a fault on a 70-wide button.
  int needed = widestLine(fm, plain(button.text())) + 6;
  if (!button.icon().isNull()) needed += button.iconSize().width() + 4;
  if (!qobject_cast<const QPushButton*>(&button))  // the box or circle of a check or radio button
    needed += button.style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, &button) + 4;
  if (needed > button.width())
    faults.push_back(nameOf(&button) + ": caption wider than its button (" + std::to_string(needed) + " > " +
                     std::to_string(button.width()) + ")");
  // Only one font height is required, whatever the number of caption lines.
  if (fm.height() > button.height()) faults.push_back(nameOf(&button) + ": caption taller than its button");
}

inline void checkView(const QAbstractItemView& view, std::vector<std::string>& faults) {
  // The cells in sight: a text cut at the cell's edge (shown with "...").
  if (const auto* model = view.model()) {
    // Depth-first over a stack of parents, starting at the invisible root; at most 500 rows are
    // looked at in all, counted over every level.
    std::vector<QModelIndex> pending{QModelIndex()};
    int seen = 0;
    while (!pending.empty() && seen < 500) {
      const QModelIndex parent = pending.back();
      pending.pop_back();
      for (int row = 0; row < model->rowCount(parent) && seen < 500; ++row, ++seen) {
        for (int column = 0; column < model->columnCount(parent); ++column) {
          const QModelIndex index = model->index(row, column, parent);
          const QRect cell = view.visualRect(index);
          // Cells for which the view reports an empty rectangle are skipped.
          if (cell.isEmpty()) continue;
          const QString text = index.data().toString();
          int needed = QFontMetrics(view.font()).horizontalAdvance(text) + 6;
          if (!index.data(Qt::DecorationRole).isNull())
            needed += view.iconSize().isValid() ? view.iconSize().width() + 4 : 20;
          if (needed > cell.width()) {
            faults.push_back(nameOf(&view) + ": cell text cut: " + text.toStdString());
            // The first cut cell ends the whole function, so the header check below is skipped as
            // well.
            return;
          }
        }
        const QModelIndex first = model->index(row, 0, parent);
        // Only rows expanded in a tree view have their children queued; other views stay at the
        // top level.
        if (const auto* tree = qobject_cast<const QTreeView*>(&view); tree && tree->isExpanded(first))
          pending.push_back(first);
      }
    }
  }
  // Only horizontal headers are measured, where a title plus 8 must fit its section; hidden
  // sections and empty titles are skipped.
  for (const QHeaderView* header : view.findChildren<QHeaderView*>()) {
    if (!header->isVisible() || !header->model()) continue;
    const QFontMetrics fm(header->font());
    for (int i = 0; i < header->count(); ++i) {
      if (header->isSectionHidden(i)) continue;
      const QString title = header->model()->headerData(i, header->orientation()).toString();
      if (title.isEmpty()) continue;
      const int size = header->sectionSize(i);
      if (header->orientation() == Qt::Horizontal && fm.horizontalAdvance(title) + 8 > size)
        faults.push_back(nameOf(&view) + ": column title cut: " + title.toStdString());
    }
  }
}

// Visible controls with text that lie over another visible control beside
// them (not a frame or group box around them).
inline void checkOverlaps(const QWidget& window, std::vector<std::string>& faults) {
  // Only direct children are compared, so both geometries are in the same parent's coordinates.
  const auto children = window.findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
  for (const QWidget* a : children) {
    const auto* label = qobject_cast<const QLabel*>(a);
    // Only a label or button with text can be the one lying over; any visible sibling can be the
    // one lain over.
    const bool hasText = (label && !label->text().isEmpty() && label->pixmap().isNull()) ||
                         (qobject_cast<const QAbstractButton*>(a) &&
                          !static_cast<const QAbstractButton*>(a)->text().isEmpty());
    if (!hasText || !a->isVisibleTo(&window)) continue;
    for (const QWidget* b : children) {
      // A group box is never counted as lain over, and neither is a framed non-label QFrame that
      // wholly contains the control.
      if (a == b || !b->isVisibleTo(&window) || qobject_cast<const QGroupBox*>(b)) continue;
      if (const auto* frame = qobject_cast<const QFrame*>(b); frame && !qobject_cast<const QLabel*>(b) &&
                                                              frame->frameShape() != QFrame::NoFrame &&
                                                              b->geometry().contains(a->geometry()))
        continue;
      // When two text controls overlap, each is reported once as lying over the other.
      if (a->geometry().intersects(b->geometry())) faults.push_back(nameOf(a) + ": lies over " + nameOf(b));
    }
  }
}

}  // namespace textfit

// Keys (Alt+letter) that more than one visible control of the window answers.
inline std::vector<std::string> sharedMnemonics(const QWidget& window) {
  // Keyed by lower-cased character, so '&S' and '&s' are the same key, and the map gives the
  // report in key order.
  std::map<QChar, std::vector<std::string>> owners;
  for (const QAbstractButton* b : window.findChildren<QAbstractButton*>()) {
    if (!b->isVisibleTo(&window)) continue;
    const QString text = b->text();
    // A trailing '&' marks nothing, '&&' is a literal ampersand that is stepped over, and only the
    // first real mark of a caption counts.
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
      if (text[i] != '&') continue;
      if (text[i + 1] == '&') {
        ++i;
        continue;
      }
      owners[text[i + 1].toLower()].push_back(textfit::nameOf(b));
      break;
    }
  }
  std::vector<std::string> shared;
  for (const auto& [key, names] : owners) {
    // A shared key gives a line such as "Alt+S: saveButton searchButton".
    if (names.size() < 2) continue;
    std::string line = "Alt+" + QString(key).toUpper().toStdString() + ":";
    for (const auto& n : names) line += " " + n;
    shared.push_back(line);
  }
  return shared;
}

inline std::vector<std::string> textThatDoesNotFit(const QWidget& window) {
  std::vector<std::string> faults;
  for (const QWidget* w : window.findChildren<QWidget*>()) {
    if (!w->isVisibleTo(&window) || w->width() <= 0) continue;
    // A control that shows text must lie inside the window that holds it.
    const bool showsText =
        (qobject_cast<const QLabel*>(w) && !static_cast<const QLabel*>(w)->text().isEmpty()) ||
        qobject_cast<const QAbstractButton*>(w);
    // geometry() is in parent coordinates and rect() starts at 0,0, so containment means the
    // control lies wholly inside its parent; top-level windows are left out.
    if (showsText && w->parentWidget() && !w->isWindow() &&
        !w->parentWidget()->rect().contains(w->geometry()))
      faults.push_back(textfit::nameOf(w) + ": reaches beyond the edge of " +
                       textfit::nameOf(w->parentWidget()));
    if (const auto* label = qobject_cast<const QLabel*>(w)) textfit::checkLabel(*label, faults);
    if (const auto* button = qobject_cast<const QAbstractButton*>(w)) textfit::checkButton(*button, faults);
    if (const auto* view = qobject_cast<const QAbstractItemView*>(w)) textfit::checkView(*view, faults);
    if (const auto* group = qobject_cast<const QGroupBox*>(w); group && !group->title().isEmpty()) {
      const QFontMetrics fm(group->font());
      // A group box title needs its width without '&' marks plus 12.
      if (fm.horizontalAdvance(textfit::plain(group->title())) + 12 > group->width())
        faults.push_back(textfit::nameOf(group) + ": title wider than its frame");
    }
  }
  textfit::checkOverlaps(window, faults);
  // Item views and buttons are left out as containers, so their inner widgets are not compared.
  for (const QWidget* w : window.findChildren<QWidget*>())
    if (w->isVisibleTo(&window) && !w->findChildren<QWidget*>(Qt::FindDirectChildrenOnly).isEmpty() &&
        !qobject_cast<const QAbstractItemView*>(w) && !qobject_cast<const QAbstractButton*>(w))
      textfit::checkOverlaps(*w, faults);
  return faults;
}

}  // namespace kx::test
