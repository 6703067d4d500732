// The layer's meaning through the real driver manager and SQLite3 ODBC driver,
// with the statement wrapper translating and the extension loaded by LoadExt=.
#include "platform/sql/odbc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "jet_database.h"
#include "kx/temp_env.h"
#include "platform/sql/driver_setup.h"

namespace kx::jet {
namespace {

namespace fs = std::filesystem;
using sql::Connection;
using sql::Select;
using sql::Statement;

// Each test gets a fresh TempEnv with a source file under driveC()/krv, the place the statements'
// 'c:\\krv\\src_v6.mdb' names, and a target file registered as KRV-UPD-TO, which m_conn connects
// to.
class JetOdbc : public ::testing::Test {
 protected:
  void SetUp() override {
    sql::ensureDriverRegistered();
    fs::create_directories(m_env.driveC() / "krv");
    m_source = m_env.driveC() / "krv" / "src_v6.mdb";
    m_target = m_env.root() / "target.mdb";
    // Source grp has grp_id 10, 20 and 30 for ntc_id 1, 2 and 3, and its ntc_upd holds only 3. The
    // orbit heights sit exactly on a half at two decimals.
    test::makeDatabase(m_source,
                       "create table grp (grp_id integer, ntc_id integer);"
                       "insert into grp values (10, 1), (20, 2), (30, 3);"
                       "create table ntc_upd (ntc_id integer); insert into ntc_upd values (3);"
                       "create table orbit (ntc_id integer, op_ht real);"
                       "insert into orbit values (1, 0.125), (2, 0.375), (3, 1.625);");
    // The target's ntc_upd holds 1 and 2, unlike the source's 3, so a result shows which file a
    // subquery read. grp_upd and orbit start empty. gpub's text compares without case, and rows 2
    // and 3 differ only in case.
    test::makeDatabase(
        m_target,
        "create table grp (grp_id integer, ntc_id integer);"
        "create table ntc_upd (ntc_id integer); insert into ntc_upd values (1), (2);"
        "create table grp_upd (grp_id integer);"
        "create table orbit (ntc_id integer, op_ht real);"
        "create table gpub (grp_id integer, seq_no integer, ssn_type text collate nocase, pub_ref "
        "text collate nocase, pub_no integer, pux_no integer);"
        "insert into gpub values (1, 1, 'B', 'X', 10, NULL), (1, 2, 'B', 'QOLT', 20, NULL),"
        "(1, 3, 'b', 'qolt', 30, NULL);");
    // If the connect fails, the test stops here with the connection's status.
    sql::registerSqliteDataSource("KRV-UPD-TO", m_target.string());
    ASSERT_TRUE(m_conn.connect("KRV-UPD-TO", "Admin", "", false)) << m_conn.status().describe();
  }
  // Anything a test left uncommitted is rolled back before disconnecting.
  void TearDown() override {
    m_conn.rollback();
    m_conn.disconnect();
  }
  void expectOk(const std::string& jet) {
    Statement s(m_conn, jet);
    EXPECT_TRUE(s.execute()) << jet << "\n" << s.status().describe();
  }
  // Collects the first column (fields count from 1) as text, with NULL as '<null>'. A failed
  // execute fails the test and returns an empty list.
  std::vector<std::string> column(const std::string& jet) {
    Select s(m_conn, jet);
    std::vector<std::string> out;
    if (!s.execute()) {
      ADD_FAILURE() << jet << "\n" << s.status().describe();
      return out;
    }
    while (s.fetch()) out.push_back(s.field(1).isNull() ? "<null>" : s.field(1).asText());
    s.close();
    return out;
  }

