#pragma once
// What a run into a target was asked to do, kept in the target beside the
// mark of an unfinished conversion (the one-row table krv_ooak_run) from
// before the run writes its first table until it has run to its end: it is
// written in the commit that marks the target, and dropped in the commit
// that writes the run's end (its completed history row, or the mark
// cleared), so that a target holds it exactly while a run into it is
// unfinished. A run
// that was killed leaves it: the next run into the existing target finishes
// what that one began only when it is the same run (the same step, the same
// condition, into the existing target as that one was); any other run would
// leave the rows that run half converted as they are, and is refused with
// words naming the run to repeat first.

#include <optional>
#include <string>

#include "platform/sql/odbc.h"

namespace kx {

// The table that keeps the run's request in the target.
inline constexpr const char* kRunRecordTable = "krv_ooak_run";

class UnfinishedRun {
 public:
  UnfinishedRun(int sourceVersion, std::string condition, bool intoExisting, std::string source)
      : m_sourceVersion(sourceVersion),
        m_condition(std::move(condition)),
        m_intoExisting(intoExisting),
        m_source(std::move(source)) {}

  // The run a target keeps; nothing when it keeps none. False, with the
  // database's message in error, when the record is there and cannot be
  // read.
  static bool read(sql::Connection& target, std::optional<UnfinishedRun>& run, std::string& error);
  // Keeps this run in the target (in place of a run kept before), committed;
  // false with the database's message.
  bool write(sql::Connection& target, std::string& error) const;
  // Drops the record of the target (none is no error), committed; false
  // with the database's message.
  static bool forget(sql::Connection& target, std::string& error);
  // Drops the record in the transaction under way on the connection, for
  // the caller to commit with the end of the run (none is no error); false
  // with the database's message.
  static bool drop(sql::Connection& target, std::string& error);

  // Whether the other run asks what this one asks: the same step, the same
  // condition, the same kind of run.
  bool sameRunAs(const UnfinishedRun& other) const;
  // The run in words: its source, the version of it, the kind of run and
  // its condition.
  std::string described() const;

 private:
  int m_sourceVersion;
  std::string m_condition;  // trimmed; empty for the whole source
  bool m_intoExisting;      // into the existing target (Override), not a fresh container
  std::string m_source;     // the source's path as the run named it
};

}  // namespace kx
