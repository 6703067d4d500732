#include "convert/unfinished_target.h"

#include "kx/text.h"

namespace kx {

namespace {

// What the message asks of the user, whichever record said it.
constexpr const char* kWhatToDo =
    " It holds only part of what its own source held, and converting it on would pass that off as a "
    "finished database. Mend what that run named as failed, in its source, and run that conversion "
    "again into this database; then convert it on.";

std::string trimmed(const std::string& text) { return kx::text::trim(text, kx::text::kSpacesAndTabs); }

}  // namespace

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
  // A target a failed run marked keeps the container's empty comment when a
  // later run finishes it.
  if (!before.isNull() && trimmed(before.asText()) == kUnfinishedComment) before = sql::Value::null();
  sql::Statement mark(target, "update krv_ooak set comment = ?");
  mark.bind({sql::Value::text(kUnfinishedComment)});
  if (!mark.execute() || !mark.commit()) {
    error = mark.status().describe();
    target.rollback();
    return std::nullopt;
  }
  return UnfinishedMark(before);
}

bool UnfinishedMark::clear(sql::Connection& target, std::string& error) const {
  sql::Statement unmark(target, "update krv_ooak set comment = ?");
  unmark.bind({m_comment});
  if (unmark.execute() && unmark.commit()) return true;
  error = unmark.status().describe();
  target.rollback();
  return false;
}

std::string whyUnfinished(sql::Connection& source, const std::string& shownPath) {
  const std::string named =
      "The source database <" + shownPath + "> is the target of a conversion that did not finish";
  {
    sql::Select select(source, "select comment from krv_ooak");
    const bool marked = select.execute() && select.fetch() && !select.field(1).isNull() &&
                        trimmed(select.field(1).asText()) == kUnfinishedComment;
    select.close();
    if (marked)
      return named + ": its version table krv_ooak says \"" + kUnfinishedComment + "\"." + kWhatToDo;
  }
  // The last run into it, by the time its history row was written; a
  // database without a history says nothing here.
  sql::Select select(source, "select f_success, comments, d_update from upd_hist order by d_update desc");
  if (!select.execute() || !select.fetch()) {
    select.close();
    return {};
  }
  const std::string flag = kx::text::upper(trimmed(select.field(1).asText()));
  const std::string comments = trimmed(select.field(2).asText());
  const std::string when = trimmed(select.field(3).asText());
  select.close();
  if (flag != "X" && flag != "N") return {};
  return named + ": its last history row (upd_hist, " + sql::escapeControls(when) + ") reads '" + flag +
         "', \"" + sql::escapeControls(comments) + "\"." + kWhatToDo;
}

}  // namespace kx
