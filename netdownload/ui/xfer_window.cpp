/*
 * A download window that builds its transfer engine (a SpaceDatabasePair) in the constructor,
 * takes its wording from that engine, and runs the download through runXfer. While the download
 * runs, the engine calls back into this window to move the table counters, show the outcome, and
 * reach the owner. Each owner hook asks oWakeUpWnd() for the matching role through answers<>. If
 * the owner lacks the role, the hook falls back to a default. closing() hands the engine's full
 * database name on as the new database name.
 */
#include "netdownload/xfer_window.h"

#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QStyle>

#include "common/fitted_text.h"
#include "common/prompt.h"
#include "common/roles.h"
#include "kx/text.h"
#include "netdownload/space_database_pair.h"
#include "platform/win/paths.h"
#include "transfer_v7/transfer_window_support.h"

namespace kx {

namespace {

QString q(const std::string& text) { return QString::fromStdString(text); }

// Which counter a table feeds (the counter's position in the form).
struct CounterFeed {
  const char* table;
  int counter;
};
// Table names are lower case, and counterFor lowers its argument first, so "PL_Strap" matches
// "pl_strap". Some counters take several tables: strap and pl_strap both add to counter 1, and
// e_ant and s_beam both add to counter 4. Counter 0 (notices) has no table here; only nbrNotices
// sets it.
constexpr CounterFeed kCounterFeeds[] = {
    {"strap", 1}, {"pl_strap", 1}, {"ngma", 2},  {"orbit", 3}, {"e_ant", 4},    {"s_beam", 4},
    {"grp", 5},   {"assgn", 6},    {"emiss", 7}, {"provn", 8}, {"e_as_stn", 9}, {"s_as_stn", 10},
};

// Entry i names m_counters[i], in the same order as the counter positions in kCounterFeeds.
constexpr const char* kCounterNames[] = {"nbrNotices", "nbrStraps", "nbrNgmas",  "nbrOrbits",
                                         "nbrBeams",   "nbrGrps",   "nbrAssgns", "nbrEmiss",
                                         "nbrProvns",  "nbrAEStns", "nbrASStns"};

}  // namespace

XferWindow::XferWindow(Owner* owner, sql::Connection* source, sql::Connection* target,
                       const std::string& sqlText, std::int16_t activity, const std::string& targetPath,
                       bool soundFlag, const std::string& subject, IniFileSpec* settings)
    : _XferWindow(owner) {
  setSoundFlag(soundFlag);
  // Each counter starts at "0", so the first UpdateTableCount adds to a number.
  for (QLabel* counter : m_counters) counter->setText("0");

  m_engine =
      std::make_unique<SpaceDatabasePair>(this, source, target, sqlText, activity, targetPath, settings);
  // On a set-up error the window is marked cancelled and returns at once. The wording, the print
  // button connection and windowReady are all skipped.
  if (m_engine->InitializationError()) {
    setCancelled();
    return;
  }

  chooseWords(subject);
  connect(PrintButtonControl, &QPushButton::clicked, this, [this] { PrintButton(); });
  windowReady();
}

XferWindow::~XferWindow() = default;

void XferWindow::chooseWords(const std::string& subject) {
  const RunWords words = runWords(*m_engine);
  // A conversion leaves the noun out. With subject "ZEZ" and noun "Creation", the text " ZEZ
  // Creation" is put in front of the group's existing title.
  const std::string insert = m_engine->ConvertingDatabase() ? "" : std::string(" ") + words.noun;
  showStatisticsTitle(q(" " + subject + insert) + theGroupBox2->title());
  showTitleLine(*TitleText, std::string(words.verb) + "  " + subject + "  '", m_engine->databaseName(),
                "'.  One moment please...");
  setLabelDescription(
      q("The process of " + std::string(words.gerund) + " a Network-Station List is in progress..."));
}

void XferWindow::StartXfer(bool extra, bool pause, bool wholeTables) {
  // The pause flag goes to runXfer; extra and wholeTables go to the engine's DownLoad.
  runXfer(pause, "", [&] { m_engine->DownLoad(extra, wholeTables); });
}

// ---- messages of the engine ----

void XferWindow::nbrNotices(std::int64_t count) { m_counters[0]->setText(QString::number(count)); }

QLabel* XferWindow::counterFor(const std::string& table) const {
  const std::string name = text::lower(table);
  for (const CounterFeed& feed : kCounterFeeds) {
    if (name == feed.table) return m_counters[feed.counter];
  }
  return nullptr;
}

// An empty text adds rows to the number already shown; any other text replaces what is shown. For
// example, "20" plus 5 shows "25", and after "ok" a later 5 shows "5". Force() runs even when the
// table feeds no counter.
void XferWindow::UpdateTableCount(const std::string& table, std::int64_t rows, const std::string& text) {
  if (QLabel* counter = counterFor(table)) {
    if (text.empty()) {
      // A counter holding a text without numeric value ("ok") counts as 0.
      const std::string current = text::trim(counter->text().toStdString());
      bool numeric = false;
      const qlonglong value = q(current).toLongLong(&numeric);
      counter->setText(QString::number((numeric ? value : 0) + rows));
    } else {
      counter->setText(q(text));
    }
  }
  Force();
}

// An unknown counter name gives an empty string.
std::string XferWindow::counterText(const std::string& name) const {
  for (int i = 0; i < kCounters; ++i) {
    if (name == kCounterNames[i]) return m_counters[i]->text().toStdString();
  }
  return {};
}

void XferWindow::WrapUp(const std::string& title, const std::string& message) {
  PrintButtonControl->setEnabled(true);
  // What this run did not carry (source tables, columns the source lacks)
  // stands under the outcome, a blank line apart from it: this window keeps
  // no log to name it in.
  std::string shown = message;
  // For message "Done" and a not-carried list {"t: 2 rows"}, the label shows "Done\n\nt: 2 rows".
  const auto& notCarried = m_engine->NotCarriedList();
  if (!notCarried.empty()) shown += "\n";
  for (const auto& line : notCarried) shown += "\n" + line;
  showOutcome(title, shown, false, QStyle::SP_MessageBoxInformation);

  // Without a normal pause (batch), the window closes right away. It then shows no failed-table
  // box and sets no focus.
  if (!lNormalPause()) {
    OKButton();
    return;
  }
  if (!sFailedTableList().empty()) {
    infoBox("Update Incomplete!",
            std::string("The following list of tables were not updated.\n") +
                "In the case of using an older database structure, \n" +
                "this may not be a problem; however, if this is not,\n" +
                "the case, you may wish to re-run the transfer with\n" + "the Manual Update flag set: \n\n" +
                sFailedTableList(),
            boxOwner());
  }
  // Enter closes the window now.
  OKButtonControl->setFocus();
}

void XferWindow::DoGroupWarning(std::int64_t limit) {
  TransferWindowBase::DoGroupWarning(std::to_string(limit));
}

bool XferWindow::debugTurnedOn() const {
  // Debug counts as on only when the owner answers DebugOnRole and that role says so.
  const auto* role = answers<DebugOnRole>(oWakeUpWnd());
  return role && role->DebugOn();
}

void XferWindow::OwnerSetPointer(std::optional<int> pointer) { setOwnerPointer(oWakeUpWnd(), pointer); }

void XferWindow::OwnerTablesBegun() {
  if (auto* role = answers<TablesBegunRole>(oWakeUpWnd())) role->TablesBegun();
}

std::optional<bool> XferWindow::OwnerFinishesUnfinishedRun() const {
  if (const auto* role = answers<UnfinishedRunRole>(oWakeUpWnd())) return role->FinishesUnfinishedRun();
  return std::nullopt;
}

bool XferWindow::OwnerRunEnds(sql::Connection& target, bool converted, std::string& error) {
  if (auto* role = answers<RunEndRole>(oWakeUpWnd())) return role->RunEnds(target, converted, error);
  // An owner without RunEndRole lets the run end as successful, with the error left untouched.
  return true;
}

void XferWindow::EndCancelled() {
  // The window is marked cancelled before EndDialog(0), so callers see it as cancelled once it has
  // closed.
  setCancelled();
  EndDialog(0);
}

// ---- hooks of the transfer window ----

KRVDatabasePair* XferWindow::pair() const { return m_engine.get(); }

std::string XferWindow::helpAfterRun(const std::string& act) const {
  return "The " + act + " processing has completed." + "\n" + "\n" + "To print a 'snapshot' image of the " +
         act + " window, click on the printer button found at the bottom of the window." + "\n" + "\n" +
         "To close the " + act +
         " window and continue with the invoking process, click on the middle button found at the bottom "
         "of the window (showing a folder and red checkmark)." +
         "\n";
}

std::string XferWindow::imageFile() const {
  // Without a printer of the owner's the image goes to a PDF file beside the
  // target database.
  std::string file = win::resolvePath(m_engine->fullDatabaseName());
  // The extension is cut only when its dot comes after the last '/'. For example, "d/target.mdb"
  // becomes "d/target", while "a.b/target" is left unchanged.
  const auto dot = file.find_last_of('.');
  const auto slash = file.find_last_of('/');
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) file.resize(dot);
  return file;
}

void XferWindow::closing() {
  // The new name is set only while the engine exists.
  if (m_engine) setNewDbName(m_engine->fullDatabaseName());
}

}  // namespace kx
