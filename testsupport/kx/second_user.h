#pragma once
// Whether a second user (nobody, say) can start a program of the build with
// every library it loads: a build may lie where only its own user may pass
// (a clone in a home folder of mode 0700), and a test that runs the build as
// that user then skips, saying so, instead of failing. The program is not
// run: the dynamic loader, asked to trace, only finds its libraries as that
// user and lists them (header only; needs the superuser to become the user).

#include <grp.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>

namespace kx::test {

// Why the user `uid` (in its own group `gid` alone) cannot start `program`
// and load its libraries, in words; empty when it can.
inline std::string whyUserCannotRun(uid_t uid, gid_t gid, const std::filesystem::path& program) {
  const passwd* account = ::getpwuid(uid);
  const std::string user =
      "the user " + (account ? std::string(account->pw_name) : std::to_string(static_cast<unsigned>(uid)));
  int out[2];
  if (::pipe(out) != 0) return "no pipe to hear the loader through: " + std::string(std::strerror(errno));
  const pid_t child = ::fork();
  if (child < 0) {
    ::close(out[0]);
    ::close(out[1]);
    return "no process to become " + user + " in: " + std::string(std::strerror(errno));
  }
  if (child == 0) {
    ::close(out[0]);
    ::dup2(out[1], 1);
    ::dup2(out[1], 2);
    if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0) {
      const std::string why = "cannot become " + user + ": " + std::strerror(errno) + "\n";
      (void)!::write(1, why.data(), why.size());
      ::_exit(126);
    }
    ::setenv("LD_TRACE_LOADED_OBJECTS", "1", 1);
    ::execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
    const std::string why = std::string(std::strerror(errno)) + "\n";
    (void)!::write(1, why.data(), why.size());
    ::_exit(127);
  }
  ::close(out[1]);
  std::string said;
  char buffer[4096];
  for (ssize_t got; (got = ::read(out[0], buffer, sizeof buffer)) != 0;) {
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) break;
    said.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(out[0]);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  if (code == 126) return said.substr(0, said.find('\n'));
  if (code == 127) return user + " cannot start " + program.string() + ": " + said.substr(0, said.find('\n'));
  // "\t<name> => not found" for each library the loader could not find as that user.
  std::string missing;
  std::istringstream lines(said);
  for (std::string line; std::getline(lines, line);) {
    const auto arrow = line.find(" => not found");
    if (arrow == std::string::npos) continue;
    const auto name = line.find_first_not_of(" \t");
    missing += (missing.empty() ? "" : ", ") + line.substr(name, arrow - name);
  }
  if (!missing.empty())
    return user + " cannot load " + missing + ", which " + program.string() + " needs, from where it lies";
  if (code != 0)
    return user + " cannot start " + program.string() + ": the loader ended with status " +
           std::to_string(code);
  return {};
}

}  // namespace kx::test
