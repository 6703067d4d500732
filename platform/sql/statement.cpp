#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "c_numbers.h"
#include "connection_impl.h"
#include "jet/row_batch.h"
#include "jet/stored_value.h"
#include "kx/text.h"
#include "platform/sql/engine_files.h"
#include "platform/sql/odbc.h"
#include "platform/sql/progress.h"

namespace kx::sql {

namespace {

using kx::text::equalsNoCase;

// Reads the text (or the bytes) of one column of the current row; false on a
// driver error, with `null` set for Null.
bool readChars(SQLHSTMT h, SQLUSMALLINT n, SQLSMALLINT ctype, std::string& out, bool& null, SQLRETURN& rc) {
  char buf[4096];
  null = false;
  for (;;) {
    SQLLEN ind = 0;
    rc = SQLGetData(h, n, ctype, buf, sizeof buf, &ind);
    if (rc == SQL_NO_DATA) break;
    if (!succeeded(rc)) return false;
    if (ind == SQL_NULL_DATA) {
      null = true;
      return true;
    }
    const std::size_t room = ctype == SQL_C_CHAR ? sizeof buf - 1 : sizeof buf;
    const std::size_t got =
        (ind == SQL_NO_TOTAL || static_cast<std::size_t>(ind) > room) ? room : static_cast<std::size_t>(ind);
    out.append(buf, got);
    if (rc == SQL_SUCCESS) break;  // the rest fitted
  }
  return true;
}

// A value of a column the driver calls a number, where the value's own kind
// is not known (a select not wrapped for the number forms). Its type follows
// the first row, and a SQLite column or expression may hold text on other
// rows: each value is read as the text the driver holds and is a number only
// where that text is one (whole numbers exact in a whole-number column), read
// with a point whatever the locale, else the text itself.
Value numberOrText(std::string text, bool whole) {
  if (!text.empty() && !std::isspace(static_cast<unsigned char>(text[0])) &&
      text.find_first_of("xXnNiI") == std::string::npos) {
    char* end = nullptr;
    errno = 0;
    if (whole) {
      const long long v = std::strtoll(text.c_str(), &end, 10);
      if (end == text.c_str() + text.size() && errno == 0) return Value::integer(v);
    }
    errno = 0;
    const double d = readRealC(text.c_str(), &end);
    if (end == text.c_str() + text.size() && std::isfinite(d)) return Value::real(d);
  }
  return Value::text(std::move(text));
}

// Reads one column of the current row as the value its type calls for;
// `notANumber` where the value is known to be no number (its number form was
// NULL).
Value readColumn(SQLHSTMT h, SQLUSMALLINT n, const ColumnInfo& col, ErrorInfo& error,
                 bool notANumber = false) {
  SQLLEN ind = 0;
  SQLRETURN rc = SQL_SUCCESS;
  std::string out;
  bool null = false;
  switch (col.sqlType) {
    case SQL_TINYINT:
    case SQL_SMALLINT:
    case SQL_INTEGER:
    case SQL_BIGINT:
    case SQL_BIT:
    case SQL_NUMERIC:
    case SQL_DECIMAL:
    case SQL_FLOAT:
    case SQL_REAL:
    case SQL_DOUBLE: {
      if (!readChars(h, n, SQL_C_CHAR, out, null, rc)) break;
      if (null) return Value();
      if (notANumber) return Value::text(std::move(out));
      const bool whole = col.sqlType == SQL_TINYINT || col.sqlType == SQL_SMALLINT ||
                         col.sqlType == SQL_INTEGER || col.sqlType == SQL_BIGINT || col.sqlType == SQL_BIT;
      return numberOrText(std::move(out), whole);
    }
    case SQL_TYPE_TIMESTAMP:
    case SQL_TYPE_DATE:
    case SQL_TIMESTAMP:
    case SQL_DATE: {
      SQL_TIMESTAMP_STRUCT ts{};
      rc = SQLGetData(h, n, SQL_C_TYPE_TIMESTAMP, &ts, sizeof ts, &ind);
      if (!succeeded(rc)) break;
      if (ind == SQL_NULL_DATA) return Value();
      char buf[64];
      std::snprintf(buf, sizeof buf, "%04d-%02u-%02u %02u:%02u:%02u", ts.year, ts.month, ts.day, ts.hour,
                    ts.minute, ts.second);
      return Value::text(buf);
    }
    default: {
      const SQLSMALLINT ctype =
          (col.sqlType == SQL_BINARY || col.sqlType == SQL_VARBINARY || col.sqlType == SQL_LONGVARBINARY)
              ? SQL_C_BINARY
              : SQL_C_CHAR;
      if (!readChars(h, n, ctype, out, null, rc)) break;
      if (null) return Value();
      return Value::text(std::move(out));
    }
  }
  error = diagnostics(SQL_HANDLE_STMT, h, rc);
  return Value();
}

// Reads one column of a select that reads its values as stored: the
// extension's text form, read back into the value it stands for.
Value readStoredColumn(SQLHSTMT h, SQLUSMALLINT n, ErrorInfo& error) {
  static const ColumnInfo kText{"", SQL_VARCHAR, 0, 0, true};
  const Value form = readColumn(h, n, kText, error);
  if (form.isNull() || !error.ok()) return Value();
  stored::Read value;
  if (!stored::read(form.asText(), value)) {
    error = {"HY000", 0,
             "A value read as stored is not in its stored form: " + escapeControls(form.asText())};
    return Value();
  }
  switch (value.kind) {
    case stored::Kind::Integer:
      return Value::integer(value.integer);
    case stored::Kind::Real:
      return Value::real(value.real);
    case stored::Kind::Text:
      return Value::text(std::move(value.bytes));
    case stored::Kind::Blob:
      return Value::blob(std::move(value.bytes));
  }
  return Value();
}

bool isDateOrBinary(int sqlType) {
  switch (sqlType) {
    case SQL_TYPE_TIMESTAMP:
    case SQL_TYPE_DATE:
    case SQL_TIMESTAMP:
    case SQL_DATE:
    case SQL_BINARY:
    case SQL_VARBINARY:
    case SQL_LONGVARBINARY:
      return true;
    default:
      return false;
  }
}

// Reads own column `i` of a select wrapped for the number forms: a number
// comes from its form, with its own kind and every digit whatever the other
// rows hold; any other value from the column as the driver gives it. A date
// or binary column reads as it always did.
Value readWithNumberForm(SQLHSTMT h, std::size_t i, const ColumnInfo& col, ErrorInfo& error) {
  const auto form = static_cast<SQLUSMALLINT>(2 * i - 1);
  const auto own = static_cast<SQLUSMALLINT>(2 * i);
  if (isDateOrBinary(col.sqlType)) return readColumn(h, own, col, error);
  Value number = readStoredColumn(h, form, error);
  if (!error.ok() || !number.isNull()) return number;
  return readColumn(h, own, col, error, true);
}

std::string quoted(const std::string& name) {
  std::string out = "\"";
  for (const char c : name) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

}  // namespace

std::vector<ColumnInfo> Connection::Impl::describeUnrun(const std::string& native) {
  // The select is described on a handle of its own, without running it.
  std::vector<ColumnInfo> columns;
  SQLHSTMT h = allocateStatement();
  if (h == SQL_NULL_HSTMT) return columns;
  if (succeeded(SQLPrepare(h, reinterpret_cast<SQLCHAR*>(const_cast<char*>(native.c_str())), SQL_NTS))) {
    SQLSMALLINT n = 0;
    SQLNumResultCols(h, &n);
    for (SQLSMALLINT i = 1; i <= n; ++i) {
      SQLCHAR name[256] = {};
      SQLSMALLINT nameLen = 0, type = 0, decimals = 0, nullable = 0;
      SQLULEN size = 0;
      SQLDescribeCol(h, i, name, sizeof name, &nameLen, &type, &size, &decimals, &nullable);
      columns.push_back({reinterpret_cast<char*>(name), type, size, decimals, nullable != SQL_NO_NULLS});
    }
  }
  SQLFreeHandle(SQL_HANDLE_STMT, h);
  return columns;
}

namespace {

// "WITH kx_stored_rows (kx_c1, ...) AS (native) SELECT <item 1>, ... FROM
// kx_stored_rows": the columns renamed by position (their own names may
// repeat), each item made of its column's name by `item`.
template <typename Item>
std::string wrappedSelect(const std::string& native, std::size_t count, const Item& item) {
  std::string names, values;
  for (std::size_t i = 0; i < count; ++i) {
    const std::string column = "kx_c" + std::to_string(i + 1);
    names += (i ? ", " : "") + column;
    values += (i ? ", " : "") + item(i, column);
  }
  return "WITH kx_stored_rows (" + names + ") AS (" + native + ") SELECT " + values + " FROM kx_stored_rows";
}

}  // namespace

std::string Connection::Impl::storedValuesSelect(StatementCore& core, const std::string& native) {
  std::vector<ColumnInfo> columns = describeUnrun(native);
  if (columns.empty()) return native;
  const std::string wrapped = wrappedSelect(native, columns.size(), [&](std::size_t i, const std::string& c) {
    return "kx_stored(" + c + ") AS " + quoted(columns[i].name);
  });
  core.storedColumns = std::move(columns);
  return wrapped;
}

std::string Connection::Impl::numberFormsSelect(StatementCore& core, const std::string& native) {
  // Only a query is wrapped, and only while the doubled columns stay within
  // the database's limit (2000 in its default build).
  constexpr std::size_t kMostColumns = 1000;
  const std::size_t start = native.find_first_not_of(" \t\r\n(");
  const std::string head = start == std::string::npos ? std::string() : native.substr(start, 6);
  if (!jetFunctions || !(equalsNoCase(head, "select") || equalsNoCase(head.substr(0, 4), "with") ||
                         equalsNoCase(head, "values")))
    return native;
  const std::vector<ColumnInfo> columns = describeUnrun(native);
  if (columns.empty() || columns.size() > kMostColumns) return native;
  core.numberForms = true;
  return wrappedSelect(native, columns.size(), [&](std::size_t i, const std::string& c) {
    return "kx_number(" + c + "), " + c + " AS " + quoted(columns[i].name);
  });
}

// ---------------------------------------------------------------- Statement

struct Statement::Impl {
  StatementCore core;
  std::string sql;
  std::string shown;  // the text as it may leave the layer
  std::vector<Value> params;
  Impl(Connection& c, std::string s) : core(c), sql(std::move(s)), shown(maskPasswords(sql)) {}
};

Statement::Statement(Connection& conn, std::string jetSql)
    : m_impl(std::make_unique<Impl>(conn, std::move(jetSql))) {}
Statement::~Statement() = default;

bool Statement::execute() {
  auto& c = m_impl->core;
  if (!c.conn) return c.fail({"08003", 0, "Connection not open"});
  return c.conn->run(c, m_impl->sql, m_impl->params, false);
}

void Statement::bind(std::vector<Value> params) { m_impl->params = std::move(params); }

bool Statement::commit() {
  auto& c = m_impl->core;
  if (!c.conn) return c.fail({"08003", 0, "Connection not open"});
  const bool ok = c.conn->endTransaction(true);
  c.status = c.conn->status;
  return ok;
}

void Statement::freeCursor() { m_impl->core.closeCursor(); }

void Statement::drop() {
  m_impl->core.closeCursor();
  m_impl->core.release();
}

const std::string& Statement::sqlString() const { return m_impl->shown; }
const ErrorInfo& Statement::status() const { return m_impl->core.status; }
std::int64_t Statement::rowsAffected() const { return m_impl->core.rows; }

// ---------------------------------------------------------------- Select

struct Select::Impl {
  StatementCore core;
  std::string sql;
  std::string shown;  // the text as it may leave the layer
  std::vector<ColumnInfo> columns;
  std::vector<Value> row;
  std::vector<Value> params;
  bool eof = true;
  Impl(Connection& c, std::string s) : core(c), sql(std::move(s)), shown(maskPasswords(sql)) {}

