#include "access/import.h"

#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <string_view>
#include <thread>

#include "access/jet_values.h"
#include "kx/text.h"
#include "layout/catalogue.h"
#include "layout/database.h"  // tableDdl
#include "row_channel.h"
#include "sql_name.h"

namespace kx::access {

namespace fs = std::filesystem;
using layout::SqlType;

namespace {

constexpr const char* kVersionTable = "krv_ooak";

bool sameName(std::string_view a, std::string_view b) { return kx::text::equalsNoCase(a, b); }

const SourceTable* findTable(const TableSource& source, std::string_view name) {
  for (const auto& t : source.tables())
    if (sameName(t.name, name)) return &t;
  return nullptr;
}

const layout::Column* findColumn(const layout::Table& table, std::string_view name) {
  for (const auto& c : table.columns)
    if (sameName(c.name, name)) return &c;
  return nullptr;
}

std::string realText(double v) {
  char text[64];
  const auto result = std::to_chars(text, text + sizeof text, v);
  return std::string(text, result.ptr);
}

// The number a currency or decimal text holds, read with a point whatever
// the process's locale (the toolkit sets it from the environment, and a
// comma there would cut the value at its point).
double decimalValue(const std::string& text) {
  double v = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || end != text.data() + text.size())
    throw std::runtime_error("a currency or decimal value is not a number (" + text + ")");
  return v;
}

std::optional<std::int64_t> wholeNumber(const Field& f) {
  switch (f.kind) {
    case Field::Kind::Integer:
      return f.integer;
    case Field::Kind::Real:
      if (std::trunc(f.real) == f.real && std::fabs(f.real) < 9.2e18)
        return static_cast<std::int64_t>(f.real);
      return std::nullopt;
    case Field::Kind::Decimal:
    case Field::Kind::Text: {
      std::string_view text = f.bytes;
      if (const auto point = text.find('.'); point != std::string_view::npos) {
        if (text.find_first_not_of('0', point + 1) != std::string_view::npos) return std::nullopt;
        text = text.substr(0, point);
      }
      std::int64_t v = 0;
      const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
      if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
      return v;
    }
    default:
      return std::nullopt;
  }
}

// The SQLite file being written, in one transaction: it is a scratch file
// until it is complete (removed on any failure), so it keeps no journal and
// does not wait for the disk. Used by one thread at a time.
class SqliteTarget {
 public:
  explicit SqliteTarget(const fs::path& path) {
    if (sqlite3_open_v2(path.c_str(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK)
      fail("cannot open " + path.string());
    exec("PRAGMA journal_mode=OFF");
    exec("PRAGMA locking_mode=EXCLUSIVE");
    exec("PRAGMA cache_size=-32768");
    exec("PRAGMA synchronous=OFF");
    exec("BEGIN");
  }
  ~SqliteTarget() { sqlite3_close(m_db); }
  SqliteTarget(const SqliteTarget&) = delete;
  SqliteTarget& operator=(const SqliteTarget&) = delete;
  void exec(const std::string& sql) {
    char* error = nullptr;
    if (sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
      std::string text = error ? error : "unknown error";
      sqlite3_free(error);
      fail(text + " in: " + sql);
    }
  }
  // A prepared statement, finalized with its owner.
  using Statement = std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)>;
  Statement prepare(const std::string& sql) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(m_db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK)
      fail(std::string(sqlite3_errmsg(m_db)) + " in: " + sql);
    return Statement(st, sqlite3_finalize);
  }
  // Runs a statement whose every parameter is bound; the error text on
  // failure.
  std::optional<std::string> run(sqlite3_stmt* st) {
    const int rc = sqlite3_step(st);
    std::optional<std::string> error;
    if (rc != SQLITE_DONE) error = sqlite3_errmsg(m_db);
    sqlite3_reset(st);
    return error;
  }
  int parameterLimit() const { return sqlite3_limit(m_db, SQLITE_LIMIT_VARIABLE_NUMBER, -1); }
  void commit() { exec("COMMIT"); }

