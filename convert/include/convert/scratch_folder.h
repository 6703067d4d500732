#pragma once
// The scratch folder of a run: where the rows worked out ahead of their
// copies and the database's own sort files go (TMPDIR, or /tmp without it).

#include <string>

namespace kx {

// The scratch folder as this process finds it: TMPDIR when it is set and
// not empty, else /tmp.
std::string scratchFolder();

// Why the scratch folder cannot be used (it names nothing, no folder, or
// one this user cannot write into), naming TMPDIR and what to do; empty
// when it can.
std::string whyScratchFolderUnusable();

}  // namespace kx