  void describe() {
    columns.clear();
    if (!core.storedColumns.empty()) {
      columns = core.storedColumns;
      return;
    }
    // Wrapped for the number forms, the select's own columns are every
    // second one.
    SQLSMALLINT n = 0;
    SQLNumResultCols(core.h, &n);
    const SQLSMALLINT first = core.numberForms ? 2 : 1, step = core.numberForms ? 2 : 1;
    for (SQLSMALLINT i = first; i <= n; i = static_cast<SQLSMALLINT>(i + step)) {
      SQLCHAR name[256] = {};
      SQLSMALLINT nameLen = 0, type = 0, decimals = 0, nullable = 0;
      SQLULEN size = 0;
      SQLDescribeCol(core.h, i, name, sizeof name, &nameLen, &type, &size, &decimals, &nullable);
      columns.push_back({reinterpret_cast<char*>(name), type, size, decimals, nullable != SQL_NO_NULLS});
    }
  }
};

Select::Select(Connection& conn, std::string jetSql)
    : m_impl(std::make_unique<Impl>(conn, std::move(jetSql))) {}
Select::~Select() = default;

void Select::bind(std::vector<Value> params) { m_impl->params = std::move(params); }

void Select::stepThrough() { m_impl->core.stepThrough = true; }

void Select::readStoredValues() { m_impl->core.storedValues = true; }

bool Select::execute() {
  auto& m = *m_impl;
  m.row.clear();
  m.columns.clear();
  m.eof = true;
  if (!m.core.conn) return m.core.fail({"08003", 0, "Connection not open"});
  if (!m.core.conn->run(m.core, m.sql, m.params, true)) return false;
  m.describe();
  m.eof = !m.core.cursorOpen;
  return true;
}

bool Select::fetch() {
  auto& m = *m_impl;
  if (!m.core.cursorOpen || m.core.h == SQL_NULL_HSTMT) {
    m.eof = true;
    return false;
  }
  if (m.core.cut) {
    // The rows after those fetched are lost: an end here would be a lie.
    m.core.status = {"HY000", 0,
                     "The result was cut short: its connection switched automatic commit while it was open"};
    m.eof = true;
    m.row.clear();
    m.core.closeCursor();
    return false;
  }
  // A caller working through the rows runs no statement meanwhile, and the
  // driver hands out rows it already holds without the database engine: the
  // hook has its turns here too.
  progressBetweenStatements();
  const RefusalsOfEngineCalls refusals;  // told with this fetch's error only
  const SQLRETURN rc = SQLFetch(m.core.h);
  if (rc == SQL_NO_DATA) {
    // The end: the cursor closes, and with it a read transaction it held.
    m.eof = true;
    m.row.clear();
    m.core.closeCursor();
    return false;
  }
  if (!succeeded(rc)) {
    m.core.status = m.core.conn ? m.core.conn->mapped(diagnostics(SQL_HANDLE_STMT, m.core.h, rc))
                                : diagnostics(SQL_HANDLE_STMT, m.core.h, rc);
    m.eof = true;
    m.core.closeCursor();
    return false;
  }
  m.row.clear();
  ErrorInfo error;
  for (std::size_t i = 0; i < m.columns.size(); ++i) {
    const auto n = static_cast<SQLUSMALLINT>(i + 1);
    m.row.push_back(!m.core.storedColumns.empty() ? readStoredColumn(m.core.h, n, error)
                    : m.core.numberForms          ? readWithNumberForm(m.core.h, n, m.columns[i], error)
                                                  : readColumn(m.core.h, n, m.columns[i], error));
    if (!error.ok()) {
      m.core.status = error;
      return false;
    }
  }
  m.eof = false;
  return true;
}

bool Select::skip(int n) {
  for (int i = 0; i < n; ++i)
    if (!fetch()) return false;
  return true;
}

bool Select::eof() const { return m_impl->eof; }
std::size_t Select::fieldCount() const { return m_impl->columns.size(); }
const std::vector<ColumnInfo>& Select::columns() const { return m_impl->columns; }

Value Select::field(std::size_t position) const {
  if (position == 0 || position > m_impl->row.size()) return Value();
  return m_impl->row[position - 1];
}

Value Select::field(std::string_view name) const {
  const auto pos = fieldPosition(name);
  return pos ? field(*pos) : Value();
}

std::optional<std::size_t> Select::fieldPosition(std::string_view name) const {
  const auto& cols = m_impl->columns;
  for (std::size_t i = 0; i < cols.size(); ++i)
    if (equalsNoCase(cols[i].name, name)) return i + 1;
  return std::nullopt;
}

void Select::close() {
  m_impl->core.closeCursor();
  m_impl->eof = true;
}

const std::string& Select::sqlString() const { return m_impl->shown; }
const ErrorInfo& Select::status() const { return m_impl->core.status; }

// ---------------------------------------------------------------- TableAppender

namespace {

// "INSERT INTO t (a, b) VALUES (?, ?), (?, ?)...", `rows` groups of marks.
std::string insertText(const std::string& table, const std::vector<std::string>& columns, std::size_t rows) {
  std::string cols, marks;
  for (const auto& c : columns) {
    if (!cols.empty()) {
      cols += ", ";
      marks += ", ";
    }
    cols += quoted(c);
    marks += "?";
  }
  std::string text = "INSERT INTO " + quoted(table) + " (" + cols + ") VALUES ";
  for (std::size_t i = 0; i < rows; ++i) text += (i ? ", (" : "(") + marks + ")";
  return text;
}

// Rows per multi-row insert: the database's parameter limit (999 in its
// smallest build) divided among the columns, and no more than 64.
std::size_t rowsPerBatch(std::size_t width) {
  constexpr std::size_t kParameterLimit = 999;
  constexpr std::size_t kMostRows = 64;
  if (width == 0) return 1;
  return std::clamp<std::size_t>(kParameterLimit / width, 1, kMostRows);
}

// A prepared insert on its own statement handle.
struct PreparedInsert {
  StatementCore core;
  std::string sql;
  bool prepared = false;
  ParameterBuffers buffers;
  PreparedInsert(Connection& c, std::string s) : core(c), sql(std::move(s)) {}

