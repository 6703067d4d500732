#include "access/import.h"

#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <optional>

#include "access/jet_values.h"
#include "kx/text.h"
#include "layout/catalogue.h"
#include "layout/database.h"  // tableDdl

namespace kx::access {

namespace fs = std::filesystem;
using layout::SqlType;

namespace {

constexpr const char* kVersionTable = "krv_ooak";

bool sameName(std::string_view a, std::string_view b) { return kx::text::equalsNoCase(a, b); }

std::string sqlName(const std::string& name) {
  std::string out = "\"";
  for (char c : name) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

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

// The SQLite file being written: one prepared insert per table, all in one
// transaction (the file is scratch until it is complete).
class SqliteTarget {
 public:
  explicit SqliteTarget(const fs::path& path) {
    if (sqlite3_open_v2(path.c_str(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
        SQLITE_OK)
      fail("cannot open " + path.string());
    exec("PRAGMA journal_mode=OFF");
    exec("PRAGMA locking_mode=EXCLUSIVE");
    exec("PRAGMA cache_size=-32768");
    exec("PRAGMA synchronous=OFF");
    exec("BEGIN");
  }
  ~SqliteTarget() {
    if (m_insert) sqlite3_finalize(m_insert);
    sqlite3_close(m_db);
  }
  void exec(const std::string& sql) {
    char* error = nullptr;
    if (sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
      std::string text = error ? error : "unknown error";
      sqlite3_free(error);
      fail(text + " in: " + sql);
    }
  }
  void prepare(const std::string& sql) {
    if (m_insert) sqlite3_finalize(m_insert);
    m_insert = nullptr;
    if (sqlite3_prepare_v2(m_db, sql.c_str(), -1, &m_insert, nullptr) != SQLITE_OK)
      fail(std::string(sqlite3_errmsg(m_db)) + " in: " + sql);
  }
  sqlite3_stmt* insert() { return m_insert; }
  // Runs the insert; the error text on failure.
  std::optional<std::string> run() {
    const int rc = sqlite3_step(m_insert);
    sqlite3_reset(m_insert);
    sqlite3_clear_bindings(m_insert);
    if (rc == SQLITE_DONE) return std::nullopt;
    return std::string(sqlite3_errmsg(m_db));
  }
  void commit() { exec("COMMIT"); }

 private:
  [[noreturn]] void fail(const std::string& text) { throw std::runtime_error("SQLite: " + text); }
  sqlite3* m_db = nullptr;
  sqlite3_stmt* m_insert = nullptr;
};

void bindText(sqlite3_stmt* st, int at, const std::string& text) {
  sqlite3_bind_text(st, at, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

// A value's own bytes, alive until the row is written: not copied.
void bindOwnText(sqlite3_stmt* st, int at, const std::string& text) {
  sqlite3_bind_text(st, at, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
}

// Binds a value for a column of the declared type (nothing: the source's own
// type). Throws the reason when the value has no form in that type.
void bindField(sqlite3_stmt* st, int at, const Field& f, const std::optional<SqlType>& type) {
  const bool text = type && (*type == SqlType::VarChar || *type == SqlType::LongVarChar);
  const bool whole = type && (*type == SqlType::Integer || *type == SqlType::SmallInt);
  switch (f.kind) {
    case Field::Kind::Null:
      sqlite3_bind_null(st, at);
      return;
    case Field::Kind::Integer:
      if (text) return bindText(st, at, std::to_string(f.integer));
      sqlite3_bind_int64(st, at, f.integer);
      return;
    case Field::Kind::Real:
      if (text) return bindText(st, at, realText(f.real));
      if (const auto n = wholeNumber(f); whole && n) {
        sqlite3_bind_int64(st, at, *n);
        return;
      }
      sqlite3_bind_double(st, at, f.real);
      return;
    case Field::Kind::Date: {
      if (type && *type == SqlType::Double) {
        sqlite3_bind_double(st, at, f.real);
        return;
      }
      const auto date = jetDateText(f.real);
      if (!date) throw std::runtime_error("a date value is not a number of days (" + realText(f.real) + ")");
      return bindText(st, at, *date);
    }
    case Field::Kind::Decimal:
      if (text) return bindOwnText(st, at, f.bytes);
      if (const auto n = wholeNumber(f); whole && n) {
        sqlite3_bind_int64(st, at, *n);
        return;
      }
      sqlite3_bind_double(st, at, std::strtod(f.bytes.c_str(), nullptr));
      return;
    case Field::Kind::Text:
      return bindOwnText(st, at, f.bytes);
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

// Copies the rows of one source table into the target table; `types` gives
// the declared type of each source column's target (nothing: own type) and
// `targets` the target column (empty: not carried over).
std::int64_t copyRows(TableSource& source, SqliteTarget& target, const SourceTable& table,
                      const std::string& targetTable, const std::vector<std::string>& targets,
                      const std::vector<std::optional<SqlType>>& types) {
  std::string columns, marks;
  for (const auto& name : targets) {
    if (name.empty()) continue;
    columns += (columns.empty() ? "" : ", ") + sqlName(name);
    marks += marks.empty() ? "?" : ", ?";
  }
  if (columns.empty()) return 0;
  target.prepare("INSERT INTO " + sqlName(targetTable) + " (" + columns + ") VALUES (" + marks + ")");
  std::int64_t count = 0;
  source.readRows(table, [&](const std::vector<Field>& row) {
    ++count;
    int at = 0;
    for (std::size_t i = 0; i < row.size() && i < targets.size(); ++i) {
      if (targets[i].empty()) continue;
      try {
        bindField(target.insert(), ++at, row[i], types[i]);
      } catch (const std::exception& e) {
        throw ReadError(ReadError::Reason::Damaged, "row " + std::to_string(count) + " of table " +
                                                        table.name + ", column " + table.columns[i].name +
                                                        ": " + e.what());
      }
    }
    if (const auto error = target.run())
      throw ReadError(ReadError::Reason::Damaged, "row " + std::to_string(count) + " of table " + table.name +
                                                      " cannot be written to " + targetTable + ": " + *error);
  });
  return count;
}

void writeOwnTable(TableSource& source, SqliteTarget& target, const SourceTable& table,
                   ImportReport& report) {
  std::string ddl;
  std::vector<std::string> targets;
  std::vector<std::optional<SqlType>> types;
  for (const auto& c : table.columns) {
    ddl += (ddl.empty() ? "" : ", ") + sqlName(c.name) + " " + ownType(c);
    targets.push_back(c.name);
    types.emplace_back(std::nullopt);
  }
  target.exec("CREATE TABLE " + sqlName(table.name) + " (" + ddl + ")");
  report.rows[table.name] = copyRows(source, target, table, table.name, targets, types);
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

// The tables of a layout, created as the catalogue's DDL gives them; their
// indexes are made after the rows are in (faster than keeping them up to date
// row by row; a unique index over rows that break it fails all the same).
void writeLayoutTables(TableSource& source, SqliteTarget& target, const layout::Layout& layout,
                       ImportReport& report) {
  std::vector<std::string> indexes;
  auto create = [&](const layout::Table& table) {
    const auto ddl = layout::tableDdl(table);
    target.exec(ddl.front());
    indexes.insert(indexes.end(), ddl.begin() + 1, ddl.end());
  };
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
    std::vector<std::string> targets;
    std::vector<std::optional<SqlType>> types;
    for (const auto& c : table.columns) {
      const layout::Column* column = findColumn(*laid, c.name);
      if (!column)
        report.notes.push_back("column " + table.name + "." + c.name +
                               " of the Access file is not part of layout " + layout.version() +
                               ": not read");
      targets.push_back(column ? column->name : std::string());
      types.emplace_back(column ? std::optional<SqlType>(column->type) : std::nullopt);
    }
    std::vector<std::string> held;
    for (const auto& c : table.columns) held.push_back(c.name);
    for (const auto& name : laid->columnsMissingFrom(held))
      report.notes.push_back("column " + laid->name + "." + name + " of layout " + layout.version() +
                             " is not in the Access file: left empty (NULL)");
    report.rows[laid->name] = copyRows(source, target, table, laid->name, targets, types);
  }
  for (const auto& sql : indexes) {
    try {
      target.exec(sql);
    } catch (const std::exception& e) {
      throw ReadError(ReadError::Reason::Damaged,
                      std::string("the rows break the layout's keys: ") + e.what());
    }
  }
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
