#pragma once
// The files this process holds open, each told by its own descriptor.

#include <map>
#include <string>

namespace kx {

// The descriptors of this process that hold a file, folder, pipe or socket
// open, by number, each with the identity its descriptor tells
// (`entryIdentity`, "<device>:<inode>"). A descriptor opened with O_PATH only
// reaches a file (a judgement under way) and holds none open: it is left
// out, as is the one that lists them. Empty when the system's /proc cannot
// be read.
std::map<int, std::string> openDescriptors();

}  // namespace kx
