#include "convert/unfinished_target.h"

#include <sqlite3.h>

#include <QString>
#include <QUrl>
#include <vector>

#include "kx/text.h"
#include "platform/sql/engine_files.h"

namespace kx {

namespace {

// What the message asks of the user, whichever record said it.
constexpr const char* kWhatToDo =
    " It holds only part of what its own source held, and converting it on would pass that off as a "
    "finished database. Mend what that run named as failed, in its source, and run that conversion "
    "again into this database; then convert it on.";

std::string trimmed(const std::string& text) { return kx::text::trim(text, kx::text::kSpacesAndTabs); }

bool isMark(const sql::Value& comment) {
  return !comment.isNull() && trimmed(comment.asText()) == kUnfinishedComment;
}

// The comment kept beside the mark; nothing (a null value) without the table.
sql::Value keptComment(sql::Connection& target) {
  sql::Select select(target, std::string("select comment from ") + kKeptCommentTable);
  sql::Value kept;
  if (select.execute() && select.fetch()) kept = select.field(1);
  select.close();
  return kept;
}

bool hasKeptComment(sql::Connection& target) {
  sql::Select select(target, std::string("select count(*) from ") + kKeptCommentTable);
  const bool present = select.execute();
  select.close();
  return present;
}

// Keeps the container's comment of its version table (a copy not yet
// marked, with a comment) in the table the mark's clearing reads; false with
// the database's message in db.
bool keepContainersComment(sqlite3* db) {
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db, "select comment from krv_ooak where comment is not null", -1, &st, nullptr) !=
      SQLITE_OK)
    return false;
  int step = sqlite3_step(st);
  bool keep = false;
  if (step == SQLITE_ROW) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    keep = !isMark(sql::Value::text(text ? text : ""));
  }
  sqlite3_finalize(st);
  if (step != SQLITE_ROW && step != SQLITE_DONE) return false;
  if (!keep) return true;
  // The comment as it is stored, its type with it; the type the SQL layer
  // gives a MEMO column.
  const std::string table = kKeptCommentTable;
  const std::string statements = "drop table if exists " + table + "; create table " + table +
                                 " (comment LONGVARCHAR); insert into " + table +
                                 " (comment) select comment from krv_ooak where comment is not null limit 1;";
  return sqlite3_exec(db, statements.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
}

}  // namespace

bool runOnTarget(sql::Connection& target, const std::string& statement, const std::vector<sql::Value>& values,
                 std::string& error) {
  sql::Statement st(target, statement);
  if (!values.empty()) st.bind(values);
  if (st.execute()) return true;
  error = st.status().describe();
  return false;
}

std::optional<UnfinishedMark> UnfinishedMark::set(sql::Connection& target, std::string& error) {
  sql::Value before;
  {
    sql::Select select(target, "select comment from krv_ooak");
    if (!select.execute()) {
      error = select.status().describe();
      return std::nullopt;
    }
    if (select.fetch()) before = select.field(1);
    select.close();
  }
  // A target that a run which did not finish marked: its own comment is the
  // one that run kept (none when the mark came with the container).
  if (isMark(before)) return UnfinishedMark(keptComment(target), true);
  // The target's own comment is kept in the database itself, so that the
  // run that finishes it puts it back even when this one fails.
  bool written = true;
  if (!before.isNull()) {
    const std::string table = kKeptCommentTable;
    if (hasKeptComment(target))
      written = runOnTarget(target, "delete from " + table, {}, error);
    else
      written = runOnTarget(target, "create table " + table + " (comment MEMO)", {}, error);
    written =
        written && runOnTarget(target, "insert into " + table + " (comment) values (?)", {before}, error);
  }
  written = written && runOnTarget(target, "update krv_ooak set comment = ?",
                                   {sql::Value::text(kUnfinishedComment)}, error);
  if (written) return UnfinishedMark(before, false);
  target.rollback();
  return std::nullopt;
}

bool UnfinishedMark::unmark(sql::Connection& target, std::string& error) const {
  const bool written = runOnTarget(target, "update krv_ooak set comment = ?", {m_comment}, error);
  return written && (!hasKeptComment(target) ||
                     runOnTarget(target, std::string("drop table ") + kKeptCommentTable, {}, error));
}

bool UnfinishedMark::clear(sql::Connection& target, std::string& error) const {
  const bool written = unmark(target, error);
  if (written && target.commit()) return true;
  if (written) error = target.status().describe();
  target.rollback();
  return false;
}

std::string markUnfinished(const std::filesystem::path& database, bool keepComment) {
  const sql::RefusalsOfEngineCalls refusals;
  const QByteArray uri = QUrl::fromLocalFile(QString::fromStdString(database.string())).toEncoded();
  sqlite3* db = nullptr;
  std::string why;
  if (sqlite3_open_v2(uri.constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_URI, nullptr) != SQLITE_OK) {
    why = db ? sqlite3_errmsg(db) : "it cannot be opened";
  } else {
    // A file no one else knows of: a run killed while marking it leaves it
    // under its hidden name, never at the target's, so it needs no journal.
    sqlite3_stmt* st = nullptr;
    if (sqlite3_exec(db, "pragma journal_mode = off", nullptr, nullptr, nullptr) != SQLITE_OK ||
        (keepComment && !keepContainersComment(db)) ||
        sqlite3_prepare_v2(db, "update krv_ooak set comment = ?", -1, &st, nullptr) != SQLITE_OK ||
        sqlite3_bind_text(st, 1, kUnfinishedComment, -1, SQLITE_STATIC) != SQLITE_OK ||
        sqlite3_step(st) != SQLITE_DONE)
      why = sqlite3_errmsg(db);
    else if (sqlite3_changes(db) == 0)
      why = "its version table krv_ooak holds no row";
    sqlite3_finalize(st);
  }
  if (sqlite3_close(db) != SQLITE_OK && why.empty()) why = sqlite3_errmsg(db);
  return why.empty() ? why : refusals.words(why);
}

std::string whyUnfinished(sql::Connection& source, const std::string& shownPath, const std::string& program) {
  const std::string named =
      "The source database <" + shownPath + "> is the target of a conversion that did not finish";
  {
    sql::Select select(source, "select comment from krv_ooak");
    const bool marked = select.execute() && select.fetch() && isMark(select.field(1));
    select.close();
    if (marked)
      return named + ": its version table krv_ooak says \"" + kUnfinishedComment + "\"." + kWhatToDo;
  }
  // The last run into it, by the time its history row was written; a
  // database without a history says nothing here, and neither does a row of
  // another program (its own updates, which this conversion cannot run
  // again).
  sql::Select select(source,
                     "select f_success, comments, d_update, prog_mne from upd_hist order by d_update desc");
  if (!select.execute() || !select.fetch()) {
    select.close();
    return {};
  }
  const std::string flag = kx::text::upper(trimmed(select.field(1).asText()));
  const std::string comments = trimmed(select.field(2).asText());
  const std::string when = trimmed(select.field(3).asText());
  const bool ours = kx::text::upper(trimmed(select.field(4).asText())) == kx::text::upper(program);
  select.close();
  if (!ours || (flag != "X" && flag != "N")) return {};
  return named + ": its last history row (upd_hist, " + sql::escapeControls(when) + ") reads '" + flag +
         "', \"" + sql::escapeControls(comments) + "\"." + kWhatToDo;
}

}  // namespace kx