  // Prepares it once; false with the error in core.status.
  bool prepare() {
    if (!core.conn || !core.conn->connected) return core.fail({"08003", 0, "Connection not open"});
    SQLHSTMT h = core.handle();
    if (h == SQL_NULL_HSTMT) return false;
    const RefusalsOfEngineCalls refusals;  // told with this call's error only
    // The text is built here from names, not composed Jet: it runs as it is.
    if (!prepared) {
      const SQLRETURN rc = SQLPrepare(h, reinterpret_cast<SQLCHAR*>(sql.data()), SQL_NTS);
      if (!succeeded(rc)) return core.fail(core.conn->mapped(diagnostics(SQL_HANDLE_STMT, h, rc)));
      prepared = true;
    }
    return true;
  }

  // Runs it with the values; false with the error in core.status.
  bool run(const std::vector<Value>& values) {
    return execute([&](SQLHSTMT h) { return bindParameters(h, values, buffers); });
  }

  // Runs it with one packed batch of rows as its only parameter.
  bool runPacked(std::string& batch) {
    SQLLEN length = static_cast<SQLLEN>(batch.size());
    return execute([&](SQLHSTMT h) {
      return SQLBindParameter(h, 1, SQL_PARAM_INPUT, SQL_C_BINARY, SQL_LONGVARBINARY, batch.size(), 0,
                              batch.data(), length, &length);
    });
  }

