#pragma once
// What runs killed before their first table left beside a target: the files
// under the hidden names a run gives the target it replaces and the
// container it writes (".<target>.<six letters>"). The one holding what the
// target held stays for the user; the rest held none of the user's data and
// go. A file that cannot be read whole as a database (a copy of a database
// a run was writing into, which lost its journal) is never offered as what
// the target held; it stays as it is, and so do a database of another
// kind and a second name of a file elsewhere that bear such a name.

#include <filesystem>
#include <string>
#include <vector>

namespace kx {

struct LeftCopies {
  // Hold what the target held before a killed run: left where they are.
  std::vector<std::filesystem::path> kept;
  // Hold more than an empty container, but cannot be read whole as a
  // database: each path with the reason; left where they are.
  std::vector<std::pair<std::filesystem::path, std::string>> unreadable;
  // Read whole, but hold no database of a version a target may have, or
  // bear more names than this one (the copy a run keeps has one), so no
  // target it replaced: each path with what it is instead; left where they
  // are.
  std::vector<std::pair<std::filesystem::path, std::string>> strangers;
  // Held nothing of it (an empty or unfinished container, a second name of
  // the target itself): removed.
  std::vector<std::filesystem::path> removed;
  // To be removed, but the removal failed: each path with the reason.
  std::vector<std::pair<std::filesystem::path, std::string>> unremoved;
};

// Looks at the files of the hidden names beside `target` and removes those
// holding none of the user's data. Only regular files of this user of
// exactly such a name are looked at; everything else beside the target is
// left as it is. `containers` are the empty containers a run copies, whose
// unfinished copies are known by their bytes.
LeftCopies tidyLeftCopies(const std::filesystem::path& target,
                          const std::vector<std::filesystem::path>& containers);

}  // namespace kx
