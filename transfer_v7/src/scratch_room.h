#pragma once
// Which disk a run ran out of: the target's, or the scratch folder's, where
// the rows worked out ahead and the database's own temporary files go.

#include <filesystem>
#include <optional>
#include <string>

namespace kx {

// When a "database or disk is full" of the target's connection came from
// the scratch folder (sql::scratchFolder) rather than the target's disk: the
// folder lies on another disk, and the target's disk still has more room
// than the target holds. The words naming the folder, the variable that
// chose it, the size of its disk and what to do; nothing otherwise.
std::optional<std::string> scratchFolderRanOut(const std::filesystem::path& target,
                                               const std::string& failure);

}  // namespace kx
