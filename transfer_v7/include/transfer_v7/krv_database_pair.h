#pragma once
// KRVDatabasePair: the transfer engine of one version-7 transfer. It moves the
// notices selected by the query basis, with their groups, from a source
// database into a target database table by table, keeping the key lists, the
// failed-table list, the history row and the size guard.
//
// The version-6 and network-download engines reuse this core: the steps they
// change are virtual hooks (table sequences, column rules, adjustments),
// never copies.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "transfer_v7/transfer_window.h"

namespace kx {
namespace adjust {
class AdjustedCopies;
}

class IniFileSpec;
class KRVConnection;

namespace sql {
class Connection;
class Statement;
class Value;
struct ColumnInfo;
struct ErrorInfo;
}  // namespace sql

namespace v7 {
class StepSql;
}

// The first argument of the table copy: one name used on both sides, or a
// source table read in the source and a target table written in the target.
struct TableRef {
  std::string source;
  std::string target;
  TableRef(const char* name) : source(name), target(name) {}             // NOLINT: implicit on purpose
  TableRef(std::string name) : source(name), target(std::move(name)) {}  // NOLINT
  TableRef(std::string src, std::string tgt) : source(std::move(src)), target(std::move(tgt)) {}
  bool sameNames() const { return source == target; }
};

// One column a table copy writes: the target column, the source column it
// takes, and the Jet expression over that source column the copy takes
// instead of its value, if any ("... as <alias>" where it is named).
struct ColumnFeed {
  std::string into;
  std::string from;
  std::string formula;
};

// Raised by the table copy and the purge to end the table sequence: a
// confirmed cancel, or the user chose to terminate after a failed statement.
// The driver catches it and records the bypass line.
class TransferBreak : public std::runtime_error {
 public:
  TransferBreak() : std::runtime_error("transfer break") {}
};

// Source kinds (the connection's database kind). Access files are 0.
enum class SourceDbms : int { Access = 0, Ingres = 1 };

// Whether the target's last history row is still as a run of the program
// with this mnemonic (in prog_mne) writes it before its first table
// (WriteHistory): that run never completed it. Another program's row says
// nothing of that program's runs; a target without a history says nothing.
bool lastHistoryRowUnfinished(sql::Connection& target, const std::string& mnemonic);

class KRVDatabasePair {
 public:
  // One table of a table sequence.
  struct SequenceRow {
    enum class When { Always, Converting, NotConverting, Linked, NotLinked };
    const char* table;
    const char* caption;
    const char* key = "ntc_id";
    When when = When::Always;
    bool extra = false;                // hands the driver's extra argument on
    const char* adjustment = nullptr;  // AdditionalStuff after the table (converting runs)
    const char* adjustmentCaption = nullptr;
    const char* targetTable = nullptr;  // a target table of another name
  };

  // The seven arguments of the window (or of a caller without a window, who
  // passes no window: the engine then reads "kx_soft.ini" itself).
  // source must be connected; target may be null (the engine chooses,
  // prepares and opens a target of its own). settings may be null.
  KRVDatabasePair(TransferWindow* window, sql::Connection* source, sql::Connection* target,
                  std::string sqlText, std::int16_t mode, std::string targetPath, IniFileSpec* settings);
  // The same with a source that tells its database kind (DBMS): an Ingres
  // database or another system reached through ODBC. A plain connection is
  // an Access file.
  KRVDatabasePair(TransferWindow* window, KRVConnection* source, sql::Connection* target, std::string sqlText,
                  std::int16_t mode, std::string targetPath, IniFileSpec* settings);
  virtual ~KRVDatabasePair();
  KRVDatabasePair(const KRVDatabasePair&) = delete;
  KRVDatabasePair& operator=(const KRVDatabasePair&) = delete;

