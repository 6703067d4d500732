#pragma once
// The statement runner of the adjustment and repair steps.

#include <functional>
#include <string>

#include "platform/sql/odbc.h"
#include "transfer_v7/transfer_window.h"

namespace kx::v7 {

// Runs the statements of one step on the target and reports a failure the
// way the steps do: an information box titled after the step with the box
// text followed by the statement, then the log text and "SQL= " with the
// statement (each followed by a blank line). A statement that succeeds is
// committed.
class StepSql {
 public:
  enum class Report {
    BoxAndLog,       // the box and the two log lines
    BoxOnly,         // the box alone
    BoxErrorAndLog,  // the box, the statement's own error, the log lines
    BoxLogAndError,  // the box, the log lines, the statement's own error
  };
  using ShowError = std::function<void(const sql::ErrorInfo&, const std::string&)>;

  // failure, when given, receives what the database said when a statement
  // failed; the log text is followed by it too.
  StepSql(sql::Connection& target, TransferWindow* window, std::string title, ShowError showError,
          std::string* failure = nullptr);

  // True when the statement succeeded (and was committed).
  bool run(const std::string& statement, const std::string& boxText,
           const std::string& logText = std::string(), Report report = Report::BoxAndLog);
  // Drops a work table of the step's own that a killed run left behind,
  // before the step makes it anew (nothing is said when there is none).
  void dropLeftOver(const std::string& workTable);

 private:
  sql::Connection& m_target;
  TransferWindow* m_window;
  std::string m_title;
  ShowError m_showError;
  std::string* m_failure;
};

}  // namespace kx::v7