  // Binds its parameters afresh with `bind` and executes it.
  template <typename Bind>
  bool execute(const Bind& bind) {
    if (!prepare()) return false;
    const RefusalsOfEngineCalls refusals;  // told with this call's error only
    SQLHSTMT h = core.handle();
    SQLFreeStmt(h, SQL_RESET_PARAMS);
    SQLRETURN rc = bind(h);
    if (succeeded(rc)) rc = SQLExecute(h);
    if (!core.conn->autoCommit) core.conn->pendingWrite = true;
    if (!succeeded(rc) && rc != SQL_NO_DATA)
      return core.fail(core.conn->mapped(diagnostics(SQL_HANDLE_STMT, h, rc)));
    core.status = {};
    return true;
  }
};

// "INSERT INTO t (a, b) SELECT c0, c1 FROM kx_rows(?)": the rows of one
// packed batch (jet/row_batch.h); empty where the table is too wide for it.
std::string packedInsertText(const std::string& table, const std::vector<std::string>& columns) {
  if (columns.empty() || columns.size() > rowbatch::kMostFields) return {};
  std::string cols, fields;
  for (std::size_t i = 0; i < columns.size(); ++i) {
    cols += (i ? ", " : "") + quoted(columns[i]);
    fields += (i ? ", c" : "c") + std::to_string(i);
  }
  return "INSERT INTO " + quoted(table) + " (" + cols + ") SELECT " + fields + " FROM kx_rows(?)";
}

void pack(std::string& batch, const Value& v) {
  if (v.isInteger())
    rowbatch::putInteger(batch, v.asInteger());
  else if (v.isReal())
    rowbatch::putReal(batch, v.asReal());
  else if (v.isNull())
    rowbatch::putNull(batch);
  else if (v.isBlob())
    rowbatch::putBlob(batch, v.asText());
  else
    rowbatch::putText(batch, v.asText());
}

}  // namespace

struct TableAppender::Impl {
  Connection& conn;
  std::string table;
  std::vector<std::string> columns;
  std::size_t width;
  std::size_t batchRows;
  PreparedInsert single;  // one row: the rows that do not fill a batch, and retries
  PreparedInsert batch;   // batchRows rows
  // Batches packed into one parameter, where the target's connection has
  // the extension's kx_rows (found out at the first batch).
  enum class Road { Unknown, Packed, MultiRow };
  static constexpr std::size_t kPackedRows = 256;
  PreparedInsert packed;
  Road road;
  std::string packedBatch;
  std::vector<Value> row;
  std::vector<Value> queued;  // whole rows, in order
  FailedRowHandler failedRow;
  ErrorInfo status;

