#pragma once
// Texts of any length in labels of a fixed size (a message line, a
// limiting condition, a query basis): the text wraps at its words, inside a
// word only when the word is wider than a line, and is cut after the last
// line that fits, which then ends with "..."; the label's tool tip holds the
// whole text whenever something was left out.

class QLabel;
class QString;

namespace kx {

void showFitted(QLabel& label, const QString& text);

// The text broken into lines as the label's width breaks it (inside a word
// only when the word is wider than a line), nothing cut: the text itself
// when the label's own wrapping breaks it so, else its lines joined with
// line breaks. `lines` receives how many lines it takes.
QString wrappedWhole(const QLabel& label, const QString& text, int& lines);

}  // namespace kx