  kx::test::TempEnv m_env;
  fs::path m_source;
  fs::path m_target;
  Connection m_conn;
};

TEST_F(JetOdbc, ComposedStatementsKeepJetMeaning) {
  // IN covers the FROM list; the key list of the subquery is the target's.
  expectOk(
      "insert into grp_upd  select grp_id from grp in 'c:\\krv\\src_v6.mdb' where ntc_id in (select * from "
      "ntc_upd)");
  // Source rows whose ntc_id is in the target's ntc_upd (1, 2) are 10 and 20. Reading the source's
  // ntc_upd (3) would have given 30.
  EXPECT_EQ(column("select grp_id from grp_upd order by grp_id"), (std::vector<std::string>{"10", "20"}));

  // \ rounds half to even before dividing; / divides in floating point.
  expectOk(
      "insert into orbit (ntc_id,op_ht)  select ntc_id,((op_ht*100)\\1)/100 as op_ht2 from orbit in "
      "'c:\\krv\\src_v6.mdb' ");
  // The heights times 100 are 12.5, 37.5 and 162.5. These round to even as 12, 38 and 162, so
  // dividing by 100 gives 0.12, 0.38 and 1.62. 7/2 gives 3.5, not the integer 3.
  EXPECT_EQ(column("select op_ht from orbit order by ntc_id"),
            (std::vector<std::string>{"0.12", "0.38", "1.62"}));
  EXPECT_EQ(column("select 7/2 from orbit where ntc_id = 1"), (std::vector<std::string>{"3.5"}));

  // The two-target update, text compared without case, then the marked rows go.
  expectOk(
      "update gpub g1, gpub g2 set g1.pux_no = g2.pub_no, g2.pub_ref='xxx' where g1.grp_id=g2.grp_id and "
      "g2.seq_no=g1.seq_no+1 and g2.pub_ref='QOLT' and g1.ssn_type='B' and g2.ssn_type='B' ");
  expectOk("delete from gpub where pub_ref='XXX' ");
  // Pairs (seq 1, 2) and (seq 2, 3) both match, the second through 'qolt' and 'b'. Row 1 gets
  // pux_no 20 and row 2 gets 30. Rows 2 and 3 become 'xxx', which the delete of 'XXX' removes,
  // leaving 20.
  EXPECT_EQ(column("select pux_no from gpub"), (std::vector<std::string>{"20"}));

  // A select-into run by a plain execute creates and fills its table.
  expectOk("select grp_id into tempgrp from grp in 'c:\\krv\\src_v6.mdb' where grp_id > 10 order by grp_id");
  // grp_id > 10 selects 20 and 30. After the commit the new table must still exist.
  EXPECT_EQ(column("select count(*) from tempgrp"), (std::vector<std::string>{"2"}));
  ASSERT_TRUE(m_conn.commit());
  EXPECT_TRUE(m_conn.tableExists("tempgrp"));
}

// Dates typed in conditions count in days, through the driver as well.
TEST_F(JetOdbc, DateArithmeticInConditions) {
  expectOk("CREATE TABLE upd_hist (d_update DATE NOT NULL, oper_id CHAR(20))");
  expectOk("insert into upd_hist values (#2024/03/05 14:07:09#, 'a')");
  expectOk("insert into upd_hist values (#2023/12/01 08:00:00#, 'b')");
  // #2024/03/31# - 30 is 2024-03-01, so only 'a' (March 5) is later.
  EXPECT_EQ(column("select oper_id from upd_hist where d_update > #2024/03/31# - 30"),
            std::vector<std::string>{"a"});
  EXPECT_EQ(column("select d_update + 1 from upd_hist where oper_id = 'b'"),
            std::vector<std::string>{"2023-12-02 08:00:00"});
  // Dec 1 to Mar 5 is 31 + 31 + 29 + 4 = 95 days, counting 2024's Feb 29.
  EXPECT_EQ(column("select #2024/03/05# - #2023/12/01# from upd_hist where oper_id = 'a'"),
            std::vector<std::string>{"95"});
  // Half a day is 12 hours, so 14:07:09 becomes 02:07:09 on the same date.
  expectOk("update upd_hist set d_update = d_update - 0.5 where oper_id = 'a'");
  EXPECT_EQ(column("select d_update from upd_hist where oper_id = 'a'"),
            std::vector<std::string>{"2024-03-05 02:07:09"});
}

// TOP n returns every row that ties with the n-th in the order; without an
// order it returns n rows.
TEST_F(JetOdbc, TopKeepsTies) {
  expectOk("CREATE TABLE score (name CHAR(10), pts INTEGER)");
  for (const char* row : {"'a', 9", "'b', 8", "'c', 8", "'d', 7", "'e', 7", "'f', 7", "'g', 1"})
    expectOk(std::string("insert into score values (") + row + ")");
  struct Case {
    const char* jet;
    std::vector<std::string> names;
  };
  // The scores are 9, 8, 8, 7, 7, 7, 1. Top 2 takes a, then b and c tied at 8. With name in the
  // order nothing ties, so top 4 stops at d. Ordered by the alias p alone, e and f tie with d,
  // giving six rows. The grouped counts are 3 for 7 and 2 for 8. Distinct ascending gives 1 and 7.
  const Case cases[] = {
      {"select top 2 name from score order by pts desc", {"a", "b", "c"}},
      {"select top 1 name from score order by pts desc, name", {"a"}},
      {"select top 4 name, pts from score order by 2 desc, name", {"a", "b", "c", "d"}},
      {"select top 4 name, pts as p from score order by p desc", {"a", "b", "c", "d", "e", "f"}},
      {"select top 2 pts from score group by pts order by count(*) desc", {"7", "8"}},
      {"select distinct top 2 pts from score order by pts", {"1", "7"}},
  };
  for (const Case& c : cases) {
    // Rows that tie come in no particular order.
    std::vector<std::string> got = column(c.jet);
    std::vector<std::string> want = c.names;
    std::sort(got.begin(), got.end());
    std::sort(want.begin(), want.end());
    EXPECT_EQ(got, want) << c.jet;
  }
  EXPECT_EQ(column("select top 3 name from score").size(), 3u) << "without an order, n rows";
}

// Computed text compares, groups, sorts and joins without regard to case, as
// text columns do; select-into gives every column a type and text the
// case-blind collation.
TEST_F(JetOdbc, ComputedTextIgnoresCase) {
  expectOk("CREATE TABLE ppl (id INTEGER, name CHAR(10), town CHAR(10))");
  expectOk("CREATE TABLE town (code CHAR(5), label CHAR(20))");
  // Trimmed, the names are Ann, ann, Bob and bob, which are two values without case. Person 4's
  // town is NULL and joins nothing.
  for (const char* row : {"1, 'Ann ', 'PAR'", "2, 'ann', 'par'", "3, 'Bob', 'Lyo'", "4, 'bob ', NULL"})
    expectOk(std::string("insert into ppl values (") + row + ")");
  expectOk("insert into town values ('par ', 'Paris')");
  expectOk("insert into town values ('LYO', 'Lyon')");
  struct Case {
    const char* jet;
    std::vector<std::string> values;
  };
  // Max over 'ann' and 'Bob' is Bob only in the case-blind order, since a byte compare puts 'a'
  // above 'B'. Mid(name, 1, 2) gives 'An' or 'an', either equal to 'AN'.
  const Case cases[] = {
      {"select count(*) from (select distinct Trim(name) from ppl)", {"2"}},
      {"select count(*) from (select distinct Trim(name) & '' from ppl where id < 3)", {"1"}},
      {"select count(*) from (select Trim(name) as n from ppl group by Trim(name))", {"2"}},
      {"select Trim(name) & ':' & count(*) from ppl group by Trim(name) order by Trim(name)",
       {"Ann:2", "Bob:2"}},
      {"select id from ppl where Trim(name) = 'ANN' order by id", {"1", "2"}},
      {"select id from ppl where Mid(name, 1, 2) = Left('AN', 2) and UCase(name) = LCase(name) order by id",
       {"1", "2"}},
      {"select p.id from ppl p inner join town t on Trim(p.town) = Trim(t.code) order by p.id",
       {"1", "2", "3"}},
      {"select id from ppl where Trim(name) in ('ANN') order by id", {"1", "2"}},
      {"select x.n from (select Trim(name) as n from ppl where id = 3) as x where x.n = 'BOB'", {"Bob"}},
      {"select Max(Trim(name)) from ppl where id in (2, 3)", {"Bob"}},
  };
  for (const Case& c : cases) EXPECT_EQ(column(c.jet), c.values) << c.jet;
  // Sorted without case: Ann and ann together, before Bob and bob.
  std::vector<std::string> order = column("select Trim(name) & '' from ppl order by Trim(name) & '', id");
  for (auto& v : order) v = v.substr(0, 1);
  EXPECT_EQ(order, (std::vector<std::string>{"A", "a", "B", "b"}));

  expectOk(
      "select id, Trim(name) as n, 'x' as k, 1.5 as r, #2024/01/15# as d, IIf(id > 2, 'big', 'small') as s "
      "into w "
      "from ppl");
  // The integer and double keep their types and the date literal becomes TIMESTAMP. Text, computed
  // or literal, becomes VARCHAR(255) COLLATE NOCASE. The counts below rest on that: 'ANN' and
  // 'SMALL' match ids 1 and 2, and distinct n has two values.
  EXPECT_EQ(
      column("select sql from sqlite_master where name = 'w'"),
      std::vector<std::string>{"CREATE TABLE \"w\" (\"id\" INTEGER, \"n\" VARCHAR(255) COLLATE NOCASE, "
                               "\"k\" VARCHAR(255) COLLATE NOCASE, \"r\" DOUBLE, \"d\" TIMESTAMP, \"s\" "
                               "VARCHAR(255) COLLATE NOCASE)"});
  EXPECT_EQ(column("select count(*) from w where n = 'ANN' and s = 'SMALL'"), std::vector<std::string>{"2"});
  EXPECT_EQ(column("select count(*) from (select distinct n from w)"), std::vector<std::string>{"2"});
}

// Text written into a date column becomes a date, so conditions on dates find
// it; text that is no date fails the statement.
TEST_F(JetOdbc, TextIntoDateColumnsBecomesDates) {
  // Text reaches d in several ways: a literal in VALUES with reordered columns, DateAdd and Trim
  // results from a select, an update, and a bound parameter.
  expectOk("CREATE TABLE evt (id INTEGER, d DATE, note CHAR(20))");
  expectOk("CREATE TABLE src (id INTEGER, txt CHAR(30))");
  expectOk("insert into src values (5, '3/4/2024 1:02:03 PM')");
  expectOk("insert into evt values (1, '2024-01-15', '2024-01-15')");
  expectOk("insert into evt (note, d, id) values ('x', '1/2/2026 5:05:09 PM', 2)");
  expectOk("insert into evt (id, d) select 3, DateAdd('d', 1, '2024-01-15') from src");
  expectOk("insert into evt (id, d) select id, Trim(txt) from src");
  expectOk("insert into evt (id, d) values (6, NULL)");
  expectOk("update evt set d = '15-Jan-2024 10:00' where id = 6");
  Statement bound(m_conn, "update evt set d = ? where id = 3");
  bound.bind({sql::Value::text("2/29/2024")});
  EXPECT_TRUE(bound.execute()) << bound.status().describe();
  // Row 3's DateAdd result (Jan 16) is replaced by the bound '2/29/2024'. A time is written only
  // when it is not midnight.
  EXPECT_EQ(column("select id & ' ' & d from evt order by id"),
            (std::vector<std::string>{"1 1/15/2024", "2 1/2/2026 5:05:09 PM", "3 2/29/2024",
                                      "5 3/4/2024 1:02:03 PM", "6 1/15/2024 10:00:00 AM"}))
      << "dates joined to text as Jet writes them";
  // Row 6 falls on the same day but at 10:00, so equality finds only row 1.
  EXPECT_EQ(column("select id from evt where d = #2024/01/15# order by id"), std::vector<std::string>{"1"});
  EXPECT_EQ(column("select note from evt where id = 1"), std::vector<std::string>{"2024-01-15"})
      << "a text column keeps its text";
  Statement bad(m_conn, "update evt set d = 'soon' & '' where id = 1");
  EXPECT_FALSE(bad.execute());
  EXPECT_NE(bad.errorText().find("not a date"), std::string::npos) << bad.errorText();
  // The failed update leaves row 1 as it was: a date at midnight, not the text it was given.
  EXPECT_EQ(column("select d from evt where id = 1"), std::vector<std::string>{"2024-01-15 00:00:00"});
}

TEST_F(JetOdbc, FailuresAreReportedAsJetReportsThem) {
  Statement missing(m_conn, "delete * from no_such_list");
  EXPECT_FALSE(missing.execute());
  // A table that does not exist gives S0002.
  EXPECT_EQ(missing.sqlState(), "S0002");

  // The target's ntc_upd already holds 1 and 2, so inserting 1 breaks the new unique index and
  // gives 23000 with native -1605.
  expectOk("CREATE UNIQUE INDEX PrimaryKey ON ntc_upd (ntc_id)");
  Statement duplicate(m_conn, "insert into ntc_upd values (1)");
  EXPECT_FALSE(duplicate.execute());
  EXPECT_EQ(duplicate.sqlState(), "23000");
  EXPECT_EQ(duplicate.nativeError(), -1605);

  Statement gone(m_conn, "insert into grp select * from grp in 'c:\\krv\\gone.mdb'");
  EXPECT_FALSE(gone.execute());
  // The failed statement must not create the missing source file.
  EXPECT_FALSE(fs::exists(m_env.driveC() / "krv" / "gone.mdb"));

  Statement zero(m_conn,
                 "insert into orbit (ntc_id, op_ht) select ntc_id, op_ht / (ntc_id - 2) from orbit in "
                 "'c:\\krv\\src_v6.mdb'");
  // ntc_id 2 divides by zero. The count of 0 shows that no row of the insert is kept, not even
  // those for ntc_id 1 and 3.
  EXPECT_FALSE(zero.execute());
  EXPECT_NE(zero.errorText().find("Division by zero"), std::string::npos) << zero.errorText();
  EXPECT_EQ(column("select count(*) from orbit"), std::vector<std::string>{"0"});

  // Text holding two statements is refused as a whole.
  Statement chained(m_conn, "delete from grp_upd; delete from grp");
  EXPECT_FALSE(chained.execute());
  EXPECT_NE(chained.errorText().find("more than one statement"), std::string::npos) << chained.errorText();
  Statement unknown(m_conn, "select DLookup(grp_id) from grp");
  EXPECT_FALSE(unknown.execute());
  EXPECT_NE(unknown.errorText().find("unsupported Jet construct: DLookup("), std::string::npos)
      << unknown.errorText();
  EXPECT_EQ(unknown.sqlString(), "select DLookup(grp_id) from grp") << "the Jet text stays what is shown";
}

}  // namespace
}  // namespace kx::jet
