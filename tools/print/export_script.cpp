#include "tools/export_script.h"

#include <algorithm>
#include <cctype>

#include "common/system_utilities.h"
#include "text_helpers.h"
#include "tools/list_export.h"

namespace kx {

namespace {

const char* const kCrLf = "\r\n";

bool identifierChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

}  // namespace

namespace {

// Calls visit(position, depth) for each character of a query that stands
// outside quoted texts ('...', "...") and bracketed names ([...]), with the
// depth of parentheses around it, until visit returns true; the position it
// stopped at, or npos.
template <class Visit>
std::size_t firstUnquoted(const std::string& query, Visit visit) {
  int depth = 0;
  char quote = 0;
  for (std::size_t i = 0; i < query.size(); ++i) {
    const char c = query[i];
    if (quote) {
      if (c == quote) quote = 0;
      continue;
    }
    if (c == '\'' || c == '"') {
      quote = c;
    } else if (c == '[') {
      quote = ']';
    } else {
      if (c == '(') ++depth;
      if (c == ')') --depth;
      if (visit(i, depth)) return i;
    }
  }
  return std::string::npos;
}

}  // namespace

std::size_t outerFrom(const std::string& query) {
  return firstUnquoted(query, [&query](std::size_t i, int depth) {
    const char c = query[i];
    return depth == 0 && (c == 'f' || c == 'F') && lower(query.substr(i, 4)) == "from" &&
           (i == 0 || !identifierChar(query[i - 1])) &&
           (i + 4 >= query.size() || !identifierChar(query[i + 4]));
  });
}

std::string lowerOutsideQuotes(std::string query) {
  firstUnquoted(query, [&query](std::size_t i, int) {
    query[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(query[i])));
    return false;
  });
  return query;
}

FieldList exportColumns(const DataBrowser& browser) {
  FieldList columns;
  BrowserOrder2Array(browser, columns);
  if (!columns.empty() && symbolOf(columns.front()) == "DUMMY") columns.erase(columns.begin());
  return columns;
}

namespace {

// The items of a select list: its pieces between the commas that stand
// outside quotes, brackets and parentheses, trimmed.
std::vector<std::string> selectItems(const std::string& list) {
  std::vector<std::string> items;
  std::size_t start = 0;
  firstUnquoted(list, [&](std::size_t i, int depth) {
    if (depth == 0 && list[i] == ',') {
      items.push_back(trim(list.substr(start, i - start)));
      start = i + 1;
    }
    return false;
  });
  items.push_back(trim(list.substr(start)));
  return items;
}

// A name as written, without the brackets around it.
std::string bareName(const std::string& name) {
  const std::string n = trim(name);
  if (n.size() >= 2 && ((n.front() == '[' && n.back() == ']') || (n.front() == '`' && n.back() == '`')))
    return n.substr(1, n.size() - 2);
  return n;
}

// The position of the last word "as" of an item outside quotes, brackets
// and parentheses; npos when it has none.
std::size_t aliasKeyword(const std::string& item) {
  std::size_t found = std::string::npos;
  firstUnquoted(item, [&](std::size_t i, int depth) {
    if (depth == 0 && i + 2 <= item.size() && lower(item.substr(i, 2)) == "as" &&
        (i == 0 || !identifierChar(item[i - 1])) && (i + 2 == item.size() || !identifierChar(item[i + 2])))
      found = i;
    return false;
  });
  return found;
}

// The name of the column an item of a select list gives: its alias; for a
// column, written plain, bracketed or qualified by its table, the column's
// name; for another expression, the expression's text.
std::string itemName(const std::string& item) {
  if (const std::size_t as = aliasKeyword(item); as != std::string::npos && as > 0)
    return bareName(item.substr(as + 2));
  // The last part of a qualified name: the text after the last "." that
  // stands outside brackets, when every part is a name.
  std::size_t lastDot = std::string::npos;
  bool plain = true;
  firstUnquoted(item, [&](std::size_t i, int depth) {
    if (item[i] == '.')
      lastDot = i;
    else if (depth != 0 || !identifierChar(item[i]))
      plain = false;
    return false;
  });
  if (plain) return bareName(lastDot == std::string::npos ? item : item.substr(lastDot + 1));
  return item;
}

// The words that may stand in front of a select list's items: a predicate
// (distinct, distinctrow, all, top n [percent]), kept in front of them.
std::string selectPredicate(std::string& list) {
  std::string predicate;
  for (;;) {
    const std::size_t blank = list.find(' ');
    if (blank == std::string::npos) break;
    const std::string word = lower(list.substr(0, blank));
    std::size_t taken = 0;
    if (word == "distinct" || word == "distinctrow" || word == "all") {
      taken = blank;
    } else if (word == "top") {
      std::size_t end = list.find_first_not_of(' ', blank);
      end = end == std::string::npos ? std::string::npos : list.find(' ', end);
      if (end == std::string::npos) break;
      if (lower(list.substr(end, 8)) == " percent" && (end + 8 == list.size() || list[end + 8] == ' '))
        end += 8;
      taken = end;
    } else {
      break;
    }
    predicate += list.substr(0, taken) + " ";
    list = trim(list.substr(taken));
  }
  return predicate;
}

// The item of each of the query's result columns, by position: the select
// list's items in order, a "*" standing for the columns between those
// before it and those after it (each given by its own name). Empty when the
// items and the result columns do not line up (more than one "*", or fewer
// columns than items).
std::vector<std::string> itemsOfResultColumns(const std::vector<std::string>& pieces,
                                              const FieldList& resultColumns) {
  const auto stars = std::count(pieces.begin(), pieces.end(), std::string("*"));
  if (stars > 1 || resultColumns.size() + static_cast<std::size_t>(stars) < pieces.size() ||
      (stars == 0 && resultColumns.size() != pieces.size()))
    return {};
  const std::size_t star =
      static_cast<std::size_t>(std::find(pieces.begin(), pieces.end(), "*") - pieces.begin());
  const std::size_t after = star < pieces.size() ? pieces.size() - star - 1 : 0;
  std::vector<std::string> items(resultColumns.size());
  for (std::size_t i = 0; i < resultColumns.size(); ++i) {
    if (i < star)
      items[i] = pieces[i];
    else if (i >= resultColumns.size() - after)
      items[i] = pieces[pieces.size() - (resultColumns.size() - i)];
    else
      items[i] = upper(trim(resultColumns[i]));
  }
  return items;
}

}  // namespace

