// What a failed table copy says about itself: the database's message and,
// where the target refused one row of the source, that row's key (found by
// halving the selection until one row is left, or known as the row-by-row
// copy writes it); and a value of the source shown as it is held, a blob in
// hex.

#include <cctype>
#include <cstdio>

#include "layout/catalogue.h"
#include "pair_internal.h"
#include "platform/sql/odbc.h"
#include "transfer_v7/krv_database_pair.h"

namespace kx {

namespace {

// At most this many trial inserts look for the refused row: enough to halve
// a selection of some billion rows.
constexpr int kMostTrials = 72;
// A blob is shown with this many of its bytes at most.
constexpr std::int64_t kMostBlobBytes = 32;

// A key value as an SQL literal, for the engine's own statements; nullopt for
// a value no literal of both dialects writes the same way.
std::optional<std::string> literalOf(const sql::Value& value) {
  if (value.isInteger()) return std::to_string(value.asInteger());
  if (value.isText()) return "'" + v7::jetQuoted(value.asText()) + "'";
  return std::nullopt;
}

// The condition that the key columns, read in order, lie between two rows'
// keys (both ends taken).
std::string keyRange(const std::vector<std::string>& keys, const std::vector<std::string>& low,
                     const std::vector<std::string>& high) {
  const auto bound = [&](const std::vector<std::string>& values, const char* beyond, const char* last) {
    std::string any;
    for (std::size_t i = 0; i < keys.size(); ++i) {
      std::string term;
      for (std::size_t j = 0; j < i; ++j) term += keys[j] + " = " + values[j] + " and ";
      term += keys[i] + (i + 1 == keys.size() ? last : beyond) + values[i];
      any += (any.empty() ? "(" : " or (") + term + ")";
    }
    return "(" + any + ")";
  };
  return bound(low, " > ", " >= ") + " and " + bound(high, " < ", " <= ");
}

// The message without the driver's bracketed tags in front.
std::string databaseWords(const std::string& message) {
  std::string words = message;
  while (!words.empty() && words.front() == '[') {
    const auto close = words.find(']');
    if (close == std::string::npos) break;
    words.erase(0, close + 1);
  }
  return v7::trim(words);
}

}  // namespace

std::string KRVDatabasePair::copyFailureLine(const std::string& target, const char* what,
                                             const sql::ErrorInfo& error, const std::string& refusedRow,
                                             std::int64_t refusedRows) {
  std::string line =
      target + ": " + what + ": " +
      (error.message.empty() ? std::string("the database gave no message") : databaseWords(error.message));
  if (refusedRows > 1) {
    line += "; " + std::to_string(refusedRows) + " rows were refused" +
            (refusedRow.empty() ? std::string() : ", the first " + refusedRow);
  } else if (!refusedRow.empty()) {
    line += "; the row " + refusedRow + " was refused";
    // A user who mends that row should not meet the next one unwarned.
    if (refusedRows == kOtherRowsRefused)
      line += "; other rows after it (by key) were refused too, mend them alike";
    else if (refusedRows == kOtherRowsMayBeRefused)
      line += "; other rows after it (by key) may be refused too";
  }
  return line;
}

void KRVDatabasePair::copyFailed(const std::string& target, const char* what, const sql::ErrorInfo& error,
                                 const std::string& refusedRow, std::int64_t refusedRows,
                                 const char* consequence) {
  const std::string line = copyFailureLine(target, what, error, refusedRow, refusedRows);
  const std::string after = consequence == nullptr ? std::string() : std::string(consequence);
  if (keepsLog()) {
    const std::string entry = "=> " + target + ": " + what + (after.empty() ? "" : ", " + after) + ";";
    addFailedTable(entry);
    m_failedInFull.emplace_back(entry, "=> " + line + (after.empty() ? "" : "; " + after) + ";");
    log(line);
  } else {
    addFailedTable("=> " + line + (after.empty() ? "" : "; " + after) + ";");
  }
}

std::vector<std::string> KRVDatabasePair::sourceKey(const std::string& sourceTable) {
  const layout::Layout* laid =
      layout::Catalogue::builtIn().forVersion(nSourceVersion, subVersion(*oSourceConn));
  const layout::Table* laidTable = laid ? laid->table(sourceTable) : nullptr;
  return laidTable == nullptr ? std::vector<std::string>() : laidTable->key;
}

std::string KRVDatabasePair::rowKey(const std::vector<std::string>& keys,
                                    const std::vector<std::string>& columns,
                                    const std::vector<sql::Value>& values) {
  std::string named;
  for (const std::string& key : keys) {
    std::size_t at = 0;
    while (at < columns.size() && v7::lower(columns[at]) != v7::lower(key)) ++at;
    if (at >= columns.size() || at >= values.size()) return {};
    const sql::Value& value = values[at];
    const std::string shown =
        value.isNull() ? std::string("NULL") : literalOf(value).value_or(value.asText());
    named += (named.empty() ? "" : ", ") + key + "=" + shown;
  }
  return named;
}

std::string KRVDatabasePair::refusedRow(const TableRef& table, const std::string& insertWithoutSelection,
                                        const std::string& selection, const sql::ErrorInfo& error,
                                        std::int64_t& refusedRows) {
  refusedRows = 1;
  // Only a constraint of the target is about one row; other failures (a full
  // disk, a lock, a missing column) are about the table or the run.
  if (error.sqlState.rfind("23", 0) != 0 || lAttachedSource || lIngres || lRowByRow) return {};
  const std::vector<std::string> keys = sourceKey(table.source);
  if (keys.empty()) return {};
  std::string keyList;
  for (const std::string& key : keys) keyList += (keyList.empty() ? "" : ", ") + key;

  // The selection's keys, in the order the ranges are taken in.
  const std::string from = " from " + table.source + " in '" + sourceFileLiteral() + "' ";
  std::string body = v7::trim(selection);
  if (v7::lower(body.substr(0, 6)) == "where ") body = body.substr(6);
  std::vector<std::vector<std::string>> rows;
  sql::Select sel(*oTargetConn, "select " + keyList + from + (body.empty() ? "" : " where " + body) +
                                    " order by " + keyList);
  if (!sel.execute()) return {};
  while (sel.fetch()) {
    std::vector<std::string> row;
    for (std::size_t i = 0; i < keys.size(); ++i) {
      const auto literal = literalOf(sel.field(i + 1));
      if (!literal) return {};
      row.push_back(*literal);
    }
    rows.push_back(std::move(row));
  }
  sel.close();
  if (rows.empty()) return {};

  // A trial insert of the rows from the first to the last given, taken back
  // at once: true when the target refused it.
  int trials = 0;
  const auto refused = [&](std::size_t first, std::size_t last) {
    ++trials;
    const std::string statement = insertWithoutSelection + " where " +
                                  (body.empty() ? "" : "(" + body + ") and ") +
                                  keyRange(keys, rows[first], rows[last]);
    if (!oTargetConn->executeNative("SAVEPOINT kx_refused_row")) return false;
    sql::Statement st(*oTargetConn, statement);
    const bool failed = !st.execute();
    const bool sameKind = failed && st.status().sqlState.rfind("23", 0) == 0;
    st.drop();
    oTargetConn->executeNative("ROLLBACK TO kx_refused_row");
    oTargetConn->executeNative("RELEASE kx_refused_row");
    return sameKind;
  };
  std::size_t low = 0;
  std::size_t high = rows.size() - 1;
  while (low < high) {
    if (trials >= kMostTrials) return {};
    const std::size_t middle = low + (high - low) / 2;
    if (refused(low, middle)) {
      high = middle;
    } else if (refused(middle + 1, high)) {
      low = middle + 1;
    } else {
      return {};  // refused only together: no one row is the cause
    }
  }
  if (rows.size() == 1 && !refused(0, 0)) return {};
  // The rows before it went in, a block at a time; one more trial tells
  // whether those after it do.
  if (low + 1 < rows.size()) {
    if (trials >= kMostTrials)
      refusedRows = kOtherRowsMayBeRefused;
    else if (refused(low + 1, rows.size() - 1))
      refusedRows = kOtherRowsRefused;
  }
  std::string named;
  for (std::size_t i = 0; i < keys.size(); ++i) {
    named += (i ? ", " : "") + keys[i] + "=" + rows[low][i];
  }
  return named;
}

std::optional<std::string> KRVDatabasePair::sourceBlobHex(const std::string& table, const std::string& column,
                                                          const std::vector<std::string>& keys,
                                                          const std::vector<sql::Value>& keyValues) {
  std::string where;
  for (std::size_t i = 0; i < keys.size() && i < keyValues.size(); ++i) {
    const auto literal = literalOf(keyValues[i]);
    if (!literal) return std::nullopt;
    where += (where.empty() ? " where " : " and ") + ("\"" + keys[i] + "\" = ") + *literal;
  }
  const std::string of = " from \"" + table + "\"" + where;
  const std::string quoted = "\"" + column + "\"";
  const auto isBlob = oSourceConn->nativeInteger("select typeof(" + quoted + ") = 'blob'" + of);
  if (!isBlob || *isBlob == 0) return std::nullopt;
  const auto length = oSourceConn->nativeInteger("select length(" + quoted + ")" + of);
  if (!length) return std::nullopt;
  std::string hex = "X'";
  const std::int64_t shown = std::min(*length, kMostBlobBytes);
  for (std::int64_t i = 0; i < shown; ++i) {
    const auto nibble = [&](std::int64_t at) {
      return "(instr('0123456789ABCDEF', substr(hex(" + quoted + "), " + std::to_string(at) + ", 1)) - 1)";
    };
    const auto byte =
        oSourceConn->nativeInteger("select " + nibble(2 * i + 1) + " * 16 + " + nibble(2 * i + 2) + of);
    if (!byte) return std::nullopt;
    char digits[3];
    std::snprintf(digits, sizeof digits, "%02X", static_cast<unsigned>(*byte & 0xff));
    hex += digits;
  }
  hex += "'";
  if (*length > shown)
    hex += " (" + std::to_string(*length) + " bytes, the first " + std::to_string(shown) + " shown)";
  return hex;
}

}  // namespace kx
