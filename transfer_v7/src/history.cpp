// The transfer's row in upd_hist: written as not completed before the first
// table, completed with the outcome at the end.

#include <algorithm>
#include <chrono>

#include "common/prompt.h"
#include "pair_internal.h"
#include "platform/sql/odbc.h"
#include "transfer_v7/krv_database_pair.h"

namespace kx {

namespace {

// Values are cut to their column's width, so that a long path or name does
// not cost the whole row. A path keeps its end (the file name).
std::string fit(const std::string& value, std::size_t width) { return value.substr(0, width); }
std::string fitTail(const std::string& value, std::size_t width) {
  return value.size() <= width ? value : value.substr(value.size() - width);
}

// The source's path and name keep their whole value up to the width of
// their columns.
constexpr std::size_t kSourceColumnWidth = 255;

}  // namespace

// Reads back the flag of the row whose d_update equals the stamp. It gives nullopt when the select
// fails, when it finds no row or when the flag is null, and otherwise the trimmed text. After a
// refused commit, DownLoad compares this result with m_historyFlag.
std::optional<std::string> v7::historyFlagInFile(sql::Connection& conn, const std::string& stamp) {
  sql::Select sel(conn, "select f_success from upd_hist where d_update=#" + stamp + "#");
  if (!sel.execute() || !sel.fetch()) return std::nullopt;
  const sql::Value flag = sel.field(1);
  sel.close();
  if (flag.isNull()) return std::nullopt;
  return trim(flag.asText());
}

// Inserts the run's row as 'N' with 'Update aborted', so a run that never reaches UpdateHistory
// leaves exactly the mark lastHistoryRowUnfinished looks for. Returns the stamp as the row's key.
// On failure the stamp is empty, so DownLoad does not complete a row that was never written.
std::string KRVDatabasePair::WriteHistory() {
  if (!IsTablePresent("upd_hist", *oTargetConn)) CreateHistory();
  const std::string operatorName = v7::trim(v7::loginName());
  const std::string computer = v7::trim(v7::computerName());
  std::string stamp = nowStamp();
  std::string mnemonic = "unknown";
  if (oXferWindow) {
    if (auto m = oXferWindow->OwnerMnemonic()) mnemonic = *m;
  }

  // The stamp is spliced in as a #date# literal and the other five values are bound, in
  // CreateHistory's column order: oper_id, pc_id, prog_mne, upd_db and upd_src.
  sql::Statement st(*oTargetConn,
                    "insert into upd_hist values (#" + stamp + "#,?,?,?,?,?,'N','Update aborted')");
  // Each width matches its CHAR column. For upd_db, a 300-character path keeps its last 255
  // characters.
  st.bind({sql::Value::text(fit(operatorName, 20)), sql::Value::text(fit(computer, 20)),
           sql::Value::text(fit(mnemonic, 12)), sql::Value::text(fitTail(sSourceDBFile, kSourceColumnWidth)),
           sql::Value::text(fit(v7::fileNameToken(sSourceDBFile), kSourceColumnWidth))});
  // The pause sets the stamps of two rows a second apart; what a later copy
  // only reads from the source is prepared meanwhile.
  const auto pauseEnds = std::chrono::steady_clock::now() + std::chrono::milliseconds(1000);
  prepareCopies();
  // The pause is only what remains of the second after prepareCopies. If preparing took 300 ms,
  // the pause is 700 ms; if it took longer than 1000 ms, the negative remainder is clamped to 0.
  pause(static_cast<int>(std::max<std::int64_t>(
      0, std::chrono::duration_cast<std::chrono::milliseconds>(pauseEnds - std::chrono::steady_clock::now())
             .count())));
  if (st.execute()) {
    log("Update History record inserted into database: " + stamp, true);
    m_historyFlag = "N";
  } else {
    const std::string error = st.status().describe();
    log("Update History record insertion failed. (" + stamp + ")", true);
    historyFailed("could not be written", error);
    m_historyFlag = "";
    stamp.clear();
  }
  st.drop();
  return stamp;
}

// The flag is X for a broken-off run, with the bypass text. It is Y when nothing failed, or when
// the failed text is exactly "6.0 to 6.1", and P otherwise.
KRVDatabasePair& KRVDatabasePair::UpdateHistory(const std::string& stamp, bool failed,
                                                const std::string& message) {
  std::string flag;
  std::string comment;
  if (failed) {
    flag = "X";
    comment = message;
  } else if (sFailedTables.empty()) {
    flag = "Y";
    comment = "Successfully " + std::string(nActivity == 0 ? "created" : "updated") + " @ " + timeOfDay();
  } else if (sFailedTables == "6.0 to 6.1") {
    flag = "Y";
    comment = message;
  } else {
    flag = "P";
    comment = "Completed with problems";
  }
  const std::string statement = "update upd_hist set f_success=?, comments=? where d_update=#" + stamp + "#";
  sql::Statement st(*oTargetConn, statement);
  // The comment is cut to 50 characters, the width of the comments column.
  st.bind({sql::Value::text(flag), sql::Value::text(fit(comment, 50))});
  if (st.execute()) {
    // If the update fails, m_historyFlag keeps its earlier value ('N'), so finishRun counts the
    // run as no success.
    m_historyFlag = flag;
  } else {
    const sql::ErrorInfo error = st.status();
    showErrorMsg(error, statement);
    infoBox("UpdateHistory Method",
            "This shouldn't happen since history was written. check sql:\n\n" + statement);
    // The detail is empty because showErrorMsg has already shown the reason, so no second box
    // appears.
    historyFailed("could not be completed", std::string());
  }
  st.drop();
  return *this;
}

void KRVDatabasePair::historyFailed(const std::string& what, const std::string& detail) {
  const std::string line = "=> upd_hist: the history row of this run " + what + ";";
  addFailedTable(line);
  log(line, true);
  // Without the reason (shown already) there is no box of its own.
  if (!detail.empty())
    kx::errorBox("Update History Error", line.substr(3) + "\n" + detail,
                 oXferWindow ? oXferWindow->boxOwner() : nullptr);
}

// Runs that are not interactive have no owner to tell, so they count as written. On failure,
// DownLoad calls UpdateHistory again. The line added here makes sFailedTables non-empty, so the
// row turns from Y to P.
bool KRVDatabasePair::writeOwnersEnd(bool converted) {
  std::string error;
  if (!InteractiveMode() || oXferWindow->OwnerRunEnds(*oTargetConn, converted, error)) return true;
  const std::string line = "=> " + databaseName() +
                           ": the end of this run could not be written into the target with its last "
                           "commit (" +
                           error + ");";
  addFailedTable(line);
  log(line, true);
  return false;
}

// The unique index on d_update refuses a second row with the same stamp, which is why WriteHistory
// spaces its stamps a second apart.
void KRVDatabasePair::CreateHistory() {
  const std::string create = std::string("CREATE TABLE upd_hist (") + "d_update  DATE NOT NULL, " +
                             "oper_id   CHAR(20), " + "pc_id     CHAR(20), " + "prog_mne  CHAR(12), " +
                             "upd_db    CHAR(255), " + "upd_src   CHAR(255), " + "f_success CHAR(1), " +
                             "comments  CHAR(50)) ";
  const bool created = v7::execute(*oTargetConn, create, nullptr, false);
  log(created ? "Update-History table successfully created." : "Update-History table creation failed.", true);
  // The index is tried only on a table this call created.
  if (!created) return;
  const bool indexed = v7::execute(
      *oTargetConn, "CREATE UNIQUE INDEX ByDate ON upd_hist (d_update) WITH PRIMARY", nullptr, false);
  log(indexed ? "Update-History index successfully created." : "Update-History index creation failed.", true);
}

}  // namespace kx
