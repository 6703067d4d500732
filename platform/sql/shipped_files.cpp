#include "shipped_files.h"

#include <filesystem>
#include <system_error>

#include "kx_sql_build_config.h"

namespace kx::sql {
namespace fs = std::filesystem;

namespace {

// The installed copy of a build-tree file: the file of the same name in the
// library folder beside the running program, when there is one.
std::string shippedOrBuilt(const char* buildPath) {
  const fs::path built(buildPath);
  if (built.empty()) return {};
  std::error_code ec;
  const fs::path program = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return built.string();
  const fs::path installed = program.parent_path() / kInstalledLibraryFolder / built.filename();
  if (fs::is_regular_file(installed, ec)) return installed.lexically_normal().string();
  return built.string();
}

}  // namespace

const std::string& setupLibraryPath() {
  static const std::string path = shippedOrBuilt(kSetupLibraryBuildPath);
  return path;
}

const std::string& jetExtensionPath() {
  static const std::string path = shippedOrBuilt(kJetExtensionBuildPath);
  return path;
}

}  // namespace kx::sql
