#pragma once
// The text rules of the ad-hoc SQL window: normalising the statement it is
// given, folding the accepted statement onto one line, and the separator put
// before a name inserted from the table or column list.

#include <string>

namespace kx {

// An empty (or blank) text becomes "select from where order by "; unless
// keepText is set the text is lower-cased and a line break (CR LF) goes in
// front of its first "from", then its first "where", then its first "order by".
std::string normaliseStatementText(const std::string& text, bool keepText);

// Every pair of blanks becomes one blank, in three passes.
std::string squeezeBlanks(std::string text);

// The statement as Execute hands it back: line feeds and carriage returns
// become blanks, then the blanks are squeezed.
std::string foldStatement(const std::string& text);

// The separator before a name inserted on a line (compared in upper case) at
// the caret's column.
std::string insertionSeparator(const std::string& line, int column);

// The text of the Info box; the last paragraph only with updates enabled.
std::string adHocInfoText(bool updateEnabled);

}  // namespace kx
