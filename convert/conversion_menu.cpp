// The main dialog's smaller menu commands of the conversion road: the SQL
// limitation window and its data source, and the update of the delete
// tables alone.

#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <filesystem>

#include "common/prompt.h"
#include "convert/my_sdi_window.h"
#include "platform/sql/dsn_attributes.h"
#include "platform/sql/odbc.h"

namespace kx {

namespace fs = std::filesystem;

// The SQL limitation window, given no connection, works on its own data
// source "KRV-CD32": before a conversion the utility points it, read-only, at
// the chosen source database or, while none is chosen, at the last database
// it converted, defining it when it does not exist yet. Without such a file a
// data source that exists is left as it is, and a missing one is defined
// without a database, so that the window opens all the same (with no tables
// to list) and the condition written in it is kept for the next Convert. A
// definition the installer cannot write keeps the window closed: the box names
// the file of the data sources and why it refuses the write.
bool MySDIWindow::DefineSqlWindowSource() {
  DataSourceSpec spec;
  spec.name = "KRV-CD32";
  spec.readOnly = true;
  spec.userId = "Admin";
  spec.description = "KRV database of the SQL limitation window";
  std::string path = m_cSourceDB;
  if (path.empty() || !fs::exists(local(path)))
    path = m_oSettingsIni->GetString("Kestrin627", "LastDatabase");
  auto& databases = *m_services.databases;
  if (!path.empty() && fs::exists(local(path))) {
    if (!PrepareSourceFile(path, spec.file)) return true;
    if (databases.updateDataSource(spec) || databases.addDataSource(spec)) return true;
    m_lastError = "Can't point ODBC source [ " + spec.name + " ] at the source database " +
                  sql::escapeControls(local(path)) + withCause(databases.whyNotDefined());
    infoBox("KRV Update Error", m_lastError);
    return false;
  }
  if (databases.hasDataSource(spec.name) || databases.addDataSource(spec)) return true;
  // The words the window itself uses when it finds no data source, with the cause.
  m_lastError = "Cannot connect to ODBC source [ " + spec.name + " (MDB) ].  Please check your ODBC setup!";
  if (const auto why = databases.whyNotDefined(); !why.empty())
    m_lastError += "\n\nThe data source " + spec.name + " cannot be defined: " + why + ".";
  beep(Beep::Hand);
  infoBox("ODBC Connect Error!", m_lastError);
  return false;
}

void MySDIWindow::ConstructSQL() {
  if (RefusedDuringRun()) return;
  if (!m_oSourceConn && m_services.databases && !DefineSqlWindowSource()) return;
  const auto text = m_cSQL.empty() ? std::string("select * from com_el where") : m_cSQL;
  auto window = m_services.windows
                    ? m_services.windows->createSqlWindow("AdHocSQLWindow", *this, m_oSourceConn.get(), text)
                    : nullptr;
  if (!window) {
    infoBox("KRV Conversion Error", "The SQL limitation window class AdHocSQLWindow is not registered.");
    return;
  }
  window->Show();
  m_cSQL = window->Result() == 0 ? std::string() : window->sSQLstatement();
  unsetCursor();
}

void MySDIWindow::OnlyUpdateDeletes() {
  if (RefusedDuringRun()) return;
  // The lists are those a run that did not end goes on from.
  if (CheckConnections() &&
      !UnfinishedRunRefuses("Copy Delete Tables",
                            "Copying the deletion tables (ntc_del, grp_del) would replace the lists that run "
                            "deletes from when it is run again, and leave its rows half converted."))
    IncludeDeletes();
}

void MySDIWindow::IncludeDeletes() {
  setCursor(Qt::WaitCursor);
  setMessage("Updating Delete Tables ...");
  m_SQLText->setFocus();
  setStatus("Updating Delete Tables ...");
  QCoreApplication::processEvents();

  struct Step {
    std::string sql;
    const char* failure;
  };
  // The lists are read from the file the source connection reads: an Access
  // source's working copy, which the statement can attach, not the Access file.
  const std::string from = m_sourceFile.file().empty() ? local(m_cSourceDB) : m_sourceFile.file().string();
  const Step steps[] = {
      {"delete * from ntc_del", "Cannot delete ntc_del table data"},
      {"insert into  ntc_del select * from ntc_del in '" + from + "'", "Cannot insert ntc_del table data"},
      {"delete * from grp_del", "Cannot delete grp_del table data"},
      {"insert into  grp_del select * from grp_del in '" + from + "'", "Cannot insert grp_del table data"},
  };
  bool updated = !PathRefused(from, "source");
  for (const auto& step : steps) {
    if (!updated) break;
    std::string error;
    if (!m_oTargetConn->executeAndCommit(step.sql, error)) {
      infoBox("Delete Table Error", std::string(step.failure) + "; sql: " + step.sql);
      infoBox("Statement Status", error);
      updated = false;
    }
  }
  setMessage(std::string("Delete Tables have ") + (updated ? "been" : "not been") + " updated.");
  unsetCursor();
  QCoreApplication::processEvents();
}

}  // namespace kx
