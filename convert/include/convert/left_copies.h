#pragma once
// What runs killed before their first table left beside a target: the files
// under the hidden names a run gives the target it replaces and the
// container it writes (".<target>.<six letters>"). The copy a run kept of
// the target, as the run listed it (kept_copies.h), stays for the user; the
// files that held none of the user's data go. A file that cannot be read
// whole as a database (a copy of a database a run was writing into, which
// lost its journal) is never offered as what the target held; it stays as
// it is, and so does every file no run listed, whatever it holds.

#include <filesystem>
#include <string>
#include <vector>

namespace kx {

struct LeftCopies {
  // Listed by a run as the copy it kept of the target, and holding more
  // than an empty container: left where they are.
  std::vector<std::filesystem::path> kept;
  // Listed so, but cannot be read whole as a database: each path with the
  // reason; left where they are.
  std::vector<std::pair<std::filesystem::path, std::string>> unreadable;
  // Listed by no run, and holding no database of a version a target may
  // have: each path with what it is instead; left where they are.
  std::vector<std::pair<std::filesystem::path, std::string>> strangers;
  // Listed by no run, and holding a database of a version a target may
  // have, or a second name of a file elsewhere: left where they are.
  std::vector<std::filesystem::path> unlisted;
  // Held nothing of it (an empty or unfinished container, a second name of
  // the target itself), and had no name elsewhere: removed.
  std::vector<std::filesystem::path> removed;
  // To be removed, but the removal failed: each path with the reason.
  std::vector<std::pair<std::filesystem::path, std::string>> unremoved;
};

// Looks at the files of the hidden names beside `target` and removes those
// holding none of the user's data. Only regular files of this user of
// exactly such a name are looked at; everything else beside the target is
// left as it is. A copy is known as one a run kept only by the list of the
// container at the target's name (or of one beside it). `containers` are the empty containers a run copies,
// whose unfinished copies are known by their bytes.
LeftCopies tidyLeftCopies(const std::filesystem::path& target,
                          const std::vector<std::filesystem::path>& containers);

}  // namespace kx