  // Properties read by the window and by callers.
  std::int16_t Activity() const { return nActivity; }
  bool InitializationError() const { return lInitializationError; }
  const std::string& fullDatabaseName() const { return sTargetDBName; }
  bool debugTurnedOn() const;
  // The part of the target name after its last "\" (or "/").
  std::string databaseName() const;
  const std::string& SQLBasis() const { return sSQLBasis; }
  const std::string& FailedTableList() const { return sFailedTables; }
  // The failed-table list with each table copy's entry as the log gives it:
  // the database's message and, where the target refused one row, its key.
  std::string FailedTableListInFull() const;
  // The flag the run's history row holds at the end: "Y", "P", "X", "N" (the
  // row could not be completed), "" when no row could be written or made
  // durable; nothing when the run did not come to write one.
  const std::optional<std::string>& HistoryFlag() const { return m_historyFlag; }
  // What the run did not carry, filled at the end of a run and written to its
  // log: one line for each column or table of the source's layout that the
  // source lacks, then one for each source table holding rows that the run
  // did not carry ("<table>: <n> rows not carried by this conversion"), or
  // that a break of the run left out ("<table>: <n> rows bypassed: ..."). They
  // do not make the run fail.
  const std::vector<std::string>& NotCarriedList() const { return m_notCarried; }
  // Whether a commit of the last run may have deleted rows of the target's
  // tables: false only when the run broke off before it committed the
  // deletion of any row it does not bring again (a table that only
  // replaced the systems its source brings took none).
  bool RowsMayBeDeleted() const { return m_rowsMayBeDeleted; }
  // The source connection's database file, lower-cased; ".mdb" appended for
  // an Access source without it; surrounding brackets removed.
  std::string sourceDBFile() const;
  bool ConvertingDatabase() const { return lConverting; }
  std::string ActivityLiteral() const;
  bool InBatchMode() const { return oXferWindow == nullptr; }
  bool InteractiveMode() const { return oXferWindow != nullptr; }
  std::uint32_t CriticalDBSize() const { return nCriticalDBSize; }
  // A number of bytes beyond the 32-bit range stands for the largest limit.
  void CriticalDBSize(std::uint64_t bytes);
  // The size limit a settings text gives: empty 2,000,000,000; otherwise its
  // leading number, a fraction dropped. A negative number is below every
  // size and no number at all reads as 0: both ask after every table. A
  // number beyond the 32-bit range is the largest limit.
  static std::uint32_t sizeLimitOf(const std::string& text);
  const std::string& currentTable() const { return sCurrentTable; }
  bool stopRequested() const { return lBreak; }
  bool interruptPending() const { return lInterruptPending; }
  const std::string& interruptTable() const { return sInterruptTable; }
  sql::Connection* targetConnection() const { return oTargetConn; }
  sql::Connection* sourceConnection() const { return oSourceConn; }
  bool attachedSource() const { return lAttachedSource; }
  bool ingresSource() const { return lIngres; }
  bool rowByRow() const { return lRowByRow; }
  const std::string& attachString() const { return sAttachString; }

  // The layout version in krv_ooak behind a connection; 0 when unreadable.
  int GetDBVersion(sql::Connection& conn);

  // The query basis of a limiting condition: the select the run executes on
  // the source to list its notices. An empty condition lists every notice
  // of com_el (a QOLT source being converted: of its notice table); a
  // condition loses an order clause of its own and takes the order by
  // notice, except on a QOLT source being converted.
  static std::string queryBasisOf(const std::string& condition, bool qoltSource);
  // Whether a run reads a QOLT source (its file name begins with "qolt")
  // that it converts.
  static bool isQoltSource(bool converting, const std::string& sourceFile);
  // The query basis a run of this engine executes for the condition on the
  // source file, when it converts or not.
  static std::string basisFor(const std::string& condition, const std::string& sourceFile, bool converting) {
    return queryBasisOf(condition, isQoltSource(converting, sourceFile));
  }

  // Runs the whole transfer (key lists, tables, adjustments, history) and
  // hands the outcome to the window. True when the run completed.
  bool DownLoad(bool extra = false, bool wholeTables = false, bool linked = false);

  // Cancel: asks for confirmation and sets the stop flag on Yes.
  KRVDatabasePair& DoCancelBreak();
  // Resume an interrupted update after the given table.
  KRVDatabasePair& SetInteruptInfo(const std::string& table);
  KRVDatabasePair& SetupForInterruptProcessing(const std::string& table) { return SetInteruptInfo(table); }
  // The size guard after each table: true only when the limit was reached
  // and the pause was declined.
  bool CheckDatabaseSize(const std::string& table);

  // Key lists.
  bool SetupUpdateTables(bool cleanUp = false);
  // keepRemovedGroups (at the clean-up): the groups the run took out of grp
  // stay on grp_del, for the run that finishes this one.
  KRVDatabasePair& SetupDeleteTables(bool cleanUp = false, bool keepRemovedGroups = false);
  bool SetupUpdateTables4Ingres(bool cleanUp = false, bool noticeOnly = false,
                                const std::string& noticeSql = std::string());
  bool XferGroups(const std::string& prefix, bool extra, bool keepLists, bool linked);
  KRVDatabasePair& LoadGrpIDs4RowXRow();
  bool XferGroupsFromIngres(const std::string& prefix, bool extra);

  // Table sequences.
  KRVDatabasePair& XferNetworkStructure(const std::string& prefix, bool extra);
  virtual bool XferGroupStructure(const std::string& prefix, bool extra, bool linked = false);

