#include "chosen_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "file_replace.h"
#include "link_checked_path.h"
#include "tools/exporter_files.h"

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
  m_fd = walked.take();
  struct stat held {};
  const int error = walked.error() != 0 ? walked.error() : m_fd < 0 ? ENOENT : 0;
  if (error != 0 || ::fstat(m_fd, &held) != 0 || !S_ISDIR(held.st_mode)) {
    m_error =
        "cannot open the folder " + m_name.string() + ": " + std::strerror(error != 0 ? error : ENOTDIR);
    return;
  }
  m_identity = folderIdentity(held);
  // The handle is reached by its path: the system's /proc must show it.
  struct stat reached {};
  if (::stat(handlePath().c_str(), &reached) != 0 || folderIdentity(reached) != m_identity)
    m_error = "cannot reach the folder " + m_name.string() + " through its descriptor (" +
              handlePath().string() + "): the system's /proc is needed";
}

ChosenFolder::~ChosenFolder() {
  if (m_fd >= 0) ::close(m_fd);
}

fs::path ChosenFolder::handlePath() const { return "/proc/self/fd/" + std::to_string(m_fd); }

fs::path ChosenFolder::reach(const std::string& name) const { return handlePath() / name; }

std::string ChosenFolder::named(std::string text) const {
  return exporter::namedThrough(std::move(text), handlePath(), m_name);
}

std::string ChosenFolder::movedAway() const {
  struct stat now {};
  if (::stat(m_name.c_str(), &now) == 0 && folderIdentity(now) == m_identity) return {};
  return "the folder " + m_name.string() +
         " was renamed, or replaced by another folder or a link, after the file was chosen in it";
}

std::string ChosenFolder::refusal(const fs::path& file) const {
  const std::string moved = movedAway();
  if (moved.empty()) return {};
  return "The file " + file.string() + " is not written: " + moved + ", so nothing is written.";
}

}  // namespace kx
