#pragma once
// The statement pattern shared by the adjustments: run a statement on the
// target, commit it, and on failure show the box, write the two log lines and
// stop.

#include <optional>
#include <string>
#include <vector>

#include "transfer_v7/transfer_window.h"

namespace kx {
namespace sql {
class Connection;
}

namespace adjust {

// One statement of an adjustment with the texts of its failure.
struct Step {
  std::string sql;
  std::string boxText;  // shown before the failing statement ("...  SQL= ")
  std::string logLine;  // the whole first log line ("<title>: <reason>")
};

class StepRunner {
 public:
  // failure, when given, receives what the database said when a statement
  // failed.
  StepRunner(sql::Connection& target, TransferWindow* window, std::string errorTitle,
             std::string* failure = nullptr);

  // Executes the statement and commits it; false after reporting a failure.
  bool run(const Step& step);
  // Runs the steps in order; false at the first failure.
  bool runAll(const std::vector<Step>& steps);
  // Executes and commits, ignoring the outcome.
  void runIgnoringFailure(const std::string& sql);
  // Reports a failure of sql: box titled boxTitle with boxText + sql, the log
  // line and "SQL= " + sql, each followed by a line holding one blank. The
  // database's message, when given, follows the statement in the box and the
  // log line after ": ".
  void reportFailure(const std::string& boxTitle, const std::string& boxText, const std::string& logLine,
                     const std::string& sql, const std::string& databaseMessage = std::string());
  // Reports a failure that is no statement's: box titled with the error
  // title showing reason, and the log line "<error title>: <reason>", followed
  // by a line holding one blank.
  void reportProblem(const std::string& reason);
  bool commit();
  // The stand-in's own statements standing for some of the rule's: run in
  // one transaction and committed, true. Nothing of them stays and nullopt
  // comes back where they cannot stand for the rule's statements (the
  // connection is not to the stand-in; the written table has triggers,
  // which the rule's statements fire row by row in their own order) or one
  // of them fails: the caller then runs the rule's statements.
  std::optional<bool> atOnce(const std::string& writtenTable, const std::vector<std::string>& statements);
  // True unless the stand-in says the table has no triggers.
  bool mayHaveTriggers(const std::string& table);

  sql::Connection& target() { return m_target; }
  TransferWindow* window() { return m_window; }
  const std::string& errorTitle() const { return m_errorTitle; }

 private:
  sql::Connection& m_target;
  TransferWindow* m_window;
  std::string m_errorTitle;
  std::string* m_failure;
};

// Automatic commit off while a form commits by itself, back as it was at the
// end of the scope.
class ManualCommit {
 public:
  explicit ManualCommit(sql::Connection& target);
  ~ManualCommit();
  ManualCommit(const ManualCommit&) = delete;
  ManualCommit& operator=(const ManualCommit&) = delete;

 private:
  sql::Connection& m_target;
  bool m_was;
};

// Keeps the statements of an adjustment to the rows of the current run. For
// whole tables every text stays as it is; otherwise a condition gets
// "and <column> in (<the run's keys>)" added, in parentheses first when it
// has an "or" of its own.
class RunScope {
 public:
  explicit RunScope(bool wholeTables) : m_wholeTables(wholeTables) {}

  bool wholeTables() const { return m_wholeTables; }
  // The condition limited to the notices of the run (ntc_upd).
  std::string notices(const std::string& condition, const std::string& column) const;
  // The condition limited to the target's groups of those notices.
  std::string groups(const std::string& condition, const std::string& column) const;
  // "(select grp_id from grp where ntc_id in (select ntc_id from ntc_upd))".
  static std::string groupList();

 private:
  std::string narrowed(const std::string& condition, const std::string& test) const;

  bool m_wholeTables;
};

// Executes a statement and commits it; true when it succeeded. A failure
// shows nothing.
bool silently(sql::Connection& target, const std::string& sql);

// A failed step's log line followed by what the database said ("<line>:
// <message>", a period ending the line dropped); the line alone without a
// message.
std::string withDatabaseMessage(const std::string& line, const std::string& message);

// A path as it goes between the quotes of an IN clause: each ' doubled, so
// that a file name with an apostrophe names that file and nothing else.
std::string quotedPath(const std::string& path);

}  // namespace adjust
}  // namespace kx
