#pragma once
// What a table export checks of the entries at and beside the database it
// writes, in a folder other users may write too: what is in the way and
// whose it is, in words; journals another user left beside the database;
// and that the file the database engine opened is the file the user chose.

#include <filesystem>
#include <optional>
#include <string>

namespace kx {

namespace sql {
class Connection;
}

// Why the database may not be opened to be written: beside it lies a
// journal ("-journal", "-wal", "-shm") that the database engine would play
// into it or read with it, which is no file of the database's owner or of
// this user, or is no plain file. Every such file is told and named in the
// way on, the log before its shared memory. Empty when there is none.
std::string journalInTheWay(const std::filesystem::path& database);

// Has the connection open the database file for writing and shows that the
// file it opened is the file `fileIdentity` ("<device>:<inode>"), told by
// the descriptor the engine opened it with, not by its name. Empty when it
// is, and the statements that name the file with IN then write into it
// through that attachment; else why not, and the file is let go again.
std::string attachTheFileAsked(sql::Connection& connection, const std::filesystem::path& file,
                               const std::string& fileIdentity);

// How many rows the table `table` holds in the database the connection
// reaches by `inClause` (" in '<path>'", or empty for its own); nothing
// when no such table can be read there, and then the engine's words why
// go to `error`, when given.
std::optional<long long> rowsOfTable(sql::Connection& connection, const std::string& table,
                                     const std::string& inClause, std::string* error = nullptr);

// How many rows the table holds that an Append's statement wrote although
// it failed, once the table was in the file (the engine's error came as it
// finished with its journal): read through the connection as `quotedTable`
// reached by `inClause`, or, where the engine does not take a file beside
// the database `file` for its journal (another file was put at the
// journal's name) and so never plays it, as the database file itself holds
// the table `table`. Nothing when the table is not in the file.
std::optional<long long> rowsWrittenDespiteError(sql::Connection& connection, const std::string& quotedTable,
                                                 const std::string& table, const std::string& inClause,
                                                 const std::filesystem::path& file);

// What the box of an Append says when the statement that wrote the table
// failed but the table is in the database all the same (`rows` rows): the
// engine's error came once the transaction was in the file, as the engine
// finished with its journal `journal`, the file that failed.
std::string writtenDespiteError(const std::string& table, const std::string& file, long long rows,
                                const std::string& journal, const std::string& error);

}  // namespace kx
