#pragma once
// A locale that writes numbers with a decimal comma (de_DE.UTF-8), as most
// users of the world run: the toolkit sets the process's numeric locale from
// the environment. Where the system lacks that locale it is made once with
// localedef, from the system's locale sources, into a folder of the build
// tree that LOCPATH then names.
//
// CommaDecimalLocale switches the test's own process to it for its life (the
// numeric locale, as the toolkit does) and says whether that took effect: a
// test that stayed in the C locale would prove nothing, so it checks
// active() and fails with problem() rather than pass. environment() gives
// the variables a program the test starts needs to run in that locale.
#include <langinfo.h>
#include <locale.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "kx/run_program.h"

namespace kx::test {

inline constexpr const char* kCommaLocale = "de_DE.UTF-8";

namespace commalocale {

// Whether the locale of that name, looked up as LOCPATH now says, writes a
// decimal comma.
inline bool writesComma(const char* name) {
  const locale_t l = newlocale(LC_NUMERIC_MASK, name, static_cast<locale_t>(nullptr));
  if (!l) return false;
  const bool comma = std::string(nl_langinfo_l(RADIXCHAR, l)) == ",";
  freelocale(l);
  return comma;
}

inline std::optional<std::string> env(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::optional<std::string>(v) : std::nullopt;
}

inline void restore(const char* name, const std::optional<std::string>& value) {
  if (value)
    setenv(name, value->c_str(), 1);
  else
    unsetenv(name);
}

}  // namespace commalocale

// The folder LOCPATH must name for kCommaLocale: empty where the system has
// the locale itself; otherwise made (once for every test program of the
// build) below the build tree. `problem` says why where neither works.
inline std::string commaLocaleFolder(std::string& problem) {
  namespace fs = std::filesystem;
  const auto before = commalocale::env("LOCPATH");
  unsetenv("LOCPATH");
  const bool system = commalocale::writesComma(kCommaLocale);
  commalocale::restore("LOCPATH", before);
  if (system) return {};
  const fs::path folder = fs::path(KX_BINARY_DIR) / "test-locales";
  std::error_code ec;
  if (!fs::exists(folder / kCommaLocale / "LC_NUMERIC", ec)) {
    // Made beside the folder under a name of this process, then moved in
    // whole: test programs running at once never see half a locale.
    const fs::path making = folder / (".making-" + std::to_string(getpid()));
    fs::remove_all(making, ec);
    fs::create_directories(making, ec);
    // What localedef says on either stream is kept for the problem.
    const fs::path saying = making / "localedef.txt";
    const ProgramRun made =
        runProgram({"localedef", "-i", "de_DE", "-f", "UTF-8", (making / kCommaLocale).string()},
                   {.keepOutput = true, .errors = saying});
    std::string said = made.status == -1 ? "localedef cannot be started" : made.output;
    if (std::ifstream errors(saying); errors) said.append(std::istreambuf_iterator<char>(errors), {});
    if (!fs::exists(making / kCommaLocale / "LC_NUMERIC", ec)) {
      fs::remove_all(making, ec);
      problem = "cannot make the locale " + std::string(kCommaLocale) +
                " (the system lacks it; localedef and the Debian package locales make it): " + said;
      return {};
    }
    fs::rename(making / kCommaLocale, folder / kCommaLocale, ec);  // another program may have won
    fs::remove_all(making, ec);
  }
  setenv("LOCPATH", folder.c_str(), 1);
  const bool made = commalocale::writesComma(kCommaLocale);
  commalocale::restore("LOCPATH", before);
  if (!made)
    problem = "the locale " + std::string(kCommaLocale) + " made in " + folder.string() + " does not load";
  return made ? folder.string() : std::string();
}

class CommaDecimalLocale {
 public:
  CommaDecimalLocale() : m_locpath(commalocale::env("LOCPATH")) {
    const char* numeric = std::setlocale(LC_NUMERIC, nullptr);
    m_numeric = numeric ? numeric : "C";
    m_folder = commaLocaleFolder(m_problem);
    if (!m_problem.empty()) return;
    if (!m_folder.empty()) setenv("LOCPATH", m_folder.c_str(), 1);
    if (!std::setlocale(LC_NUMERIC, kCommaLocale)) {
      m_problem = "setlocale refuses " + std::string(kCommaLocale);
      return;
    }
    // Checked as the code under test meets it: printf writes a comma.
    char written[16];
    std::snprintf(written, sizeof written, "%g", 3.5);
    if (std::string(written) != "3,5")
      m_problem = "3.5 is written " + std::string(written) + " in the locale";
  }
  ~CommaDecimalLocale() {
    std::setlocale(LC_NUMERIC, m_numeric.c_str());
    commalocale::restore("LOCPATH", m_locpath);
  }
  CommaDecimalLocale(const CommaDecimalLocale&) = delete;
  CommaDecimalLocale& operator=(const CommaDecimalLocale&) = delete;

  bool active() const { return m_problem.empty(); }
  const std::string& problem() const { return m_problem; }
  // LC_ALL, and LOCPATH where the locale was made, for a program started
  // meanwhile.
  std::vector<std::pair<std::string, std::string>> environment() const {
    std::vector<std::pair<std::string, std::string>> vars{{"LC_ALL", kCommaLocale}};
    if (!m_folder.empty()) vars.emplace_back("LOCPATH", m_folder);
    return vars;
  }

 private:
  std::optional<std::string> m_locpath;
  std::string m_numeric;
  std::string m_folder;
  std::string m_problem;
};

}  // namespace kx::test