 private:
  [[noreturn]] void fail(const std::string& text) { throw std::runtime_error("SQLite: " + text); }
  sqlite3* m_db = nullptr;
};

// Text bound without a copy: the value's own bytes or the converted text
// in `scratch`, both alive until the insert has run.
void bindKept(sqlite3_stmt* st, int at, const std::string& text) {
  sqlite3_bind_text(st, at, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
}

// Characters as the database's length() counts them in text: those before
// the first NUL, a lead byte with the continuation bytes after it as one.
std::size_t sqlLength(std::string_view text) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < text.size() && text[i] != '\0'; ++n) {
    if (static_cast<unsigned char>(text[i++]) < 0xc0) continue;
    while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xc0) == 0x80) ++i;
  }
  return n;
}

// Binds a value for a column of the declared type (nothing: the source's own
// type); a value turned into text is written to `scratch`, which must stay
// as it is until the insert has run. Throws the reason when the value has no
// form in that type.
void bindField(sqlite3_stmt* st, int at, const Field& f, const std::optional<SqlType>& type,
               std::string& scratch) {
  const bool text = type && (*type == SqlType::VarChar || *type == SqlType::LongVarChar);
  const bool whole = type && (*type == SqlType::Integer || *type == SqlType::SmallInt);
  switch (f.kind) {
    case Field::Kind::Null:
      sqlite3_bind_null(st, at);
      return;
    case Field::Kind::Integer:
      if (text) return bindKept(st, at, scratch = std::to_string(f.integer));
      sqlite3_bind_int64(st, at, f.integer);
      return;
    case Field::Kind::Real:
      if (text) return bindKept(st, at, scratch = realText(f.real));
      if (const auto n = whole ? wholeNumber(f) : std::nullopt)
        sqlite3_bind_int64(st, at, *n);
      else
        sqlite3_bind_double(st, at, f.real);
      return;
    case Field::Kind::Date:
      if (type && *type == SqlType::Double) {
        sqlite3_bind_double(st, at, f.real);
        return;
      }
      if (!jetDateText(f.real, scratch))
        throw std::runtime_error("a date value is not a number of days (" + realText(f.real) + ")");
      return bindKept(st, at, scratch);
    case Field::Kind::Decimal:
      if (text) return bindKept(st, at, f.bytes);
      if (const auto n = whole ? wholeNumber(f) : std::nullopt)
        sqlite3_bind_int64(st, at, *n);
      else
        sqlite3_bind_double(st, at, decimalValue(f.bytes));
      return;
    case Field::Kind::Text:
      return bindKept(st, at, f.bytes);
    case Field::Kind::Blob:
      sqlite3_bind_blob(st, at, f.bytes.data(), static_cast<int>(f.bytes.size()), SQLITE_STATIC);
      return;
  }
}

std::string ownType(const SourceColumn& c) {
  switch (c.type) {
    case JetType::Boolean:
      return "BIT";
    case JetType::Byte:
      return "BYTE";
    case JetType::Integer:
      return "SMALLINT";
    case JetType::Long:
    case JetType::Complex:
      return "INTEGER";
    case JetType::Currency:
      return "CURRENCY";
    case JetType::Single:
      return "REAL";
    case JetType::Double:
      return "DOUBLE";
    case JetType::DateTime:
      return "DATETIME";
    case JetType::Binary:
      return "BINARY(" + std::to_string(c.size) + ")";
    case JetType::Text:
      return "VARCHAR(" + std::to_string(c.size) + ")";
    case JetType::OleObject:
      return "LONGBINARY";
    case JetType::Memo:
      return "LONGTEXT";
    case JetType::Guid:
      return "GUID";
    case JetType::Decimal:
      return "DECIMAL(" + std::to_string(c.precision) + "," + std::to_string(c.scale) + ")";
  }
  return "TEXT";
}

// What one source column becomes in the target table.
struct TargetColumn {
  std::string name;                  // empty: not carried over
  std::optional<SqlType> type;       // nothing: the source's own type
  std::optional<std::size_t> width;  // characters a text column holds at most (nothing: no limit)
};

