#pragma once
// A target that a run has not finished converting into holds only part of
// what its source held: the next step refuses it as its source, so that it
// is never taken for a finished database.
//
// Every step's container carries the mark before it takes the target's
// name: the comment of its version table (krv_ooak) says that the
// conversion into it is unfinished. The steps into versions 6 and 7 replace
// it with the run's own comment as they write their history row (upd_hist),
// which says how the run ended: 'N' while it runs (and after it was killed),
// 'X' when it was broken off. The step into version 4 keeps no history: the
// mark stays while it runs, and after it failed. A comment an existing
// target had before is kept in the database beside the mark (krv_ooak_kept,
// only when there was one), so that the run that converts every table, this
// one or a later one, puts it back.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/sql/odbc.h"

namespace kx {

// The comment of krv_ooak in a target whose step has not finished.
inline constexpr const char* kUnfinishedComment = "Unfinished conversion: do not use this database";
// The one-row table that keeps the comment the mark replaced.
inline constexpr const char* kKeptCommentTable = "krv_ooak_kept";

// Runs one statement with its values on the target; false, with the
// database's message in error, when it fails.
bool runOnTarget(sql::Connection& target, const std::string& statement, const std::vector<sql::Value>& values,
                 std::string& error);

// Marks the database file as unfinished, through nothing but the file: the
// copy of a container before it takes the target's name. With keepComment
// (a step that writes no stamp of its own) the comment the container gives
// its version table is kept beside the mark, for the run that finishes the
// target to put back. Why it could not be marked, or nothing.
std::string markUnfinished(const std::filesystem::path& database, bool keepComment);

class UnfinishedMark {
 public:
  // Marks the target as unfinished, keeping its comment, in the transaction
  // under way, which the caller commits with the run's record; nothing, with
  // the database's message in error, when the mark cannot be written (the
  // transaction rolled back). A target already marked stays so, with the
  // comment kept by the run that marked it.
  static std::optional<UnfinishedMark> set(sql::Connection& target, std::string& error);
  // Gives the target its own comment back and drops the kept copy,
  // committed; false with the database's message.
  bool clear(sql::Connection& target, std::string& error) const;
  // The same in the transaction under way, for the caller to commit with
  // the end of the run; false with the database's message.
  bool unmark(sql::Connection& target, std::string& error) const;
  // Whether a run before this one had marked the target and not finished.
  bool markedBefore() const { return m_markedBefore; }

 private:
  UnfinishedMark(sql::Value comment, bool markedBefore)
      : m_comment(std::move(comment)), m_markedBefore(markedBefore) {}
  sql::Value m_comment;  // the target's own comment
  bool m_markedBefore;
};

// Why a source database is the target of a run that did not finish (the
// mark a container carries until its step has converted every table, or a
// last history row reading 'X' or 'N' that `program`, the name this
// conversion writes into the history's prog_mne, wrote), naming what says
// so; empty when nothing does. shownPath is the source as the message names
// it.
std::string whyUnfinished(sql::Connection& source, const std::string& shownPath, const std::string& program);

}  // namespace kx
