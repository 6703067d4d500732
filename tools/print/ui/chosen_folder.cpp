#include "chosen_folder.h"

#include <cerrno>
#include <cstring>

#include "file_replace.h"
#include "link_checked_path.h"

namespace kx {

namespace fs = std::filesystem;

ChosenFolder::ChosenFolder(const fs::path& file)
    : m_name(file.has_parent_path() ? file.parent_path() : fs::path(".")) {
  // Reached only through links that may be followed: another user's link
  // in a folder every user may write leads the export nowhere.
  LinkCheckedPath walked(m_name);
  if (!walked.refusal().empty()) {
    m_error = walked.refusal() + "; the file " + file.string() + " is not written";
    return;
  }
  const int fd = walked.take();
  const int error = walked.error() != 0 ? walked.error() : fd < 0 ? ENOENT : 0;
  m_folder = HeldEntry::adopt(fd, error);
  if (error != 0 || !m_folder.isFolder()) {
    m_folder = HeldEntry();
    m_error =
        "cannot open the folder " + m_name.string() + ": " + std::strerror(error != 0 ? error : ENOTDIR);
    return;
  }
  // The handle is reached by its path: the system's /proc must show it.
  if (!m_folder.reachableByPath())
    m_error = "cannot reach the folder " + m_name.string() + " through its descriptor (" + m_folder.path() +
              "): the system's /proc is needed";
}

fs::path ChosenFolder::reach(const std::string& name) const { return fs::path(m_folder.path()) / name; }

std::string ChosenFolder::named(std::string text) const {
  return exporter::namedThrough(std::move(text), m_folder.path(), m_name);
}

std::string ChosenFolder::movedAway() const {
  if (m_folder.isAt(m_name, /*follow=*/true)) return {};
  return "the folder " + m_name.string() +
         " was renamed, or replaced by another folder or a link, after the file was chosen in it";
}

std::string ChosenFolder::refusal(const fs::path& file) const {
  const std::string moved = movedAway();
  if (moved.empty()) return {};
  return "The file " + file.string() + " is not written: " + moved + ", so nothing is written.";
}

}  // namespace kx
