/*
 * Exercises TableAppender on the SQLite file behind the ConnectionTest fixture's KX-TEST data
 * source, reading the results back directly with SQLite helpers rather than through the
 * connection. A row is started with appendRow, filled by 1-based position in the appender's column
 * list with putField, then either written at once with updateRow or queued with queueRow and
 * finished by flush. Refused queued rows are handed to the onFailedRow callback with their
 * SQLSTATE and values, and packsBatches tells whether the queued rows went in packed batches.
 * Commits are needed only where the connection was opened without automatic commit.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "connection_fixture.h"
#include "platform/sql/odbc.h"

namespace kx::sql {
namespace {

// Values are put by position: 1 is ntc_id, 2 name, 4 d_rcv, and position 3 (power) is never set,
// so both rows keep power null, as the final count checks.
TEST_F(ConnectionTest, TableAppenderWritesRowsByPosition) {
  Connection c;
  // The fourth argument false opens the connection without automatic commit, so the rows are in
  // the file only after the commit below.
  ASSERT_TRUE(c.connect("KX-TEST", "Admin", "", false));
  TableAppender a(c, "notice", {"ntc_id", "name", "power", "d_rcv"});
  for (int id : {10, 11}) {
    a.appendRow();
    a.putField(1, Value::integer(id));
    a.putField(2, Value::text("row"));
    a.putField(4, Value::text("2020-01-02 03:04:05"));
    ASSERT_TRUE(a.updateRow()) << a.status().describe();
  }
  a.appendRow();
  a.putField(1, Value::integer(10));
  // Key 10 was already written by the loop above.
  EXPECT_FALSE(a.updateRow());  // duplicate key
  // The refusal leaves a non-empty SQLSTATE in the appender's status.
  EXPECT_EQ(a.status().sqlState.empty(), false);
  ASSERT_TRUE(c.commit());
  // Only the two loop rows count; the refused third row was never written.
  EXPECT_EQ(test::sqliteScalar(file, "select count(*) from notice where name = 'row' and power is null"), 2);
}

// Queued rows go in multi-row batches: every row and every value arrives with
// its type, across whole batches and a remainder, and a row the target refuses
// in the middle of a batch (or in the remainder) is reported on its own, in
// order, while the rows around it arrive.
TEST_F(ConnectionTest, TableAppenderQueuesRowsInBatchesAndReportsEachRefusedRow) {
  // The two keys inserted here, with every other column null, collide with the appended keys 1000
  // + r where r is 70 or 148.
  test::sqliteExec(file,
                   "create table wide (k integer primary key, i1 integer, i2 integer, i3 integer, i4 integer,"
                   " i5 integer, i6 integer, r1 real, r2 real, r3 real, r4 real, r5 real, r6 real, t1 text,"
                   " t2 text, t3 text, t4 text, t5 text, t6 text, d timestamp);"
                   "insert into wide (k) values (1070), (1148);");
  // Columns are k, i1 to i6, r1 to r6, t1 to t6 and d: 1 + 18 + 1 = 20, so position 2 + n is an
  // integer column, 8 + n a real and 14 + n a text.
  std::vector<std::string> columns{"k"};
  for (const char* kind : {"i", "r", "t"})
    for (int n = 1; n <= 6; ++n) columns.push_back(kind + std::to_string(n));
  columns.push_back("d");
  ASSERT_EQ(columns.size(), 20u);

  struct Case {
    const char* name;
    bool autoCommit;
    int rows;
    std::vector<int> refused;  // keys already in the table
  };
  // With keys 1000 to 1149, 150 rows hit both preset keys; with keys 1000 to 1097, 98 rows hit
  // only 1070.
  const std::vector<Case> cases = {
      {"own transaction, batches and a remainder", false, 150, {1070, 1148}},
      {"automatic commit, whole batches only", true, 98, {1070}},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    // Removes what the previous case wrote while keeping the two preset rows that cause the
    // refusals.
    test::sqliteExec(file, "delete from wide where k not in (1070, 1148)");
    Connection c;
    ASSERT_TRUE(c.connect("KX-TEST", "Admin", "", tc.autoCommit)) << c.status().describe();
    TableAppender a(c, "wide", columns);
    std::vector<std::string> failures;
    std::vector<int> refusedKeys;
    // Records the SQLSTATE and the key of each refused row in the order reported, and checks the
    // row comes with all 20 values.
    a.onFailedRow([&](const ErrorInfo& e, const std::vector<Value>& row) {
      failures.push_back(e.sqlState);
      EXPECT_EQ(row.size(), columns.size());
      if (!row.empty()) refusedKeys.push_back(static_cast<int>(row.front().asInteger()));
    });
    bool allWritten = true;
    for (int r = 0; r < tc.rows; ++r) {
      a.appendRow();
      a.putField(1, Value::integer(1000 + r));
      for (int n = 0; n < 6; ++n) {
        // Skipping one n leaves its integer, real and text columns all null; for example r = 0
        // nulls i1, r1 and t1, and r = 1 nulls i6, r6 and t6.
        if ((r + n) % 7 == 0) continue;  // a NULL now and then
        a.putField(2 + n, Value::integer(r * 10 + n));
        a.putField(8 + n, Value::real(r + n / 8.0));
        // For r = 3 and n = 2 this puts 32 in i3, 3.25 in r3 and the text t3'2 with its quote in
        // t3.
        a.putField(14 + n, Value::text("t" + std::to_string(r) + "'" + std::to_string(n)));
      }
      a.putField(20, Value::text("2020-01-02 03:04:05"));
      // The call comes first so that an earlier failure never short-circuits queueing the
      // remaining rows.
      allWritten = a.queueRow() && allWritten;
    }
    // Flush writes what is still queued; it too must run even when allWritten is already false.
    allWritten = a.flush() && allWritten;
    EXPECT_EQ(allWritten, tc.refused.empty());
    if (!tc.autoCommit) {
      ASSERT_TRUE(c.commit());
    }
    c.disconnect();

    EXPECT_EQ(failures.size(), tc.refused.size());
    for (const auto& state : failures) EXPECT_FALSE(state.empty());
    // Each refused row comes with its own values.
    EXPECT_EQ(refusedKeys, tc.refused);
    // New rows plus the two preset ones minus the refused: 150 + 2 - 2 = 150 in the first case, 98
    // + 2 - 1 = 99 in the second.
    EXPECT_EQ(count("wide"), tc.rows + 2 - static_cast<long long>(tc.refused.size()));
    std::vector<std::string> expected;
    for (int r = 0; r < tc.rows; ++r) {
      const int k = 1000 + r;
      // A refused key keeps its preset row, which the query below leaves out, so it has no
      // expected line.
      if (std::find(tc.refused.begin(), tc.refused.end(), k) != tc.refused.end()) continue;
      std::string row = std::to_string(k);
      for (const char* kind : {"i", "r", "t"})
        for (int n = 0; n < 6; ++n) {
          row += "|";
          // Matches the query's rendering of a null as its type, a colon and the ifnull
          // placeholder.
          if ((r + n) % 7 == 0) {
            row += "null:~";
          } else if (kind[0] == 'i') {
            row += "integer:" + std::to_string(r * 10 + n);
          } else if (kind[0] == 'r') {
            char real[32];
            // Fifteen significant digits, with .0 added when there is no point; for example r = 4,
            // n = 0 gives real:4.0 and n = 1 gives real:4.125.
            std::snprintf(real, sizeof real, "%.15g", r + n / 8.0);
            row +=
                std::string("real:") + real + (std::string(real).find('.') == std::string::npos ? ".0" : "");
          } else {
            row += "text:t" + std::to_string(r) + "'" + std::to_string(n);
          }
        }
      expected.push_back(row + "|2020-01-02 03:04:05");
    }
    std::string list = "k";
    // Every column except k and the last, d, is rendered as its stored type and value; d is
    // compared as plain text.
    for (std::size_t i = 1; i + 1 < columns.size(); ++i)
      list += ", typeof(" + columns[i] + ") || ':' || ifnull(" + columns[i] + ", '~')";
    // The preset rows have a null i1, so they are left out unless an appended row had overwritten
    // one of them, which would show as an extra line.
    EXPECT_EQ(kx::test::sqliteRows(file, "select " + list +
                                             ", d from wide where k not in (1070, 1148) or i1 "
                                             "is not null order by k"),
              expected);
  }
}

// A packed batch leaves every value with the type and the bytes a single
// row's insert leaves, in columns of every affinity; a row refused inside a
// packed batch is reported on its own while the rest arrive.
TEST_F(ConnectionTest, TableAppenderPackedBatchesLeaveWhatSingleRowsLeave) {
  // The same seven columns in both tables cover an untyped column and the integer, real, text,
  // timestamp and numeric affinities.
  const std::string columns = "(k integer primary key, a, i integer, r real, t text, d timestamp, n numeric)";
  test::sqliteExec(file, "create table one " + columns + "; create table many " + columns + ";");
  // Built with its length so the embedded NUL is part of the text instead of ending it.
  const std::string nul("a\0b", 3);
  // 22 values: five integer-like or null, seven reals and ten texts, including edge doubles, texts
  // that look like numbers, multi-byte UTF-8, a 70000-byte text and a text with a NUL.
  const std::vector<Value> values = {
      Value::null(),
      Value::integer(0),
      Value::integer(-1),
      Value::integer(INT64_MIN),
      Value::integer(INT64_MAX),
      Value::real(0.1),
      Value::real(0.1 + 0.2),
      Value::real(-0.0),
      Value::real(1e-310),
      Value::real(1.7976931348623157e308),
      Value::real(3.0),
      Value::real(1e15 + 0.3),
      Value::text(""),
      Value::text("0"),
      Value::text("12.50"),
      Value::text(" 7 "),
      Value::text("1e3"),
      Value::text("x'y\"z"),
      Value::text("\xc3\xbc"
                  "n\xc3\xaf"
                  "c\xc3\xb6"
                  "d\xc3\xa9 \xe2\x9c\x93"),
      Value::text("2020-01-02 03:04:05"),
      Value::text(std::string(70000, 'w')),
      Value::text(nul),
  };
  constexpr int kRows = 600;  // two whole batches and a part
  Connection c;
  ASSERT_TRUE(c.connect("KX-TEST", "Admin", "", false)) << c.status().describe();
  TableAppender one(c, "one", {"k", "a", "i", "r", "t", "d", "n"});
  TableAppender many(c, "many", {"k", "a", "i", "r", "t", "d", "n"});
  std::vector<std::string> failures;
  std::vector<Value> refusedRow;
  many.onFailedRow([&](const ErrorInfo& e, const std::vector<Value>& row) {
    failures.push_back(e.sqlState);
    refusedRow = row;
  });
  for (int r = 0; r < kRows; ++r) {
    // Key 300 twice: the second is refused, inside the second batch.
    const int key = r == 310 ? 300 : r;
    // Both appenders get exactly the same row, so one and many can be compared value for value.
    for (TableAppender* a : {&one, &many}) {
      a->appendRow();
      a->putField(1, Value::integer(key));
      // Value index (r + col) mod 22 moves each value through every column over the rows; for r =
      // 0, columns 2 to 7 get values 2 to 7.
      for (std::size_t col = 2; col <= 7; ++col) a->putField(col, values[(r + col) % values.size()]);
    }
    // Row 310 reuses key 300, so it is skipped for the single-row table and queued only for the
    // packed one, where it must be refused.
    if (r != 310) {
      ASSERT_TRUE(one.updateRow()) << one.status().describe();
    }
    // The result is not checked here; the refusal is expected through the callback and flush.
    many.queueRow();
  }
  // Holds only if flush reported a failure or the callback recorded one.
  EXPECT_FALSE(many.flush() && failures.empty());
  EXPECT_TRUE(many.packsBatches());
  ASSERT_TRUE(c.commit());
  c.disconnect();

  EXPECT_EQ(failures.size(), 1u);
  ASSERT_EQ(refusedRow.size(), 7u);
  EXPECT_EQ(refusedRow.front().asInteger(), 300);
  // Each column shows its stored type and then the real to 17 digits or the hex of its bytes, so
  // any difference in type or bytes changes the text.
  const auto rows = [this](const std::string& table) {
    std::string list = "k";
    // Reals to the last digit, the rest by their bytes (a long text by its
    // length and ends, to keep a failure's message readable).
    for (const std::string col : {"a", "i", "r", "t", "d", "n"})
      list += ", typeof(" + col + ") || ':' || CASE WHEN typeof(" + col +
              ") = 'real' THEN printf('%!.17g', " + col + ") WHEN length(cast(" + col +
              " AS blob)) > 64 THEN length(cast(" + col + " AS blob)) || ':' || hex(substr(cast(" + col +
              " AS blob), 1, 16)) || hex(substr(cast(" + col + " AS blob), -16)) ELSE hex(" + col + ") END";
    return kx::test::sqliteRows(file, "select " + list + " from " + table + " order by k");
  };
  const auto written = rows("many");
  // 600 queued rows less the one refused.
  EXPECT_EQ(written.size(), static_cast<std::size_t>(kRows - 1));
  EXPECT_EQ(written, rows("one"));
}

// A table wider than a packed batch holds goes in multi-row inserts.
TEST_F(ConnectionTest, TableAppenderWritesATableTooWideToPack) {
  // Key k plus c1 to c299 makes 300 columns, so position 300 below is c299.
  std::string declared = "k integer primary key";
  std::vector<std::string> columns{"k"};
  for (int n = 1; n < 300; ++n) {
    declared += ", c" + std::to_string(n);
    columns.push_back("c" + std::to_string(n));
  }
  test::sqliteExec(file, "create table broad (" + declared + ")");
  Connection c;
  ASSERT_TRUE(c.connect("KX-TEST", "Admin", "", false)) << c.status().describe();
  TableAppender a(c, "broad", columns);
  for (int r = 0; r < 10; ++r) {
    a.appendRow();
    a.putField(1, Value::integer(r));
    a.putField(300, Value::text("last " + std::to_string(r)));
    EXPECT_TRUE(a.queueRow());
  }
  EXPECT_TRUE(a.flush()) << a.status().describe();
  // The 300-column table is written without packed batches, yet flush still succeeds.
  EXPECT_FALSE(a.packsBatches());
  ASSERT_TRUE(c.commit());
  // All ten rows arrive, each with c299 equal to 'last ' followed by its key.
  EXPECT_EQ(test::sqliteScalar(file, "select count(*) from broad where c299 = 'last ' || k"), 10);
}

}  // namespace
}  // namespace kx::sql
