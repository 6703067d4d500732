#include "export_script.h"

#include <ostream>

#include "kx/text.h"

namespace kx::exporter {

namespace {

const char* const kHead = "][RAZOREVU HEAD][";
const char* const kData = "][RAZOREVU DATA][";
const char* const kCommand = "][RAZOREVU COMMAND][";
const char* const kSheet = "][RAZOREVU SHEET][";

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

// The head and data sections from line `at` on, up to `end` (a line that
// starts a section other than these two); `at` is left on that line.
void readSections(const std::vector<std::string>& text, std::size_t& at, Sheet& sheet) {
  if (at >= text.size() || text[at] != kHead)
    throw ScriptError("line " + std::to_string(at + 1) + ": expected " + kHead);
  ++at;
  for (; at < text.size() && text[at] != kData; ++at) {
    if (text[at].empty()) continue;
    sheet.columns.push_back(column(text[at], at + 1));
  }
  if (at >= text.size()) throw ScriptError(std::string("no ") + kData + " section");
  if (sheet.columns.empty()) throw ScriptError("no columns");
  ++at;
  std::vector<std::string> values;
  for (; at < text.size() && text[at].rfind("][RAZOREVU ", 0) != 0; ++at) values.push_back(text[at]);
  // A trailing empty line of the file is no value.
  if (at >= text.size() && !values.empty() && values.back().empty() && values.size() % sheet.columns.size())
    values.pop_back();
  if (values.size() % sheet.columns.size() != 0)
    throw ScriptError(std::to_string(values.size()) + " values do not fill rows of " +
                      std::to_string(sheet.columns.size()) + " columns");
  for (std::size_t i = 0; i < values.size(); i += sheet.columns.size())
    sheet.rows.emplace_back(values.begin() + static_cast<long>(i),
                            values.begin() + static_cast<long>(i + sheet.columns.size()));
}

}  // namespace

Script readScript(std::istream& in) {
  const std::vector<std::string> text = lines(in);
  Script script;
  std::size_t at = 0;
  readSections(text, at, script.sheet);
  if (at >= text.size() || text[at] != kCommand)
    throw ScriptError(std::string("no ") + kCommand + " section");
  for (++at; at < text.size(); ++at) {
    const std::string line = trim(text[at]);
    const auto equals = line.find('=');
    const std::string key = trim(line.substr(0, equals));
    const std::string value = equals == std::string::npos ? std::string() : trim(line.substr(equals + 1));
    if (key == "export") {
      script.book = trim(value.substr(0, value.rfind('{')));
    } else if (key == "location") {
      script.location = value;
    } else if (key == "type") {
      script.type = value;
    } else if (key == "table") {
      script.sheet.name = value;
    } else if (line == "save silent") {
      script.silent = true;
    }
  }
  if (script.book.empty()) throw ScriptError("the command names no workbook (export = ...)");
  if (script.sheet.name.empty()) throw ScriptError("the command names no worksheet (table = ...)");
  return script;
}

std::vector<Sheet> readSheets(std::istream& in) {
  const std::vector<std::string> text = lines(in);
  std::vector<Sheet> sheets;
  std::size_t at = 0;
  while (at < text.size()) {
    if (text[at].empty()) {
      ++at;
      continue;
    }
    if (text[at].rfind(kSheet, 0) != 0)
      throw ScriptError("line " + std::to_string(at + 1) + ": expected a sheet");
    Sheet sheet;
    sheet.name = trim(text[at].substr(std::string(kSheet).size()));
    ++at;
    readSections(text, at, sheet);
    sheets.push_back(std::move(sheet));
  }
  return sheets;
}

void writeSheets(std::ostream& out, const std::vector<Sheet>& sheets) {
  for (const Sheet& sheet : sheets) {
    out << kSheet << ' ' << sheet.name << "\r\n" << kHead << "\r\n";
    for (const Column& c : sheet.columns) out << c.name << '/' << c.type << '/' << c.length << "\r\n";
    out << kData << "\r\n";
    for (const auto& row : sheet.rows)
      for (const std::string& value : row) out << value << "\r\n";
  }
}

}  // namespace kx::exporter
