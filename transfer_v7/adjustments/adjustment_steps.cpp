/*
 * Runs the adjustments' statements on the target connection. StepRunner executes and commits each
 * statement; on failure it shows a box, writes log lines through the window when there is one, and
 * keeps the database's message for the caller. atOnce runs a list of native statements as one
 * transaction after checking the written table for triggers, with ManualCommit holding automatic
 * commit off for that scope. RunScope appends a test on the run's notices or groups to WHERE
 * conditions, and the free functions format log lines and quote paths.
 */
#include "adjustment_steps.h"

#include <cctype>

#include "common/prompt.h"
#include "kx/text.h"
#include "platform/sql/odbc.h"

namespace kx::adjust {

StepRunner::StepRunner(sql::Connection& target, TransferWindow* window, std::string errorTitle,
                       std::string* failure)
    : m_target(target), m_window(window), m_errorTitle(std::move(errorTitle)), m_failure(failure) {}

bool StepRunner::run(const Step& step) {
  sql::Statement statement(m_target, step.sql);
  if (!statement.execute()) {
    const std::string said = statement.status().message;
    statement.drop();
    reportFailure(m_errorTitle, step.boxText, step.logLine, step.sql, said);
    return false;
  }
  // Each step is committed on its own, so in runAll the steps that ran before a failing one stay.
  statement.commit();
  return true;
}

bool StepRunner::runAll(const std::vector<Step>& steps) {
  for (const Step& step : steps) {
    if (!run(step)) return false;
  }
  return true;
}

void StepRunner::runIgnoringFailure(const std::string& sql) {
  sql::Statement statement(m_target, sql);
  statement.execute();
  statement.commit();
}

void StepRunner::reportFailure(const std::string& boxTitle, const std::string& boxText,
                               const std::string& logLine, const std::string& sql,
                               const std::string& databaseMessage) {
  const void* owner = m_window ? m_window->boxOwner() : nullptr;
  // The log line and m_failure take the escapeControls form of the message. The box appends the
  // message as given, and only when that form is not empty.
  const std::string said = sql::escapeControls(databaseMessage);
  infoBox(boxTitle, boxText + sql + (said.empty() ? "" : "\n\n" + databaseMessage), owner);
  if (m_window) {
    m_window->WriteLine2Log(withDatabaseMessage(logLine, said), true);
    m_window->WriteLine2Log("SQL= " + sql, true);
  }
  // A failure without a message leaves an earlier message in *m_failure as it was.
  if (m_failure != nullptr && !said.empty()) *m_failure = said;
}

void StepRunner::reportProblem(const std::string& reason) {
  infoBox(m_errorTitle, reason, m_window ? m_window->boxOwner() : nullptr);
  if (m_window) m_window->WriteLine2Log(m_errorTitle + ": " + reason, true);
}

bool StepRunner::commit() { return m_target.commit(); }

bool StepRunner::mayHaveTriggers(const std::string& table) {
  // The name is the adjustment's own, never outside input.
  const std::string named = "type = 'trigger' AND tbl_name = '" + table + "' COLLATE NOCASE";
  const auto triggers =
      m_target.nativeInteger("SELECT (SELECT count(*) FROM sqlite_master WHERE " + named +
                             ") + (SELECT count(*) FROM sqlite_temp_master WHERE " + named + ")");
  // When the count gives no answer, the table counts as possibly having triggers, so atOnce goes
  // ahead only on a count of zero over sqlite_master and sqlite_temp_master.
  return !triggers || *triggers > 0;
}

std::optional<bool> StepRunner::atOnce(const std::string& writtenTable,
                                       const std::vector<std::string>& statements) {
  if (mayHaveTriggers(writtenTable)) return std::nullopt;
  ManualCommit manual(m_target);
  // This commit ends whatever was pending before, so the rollback below undoes only this list's
  // statements, including those that had already succeeded.
  m_target.commit();
  for (const std::string& statement : statements) {
    if (!m_target.executeNative(statement)) {
      m_target.rollback();
      return std::nullopt;
    }
  }
  m_target.commit();
  return true;
}

ManualCommit::ManualCommit(sql::Connection& target) : m_target(target), m_was(target.autoCommit()) {
  // The connection is switched only when it had automatic commit on, and the destructor switches
  // it back only in that case.
  if (m_was) m_target.setAutoCommit(false);
}

ManualCommit::~ManualCommit() {
  if (m_was) m_target.setAutoCommit(true);
}

namespace {
constexpr const char* kNoticeList = "(select ntc_id from ntc_upd)";
}

std::string RunScope::notices(const std::string& condition, const std::string& column) const {
  return narrowed(condition, column + " in " + kNoticeList);
}

std::string RunScope::groups(const std::string& condition, const std::string& column) const {
  return narrowed(condition, column + " in " + groupList());
}

std::string RunScope::groupList() {
  return std::string("(select grp_id from grp where ntc_id in ") + kNoticeList + ")";
}

std::string RunScope::narrowed(const std::string& condition, const std::string& test) const {
  if (m_wholeTables) return condition;
  // The blanks that end the condition end the narrowed one too.
  const std::size_t end = condition.find_last_not_of(' ') + 1;
  std::string kept = condition.substr(0, end);
  if (text::lower(kept).find(" or ") != std::string::npos) kept = "(" + kept + ")";
  return kept + " and " + test + condition.substr(end);
}

bool silently(sql::Connection& target, const std::string& sql) {
  sql::Statement statement(target, sql);
  if (!statement.execute()) return false;
  statement.commit();
  return true;
}

std::string withDatabaseMessage(const std::string& line, const std::string& message) {
  if (message.empty()) return line;
  const bool period = !line.empty() && line.back() == '.';
  // Example: "Cannot copy." with "disk full" gives "Cannot copy: disk full".
  return line.substr(0, line.size() - (period ? 1 : 0)) + ": " + message;
}

std::string quotedPath(const std::string& path) {
  std::string quoted;
  for (char c : path) {
    quoted += c;
    // Example: it's.db becomes it''s.db.
    if (c == '\'') quoted += '\'';
  }
  return quoted;
}

}  // namespace kx::adjust
