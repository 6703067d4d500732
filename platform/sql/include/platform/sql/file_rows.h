#pragma once
// The rows of a table as a database file itself holds them: read without
// any journal, write-ahead log or shared memory beside the file, none of
// which is opened, read or played. For what a statement put in the file
// when the engine could not go on reading it through its connection, as a
// file it does not take for the database's journal lies beside it.

#include <optional>
#include <string>

namespace kx::sql {

// How many rows the table `table` (its name as it is, unquoted) holds in
// the database file `file` as the file holds it; nothing when the file or
// the table cannot be read.
std::optional<long long> rowsInFileItself(const std::string& file, const std::string& table);

}  // namespace kx::sql
