#include "export_script.h"

#include <ostream>

#include "kx/text.h"

namespace kx::exporter {

namespace {

const char* const kHead = "][RAZOREVU HEAD][";
const char* const kData = "][RAZOREVU DATA][";
const char* const kCommand = "][RAZOREVU COMMAND][";

std::string trim(std::string_view s) { return kx::text::trim(s, kx::text::kSpacesAndTabs); }
// The lines of a text, CR LF or LF ended.
std::vector<std::string> lines(std::istream& in) {
  std::vector<std::string> out;
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    out.push_back(line);
  }
  return out;
}

Column column(const std::string& line, std::size_t number) {
  // NAME/type/length
  const auto second = line.rfind('/');
  const auto first =
      second == std::string::npos || second == 0 ? std::string::npos : line.rfind('/', second - 1);
  if (first == std::string::npos)
    throw ScriptError("line " + std::to_string(number) + ": not a column: " + line);
  Column c;
  c.name = trim(line.substr(0, first));
  try {
    c.type = std::stoi(line.substr(first + 1, second - first - 1));
    c.length = std::stoi(line.substr(second + 1));
  } catch (const std::exception&) {
    throw ScriptError("line " + std::to_string(number) + ": not a column type: " + line);
  }
  if (c.name.empty()) throw ScriptError("line " + std::to_string(number) + ": a column without a name");
  return c;
}

// The text after a command line's "=": the one blank the script puts after
// it goes, every other blank stays (a name may begin or end with one).
std::string commandValue(std::string_view line, std::size_t equals) {
  if (equals == std::string_view::npos) return {};
  std::string_view value = line.substr(equals + 1);
  if (!value.empty() && value.front() == ' ') value.remove_prefix(1);
  return std::string(value);
}

// The workbook's name of an export line, "NAME {": the brace and the one
// blank before it go.
std::string exportName(std::string value) {
  const auto brace = value.rfind('{');
  if (brace == std::string::npos) return value;
  value.erase(brace);
  if (!value.empty() && value.back() == ' ') value.pop_back();
  return value;
}

}  // namespace

Script readScript(std::istream& in) {
  const std::vector<std::string> text = lines(in);
  Script script;
  Sheet& sheet = script.sheet;
  if (text.empty() || text[0] != kHead) throw ScriptError(std::string("line 1: expected ") + kHead);
  std::size_t at = 1;
  for (; at < text.size() && text[at] != kData; ++at) {
    if (text[at].empty()) continue;
    sheet.columns.push_back(column(text[at], at + 1));
  }
  if (at >= text.size()) throw ScriptError(std::string("no ") + kData + " section");
  if (sheet.columns.empty()) throw ScriptError("no columns");
  const std::size_t data = at + 1;
  // The values run up to the command section, the last line that opens one:
  // a value is one line whatever it says, even the text of a marker, so
  // the data is read by count and ends nowhere else.
  std::size_t command = text.size();
  while (command > data && text[command - 1] != kCommand) --command;
  if (command == data) throw ScriptError(std::string("no ") + kCommand + " section");
  --command;
  const std::size_t count = command - data;
  if (count % sheet.columns.size() != 0)
    throw ScriptError(std::to_string(count) + " values do not fill rows of " +
                      std::to_string(sheet.columns.size()) + " columns");
  for (std::size_t i = data; i < command; i += sheet.columns.size())
    sheet.rows.emplace_back(text.begin() + static_cast<long>(i),
                            text.begin() + static_cast<long>(i + sheet.columns.size()));

  for (at = command + 1; at < text.size(); ++at) {
    const std::string_view line = text[at];
    const auto equals = line.find('=');
    const std::string key = trim(line.substr(0, equals));
    if (key == "export") {
      script.book = exportName(commandValue(line, equals));
    } else if (key == "location") {
      script.location = commandValue(line, equals);
    } else if (key == "type") {
      script.type = trim(commandValue(line, equals));
    } else if (key == "table") {
      script.sheet.name = trim(commandValue(line, equals));
    } else if (trim(line) == "save silent") {
      script.silent = true;
    }
  }
  if (trim(script.book).empty()) throw ScriptError("the command names no workbook (export = ...)");
  if (script.sheet.name.empty()) throw ScriptError("the command names no worksheet (table = ...)");
  return script;
}

}  // namespace kx::exporter
