#pragma once
// The database engine's own file layer: every connection of the process
// (the driver's share the process's SQLite library, and open with its
// default file layer) opens the files beside a database through it.
//
// A rollback journal, a write-ahead log or its shared memory beside a
// database is opened without following a link and judged by the descriptor
// opened before the engine reads a byte of it: it must be a plain file with
// one name, of the database's owner or of this user; in a folder that lets
// every user rename what is in it (writable by all, no sticky bit), only a
// file the layer made there itself, as any other may be anyone's file moved
// to the name. Anything else is not
// opened: the statement fails, writing nothing, and the error it reports
// says what lies there and whose instead of the engine's "unable to open".
// A journal of the user's own, a crash's included, is played as ever.

#include <string>

namespace kx::sql {

// Makes the layer the default of the process's database engine; once, on
// the first call. True when it is in place.
bool guardFilesBesideDatabases();

// What the layer last refused on this thread, in words, and forgets it;
// empty when it refused nothing since it was last asked.
std::string takeRefusedEngineFile();

// Whether an error's text is the layer's refusal of a file beside a
// database: the database itself may be sound.
bool isRefusedEngineFile(const std::string& errorText);

}  // namespace kx::sql
