#include "convert/unfinished_run.h"

#include "convert/unfinished_target.h"
#include "kx/text.h"

namespace kx {

namespace {

std::string trimmed(const std::string& text) {
  return kx::text::trim(text, std::string(kx::text::kSpacesAndTabs) + "\r\n");
}

bool hasRecord(const sql::Connection& target) { return target.tableExists(kRunRecordTable); }

}  // namespace

bool UnfinishedRun::read(sql::Connection& target, std::optional<UnfinishedRun>& found, std::string& error) {
  found.reset();
  if (!target.isConnected()) {
    error = "the connection to it is closed";
    return false;
  }
  if (!hasRecord(target)) return true;
  sql::Select select(
      target,
      std::string("select source_version, run_condition, into_existing, source from ") + kRunRecordTable);
  if (!select.execute()) {
    error = select.status().describe();
    select.close();
    return false;
  }
  if (select.fetch()) {
    const auto text = [&select](int field) {
      const sql::Value value = select.field(field);
      return value.isNull() ? std::string() : value.asText();
    };
    found = UnfinishedRun(static_cast<int>(select.field(1).asInteger()), trimmed(text(2)),
                          select.field(3).asInteger() != 0, text(4));
  }
  const bool read = select.status().ok();
  if (!read) error = select.status().describe();
  select.close();
  return read;
}

bool UnfinishedRun::write(sql::Connection& target, std::string& error) const {
  const std::string table = kRunRecordTable;
  bool written = hasRecord(target) ? runOnTarget(target, "delete from " + table, {}, error)
                                   : runOnTarget(target,
                                                 "create table " + table +
                                                     " (source_version INTEGER, run_condition MEMO, "
                                                     "into_existing INTEGER, source MEMO)",
                                                 {}, error);
  written = written &&
            runOnTarget(target,
                        "insert into " + table +
                            " (source_version, run_condition, into_existing, source) values (?, ?, ?, ?)",
                        {sql::Value::integer(m_sourceVersion), sql::Value::text(trimmed(m_condition)),
                         sql::Value::integer(m_intoExisting ? 1 : 0), sql::Value::text(m_source)},
                        error);
  if (written && target.commit()) return true;
  if (written) error = target.status().describe();
  target.rollback();
  return false;
}

bool UnfinishedRun::drop(sql::Connection& target, std::string& error) {
  return !hasRecord(target) || runOnTarget(target, std::string("drop table ") + kRunRecordTable, {}, error);
}

bool UnfinishedRun::forget(sql::Connection& target, std::string& error) {
  if (!target.isConnected()) {
    error = "the connection to it is closed";
    return false;
  }
  if (!hasRecord(target)) return true;
  if (drop(target, error) && target.commit()) return true;
  if (error.empty()) error = target.status().describe();
  target.rollback();
  return false;
}

bool UnfinishedRun::sameRunAs(const UnfinishedRun& other) const {
  return m_sourceVersion == other.m_sourceVersion && trimmed(m_condition) == trimmed(other.m_condition) &&
         m_intoExisting == other.m_intoExisting;
}

std::string UnfinishedRun::described() const {
  const std::string condition = trimmed(m_condition);
  return "the conversion of the version-" + std::to_string(m_sourceVersion) + " database <" +
         sql::escapeControls(m_source) + "> " +
         (m_intoExisting ? "into the existing target (Override)" : "replacing the target (Replace)") +
         (condition.empty() ? ", without a condition"
                            : ", with the condition \"" + sql::escapeControls(condition) + "\"");
}

}  // namespace kx
