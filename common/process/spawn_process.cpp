#include "common/spawn_process.h"

#include <thread>
#include <vector>

#include "kx/text.h"
#include "platform/win/paths.h"
#include "platform/win/process.h"

namespace kx {

namespace {

bool isBlank(const std::string& text) { return text.find_first_not_of(" \t") == std::string::npos; }

std::string trimmed(std::string_view s) { return kx::text::trim(s, kx::text::kSpacesAndTabs); }
// A program named as a Windows path goes through the drive map; a bare name
// stays bare so that it is looked up in PATH.
std::string programPath(const std::string& program) {
  if (program.find_first_of("\\/:") == std::string::npos) return program;
  return win::resolvePath(program);
}

}  // namespace

SpawnProcess::SpawnProcess(std::optional<std::string> program, std::optional<std::string> arguments,
                           std::optional<int> showCommand, std::optional<std::string> folder)
    : m_program(program.value_or(std::string())),
      m_arguments(arguments ? " " + *arguments : std::string()),
      m_showCommand(showCommand.value_or(1)),
      m_folder(folder.value_or(std::string())) {
  if (!isBlank(m_program + m_arguments)) initiate();
  std::this_thread::yield();
}

// The program goes on running; its end is collected in the background.
SpawnProcess::~SpawnProcess() = default;

bool SpawnProcess::initiate() {
  std::vector<std::string> argv;
  bool searchPath = false;
  if (m_program.empty()) {
    argv = win::splitCommandLine(trimmed(m_arguments));
    searchPath = true;
  } else {
    argv = win::splitCommandLine(m_arguments);
    argv.insert(argv.begin(), m_program);
  }
  if (!argv.empty()) argv[0] = programPath(argv[0]);
  const std::string folder = m_folder.empty() ? std::string() : win::resolvePath(m_folder);

  auto child = std::make_unique<win::ChildProcess>();
  const int error = child->start(argv, folder, searchPath);
  if (error != 0) {
    DWLASTERRCODE = static_cast<std::uint32_t>(error);
    return false;
  }
  m_child = std::move(child);
  m_processId = static_cast<std::uint32_t>(m_child->pid());
  return true;
}

void* SpawnProcess::getProcessHwnd() { return nullptr; }

void* SpawnProcess::hWnd() { return getProcessHwnd(); }

SpawnProcess& SpawnProcess::show(std::optional<int>) {
  // Without a known window nothing happens.
  return *this;
}

SpawnProcess& SpawnProcess::waitUntilFinished() {
  if (m_child) m_child->wait();
  return *this;
}

std::optional<int> SpawnProcess::exitCode() const { return m_child ? m_child->exitCode() : std::nullopt; }

bool SpawnProcess::isStillActive() { return m_child ? m_child->isRunning() : true; }

SpawnProcess& SpawnProcess::endProcess() {
  if (m_child && m_child->terminate()) std::this_thread::yield();
  return *this;
}

void SpawnProcess::killProcess() {
  if (m_child && m_child->kill()) std::this_thread::yield();
}

}  // namespace kx
