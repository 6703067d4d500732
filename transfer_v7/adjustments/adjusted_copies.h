#pragma once
// Copies that do their adjustment's work. A conversion that fills a fresh
// container with every network of the source copies some tables with the
// rows as the plain copy and the adjustment's statements after it would
// leave them: each row is written once, and the adjustment then finds
// nothing to write. So far: notice (the provision codes and the f_rs46
// mark), grp (the Q- and G-dates and the J flag of its fdg_ref rows), fdg_ref
// (without the moved date rows, renumbered), gpub (the QOLT numbers folded
// and dated) and s_beam (the attachment columns; its copy builds that insert
// itself).
//
// Such a copy runs only on the SQLite stand-in, into a table without
// triggers that is empty before it, where the source and the target declare
// the columns it computes with alike, and where nothing of the table's
// adjustment could come out otherwise (a group with two Q rows, for one).
// Until the table's adjustment has taken the copy as it is, the table can be
// brought back to the rows of its plain copy: a run that ends before its
// adjustments, or an adjustment that fails before its work, leaves the rows
// as the plain copy and the statements that ran would have left them.

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "prepared_rows.h"

namespace kx {
namespace sql {
class Connection;
}

namespace adjust {

class StepRunner;
struct Step;

class AdjustedCopies {
 public:
  // Starts working out ahead what the copies read of the source alone
  // (sourceFile: a local path), on a thread of its own.
  void prepareAhead(const std::string& sourceFile);
  // The tables the run before finish copied adjusted, adjustment settled.
  const std::vector<std::string>& settledLastRun() const { return m_settledLastRun; }
  // Forgets every copy and drops what insertFor prepared on the target.
  void finish(sql::Connection& target);

  // The stand-in's statement that copies the source table into the target
  // table with its adjustment's work done, given the columns both have (as
  // the plain copy lists them) and the schema the source is read under on
  // the target connection; nullopt where no adjusted copy can stand for the
  // plain one in this run. Prepares what it needs on the target (outside a
  // transaction).
  // referenceSchema: the schema the reference database (the QOLT dates) is
  // read under, empty where it cannot be read. The statements run in one
  // transaction, in order.
  std::optional<std::vector<std::string>> insertFor(sql::Connection& target, const std::string& sourceSchema,
                                                    const std::string& sourceTable, const std::string& table,
                                                    const std::vector<std::string>& columns,
                                                    const std::string& referenceSchema = std::string());

  // The copy of the table into an empty table went through; adjusted: by
  // the statement insertFor gave (or one like it). plainDelete and
  // plainInsert bring the table back to the plain copy's rows.
  void copied(const std::string& table, bool adjusted, std::string plainDelete, std::string plainInsert);
  // A copy that did not go through, or went into a table holding rows.
  void notCopiedWhole(const std::string& table);

  bool adjusted(const std::string& table) const;
  // Copied in this run into an empty table, adjusted or not.
  bool copiedWhole(const std::string& table) const;

  // The table's adjustment took the rows as the copy left them.
  void settled(const std::string& table);
  // Copied adjusted and not settled: its adjustment has not run (yet).
  std::vector<std::string> unsettled() const;
  // Brings the table back to the rows of its plain copy and forgets that
  // it was adjusted; false (the reason in failure) when that failed, in
  // which case nothing changed.
  bool restore(sql::Connection& target, const std::string& table, std::string* failure = nullptr);

 private:
  struct Copy {
    bool adjusted = false;
    bool settled = false;
    std::string plainDelete;
    std::string plainInsert;
  };

  // The dates of the source's fdg_ref per group, in a temporary table;
  // false where the grp copy cannot take them.
  bool prepareDates(sql::Connection& target, const std::string& sourceSchema);
  // The schema under which the target's connection reads the part of the
  // rows worked out ahead; empty where that part is not there.
  std::string aheadSchema(sql::Connection& target, const std::string& part);
  // The source's gpub rows of the QOLT pairs; false where the gpub copy
  // cannot fold them.
  bool preparePairs(sql::Connection& target, const std::string& sourceSchema);
  std::optional<std::string> noticeInsert(sql::Connection& target, const std::string& sourceSchema,
                                          const std::vector<std::string>& columns);
  std::optional<std::string> groupInsert(sql::Connection& target, const std::string& sourceSchema,
                                         const std::vector<std::string>& columns);
  std::optional<std::string> dateRowsInsert(sql::Connection& target, const std::string& sourceSchema,
                                            const std::vector<std::string>& columns);
  std::optional<std::vector<std::string>> publicationsInsert(sql::Connection& target,
                                                             const std::string& sourceSchema,
                                                             const std::vector<std::string>& columns,
                                                             const std::string& referenceSchema);

  std::map<std::string, Copy> m_copies;
  bool m_datesPrepared = false;
  PreparedRows m_ahead;
  std::vector<std::string> m_settledLastRun;
};

// The adjustment of a table whose copy did its work: it makes its view and
// drops it, as its statements do. nullopt where the copy did not do the
// work, or where the view cannot be made (the table is then back at its
// plain copy's rows, and the adjustment's statements run and stop at it as
// ever); otherwise the adjustment's result.
std::optional<bool> takeAdjustedCopy(AdjustedCopies* copies, StepRunner& runner, const std::string& table,
                                     const Step& createView, const Step& dropView);

}  // namespace adjust
}  // namespace kx