// The inserts into one target table: several rows in one statement while a
// batch has that many left, one row at a time for the rest. A text wider
// than its column is refused here, with its row, as the column's check in
// the table would refuse it (the target leaves its checks to this).
class TableInsert {
 public:
  TableInsert(SqliteTarget& target, const SourceTable& table, const std::string& targetTable,
              const std::vector<TargetColumn>& columns)
      : m_target(target), m_table(table), m_targetTable(targetTable), m_columns(columns) {
    std::string names, marks;
    for (std::size_t i = 0; i < columns.size(); ++i) {
      if (columns[i].name.empty()) continue;
      m_carried.push_back(i);
      names += (names.empty() ? "" : ", ") + sqlName(columns[i].name);
      marks += marks.empty() ? "?" : ", ?";
    }
    if (m_carried.empty()) return;
    const std::string insert = "INSERT INTO " + sqlName(targetTable) + " (" + names + ") VALUES ";
    m_one = target.prepare(insert + "(" + marks + ")");
    m_rowsPerStatement = std::clamp<std::size_t>(
        static_cast<std::size_t>(std::max(target.parameterLimit(), 1)) / m_carried.size(), 1,
        kMostRowsPerStatement);
    if (m_rowsPerStatement > 1) {
      std::string many = insert;
      for (std::size_t r = 0; r < m_rowsPerStatement; ++r) many += (r ? ", (" : "(") + marks + ")";
      m_many = target.prepare(many);
    }
    m_scratch.resize(m_rowsPerStatement * m_carried.size());
  }
  bool carriesNothing() const { return m_carried.empty(); }
  std::int64_t written() const { return m_written; }

  // Writes the first `count` rows, numbered on from the rows written before.
  void write(const std::vector<std::vector<Field>>& rows, std::size_t count) {
    std::size_t r = 0;
    for (; m_many && r + m_rowsPerStatement <= count; r += m_rowsPerStatement) {
      for (std::size_t k = 0; k < m_rowsPerStatement; ++k)
        bindRow(m_many.get(), static_cast<int>(k * m_carried.size()), rows[r + k], m_written + 1 + k);
      if (const auto error = m_target.run(m_many.get())) statementFailed(rows, r, *error);
      m_written += static_cast<std::int64_t>(m_rowsPerStatement);
    }
    for (; r < count; ++r) writeOne(rows[r], m_written + 1), ++m_written;
  }

 private:
  // Most rows in one insert: beyond this the statement grows without
  // getting faster.
  static constexpr std::size_t kMostRowsPerStatement = 64;

  void bindRow(sqlite3_stmt* st, int first, const std::vector<Field>& row, std::int64_t number) {
    int at = first;
    for (const std::size_t i : m_carried) {
      ++at;
      if (i >= row.size()) {
        sqlite3_bind_null(st, at);
        continue;
      }
      std::string& scratch = m_scratch[static_cast<std::size_t>(at - 1)];
      try {
        bindField(st, at, row[i], m_columns[i].type, scratch);
      } catch (const std::exception& e) {
        throw ReadError(ReadError::Reason::Damaged, "row " + std::to_string(number) + " of table " +
                                                        m_table.name + ", column " + m_table.columns[i].name +
                                                        ": " + e.what());
      }
      if (const auto width = m_columns[i].width; width && tooWide(row[i], scratch, *width))
        throw ReadError(ReadError::Reason::Damaged, "row " + std::to_string(number) + " of table " +
                                                        m_table.name + " cannot be written to " +
                                                        m_targetTable + ": the value of column " +
                                                        m_columns[i].name + " is longer than its " +
                                                        std::to_string(*width) + " characters");
    }
  }

  // Whether the value as bound (its own bytes, or the text it was turned
  // into) is longer than `width`: bytes of a blob, characters of a text.
  static bool tooWide(const Field& f, const std::string& scratch, std::size_t width) {
    switch (f.kind) {
      case Field::Kind::Null:
        return false;
      case Field::Kind::Blob:
        return f.bytes.size() > width;
      case Field::Kind::Text:
      case Field::Kind::Decimal:
        return f.bytes.size() > width && sqlLength(f.bytes) > width;
      default:  // a number or date, written as text in a text column
        return scratch.size() > width && sqlLength(scratch) > width;
    }
  }

  void writeOne(const std::vector<Field>& row, std::int64_t number) {
    bindRow(m_one.get(), 0, row, number);
    if (const auto error = m_target.run(m_one.get()))
      throw ReadError(ReadError::Reason::Damaged, "row " + std::to_string(number) + " of table " +
                                                      m_table.name + " cannot be written to " +
                                                      m_targetTable + ": " + *error);
  }

