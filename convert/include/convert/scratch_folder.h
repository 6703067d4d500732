#pragma once
// The checks of the scratch folder before a run (sql::scratchFolder: where
// the rows worked out ahead of their copies and the database's own
// temporary files go).

#include <cstdint>
#include <string>

namespace kx {

// Why the scratch folder cannot be used (it names nothing, no folder, or
// one this user cannot write into), naming the variable that chose it and
// what to do; empty when it can.
std::string whyScratchFolderUnusable();

// Why the scratch folder has too little room for a run from a source of
// `sourceSize` bytes: names the folder, the room the run asks for there
// (sql::scratchRoomNeeded) and the room free; empty when there is room (or
// the room cannot be read: the run then finds out itself).
std::string whyScratchFolderTooSmall(std::uintmax_t sourceSize);

}  // namespace kx
