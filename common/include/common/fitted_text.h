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

}  // namespace kx