  // A refused insert of several rows fails the import all the same: its
  // rows are written again one by one only to name the row at fault (the
  // table has no keys yet, so a row is refused for itself alone).
  [[noreturn]] void statementFailed(const std::vector<std::vector<Field>>& rows, std::size_t first,
                                    const std::string& error) {
    for (std::size_t k = 0; k < m_rowsPerStatement; ++k) writeOne(rows[first + k], m_written + 1 + k);
    throw ReadError(ReadError::Reason::Damaged,
                    "rows " + std::to_string(m_written + 1) + " to " +
                        std::to_string(m_written + static_cast<std::int64_t>(m_rowsPerStatement)) +
                        " of table " + m_table.name + " cannot be written to " + m_targetTable + ": " +
                        error);
  }

  SqliteTarget& m_target;
  const SourceTable& m_table;
  const std::string& m_targetTable;
  const std::vector<TargetColumn>& m_columns;
  std::vector<std::size_t> m_carried;  // the source columns written, in order
  SqliteTarget::Statement m_one{nullptr, sqlite3_finalize};
  SqliteTarget::Statement m_many{nullptr, sqlite3_finalize};
  std::size_t m_rowsPerStatement = 1;
  std::vector<std::string> m_scratch;  // converted text, one per parameter of the larger insert
  std::int64_t m_written = 0;
};

// Rows handed from the reading thread to the writing one at a time; a few
// batches of them go round.
constexpr std::size_t kRowsPerBatch = 512;
constexpr std::size_t kBatches = 4;

// Copies the rows of one source table into the target table: the source is
// read on a thread of its own while the rows read before are written. A
// failure of either side stops both; the reading's failure comes after the
// rows it read are written, as it would reading and writing in turn.
std::int64_t copyRows(TableSource& source, SqliteTarget& target, const SourceTable& table,
                      const std::string& targetTable, const std::vector<TargetColumn>& columns) {
  TableInsert insert(target, table, targetTable, columns);
  if (insert.carriesNothing()) return 0;
  RowChannel channel(kRowsPerBatch, kBatches);
  std::thread reader([&] {
    std::exception_ptr failure;
    try {
      source.readRows(table, [&](const std::vector<Field>& row) { channel.put(row); });
    } catch (const RowChannel::Cancelled&) {
    } catch (...) {
      failure = std::current_exception();
    }
    channel.finish(failure);
  });
  try {
    while (RowChannel::Batch* batch = channel.next()) {
      insert.write(batch->rows, batch->count);
      channel.giveBack(batch);
    }
  } catch (...) {
    channel.cancel();
    reader.join();
    throw;
  }
  reader.join();
  if (const auto failure = channel.failure()) std::rethrow_exception(failure);
  return insert.written();
}

void writeOwnTable(TableSource& source, SqliteTarget& target, const SourceTable& table,
                   ImportReport& report) {
  std::string ddl;
  std::vector<TargetColumn> columns;
  for (const auto& c : table.columns) {
    ddl += (ddl.empty() ? "" : ", ") + sqlName(c.name) + " " + ownType(c);
    columns.push_back({c.name, std::nullopt, std::nullopt});
  }
  target.exec("CREATE TABLE " + sqlName(table.name) + " (" + ddl + ")");
  report.rows[table.name] = copyRows(source, target, table, table.name, columns);
}

int versionField(const Field& f) {
  if (const auto n = wholeNumber(f)) return static_cast<int>(*n);
  return 0;
}

// version_no and version_no_sub of the first krv_ooak row.
std::pair<int, int> readVersion(TableSource& source, const SourceTable& table) {
  int number = 0, sub = 0;
  bool first = true;
  source.readRows(table, [&](const std::vector<Field>& row) {
    if (!first) return;
    first = false;
    for (std::size_t i = 0; i < row.size(); ++i) {
      if (sameName(table.columns[i].name, "version_no")) number = versionField(row[i]);
      if (sameName(table.columns[i].name, "version_no_sub")) sub = versionField(row[i]);
    }
  });
  return {number, sub};
}

