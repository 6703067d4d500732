/*
 * Prepares ad-hoc SQL text for an editing area and takes it back out. normaliseStatementText
 * lowercases a statement and breaks it into lines before "from", "where" and "order by".
 * foldStatement turns such multi-line text back into one line and squeezes runs of blanks.
 * insertionSeparator chooses what goes before a name inserted at the caret, and adHocInfoText
 * builds the help text. The functions are pure string transformations and share no state, so they
 * can be called in any order.
 */
#include "tools/adhoc_sql_text.h"

#include <algorithm>
#include <cctype>

#include "kx/text.h"

namespace kx {

namespace {

// Copies the pieces between non-overlapping matches, scanning left to right and resuming after
// each match, so a replacement is never searched again. For example, replacing "  " with " " in
// "a" plus four blanks plus "b" matches at 1 and 3 and gives "a  b", which still has two blanks.
std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
  std::string out;
  std::size_t pos = 0;
  for (auto hit = text.find(from); hit != std::string::npos; hit = text.find(from, pos)) {
    out.append(text, pos, hit - pos);
    out += to;
    pos = hit + from.size();
  }
  out.append(text, pos, std::string::npos);
  return out;
}

// Only the first occurrence gets a CRLF, and it matches inside longer words too, so "date_from"
// becomes "date_\r\nfrom".
std::string breakBefore(std::string text, const std::string& word) {
  const auto at = text.find(word);
  if (at != std::string::npos) text.insert(at, "\r\n");
  return text;
}

}  // namespace

std::string normaliseStatementText(const std::string& text, bool keepText) {
  std::string result = text;
  // Empty or all-blank text becomes a skeleton statement. With keepText it stays on one line;
  // otherwise it is broken into "select \r\nfrom \r\nwhere \r\norder by ".
  if (result.find_first_not_of(" \t\r\n") == std::string::npos) result = "select from where order by ";
  if (keepText) return result;
  // Lowercasing comes first so that "FROM" and "WHERE" are found below. It also lowercases quoted
  // values, so adm='F' becomes adm='f'.
  result = kx::text::lower(result);
  result = breakBefore(result, "from");
  result = breakBefore(result, "where");
  result = breakBefore(result, "order by");
  return result;
}

// Each pass turns a run of n blanks into ceil(n/2). Three passes therefore reduce a run of up to 8
// blanks to one, while longer runs stay longer: 17 gives 9, then 5, then 3.
std::string squeezeBlanks(std::string text) {
  for (int pass = 0; pass < 3; ++pass) text = replaceAll(text, "  ", " ");
  return text;
}

// Each CR and LF becomes a blank before squeezing, so "\r\n" gives two blanks that squeeze to one.
// Leading and trailing blanks are kept.
std::string foldStatement(const std::string& text) {
  return squeezeBlanks(replaceAll(replaceAll(text, "\n", " "), "\r", " "));
}

// Decides by the first 11 characters of the line, uppercased, and by the caret's column. A select
// line gives ", " after column 8 ("select ab" at 9) and " " up to it ("select a" at 8). A from
// line switches after column 6, and an order-by line after column 11. A where line gets nothing,
// and any other line, such as "group by", gets a blank.
std::string insertionSeparator(const std::string& line, int column) {
  std::string head = line.substr(0, 11);
  std::transform(head.begin(), head.end(), head.begin(), [](unsigned char c) { return std::toupper(c); });
  const auto starts = [&head](const char* word) { return head.rfind(word, 0) == 0; };
  if (starts("SELECT DIST") && column > 18) return ", ";
  if (starts("SELE")) return column > 8 ? ", " : " ";
  if (starts("WHER")) return "";
  if (starts("FROM")) return column > 6 ? ", " : " ";
  if (starts("ORDE")) return column > 11 ? ", " : " ";
  return " ";
}

std::string adHocInfoText(bool updateEnabled) {
  std::string text =
      "SQL Statement Area:\n"
      "This text-editing field at the top of the window is the area into which you should type your SQL "
      "statement. This editing area is completely freeform and will automatically wrap text to the next line "
      "without a carriage return. You may use either upper- or lower-case letters or a combination of the "
      "two. "
      "However, and NB! you should be aware of the case requirements of the database management system "
      "associated with the database against which you are querying! While Microsoft Access will treat "
      "name=\u2019smith\u2019 and name=\u2019Smith\u2019 as equivalent requests, Ingres however, would not. "
      "\n\n"
      "Available Tables and Related Fields Area:\n"
      "As its name implies, the 'Available tables' listbox in the lower left-hand corner of the window "
      "contains "
      "the names of all tables contained in the currently selected database; once a database is opened, the "
      "contents of this listbox are static. The second listbox, entitled 'Related fields' contains a sorted "
      "list "
      "of all fields, or columns, contained in the table which is currently selected; consequently, as you "
      "navigate within the table list, the contents of the fields list will change.\n\n"
      "You may use these two listboxes simply for reference, or you may insert the table and field names "
      "into "
      "your SQL statement by double-clicking on the desired item. The insertion will take place at the "
      "current "
      "location of the editing cursor within the edit field.\n\n"
      "As an example, if you have just typed 'select * from ' into the edit area, and you then doubleclick "
      "on a "
      "table name (eg, 'myTable') in the tables list, the edit area would then read 'select * from myTable "
      "'. "
      "Likewise, if you have just typed 'order by ' on a new line in the edit area and then double-click on "
      "a "
      "field name (eg, LName) in the fields list, the new line would read 'order by LName '. Also, by "
      "checking "
      "the 'Qualified Insertion box' at the very bottom of the tab, all inserted field names will be "
      "qualified by "
      "their owner table name. Using the previous example when the Qualified Insertion box is checked, if "
      "you "
      "have just typed 'order by ' on a new line in the edit area and you then double-click on the 'LName' "
      "field "
      "name in the fields list (which is associated with the 'myTable' table), the new line would read: "
      "'order "
      "by myTable.LName '.\n\n"
      "Once your SQL statement has been entered, click on the 'Execute' button (magnifying glass) to run the "
      "query.";
  // The template-menu paragraph is added only when updates are enabled.
  if (updateEnabled)
    text +=
        "\n\nRight clicking the pointing device on a blank area of the window will produce a template menu "
        "of "
        "various SQL verbs which update the database.  Selecting one of these will insert the associated "
        "template "
        "value into the SQL statement area.";
  return text;
}

}  // namespace kx
