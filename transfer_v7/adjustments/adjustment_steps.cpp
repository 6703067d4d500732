#include "adjustment_steps.h"

#include <ctime>

#include "common/prompt.h"
#include "platform/sql/odbc.h"

namespace kx::adjust {

StepRunner::StepRunner(sql::Connection& target, TransferWindow* window, std::string errorTitle)
    : m_target(target), m_window(window), m_errorTitle(std::move(errorTitle)) {}

bool StepRunner::run(const Step& step) {
  sql::Statement statement(m_target, step.sql);
  if (!statement.execute()) {
    reportFailure(m_errorTitle, step.boxText, step.logLine, step.sql);
    return false;
  }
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
                               const std::string& logLine, const std::string& sql) {
  const void* owner = m_window ? m_window->boxOwner() : nullptr;
  infoBox(boxTitle, boxText + sql, owner);
  if (m_window) {
    m_window->WriteLine2Log(logLine, true);
    m_window->WriteLine2Log("SQL= " + sql, true);
  }
}

bool StepRunner::commit() { return m_target.commit(); }

std::string quotedPath(const std::string& path) {
  std::string quoted;
  for (char c : path) {
    quoted += c;
    if (c == '\'') quoted += '\'';
  }
  return quoted;
}

std::string timeOfDay() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[16];
  std::strftime(text, sizeof text, "%H:%M:%S", &local);
  return text;
}

}  // namespace kx::adjust
