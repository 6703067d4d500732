#pragma once
// The scratch folder of a run: where the rows worked out ahead of their
// copies and the database's own sort files go (TMPDIR, or /tmp without it).

#include <cstdint>
#include <string>

namespace kx {

// The scratch folder as this process finds it: TMPDIR when it is set and
// not empty, else /tmp.
std::string scratchFolder();

// Why the scratch folder cannot be used (it names nothing, no folder, or
// one this user cannot write into), naming TMPDIR and what to do; empty
// when it can.
std::string whyScratchFolderUnusable();

// Why the scratch folder has too little room for a run that needs `needed`
// bytes there: the rows worked out ahead and the database's sort files take
// room of the order of the target database's size. Names TMPDIR, the room
// needed and the room free there; empty when there is room (or the room
// cannot be read: the run then finds out itself).
std::string whyScratchFolderTooSmall(std::uintmax_t needed);

}  // namespace kx
