#pragma once
// The folder of the file a list export writes, opened once as the user's
// answer fixes the file (a link on the path the user gave is followed as it
// is opened, when it may be: LinkCheckedPath) and held while the export runs: every later reach of that
// folder goes through the handle, so that a folder or link another user of
// a folder on its path puts at a name on it meanwhile leads the export
// nowhere else.

#include <filesystem>
#include <memory>
#include <string>

#include "platform/files/held_entry.h"

namespace kx {

class ChosenFolder {
 public:
  // Opens the folder of `file` (its parent, as the path names it).
  explicit ChosenFolder(const std::filesystem::path& file);
  ChosenFolder(const ChosenFolder&) = delete;
  ChosenFolder& operator=(const ChosenFolder&) = delete;

  // Why the folder could not be opened; empty when it is held.
  const std::string& error() const { return m_error; }
  // The folder as the user's path names it.
  const std::filesystem::path& name() const { return m_name; }
  // Which folder is held ("<device>:<inode>").
  std::string identity() const { return m_folder.identity(); }
  // A name in the folder reached through the handle
  // ("/proc/self/fd/<descriptor>/<name>").
  std::filesystem::path reach(const std::string& name) const;
  // The text with the folder's name in place of the handle's path.
  std::string named(std::string text) const;
  // Why the user's path no longer reaches the folder held (another folder
  // or a link put at a name on it since the file was chosen), as a clause
  // ("the folder ... was renamed, ..."); empty when it does.
  std::string movedAway() const;
  // The same told of the file chosen in it, which is therefore not
  // written; empty when the path reaches the folder held.
  std::string refusal(const std::filesystem::path& file) const;

 private:
  std::filesystem::path m_name;
  HeldEntry m_folder;
  std::string m_error;
};

}  // namespace kx
