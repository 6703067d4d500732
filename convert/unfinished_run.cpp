#include "convert/unfinished_run.h"

#include <sys/stat.h>

#include <algorithm>
#include <iterator>
#include <sstream>

#include "convert/unfinished_target.h"
#include "kx/text.h"

namespace kx {

namespace {

std::string trimmed(const std::string& text) {
  return kx::text::trim(text, std::string(kx::text::kSpacesAndTabs) + "\r\n");
}

bool hasRecord(const sql::Connection& target) { return target.tableExists(kRunRecordTable); }

// The columns of the source file's identity, in the order of SourceIdentity.
constexpr const char* kIdentityColumns[] = {"source_device", "source_inode", "source_size",
                                            "source_modified"};

// The identity the record keeps; nothing when a column is missing (a record
// of an earlier build) or empty.
std::optional<SourceIdentity> identityOf(const sql::Select& record) {
  std::int64_t values[4] = {};
  for (int i = 0; i < 4; ++i) {
    const auto position = record.fieldPosition(kIdentityColumns[i]);
    if (!position) return std::nullopt;
    const sql::Value value = record.field(*position);
    if (value.isNull()) return std::nullopt;
    values[i] = value.asInteger();
  }
  return SourceIdentity{static_cast<std::uint64_t>(values[0]), static_cast<std::uint64_t>(values[1]),
                        values[2], values[3]};
}

// The notices of a run, as the record keeps them: their numbers, separated
// by blanks.
std::string noticesText(const std::vector<std::int64_t>& notices) {
  std::string text;
  for (const auto notice : notices) text += (text.empty() ? "" : " ") + std::to_string(notice);
  return text;
}

// The notices a column of the record keeps; nothing when the column is
// missing (a record of an earlier build), empty of a value, or holds what is
// no list of numbers.
std::optional<std::vector<std::int64_t>> noticesOf(const sql::Select& record, const char* column) {
  const auto position = record.fieldPosition(column);
  if (!position) return std::nullopt;
  const sql::Value value = record.field(*position);
  if (value.isNull()) return std::nullopt;
  std::vector<std::int64_t> notices;
  std::istringstream words(value.asText());
  std::int64_t notice = 0;
  while (words >> notice) notices.push_back(notice);
  if (!words.eof()) return std::nullopt;
  std::sort(notices.begin(), notices.end());
  return notices;
}

// The notices of both lists, ascending, each once.
std::vector<std::int64_t> unionOf(std::vector<std::int64_t> a, const std::vector<std::int64_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  std::sort(a.begin(), a.end());
  a.erase(std::unique(a.begin(), a.end()), a.end());
  return a;
}

}  // namespace

std::optional<SourceIdentity> SourceIdentity::of(const std::string& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) return std::nullopt;
  return SourceIdentity{
      static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino),
      static_cast<std::int64_t>(status.st_size),
      static_cast<std::int64_t>(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec};
}

bool UnfinishedRun::read(sql::Connection& target, std::optional<UnfinishedRun>& found, std::string& error) {
  found.reset();
  if (!target.isConnected()) {
    error = "the connection to it is closed";
    return false;
  }
  if (!hasRecord(target)) return true;
  // Every column: a record an earlier build kept has no source identity.
  sql::Select select(target, std::string("select * from ") + kRunRecordTable);
  if (!select.execute()) {
    error = select.status().describe();
    select.close();
    return false;
  }
  if (select.fetch()) {
    const auto field = [&select](const char* name) {
      const auto position = select.fieldPosition(name);
      return position ? select.field(*position) : sql::Value();
    };
    const auto text = [&field](const char* name) {
      const sql::Value value = field(name);
      return value.isNull() ? std::string() : value.asText();
    };
    // A record of an earlier build has no list of deleted notices: it kept
    // the selected ones alone.
    const bool deletionsKept = select.fieldPosition("deleted_notices").has_value();
    found = UnfinishedRun(
        static_cast<int>(field("source_version").asInteger()), trimmed(text("run_condition")),
        field("into_existing").asInteger() != 0, text("source"), identityOf(select),
        field("run_ended").asInteger() != 0, noticesOf(select, "selected_notices"),
        deletionsKept ? noticesOf(select, "deleted_notices") : std::vector<std::int64_t>{}, deletionsKept);
  }
  const bool read = select.status().ok();
  if (!read) error = select.status().describe();
  select.close();
  return read;
}

