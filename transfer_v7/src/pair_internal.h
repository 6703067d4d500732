#pragma once
// Small text helpers shared by the engine's source files.

#include <cstddef>
#include <string>
#include <string_view>

#include "kx/text.h"
#include "platform/sql/odbc.h"

namespace kx::v7 {

// The text as the inside of a Jet literal: each ' doubled.
std::string jetQuoted(const std::string& text);
using text::lower;
using text::upper;
// Without blanks, tabs and line ends at either end.
std::string trim(const std::string& s);
// hh:mm:ss of now.
std::string timeOfDay();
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
}  // namespace kx::v7
