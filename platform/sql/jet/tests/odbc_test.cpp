// The layer's meaning through the real driver manager and SQLite3 ODBC driver,
// with the statement wrapper translating and the extension loaded by LoadExt=.
#include "platform/sql/odbc.h"

#include <gtest/gtest.h>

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

class JetOdbc : public ::testing::Test {
 protected:
  void SetUp() override {
    sql::ensureDriverRegistered();
    fs::create_directories(m_env.driveC() / "krv");
    m_source = m_env.driveC() / "krv" / "src_v6.mdb";
    m_target = m_env.root() / "target.mdb";
    test::makeDatabase(m_source,
                       "create table grp (grp_id integer, ntc_id integer);"
                       "insert into grp values (10, 1), (20, 2), (30, 3);"
                       "create table ntc_upd (ntc_id integer); insert into ntc_upd values (3);"
                       "create table orbit (ntc_id integer, op_ht real);"
                       "insert into orbit values (1, 0.125), (2, 0.375), (3, 1.625);");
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
    sql::registerSqliteDataSource("KRV-UPD-TO", m_target.string());
    ASSERT_TRUE(m_conn.connect("KRV-UPD-TO", "Admin", "", false)) << m_conn.status().describe();
  }
  void TearDown() override {
    m_conn.rollback();
    m_conn.disconnect();
  }
  void expectOk(const std::string& jet) {
    Statement s(m_conn, jet);
    EXPECT_TRUE(s.execute()) << jet << "\n" << s.status().describe();
  }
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
  EXPECT_EQ(column("select grp_id from grp_upd order by grp_id"), (std::vector<std::string>{"10", "20"}));

  // \ rounds half to even before dividing; / divides in floating point.
  expectOk(
      "insert into orbit (ntc_id,op_ht)  select ntc_id,((op_ht*100)\\1)/100 as op_ht2 from orbit in "
      "'c:\\krv\\src_v6.mdb' ");
  EXPECT_EQ(column("select op_ht from orbit order by ntc_id"),
            (std::vector<std::string>{"0.12", "0.38", "1.62"}));
  EXPECT_EQ(column("select 7/2 from orbit where ntc_id = 1"), (std::vector<std::string>{"3.5"}));

  // The two-target update, text compared without case, then the marked rows go.
  expectOk(
      "update gpub g1, gpub g2 set g1.pux_no = g2.pub_no, g2.pub_ref='xxx' where g1.grp_id=g2.grp_id and "
      "g2.seq_no=g1.seq_no+1 and g2.pub_ref='QOLT' and g1.ssn_type='B' and g2.ssn_type='B' ");
  expectOk("delete from gpub where pub_ref='XXX' ");
  EXPECT_EQ(column("select pux_no from gpub"), (std::vector<std::string>{"20"}));

  // A select-into run by a plain execute creates and fills its table.
  expectOk("select grp_id into tempgrp from grp in 'c:\\krv\\src_v6.mdb' where grp_id > 10 order by grp_id");
  EXPECT_EQ(column("select count(*) from tempgrp"), (std::vector<std::string>{"2"}));
  ASSERT_TRUE(m_conn.commit());
  EXPECT_TRUE(m_conn.tableExists("tempgrp"));
}

// Dates typed in conditions count in days, through the driver as well.
TEST_F(JetOdbc, DateArithmeticInConditions) {
  expectOk("CREATE TABLE upd_hist (d_update DATE NOT NULL, oper_id CHAR(20))");
  expectOk("insert into upd_hist values (#2024/03/05 14:07:09#, 'a')");
  expectOk("insert into upd_hist values (#2023/12/01 08:00:00#, 'b')");
  EXPECT_EQ(column("select oper_id from upd_hist where d_update > #2024/03/31# - 30"),
            std::vector<std::string>{"a"});
  EXPECT_EQ(column("select d_update + 1 from upd_hist where oper_id = 'b'"),
            std::vector<std::string>{"2023-12-02 08:00:00"});
  EXPECT_EQ(column("select #2024/03/05# - #2023/12/01# from upd_hist where oper_id = 'a'"),
            std::vector<std::string>{"95"});
  expectOk("update upd_hist set d_update = d_update - 0.5 where oper_id = 'a'");
  EXPECT_EQ(column("select d_update from upd_hist where oper_id = 'a'"),
            std::vector<std::string>{"2024-03-05 02:07:09"});
}

TEST_F(JetOdbc, FailuresAreReportedAsJetReportsThem) {
  Statement missing(m_conn, "delete * from no_such_list");
  EXPECT_FALSE(missing.execute());
  EXPECT_EQ(missing.sqlState(), "S0002");

  expectOk("CREATE UNIQUE INDEX PrimaryKey ON ntc_upd (ntc_id)");
  Statement duplicate(m_conn, "insert into ntc_upd values (1)");
  EXPECT_FALSE(duplicate.execute());
  EXPECT_EQ(duplicate.sqlState(), "23000");
  EXPECT_EQ(duplicate.nativeError(), -1605);

  Statement gone(m_conn, "insert into grp select * from grp in 'c:\\krv\\gone.mdb'");
  EXPECT_FALSE(gone.execute());
  EXPECT_FALSE(fs::exists(m_env.driveC() / "krv" / "gone.mdb"));

  Statement zero(m_conn,
                 "insert into orbit (ntc_id, op_ht) select ntc_id, op_ht / (ntc_id - 2) from orbit in "
                 "'c:\\krv\\src_v6.mdb'");
  EXPECT_FALSE(zero.execute());
  EXPECT_NE(zero.errorText().find("Division by zero"), std::string::npos) << zero.errorText();
  EXPECT_EQ(column("select count(*) from orbit"), std::vector<std::string>{"0"});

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
