/*
 * Splits a path into drive, folder, file name and extension, joins them back, resolves the result
 * to a local path and tests whether a regular file is there. SetFullPath does the splitting, and
 * each later call works from the four stored parts.
 */
#include "common/file_spec.h"

#include <cctype>
#include <filesystem>
#include <system_error>

#include "platform/win/paths.h"

namespace kx {

namespace {

bool isSeparator(char c) { return c == '\\' || c == '/'; }

}  // namespace

FileSpec::FileSpec(std::string_view fullPath) { SetFullPath(fullPath); }

void FileSpec::SetPath(std::string_view path) {
  m_path = path;
  // The separator added matches the path's style: a forward slash if the path holds one anywhere,
  // otherwise a backslash.
  if (!m_path.empty() && !isSeparator(m_path.back()))
    m_path += m_path.find('/') != std::string::npos ? '/' : '\\';
}

void FileSpec::SetFullPath(std::string_view fullPath) {
  m_drive.clear();
  // A drive is a letter followed by a colon. For example, "c:\\kx_soft\\app.ini" gives drive "c:",
  // path "\\kx_soft\\", name "app" and extension ".ini".
  if (fullPath.size() >= 2 && fullPath[1] == ':' && std::isalpha(static_cast<unsigned char>(fullPath[0]))) {
    m_drive = fullPath.substr(0, 2);
    fullPath.remove_prefix(2);
  }
  const auto slash = fullPath.find_last_of("\\/");
  m_path = slash == std::string_view::npos ? std::string() : std::string(fullPath.substr(0, slash + 1));
  std::string_view name = slash == std::string_view::npos ? fullPath : fullPath.substr(slash + 1);
  // Only the last dot counts, so "a.b.ini" gives name "a.b" and extension ".ini". Dots in folder
  // names cannot interfere, because name starts after the last separator.
  const auto dot = name.rfind('.');
  m_fileName = dot == std::string_view::npos ? name : name.substr(0, dot);
  m_extension = dot == std::string_view::npos ? std::string() : std::string(name.substr(dot));
}

std::string FileSpec::FullPath() const { return m_drive + m_path + m_fileName + m_extension; }

std::string FileSpec::LocalPath() const {
  const std::string full = FullPath();
  // A bare name is resolved against the current folder.
  if (m_drive.empty() && m_path.empty()) return win::resolvePath("./" + full);
  return win::resolvePath(full);
}

bool FileSpec::Find() const {
  // With neither a name nor an extension there is nothing to look for.
  if (m_fileName.empty() && m_extension.empty()) return false;
  std::error_code ec;
  // Errors from the file system read as not found instead of throwing.
  return std::filesystem::is_regular_file(LocalPath(), ec);
}

}  // namespace kx
