#pragma once
// The scratch folder of the process: the one folder where a run keeps the
// rows it works out ahead and where the database engine, the driver's
// connections included, writes its own temporary files (sort files,
// statement journals, temporary tables).

#include <cstdint>
#include <string>

namespace kx::sql {

// SQLITE_TMPDIR when it is set and not empty, else TMPDIR when it is, else
// /tmp: the order in which the database engine looks, without the folders it
// would fall back to on its own (/var/tmp among them), which no check of the
// program looks at.
std::string scratchFolder();

// The variable that names the scratch folder ("SQLITE_TMPDIR" or "TMPDIR"),
// empty when neither is set.
std::string scratchFolderVariable();

// The folder and how it was chosen, for messages: "<folder> that TMPDIR
// names", "/tmp (neither SQLITE_TMPDIR nor TMPDIR is set)".
std::string scratchFolderDescribed();

// The variable a user sets to move the scratch folder: the one that names it,
// TMPDIR when none does.
std::string scratchFolderToPoint();

// The room a run asks for in the scratch folder before it starts: an eighth
// of the source database's size. A 6-to-7 run's temporary files took about
// 3.5 % of its source at their peak, the earlier steps' none.
std::uintmax_t scratchRoomNeeded(std::uintmax_t sourceSize);

// Sends the database engine's temporary files of every connection the
// process opens from now on into the scratch folder, whatever the engine
// would have chosen itself. Call once, before the first connection opens;
// false when the folder's name could not be handed over.
bool keepTemporaryFilesInScratchFolder();

}  // namespace kx::sql
