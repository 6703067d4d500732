/*
 * Runs one step's statement on the target and commits it on success. On failure it hands the
 * escaped database message to the caller, shows the box and writes the log lines and the
 * statement's own error in the order the Report value picks.
 */
#include "step_sql.h"

#include "../adjustments/adjustment_steps.h"
#include "common/prompt.h"

namespace kx::v7 {

StepSql::StepSql(sql::Connection& target, TransferWindow* window, std::string title, ShowError showError,
                 std::string* failure)
    : m_target(target),
      m_window(window),
      m_title(std::move(title)),
      m_showError(std::move(showError)),
      m_failure(failure) {}

// A drop that fails, as when no such table exists, is passed over without a word.
void StepSql::dropLeftOver(const std::string& workTable) {
  sql::Statement st(m_target, "drop table " + workTable);
  if (st.execute()) st.commit();
}

bool StepSql::run(const std::string& statement, const std::string& boxText, const std::string& logText,
                  Report report) {
  sql::Statement st(m_target, statement);
  if (st.execute()) {
    st.commit();
    st.drop();
    return true;
  }
  const sql::ErrorInfo error = st.status();
  st.drop();
  const std::string said = sql::escapeControls(error.message);
  // An empty message leaves any earlier failure text in place.
  if (m_failure != nullptr && !said.empty()) *m_failure = said;
  infoBox(m_title, boxText + statement);
  if (report == Report::BoxErrorAndLog) m_showError(error, statement);
  if (report != Report::BoxOnly && m_window) {
    m_window->WriteLine2Log(adjust::withDatabaseMessage(logText, said), true);
    m_window->WriteLine2Log("SQL= " + statement, true);
  }
  if (report == Report::BoxLogAndError) m_showError(error, statement);
  return false;
}

}  // namespace kx::v7
