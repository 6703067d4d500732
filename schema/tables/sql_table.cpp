// The ODBC table under the table classes.
#include <strings.h>

#include <cctype>
#include <limits>

#include "kx/text.h"
#include "schema/space_sql_table.h"

namespace kx::schema {

namespace {

bool sameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

using kx::text::upper;

// A plain identifier, optionally in backquotes; the bare name or "" when the
// text is not one. Table and column names reach SQL text, so nothing else
// passes.
std::string bareIdentifier(std::string_view name) {
  if (name.size() >= 2 && name.front() == '`' && name.back() == '`') name = name.substr(1, name.size() - 2);
  if (name.empty() || std::isdigit(static_cast<unsigned char>(name.front()))) return {};
  for (char c : name)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return {};
  return std::string(name);
}

}  // namespace

SqlTable::SqlTable(std::string table, std::optional<std::vector<std::string>> columns, sql::Connection* conn)
    : m_table(std::move(table)), m_conn(conn) {
  m_bareTable = bareIdentifier(m_table);
  if (m_bareTable.empty()) {
    fail("42000", "Invalid table name: " + m_table);
    return;
  }
  if (!m_conn || !m_conn->isConnected()) {
    std::string why = m_conn ? m_conn->status().message : std::string();
    {
      fail(m_conn ? m_conn->status().sqlState : "08003", "Not connected" + (why.empty() ? "" : ": " + why));
      return;
    }
  }
  std::vector<sql::ColumnInfo> all = m_conn->columns(m_bareTable);
  if (all.empty()) {
    fail("S0002", "No such table: " + m_bareTable);
    return;
  }
  if (columns) {
    for (const std::string& wanted : *columns) {
      const std::string bare = bareIdentifier(wanted);
      const sql::ColumnInfo* found = nullptr;
      for (const auto& c : all)
        if (!bare.empty() && sameName(c.name, bare)) found = &c;
      if (!found) {
        fail("S0022", "No such column: " + wanted);
        return;
      }
      m_columns.push_back(*found);
    }
  } else {
    m_columns = all;
  }
  m_fields.resize(m_columns.size());
  m_identity = findRowIdentity(all);
}

std::string SqlTable::findRowIdentity(const std::vector<sql::ColumnInfo>& all) const {
  const std::string dbms = kx::text::lower(m_conn->dbmsName());
  if (dbms.find("sqlite") == std::string::npos) return {};
  // The first of SQLite's names for the rowid that no column of the table
  // takes; a view or a table without rowid answers none.
  for (const char* name : {"rowid", "_rowid_", "oid"}) {
    bool taken = false;
    for (const auto& c : all) taken = taken || sameName(c.name, name);
    if (taken) continue;
    sql::Select probe(*m_conn, std::string("select ") + name + " from " + m_bareTable + " where 1 = 0");
    const bool usable = probe.execute();
    probe.close();
    return usable ? name : std::string();
  }
  return {};
}

SqlTable::~SqlTable() = default;

void SqlTable::fail(std::string state, std::string message) {
  sql::ErrorInfo e;
  e.sqlState = std::move(state);
  e.message = std::move(message);
  m_status = std::move(e);
}

void SqlTable::Where(std::string condition) {
  if (!isOpen()) return;
  m_where = std::move(condition);
}

bool SqlTable::Seek() {
  m_cursor.reset();
  m_page.clear();
  m_pageStart = 0;
  m_total.reset();
  m_queryStatus.reset();
  m_queried = false;
  m_row = 0;
  if (!isOpen()) return false;
  std::string sql = "select ";
  for (std::size_t i = 0; i < m_columns.size(); ++i) sql += (i ? ", " : "") + m_columns[i].name;
  if (!m_identity.empty()) sql += ", " + m_identity;
  sql += " from " + m_bareTable;
  if (!m_where.empty()) sql += " where " + m_where;
  if (!m_order.empty()) sql += " order by " + m_order;
  m_query = std::move(sql);
  m_queried = startQuery();
  if (m_queried) rowAt(0);  // the first page now: a small result leaves no cursor open
  return m_queried;
}

bool SqlTable::startQuery() const {
  m_page.clear();
  m_pageStart = 0;
  // Only a read-only connection can promise that nothing moves the rows
  // still to come while the cursor is open: there the driver steps through
  // the result. Anything else is read whole now, and its cursor (with the
  // read lock it holds) goes at once.
  const bool stepping = m_conn->nativeInteger("PRAGMA query_only") == 1;
  m_cursor = std::make_unique<sql::Select>(*m_conn, m_query);
  if (stepping) m_cursor->stepThrough();
  if (!m_cursor->execute()) {
    m_queryStatus = m_cursor->status();
    m_cursor.reset();
    m_total = 0;
    return false;
  }
  if (!stepping) readFromCursor(std::numeric_limits<std::size_t>::max());
  return true;
}

void SqlTable::readFromCursor(std::size_t limit) const {
  const std::size_t values = m_columns.size() + (m_identity.empty() ? 0 : 1);
  while (m_page.size() < limit) {
    if (!m_cursor->fetch()) {
      if (!m_cursor->status().ok()) m_queryStatus = m_cursor->status();
      m_total = m_pageStart + m_page.size();
      m_cursor.reset();
      return;
    }
    std::vector<Value> row;
    row.reserve(values);
    for (std::size_t i = 1; i <= values; ++i) row.push_back(m_cursor->field(i));
    m_page.push_back(std::move(row));
  }
}

bool SqlTable::rowAt(std::size_t index) const {
  if (index >= m_pageStart && index < m_pageStart + m_page.size()) return true;
  if (!m_queried || (m_total && index >= *m_total)) return false;
  // Before the page: the cursor only goes forward, so the query runs again.
  if (index < m_pageStart && !startQuery()) return false;
  while (index >= m_pageStart + m_page.size()) {
    if (!m_cursor) return false;
    m_pageStart += m_page.size();
    m_page.clear();
    // A whole page at a time: a result that fits in one page is read to its
    // end at once, and its cursor goes.
    readFromCursor(kPageRows);
  }
  return true;
}

std::size_t SqlTable::rowCount() const {
  if (!m_queried) return 0;
  if (m_total) return *m_total;
  std::string sql = "select count(*) from " + m_bareTable;
  if (!m_where.empty()) sql += " where " + m_where;
  sql::Select count(*m_conn, sql);
  std::size_t n = 0;
  if (count.execute() && count.fetch()) n = static_cast<std::size_t>(count.field(1).asInteger());
  count.close();
  return n;
}

bool SqlTable::Skip(int n) {
  const long long target = static_cast<long long>(m_row) + n;
  if (target < 0) {
    m_row = 0;
    return false;
  }
  m_row = static_cast<std::size_t>(target);
  if (!rowAt(m_row) && m_total && m_row > *m_total) m_row = *m_total;
  return !eof();
}

std::string SqlTable::FieldSym(int n) const {
  if (n < 1 || n > FCount()) throw FieldError("FieldError", "No column at position " + std::to_string(n));
  return upper(m_columns[n - 1].name);
}

int SqlTable::ODBCType(int n) const {
  if (n < 1 || n > FCount()) throw FieldError("FieldError", "No column at position " + std::to_string(n));
  return m_columns[n - 1].sqlType;
}

void SqlTable::SetPrimaryKey(int position) { m_key.push_back(position); }

void SqlTable::SetPrimaryKey(const Symbol& column) { m_key.push_back(positionOf(column)); }

void SqlTable::SetDataField(int position, DataField field) {
  if (position < 1) return;
  if (static_cast<std::size_t>(position) > m_fields.size()) m_fields.resize(position);
  m_fields[position - 1] = std::move(field);
}

const DataField* SqlTable::dataField(int position) const {
  if (position < 1 || static_cast<std::size_t>(position) > m_fields.size() || !m_fields[position - 1])
    return nullptr;
  return &*m_fields[position - 1];
}

int SqlTable::positionOf(const FieldRef& field) const {
  if (const int* n = std::get_if<int>(&field)) return (*n >= 1 && *n <= FCount()) ? *n : 0;
  const std::string& name =
      std::holds_alternative<Symbol>(field) ? std::get<Symbol>(field).name : std::get<std::string>(field);
  for (int i = 0; i < FCount(); ++i)
    if (sameName(m_columns[i].name, name)) return i + 1;
  return 0;
}

Value SqlTable::rawGet(const FieldRef& field) {
  if (!isOpen()) throw FieldError("FieldError", "The table is not open");
  const int n = positionOf(field);
  if (n == 0) throw FieldError("FieldError", "No such column");
  if (rowAt(m_row)) return m_page[m_row - m_pageStart][n - 1];
  // No row: past the last one is NULL; a query that failed, or none run, is
  // a failed read.
  if (m_queryStatus)
    throw FieldError("QueryError", "The query of " + m_bareTable + " failed: " + m_queryStatus->describe());
  if (!m_queried) throw FieldError("QueryError", "No query of " + m_bareTable + " has run");
  return Value();
}

Value SqlTable::FIELDGET(const FieldRef& field) { return rawGet(field); }

std::string SqlTable::keyCondition(std::vector<Value>& params, std::string& error) const {
  std::string sql;
  const auto& row = m_page[m_row - m_pageStart];
  for (std::size_t i = 0; i < m_key.size(); ++i) {
    const int k = m_key[i];
    if (k < 1 || k > FCount()) {
      error = "Key position " + std::to_string(k) + " is not a column";
      return {};
    }
    const Value& keyValue = row[k - 1];
    sql += (i ? " and " : "") + m_columns[k - 1].name + (keyValue.isNull() ? " is null" : " = ?");
    if (!keyValue.isNull()) params.push_back(keyValue);
  }
  return sql;
}

Value SqlTable::FIELDPUT(const FieldRef& field, Value value) {
  m_writeError.reset();
  if (!isOpen()) throw FieldError("FieldError", "The table is not open");
  const int n = positionOf(field);
  if (n == 0) throw FieldError("FieldError", "No such column");
  auto refuse = [&](std::string message) {
    m_writeError = sql::ErrorInfo{"HY000", 0, std::move(message)};
    return Value();
  };
  if (!rowAt(m_row)) return refuse("No current row");
  // Without a declared key the row is told from its neighbours by its
  // identity in the database, as a positioned update does.
  if (m_key.empty()) return updateByIdentity(n, value);
  std::vector<Value> keyParams;
  std::string keyError;
  const std::string where = keyCondition(keyParams, keyError);
  if (!keyError.empty()) return refuse(keyError);

  // The key must name exactly this one row before anything is written: a
  // row another user deleted, or a key that several rows share, is refused.
  sql::Select count(*m_conn, "select count(*) from " + m_bareTable + " where " + where);
  count.bind(keyParams);
  if (!count.execute() || !count.fetch()) return refuse(count.status().message);
  const std::int64_t matching = count.field(1).asInteger();
  count.close();
  if (matching != 1)
    return refuse(matching == 0 ? "The row is no longer in " + m_bareTable + " (deleted or its key changed)"
                                : "The key of " + m_bareTable + " names " + std::to_string(matching) +
                                      " rows; the update is refused");

  std::vector<Value> params{value};
  params.insert(params.end(), keyParams.begin(), keyParams.end());
  sql::Statement statement(*m_conn,
                           "update " + m_bareTable + " set " + m_columns[n - 1].name + " = ? where " + where);
  statement.bind(std::move(params));
  if (!statement.execute()) return refuse(statement.status().message);
  // Committed by the connection itself, or by the caller who began the
  // transaction: never here.
  if (statement.rowsAffected() != 1)
    return refuse("The update of " + m_bareTable + " changed " + std::to_string(statement.rowsAffected()) +
                  " rows instead of one");
  m_page[m_row - m_pageStart][n - 1] = value;
  return value;
}

Value SqlTable::updateByIdentity(int position, const Value& value) {
  auto refuse = [&](std::string message) {
    m_writeError = sql::ErrorInfo{"HY000", 0, std::move(message)};
    return Value();
  };
  auto& row = m_page[m_row - m_pageStart];
  if (m_identity.empty() || row.size() <= m_columns.size() || row.back().isNull())
    return refuse("No key is declared for " + m_bareTable +
                  " and its rows have no identity to tell them apart; the update is refused");
  sql::Statement statement(*m_conn, "update " + m_bareTable + " set " + m_columns[position - 1].name +
                                        " = ? where " + m_identity + " = ?");
  statement.bind({value, row.back()});
  if (!statement.execute()) return refuse(statement.status().message);
  // Committed by the connection itself, or by the caller who began the
  // transaction: never here.
  if (statement.rowsAffected() != 1)
    return refuse(statement.rowsAffected() == 0
                      ? "The row is no longer in " + m_bareTable + " (deleted)"
                      : "The update of " + m_bareTable + " changed " +
                            std::to_string(statement.rowsAffected()) + " rows instead of one");
  row[position - 1] = value;
  return value;
}

}  // namespace kx::schema
