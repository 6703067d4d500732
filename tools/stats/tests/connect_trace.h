#pragma once
// The driver manager's trace of the connects made while an object lives: the
// user name each connect passed and the length of its password (the trace
// masks the password itself). The trace is switched on in the scratch
// environment's odbcinst.ini and off again afterwards.

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "kx/temp_env.h"

namespace kx::test {

class ConnectTrace {
 public:
  struct Login {
    std::string user;
    std::size_t passwordLength = 0;
    bool operator==(const Login&) const = default;
  };

  explicit ConnectTrace(const TempEnv& env)
      : m_ini(env.odbcDir() / "odbcinst.ini"), m_trace(env.root() / "connect_trace.log") {
    m_saved = TempEnv::readFile(m_ini);
    std::filesystem::remove(m_trace);
    std::ofstream(m_ini) << "[ODBC]\nTrace=Yes\nTraceFile=" << m_trace.string() << "\n\n" << m_saved;
  }
  ~ConnectTrace() {
    std::ofstream(m_ini) << m_saved;
    std::filesystem::remove(m_trace);
  }
  ConnectTrace(const ConnectTrace&) = delete;
  ConnectTrace& operator=(const ConnectTrace&) = delete;

  // Every connect so far, in order.
  std::vector<Login> logins() const {
    static const std::regex entry(
        R"(User Name = \[([^\]]*)\]\[length = \d+[^\n]*\n\s*Authentication = \[[^\]]*\]\[length = (\d+))");
    std::vector<Login> out;
    const std::string text = std::filesystem::exists(m_trace) ? TempEnv::readFile(m_trace) : std::string();
    for (std::sregex_iterator it(text.begin(), text.end(), entry), end; it != end; ++it)
      out.push_back({(*it)[1].str(), static_cast<std::size_t>(std::stoul((*it)[2].str()))});
    return out;
  }

 private:
  std::filesystem::path m_ini, m_trace;
  std::string m_saved;
};

inline std::ostream& operator<<(std::ostream& out, const ConnectTrace::Login& login) {
  return out << login.user << " (password of " << login.passwordLength << ")";
}

}  // namespace kx::test