// The tables of a layout, created as the catalogue's DDL gives them; a
// table's indexes are made once its rows are in (faster than keeping them up
// to date row by row, and while its pages are still at hand; a unique index
// over rows that break it fails all the same).
void writeLayoutTables(TableSource& source, SqliteTarget& target, const layout::Layout& layout,
                       ImportReport& report) {
  std::map<std::string, std::vector<std::string>> indexes;  // by table, until made
  auto create = [&](const layout::Table& table) {
    const auto ddl = layout::tableDdl(table);
    target.exec(ddl.front());
    indexes[table.name].assign(ddl.begin() + 1, ddl.end());
  };
  auto makeIndexes = [&](const std::string& table) {
    for (const auto& sql : indexes[table]) {
      try {
        target.exec(sql);
      } catch (const std::exception& e) {
        throw ReadError(ReadError::Reason::Damaged,
                        std::string("the rows break the layout's keys: ") + e.what());
      }
    }
    indexes.erase(table);
  };
  // The only checks of the layout's tables are the lengths of their VARCHAR
  // columns, which the inserts check themselves: faster than the database's
  // check of every value.
  target.exec("PRAGMA ignore_check_constraints=1");
  for (const auto& table : layout.tables())
    if (!table.optional) create(table);
  for (const auto& table : source.tables()) {
    const layout::Table* laid = nullptr;
    for (const auto& t : layout.tables())
      if (sameName(t.name, table.name)) laid = &t;
    if (!laid) {
      report.notes.push_back("table " + table.name + " of the Access file is not part of layout " +
                             layout.version() + ": not read");
      continue;
    }
    if (laid->optional) create(*laid);
    std::vector<TargetColumn> columns;
    for (const auto& c : table.columns) {
      const layout::Column* column = findColumn(*laid, c.name);
      if (!column) {
        report.notes.push_back("column " + table.name + "." + c.name +
                               " of the Access file is not part of layout " + layout.version() +
                               ": not read");
        columns.emplace_back();
        continue;
      }
      // The layout's tables check the length of a VARCHAR value (tableDdl);
      // the insert checks it in their place.
      std::optional<std::size_t> width;
      if (column->type == SqlType::VarChar) width = static_cast<std::size_t>(std::max(column->width, 0));
      columns.push_back({column->name, column->type, width});
    }
    std::vector<std::string> held;
    for (const auto& c : table.columns) held.push_back(c.name);
    for (const auto& name : laid->columnsMissingFrom(held))
      report.notes.push_back("column " + laid->name + "." + name + " of layout " + layout.version() +
                             " is not in the Access file: left empty (NULL)");
    report.rows[laid->name] = copyRows(source, target, table, laid->name, columns);
    makeIndexes(laid->name);
  }
  while (!indexes.empty()) makeIndexes(indexes.begin()->first);  // the tables the source lacks
}

}  // namespace

std::int64_t ImportReport::totalRows() const {
  std::int64_t total = 0;
  for (const auto& [table, count] : rows) total += count;
  return total;
}

ImportReport importTables(TableSource& source, const fs::path& target, ImportLayout layout) {
  ImportReport report;
  const SourceTable* versionTable = findTable(source, kVersionTable);
  if (layout == ImportLayout::Krv && !versionTable)
    throw ReadError(ReadError::Reason::NotKrv, "the Access file holds no krv_ooak table");
  const bool krv = layout != ImportLayout::OwnTables && versionTable;
  std::error_code ec;
  fs::remove(target, ec);
  try {
    const layout::Layout* laid = nullptr;
    if (krv) {
      std::tie(report.versionNumber, report.subVersion) = readVersion(source, *versionTable);
      laid = layout::Catalogue::builtIn().forVersion(report.versionNumber, report.subVersion);
      if (laid) report.layoutVersion = laid->version();
    }
    {
      SqliteTarget out(target);
      if (laid) {
        writeLayoutTables(source, out, *laid, report);
      } else if (krv) {
        report.notes.push_back("version " + std::to_string(report.versionNumber) +
                               " has no layout here: only the krv_ooak table was read");
        writeOwnTable(source, out, *versionTable, report);
      } else {
        for (const auto& table : source.tables()) writeOwnTable(source, out, table, report);
      }
      out.commit();
    }
  } catch (...) {
    fs::remove(target, ec);
    throw;
  }
  return report;
}

}  // namespace kx::access
