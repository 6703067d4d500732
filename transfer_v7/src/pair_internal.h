#pragma once
// Small text helpers shared by the engine's source files.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "kx/text.h"
#include "platform/sql/odbc.h"
#include "transfer_v7/time_of_day.h"

namespace kx::v7 {

// The text as the inside of a Jet literal: each ' doubled.
std::string jetQuoted(const std::string& text);
using text::lower;
using text::upper;
// Without blanks, tabs and line ends at either end.
std::string trim(const std::string& s);
// The beginning of a statement counting a table's rows. Counted as count(1),
// row by row: the database engine counts a whole table (no condition) in one
// step of its own, in which it never gives the progress hook its turn, so
// that a window would take no event for as long as a large table takes.
inline constexpr const char* kCountRows = "select count(1) from ";
// The operator's login and the computer's name.
std::string loginName();
std::string computerName();
// The file name without folder and extension.
std::string fileNameToken(const std::string& path);
// Position of a keyword of an SQL text (first or last occurrence), found
// without regard to case, outside literals and at word boundaries; npos when
// absent.
std::size_t findKeyword(const std::string& text, std::string_view word, bool last);

}  // namespace kx::v7

namespace kx::sql {
class Connection;
struct ErrorInfo;
}  // namespace kx::sql

namespace kx::v7 {
// Executes one statement on the connection and commits it when it succeeded
// (and commit is asked). The error goes to *error when given.
bool execute(sql::Connection& conn, const std::string& statement, sql::ErrorInfo* error = nullptr,
             bool commit = true);
// The flag the history row of `stamp` holds as the connection reads it;
// nothing when it cannot be read.
std::optional<std::string> historyFlagInFile(sql::Connection& conn, const std::string& stamp);
// The delete and the insert of one table as one transaction: a table whose
// insert fails, or whose copy is broken off between the two, keeps its rows.
// Work still pending on the connection is committed first.
class TableTransaction {
 public:
  explicit TableTransaction(sql::Connection& conn);
  ~TableTransaction();
  TableTransaction(const TableTransaction&) = delete;
  TableTransaction& operator=(const TableTransaction&) = delete;
  // False when the commit failed (a full disk, a lock): the table's work is
  // then rolled back and the table counts as not copied.
  bool commit();
  void rollback();
  // Why the commit failed.
  const sql::ErrorInfo& error() const { return m_error; }

 private:
  sql::Connection& m_conn;
  sql::ErrorInfo m_error;
  bool m_autoCommit;
  bool m_open = true;
};

// The table's column names, lower case and comma separated. When they cannot
// be read: an error box, the connection closed and an empty list.
std::string columnList(const std::string& table, sql::Connection& conn);

// The column list of s_as_stn with the names seq_no and stn_name changed
// places, also inside longer names (ant_seq_no reads ant_stn_name); the list
// of any other table as it is.
std::string stationColumnsExchanged(const std::string& table, const std::string& list);

// The Resolution 49 tables (ntwk_syst, provider, manufact) are keyed by the
// system (rs49ntc_id) that the com_el rows of notices name; their rows belong
// to the notices that name their system.
namespace systems {
// The key column by which the table sequences give those tables.
inline constexpr const char* kKey = "rs49ntc_id";
// "rs49ntc_id in (...)": the systems that the notices of a list (a
// subquery or literal ids) name in a com_el ("com_el", or "com_el in
// '<file>'" for the source's).
std::string namedBy(const std::string& comEl, const std::string& notices);
// On the target: the systems that the listed notices name and no other
// notice of the target names (those stay with the other notices).
std::string onlyNamedBy(const std::string& notices);
}  // namespace systems
}  // namespace kx::v7
