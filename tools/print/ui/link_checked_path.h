#pragma once
// A path the user chose for an export, walked name by name through handles
// with its symbolic links followed only where they may lead nowhere the
// user did not choose: a link that lies in a folder a user other than this
// one may put a file in (every user, sticky or not; its owner, when that is
// another user; its group, when it holds such a user; its access list: see
// othersMayPutFilesInFolder) is followed only when it belongs to the user
// or to the superuser. A link in any other folder is followed. What the
// walk follows is the very link it judged, so that another user of such a
// folder, its owner included, cannot lead an export into a folder or file
// only the user may reach.

#include <filesystem>
#include <string>

namespace kx {

class LinkCheckedPath {
 public:
  // Walks `path` (from the current folder when it is relative). Every name
  // on it must be there but the last.
  explicit LinkCheckedPath(const std::filesystem::path& path);
  ~LinkCheckedPath();
  LinkCheckedPath(const LinkCheckedPath&) = delete;
  LinkCheckedPath& operator=(const LinkCheckedPath&) = delete;

  // Which link is not followed, whose it is and where it lies, as a clause
  // ("<link> is a symbolic link of the user nobody to /x, in <folder>, a
  // folder every user may write, ..."); empty when none was refused.
  const std::string& refusal() const { return m_refusal; }
  // The system's error that ended the walk (0 when it reached the last
  // name, or found it missing).
  int error() const { return m_error; }
  // The path the walk reached, every link on it resolved, the last name
  // included (which may be missing).
  const std::filesystem::path& resolved() const { return m_resolved; }
  // What the last name holds, opened without following a link (O_PATH):
  // the descriptor, which the caller then owns, or -1 when it is missing
  // or the walk ended before it.
  int take();

 private:
  int m_fd = -1;
  int m_error = 0;
  std::string m_refusal;
  std::filesystem::path m_resolved;
};

}  // namespace kx
