// A select that reads its values as stored, through the real driver: the
// driver alone hands out a real with 15 digits, a text up to its first NUL,
// a blob in a text column as the text X'..' and a date column as a date;
// read as stored every value keeps its type and every bit, and the row
// writer puts a blob back as a blob.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/sql/odbc.h"
#include "sql_fixture.h"

namespace kx::sql {
namespace {

class StoredValuesTest : public ::testing::Test {
 protected:
  test::SqlEnv e;
  std::filesystem::path file;
  void SetUp() override {
    // An untyped column keeps every value as written; the typed ones give
    // the driver its column types.
    file = e.db("stored.mdb",
                "create table v (k integer primary key, a, t varchar(20), d timestamp, r double);"
                "create table copy (k integer primary key, a, t varchar(20), d timestamp, r double);");
    registerSqliteDataSource("KX-STORED", file.string());
  }
};

// A value in the form of sqliteStoredRows.
std::string describe(const Value& v) {
  static constexpr char kHex[] = "0123456789abcdef";
  if (v.isNull()) return "null";
  if (v.isInteger()) return "integer:" + std::to_string(v.asInteger());
  if (v.isReal()) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "real:%a", v.asReal());
    return buf;
  }
  std::string out = v.isBlob() ? "blob:" : "text:";
  for (const char c : v.asText()) {
    const auto byte = static_cast<unsigned char>(c);
    if (v.isBlob() || byte < 0x20 || byte == '\\') {
      if (!v.isBlob()) out += "\\x";
      out += kHex[byte >> 4];
      out += kHex[byte & 0xf];
    } else {
      out += c;
    }
  }
  return out;
}

TEST_F(StoredValuesTest, EveryValueComesWithItsTypeAndAllItsBytes) {
  const std::string longText(70000, 'w');
  struct Case {
    const char* sql;       // the value as SQLite writes it
    const char* expected;  // as stored in the untyped column
  };
  const Case cases[] = {
      {"0.30000000000000004", "real:0x1.3333333333334p-2"},
      {"-0.0", "real:-0x0p+0"},
      {"1e-310", "real:0x0.012688b70e62bp-1022"},
      {"1.7976931348623157e308", "real:0x1.fffffffffffffp+1023"},
      {"9223372036854775807", "integer:9223372036854775807"},
      {"-1", "integer:-1"},
      {"'ab' || char(0) || 'cd'", "text:ab\\x00cd"},
      {"x'00ff10'", "blob:00ff10"},
      {"x''", "blob:"},
      {"'2001-02-03 04:05:06.789'", "text:2001-02-03 04:05:06.789"},
      {"'not a date'", "text:not a date"},
      {"''", "text:"},
      {"' '", "text: "},
      {"'x''y\"z\\'", "text:x'y\"z\\x5c"},
      {"'\xc3\xbc\xe2\x9c\x93'", "text:\xc3\xbc\xe2\x9c\x93"},
      {"NULL", "null"},
  };
  std::string rows;
  int k = 0;
  // The same value in every column: the typed ones keep what the database
  // made of it.
  for (const Case& c : cases)
    rows += "insert into v values (" + std::to_string(++k) + ", " + c.sql + ", " + c.sql + ", " + c.sql +
            ", " + c.sql + ");";
  rows += "insert into v values (100, NULL, '" + longText + "', NULL, NULL);";
  test::sqliteExec(file, rows);
  const auto stored = kx::test::sqliteStoredRows(file, "select a, t, d, r, t from v order by k");

  Connection conn;
  ASSERT_TRUE(conn.connect("KX-STORED", "Admin", "")) << conn.status().describe();
  Select sel(conn, "select a, t, d, r, t from v order by k");
  sel.readStoredValues();
  ASSERT_TRUE(sel.execute()) << sel.status().describe();
  // The select's own columns, by name and type.
  ASSERT_EQ(sel.fieldCount(), 5u);
  EXPECT_EQ(sel.columns()[2].name, "d");
  EXPECT_EQ(sel.columns()[3].sqlType, 8);  // a double
  EXPECT_EQ(sel.fieldPosition("R"), std::optional<std::size_t>(4));
  std::size_t row = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql);
    ASSERT_TRUE(sel.fetch()) << sel.status().describe();
    EXPECT_EQ(describe(sel.field(1)), c.expected);
    std::string read;
    for (std::size_t column = 1; column <= 5; ++column)
      read += (column > 1 ? "|" : "") + describe(sel.field(column));
    EXPECT_EQ(read, stored.at(row++));
  }
  ASSERT_TRUE(sel.fetch());
  EXPECT_EQ(sel.field("t"), Value::text(longText));
  EXPECT_FALSE(sel.fetch());
  EXPECT_TRUE(sel.status().ok());
  sel.close();

  // A selection without rows, and one the database refuses, as usual.
  Select none(conn, "select t from v where k < 0");
  none.readStoredValues();
  ASSERT_TRUE(none.execute());
  EXPECT_EQ(none.fieldPosition("t"), std::optional<std::size_t>(1));
  EXPECT_FALSE(none.fetch());
  Select refused(conn, "select nothing from v");
  refused.readStoredValues();
  EXPECT_FALSE(refused.execute());
}

// Read as stored and written by the row writer, packed and row by row, the
// rows arrive byte for byte.
TEST_F(StoredValuesTest, RowsReadAsStoredAreWrittenAsStored) {
  test::sqliteExec(file,
                   "insert into v values (1, 1e300, x'00ff10', '2001-02-03 04:05:06.5', 0.30000000000000004),"
                   " (2, '', 'a' || char(0) || 'b', 'not a date', x''), (3, 5, NULL, 12.25, -1e-300),"
                   " (4, x'', 'plain', NULL, 7);");
  for (const bool packed : {true, false}) {
    SCOPED_TRACE(packed ? "packed" : "row by row");
    test::sqliteExec(file, "delete from copy");
    Connection conn;
    ASSERT_TRUE(conn.connect("KX-STORED", "Admin", "", false)) << conn.status().describe();
    Select sel(conn, "select k, a, t, d, r from v order by k");
    sel.readStoredValues();
    ASSERT_TRUE(sel.execute()) << sel.status().describe();
    TableAppender writer(conn, "copy", {"k", "a", "t", "d", "r"});
    ASSERT_TRUE(writer.open()) << writer.status().describe();
    while (sel.fetch()) {
      writer.appendRow();
      for (std::size_t column = 1; column <= 5; ++column) writer.putField(column, sel.field(column));
      EXPECT_TRUE(packed ? writer.queueRow() : writer.updateRow()) << writer.status().describe();
    }
    sel.close();
    EXPECT_TRUE(writer.flush());
    EXPECT_EQ(writer.packsBatches(), packed);
    ASSERT_TRUE(conn.commit());
    conn.disconnect();
    EXPECT_EQ(kx::test::sqliteStoredRows(file, "select * from copy order by k"),
              kx::test::sqliteStoredRows(file, "select * from v order by k"));
  }
}

}  // namespace
}  // namespace kx::sql
