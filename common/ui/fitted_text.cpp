/*
 * Fits text into a QLabel by breaking it as the label's width would, using QTextLayout paragraph
 * by paragraph. showFitted shows the text unchanged when it fits, and otherwise keeps only the
 * lines the height holds, elides each one and puts the whole text in the tooltip. wrappedWhole
 * returns the broken text only when some word is wider than the label, and reports the line count
 * either way.
 */
#include "common/fitted_text.h"

#include <QFontMetrics>
#include <QLabel>
#include <QRegularExpression>
#include <QStringList>
#include <QTextLayout>
#include <QTextOption>

namespace kx {

namespace {

// The lines of one paragraph as the label's width breaks them.
QStringList wrapped(const QString& paragraph, const QFont& font, int width) {
  // An empty paragraph still takes one line, so blank lines count toward the height.
  if (paragraph.isEmpty()) return {QString()};
  QTextLayout layout(paragraph, font);
  QTextOption option;
  // Words wider than the line are broken anywhere, as the label cannot break them itself.
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(option);
  QStringList lines;
  layout.beginLayout();
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    line.setLineWidth(width);
    QString text = paragraph.mid(line.textStart(), line.textLength());
    while (text.endsWith(' ')) text.chop(1);
    lines << text;
  }
  layout.endLayout();
  return lines;
}

}  // namespace

QString wrappedWhole(const QLabel& label, const QString& text, int& lines) {
  const QRect room =
      label.contentsRect().adjusted(label.margin(), label.margin(), -label.margin(), -label.margin());
  const QFontMetrics fm(label.font());
  // One pixel is kept in hand and the width never drops below 1.
  const int width = std::max(1, room.width() - 1);
  QStringList broken;
  for (const QString& paragraph : text.split('\n')) broken << wrapped(paragraph, label.font(), width);
  // The count is that of the broken lines even when the text is returned unbroken.
  lines = static_cast<int>(broken.size());
  for (const QString& word : text.split(QRegularExpression("\\s+"), Qt::SkipEmptyParts))
    if (fm.horizontalAdvance(word) > width) return broken.join('\n');
  return text;
}

void showFitted(QLabel& label, const QString& text) {
  const QRect room =
      label.contentsRect().adjusted(label.margin(), label.margin(), -label.margin(), -label.margin());
  const QFontMetrics fm(label.font());
  const int width = std::max(1, room.width() - 1);
  // The first line takes the font height and each further one the line spacing: a height of 50,
  // font height 14 and spacing 16 give 1 + 36 / 16 = 3 lines, never fewer than 1.
  const int most = std::max(1, 1 + (room.height() - fm.height()) / std::max(1, fm.lineSpacing()));

  QStringList lines;
  for (const QString& paragraph : text.split('\n')) lines << wrapped(paragraph, label.font(), width);
  bool wordTooWide = false;
  for (const QString& word : text.split(QRegularExpression("\\s+"), Qt::SkipEmptyParts))
    wordTooWide = wordTooWide || fm.horizontalAdvance(word) > width;
  // Plain text keeps markup from being read and the line counts true.
  label.setTextFormat(Qt::PlainText);
  if (!wordTooWide && lines.size() <= most) {
    // The label's own wrapping shows it whole.
    label.setText(text);
    label.setToolTip(QString());
    return;
  }
  const bool cut = lines.size() > most;
  if (cut) lines = lines.mid(0, most);
  for (QString& line : lines) line = fm.elidedText(line, Qt::ElideRight, width);
  // When lines were dropped and the last one was not already elided, " …" is added and elided
  // again so the cut always shows.
  if (cut && !lines.last().endsWith(QChar(0x2026)))
    lines.last() = fm.elidedText(lines.last() + QStringLiteral(" \u2026"), Qt::ElideRight, width);
  label.setText(lines.join('\n'));
  // The tooltip carries the full text; it is cleared whenever the text fits.
  label.setToolTip(text);
}

}  // namespace kx
