/*
 * Builds SQLite database files from layouts: the DDL text of a table, empty notice containers that
 * carry a version row and reference rows, a reference database of QOLT dates, antenna types and
 * conversions, an in-place swap of reference antenna types, and per-table row counts. Each builder
 * does all its writing inside one BEGIN/COMMIT on a scratch file held by ScratchFile. It closes
 * the database in an inner scope before commit renames the file, so a thrown error leaves nothing
 * under the real name. Small helpers quote identifiers and bind values that may be absent.
 */
#include "layout/database.h"

#include <stdexcept>
#include <system_error>

#include "layout/reference_data.h"
#include "sqlite_db.h"

namespace kx::layout {

namespace fs = std::filesystem;
using detail::SqliteDb;
using detail::SqliteStatement;

namespace {

// Wraps a name in double quotes so that SQL reads it as an identifier rather than a keyword or
// string.
std::string quoted(const std::string& name) { return "\"" + name + "\""; }

// Joins quoted names with ", ": {a, b} gives "a", "b", and an empty list gives an empty string.
std::string columnList(const std::vector<std::string>& columns) {
  std::string out;
  for (const auto& c : columns) {
    if (!out.empty()) out += ", ";
    out += quoted(c);
  }
  return out;
}

// Writes into a scratch file beside the target and renames it at the end, so
// that a failed run never leaves a half-made database under the real name.
class ScratchFile {
 public:
  // The scratch name is the target plus ".part", so db.sqlite is built as db.sqlite.part. A
  // leftover scratch file from an earlier run is removed, with its error ignored. Missing parent
  // directories of the target are created, and that step throws on failure.
  explicit ScratchFile(fs::path target) : m_target(std::move(target)), m_scratch(m_target) {
    m_scratch += ".part";
    std::error_code ec;
    fs::remove(m_scratch, ec);
    if (m_target.has_parent_path()) fs::create_directories(m_target.parent_path());
  }
  // Without commit the scratch file is deleted; the error_code form keeps the destructor from
  // throwing while an exception unwinds.
  ~ScratchFile() {
    std::error_code ec;
    if (!m_done) fs::remove(m_scratch, ec);
  }
  const fs::path& path() const { return m_scratch; }
  // m_done is set only after the rename succeeds, so a throwing rename still lets the destructor
  // delete the scratch file; callers must have closed the database on it first.
  void commit() {
    fs::rename(m_scratch, m_target);
    m_done = true;
  }