  Impl(Connection& c, const std::string& table, const std::vector<std::string>& columns)
      : conn(c),
        table(table),
        columns(columns),
        width(columns.size()),
        batchRows(rowsPerBatch(columns.size())),
        single(c, insertText(table, columns, 1)),
        batch(c, batchRows > 1 ? insertText(table, columns, batchRows) : std::string()),
        packed(c, packedInsertText(table, columns)),
        road(packed.sql.empty() ? Road::MultiRow : Road::Unknown),
        row(columns.size()) {}

  // Rows a queue gathers before it is written.
  std::size_t queueRows() const { return road == Road::MultiRow ? batchRows : kPackedRows; }

  // Whether batches go packed: an empty batch tells at the first one.
  bool packedRoad() {
    if (road == Road::Unknown) {
      rowbatch::startBatch(packedBatch, static_cast<std::uint32_t>(width));
      road = packed.runPacked(packedBatch) ? Road::Packed : Road::MultiRow;
    }
    return road == Road::Packed;
  }

  // Writes rows [first, first + count) of the queue as one packed batch;
  // a batch refused is written again row by row.
  bool writePacked(std::size_t first, std::size_t count) {
    rowbatch::startBatch(packedBatch, static_cast<std::uint32_t>(width));
    const auto begin = queued.begin() + static_cast<std::ptrdiff_t>(first * width);
    const auto end = begin + static_cast<std::ptrdiff_t>(count * width);
    for (auto it = begin; it != end; ++it) pack(packedBatch, *it);
    if (packed.runPacked(packedBatch)) return true;
    bool ok = true;
    for (std::size_t r = 0; r < count; ++r) {
      const auto from = begin + static_cast<std::ptrdiff_t>(r * width);
      ok = writeOne(std::vector<Value>(from, from + static_cast<std::ptrdiff_t>(width))) && ok;
    }
    return ok;
  }