  // Table copy and its helpers.
  bool UpdateTable(const TableRef& table, const std::string& prefix, const std::string& description,
                   const std::string& key = "ntc_id", bool countRows = true, bool extra = false);
  bool InsertRowByRow(const TableRef& table, const std::string& prefix, const std::string& description,
                      const std::string& key, const std::string& insertStatement);
  bool PurgeTable(const std::string& table, const std::string& prefix, const std::string& description,
                  const std::string& key = "ntc_id", bool countRows = true);
  // The columns the two tables share; empty when they share none or a
  // catalogue read failed (shown in a box; its error in catalogueError when
  // given).
  std::string CompareFieldLists(const TableRef& table, sql::Connection& source, sql::Connection& target,
                                std::string* catalogueError = nullptr);
  std::string MakeComplexKeyWhereClause(const std::string& sourceTable, const std::string& targetTable,
                                        const std::string& keyList) const;
  bool IsTablePresent(const std::string& table, sql::Connection& conn);
  std::string GetFieldList(const std::string& table, sql::Connection& conn);

  // Repairs of a database brought to version 6 (the version-6 engine runs
  // them).
  bool ResetPux1AValues(const std::string& status = std::string());
  KRVDatabasePair& DoSatSysProvns();
  bool CheckAntTypeProblem(const std::string& workTable, const std::string& description,
                           const std::string& key = "ntc_id");
  KRVDatabasePair& RS49Adjustment2Notices();

  // History.
  std::string WriteHistory();
  KRVDatabasePair& UpdateHistory(const std::string& stamp, bool failed, const std::string& message);
  void CreateHistory();

  // Connections.
  bool Reconnect2TargetDB();
  bool Reconnect2SourceDB();
  KRVDatabasePair& Destroy();

 protected:
  // The statement runner of a step, reporting under the step's error title.
  v7::StepSql stepSql(const std::string& title);

  // Whether the steps after the table copies keep to the notices of this
  // run (ntc_upd) and their groups: every run but one that fills a fresh
  // container with the whole source, so that rows the run did not select
  // (earlier runs, other origins) are neither brought nor changed.
  bool thisRunOnly() const;
  // The run's notices and the target's groups of them, as subqueries.
  static std::string runNotices();
  static std::string runGroups();

  // Hooks for the engines built on this core.
  // The network-level and group-level table sequences (grp itself and the
  // reconnection come first in the group sequence).
  virtual const std::vector<SequenceRow>& networkSequence() const;
  virtual const std::vector<SequenceRow>& groupSequence() const;
  // The notice tables every network sequence of this core begins with, com_el
  // to sps_results in their order, and then the given tables. The sequences
  // differ in them only where these say.
  struct NetworkTablesShape {
    bool extraPlanStraps;          // pl_strap gets the driver's extra argument
    bool provisionsBeforeHistory;  // tr_provn before history, else after adm_assoc
  };
  static std::vector<SequenceRow> networkTables(NetworkTablesShape shape,
                                                const std::vector<SequenceRow>& rest);
  // The version-7 adjustments of a converted database, run after the group
  // tables (name, description as the driver passes them). False when the
  // adjustment failed.
  virtual bool AdditionalStuff(const std::string& table, const std::string& description);

  // The source tables this run's sequence copies, the rows that apply to it,
  // from the first table to the last adjustment: those a break of the run
  // leaves uncopied were bypassed, the others are left out by the step.
  virtual std::vector<std::string> sequenceTables(bool linked) const;

  // Steps of the driver an engine adds to or replaces.
  // Each notice of the basis with its notification reason ("" when null).
  virtual void noticeReason(const std::string& /*reason*/) {}
  // After the notice list was filled from the basis.
  virtual void afterNoticeList() {}
  // The table sequence under the break trap: the version stamp, the history
  // row (its key goes to historyKey), the tables and the adjustments. May
  // raise TransferBreak. The result of the group list.
  virtual bool transferTables(const std::string& modeWord, bool extra, bool keepLists, bool linked,
                              std::string& historyKey);
  // Just before the outcome goes to the window.
  virtual void beforeWrapUp(bool /*result*/) {}
  // The current time; tests may fix it.
  virtual std::string nowStamp() const;  // "yyyy/mm/dd hh:mm:ss"
  // Pauses between attempts (the history's one second, the drop retries).
  virtual void pause(int milliseconds) const;
  // Lets pending window messages run.
  virtual void yieldMessages() const;
  // The warning beep before an error box (and the size guard's beep).
  virtual void warningBeep() const;
  // Writes the data source "KRV-UPD-TO" for the engine's own target.
  virtual bool defineTargetDataSource(const std::string& path);
  // The key of section GLOBAL in KX_SOFT.INI that names the container
  // copied to a new target, and the path it gives.
  virtual std::string emptyContainerKey() const { return m_containerKey; }
  std::string emptyContainerPath() const;

