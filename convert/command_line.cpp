/*
 * Splits a command line at commas: value 1 is the program path, and later values are cleaned of
 * blanks beside commas and "=", quotes and brackets, with values holding "=" also listed under an
 * upper-cased key. The raw typed values are kept too, so BatchChanges can report where what is
 * read differs from what was typed. Both constructors parse at once, so every query sees a parsed
 * line. readStartValues reads each start value by name first, by position otherwise.
 */
#include "convert/command_line.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "kx/text.h"

namespace kx {

namespace {

using kx::text::lower;
using kx::text::trim;
using kx::text::upper;

// Replaces every occurrence of `from` in one pass from left to right.
std::string replaceAll(const std::string& text, const std::string& from, const std::string& to) {
  // One pass over the original text, so replaced text is never searched again: replaceAll("a, ,
  // b", ", ", ",") gives "a,,b".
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

// A positional value, trimmed; "x" (any case) or a value holding "=" counts
// as absent.
std::string positional(const CommandLine& line, int position) {
  const auto value = trim(line.GetCmdLineParameter(position));
  // "X" or "DBIN=a.mdb" at the position read gives an empty value, so a placeholder or a named
  // value never counts as a positional one.
  if (lower(value) == "x" || value.find('=') != std::string::npos) return {};
  return value;
}

}  // namespace

CommandLine::CommandLine(std::string cmdLine) : m_cCmdLine(std::move(cmdLine)) { ParseCommandLine(); }

CommandLine::CommandLine(std::string cmdLine, std::size_t programLength)
    : m_cCmdLine(std::move(cmdLine)), m_programLength(programLength) {
  ParseCommandLine();
}

CommandLine CommandLine::fromArguments(int argc, const char* const* argv) {
  // The program's length is kept so a path with blanks stays one value; without arguments the path
  // is "kestrin".
  std::string line = argc > 0 && argv[0] ? argv[0] : "kestrin";
  const std::size_t programLength = line.size();
  for (int i = 1; i < argc; ++i) {
    line += ' ';
    line += argv[i];
  }
  return CommandLine(line, programLength);
}

void CommandLine::ParseCommandLine() {
  m_aParams.clear();
  m_aNamed.clear();
  m_aGiven.clear();

  // Where the program path ends: known from the process arguments; in a line
  // given as one text after ".exe", or at the first blank without it.
  std::string program;
  std::string rest;
  if (m_programLength) {
    program = m_cCmdLine.substr(0, *m_programLength);
    rest = m_cCmdLine.substr(*m_programLength);
  } else {
    // "C:\My Tools\kx.EXE a, b" ends the path after ".EXE", keeping its blank; "kx a, b" ends it
    // at the first blank; a line with no blank is all path.
    std::size_t end = lower(m_cCmdLine).find(".exe");
    end = end != std::string::npos ? end + 4 : m_cCmdLine.find(' ');
    program = m_cCmdLine.substr(0, end);
    rest = end == std::string::npos ? std::string() : m_cCmdLine.substr(end);
  }

  const auto changed = [](std::string text) {
    text = replaceAll(text, ", ", ",");
    text = replaceAll(text, " ,", ",");
    text = replaceAll(text, "= ", "=");
    text = replaceAll(text, " =", "=");
    std::erase_if(text, [](char c) { return c == '[' || c == ']' || c == '"' || c == '\''; });
    return text;
  };
  // The values separated by commas; a trailing comma adds none.
  const auto split = [](std::string text) {
    std::vector<std::string> values;
    text = trim(text);
    // "a,,b," gives "a", "", "b": an empty middle value stays, a trailing comma adds nothing, and
    // blanks before a comma are not trimmed.
    while (!trim(text).empty()) {
      const auto comma = text.find(',');
      if (comma == std::string::npos) {
        values.push_back(text);
        break;
      }
      values.push_back(text.substr(0, comma));
      text = trim(text.substr(comma + 1));
    }
    return values;
  };

  // A path taken from the process arguments is kept exactly; one found in the line is cleaned like
  // the values.
  m_aParams.push_back(m_programLength ? program : trim(changed(program)));
  for (auto& value : split(changed(rest))) m_aParams.push_back(std::move(value));
  // Both lists split at the same commas, so m_aGiven[i - 1] is what was typed for m_aParams[i];
  // only trailing values emptied by the cleaning make m_aGiven longer.
  m_aGiven = split(rest);
  for (const auto& value : m_aParams) {
    const auto eq = value.find('=');
    if (eq != std::string::npos) m_aNamed.emplace_back(upper(value.substr(0, eq)), value.substr(eq + 1));
  }
  // The program path is never a named value.
  if (!m_aParams.empty() && m_aParams.front().find('=') != std::string::npos)
    m_aNamed.erase(m_aNamed.begin());
  m_nCount = static_cast<unsigned>(m_aParams.size());
}

std::vector<std::string> CommandLine::BatchChanges() const {
  // The values read by name, and by position 2 to 5 when not given by name.
  constexpr std::array<const char*, 4> kKeys = {"DBIN", "DBOUT", "SQL", "PAUSE"};
  const auto named = [this](const std::string& key) {
    return std::any_of(m_aNamed.begin(), m_aNamed.end(), [&key](const auto& n) { return n.first == key; });
  };
  const auto quoted = [](const std::string& text) { return "\"" + text + "\""; };

  std::vector<std::string> changes;
  std::vector<std::string> seen;
  bool afterNamed = false;
  for (std::size_t i = 1; i < m_aParams.size(); ++i) {
    const std::string& read = m_aParams[i];
    const std::string given = i - 1 < m_aGiven.size() ? trim(m_aGiven[i - 1]) : std::string();
    const auto readEq = read.find('=');
    const auto givenEq = given.find('=');
    // Typed DBIN = "a.mdb" is read as DBIN=a.mdb: the keys match ignoring case but the values
    // differ by the quotes, so a change is reported, worded for deleted quotes since the typed
    // value holds one.
    const bool same = readEq == std::string::npos
                          ? givenEq == std::string::npos && trim(read) == given
                          : givenEq != std::string::npos &&
                                upper(read.substr(0, readEq)) == upper(trim(given.substr(0, givenEq))) &&
                                trim(read.substr(readEq + 1)) == trim(given.substr(givenEq + 1));
    if (!same) {
      const bool deleted = given.find_first_of("[]\"'") != std::string::npos;
      changes.push_back("the value " + quoted(given) + " would be read as " + quoted(trim(read)) + " (" +
                        (deleted ? "quotes and brackets are deleted" : "blanks around \"=\" are dropped") +
                        ")");
    }
    if (readEq != std::string::npos) {
      afterNamed = true;
      const auto key = upper(read.substr(0, readEq));
      if (std::find(kKeys.begin(), kKeys.end(), key) == kKeys.end())
        changes.push_back("the value " + quoted(given) + " names " +
                          quoted(givenEq != std::string::npos ? trim(given.substr(0, givenEq)) : key) +
                          ", which the program does not read: the names it reads are DBIN, DBOUT, SQL and "
                          "PAUSE (a comma inside a condition or a path cuts a value there)");
      else if (std::find(seen.begin(), seen.end(), key) != seen.end())
        changes.push_back("the value " + quoted(given) + " gives " + key + " a second time");
      seen.push_back(key);
      continue;
    }
    const auto value = trim(read);
    // Index i is read as position i + 1, so positions 2 to 5 look up DBIN, DBOUT, SQL and PAUSE in
    // kKeys[position - 2].
    const std::size_t position = i + 1;
    if (value.empty() || (lower(value) == "x" && position <= 5)) continue;
    // In "a.mdb, DBOUT=b.mdb, c" the "c" follows a named value and is left over; so is any value
    // at position 6 or beyond, or one whose key was also given by name.
    if (afterNamed || position > 5 || named(kKeys[position - 2]))
      changes.push_back("the value " + quoted(given) +
                        " is left over after the values the program reads (a comma inside a condition or a "
                        "path cuts it there)");
  }
  // Typed values past the last one read were emptied by the cleaning and vanish, as the "" in a,
  // "".
  for (std::size_t i = m_aParams.size() - 1; i < m_aGiven.size(); ++i)
    if (!trim(m_aGiven[i]).empty())
      changes.push_back("the value " + quoted(trim(m_aGiven[i])) + " would be deleted");
  return changes;
}

std::string CommandLine::GetCmdLineParameter(int position) const {
  // Positions count from 1, with 1 the program path; zero, negative or past the end gives an empty
  // string.
  if (position < 1 || static_cast<unsigned>(position) > m_nCount) return {};
  return m_aParams[static_cast<std::size_t>(position - 1)];
}

std::string CommandLine::GetCmdLineParameter(const std::string& key) const {
  const auto wanted = upper(key);
  // Keys match ignoring case and the first of repeated keys wins; a named empty value reads like a
  // missing one.
  for (const auto& [name, value] : m_aNamed)
    if (upper(name) == wanted) return value;
  return {};
}

StartValues readStartValues(const CommandLine& line) {
  StartValues values;
  // Paths keep their case (the files are found as they are on disk); the
  // condition and the pause word are read lower-cased.
  const auto read = [&line](const char* key, int position) {
    const auto named = line.GetCmdLineParameter(std::string(key));
    // An empty named value falls back to the position, so DBIN= reads like no DBIN at all.
    return named.empty() ? positional(line, position) : named;
  };
  values.sourceDB = read("DBIN", 2);
  values.targetDB = read("DBOUT", 3);
  // The same value with its case kept: a new target file bears the name given.
  const auto named = line.GetCmdLineParameter(std::string("DBOUT"));
  values.targetAsTyped = named.empty() ? positional(line, 3) : named;
  values.sql = lower(read("SQL", 4));

  // PAUSE by name pauses unless it is "no"; otherwise position 5 pauses unless it reads "nopause",
  // so with neither the run pauses.
  const auto pauseNamed = lower(line.GetCmdLineParameter(std::string("PAUSE")));
  if (!pauseNamed.empty())
    values.pause = pauseNamed != "no";
  else
    values.pause = lower(positional(line, 5)) != "nopause";
  return values;
}

std::string commandLineForm() {
  return "usage: kestrin DBIN=<source.mdb>, DBOUT=<target.mdb>, [SQL=<select ...>,] PAUSE=no\n"
         "       kestrin <source.mdb>, <target.mdb>, <select ...> or x, nopause\n"
         "       kestrin [DBIN=<source.mdb>, DBOUT=<target.mdb>, SQL=<select ...>]   (opens the dialog)\n"
         "Values are separated by commas. Without PAUSE=no the dialog opens and waits (it needs a display).\n"
         "Exit status: 0 converted, 1 the transfer failed, 2 the run could not start.\n";
}

bool asksForHelp(const CommandLine& line) {
  const auto& given = line.Given();
  if (given.size() != 1) return false;
  const auto word = trim(given.front());
  // Only a line of exactly one value, "--help" or "-h", asks for help; "-h, x" does not.
  return word == "--help" || word == "-h";
}

std::string notTheAcceptedForm(const CommandLine& line) {
  constexpr std::array<const char*, 4> kKeys = {"DBIN=", "DBOUT=", "SQL=", "PAUSE="};
  for (const auto& value : line.Given()) {
    const auto word = trim(value);
    if (!word.empty() && word.front() == '-') return "\"" + word + "\" is no option of this program";
    // A key after a blank inside a value: the comma before it is missing.
    const auto text = upper(word);
    for (const char* key : kKeys)
      for (auto at = text.find(key, 1); at != std::string::npos; at = text.find(key, at + 1))
        if (text[at - 1] == ' ')
          return "the values are not separated by commas: \"" + word + "\" would be read as one value";
  }
  return {};
}

}  // namespace kx