 private:
  fs::path m_target;
  fs::path m_scratch;
  bool m_done = false;
};

// Runs every statement tableDdl gives for each table, in layout order; optional tables are created
// only when withOptional is set.
void createTables(SqliteDb& db, const Layout& layout, bool withOptional) {
  for (const auto& table : layout.tables()) {
    if (table.optional && !withOptional) continue;
    for (const auto& sql : tableDdl(table)) db.exec(sql);
  }
}

void bindOptional(SqliteStatement& st, int index, const std::optional<double>& v) {
  if (v) {
    st.bindDouble(index, *v);
  } else {
    st.bindNull(index);
  }
}

void bindText(SqliteStatement& st, int index, const char* v) {
  if (v) {
    st.bindText(index, v);
  } else {
    st.bindNull(index);
  }
}

// Inserts reference rows into a table of the layout, columns by name; a
// column the table lacks is an error, so a mistyped data file cannot pass.
void insertRows(SqliteDb& db, const Table& table, const ReferenceRows& rows) {
  // Every column is checked before anything is prepared, so a bad name throws before any row of
  // this table is inserted.
  for (const auto& c : rows.columns)
    if (!table.hasColumn(c))
      throw std::invalid_argument("reference rows of " + rows.table + ": table " + table.name +
                                  " has no column " + c);
  std::string marks;
  // One placeholder per column: three columns give "?,?,?".
  for (std::size_t i = 0; i < rows.columns.size(); ++i) marks += i ? ",?" : "?";
  SqliteStatement insert(db.handle(), "INSERT INTO " + quoted(table.name) + " (" + columnList(rows.columns) +
                                          ") VALUES (" + marks + ")");
  // Each cell binds as text to placeholder i + 1 by position, and an absent cell binds NULL; the
  // statement is reused for every row.
  for (const auto& row : rows.rows) {
    for (std::size_t i = 0; i < row.size(); ++i) {
      if (row[i]) {
        insert.bindText(static_cast<int>(i) + 1, *row[i]);
      } else {
        insert.bindNull(static_cast<int>(i) + 1);
      }
    }
    insert.run();
  }
}

}  // namespace

// Returns the CREATE TABLE statement first and then one CREATE INDEX per index; build relies on
// that order to create indexes after the rows are in. Text columns compare NOCASE, and a VarChar
// of width 8 named x gets CHECK(length("x") <= 8).
std::vector<std::string> tableDdl(const Table& table) {
  std::string create = "CREATE TABLE " + quoted(table.name) + " (";
  bool first = true;
  for (const auto& c : table.columns) {
    create += first ? "\n  " : ",\n  ";
    first = false;
    create += quoted(c.name) + " " + c.declaredType();
    if (c.notNull) create += " NOT NULL";
    if (c.isText()) create += " COLLATE NOCASE";
    if (c.type == SqlType::VarChar) {
      create += " CHECK(length(" + quoted(c.name) + ") <= " + std::to_string(c.width) + ")";
    }
  }
  create += ")";
  std::vector<std::string> ddl{create};
  for (const auto& ix : table.indexes) {
    ddl.push_back(std::string("CREATE ") + (ix.unique ? "UNIQUE " : "") + "INDEX " + quoted(ix.name) +
                  " ON " + quoted(table.name) + " (" + columnList(ix.columns) + ")");
  }
  return ddl;
}

// Creates the tables of a layout empty, in one transaction; the inner scope closes the database
// before the scratch file is renamed.
void createDatabase(const Layout& layout, const fs::path& path, bool withOptionalTables) {
  ScratchFile scratch(path);
  {
    SqliteDb db(scratch.path(), SqliteDb::Mode::Create);
    db.exec("BEGIN");
    createTables(db, layout, withOptionalTables);
    db.exec("COMMIT");
  }
  scratch.commit();
}

// Uses the built-in catalogue.
void writeContainer(std::string_view version, const fs::path& path) {
  writeContainer(Catalogue::builtIn(), version, path);
}

// Uses the built-in reference rows.
void writeContainer(const Catalogue& catalogue, std::string_view version, const fs::path& path) {
  writeContainer(catalogue, version, path, builtInReferenceRows());
}

// The layout must have a krv_ooak table, which gets one version row. Reference rows go only into
// non-optional tables the layout has; sets naming any other table are skipped without error.
// withKeyLists decides whether optional tables are created.
void writeContainer(const Catalogue& catalogue, std::string_view version, const fs::path& path,
                    const std::vector<ReferenceRows>& referenceRows, bool withKeyLists) {
  const Layout& layout = catalogue.at(version);
  const Table* versionTable = layout.table("krv_ooak");
  if (!versionTable) throw std::invalid_argument("layout " + layout.version() + " has no version table");
  ScratchFile scratch(path);
  {
    SqliteDb db(scratch.path(), SqliteDb::Mode::Create);
    db.exec("BEGIN");
    createTables(db, layout, withKeyLists);
    const bool hasSub = versionTable->hasColumn("version_no_sub");
    // Only some layouts have version_no_sub, so the insert names it only when the table does.
    SqliteStatement insert(db.handle(), hasSub
                                            ? "INSERT INTO krv_ooak (version_no, version_no_sub, d_version) "
                                              "VALUES (?, ?, ?)"
                                            : "INSERT INTO krv_ooak (version_no, d_version) VALUES (?, ?)");
    // Placeholder positions advance as they are bound, so the date lands at 3 with the sub-version
    // and at 2 without it.
    int at = 1;
    insert.bindInt(at++, layout.versionNumber());
    if (hasSub) insert.bindInt(at++, layout.subVersion());
    // An empty layout date is stored as NULL rather than as a bare time.
    if (layout.date().empty()) {
      insert.bindNull(at);
    } else {
      insert.bindText(at, layout.date() + " 00:00:00");
    }
    insert.run();
    for (const auto& rows : referenceRows)
      if (const Table* table = layout.table(rows.table); table && !table->optional)
        insertRows(db, *table, rows);
    db.exec("COMMIT");
  }
  scratch.commit();
}

namespace {

// Takes the first ant_type set from the given rows, otherwise the built-in one.
const ReferenceRows& antennaTypeRows(const std::vector<ReferenceRows>& referenceRows) {
  for (const auto& rows : referenceRows)
    if (rows.table == "ant_type") return rows;
  return builtInReferenceRows("ant_type");
}

}  // namespace

void writeReferenceDatabase(const fs::path& path) { writeReferenceDatabase(path, builtInReferenceRows()); }

// Changes an existing reference database in place. The file must exist and already hold
// rf_ant_type, otherwise nothing is touched and invalid_argument is thrown. New rows are checked
// against the columns of rf_ant_type in the built-in reference layout.
void replaceReferenceAntennaTypes(const fs::path& path, const std::vector<ReferenceRows>& referenceRows) {
  const Table& table = *Catalogue::builtIn().at("reference").table("rf_ant_type");
  if (!fs::is_regular_file(path))
    throw std::invalid_argument("the reference database " + path.string() + " does not exist");
  SqliteDb db(path, SqliteDb::Mode::Create);
  {
    SqliteStatement present(
        db.handle(), "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = 'rf_ant_type'");
    if (!present.step() || present.columnInt(0) == 0)
      throw std::invalid_argument("the reference database " + path.string() + " has no rf_ant_type table");
  }
  // Closing without the commit (an error) leaves the table as it was.
  db.exec("BEGIN");
  db.exec("DELETE FROM rf_ant_type");
  insertRows(db, table, antennaTypeRows(referenceRows));
  db.exec("COMMIT");
}

// Writes the reference layout without its optional tables, then fills rf_qoltdates, rf_ant_type
// and rf_ant_convert in one transaction.
void writeReferenceDatabase(const fs::path& path, const std::vector<ReferenceRows>& referenceRows) {
  const Catalogue& catalogue = Catalogue::builtIn();
  ScratchFile scratch(path);
  {
    SqliteDb db(scratch.path(), SqliteDb::Mode::Create);
    db.exec("BEGIN");
    createTables(db, catalogue.at("reference"), false);

    SqliteStatement qolt(db.handle(), "INSERT INTO rf_qoltdates (qolt_no, d_qolt) VALUES (?, ?)");
    // One row per issue from firstQoltNumber: a first number of 100 with three issues gives 100,
    // 101 and 102. Each of these numbers is expected to have a date.
    for (int n = firstQoltNumber(); n < firstQoltNumber() + qoltIssueCount(); ++n) {
      qolt.bindInt(1, n);
      qolt.bindText(2, *qoltDate(n));
      qolt.run();
    }

    const Layout& reference = catalogue.at("reference");
    insertRows(db, *reference.table("rf_ant_type"), antennaTypeRows(referenceRows));

    SqliteStatement conv(
        db.handle(),
        "INSERT INTO rf_ant_convert (i_ant_type, i_emi_rcp, i_pattern, i_coefa, i_coefb, i_coefc, "
        "i_coefd, i_phi1, pattern, coefa, coefb, coefc, coefd, phi1) "
        "VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?)");
    // The 14 values bind in the column order of the statement; absent text and numbers become
    // NULL.
    for (const auto& c : referenceAntennaConversions()) {
      bindText(conv, 1, c.inAntType);
      bindText(conv, 2, c.inEmiRcp);
      bindText(conv, 3, c.inPattern);
      bindOptional(conv, 4, c.inCoefa);
      bindOptional(conv, 5, c.inCoefb);
      bindOptional(conv, 6, c.inCoefc);
      bindOptional(conv, 7, c.inCoefd);
      bindOptional(conv, 8, c.inPhi1);
      bindText(conv, 9, c.pattern);
      bindOptional(conv, 10, c.coefa);
      bindOptional(conv, 11, c.coefb);
      bindOptional(conv, 12, c.coefc);
      bindOptional(conv, 13, c.coefd);
      bindOptional(conv, 14, c.phi1);
      conv.run();
    }
    db.exec("COMMIT");
  }
  scratch.commit();
}

// Opens the file read-only and counts the rows of every table sqlite_master lists, keyed by table
// name. A missing file throws runtime_error rather than creating an empty database.
std::map<std::string, std::int64_t> countRows(const fs::path& path) {
  if (!fs::exists(path)) throw std::runtime_error("no database " + path.string());
  SqliteDb db(path, SqliteDb::Mode::ReadOnly);
  std::vector<std::string> tables;
  {
    SqliteStatement list(db.handle(), "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name");
    while (list.step()) tables.push_back(list.columnText(0));
  }
  std::map<std::string, std::int64_t> counts;
  for (const auto& t : tables) {
    SqliteStatement count(db.handle(), "SELECT count(*) FROM " + quoted(t));
    counts[t] = count.step() ? count.columnInt(0) : 0;
  }
  return counts;
}

}  // namespace kx::layout
