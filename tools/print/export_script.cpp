#include "tools/export_script.h"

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

std::string AdjustSQL2Browser(const std::string& query, const DataBrowser& browser,
                              const FieldList& extraColumns) {
  const std::string q = trim(query);
  const std::size_t from = outerFrom(q);
  if (from == std::string::npos) return query;
  const std::string tail = q.substr(from);
  const std::string head = q.substr(0, from);
  const std::string selectList = trim(head.size() > 7 ? head.substr(7) : std::string());
  if (selectList.find(".*") != std::string::npos) return query;

  FieldList columns = extraColumns;
  for (const std::string& c : exportColumns(browser)) columns.push_back(c);

  std::vector<std::string> items;
  if (selectList == "*") {
    for (const std::string& c : columns) items.push_back(upper(c));
  } else {
    std::vector<std::string> pieces;
    std::size_t start = 0;
    for (;;) {
      const std::size_t comma = selectList.find(',', start);
      std::string piece =
          selectList.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
      if (!pieces.empty())
        piece.erase(0, piece.find_first_not_of(' ') == std::string::npos ? piece.size()
                                                                         : piece.find_first_not_of(' '));
      pieces.push_back(piece);
      if (comma == std::string::npos) break;
      start = comma + 1;
    }
    for (const std::string& c : columns) {
      const std::string name = lower(c);
      for (const std::string& piece : pieces) {
        if (lower(piece).find(name) != std::string::npos) {
          items.push_back(piece);
          break;
        }
      }
    }
  }
  std::string result = "select ";
  for (std::size_t i = 0; i < items.size(); ++i) result += (i ? "," : "") + items[i];
  return result + " " + tail;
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
