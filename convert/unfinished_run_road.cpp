// The conversion road's side of what a run is asked to do, kept in the
// target while it runs: a run into an existing target that a run of this
// program left unfinished goes on only as that same run, which finishes what
// the other began.

#include <algorithm>

#include "common/ini_file_spec.h"
#include "common/prompt.h"
#include "conversion_steps.h"
#include "convert/my_sdi_window.h"
#include "convert/unfinished_run.h"
#include "platform/sql/odbc.h"
#include "transfer_v7/krv_database_pair.h"

namespace kx {

UnfinishedRun MySDIWindow::ThisRun() const {
  return UnfinishedRun(m_nSourceVersion, m_cSQL, m_lOverride, m_cSourceDB, m_sourceIdentity, false,
                       m_selectedNotices, m_deletedNotices);
}

std::optional<std::vector<std::int64_t>> MySDIWindow::SelectedNotices() {
  auto* source = m_oSourceConn ? m_oSourceConn->connection() : nullptr;
  if (!source || !m_services.windows) return std::nullopt;
  // The statement the step's engine runs for its notice list, on the file
  // the source connection reads.
  const auto& step = conversion::stepFor(m_nSourceVersion);
  const std::string sourceFile =
      m_sourceFile.file().empty() ? local(m_cSourceDB) : m_sourceFile.file().string();
  const std::string basis = m_services.windows->queryBasis(step.windowClass, m_cSQL, sourceFile,
                                                           m_nSourceVersion != step.containerVersion);
  sql::Select select(*source, basis);
  std::vector<std::int64_t> notices;
  bool read = select.execute();
  const auto id = read ? select.fieldPosition("ntc_id") : std::nullopt;
  read = read && id.has_value();
  while (read && select.fetch()) notices.push_back(select.field(*id).asInteger());
  read = read && select.status().ok();
  select.close();
  if (!read) return std::nullopt;
  std::sort(notices.begin(), notices.end());
  notices.erase(std::unique(notices.begin(), notices.end()), notices.end());
  return notices;
}

std::optional<std::vector<std::int64_t>> MySDIWindow::DeletedNotices() {
  // Only an engine that takes the source's deletion list, told to by the
  // settings it is given, deletes notices the run does not select.
  const std::vector<std::int64_t> none;
  if (!conversion::stepFor(m_nSourceVersion).deletesListedNotices || !m_oQueryIni ||
      !m_oQueryIni->getLogical("KXInternal", "LookForDeletes", false))
    return none;
  auto* source = m_oSourceConn ? m_oSourceConn->connection() : nullptr;
  if (!source) return std::nullopt;
  if (!source->tableExists("ntc_del")) return none;
  // The engine takes the list whole, whatever the condition selects.
  sql::Select select(*source, "select ntc_id from ntc_del");
  std::vector<std::int64_t> notices;
  bool read = select.execute();
  while (read && select.fetch()) notices.push_back(select.field(1).asInteger());
  read = read && select.status().ok();
  select.close();
  if (!read) return std::nullopt;
  std::sort(notices.begin(), notices.end());
  notices.erase(std::unique(notices.begin(), notices.end()), notices.end());
  return notices;
}

std::optional<bool> MySDIWindow::FinishesUnfinishedRun() const {
  // An existing target that keeps no record of a run says nothing by one:
  // its history tells whether a run of this program did not end.
  if (m_lOverride && !m_runFoundBefore) return std::nullopt;
  return m_finishesUnfinishedRun;
}

bool MySDIWindow::ReadKeptRun(std::optional<UnfinishedRun>& kept, const std::string& operation) {
  kept.reset();
  std::string error = "no connection to the target";
  auto* target = m_oTargetConn ? m_oTargetConn->connection() : nullptr;
  // A target the host reaches through no SQL connection (a stand-in of a
  // host's own) keeps no runs.
  if (m_oTargetConn && !target) return true;
  if (target && UnfinishedRun::read(*target, kept, error)) return true;
  Refuse("The target database <" + sql::escapeControls(m_cTargetDB) +
         ">: what a run into it was asked to do (" + std::string(kRunRecordTable) + ") cannot be read (" +
         error + "). " + operation +
         " cannot know whether it would leave another run's rows half converted, and leaves the target "
         "untouched.");
  return false;
}

bool MySDIWindow::UnfinishedRunRefuses(const std::string& operation, const std::string& what) {
  std::optional<UnfinishedRun> earlier;
  if (!ReadKeptRun(earlier, operation)) return true;
  std::string run;
  if (earlier) {
    run = earlier->described();
  } else {
    // A run of an earlier build kept no record: its history row, still as
    // a run writes it before its first table, tells that it did not end.
    auto* target = m_oTargetConn ? m_oTargetConn->connection() : nullptr;
    if (!target || !lastHistoryRowUnfinished(*target, Mnemonic())) return false;
    run = "a conversion by this program whose history row still says it did not end (\"Update aborted\")";
  }
  Refuse("The target database <" + sql::escapeControls(m_cTargetDB) +
         "> holds what a conversion into it that did not run to its end left half converted: " + run + ". " +
         what + " Run that conversion again first: it finishes what it began (or replace the target). " +
         operation + " leaves the target untouched.");
  return true;
}

bool MySDIWindow::OtherRunUnfinished() {
  m_finishesUnfinishedRun = false;
  m_runFoundBefore = false;
  m_selectedNotices.reset();
  m_deletedNotices = std::vector<std::int64_t>{};
  // A fresh container holds no run of its own yet.
  if (!m_lOverride) return false;
  // The notices this run selects and those it deletes, known before it
  // writes anything: the target keeps them with the run, and a run that
  // failed a table is finished only by a run that selects or deletes every
  // one of its notices.
  m_selectedNotices = SelectedNotices();
  m_deletedNotices = DeletedNotices();
  std::optional<UnfinishedRun> earlier;
  if (!ReadKeptRun(earlier, "This run")) return true;
  if (!earlier) return false;
  m_runFoundBefore = true;
  const UnfinishedRun now = ThisRun();
  if (earlier->sameRunAs(now)) {
    m_finishesUnfinishedRun = true;
    return false;
  }
  // A record of an earlier build does not say which file its run read: no
  // run can be known to be that one again.
  const std::string remedy =
      earlier->takesAnotherSource()
          ? std::string(" Run that conversion again first, from a source that ") +
                (earlier->deletedAny() ? "selects or deletes every notice it selected or deleted"
                                       : "selects every notice it selected") +
                " (its own source, mended): it finishes what it began; then run this one (or replace the "
                "target)."
      : earlier->takesItsOwnFileMended()
          ? " Run that conversion again first, from the very file that run read, mended in place or as it "
            "was (which notices it selected was not kept, so no other file can be known to select them "
            "all): it finishes what it began; then run this one (or replace the target)."
      : earlier->knowsSourceFile()
          ? " Run that conversion again first: it finishes what it began; then run this one (or replace the "
            "target)."
          : " That run was recorded by an earlier build of this program, which did not keep which file it "
            "read as its source, so no run can be known to finish what it began: replace the target "
            "(Replace) to convert it anew.";
  Refuse("The target database <" + sql::escapeControls(m_cTargetDB) +
         "> holds what a conversion into it that did not run to its end left half converted: " +
         earlier->described() + ". This run is " + now.described() +
         ", and would leave those rows as they are." + earlier->otherSource(now) + remedy +
         " This run leaves the target untouched.");
  return true;
}

bool MySDIWindow::RecordRun() {
  std::string error = "no connection to the target";
  auto* target = m_oTargetConn ? m_oTargetConn->connection() : nullptr;
  if (m_oTargetConn && !target) return true;  // a stand-in keeps no runs
  if (target && ThisRun().write(*target, error)) return true;
  m_lastError = "The target database <" + sql::escapeControls(m_cTargetDB) +
                "> cannot keep what this run is asked to do while the run converts into it: " + error;
  beep(Beep::Exclamation);
  infoBox("KRV Conversion Error", m_lastError);
  return false;
}

bool MySDIWindow::ForgetRun(bool ranToItsEnd, bool toldWhatFailed, std::string& why, std::string* finishing,
                            bool rowsMayBeDeleted) {
  // A run that wrote no table leaves the target as it found it: a run kept
  // before stays, as does a run that did not end.
  const bool nothingWritten = m_lOverride && !m_tablesBegun && !m_runFoundBefore;
  // A run that wrote tables and ended short of its end because a table
  // failed (it told which) keeps its record, noted as ended so: the source
  // is then the user's to mend before the run is repeated. A killed run's
  // record, and that of a run the user stopped, which left its rows as half
  // converted as a kill does, ask for the very file that run read.
  const bool endedShort = !ranToItsEnd && m_tablesBegun && toldWhatFailed;
  if (!ranToItsEnd && !nothingWritten && !endedShort) return true;
  std::string error = "no connection to the target";
  auto* target = m_oTargetConn ? m_oTargetConn->connection() : nullptr;
  if (m_oTargetConn && !target) return true;  // a stand-in keeps no runs
  // The engines of the later steps close the connection they were given
  // as they go on with their own.
  std::unique_ptr<Database> reconnected;
  if (!target || !target->isConnected()) {
    reconnected = ReconnectTarget(error);
    target = reconnected ? reconnected->connection() : nullptr;
  }
  // A run that broke off before any of its deletions was committed left
  // every notice its source lists for deletion as it was: the run that
  // finishes it need not delete them. A record this run took the place of
  // keeps the notices of the run it was.
  const bool deletedNone = endedShort && !rowsMayBeDeleted && !m_runFoundBefore;
  if (deletedNone && m_deletedNotices) m_deletedNotices = std::vector<std::int64_t>{};
  const UnfinishedRun run = ThisRun();
  const bool forgotten =
      target && (endedShort ? UnfinishedRun::markEnded(*target, error, deletedNone ? &run : nullptr)
                            : UnfinishedRun::forget(*target, error));
  if (reconnected) reconnected->disconnect();
  const auto touched = run.touched();
  if (forgotten && endedShort && m_lOverride && finishing)
    *finishing =
        "The target database <" + sql::escapeControls(m_cTargetDB) +
        "> keeps the rows this run left half converted" + (run.deletedAny() ? " or deleted" : "") +
        ": run this conversion again (the version-" + std::to_string(m_nSourceVersion) +
        " database into the existing target, Override, " +
        (conversion::lowerTrim(m_cSQL).empty() ? "without a condition" : "with the same condition") +
        ") to finish them, " +
        (!touched ? "from this source's file as it is now (the notices this run " +
                        std::string(m_selectedNotices ? "deleted" : "selected") + " could not be read)"
         : run.deletedAny()
             ? "from this source once mended, or from another source that selects, or deletes through its "
               "ntc_del, every one of the " +
                   std::to_string(touched->size()) + " notices this run selected or deleted"
             : "from this source once mended, or from another source that selects every one of the " +
                   std::to_string(touched->size()) + " notices this run selected") +
        "; any other run into it is refused until then.";
  if (forgotten) return true;
  if (endedShort) {
    why = "The target database <" + sql::escapeControls(m_cTargetDB) +
          ">: that this run ended short of its end could not be noted in it (" + error +
          "): the next run into it must read this run's source file as it is now.";
    return false;
  }
  why = "The target database <" + sql::escapeControls(m_cTargetDB) +
        ">: what this run was asked to do could not be taken out of it (" + error +
        "): the next run into it that is not this run is refused. Run the conversion again.";
  return false;
}

}  // namespace kx
