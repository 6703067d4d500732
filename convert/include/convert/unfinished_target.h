#pragma once
// A target that a run has not finished converting into holds only part of
// what its source held: the next step refuses it as its source, so that it
// is never taken for a finished database.
//
// The steps into versions 6 and 7 say how a run ended in the target's
// history (upd_hist): 'N' while it runs (and after it was killed), 'X' when
// it was broken off. The step into version 4 keeps no history: while it
// runs, and after it failed, the comment of the target's version table
// (krv_ooak) says that the conversion into it is unfinished; a run that
// converted every table puts the comment back as the container had it.

#include <optional>
#include <string>

#include "platform/sql/odbc.h"

namespace kx {

// The comment of krv_ooak in a target the version-4 step has not finished.
inline constexpr const char* kUnfinishedComment = "Unfinished conversion: do not use this database";

class UnfinishedMark {
 public:
  // Marks the target as unfinished; nothing, with the database's message in
  // error, when the mark cannot be written.
  static std::optional<UnfinishedMark> set(sql::Connection& target, std::string& error);
  // Gives the target its comment back; false with the database's message.
  bool clear(sql::Connection& target, std::string& error) const;

 private:
  explicit UnfinishedMark(sql::Value comment) : m_comment(std::move(comment)) {}
  sql::Value m_comment;  // the comment before the mark
};

// Why a source database is the target of a run that did not finish (the
// mark of the version-4 step, or a last history row reading 'X' or 'N'),
// naming what says so; empty when nothing does. shownPath is the source as
// the message names it.
std::string whyUnfinished(sql::Connection& source, const std::string& shownPath);

}  // namespace kx
