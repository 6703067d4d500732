#pragma once
// The database engine's own file layer: every connection of the process
// (the driver's share the process's SQLite library, and open with its
// default file layer) opens the files beside a database through it.
//
// A rollback journal, a write-ahead log or its shared memory beside a
// database is opened without following a link and judged by the descriptor
// opened before the engine reads a byte of it: it must be a plain file with
// one name, of the database's owner or of this user. In a folder another
// user may write (a folder of another owner's, or one its group or every
// user may write, sticky or not), only a file the layer made there itself
// and the process still holds is taken, as any other may be anyone's file
// moved to the name. Anything else is not opened: the statement fails,
// writing nothing, and the error it reports says what lies there and whose
// instead of the engine's "unable to open", and the way on; every other
// file beside the database that is no such file of theirs is named with it,
// so that removing what the words name leads to no second refusal. In a
// folder of the user's own that no one else may write, a journal of the
// user's own or of the database's owner, a crash's included, is played.

#include <string>
#include <vector>

namespace kx::sql {

// Makes the layer the default of the process's database engine; once, on
// the first call. True when it is in place.
bool guardFilesBesideDatabases();

// The words of an error the engine reported through a driver's connection
// (`engineWords`): what the layer refused on this thread, when it refused a
// file and the engine's words tell a file it could not open; else
// `engineWords`. A refusal is forgotten once it is told.
std::string engineErrorWords(const std::string& engineWords);

// The layer's refusals on this thread that the calls into the engine's own
// interface make while it lives: `words` gives the error of such a call in
// the refusal's words; none outlives it to stand for another error.
class RefusalsOfEngineCalls {
 public:
  RefusalsOfEngineCalls();
  ~RefusalsOfEngineCalls();
  RefusalsOfEngineCalls(const RefusalsOfEngineCalls&) = delete;
  RefusalsOfEngineCalls& operator=(const RefusalsOfEngineCalls&) = delete;

  // The refusal made since it was last asked, else `engineWords`.
  std::string words(const std::string& engineWords) const;
};

// Whether another program holds a database open, as the locks on the
// shared memory of its write-ahead log tell (every connection to a database
// in that mode holds one while it is open; a lock of this process's own is
// not seen): held by one (its process number, 0 when it lies outside this
// process's view of processes, and the name it runs under when that can be
// read), held by none (no shared memory, or no lock of another process on
// it), or not to be told (why, in words).
struct DatabaseHolder {
  enum class Kind { None, Program, Unknown };
  Kind kind = Kind::None;
  int process = 0;
  std::string program;
  std::string why;
};
DatabaseHolder holderOfDatabase(const std::string& database);

// The way on that ends a refusal of a file found beside a database, in
// sentences. Where another program holds the database open, or whether one
// does cannot be told, it begins by closing that program first. For a plain
// file with one name of the database's owner or of this user found in a
// folder another user may write (`mayBeItsOwn`), moving the database
// together with every file beside it the engine plays (its journal, or its
// write-ahead log, which holds the changes, and the log's shared memory:
// each that lies there, named by its path) into a folder only the user may
// write and running again there, or removing it only if it is not that
// database's own; for any other file, removing it only if it is not that
// database's own, and running again. The words name the file by the kind
// its name `name` gives it (journal, write-ahead log, or the log's shared
// memory, which holds no change and is removed once no program has the
// database open, whoever's it is) and what removing a journal or a log
// that still holds a change does.
std::string wayOnFromFileBeside(bool mayBeItsOwn, const std::string& name);

// The same way on for every file beside one database that is not that
// database's own (`names`, their paths, a journal or the log before the
// log's shared memory): the words of wayOnFromFileBeside(false, ...) for
// one; for more, removing all of them, each named, only if the journal or
// the log among them is not that database's own, and running again.
std::string wayOnFromFilesBeside(const std::vector<std::string>& names);

// Whether an error's text is the layer's refusal of a file beside a
// database: the database itself may be sound.
bool isRefusedEngineFile(const std::string& errorText);

}  // namespace kx::sql
