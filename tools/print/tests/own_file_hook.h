#pragma once
// A hook of the export tests at the moment a file or a folder is made: the
// test program's own open() and mkdir() call it right after the system made
// the file exclusively (O_CREAT | O_EXCL), linked a file made without a name
// in at its name (linkat()), or made the folder, with its path,
// before the maker goes on; and at the moment a file that is there is
// opened (Opening), right before the system opens it, and right after it
// opened it (Opened); right before a
// name is removed (Unlinking); right before a name in a folder held open is
// moved to another (Renaming, renameat2(), with the path of the name moved);
// and right before what is at a name is looked at without following a link
// (Looking, lstat(); LookingAt, fstatat() in a folder held open, with the
// path of the name). A test acts there as a second user of the
// folder, or another export, would in the same instant.

#include <functional>
#include <string>

namespace kx::test {

enum class Made { File, Folder, Opening, Opened, Unlinking, Renaming, Looking, LookingAt };

// Installs the hook for a scope; only one at a time.
class OwnFileHook {
 public:
  explicit OwnFileHook(std::function<void(const std::string& path, Made made)> hook);
  ~OwnFileHook();
  OwnFileHook(const OwnFileHook&) = delete;
  OwnFileHook& operator=(const OwnFileHook&) = delete;
};

// While it lives, every renameat2() of the program with a flag fails with
// EINVAL, as on a file system that takes no flag to a rename (network file
// systems answer so); one without a flag goes on.
class NoRenameFlag {
 public:
  NoRenameFlag();
  ~NoRenameFlag();
  NoRenameFlag(const NoRenameFlag&) = delete;
  NoRenameFlag& operator=(const NoRenameFlag&) = delete;
};

}  // namespace kx::test
