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
// condition, into the existing target as that one was, from the same source
// file as it then was; after a run that failed a table and ended by itself,
// also from another source that selects or deletes every notice that run
// selected or deleted, which the record keeps); any other run would leave
// the rows that run half converted as they are, and is refused with words
// naming the run to repeat first.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/sql/odbc.h"

namespace kx {

// The table that keeps the run's request in the target.
inline constexpr const char* kRunRecordTable = "krv_ooak_run";

// Which file a run read as its source: the file itself (its device and
// inode: moved or renamed it is still that file) and what tells whether it
// changed since (its size and time of last change).
struct SourceIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::int64_t size = 0;
  std::int64_t modifiedNs = 0;  // nanoseconds since the epoch

  // The identity of the file a path reaches (links followed, as the source
  // is read); nothing when it cannot be read.
  static std::optional<SourceIdentity> of(const std::string& path);
  bool sameFileAs(const SourceIdentity& other) const {
    return device == other.device && inode == other.inode;
  }
  bool operator==(const SourceIdentity& other) const = default;
};

class UnfinishedRun {
 public:
  // The notices the run selected and those it deleted from the target as
  // its source's deletion list asked (none when it deleted none). Either
  // list unknown leaves the run's notices unknown. deletionsKept: whether a
  // later run finishes this one by deleting a notice as well as by selecting
  // it (a record of an earlier build kept the selected notices alone, each
  // of which a later run must select).
  UnfinishedRun(int sourceVersion, std::string condition, bool intoExisting, std::string source,
                std::optional<SourceIdentity> sourceFile, bool endedShort = false,
                std::optional<std::vector<std::int64_t>> selected = std::nullopt,
                std::optional<std::vector<std::int64_t>> deleted = std::vector<std::int64_t>{},
                bool deletionsKept = true)
      : m_sourceVersion(sourceVersion),
        m_condition(std::move(condition)),
        m_intoExisting(intoExisting),
        m_source(std::move(source)),
        m_sourceFile(sourceFile),
        m_endedShort(endedShort),
        m_selected(std::move(selected)),
        m_deleted(std::move(deleted)),
        m_deletionsKept(deletionsKept) {}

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
  // Notes in the record that its run ended by itself short of its end (a
  // table failed, or the user stopped it; the run told so), committed;
  // false with the database's message. Given the run as it ended, the
  // record keeps its notices from then on (those it deleted fewer than it
  // was asked to).
  static bool markEnded(sql::Connection& target, std::string& error, const UnfinishedRun* asEnded = nullptr);

  // Whether the other run asks what this one asks: the same step, the same
  // condition, the same kind of run, from the same source file, unchanged
  // (a run whose source file is not known is no other run's). After a run
  // that ended by itself short of its end, which told what it left, the
  // source is the user's to mend: another source will do when it selects or
  // deletes every notice this run selected or deleted (both runs' notices
  // known), so that no row this run half converted or half deleted stays as
  // it left it; when this run's notices are not known, its own file, mended
  // in place, will. A run that deleted notices, killed or not, is finished
  // only by a run that selects or deletes each of them, from its own file
  // unchanged too (the settings may no longer have it look for deletions).
  bool sameRunAs(const UnfinishedRun& other) const;
  // Why the other run's source is not this run's, in words (a sentence
  // starting with a blank); empty when it is, when the runs differ
  // otherwise or when this record does not know its source file.
  std::string otherSource(const UnfinishedRun& other) const;
  // Whether the record names the file its run read (an earlier build of the
  // program kept the source's name alone).
  bool knowsSourceFile() const { return m_sourceFile.has_value(); }
  // Whether a source other than this run's own file may finish this run:
  // it ended by itself short of its end and its notices are known.
  bool takesAnotherSource() const { return m_endedShort && touched().has_value(); }
  // Whether its own file, changed since (the source mended in place),
  // finishes this run: it ended by itself short of its end, and its notices
  // are not known (a record of an earlier build), so no other file can be
  // known to select them all.
  bool takesItsOwnFileMended() const { return m_endedShort && !touched() && m_sourceFile.has_value(); }
  // The notices the run touches, ascending: those it selects and those it
  // deletes; nothing when either is not known.
  std::optional<std::vector<std::int64_t>> touched() const;
  // Whether the run deleted notices that a later run may finish by deleting
  // them too (a record of an earlier build tells of none).
  bool deletedAny() const { return m_deletionsKept && m_deleted && !m_deleted->empty(); }
  // The run in words: its source, the version of it, the kind of run and
  // its condition.
  std::string described() const;

 private:
  int m_sourceVersion;
  std::string m_condition;                     // trimmed; empty for the whole source
  bool m_intoExisting;                         // into the existing target (Override), not a fresh container
  std::string m_source;                        // the source's path as the run named it
  std::optional<SourceIdentity> m_sourceFile;  // the file the run read; none when not known
  bool m_endedShort;                           // the run ended by itself short of its end (it was not killed)
  // The notices the run selected from its source; none when not known (a
  // record of an earlier build, or a list that could not be read). A record
  // of this build keeps here the notices it deleted too.
  std::optional<std::vector<std::int64_t>> m_selected;
  // The notices the run deleted from the target as its source's deletion
  // list asked; none when not known.
  std::optional<std::vector<std::int64_t>> m_deleted;
  bool m_deletionsKept;  // a later run finishes this one by deleting a notice too

  // The notices of the other run that finish this one's: those it selects,
  // and those it deletes unless this is a record of an earlier build;
  // nothing when they are not known.
  std::optional<std::vector<std::int64_t>> finishingOf(const UnfinishedRun& other) const;
  // The notices this run touched that the other run does not finish.
  std::vector<std::int64_t> lackedBy(const UnfinishedRun& other) const;
};

}  // namespace kx
