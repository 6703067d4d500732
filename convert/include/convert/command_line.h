#pragma once
// The program's command line: values separated by commas, the program path
// first; a value holding "=" is also a named value (key upper-cased).

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kx {

class CommandLine final {
 public:
  // A line as one text: the program path ends after ".exe", or at the first
  // blank when there is no ".exe".
  explicit CommandLine(std::string cmdLine);
  // Builds the line from the process arguments: the program path, a blank and
  // the arguments joined by blanks, as a shell would have passed them. The
  // program path is argv[0] as it is, whatever it holds.
  static CommandLine fromArguments(int argc, const char* const* argv);

  // A 1-based position: the value there, or "" outside 1..Count.
  std::string GetCmdLineParameter(int position) const;
  // A key (any case): the value of the first named value with that key, or "".
  std::string GetCmdLineParameter(const std::string& key) const;

  unsigned Count() const { return m_nCount; }
  const std::string& FullCmdLine() const { return m_cCmdLine; }
  const std::vector<std::string>& Params() const { return m_aParams; }
  // The values after the program path as given, before quotes were deleted.
  const std::vector<std::string>& Given() const { return m_aGiven; }

  // What the splitting did to the values an unattended run would read: a
  // value whose text it changed (quotes or brackets deleted, blanks around
  // "=" dropped) and a value left over after the ones the program reads (a
  // comma inside a path or a condition cuts it there). One sentence each;
  // empty when every value is read as it was given.
  std::vector<std::string> BatchChanges() const;

 private:
  CommandLine(std::string cmdLine, std::size_t programLength);
  void ParseCommandLine();

  std::string m_cCmdLine;
  std::optional<std::size_t> m_programLength;  // known when built from the process arguments
  std::vector<std::string> m_aParams;
  std::vector<std::string> m_aGiven;  // the values after the program path before the changes
  std::vector<std::pair<std::string, std::string>> m_aNamed;
  unsigned m_nCount = 0;
};

// The four values the program start reads from the command line.
struct StartValues {
  std::string sourceDB;       // DBIN, position 2
  std::string targetDB;       // DBOUT, position 3
  std::string targetAsTyped;  // DBOUT with the case it was given: the name of a new file
  std::string sql;            // SQL, position 4
  bool pause = true;          // false: batch mode (PAUSE=no, or "nopause" at position 5)
};

StartValues readStartValues(const CommandLine& line);

// The accepted forms of the command line, for --help and for a line that
// is not one of them.
std::string commandLineForm();
// Whether the line asks for that text (--help or -h, alone).
bool asksForHelp(const CommandLine& line);
// Why the line is not in the accepted form: an option the program does not
// know (a value beginning with "-"), or named values not separated by commas
// (the later ones would be read as part of the first). Empty when it is.
std::string notTheAcceptedForm(const CommandLine& line);

}  // namespace kx
