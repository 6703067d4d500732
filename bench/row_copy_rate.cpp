/*
 * Measures how fast rows of a wide table move from one SQLite file to another through the ODBC
 * layer. measureRowCopyRate builds the column list and one generator expression per column, uses
 * execFile to create and fill the source and to create an empty target, then registers both files
 * as data sources. It then times a select on the source that, depending on writes, either appends
 * each row to the target at once, queues rows for a later flush, or only reads them. The timer
 * covers the select, the loop, the flush and the commit, and both files are removed before
 * building and after a successful run.
 */
#include "bench/row_copy_rate.h"

#include <sqlite3.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/sql/driver_setup.h"
#include "platform/sql/odbc.h"

namespace kx::bench {

namespace fs = std::filesystem;

namespace {

// Opens the file directly through sqlite3, which creates it if absent, runs every statement in
// sql, and closes the handle before throwing; the exception text carries SQLite's message and the
// statement.
void execFile(const fs::path& file, const std::string& sql) {
  sqlite3* db = nullptr;
  if (sqlite3_open(file.c_str(), &db) != SQLITE_OK) {
    // sqlite3_open can return a handle even when it fails, so it is closed here before throwing.
    sqlite3_close(db);
    throw std::runtime_error("cannot open " + file.string());
  }
  char* error = nullptr;
  const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error);
  // The message is copied before sqlite3_free releases it, so the throw below still has it.
  const std::string text = error ? error : "";
  sqlite3_free(error);
  sqlite3_close(db);
  if (rc != SQLITE_OK) throw std::runtime_error(text + " in: " + sql);
}

}  // namespace

// The loops below leave names with 20 columns (k, i1..i6, r1..r6, t1..t6, d); declared and
// generated grow in step, so the nth generated expression fills the nth declared column.
RowCopyRate measureRowCopyRate(const fs::path& folder, std::int64_t rows, RowWrites writes) {
  // Six integers, six reals, six texts, a date and the key: a notice table's mix.
  std::vector<std::string> names{"k"};
  std::string declared = "k integer primary key", generated = "n";
  for (int n = 1; n <= 6; ++n) {
    const std::string s = std::to_string(n);
    names.push_back("i" + s);
    declared += ", i" + s + " integer";
    // For row n = 10, column i3 gets 30.
    generated += ", n * " + s;
  }
  for (int n = 1; n <= 6; ++n) {
    const std::string s = std::to_string(n);
    names.push_back("r" + s);
    declared += ", r" + s + " real";
    // The ".0" makes the division real: for n = 10, r4 gets 2.5.
    generated += ", n / " + s + ".0";
  }
  for (int n = 1; n <= 6; ++n) {
    const std::string s = std::to_string(n);
    names.push_back("t" + s);
    declared += ", t" + s + " text";
    // For n = 100, t2 gets 'text 3-2', because 100 % 97 = 3.
    generated += ", 'text ' || (n % 97) || '-" + s + "'";
  }
  names.push_back("d");
  declared += ", d timestamp";
  generated += ", '2024-03-05 10:20:30'";

  const fs::path source = folder / "row-copy-source.sqlite";
  const fs::path target = folder / "row-copy-target.sqlite";
  // Both files are removed first so that a file left by an earlier run cannot make create table
  // fail.
  fs::remove(source);
  fs::remove(target);
  // The recursive CTE counts n from 1 up to rows and inserts one row per value; a rows value of 0
  // or less still inserts the single row for n = 1.
  execFile(source, "create table wide (" + declared + ");" +
                       "with recursive c(n) as (select 1 union all select n + 1 from c where n < " +
                       std::to_string(rows) + ") insert into wide select " + generated + " from c;");
  execFile(target, "create table wide (" + declared + ");");
  sql::ensureDriverRegistered();
  sql::registerSqliteDataSource("KX-BENCH-ROWS-FROM", source.string(), true);
  sql::registerSqliteDataSource("KX-BENCH-ROWS-TO", target.string());

  RowCopyRate rate;
  // With the columns above, this is 20.
  rate.columns = static_cast<int>(names.size());
  {
    sql::Connection from, to;
    if (!from.connect("KX-BENCH-ROWS-FROM", "Admin", "") ||
        !to.connect("KX-BENCH-ROWS-TO", "Admin", "", false))
      throw std::runtime_error("cannot connect to the row-copy data sources: " + from.status().describe() +
                               to.status().describe());
    std::string list;
    // Builds "k, i1, ..., d" so the select names every column in the declared order.
    for (const auto& name : names) list += (list.empty() ? "" : ", ") + name;
    // The clock starts after both files are built and connected, so setting them up is not timed.
    const auto start = std::chrono::steady_clock::now();
    // Read as the engine's row copy reads its source: every value as stored.
    sql::Select sel(from, "select " + list + " from wide");
    sel.readStoredValues();
    if (!sel.execute()) throw std::runtime_error("row copy select: " + sel.status().describe());
    std::vector<std::size_t> positions;
    // Maps each name to its position in the select; a name the select does not report falls back
    // to position 0.
    for (const auto& name : names) positions.push_back(sel.fieldPosition(name).value_or(0));
    // The appender numbers its fields from 1, hence the k + 1 in putField below.
    sql::TableAppender appender(to, "wide", names);
    std::int64_t refused = 0;
    // Rows the appender reports as failed and rows whose updateRow returns false both add to
    // refused.
    appender.onFailedRow([&refused](const sql::ErrorInfo&, const std::vector<sql::Value>&) { ++refused; });
    std::size_t seen = 0;
    while (sel.fetch()) {
      if (writes == RowWrites::None) {
        // seen counts non-null values so that the check after the loop can tell whether the reads
        // returned any data.
        for (std::size_t k = 0; k < names.size(); ++k) seen += sel.field(positions[k]).isNull() ? 0 : 1;
      } else {
        appender.appendRow();
        for (std::size_t k = 0; k < names.size(); ++k) appender.putField(k + 1, sel.field(positions[k]));
        // Batched only queues the row for a later flush; the other writing mode writes it at once,
        // and a false result counts as refused.
        if (writes == RowWrites::Batched)
          appender.queueRow();
        else if (!appender.updateRow())
          ++refused;
      }
      ++rate.rows;
    }
    // A read-only run over one or more rows in which every value was null throws here.
    if (writes == RowWrites::None && seen == 0 && rate.rows > 0)
      throw std::runtime_error("row copy: nothing read");
    // Sends any queued rows before the commit; when writes is None nothing was appended.
    appender.flush();
    if (!to.commit()) throw std::runtime_error("row copy commit: " + to.status().describe());
    // The time is taken after the commit, so the commit is part of the measured seconds.
    rate.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Refused rows throw only after timing; since removal is skipped on this path, both files stay
    // in the folder.
    if (refused > 0) throw std::runtime_error("row copy: " + std::to_string(refused) + " rows refused");
  }
  // The block above has ended, so both connections are destroyed before their files are removed.
  fs::remove(source);
  fs::remove(target);
  return rate;
}

}  // namespace kx::bench
