// Services of the pair that every step uses: boxes and window messages,
// settings of the run, statement-failure texts and the platform hooks.

#include <algorithm>
#include <chrono>
#include <ctime>
#include <thread>

#include "common/krv_connection.h"
#include "common/message_pump.h"
#include "common/prompt.h"
#include "pair_internal.h"
#include "platform/sql/odbc.h"
#include "platform/win/sound.h"
#include "platform/win/system_info.h"
#include "transfer_v7/krv_database_pair.h"
#include "transfer_v7/time_of_day.h"

namespace kx {

namespace {

// Now on the local clock, in a strftime format.
std::string localTimeText(const char* format) {
  // localtime_r fills this local tm rather than a buffer shared between calls, and the local
  // clock's zone decides the fields.
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, format, &tm);
  return buf;
}

}  // namespace

// Hours, minutes and seconds on a 24-hour clock, such as "14:05:09".
std::string timeOfDay() { return localTimeText("%H:%M:%S"); }

// With no window attached, debugging always counts as off.
bool KRVDatabasePair::debugTurnedOn() const { return oXferWindow != nullptr && oXferWindow->debugTurnedOn(); }

void KRVDatabasePair::infoBox(const std::string& title, const std::string& text) const {
  // The window, when there is one, owns the box; otherwise the box has no owner.
  kx::infoBox(title, text, oXferWindow ? oXferWindow->boxOwner() : nullptr);
}

void KRVDatabasePair::debugBox(const std::string& title, const std::string& text) const {
  if (debugTurnedOn()) infoBox(title, text);
}

int KRVDatabasePair::yesNo(const std::string& title, const std::string& text) const {
  return kx::yesNoBox(title, text, oXferWindow ? oXferWindow->boxOwner() : nullptr);
}

// This and the next two writers do nothing when no window is attached.
void KRVDatabasePair::log(const std::string& text, bool blankAfter) const {
  if (oXferWindow) oXferWindow->WriteLine2Log(text, blankAfter);
}

void KRVDatabasePair::message(const std::string& text) const {
  if (oXferWindow) oXferWindow->ResetMessage(text);
}

void KRVDatabasePair::debugLine(const std::string& text) const {
  if (oXferWindow) oXferWindow->ResetDbugMsg(text);
}

// Three lines: the statement in angle brackets, then the caption after "Error :", then the
// description after "Desc :".
std::string KRVDatabasePair::failureText(const std::string& statement, const std::string& caption,
                                         const std::string& description) {
  return "SQL = <" + sql::escapeControls(statement) + ">" + "\n" + "Error : " + caption + "\n" +
         "Desc : " + description;
}

// Entries are kept one per line, and FailedTableListInFull splits the list on these newlines.
void KRVDatabasePair::addFailedTable(const std::string& line) { sFailedTables += line + "\n"; }

// Rebuilds the list with each short entry swapped for its full line from m_failedInFull. The used
// flags let one pair serve only one entry, so two identical entries take two different pairs, in
// order.
std::string KRVDatabasePair::FailedTableListInFull() const {
  std::vector<bool> used(m_failedInFull.size(), false);
  std::string list;
  std::size_t from = 0;
  while (from < sFailedTables.size()) {
    // On the last piece, find gives npos when no newline follows, and min clamps it to the end.
    const std::size_t end = std::min(sFailedTables.find('\n', from), sFailedTables.size());
    std::string entry = sFailedTables.substr(from, end - from);
    // Each entry takes its own line, in the order the copies failed: a
    // table that failed twice has two.
    for (std::size_t i = 0; i < m_failedInFull.size(); ++i) {
      if (used[i] || m_failedInFull[i].first != entry) continue;
      used[i] = true;
      entry = m_failedInFull[i].second;
      break;
    }
    // A newline is put back only where the original had one, so a trailing newline survives.
    list += entry + (end < sFailedTables.size() ? "\n" : "");
    from = end + 1;
  }
  return list;
}

