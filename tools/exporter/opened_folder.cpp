/*
 * Opens the workbook's folder once, following a link on its path; failing to open it, or to reach
 * it through its descriptor, sets an error.
 */
#include "opened_folder.h"

#include <fcntl.h>

#include <cstring>

namespace kx::exporter {

namespace fs = std::filesystem;

OpenedFolder::OpenedFolder(const fs::path& folder)
    : m_folder(HeldEntry::following(AT_FDCWD, folder.string(), O_DIRECTORY)) {
  if (!m_folder.held()) {
    m_error = "cannot open the folder " + folder.string() + ": " + std::strerror(m_folder.error()) +
              "; nothing is written";
    return;
  }
  // The identity is set only when the /proc path works, so every error comes with an empty
  // identity.
  if (!m_folder.reachableByPath())
    m_error = "cannot reach the folder " + folder.string() + " through its descriptor (" + path().string() +
              "): the system's /proc is needed";
  else
    m_identity = m_folder.identity();
}

}  // namespace kx::exporter
