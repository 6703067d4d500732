#pragma once
// KRVv6DatabasePair: the transfer engine of a version-6 step. A version-4 or
// version-5 database is brought into a version-6 container (or a version-6
// database is updated) with the transfer core of KRVDatabasePair; this class
// adds only what a version-6 run does differently: its table sequences and
// column rules, the propagation and adjustment steps that rebuild data the
// older layouts kept elsewhere, the repairs carried over from version 6 and
// the in-place upgrade of a 6.0 target to 6.1.

#include <cstdint>
#include <string>
#include <vector>

#include "transfer_v7/krv_database_pair.h"

namespace kx {

class KRVv6DatabasePair : public KRVDatabasePair {
 public:
  // The seven arguments of the window (a NewXferWindow, or none).
  KRVv6DatabasePair(TransferWindow* window, sql::Connection* source, sql::Connection* target,
                    std::string sqlText, std::int16_t mode, std::string targetPath, IniFileSpec* settings);
  KRVv6DatabasePair(TransferWindow* window, KRVConnection* source, sql::Connection* target,
                    std::string sqlText, std::int16_t mode, std::string targetPath, IniFileSpec* settings);

  // The dispatcher of the propagation and adjustment steps: runs the step
  // named by the word, logs its completion; false for an unknown word.
  bool AdditionalStuff(const std::string& word, const std::string& status) override;

  // Antenna-type conversion.
  bool Propagate2EAnt(const std::string& status = std::string());
  bool Propagate2SBeam(const std::string& status = std::string());
  bool Propagate2EAsStn(const std::string& status = std::string());

  // Propagation of orbits, publications, beam translations and Resolution 49
  // data.
  bool Propagate2Orbit(const std::string& status = std::string());
  bool Propagate2GPub(const std::string& status = std::string());
  bool Propagate2BeamTR(const std::string& status = std::string());
  // May end the whole processing (raises the transfer break).
  bool PropagateRS49Data();
  bool PropagateCmrGrpLnk();

  // Adjustments of groups, provisions and modulation characteristics.
  bool Adjustment2Groups(const std::string& status = std::string());
  bool Adjustment2Provns(const std::string& status = std::string());
  bool Adjustment2ModChars();

  // Brings a 6.0 target to 6.1 in place.
  KRVv6DatabasePair& AutoUpdateTo61();

  // The column list of a table, lower-cased; for s_as_stn with seq_no and
  // stn_name exchanged. Shows no box.
  std::string GetFieldList(const std::string& table, sql::Connection& conn);

 protected:
  const std::vector<SequenceRow>& networkSequence() const override;
  const std::vector<SequenceRow>& groupSequence() const override;
  std::vector<std::string> sequenceTables(bool linked) const override;
  std::vector<ColumnFeed> columnFeeds(const TableRef& table, const std::string& columns) const override;
  // The version-6 steps read the rows as the plain copies leave them.
  bool copiesTakeAdjustments() const override { return false; }
  std::optional<ComputedColumn> computedColumn(const TableRef& table) const override;

  // Driver hooks.
  void noticeReason(const std::string& reason) override;
  void afterNoticeList() override;
  bool transferTables(const std::string& modeWord, bool extra, bool keepLists, bool linked,
                      std::string& historyKey) override;
  void beforeWrapUp(bool result) override;

  // The reference database path (kx_soft.ini [Global] Brellowick), read
  // anew for each statement.
  std::string referencePath() const;

  // The clause that keeps a step to the rows of this run (thisRunOnly);
  // nothing when the step works on whole tables.
  std::string restriction(const std::string& clause) const { return thisRunOnly() ? clause : std::string(); }
  // The rows of the tables a conversion fills by propagation instead of by
  // a table copy, deleted as the table copy deletes the rows a run replaces.
  void clearPropagatedRows();

  bool convertingFromV4() const { return lConverting && nSourceVersion == 4; }
  bool convertingFromV5() const { return lConverting && nSourceVersion == 5; }

  // Flags of the run, from the notification reasons of the basis.
  bool m_rs49 = false;
  bool m_ap30b = false;

 private:
  // After the cmr_syst rows were built: what of the Resolution 49 source
  // tables went into them, and their rows that did not, for the end of the
  // run.
  void noteRs49SourcesBuiltIn();
  void loadReferenceAntennaTables();
  // A reference antenna table that could not be loaded: a failed step.
  void referenceTableFailed(const std::string& table);
  bool runAntennaSteps();
};

}  // namespace kx
