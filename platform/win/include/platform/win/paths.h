#pragma once
// Windows paths on this system: the Windows directory and each drive letter
// map to folders, backslashes become slashes, and a path that does not exist
// as written is looked up component by component without regard to case.
//
// The folders come from the environment, read on every call:
//   KX_WINDIR          the Windows directory
//   KX_DRIVE_C, ...    the root of drive C:, D:, ...
// Without them: <data>/kestrin/windows and <data>/kestrin/c, ... where <data>
// is $XDG_DATA_HOME, else ~/.local/share (home from the account database when
// HOME is unset).

#include <string>
#include <string_view>
#include <vector>

namespace kx::win {

// The folder that stands for the Windows directory (no trailing slash).
std::string windowsDirectory();

// The folder that stands for the root of a drive letter (either case).
std::string driveRoot(char letter);

// The local path for a Windows path: "c:\kx_soft\refdata" becomes
// "<root of C:>/kx_soft/refdata", and "c:net.mdb" is taken from the root of
// C: as well. A path without a drive letter is used as given (relative paths
// stay relative). When the path does not exist as written, each component is
// matched without regard to case against what exists; components from the
// first one that matches nothing on are kept as written.
std::string resolvePath(std::string_view windowsPath);

// A path looked up on disk without regard to case.
struct FoundPath {
  // The local path: each component as written where that exists, else the
  // one entry of its folder with that name in another case; from the first
  // component that matches nothing, or several, the rest as written.
  std::string path;
  // Set when a component matches several entries in other cases (and none
  // as written): that component as written, and the entries it matches.
  std::string ambiguous;
  std::vector<std::string> candidates;
};

// resolvePath with what stopped the lookup: a name that several entries of
// one folder bear in other cases is no choice to make for the user.
FoundPath findPath(std::string_view windowsPath);
FoundPath findCaseInsensitive(std::string_view localPath);

// Looks up an existing local path component by component without regard to
// case (slashes only, no drive letters). Returns the path as written when it
// exists or nothing matches.
std::string resolveCaseInsensitive(std::string_view localPath);

// Whether two local paths name one file on disk (the same device and inode),
// however they spell it: a link, "..", "./", another case that resolves to it
// or a hard link. False when either does not exist.
bool sameFile(std::string_view first, std::string_view second);

}  // namespace kx::win
