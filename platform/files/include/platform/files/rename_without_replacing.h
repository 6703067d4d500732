#pragma once
// Giving an entry of a folder a new name without replacing a file that lies
// at that name, also where the folder's file system takes no flag to a
// rename (network file systems refuse it).

#include <string>

namespace kx {

// Whether a rename failed for the flag that keeps it from replacing a file
// (RENAME_NOREPLACE), which the folder's file system does not take.
bool renameFlagRefused(int error);

// Renames the entry `from` in the folder `fromFolder` holds (AT_FDCWD: the
// current folder, or `from` is absolute) to `to` in `toFolder`, never over
// a file that lies there: with that flag where the file system takes it.
// Where it does not, the entry is given the new name as a second name (a
// hard link, which fails too when the name is taken) and the old name is
// then removed while it still names that entry; where the folder takes no
// hard link either, it is renamed once a last look finds the new name free.
// 0, or -1 with errno (EEXIST: something lies at `to`).
int renameWithoutReplacing(int fromFolder, const std::string& from, int toFolder, const std::string& to);

}  // namespace kx
