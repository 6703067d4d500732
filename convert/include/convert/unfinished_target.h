#pragma once
// A target that a run has not finished converting into holds only part of
// what its source held: the next step refuses it as its source, so that it
// is never taken for a finished database.
//
// The steps into versions 6 and 7 say how a run ended in the target's
// history (upd_hist): 'N' while it runs (and after it was killed), 'X' when
// it was broken off. The step into version 4 keeps no history: while it
// runs, and after it failed, the comment of the target's version table
// (krv_ooak) says that the conversion into it is unfinished. The comment it
// had before is kept in the database beside the mark (krv_ooak_kept, only
// when there was one), so that the run that converts every table, this one
// or a later one, puts it back.

#include <optional>
#include <string>

#include "platform/sql/odbc.h"

namespace kx {

// The comment of krv_ooak in a target the version-4 step has not finished.
inline constexpr const char* kUnfinishedComment = "Unfinished conversion: do not use this database";
// The one-row table that keeps the comment the mark replaced.
inline constexpr const char* kKeptCommentTable = "krv_ooak_kept";

class UnfinishedMark {
 public:
  // Marks the target as unfinished, keeping its comment; nothing, with the
  // database's message in error, when the mark cannot be written. A target
  // already marked stays so, with the comment kept by the run that marked it.
  static std::optional<UnfinishedMark> set(sql::Connection& target, std::string& error);
  // Gives the target its own comment back and drops the kept copy; false
  // with the database's message.
  bool clear(sql::Connection& target, std::string& error) const;
  // Whether a run before this one had marked the target and not finished.
  bool markedBefore() const { return m_markedBefore; }

 private:
  UnfinishedMark(sql::Value comment, bool markedBefore)
      : m_comment(std::move(comment)), m_markedBefore(markedBefore) {}
  sql::Value m_comment;  // the target's own comment
  bool m_markedBefore;
};

// Why a source database is the target of a run that did not finish (the
// mark of the version-4 step, or a last history row reading 'X' or 'N'),
// naming what says so; empty when nothing does. shownPath is the source as
// the message names it.
std::string whyUnfinished(sql::Connection& source, const std::string& shownPath);

}  // namespace kx