BrowserQuery selectForBrowser(const std::string& query, const DataBrowser& browser,
                              const FieldList& extraColumns, const FieldList& resultColumns) {
  const std::string q = trim(query);
  const std::size_t from = outerFrom(q);
  if (from == std::string::npos) return {query, {}};
  const std::string tail = q.substr(from);
  const std::string head = q.substr(0, from);
  std::string selectList = trim(head.size() > 7 ? head.substr(7) : std::string());
  if (selectList.find(".*") != std::string::npos) return {query, {}};
  const std::string predicate = selectPredicate(selectList);

  FieldList columns = extraColumns;
  for (const std::string& c : exportColumns(browser)) columns.push_back(c);

  // A column's item is the first whose column has the column's whole name,
  // compared without regard to case: a name that is a part of another's
  // never takes that other column. A column that no item names (an
  // expression, which the database names by its own text of it) takes the
  // item of its position among the query's result columns.
  BrowserQuery out;
  std::vector<std::string> items;
  if (selectList == "*") {
    for (const std::string& c : columns) items.push_back(upper(c));
  } else {
    const std::vector<std::string> pieces = selectItems(selectList);
    const std::vector<std::string> byPosition = itemsOfResultColumns(pieces, resultColumns);
    for (const std::string& c : columns) {
      const std::string name = lower(trim(c));
      auto item = std::find_if(pieces.begin(), pieces.end(), [&name](const std::string& piece) {
        return piece != "*" && lower(itemName(piece)) == name;
      });
      if (item != pieces.end()) {
        items.push_back(*item);
        continue;
      }
      const auto result = std::find_if(resultColumns.begin(), resultColumns.end(),
                                       [&name](const std::string& r) { return lower(trim(r)) == name; });
      const auto position = static_cast<std::size_t>(result - resultColumns.begin());
      if (result != resultColumns.end() && position < byPosition.size() && !byPosition[position].empty())
        items.push_back(byPosition[position]);
      else
        out.missing.push_back(c);
    }
  }
  out.query = "select " + predicate;
  for (std::size_t i = 0; i < items.size(); ++i) out.query += (i ? "," : "") + items[i];
  out.query += " " + tail;
  return out;
}

std::string AdjustSQL2Browser(const std::string& query, const DataBrowser& browser,
                              const FieldList& extraColumns) {
  return selectForBrowser(query, browser, extraColumns, {}).query;
}

std::string exportTableName(const std::string& listName, const QDateTime& when) {
  return replaceAll(replaceAll(listName, ".", ""), " ", "") + "_" + when.toString("yyyyMMdd").toStdString() +
         "_" + when.toString("HHmmss").toStdString();
}

std::string exporterTypeSuffix(int odbcType, int length) {
  if (odbcType >= 6 && odbcType <= 8) return "/7/0";
  if (odbcType == 4 || odbcType == 5) return "/4/0";
  return "/10/" + std::to_string(length);
}

std::string exportFileName(const std::string& table) {
  std::string name = table;
  for (char& c : name)
    if (c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '_';
  return name;
}

std::vector<std::string> WriteExporterScript(std::ostream& script, DataServer& server,
                                             const FieldList& columns, const std::string& path,
                                             const std::string& table) {
  std::vector<std::string> changed;
  script << "][RAZOREVU HEAD][" << kCrLf;
  for (const std::string& column : columns) {
    const auto attributes = server.columnAttributes(column);
    script << trim(upper(column))
           << (attributes ? exporterTypeSuffix(attributes->odbcType, attributes->length)
                          : exporterTypeSuffix(0, 0))
           << kCrLf;
  }
  script << "][RAZOREVU DATA][" << kCrLf;
  server.GoTop();
  server.SuspendNotification();
  if (!server.Eof()) {
    std::size_t row = 0;
    do {
      ++row;
      // One value per line: a line break inside a value would shift every
      // later value, so it is written as a blank, and said.
      for (const std::string& column : columns) {
        const std::string value = trim(server.FieldGetFormatted(column));
        if (value.find_first_of("\r\n") != std::string::npos)
          changed.push_back("row " + std::to_string(row) + ", column " + trim(upper(column)) +
                            ": line breaks, written as blanks");
        script << replaceAll(replaceAll(value, "\r", " "), "\n", " ") << kCrLf;
      }
    } while (server.Fetch() || server.Skip());
  }
  server.GoTop();
  server.ResetNotification();

  std::string windowsPath = replaceAll(path, "/", "\\");
  const std::size_t lastSep = windowsPath.rfind('\\');
  script << "][RAZOREVU COMMAND][" << kCrLf << "export = " << GetFileNameToken(windowsPath) << " {" << kCrLf
         << " location = " << (lastSep == std::string::npos ? std::string() : path.substr(0, lastSep))
         << kCrLf << " type = excel 5.0" << kCrLf
         << " table = " << replaceAll(replaceAll(table, "\r", " "), "\n", " ") << kCrLf << "}" << kCrLf
         << "save silent" << kCrLf;
  return changed;
}

}  // namespace kx