void KRVDatabasePair::keyListFailed(const std::string& list, const std::string& statement,
                                    const sql::ErrorInfo& error, std::optional<std::int64_t> rowsRead) {
  // The box appears only in interactive mode, but the line below is always logged and listed.
  if (InteractiveMode())
    infoBox("SQL Statement Failed!?!", failureText(statement, error.sqlState, error.message));
  // rowsRead counts the rows already read, so the failure lies on the next one: 40 rows read gives
  // "at its row 41".
  const std::string where = rowsRead ? " at its row " + std::to_string(*rowsRead + 1) : std::string();
  const std::string line = "=> " + list + ": the list could not be read from the source (" +
                           sql::escapeControls(statement) + ")" + where + ": " +
                           sql::escapeControls(error.message) + ";";
  addFailedTable(line);
  log(line, true);
}

std::string KRVDatabasePair::sourceFileLiteral() const { return v7::jetQuoted(sSourceDBFile); }

// Year first with fixed-width fields, so these stamps sort as text in time order.
std::string KRVDatabasePair::nowStamp() const { return localTimeText("%Y/%m/%d %H:%M:%S"); }

void KRVDatabasePair::pause(int milliseconds) const {
  // The window keeps taking its events (a repaint, a move, Cancel) while the
  // run waits.
  constexpr std::chrono::milliseconds kSlice{20};
  // The steady clock is used so that a change to the wall clock cannot stretch or cut the pause;
  // zero or negative milliseconds return at once.
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  for (auto now = std::chrono::steady_clock::now(); now < end; now = std::chrono::steady_clock::now()) {
    yieldMessages();
    // The last sleep stops at the end: a pause of 50 ms sleeps about 20, 20 and then 10, plus the
    // time spent yielding.
    std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(kSlice, end - now));
  }
}

void KRVDatabasePair::yieldMessages() const { kx::DoEvents(); }

void KRVDatabasePair::warningBeep() const { win::soundOutput().beep(win::kBeepExclamation); }

namespace v7 {

std::string jetQuoted(const std::string& text) { return sql::doubledQuotes(text); }

std::string trim(const std::string& s) { return text::trim(s, text::kWhitespace); }
std::string loginName() { return win::loginName(); }

std::string computerName() { return win::computerName(); }

std::string fileNameToken(const std::string& path) {
  std::string name = path;
  // The folder is cut off first, so a dot in a folder name cannot be taken for the extension:
  // "C:\data\net.v7.mdb" gives "net.v7".
  if (const auto slash = name.find_last_of("\\/"); slash != std::string::npos) name = name.substr(slash + 1);
  if (const auto dot = name.find_last_of('.'); dot != std::string::npos) name = name.substr(0, dot);
  return name;
}

std::size_t findKeyword(const std::string& text, std::string_view word, bool last) {
  // A keyword of the statement: outside quoted literals and bracketed names,
  // and not part of a longer word ("border" holds no "order").
  const std::string low = lower(text);
  std::size_t found = std::string::npos;
  char quote = 0;
  auto isWordChar = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
  for (std::size_t i = 0; i < low.size(); ++i) {
    const char c = low[i];
    // A doubled quote closes the literal and opens it again, so it stays inside. An unclosed quote
    // hides the rest of the text.
    if (quote != 0) {
      if (c == quote) quote = 0;
      continue;
    }
    if (c == '\'' || c == '"') {
      quote = c;
      continue;
    }
    if (c == '[') {
      quote = ']';
      continue;
    }
    if (low.compare(i, word.size(), word) == 0 && (i == 0 || !isWordChar(low[i - 1])) &&
        (i + word.size() >= low.size() || !isWordChar(low[i + word.size()]))) {
      found = i;
      // For the first occurrence the search returns at once; for the last it keeps the latest
      // match seen.
      if (!last) return found;
    }
  }
  return found;
}

}  // namespace v7
}  // namespace kx

#include "platform/sql/odbc.h"

namespace kx::v7 {

bool execute(sql::Connection& conn, const std::string& statement, sql::ErrorInfo* error, bool commit) {
  sql::Statement st(conn, statement);
  const bool ok = st.execute();
  // The status is copied even on success.
  if (error != nullptr) *error = st.status();
  // A commit happens only when the statement succeeded and one was asked for; the statement is
  // dropped in every case.
  if (ok && commit) st.commit();
  st.drop();
  return ok;
}

}  // namespace kx::v7

namespace kx {}  // namespace kx