  // For an engine with construction rules of its own: stores the window, the
  // source's database kind and the settings object and does nothing else;
  // the engine sets the other fields itself.
  struct Deferred {};
  KRVDatabasePair(Deferred, TransferWindow* window, int sourceDbms, IniFileSpec* settings);

  // What each column of a table's copy takes from the source, by the column
  // rules of the layouts (the columns are those both tables share): the
  // one-statement copy and the row-by-row copy both follow it.
  virtual std::vector<ColumnFeed> columnFeeds(const TableRef& table, const std::string& columns) const;
  // Each column of a comma-separated list taken as it is.
  static std::vector<ColumnFeed> plainFeeds(const std::string& columns);
  // The insert statement of a table from an Access source, by those feeds.
  std::string columnRuleInsert(const TableRef& table, const std::string& columns) const;
  // The same rows with the columns a conversion's adjustment fills later
  // already filled from the same source rows (so the adjustment finds them
  // done and writes nothing); empty where the copy has none or cannot take
  // them (a run whose copies are not watched, see copiesTrackedWhole; a
  // debug run that shows the insert; a key other than the notice's).
  std::string insertWithAdjustedColumns(const TableRef& table, const std::string& columns,
                                        const std::string& key) const;
  // A conversion that fills a fresh container with every network may copy
  // some tables with their adjustment's work done (each row written once):
  // true when this run's copies may, false for engines whose adjustments
  // are others.
  virtual bool copiesTakeAdjustments() const;
  // The stand-in's insert that copies the table with its adjustment's work
  // done, when this run and the table allow one (see copiesTakeAdjustments).
  std::optional<std::vector<std::string>> adjustedCopyInsert(const TableRef& table,
                                                             const std::string& columns);
  // Runs those statements; false (and nothing of them stays) when one fails.
  bool runAdjustedCopy(const std::vector<std::string>& statements);
  // The reference database of the QOLT dates, as the settings name it.
  std::string referenceDbPath() const;
  // The copies of this run are watched for whether they fill their table
  // alone (a fresh container filled with every network, on the one-insert
  // road).
  bool copiesTrackedWhole() const;
  // Starts working out ahead what the copies with adjustments read of the
  // source alone (on a thread of its own).
  void prepareCopies();
  // Whether it does (tests compare the copies without it).
  virtual bool copiesPreparedAhead() const;
  // The target table holds no row (read in the copy's transaction).
  bool tableIsEmpty(const std::string& table);
  // Copies with adjustments whose adjustment did not run go back to the
  // rows of their plain copy (a run ended early, or paused).
  void restoreUnadjustedCopies();
  // A failed insert of the table copy: failed-table entry, the log's line
  // with the database's message and the refused row (when one is known),
  // duplicates table, the terminate question. Returns false or raises the
  // transfer break.
  bool insertFailed(const TableRef& table, const std::string& key, const std::string& insert,
                    const sql::ErrorInfo& error, const std::vector<sql::Value>& collidingKeys,
                    const std::string& refused = {}, std::int64_t refusedRows = 1);
  // A copy the database's own files stopped (a full disk, an I/O error) after
  // `storageFailedBefore` said none had: the database may have ended the
  // transaction itself, so what follows in it only repeats the cause. The
  // scratch folder is named where the temporary files ran out of room
  // there, and the run goes on without the terminate question (its default
  // would record a cancel nobody gave); a failure of the target's own file
  // is an insert failure with its real cause. Returns false or raises the
  // transfer break.
  bool storageFailedCopy(const TableRef& table, const std::string& key, const std::string& insert);
  // Whether the target's files failed since `storageFailedBefore` was read.
  bool storageFailedSince(bool storageFailedBefore) const;
  // How many rows a failed copy's trial inserts found refused besides the
  // one they name, where they could not count them: some (the first is
  // named), or perhaps some (the trials ran out before they could tell).
  static constexpr std::int64_t kOtherRowsRefused = -1;
  static constexpr std::int64_t kOtherRowsMayBeRefused = -2;
  // The log's line of a failed table: "<table>: <what>: <the database's
  // message>", and the refused row's key when given (with how many rows
  // were refused, when more than one was: the key is then the first's; or
  // that other rows were, or may have been, refused too).
  static std::string copyFailureLine(const std::string& target, const char* what, const sql::ErrorInfo& error,
                                     const std::string& refusedRow, std::int64_t refusedRows = 1);
  // A table copy that failed: its failed-table entry ("=> <table>: <what>;",
  // with the consequence when given) and the line of copyFailureLine. An
  // engine that keeps a log writes the line there; one that keeps none puts
  // the line itself into the entry, where the window and a batch caller's
  // standard error show it.
  void copyFailed(const std::string& target, const char* what, const sql::ErrorInfo& error,
                  const std::string& refusedRow = {}, std::int64_t refusedRows = 1,
                  const char* consequence = nullptr);
  // Whether the engine's window keeps a log of the run.
  virtual bool keepsLog() const { return true; }
  // The key columns the source's layout gives a table; none when it gives
  // none or the layout is unknown.
  std::vector<std::string> sourceKey(const std::string& sourceTable);
  // A row as its key ("ntc_id=5, seq_no=2"), from the values of the named
  // columns; empty without key columns or when the row lacks one of them.
  static std::string rowKey(const std::vector<std::string>& keys, const std::vector<std::string>& columns,
                            const std::vector<sql::Value>& values);
  // The key of the first source row (by key) that made the target refuse a
  // table's copy ("ntc_id=5"), found by trial inserts of halves of the
  // selection, each taken back; empty when the failure is not a constraint
  // of the target or no one row is its cause. `refusedRows` tells whether
  // the rows after it went in (1), or were refused too (kOtherRowsRefused),
  // or the trials ran out before that was known (kOtherRowsMayBeRefused).
  // Runs inside the copy's transaction.
  std::string refusedRow(const TableRef& table, const std::string& insertWithoutSelection,
                         const std::string& selection, const sql::ErrorInfo& error,
                         std::int64_t& refusedRows);
  // A source value held as a blob, in hex (X'0102'); nullopt when it is no
  // blob or the source cannot be read in its own SQL.
  std::optional<std::string> sourceBlobHex(const std::string& table, const std::string& column,
                                           const std::vector<std::string>& keys,
                                           const std::vector<sql::Value>& keyValues);
  // The keys of the source table that the target table holds, and the end
  // of the statement that selects them.
  std::vector<sql::Value> duplicateKeys(const TableRef& table, const std::string& key);
  std::string duplicateKeysQuery(const TableRef& table, const std::string& key) const;
  // A source column that a conversion's table copy computes with (by a
  // column rule): its values must be numbers the computation takes.
  struct ComputedColumn {
    const char* column;
    const char* keys;          // the source table's key columns, "a,b"
    const char* targetColumn;  // the target column that takes the result
    double largest;            // the largest magnitude it takes; 0 for any
  };
  // The computed column of a table's copy, if any.
  virtual std::optional<ComputedColumn> computedColumn(const TableRef& table) const;
  // A source row whose computed column holds text or a number too large.
  struct OddValue {
    std::vector<sql::Value> keys;
    std::string row;    // "a=1, b=2"
    std::string shown;  // the value as text
    bool text = false;  // not a number (else too large)
    bool blob = false;  // shown in hex, as it is
  };
  // The rows of the source selection whose computed column holds such a
  // value; none when they cannot be read.
  std::vector<OddValue> findOddValues(const TableRef& table, const ComputedColumn& computed,
                                      const std::string& selection);
  // Names those rows: after a failed copy (failure given) as failed-table
  // lines and in the log, the rows the database's message is about; after
  // a copy that went through, each text row in the log with what the target
  // holds for it.
  void nameOddValues(const TableRef& table, const std::vector<OddValue>& values,
                     const sql::ErrorInfo* failure);
  // A table copy that found no column both sides share: a failed table,
  // unless a conversion's source lacks the table (nothing to bring). A
  // catalogue read that failed is named as the reason.
  void noColumnsInCommon(const TableRef& table, const std::string& catalogueError);
  // Runs a purge's delete on the target. A failure is shown, the table goes
  // to the failed tables and, interactively, the operator is asked whether
  // to terminate (raises the transfer break on yes). False on failure.
  bool executePurge(const std::string& table, const std::string& statement);
  // Whether the table copy first deletes the rows the run replaces (every
  // mode but a fresh container, unless deletions are overridden).
  bool replacesRows() const { return nActivity != 0 && !lDeleteOverride; }
  // The condition of that delete for a table keyed by notice or group:
  // "where <key> in (select * from <list>)", the list being ntc_upd (ntc_del
  // when the run looks for deletions) or grp_del.
  std::string replacedRowsCondition(const std::string& key) const;
  // The notice list of the rows a run replaces: ntc_del when the run looks
  // for deletions, else ntc_upd.
  std::string replacedNoticeList() const;
  // Where a statement on the target reads the source: " in '<file>' ", or
  // the attached source's connection.
  std::string sourceClause() const;
  // Runs the table copy's delete of the rows a run replaces. A failure lists
  // the table as bypassed; a missing table is reported only when asked for;
  // otherwise the error box and, interactively, the terminate question
  // (raises the transfer break on yes). False on failure.
  bool executeCopyDelete(const std::string& table, const std::string& statement);
  // The rows of a copied table the count shows: in the source for a
  // whole-table or row-by-row run, else in the target, selected through the
  // key list. Zero (after two boxes) when the count fails.
  std::int64_t countCopiedRows(const TableRef& table, const std::string& key, const std::string& keyList);
  // The same for a table keyed by the notices' systems: the source's rows of
  // the systems the copy selected (systems: its selection, empty for all).
  std::int64_t countCopiedSystems(const TableRef& table, const std::string& systems);
  // The row-by-row copy of the source's rows that the selection ("where
  // ...", run on the source; empty for all) gives; InsertRowByRow builds the
  // selection from the key.
  bool copyRowByRow(const TableRef& table, const std::string& prefix, const std::string& description,
                    const std::string& selection);
  // The SQL layer's error box for a failed statement.
  void showErrorMsg(const sql::ErrorInfo& error, const std::string& statement) const;
  // The row-by-row copy could not read the table's selection from the source:
  // boxes when interactive, and a failed table.
  void sourceSelectFailed(const std::string& target, const std::string& query, const sql::ErrorInfo& error);

