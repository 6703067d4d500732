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
// mark stays while it runs, and after it failed; a run that converted every
// table puts the comment back as the container had it.

#include <filesystem>
#include <optional>
#include <string>

#include "platform/sql/odbc.h"

namespace kx {

// The comment of krv_ooak in a target whose step has not finished.
inline constexpr const char* kUnfinishedComment = "Unfinished conversion: do not use this database";

// Marks the database file as unfinished, through nothing but the file: the
// copy of a container before it takes the target's name. Why it could not
// be marked, or nothing.
std::string markUnfinished(const std::filesystem::path& database);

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
// mark a container carries until its step has converted every table, or a
// last history row reading 'X' or 'N' that `program`, the name this
// conversion writes into the history's prog_mne, wrote), naming what says
// so; empty when nothing does. shownPath is the source as the message names
// it.
std::string whyUnfinished(sql::Connection& source, const std::string& shownPath, const std::string& program);

}  // namespace kx
