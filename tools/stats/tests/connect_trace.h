#pragma once
// The driver manager's trace of the connects made while an object lives: the
// user name each connect passed and the length of its password (the trace
// masks the password itself).
//
// The driver manager decides whether it traces once, at the first ODBC
// environment of the process, and keeps that choice. A test program that
// includes this header therefore switches the trace on in its odbcinst.ini
// before any test runs; each ConnectTrace reads only what was added to the
// trace while it lived.

#include <fcntl.h>
#include <odbcinst.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <stdexcept>
#include <string>
#include <vector>

#include "kx/temp_env.h"

namespace kx::test {

// The program's trace file, switched on by the first call; empty when the
// file cannot be made or the installer refused the setting.
//
// The driver manager reads the name of its trace file into a buffer of a
// few dozen bytes and cuts a longer name, so a file in a scratch folder under
// a long TMPDIR would never be written. It is given the file as a descriptor
// this process holds open for its whole life instead: "/dev/fd/N" is short
// wherever the file is.
inline const std::filesystem::path& programTraceFile() {
  static const std::filesystem::path file = [] {
    const auto path = processOdbcSysDir() / "connect_trace.log";
    const int descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (descriptor < 0) return std::filesystem::path();
    const std::string name = "/dev/fd/" + std::to_string(descriptor);
    const bool on = SQLWritePrivateProfileString("ODBC", "TraceFile", name.c_str(), "odbcinst.ini") &&
                    SQLWritePrivateProfileString("ODBC", "Trace", "Yes", "odbcinst.ini");
    return on ? path : std::filesystem::path();
  }();
  return file;
}

// Before main: no test can have made an ODBC environment yet.
inline const bool kProgramTraceSwitchedOn = !programTraceFile().empty();

class ConnectTrace {
 public:
  struct Login {
    std::string user;
    std::size_t passwordLength = 0;
    bool operator==(const Login&) const = default;
  };

  ConnectTrace() {
    if (programTraceFile().empty()) throw std::runtime_error("the driver manager's trace is not switched on");
    m_start = text().size();
  }
  ConnectTrace(const ConnectTrace&) = delete;
  ConnectTrace& operator=(const ConnectTrace&) = delete;

  // Every connect since the object was made, in order.
  std::vector<Login> logins() const {
    static const std::regex entry(
        R"(User Name = \[([^\]]*)\]\[length = \d+[^\n]*\n\s*Authentication = \[[^\]]*\]\[length = (\d+))");
    std::vector<Login> out;
    const std::string all = text();
    const std::string added = all.size() > m_start ? all.substr(m_start) : std::string();
    for (std::sregex_iterator it(added.begin(), added.end(), entry), end; it != end; ++it)
      out.push_back({(*it)[1].str(), static_cast<std::size_t>(std::stoul((*it)[2].str()))});
    return out;
  }

 private:
  static std::string text() {
    const auto& file = programTraceFile();
    return std::filesystem::exists(file) ? TempEnv::readFile(file) : std::string();
  }

  std::size_t m_start = 0;
};

inline std::ostream& operator<<(std::ostream& out, const ConnectTrace::Login& login) {
  return out << login.user << " (password of " << login.passwordLength << ")";
}

}  // namespace kx::test