  // The database kind of the source connection (0 for an Access file).
  int sourceDbmsKind() const { return m_sourceDbms; }

  // Settings of the run (the window's settings object, or kx_soft.ini).
  std::string settingText(const std::string& section, const std::string& key, const std::string& def) const;
  bool settingLogical(const std::string& section, const std::string& key, bool def) const;
  void writeSettingLogical(const std::string& section, const std::string& key, bool value);
  bool hasSettings() const;

  // Boxes: shown through the prompt service over the window.
  void infoBox(const std::string& title, const std::string& text) const;
  void debugBox(const std::string& title, const std::string& text) const;
  int yesNo(const std::string& title, const std::string& text) const;
  // Window messages, skipped without a window.
  void log(const std::string& text, bool blankAfter = false) const;
  void message(const std::string& text) const;
  void debugLine(const std::string& text) const;

  // "SQL = <...>\nError : ...\nDesc : ..." of a failed statement.
  static std::string failureText(const std::string& statement, const std::string& caption,
                                 const std::string& description);
  // The source file as it goes between quotes in a Jet statement.
  std::string sourceFileLiteral() const;
  // Adds one line to the failed-table list.
  void addFailedTable(const std::string& line);
  // A list of the run's keys could not be read from the source to its end
  // (the query basis, a group list): shown when interactive, listed with the
  // failed tables and logged with the database's message, so that the rows
  // read before the failure are never taken for the whole list. rowsRead:
  // the rows read before a failure met while reading them (the line names
  // the row it failed at); none when the statement failed at its start.
  void keyListFailed(const std::string& list, const std::string& statement, const sql::ErrorInfo& error,
                     std::optional<std::int64_t> rowsRead = std::nullopt);
  // Runs one adjustment (AdditionalStuff); a failed one is a failed step of
  // the run: listed with the failed tables and logged. False when it failed.
  bool runStep(const std::string& table, const std::string& caption);
  // A history row that cannot be written or completed: shown, logged and
  // listed, so that the run is not taken for a success.
  void historyFailed(const std::string& what, const std::string& detail);
  // The run ran to its end (converted: every table came through): the
  // owner's end of the run goes into the target's transaction under way,
  // the one that ends the run (RunEndRole). When the owner could not write
  // it, that is listed and logged, so that the run is not taken for a
  // success; false then.
  bool writeOwnersEnd(bool converted);
  [[noreturn]] void raiseBreak() const { throw TransferBreak(); }
  // A source table whose rows the run carries (or meant to: a failed copy is
  // reported as failed, not as left out).
  void noteCarried(const std::string& sourceTable);
  // The run was broken off: the tables of its sequence that no step noted as
  // carried were bypassed.
  void noteBypassed(const std::vector<std::string>& stepTables);
  // At the end of a run: the source tables holding rows that no step noted as
  // carried, each logged and kept in NotCarriedList().
  void reportNotCarried();
  static std::string notCarriedLine(const std::string& table, std::int64_t rows);
  // The columns and tables of the source's layout (as its version table
  // gives it) that the source lacks, one line each; a table the run keeps
  // for itself is left out.
  std::vector<std::string> absentLayoutColumns();
  // The columns a source holds beyond its layout that no copy took, each
  // with the rows holding a value, one line each.
  std::vector<std::string> extraSourceColumns();
  // Keeps which columns of a source table a copy into a target table takes
  // (those of the same name), for extraSourceColumns().
  void noteSourceColumns(const std::string& sourceTable, const std::vector<sql::ColumnInfo>& sourceColumns,
                         const std::vector<sql::ColumnInfo>& targetColumns);
  // After a table copy selected by a key of its own: the rows of the run's
  // notices (by the table's ntc_id) that its selection did not bring, kept
  // for the end of the run.
  void noteRowsLeftBehind(const std::string& table, const std::string& key);
  // A source table whose rows a step built into a table of another layout
  // rather than copied: the line saying what went in, and the rows that did
  // not (none: no line) named as not carried, both kept for the end of the
  // run.
  void noteBuiltInto(const std::string& sourceTable, const std::string& wentIn, std::int64_t rowsLeftOut);
  // The sub-version of a database's version table; 0 when null or unreadable.
  int subVersion(sql::Connection& conn);