bool UnfinishedRun::write(sql::Connection& target, std::string& error) const {
  const std::string table = kRunRecordTable;
  // Made anew: a record kept before may lack the source's identity.
  bool written = !hasRecord(target) || runOnTarget(target, "drop table " + table, {}, error);
  written = written && runOnTarget(target,
                                   "create table " + table +
                                       " (source_version INTEGER, run_condition MEMO, into_existing INTEGER, "
                                       "source MEMO, source_device INTEGER, source_inode INTEGER, "
                                       "source_size INTEGER, source_modified INTEGER, run_ended INTEGER, "
                                       "selected_notices MEMO, deleted_notices MEMO)",
                                   {}, error);
  const auto identity = [this](std::int64_t value) {
    return m_sourceFile ? sql::Value::integer(value) : sql::Value();
  };
  const SourceIdentity file = m_sourceFile.value_or(SourceIdentity{});
  // Every notice the run touches goes into selected_notices, those it deleted
  // too: a build that reads that list alone then asks a later run to select
  // each of them, which leaves none half deleted either.
  const auto notices = touched();
  written =
      written &&
      runOnTarget(
          target,
          "insert into " + table +
              " (source_version, run_condition, into_existing, source, source_device, "
              "source_inode, source_size, source_modified, run_ended, selected_notices, deleted_notices) "
              "values (?, ?, ?, ?, ?, ?, ?, ?, 0, ?, ?)",
          {sql::Value::integer(m_sourceVersion), sql::Value::text(trimmed(m_condition)),
           sql::Value::integer(m_intoExisting ? 1 : 0), sql::Value::text(m_source),
           identity(static_cast<std::int64_t>(file.device)), identity(static_cast<std::int64_t>(file.inode)),
           identity(file.size), identity(file.modifiedNs),
           notices ? sql::Value::text(noticesText(*notices)) : sql::Value(),
           notices ? sql::Value::text(noticesText(*m_deleted)) : sql::Value()},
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

bool UnfinishedRun::markEnded(sql::Connection& target, std::string& error, const UnfinishedRun* asEnded) {
  if (!target.isConnected()) {
    error = "the connection to it is closed";
    return false;
  }
  if (!hasRecord(target)) return true;
  // A record an earlier build kept has no such column: it stays as a
  // killed run's.
  const auto columns = target.columns(kRunRecordTable);
  const auto has = [&columns](const char* name) {
    return std::any_of(columns.begin(), columns.end(),
                       [name](const auto& column) { return column.name == name; });
  };
  if (!has("run_ended")) return true;
  std::string update = std::string("update ") + kRunRecordTable + " set run_ended = 1";
  std::vector<sql::Value> values;
  // The notices as write() keeps them; a record without their columns, or
  // a run whose notices are not known, keeps what it holds.
  const auto notices = asEnded ? asEnded->touched() : std::nullopt;
  if (notices && has("selected_notices") && has("deleted_notices")) {
    update += ", selected_notices = ?, deleted_notices = ?";
    values = {sql::Value::text(noticesText(*notices)), sql::Value::text(noticesText(*asEnded->m_deleted))};
  }
  if (runOnTarget(target, update, values, error) && target.commit()) return true;
  if (error.empty()) error = target.status().describe();
  target.rollback();
  return false;
}

bool UnfinishedRun::sameRunAs(const UnfinishedRun& other) const {
  if (m_sourceVersion != other.m_sourceVersion || trimmed(m_condition) != trimmed(other.m_condition) ||
      m_intoExisting != other.m_intoExisting)
    return false;
  // A run that deleted notices is finished only by a run that selects or
  // deletes each of them, from its own file too: the settings may no longer
  // have the run look for deletions.
  if (deletedAny() && !lackedBy(other).empty()) return false;
  if (m_sourceFile && other.m_sourceFile && *m_sourceFile == *other.m_sourceFile) return true;
  if (takesItsOwnFileMended()) return other.m_sourceFile && m_sourceFile->sameFileAs(*other.m_sourceFile);
  return takesAnotherSource() && finishingOf(other) && lackedBy(other).empty();
}

std::optional<std::vector<std::int64_t>> UnfinishedRun::touched() const {
  if (!m_selected || !m_deleted) return std::nullopt;
  return unionOf(*m_selected, *m_deleted);
}

std::optional<std::vector<std::int64_t>> UnfinishedRun::finishingOf(const UnfinishedRun& other) const {
  // A record of an earlier build asks for every one of its notices selected.
  if (!m_deletionsKept)
    return other.m_selected ? std::optional(unionOf(*other.m_selected, {})) : std::nullopt;
  return other.touched();
}

std::vector<std::int64_t> UnfinishedRun::lackedBy(const UnfinishedRun& other) const {
  std::vector<std::int64_t> lacked;
  const auto ours = touched();
  const auto theirs = finishingOf(other);
  if (!ours || !theirs) return lacked;
  std::set_difference(ours->begin(), ours->end(), theirs->begin(), theirs->end(), std::back_inserter(lacked));
  return lacked;
}

std::string UnfinishedRun::otherSource(const UnfinishedRun& other) const {
  if (m_sourceVersion != other.m_sourceVersion || trimmed(m_condition) != trimmed(other.m_condition) ||
      m_intoExisting != other.m_intoExisting || sameRunAs(other))
    return {};
  const std::string source = "<" + sql::escapeControls(other.m_source) + ">";
  // The words name the deletions only when that run deleted notices.
  const bool deleted = deletedAny();
  const auto lacked = lackedBy(other);
  // Said of a killed run only when it deleted notices: its own file, as it
  // was, finishes it otherwise.
  std::string lacking;
  if (!lacked.empty() && (deleted || takesAnotherSource())) {
    constexpr std::size_t kNamed = 5;
    std::string named;
    for (std::size_t i = 0; i < lacked.size() && i < kNamed; ++i)
      named += (i == 0 ? "" : ", ") + std::to_string(lacked[i]);
    if (lacked.size() > kNamed) named += ", ...";
    lacking =
        " The source " + source + (deleted ? " neither selects nor deletes " : " does not select ") +
        std::to_string(lacked.size()) + " of the " + std::to_string(touched()->size()) +
        (deleted ? " notices that run selected or deleted (ntc_id " : " notices that run selected (ntc_id ") +
        named + "): their rows would stay as that run left them, half " +
        (deleted ? "converted or deleted." : "converted.");
  }
  // Its own file unchanged deletes what that run deleted only under the
  // same settings.
  const bool sameFile = m_sourceFile && other.m_sourceFile && *m_sourceFile == *other.m_sourceFile;
  if (sameFile)
    return lacking +
           " It is the file that run read, unchanged: a run deletes the notices its source lists "
           "in ntc_del only when the setting LookForDeletes has it look for deletions.";
  if (takesAnotherSource()) {
    if (!finishingOf(other))
      return " The notices the source " + source +
             (deleted
                  ? " selects or deletes could not be read, so it cannot be known to select or delete every "
                    "notice that run selected or deleted."
                  : " selects could not be read, so it cannot be known to select every notice that run "
                    "selected.");
    return lacking;
  }
  if (!m_sourceFile) return lacking;
  if (!other.m_sourceFile)
    return lacking + " The source " + source +
           " cannot be told from another file: its identity cannot be read.";
  if (!m_sourceFile->sameFileAs(*other.m_sourceFile))
    return lacking + " The source " + source +
           " is another file than the one that run read (a copy of it or another "
           "database).";
  return lacking + " The source " + source +
         " is the file that run read, changed since (its size or time of last "
         "change differs).";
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
