#include "convert/command_line.h"

#include <algorithm>
#include <cctype>

namespace kx {

namespace {

std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

std::string upper(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::toupper(c); });
  return s;
}

std::string trim(const std::string& s) {
  const auto first = s.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  const auto last = s.find_last_not_of(' ');
  return s.substr(first, last - first + 1);
}

// Replaces every occurrence of `from` in one pass from left to right.
std::string replaceAll(const std::string& text, const std::string& from, const std::string& to) {
  std::string out;
  std::size_t pos = 0;
  for (;;) {
    const auto hit = text.find(from, pos);
    if (hit == std::string::npos) break;
    out.append(text, pos, hit - pos);
    out += to;
    pos = hit + from.size();
  }
  out.append(text, pos, std::string::npos);
  return out;
}

// A positional value: lower-cased; "x" or a value holding "=" counts as absent.
std::string positional(const CommandLine& line, int position) {
  const auto value = lower(line.GetCmdLineParameter(position));
  if (value == "x" || value.find('=') != std::string::npos) return {};
  return trim(value);
}

}  // namespace

CommandLine::CommandLine(std::string cmdLine) : m_cCmdLine(std::move(cmdLine)) { ParseCommandLine(); }

CommandLine CommandLine::fromArguments(int argc, const char* const* argv) {
  std::string line = argc > 0 && argv[0] ? argv[0] : "kestrin";
  for (int i = 1; i < argc; ++i) {
    line += ' ';
    line += argv[i];
  }
  return CommandLine(line);
}

void CommandLine::ParseCommandLine() {
  m_aParams.clear();
  m_aNamed.clear();
  std::string text = m_cCmdLine;

  // The program path becomes value 1 even when a blank follows it. A program
  // started without the ".exe" extension ends its path at the first blank.
  const auto exe = lower(text).find(".exe");
  if (exe != std::string::npos) {
    text.insert(exe + 4, ",");
  } else {
    const auto blank = text.find(' ');
    if (blank != std::string::npos) text.insert(blank, ",");
  }

  text = replaceAll(text, ", ", ",");
  text = replaceAll(text, " ,", ",");
  text = replaceAll(text, "= ", "=");
  text = replaceAll(text, " =", "=");
  std::erase_if(text, [](char c) { return c == '[' || c == ']' || c == '"' || c == '\''; });

  while (!trim(text).empty()) {
    std::string value;
    const auto comma = text.find(',');
    if (comma != std::string::npos) {
      value = text.substr(0, comma);
      text = trim(text.substr(comma + 1));
    } else {
      value = text;
      text.clear();
    }
    m_aParams.push_back(value);
    const auto eq = value.find('=');
    if (eq != std::string::npos) m_aNamed.emplace_back(upper(value.substr(0, eq)), value.substr(eq + 1));
  }
  m_nCount = static_cast<unsigned>(m_aParams.size());
}

std::string CommandLine::GetCmdLineParameter(int position) const {
  if (position < 1 || static_cast<unsigned>(position) > m_nCount) return {};
  return m_aParams[static_cast<std::size_t>(position - 1)];
}

std::string CommandLine::GetCmdLineParameter(const std::string& key) const {
  const auto wanted = upper(key);
  for (const auto& [name, value] : m_aNamed)
    if (upper(name) == wanted) return value;
  return {};
}

StartValues readStartValues(const CommandLine& line) {
  StartValues values;
  const auto read = [&line](const char* key, int position) {
    const auto named = lower(line.GetCmdLineParameter(std::string(key)));
    return named.empty() ? positional(line, position) : named;
  };
  values.sourceDB = read("DBIN", 2);
  values.targetDB = read("DBOUT", 3);
  // The same value with its case kept: a new target file bears the name given.
  const auto named = line.GetCmdLineParameter(std::string("DBOUT"));
  values.targetAsTyped =
      named.empty() ? positional(line, 3).empty() ? std::string() : trim(line.GetCmdLineParameter(3)) : named;
  values.sql = read("SQL", 4);

  const auto pauseNamed = lower(line.GetCmdLineParameter(std::string("PAUSE")));
  if (!pauseNamed.empty())
    values.pause = pauseNamed != "no";
  else
    values.pause = positional(line, 5) != "nopause";
  return values;
}

}  // namespace kx