  // Construction steps.
  void initSourceKind();
  void initTarget(sql::Connection* target);
  void initQueryBasis(const std::string& sqlText);
  std::string GetTargetDB(const std::string& path);
  bool batchParametersUsable(sql::Connection* target, const std::string& sqlText) const;
  // Steps at the start of a run: whether the source's ntc_del holds rows,
  // and whether a manual update keeps the key lists of the last run (the
  // operator declines to regenerate them).
  bool sourceHasDeletes();
  bool keepUpdateLists();
  // The engine's own target: the file the operator chooses (offered: the
  // target path when it names a .mdb) behind "KRV-UPD-TO". False, with a box
  // and the initialization error, when the choice is cancelled or the data
  // source cannot be written.
  bool chooseOwnTarget();
  // The engine's own target, once open: its version read from krv_ooak
  // (nTargetVersion) and judged. True when it is a KRV database and neither
  // the source nor the target is below the lowest version the engine takes;
  // otherwise the initialization error and a box saying why.
  bool ownTargetUsable(int lowestSource, int lowestTarget);
  // At the end of a run: the delete lists dropped (kept when debugging), the
  // update lists dropped unless the operator keeps them after a broken
  // interactive run. linked: the run's group sequence is the linked one.
  void dropRunLists(bool linked = false);
  // After a run that did not finish: the rows the run's tables hold of the
  // groups it took out of grp (listed in grp_del, gone from grp), which the
  // tables it failed or did not come to still keep. False when a table
  // keeps some of them (it told which).
  bool deleteRowsOfRemovedGroups(bool linked);
  // Batch mode (no window): the settings come from kx_soft.ini, and unusable
  // parameters are only recorded there ("JOVUtility", "BatchAbort") and mark
  // an initialization error. False then.
  bool startBatchMode(sql::Connection* target, const std::string& sqlText, const std::string& targetPath);

