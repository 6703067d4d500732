// Small routines of the main dialog that the conversion road does not call:
// SQL text of values, a column listing, two fill-in updates of the target and
// the marks of the version step.

#include <QCoreApplication>
#include <algorithm>
#include <cctype>

#include "common/prompt.h"
#include "convert/my_sdi_window.h"
#include "kx/text.h"
#include "platform/sql/odbc.h"

namespace kx {

namespace {

using kx::text::trim;

}  // namespace

// Returns SQL NULL for an absent number. Otherwise any leading spaces of the formatted text are
// dropped, so "   12.5" becomes "12.5", and text of only spaces becomes empty.
std::string MySDIWindow::DBNumber2String(std::optional<double> number, int length, int decimals) {
  if (!number) return "NULL";
  std::string text = sql::formatNumber(*number, length, decimals);
  text.erase(0, text.find_first_not_of(' '));
  return text;
}

// An absent value becomes the bare word NULL, not an empty quoted string. A present value is
// trimmed before it is quoted.
std::string MySDIWindow::Field2String(const std::optional<std::string>& text) {
  if (!text) return "NULL";
  // The literal is SQL text: a quote inside the value must not end it.
  return "'" + sql::doubledQuotes(trim(*text)) + "'";
}

// Joins the table's column names with commas and lowercases them. On a failure it shows the error,
// disconnects the connection and returns an empty string, just as a table without columns would.
std::string MySDIWindow::GetFieldList(const std::string& table, Database& connection) {
  std::string list;
  try {
    for (const std::string& name : connection.columnNames(table)) list += "," + name;
  } catch (const std::exception& e) {
    errorBox("SQL Error", e.what());
    connection.disconnect();
    return {};
  }
  // Drops the leading comma, so ",A,B" becomes "a,b" after lowercasing.
  if (!list.empty()) list.erase(0, 1);
  return kx::text::lower(list);
}

bool MySDIWindow::SupplimentComEl() {
  setCursor(Qt::WaitCursor);
  setMessage("Updating Common Elements Table ...");
  setStatus("Updating Common Elements Table ...");
  // Lets the wait cursor and the message appear before the statement blocks.
  QCoreApplication::processEvents();
  const std::string statement =
      "update com_el, e_stn set com_el.ctry = e_stn.ctry where e_stn.ntc_id = com_el.ntc_id";
  std::string error;
  // Without a target connection the statement is not run and the update counts as failed.
  const bool updated = m_oTargetConn && m_oTargetConn->executeAndCommit(statement, error);
  if (!updated) {
    infoBox("COM_EL Update Error", "Cannot update com_el table; sql: " + statement);
    infoBox("Statement Status", m_oTargetConn ? error : std::string("No target connection"));
  }
  unsetCursor();
  return updated;
}

bool MySDIWindow::SupplimentFreq() {
  struct Phase {
    const char* message;
    std::string statement;
  };
  const Phase phases[] = {
      {"Updating Frequency Overlap Table (phase 1)...",
       "update freq, grp set freq.pux_no=grp.pux_no, freq.d_prot_eff=grp.d_prot_eff where freq.grp_id = "
       "grp.grp_id"},
      {"Updating Frequency Overlap Table (phase 2)...",
       "update freq, notice set freq.ntc_type=notice.ntc_type where freq.ntc_id = notice.ntc_id"},
  };
  setCursor(Qt::WaitCursor);
  bool updated = false;
  // Both phases always run in order. A failed first phase does not stop the second.
  for (const Phase& phase : phases) {
    setMessage(phase.message);
    setStatus(phase.message);
    QCoreApplication::processEvents();
    std::string error;
    updated = m_oTargetConn && m_oTargetConn->executeAndCommit(phase.statement, error);
    if (!updated) {
      infoBox("COM_EL Update Error", "Cannot update freq table from grp; sql: " + phase.statement);
      infoBox("Statement Status", m_oTargetConn ? error : std::string("No target connection"));
    }
  }
  // The outcome is the second phase's.
  setMessage(std::string("Frequency Overlap Table has ") + (updated ? "been" : "not been") + " updated.");
  unsetCursor();
  QCoreApplication::processEvents();
  return updated;
}

// At most one step is chosen. Source 3, 4 or 5 selects its major step. The 6 to 6.1 step applies
// only when none of those does and the source sub-version is lower than the target's, e.g. source
// 6.0 with target 6.1.
void MySDIWindow::ResetWhichConvert() {
  m_l3To4 = m_nSourceVersion == 3;
  m_l4To5 = m_nSourceVersion == 4;
  m_l5To6 = m_nSourceVersion == 5;
  m_l6To61 = !m_l3To4 && !m_l4To5 && !m_l5To6 && m_nSourceSubVersion < m_nTargetSubVersion;
}

}  // namespace kx
