#include "access/working_copy.h"

#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "access/mdb_file.h"

namespace kx::access {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kPrefix = "kx-access-";

// Removes the working-copy folders in `parent` whose process is gone.
void removeAbandoned(const fs::path& parent) {
  std::error_code ec;
  for (fs::directory_iterator it(parent, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.rfind(kPrefix, 0) != 0) continue;
    const auto dash = name.find('-', kPrefix.size());
    if (dash == std::string::npos) continue;
    const long pid = std::strtol(name.substr(kPrefix.size(), dash - kPrefix.size()).c_str(), nullptr, 10);
    if (pid <= 0 || pid == static_cast<long>(::getpid())) continue;
    if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
    std::error_code ignored;
    fs::remove_all(it->path(), ignored);
  }
}

fs::path makeFolder(const std::vector<fs::path>& folders) {
  for (const auto& parent : folders) {
    std::error_code ec;
    if (parent.empty() || !fs::is_directory(parent, ec)) continue;
    removeAbandoned(parent);
    std::string pattern = (parent / (std::string(kPrefix) + std::to_string(::getpid()) + "-XXXXXX")).string();
    if (::mkdtemp(pattern.data())) return pattern;
  }
  throw std::runtime_error("no folder for the working copy of the Access file could be made");
}

}  // namespace

std::vector<fs::path> WorkingCopy::foldersFor(const fs::path& target) {
  std::vector<fs::path> folders;
  if (!target.empty()) folders.push_back(fs::absolute(target).parent_path());
  std::error_code ec;
  const fs::path temp = fs::temp_directory_path(ec);
  if (!ec) folders.push_back(temp);
  return folders;
}

WorkingCopy::WorkingCopy(const fs::path& accessFile, const std::vector<fs::path>& folders) {
  MdbFile source(accessFile);
  m_folder = makeFolder(folders);
  m_file = m_folder / accessFile.filename();
  try {
    m_report = importTables(source, m_file, ImportLayout::Krv);
  } catch (...) {
    std::error_code ec;
    fs::remove_all(m_folder, ec);
    throw;
  }
}

WorkingCopy::~WorkingCopy() {
  std::error_code ec;
  fs::remove_all(m_folder, ec);
}

}  // namespace kx::access