  // Driver steps.
  bool rowApplies(const SequenceRow& row, bool linked) const;
  void runSequence(const std::vector<SequenceRow>& rows, const std::string& prefix, bool extra, bool linked);
  enum class BasisOutcome { Filled, Failed, Cancelled };
  BasisOutcome runBasis();
  // The whole com_el of a source the target reads as a file: the notice list
  // is filled by one statement; false when it is to be filled notice by
  // notice (a condition, an ODBC or Ingres source, debugging, or a failure).
  bool fillNoticeListAtOnce(bool basisHasNoticeIds);
  // What the notice-by-notice fill does besides: the box for each notice
  // without a notification reason, and the hook for each reason.
  void noticeReasonsOfTheWholeList();
  // The same for the notice list kept from an earlier run.
  void noticeReasonsOfTheKeptList();
  void warnMissingReason(std::int64_t notice);
  void finishRun(bool result);
  // A run that fills a fresh container (mode 0) does not wait for the disk at
  // each commit: nobody relies on the database before its history row says
  // the run ended, and everything is flushed before that row is completed.
  void deferFlushes();
  bool flushDeferred();
  // The database's words for the first failure of this run to write the
  // target's file (a full disk, a file that may grow no further), also on a
  // target connection it closed.
  std::optional<std::string> targetStorageFailure() const;
  std::string modeWord() const;

