/*
 * Maps Windows paths onto local folders and looks up local paths without regard to case. localForm
 * turns backslashes into slashes and replaces a drive prefix with the root from driveRoot.
 * findCaseInsensitive then walks the result one component at a time, keeping each name as written
 * where it exists and taking another case only when exactly one folder entry has it. Roots come
 * from the environment on every call, with folders under the data folder as the fallback.
 * resolvePath and resolveCaseInsensitive return just the path; findPath and findCaseInsensitive
 * also report the ambiguous component and its candidates.
 */
#include "platform/win/paths.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <vector>

#include "kx/text.h"

namespace kx::win {

namespace fs = std::filesystem;

namespace {

std::string envOrEmpty(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::string(value) : std::string();
}

// HOME wins when set and non-empty; the account database is asked only otherwise, and "/" is the
// last resort when neither gives a folder.
std::string homeDirectory() {
  std::string home = envOrEmpty("HOME");
  if (!home.empty()) return home;
  if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_dir) return entry->pw_dir;
  return "/";
}

std::string dataFolder() {
  std::string data = envOrEmpty("XDG_DATA_HOME");
  if (data.empty()) data = homeDirectory() + "/.local/share";
  return data + "/kestrin";
}

// A lone "/" is kept so that a root configured as "/" does not become empty; "a//" becomes "a".
std::string withoutTrailingSlash(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

using kx::text::equalsNoCase;

// symlink_status, so a dangling link still counts as existing; on an error the status is unknown,
// which exists reports as false, so an unreadable path counts as absent.
bool pathExists(const fs::path& path) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(path, ec));
}

// The entries of a folder whose names match without regard to case, sorted.
std::vector<std::string> matchesInFolder(const fs::path& folder, const std::string& name) {
  std::vector<std::string> found;
  std::error_code ec;
  // An empty folder (the start of a relative path) is listed as the current folder; a folder that
  // cannot be listed gives no matches.
  fs::directory_iterator it(folder.empty() ? fs::path(".") : folder, ec);
  if (ec) return found;
  for (const auto& entry : it) {
    std::string candidate = entry.path().filename().string();
    if (equalsNoCase(candidate, name)) found.push_back(std::move(candidate));
  }
  // Sorted so that the candidates come in a fixed order whatever order the folder lists them in.
  std::sort(found.begin(), found.end());
  return found;
}

// Empty components from leading, doubled or trailing slashes are dropped: "/a//b/" gives {"a",
// "b"}; findCaseInsensitive restores the leading and trailing slash itself.
std::vector<std::string> splitComponents(std::string_view path) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start <= path.size()) {
    const std::size_t slash = path.find('/', start);
    const std::size_t end = slash == std::string_view::npos ? path.size() : slash;
    if (end > start) parts.emplace_back(path.substr(start, end - start));
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  return parts;
}

}  // namespace

std::string windowsDirectory() {
  const std::string configured = envOrEmpty("KX_WINDIR");
  return withoutTrailingSlash(configured.empty() ? dataFolder() + "/windows" : configured);
}

std::string driveRoot(char letter) {
  const char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
  const std::string configured = envOrEmpty((std::string("KX_DRIVE_") + upper).c_str());
  if (!configured.empty()) return withoutTrailingSlash(configured);
  // The variable takes the upper-case letter and the default folder the lower-case one:
  // driveRoot('c') reads KX_DRIVE_C, else gives "<data>/kestrin/c".
  return dataFolder() + "/" + static_cast<char>(std::tolower(static_cast<unsigned char>(letter)));
}

FoundPath findCaseInsensitive(std::string_view localPath) {
  FoundPath found{std::string(localPath), {}, {}};
  const std::string& path = found.path;
  // A path that exists as written, even as a dangling link, comes back unchanged with its slashes
  // as given.
  if (path.empty() || pathExists(path)) return found;
  const bool absolute = path.front() == '/';
  fs::path result = absolute ? fs::path("/") : fs::path();
  const auto parts = splitComponents(path);
  bool matching = true;
  for (const auto& part : parts) {
    // The name as written wins wherever it exists; another case only when
    // exactly one entry of the folder has it.
    if (matching && part != "." && part != ".." && !pathExists(result / part)) {
      auto matches = matchesInFolder(result, part);
      if (matches.size() == 1) {
        result /= matches.front();
        continue;
      }
      if (matches.size() > 1) {
        found.ambiguous = (result / part).string();
        found.candidates = std::move(matches);
      }
      // After a component that matches nothing or several entries, the folder for the next one
      // does not exist in any known spelling, so every later component is appended as written.
      matching = false;
    }
    result /= part;
  }
  std::string text = result.string();
  // The input's trailing slash is kept: "a/B/" found as "a/b" gives "a/b/".
  if (path.back() == '/' && (text.empty() || text.back() != '/')) text += '/';
  found.path = std::move(text);
  return found;
}

std::string resolveCaseInsensitive(std::string_view localPath) { return findCaseInsensitive(localPath).path; }

namespace {

std::string localForm(std::string_view windowsPath) {
  std::string path(windowsPath);
  for (char& c : path)
    if (c == '\\') c = '/';
  // Only a letter followed by a colon is a drive. "c:\x", "c:x" and "c:\\x" all give "<root of
  // C:>/x" because leading slashes of the rest are dropped; "c:" and "c:\" give the root alone.
  if (path.size() >= 2 && path[1] == ':' && std::isalpha(static_cast<unsigned char>(path[0]))) {
    std::string rest = path.substr(2);
    while (!rest.empty() && rest.front() == '/') rest.erase(0, 1);
    path = rest.empty() ? driveRoot(path[0]) : driveRoot(path[0]) + "/" + rest;
  }
  return path;
}

}  // namespace

FoundPath findPath(std::string_view windowsPath) { return findCaseInsensitive(localForm(windowsPath)); }

std::string resolvePath(std::string_view windowsPath) { return findPath(windowsPath).path; }

bool sameFile(std::string_view first, std::string_view second) {
  std::error_code ec;
  // equivalent reports an error when either path does not exist; the error is turned into false.
  const bool same = std::filesystem::equivalent(std::string(first), std::string(second), ec);
  return !ec && same;
}

}  // namespace kx::win