  // Writes one row; a refusal goes to the handler, with the row.
  bool writeOne(const std::vector<Value>& values) {
    if (single.run(values)) return true;
    status = single.core.status;
    if (failedRow) failedRow(status, values);
    return false;
  }

  // Writes the queued rows: packed batches of any size where the target
  // reads them, elsewhere whole multi-row batches and the rest row by row. A
  // batch refused (nothing of it is written: the insert is one statement) is
  // written again row by row.
  bool writeQueued() {
    bool ok = true;
    const std::size_t rows = queued.size() / std::max<std::size_t>(width, 1);
    std::size_t next = 0;
    std::vector<Value> values;
    if (rows > 0 && packedRoad()) {
      for (; next < rows; next += std::min(kPackedRows, rows - next))
        ok = writePacked(next, std::min(kPackedRows, rows - next)) && ok;
    } else if (batchRows > 1) {
      for (; next + batchRows <= rows; next += batchRows) {
        const auto first = queued.begin() + static_cast<std::ptrdiff_t>(next * width);
        values.assign(std::make_move_iterator(first),
                      std::make_move_iterator(first + static_cast<std::ptrdiff_t>(batchRows * width)));
        if (batch.run(values)) continue;
        for (std::size_t r = 0; r < batchRows; ++r) {
          const auto from = values.begin() + static_cast<std::ptrdiff_t>(r * width);
          ok = writeOne(std::vector<Value>(from, from + static_cast<std::ptrdiff_t>(width))) && ok;
        }
      }
    }
    for (; next < rows; ++next) {
      const auto from = queued.begin() + static_cast<std::ptrdiff_t>(next * width);
      ok = writeOne(std::vector<Value>(std::make_move_iterator(from),
                                       std::make_move_iterator(from + static_cast<std::ptrdiff_t>(width)))) &&
           ok;
    }
    queued.clear();
    return ok;
  }
};

TableAppender::TableAppender(Connection& conn, std::string table, std::vector<std::string> columns)
    : m_impl(std::make_unique<Impl>(conn, table, columns)) {}
TableAppender::~TableAppender() = default;

bool TableAppender::open() {
  auto& m = *m_impl;
  // An insert of no row: the target must let rows in (a table, not a view;
  // every column there; the file writable and not locked by another writer).
  std::string list;
  for (const auto& c : m.columns) list += (list.empty() ? "" : ", ") + quoted(c);
  PreparedInsert probe(m.conn, "INSERT INTO " + quoted(m.table) + " (" + list + ") SELECT " + list +
                                   " FROM " + quoted(m.table) + " WHERE 0");
  if (!probe.run({}) || !m.single.prepare()) {
    m.status = probe.core.status.ok() ? m.single.core.status : probe.core.status;
    return false;
  }
  m.status = {};
  return true;
}

void TableAppender::appendRow() { m_impl->row.assign(m_impl->width, Value()); }

void TableAppender::putField(std::size_t position, Value value) {
  if (position >= 1 && position <= m_impl->width) m_impl->row[position - 1] = std::move(value);
}

bool TableAppender::updateRow() {
  auto& m = *m_impl;
  m.writeQueued();  // the rows queued before it go first
  if (!m.single.run(m.row)) {
    m.status = m.single.core.status;
    return false;
  }
  m.status = {};
  return true;
}

bool TableAppender::queueRow() {
  auto& m = *m_impl;
  for (Value& v : m.row) m.queued.push_back(std::move(v));
  m.row.assign(m.width, Value());
  if (m.queued.size() < m.queueRows() * m.width) return true;
  return m.writeQueued();
}

bool TableAppender::flush() { return m_impl->writeQueued(); }

void TableAppender::onFailedRow(FailedRowHandler handler) { m_impl->failedRow = std::move(handler); }

const ErrorInfo& TableAppender::status() const { return m_impl->status; }

bool TableAppender::packsBatches() const { return m_impl->road == Impl::Road::Packed; }

}  // namespace kx::sql