  // Instance variables, as the engine's design names them.
  TransferWindow* oXferWindow = nullptr;
  sql::Connection* oSourceConn = nullptr;
  sql::Connection* oTargetConn = nullptr;
  std::string sSourceDSN;
  IniFileSpec* oSettings = nullptr;
  std::string sTargetDBName;
  std::string sSourceDBFile;
  std::string sAttachString;
  std::string sSQLBasis;
  bool m_wholeBasis = false;  // the basis is every notice of com_el
  std::string sTargetPath;
  std::string sCurrentTable;
  std::int16_t nActivity = 0;
  std::int16_t nSourceVersion = 0;
  std::int16_t nTargetVersion = 0;
  bool lInitializationError = false;
  bool lOwnTargetConn = false;
  bool lLookForDeletes = false;
  bool lConverting = false;
  bool lAttachedSource = false;
  bool lManualUpdate = false;
  bool lDeleteOverride = false;
  bool lWholeTables = false;
  bool lRowByRow = false;
  bool lIngres = false;
  bool lBreak = false;
  bool lAskAboutMissingTable = false;
  std::string sFailedTables;
  std::string sUserPassword;
  std::string sNoticeIdList;
  std::string sGroupIdList;
  std::string sInterruptTable;
  bool lInterruptPending = false;
  std::uint32_t nCriticalDBSize = 0;

  struct SourceKind {
    int dbms;
  };
  // What an engine built on this construction calls itself: the class name
  // its debug boxes carry and the KX_SOFT.INI key of its empty container.
  struct Flavour {
    const char* className;
    const char* containerKey;
  };
  KRVDatabasePair(Flavour flavour, SourceKind kind, TransferWindow* window, sql::Connection* source,
                  sql::Connection* target, std::string sqlText, std::int16_t mode, std::string targetPath,
                  IniFileSpec* settings);
  int m_sourceDbms = 0;
  std::string m_className = "KRVDatabasePair";
  std::string m_containerKey = "EmptyDBV7";

  // The user's limiting condition as given (the basis keeps only its select).
  std::string m_sqlText;
  // The last table copy or adjustment that started, as a cancel names it.
  std::string m_lastStep;
  std::optional<std::string> m_historyFlag;
  // The size guard paused the run (the later tables were skipped).
  bool m_sizePause = false;
  bool m_flushesDeferred = false;
  // The tables this run copied whole, and which of them with their
  // adjustment's work done.
  std::shared_ptr<adjust::AdjustedCopies> m_adjustedCopies;
  std::string m_pauseTable;
  // grp_del of a run with a limiting condition is loaded from the notice
  // list once that is filled (the condition never runs on the target), or
  // from the kept list of an earlier run.
  bool m_grpDelFromNoticeList = false;
  // The tables keyed by the notices' systems come whole: in a whole-table
  // run, and in a run without a condition on a notice list of its own (a
  // kept list may hold some notices only).
  bool m_wholeSystemTables = false;
  void loadGrpDelFromNoticeList();
  // grp_upd filled from the source's groups of the notices in ntc_upd; false
  // (after the box) when it cannot be.
  bool fillGroupList();
  // Whether the group list kept from an earlier run holds no group.
  bool keptGroupListEmpty();
  // Whether this run is a run of this program's again that wrote into the
  // target and did not end (its owner says so; without an owner that says,
  // the target's last history row is this program's row of a run never
  // completed): that run's deletion list keeps the groups it took out of grp.
  bool finishesKilledRun();
  // A connection of the engine's own on a data source; role names its login
  // settings ("Target", "Source").
  std::unique_ptr<sql::Connection> openOwnConnection(const std::string& dsn, const std::string& role);
  // Connections the engine opened itself; closed by the engine.
  // Without a window the settings come from "kx_soft.ini".
  bool m_batchSettings = false;
  std::vector<std::unique_ptr<sql::Connection>> m_ownConnections;
  // A target connection's storage failure, kept when that connection closes.
  std::optional<std::string> m_targetStorageFailure;
  // The source tables the run carried (lower case) and what it did not.
  std::set<std::string> m_carried;
  // A table's copy of this run was committed, or the run went on past its
  // tables (see RowsMayBeDeleted).
  bool m_rowsMayBeDeleted = false;
  std::vector<std::string> m_notCarried;
  // The source tables (lower case) a break of the run left uncopied.
  std::set<std::string> m_bypassed;
  // Each failed-table entry of a table copy with the line the log gives it.
  std::vector<std::pair<std::string, std::string>> m_failedInFull;
  // The columns of each copied source table (as the copies name the table),
  // and whether some copy took the column.
  std::map<std::string, std::map<std::string, bool>> m_sourceColumnsTaken;
  // Rows of the selected notices that a table's own selection left behind,
  // and what a step built into a table of another layout, one line each.
  std::vector<std::string> m_leftBehind;
  // What the database said when a statement of the adjustment runStep runs
  // failed (empty otherwise), for its failed-step line.
  std::string m_stepFailure;
};

}  // namespace kx
