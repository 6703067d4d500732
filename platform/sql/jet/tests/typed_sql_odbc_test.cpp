// SQL as a person types it into the SQL windows or a limiting condition, run
// through the real driver manager, the SQLite3 ODBC driver and the statement
// wrapper, with the connection committing by itself and with the caller
// committing: each answer is the one Jet gives.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

#include "jet_database.h"
#include "kx/comma_locale.h"
#include "kx/temp_env.h"
#include "platform/sql/driver_setup.h"
#include "platform/sql/odbc.h"

namespace kx::jet {
namespace {

namespace fs = std::filesystem;
using sql::Connection;
using sql::Select;
using sql::Statement;
using Rows = std::vector<std::string>;

class TypedSql : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    sql::ensureDriverRegistered();
    m_file = m_env.root() / "typed.mdb";
    test::makeDatabase(
        m_file,
        "create table notice (ntc_id integer, adm varchar(3) collate nocase, sat_name varchar(20) "
        "collate nocase, pwr double, d_rcv timestamp);"
        "insert into notice values (1, 'F', 'Alpha', 10.0, '2024-01-15 00:00:00'),"
        "(2, 'F', 'Épsilon', 2.5, '2024-01-15 10:30:00'), (3, 'G', 'gamma', 20.0, NULL),"
        "(4, 'D', 'beta', NULL, '2023-12-01 00:00:00');"
        "create table grp (grp_id integer, ntc_id integer);"
        "insert into grp values (10, 1), (11, 1), (20, 2), (30, 3);"
        "create table gpub (grp_id integer, pub_no integer);"
        "insert into gpub values (10, 100), (11, 110), (30, 300);");
    sql::registerSqliteDataSource("KRV-TYPED", m_file.string());
    ASSERT_TRUE(m_conn.connect("KRV-TYPED", "Admin", "", GetParam())) << m_conn.status().describe();
  }
  void TearDown() override {
    if (!m_conn.autoCommit()) m_conn.rollback();
    m_conn.disconnect();
  }

  // Every row, its fields joined by '|', Null as "<null>".
  Rows rows(const std::string& jet) {
    Select s(m_conn, jet);
    Rows out;
    if (!s.execute()) {
      ADD_FAILURE() << jet << "\n" << s.status().describe();
      return out;
    }
    while (s.fetch()) {
      std::string row;
      for (std::size_t i = 1; i <= s.fieldCount(); ++i) {
        const sql::Value v = s.field(i);
        row += (i > 1 ? "|" : "") + (v.isNull() ? std::string("<null>") : v.asText());
      }
      out.push_back(row);
    }
    s.close();
    return out;
  }
  void expectOk(const std::string& jet) {
    Statement s(m_conn, jet);
    EXPECT_TRUE(s.execute()) << jet << "\n" << s.status().describe();
  }
  // The statement fails, and its message names the construct.
  void expectRefused(const std::string& jet, const std::string& named) {
    Statement s(m_conn, jet);
    EXPECT_FALSE(s.execute()) << jet;
    EXPECT_NE(s.errorText().find(named), std::string::npos) << jet << "\n" << s.errorText();
  }

  // The statement runs through every row it gives; empty when it succeeds,
  // else the error text.
  std::string failureOf(const std::string& jet) {
    Select s(m_conn, jet);
    bool ok = s.execute();
    while (ok && s.fetch()) {
    }
    ok = ok && s.status().ok();
    const std::string error = ok ? std::string() : s.status().describe();
    s.close();
    return error;
  }
  struct Refusal {
    const char* jet;
    const char* named;
  };
  void expectFailures(const std::vector<Refusal>& cases) {
    for (const Refusal& c : cases) {
      const std::string error = failureOf(c.jet);
      EXPECT_NE(error.find(c.named), std::string::npos) << c.jet << "\n" << (error.empty() ? "<ran>" : error);
    }
  }

  struct Case {
    const char* jet;
    Rows rows;
  };
  void expectRows(const std::vector<Case>& cases) {
    for (const Case& c : cases) EXPECT_EQ(rows(c.jet), c.rows) << c.jet;
  }

  kx::test::TempEnv m_env;
  fs::path m_file;
  Connection m_conn;
};

INSTANTIATE_TEST_SUITE_P(CommitModes, TypedSql, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? std::string("AutoCommit") : std::string("CallerCommits");
                         });

// Parenthesised joins: the form Jet needs for three tables or more. A group on
// the right of a left join is joined as a whole before the outer join.
TEST_P(TypedSql, ParenthesisedJoins) {
  expectRows({
      {"select n.ntc_id, g.grp_id, p.pub_no from (notice n left join grp g on n.ntc_id = g.ntc_id) left join "
       "gpub p on g.grp_id = p.grp_id order by n.ntc_id, g.grp_id",
       {"1|10|100", "1|11|110", "2|20|<null>", "3|30|300", "4|<null>|<null>"}},
      {"select n.ntc_id, p.pub_no from notice n inner join (grp g inner join gpub p on g.grp_id = p.grp_id) "
       "on "
       "n.ntc_id = g.ntc_id order by p.pub_no",
       {"1|100", "1|110", "3|300"}},
      {"select n.ntc_id, g.grp_id from notice n left join (grp g inner join gpub p on g.grp_id = p.grp_id) "
       "on "
       "n.ntc_id = g.ntc_id order by n.ntc_id, g.grp_id",
       {"1|10", "1|11", "2|<null>", "3|30", "4|<null>"}},
      {"SELECT notice.ntc_id, gpub.pub_no FROM ((notice INNER JOIN grp ON notice.ntc_id = grp.ntc_id) INNER "
       "JOIN gpub ON grp.grp_id = gpub.grp_id) WHERE gpub.pub_no > 100 ORDER BY gpub.pub_no",
       {"1|110", "3|300"}},
  });
}

// Comparisons used as values are Jet's True, -1, or False, 0; Not of a
// number turns over its bits.
TEST_P(TypedSql, TrueIsMinusOne) {
  expectRows({
      {"select (1=1), Not 0, pwr > 5, Not (pwr > 5), Not 5 from notice where ntc_id = 1", {"-1|-1|-1|0|-6"}},
      {"select -Sum(adm = 'F'), Sum(IIf(adm = 'F', 1, 0)) from notice", {"2|2"}},
      {"select ntc_id from notice where (pwr > 5) = True order by ntc_id", {"1", "3"}},
      {"select ntc_id, pwr > 5 and adm = 'F', ntc_id in (1, 2) or False from notice where ntc_id < 3 "
       "order by ntc_id",
       {"1|-1|-1", "2|0|-1"}},
      {"select ntc_id from notice where not (pwr > 5) order by ntc_id", {"2"}},
  });
  expectOk("select ntc_id, adm = 'F' as isf into flags from notice");
  EXPECT_EQ(rows("select isf from flags order by ntc_id"), (Rows{"-1", "-1", "0", "0"}));
  expectRefused("select pwr and 1 from notice", "And of values that are no comparisons");
}

// Operators and forms Jet has: ^ binds tighter than a sign; a date plus a
// time of day; UNION and UNION ALL with the order of the whole; DISTINCTROW
// of one table. TOP n PERCENT is refused by name.
TEST_P(TypedSql, Operators) {
  expectRows({
      {"select DateValue(d_rcv) + TimeValue(#10:00#), d_rcv + #06:00# from notice where ntc_id = 2",
       {"2024-01-15 10:00:00|2024-01-15 16:30:00"}},
      {"select adm from notice where ntc_id < 3 union all select adm from notice where ntc_id = 1",
       {"F", "F", "F"}},
      {"select distinctrow adm from notice where ntc_id < 3", {"F", "F"}},
      {"select 2^10, -2^2, 2^-1, 2^3^2, pwr^2 from notice where ntc_id = 2", {"1024|-4|0.5|64|6.25"}},
      {"select ntc_id from notice where pwr^2 > 50 order by ntc_id", {"1", "3"}},
  });
  // UNION drops rows equal but for case; which of them stays is not said.
  const auto upper = [](Rows r) {
    for (auto& v : r)
      for (auto& c : v) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return r;
  };
  EXPECT_EQ(
      upper(rows("select adm from notice where ntc_id < 3 union select 'f' from grp union select 'G' from "
                 "gpub order by 1")),
      (Rows{"F", "G"}));
  EXPECT_EQ(upper(rows("select sat_name from notice where ntc_id = 4 union select Trim(' BETA ') from grp")),
            (Rows{"BETA"}));
  expectRefused("select top 50 percent adm from notice order by adm", "TOP 50 PERCENT");
  expectRefused("select distinctrow n.adm from notice n inner join grp g on n.ntc_id = g.ntc_id",
                "DISTINCTROW over more than one table");
}

// A date read as text is written as Jet writes it: joined with &, converted
// by CStr, measured by Len, matched by Like.
TEST_P(TypedSql, DatesAsText) {
  expectRows({
      {"select 'Rcv ' & d_rcv from notice where ntc_id <> 4 order by ntc_id",
       {"Rcv 1/15/2024", "Rcv 1/15/2024 10:30:00 AM", "Rcv "}},
      {"select CStr(d_rcv), Len(d_rcv), d_rcv & '' from notice where ntc_id = 1", {"1/15/2024|9|1/15/2024"}},
      {"select ntc_id from notice where d_rcv like '*2024' order by ntc_id", {"1"}},
      {"select ntc_id from notice where d_rcv like '*2024 *AM' or d_rcv like '12/#/2023' order by ntc_id",
       {"2", "4"}},
      {"select 'x' & t.d from (select d_rcv as d from notice where ntc_id = 1) as t", {"x1/15/2024"}},
      {"select 'next ' & DateAdd('d', 1, d_rcv), 'then ' & (d_rcv - 1) from notice where ntc_id = 1",
       {"next 1/16/2024|then 1/14/2024"}},
      {"select 'last ' & (select max(d_rcv) from notice) from notice where ntc_id = 1",
       {"last 1/15/2024 10:30:00 AM"}},
      {"select 'on ' & #2024/03/05 17:05#, Len(n.d_rcv) from notice n where n.ntc_id = 2",
       {"on 3/5/2024 5:05:00 PM|21"}},
  });
  // The stored value itself stays what it is.
  EXPECT_EQ(rows("select d_rcv from notice where ntc_id = 1"), (Rows{"2024-01-15 00:00:00"}));
}

// Every letter with a case compares, matches and changes case without regard
// to it; an accented letter is not its base letter, and orders beside it.
TEST_P(TypedSql, AccentedLetters) {
  expectRows({
      {"select ntc_id from notice where sat_name = 'épsilon'", {"2"}},
      {"select ntc_id from notice where sat_name in ('x', 'ÉPSILON') and sat_name <> 'epsilon'", {"2"}},
      {"select ntc_id from notice where sat_name = 'epsilon'", {}},
      {"select ntc_id from notice where sat_name like 'é*'", {"2"}},
      {"select ntc_id from notice where sat_name like 'é[p]*' and sat_name like '?PS*'", {"2"}},
      {"select ntc_id from notice where sat_name like 'e*'", {}},
      {"select LCase(sat_name), UCase(sat_name), UCase('ñandú straße') from notice where ntc_id = 2",
       {"épsilon|ÉPSILON|ÑANDÚ STRAßE"}},
      {"select ntc_id from notice where sat_name < 'f' order by ntc_id", {"1", "2", "4"}},
      {"select ntc_id from notice where sat_name between 'E' and 'F' order by ntc_id", {"2"}},
      {"select ntc_id from notice where UCase(sat_name) > 'EZ'", {"3"}},
      {"select sat_name from notice order by sat_name", {"Alpha", "beta", "Épsilon", "gamma"}},
      {"select top 2 sat_name from notice order by sat_name desc", {"gamma", "Épsilon"}},
      {"select x.s from (select UCase(sat_name) as s from notice) as x order by x.s",
       {"ALPHA", "BETA", "ÉPSILON", "GAMMA"}},
  });
}

// Numbers read as text are written as Jet writes them: 10, not 10.0.
TEST_P(TypedSql, NumbersAsText) {
  expectRows({
      {"select Len(pwr), Trim(pwr), UCase(pwr), LTrim(pwr) & '|' & RTrim(pwr), pwr & '' from notice where "
       "ntc_id in (1, 2) order by ntc_id",
       {"2|10|10|10|10|10", "3|2.5|2.5|2.5|2.5|2.5"}},
      {"select Len(pwr), Trim(pwr) from notice where ntc_id = 4", {"<null>|<null>"}},
      {"select pwr * 2 from notice where ntc_id = 3", {"40"}},
  });
}

// TOP with an order inside a subquery that reads the outer row keeps the
// ties of the n-th row, as at the top of a statement.
TEST_P(TypedSql, TopInACorrelatedSubquery) {
  expectOk("insert into grp values (12, 1)");
  expectOk("insert into gpub values (12, 110)");
  expectRows({
      {"select n.ntc_id, (select top 1 g.grp_id from grp g where g.ntc_id = n.ntc_id order by g.grp_id desc) "
       "from notice n order by n.ntc_id",
       {"1|12", "2|20", "3|30", "4|<null>"}},
      {"select g.grp_id from grp g where g.grp_id in (select top 1 p.grp_id from gpub p where p.grp_id "
       "between "
       "g.ntc_id * 10 and g.ntc_id * 10 + 9 order by p.pub_no desc) order by g.grp_id",
       {"11", "12", "30"}},
      {"select n.ntc_id from notice n where exists (select top 2 g.grp_id from grp g where g.ntc_id = "
       "n.ntc_id "
       "order by g.grp_id) order by n.ntc_id",
       {"1", "2", "3"}},
  });
}

// What Jet refuses is refused, naming the construct: a column neither
// grouped nor aggregated, a select-list name in WHERE, quantified
// comparisons and a PARAMETERS declaration.
TEST_P(TypedSql, RefusalsNameTheConstruct) {
  expectRefused("select adm, sat_name from notice group by adm",
                "'sat_name' as part of an aggregate function");
  expectRefused("select n.adm, count(*) from notice n", "'n.adm' as part of an aggregate function");
  expectRefused("select adm, count(*) from notice group by adm order by pwr",
                "'pwr' as part of an aggregate");
  expectRefused("select pwr*2 as dbl from notice where dbl > 5", "dbl in WHERE is a name of the select list");
  expectRefused("select pwr from notice where pwr > ANY (select pwr from notice)", "> ANY (subquery)");
  expectRefused("select pwr from notice where pwr > some (select pwr from notice)", "> SOME (subquery)");
  expectRefused("select pwr from notice where pwr >= all (select pwr from notice)", ">= ALL (subquery)");
  expectRefused("PARAMETERS [which] Long; select * from notice where ntc_id = [which]",
                "PARAMETERS declaration");
  expectRefused("select count(distinct adm) from notice", "unsupported Jet construct: COUNT(DISTINCT ...)");
  expectRefused("select * from notice where d_rcv = #2/30/2024#",
                "Syntax error in date in query expression '#2/30/2024#'");
  // What Jet answers is still answered.
  expectRows({
      {"select adm, count(*) as n from notice group by adm having count(*) > 1 order by n desc, adm",
       {"F|2"}},
      {"select adm & '!', Max(sat_name) from notice group by adm order by 1",
       {"D!|beta", "F!|Épsilon", "G!|gamma"}},
      {"select ntc_id as id, pwr as pwr from notice where pwr > 5 order by id", {"1|10", "3|20"}},
  });
}

// A text column compared with a number, or a number column with text, is
// refused as Jet refuses the criteria, in every statement and with the
// operands either way round; the message names both sides. Text with text
// and numbers with numbers are answered.
TEST_P(TypedSql, TextComparedWithANumberIsRefused) {
  const std::string mismatch = "Data type mismatch in criteria expression: ";
  const struct {
    const char* jet;
    const char* sides;
  } refused[] = {
      {"select ntc_id from notice where adm = 10", "the text column adm compared with the number 10"},
      {"select ntc_id from notice where sat_name > 9", "the text column sat_name compared with the number 9"},
      {"select ntc_id from notice where -5 <> adm", "the number -5 compared with the text column adm"},
      {"select ntc_id from notice where ntc_id = '1'", "the number column ntc_id compared with the text '1'"},
      {"select ntc_id from notice where adm between 1 and 5",
       "the text column adm compared with the number 1"},
      {"select ntc_id from notice where ntc_id in (1, '2')",
       "the number column ntc_id compared with the text '2'"},
      {"select x.a from (select adm as a from notice) as x where x.a >= 2",
       "the text column x.a compared with the number 2"},
      {"select IIf(adm = 1, 'y', 'n') from notice", "the text column adm compared with the number 1"},
      {"update notice set pwr = 1 where adm <= 1", "the text column adm compared with the number 1"},
      {"delete from notice where sat_name = 3", "the text column sat_name compared with the number 3"},
  };
  for (const auto& c : refused) expectRefused(c.jet, mismatch + c.sides);
  expectRows({
      {"select ntc_id from notice where adm = 'F' and ntc_id = 1 and pwr > 5", {"1"}},
      {"select ntc_id from notice where ntc_id in (1, 2) and pwr between 2 and 11 order by ntc_id",
       {"1", "2"}},
      {"select n.ntc_id from notice n inner join grp g on n.ntc_id = g.ntc_id where g.grp_id = 20", {"2"}},
      {"select ntc_id from notice where Val(adm) = 0 and Len(adm) = 1 order by ntc_id", {"1", "2", "3", "4"}},
      {"select ntc_id from notice where d_rcv < #1/1/2024# or ntc_id = -1", {"4"}},
  });
  // Nothing was changed by the refused update and delete.
  EXPECT_EQ(rows("select count(*), Sum(pwr) from notice"), (Rows{"4|32.5"}));
}

// A subquery read as a single value gives at most one row; a second one
// fails the statement wherever the subquery stands.
TEST_P(TypedSql, ASubqueryReadAsOneValueGivesAtMostOneRow) {
  const std::string tooMany = "At most one record can be returned by this subquery";
  expectFailures({
      {"select n.ntc_id, (select g.grp_id from grp g where g.ntc_id = n.ntc_id) from notice n",
       tooMany.c_str()},
      {"select ntc_id from notice where pwr = (select pwr from notice where adm = 'F')", tooMany.c_str()},
      {"select ntc_id from notice where ntc_id = (select top 1 ntc_id from grp order by ntc_id)",
       tooMany.c_str()},
      {"select 'x' & (select sat_name from notice where pwr > 5) from grp", tooMany.c_str()},
  });
  expectOk("alter table grp add column beam varchar(4)");
  Statement update(m_conn, "update grp set beam = (select adm from notice where notice.ntc_id < 3)");
  EXPECT_FALSE(update.execute());
  EXPECT_NE(update.errorText().find(tooMany), std::string::npos) << update.errorText();
  // A grouped count gives a row per group: read as one value it is refused as
  // any other subquery of several rows, however few groups the condition keeps.
  expectFailures({
      {"select (select count(*) from notice group by adm) from gpub", tooMany.c_str()},
      {"select ntc_id from notice where ntc_id > (select count(*) from grp group by ntc_id)",
       tooMany.c_str()},
      {"select ntc_id from notice where pwr = (select count(*) from notice n group by n.adm having count(*) "
       "> "
       "0)",
       tooMany.c_str()},
  });
  expectRows({
      {"select (select count(*) from notice), (select count(*) from notice group by adm having adm = 'G') "
       "from "
       "gpub where grp_id = 10",
       {"4|1"}},
      {"select ntc_id from notice where ntc_id > (select count(*) from grp where ntc_id = 1 group by ntc_id) "
       "order by ntc_id",
       {"3", "4"}},
      {"select ntc_id from notice where ntc_id > (select count(*) from grp where ntc_id = 9 group by ntc_id)",
       {}},
  });
  expectRows({
      {"select n.ntc_id, (select g.grp_id from grp g where g.ntc_id = n.ntc_id) from notice n where n.ntc_id "
       "> 1"
       " order by n.ntc_id",
       {"2|20", "3|30", "4|<null>"}},
      {"select ntc_id from notice where pwr = (select pwr from notice where adm = 'G')", {"3"}},
      {"select ntc_id from notice where pwr = (select max(pwr) from notice)", {"3"}},
      {"select ntc_id from notice where ntc_id = (select top 1 ntc_id from grp order by grp_id desc)", {"3"}},
      {"select (select d_rcv from notice where ntc_id = 2), (select adm from notice where ntc_id = 9) from "
       "gpub"
       " where grp_id = 10",
       {"2024-01-15 10:30:00|<null>"}},
      {"select count(*) from grp where beam is null", {"4"}},
  });
}

// *, / and a sign take numbers and text holding a number, count a date in
// days and refuse other text; Null gives Null.
TEST_P(TypedSql, ProductsQuotientsAndSignsFollowJet) {
  expectRows({
      {"select d_rcv * 1, d_rcv / 2, -d_rcv, 2 * d_rcv from notice where ntc_id = 2",
       {"45306.4375|22653.21875|-45306.4375|90612.875"}},
      {"select '3' * 2, -'4', ' 2.5 ' * pwr, -pwr, pwr * -ntc_id from notice where ntc_id = 2",
       {"6|-4|6.25|-2.5|-5"}},
      {"select ntc_id from notice where d_rcv * 1 >= 45306 order by ntc_id", {"1", "2"}},
      {"select d_rcv * 2, -d_rcv, pwr / 2, Null * 3 from notice where ntc_id = 3",
       {"<null>|<null>|10|<null>"}},
  });
  expectFailures({
      {"select 'abc' * 2 from notice", "Type mismatch"},
      {"select -'abc' from notice", "Type mismatch"},
      {"select adm * 2 from notice", "Type mismatch"},
      {"select sat_name / 2 from notice", "Type mismatch"},
      {"select ntc_id from notice where -sat_name < 0", "Type mismatch"},
      {"select '' * 1 from notice", "Type mismatch"},
  });
}

// A date compared with a number is compared as its day number (2024-01-15 is
// 45306, 10:30 that day 45306.4375), wherever the comparison stands and
// whichever side the date is on; Null compares as Null. Dates with dates stay
// as they are.
TEST_P(TypedSql, ADateComparedWithANumberIsItsDayNumber) {
  const std::string ids = "select ntc_id from notice where ";
  const struct {
    const char* condition;
    Rows ids;
  } cases[] = {
      {"d_rcv > 45306", {"2"}},
      {"d_rcv >= 45306", {"1", "2"}},
      {"d_rcv < 45306", {"4"}},
      {"d_rcv <= 45306", {"1", "4"}},
      {"d_rcv = 45306", {"1"}},
      {"d_rcv <> 45306", {"2", "4"}},
      {"45306 < d_rcv", {"2"}},
      {"d_rcv = 45306.4375", {"2"}},
      {"d_rcv in (45306, 45261)", {"1", "4"}},
      {"d_rcv not in (45306)", {"2", "4"}},
      {"d_rcv in (#12/1/2023#, 45306.4375)", {"2", "4"}},
      {"d_rcv between 45306 and 45306.5", {"1", "2"}},
      {"d_rcv not between 45306 and 45306.5", {"4"}},
      {"d_rcv between #1/1/2024# and 45306.1", {"1"}},
      {"Fix(d_rcv) = 45306", {"1", "2"}},
      {"Int(d_rcv) >= 45306", {"1", "2"}},
      {"d_rcv - 45306 > 0", {"2"}},
      {"d_rcv + 1 > 45307", {"2"}},
      {"d_rcv < ntc_id + 45305", {"2", "4"}},
      {"d_rcv > (select max(grp_id) + 45270 from grp)", {"1", "2"}},
      {"DateAdd('d', 1, d_rcv) = 45307", {"1"}},
      {"d_rcv in (select ntc_id + 45305 from notice)", {"1"}},
      {"ntc_id + 45305 in (select d_rcv from notice)", {"1"}},
      {"ntc_id + 45305 not in (select d_rcv from notice where d_rcv is not null)", {"2", "3", "4"}},
      {"(d_rcv > 45306) = True", {"2"}},
      {"IIf(d_rcv > 45306, 1, 0) = 1", {"2"}},
      {"Nz(d_rcv, 0) = 0", {"3"}},
      {"d_rcv = 45306 or d_rcv is null", {"1", "3"}},
      {"not (d_rcv >= 45306)", {"4"}},
      {"#1/15/2024# = 45306 and ntc_id = 1", {"1"}},
      // Dates with dates, and numbers made of dates, compare as they are.
      {"d_rcv >= #1/15/2024#", {"1", "2"}},
      {"d_rcv * 1 >= 45306", {"1", "2"}},
      {"Year(d_rcv) = 2023", {"4"}},
      {"d_rcv - #1/15/2024# > 0", {"2"}},
  };
  for (const auto& c : cases) EXPECT_EQ(rows(ids + c.condition + " order by ntc_id"), c.ids) << c.condition;
  expectRows({
      {"select ntc_id, d_rcv > 45306, d_rcv = 45306 from notice order by ntc_id",
       {"1|0|-1", "2|-1|0", "3|<null>|<null>", "4|0|0"}},
      {"select adm from notice group by adm having max(d_rcv) > 45306", {"F"}},
      {"select n.ntc_id, g.grp_id from notice n inner join grp g on n.ntc_id = g.ntc_id and n.d_rcv > 45306",
       {"2|20"}},
  });
  expectOk("update notice set pwr = 0 where d_rcv < 45306");
  EXPECT_EQ(rows("select ntc_id from notice where pwr = 0"), (Rows{"4"}));
}

// The forms Access's query designer writes: an update through an inner join,
// and a delete naming the table whose rows go.
TEST_P(TypedSql, AccessUpdateAndDeleteForms) {
  expectOk("alter table grp add column beam varchar(4)");
  expectOk("update grp g inner join notice n on g.ntc_id = n.ntc_id set g.beam = n.adm where n.pwr > 5");
  expectOk(
      "update notice inner join grp on notice.ntc_id = grp.ntc_id set grp.beam = 'X' where notice.ntc_id = "
      "2");
  expectOk(
      "update (grp g inner join notice n on g.ntc_id = n.ntc_id) inner join gpub p on p.grp_id = g.grp_id "
      "set p.pub_no = p.pub_no + n.ntc_id where n.adm = 'f' or n.sat_name = 'GAMMA'");
  expectRows({
      {"select grp_id, beam from grp order by grp_id", {"10|F", "11|F", "20|X", "30|G"}},
      {"select grp_id, pub_no from gpub order by grp_id", {"10|101", "11|111", "30|303"}},
  });
  expectOk("delete notice.* from notice where adm = 'D'");
  expectOk("DELETE n.*, n.pwr FROM notice AS n WHERE (((n.pwr)=20))");
  expectOk("delete * from grp where grp_id = 30");
  expectRows({
      {"select ntc_id from notice order by ntc_id", {"1", "2"}},
      {"select grp_id from grp order by grp_id", {"10", "11", "20"}},
  });
  expectRefused("update grp g left join notice n on g.ntc_id = n.ntc_id set g.beam = n.adm",
                "UPDATE with a LEFT JOIN");
  expectRefused("delete grp.* from notice where adm = 'F'", "delete grp.* of a table the FROM does not name");
  expectRefused("delete notice.*, grp.ntc_id from notice where adm = 'F'",
                "delete grp.* of a table the FROM does not name");
  EXPECT_EQ(rows("select count(*) from notice"), (Rows{"2"}));
}

// A delete through a join removes the rows of the table it names that the
// join and the condition select, each once, and nothing of the other tables.
TEST_P(TypedSql, ADeleteThroughAJoinRemovesTheRowsOfItsTable) {
  // Notice 1 joins two groups; it goes once.
  expectOk(
      "delete notice.* from notice inner join grp on notice.ntc_id = grp.ntc_id where grp.grp_id <= 11 or "
      "grp.ntc_id = 3");
  expectRows({
      {"select ntc_id from notice order by ntc_id", {"2", "4"}},
      {"select grp_id from grp order by grp_id", {"10", "11", "20", "30"}},
  });
  // Three tables, as the designer writes them with the column of its criteria:
  // of the groups with a publication past 100 only group 20 still has its notice.
  expectOk("insert into gpub values (20, 200)");
  expectOk(
      "DELETE g.*, p.pub_no FROM (grp AS g INNER JOIN gpub AS p ON g.grp_id = p.grp_id) INNER JOIN notice AS "
      "n ON n.ntc_id = g.ntc_id WHERE (((p.pub_no)>100))");
  expectRows({
      {"select grp_id from grp order by grp_id", {"10", "11", "30"}},
      {"select grp_id from gpub order by grp_id", {"10", "11", "20", "30"}},
  });
  // The table named second in the join.
  expectOk("delete p.* from grp g inner join gpub p on g.grp_id = p.grp_id where g.ntc_id = 1");
  EXPECT_EQ(rows("select grp_id from gpub order by grp_id"), (Rows{"20", "30"}));
  // A table joined to itself: the rows chosen are those of the join before any goes.
  expectOk("delete a.* from grp as a inner join grp as b on a.ntc_id = b.ntc_id and a.grp_id < b.grp_id");
  EXPECT_EQ(rows("select grp_id from grp order by grp_id"), (Rows{"11", "30"}));
  // A list of tables joined by the condition.
  expectOk("delete gpub.* from gpub, grp where gpub.grp_id = grp.grp_id");
  EXPECT_EQ(rows("select grp_id from gpub order by grp_id"), (Rows{"20"}));

  expectRefused("delete n.* from notice n left join grp g on n.ntc_id = g.ntc_id where g.grp_id is null",
                "unsupported Jet construct: DELETE with a LEFT JOIN");
  expectRefused("delete * from notice inner join grp on notice.ntc_id = grp.ntc_id",
                "specify the table containing the records you want to delete");
  expectRefused("delete notice.*, grp.* from notice inner join grp on notice.ntc_id = grp.ntc_id",
                "unsupported Jet construct: DELETE of the rows of two tables");
  expectRefused("delete gpub.* from notice inner join grp on notice.ntc_id = grp.ntc_id",
                "delete gpub.* of a table the FROM does not name");
  // A name two tables of the join have is ambiguous, as in a select.
  expectRefused("delete n.* from notice n inner join grp g on n.ntc_id = g.ntc_id where ntc_id = 2",
                "ambiguous column name: ntc_id");
  expectRefused("delete notice.* from notice inner join grp on notice.ntc_id = grp.ntc_id where adm = 1",
                "the text column adm compared with the number 1");
  expectRows({
      {"select ntc_id from notice order by ntc_id", {"2", "4"}},
      {"select grp_id from grp order by grp_id", {"11", "30"}},
      {"select grp_id from gpub order by grp_id", {"20"}},
  });
}

// A column holding numbers on some rows and text on others gives each value
// as what it is, whichever kind its first row holds; whole numbers stay exact.
TEST_P(TypedSql, AColumnOfNumbersAndTextGivesEachValueAsItIs) {
  expectRows({
      {"select ntc_id, Nz(pwr, 'none') from notice order by ntc_id", {"1|10", "2|2.5", "3|20", "4|none"}},
      {"select ntc_id, IIf(pwr > 5, pwr, 'small') from notice order by ntc_id",
       {"1|10", "2|small", "3|20", "4|small"}},
      {"select IIf(ntc_id < 3, ntc_id, 'big'), IIf(ntc_id = 1, 9007199254740993, adm) from notice order by "
       "ntc_id",
       {"1|9007199254740993", "2|F", "big|G", "big|D"}},
  });
  // The values keep their kinds: numbers where the row holds one.
  Select s(m_conn,
           "select Nz(pwr, 'none'), IIf(ntc_id = 1, 9007199254740993, adm) from notice order by ntc_id");
  ASSERT_TRUE(s.execute()) << s.status().describe();
  std::vector<std::string> kinds;
  while (s.fetch()) {
    for (std::size_t i = 1; i <= 2; ++i) {
      const sql::Value v = s.field(i);
      kinds.push_back(v.isReal() ? "real" : v.isInteger() ? "integer" : v.isText() ? "text" : "other");
    }
  }
  EXPECT_EQ(kinds, (Rows{"real", "integer", "real", "text", "real", "text", "text", "text"}));
  EXPECT_EQ(s.status().describe(), "");
}

// Year, Month, Day and the other parts of a date read a number as a day
// count from 1899-12-30, the time a fraction that counts forward from
// midnight also before that day.
TEST_P(TypedSql, DatePartsOfANumberCountDaysFrom1899) {
  expectRows({
      {"select Year(45306), Month(45306), Day(45306.75), Hour(45306.75), Year(0), Month(0), Day(0), "
       "Weekday(0) from notice where ntc_id = 1",
       {"2024|1|15|18|1899|12|30|7"}},
      {"select Year(-1.25), Month(-1.25), Day(-1.25), Hour(-1.25), DatePart('yyyy', 45306), "
       "DatePart('d', -1.25) from notice where ntc_id = 1",
       {"1899|12|29|6|2024|29"}},
      {"select ntc_id from notice where Year(Nz(d_rcv, 0)) = 1899", {"3"}},
      {"select ntc_id, Year(CDbl(d_rcv)), Month(d_rcv * 1), Day(CDbl(d_rcv)) from notice where d_rcv is not "
       "null order by ntc_id",
       {"1|2024|1|15", "2|2024|1|15", "4|2023|12|1"}},
      {"select Year(d_rcv), Month(d_rcv), Day(d_rcv), Year('1/15/2024') from notice where ntc_id = 4",
       {"2023|12|1|2024"}},
      {"select Year(d_rcv) from notice where ntc_id = 3", {"<null>"}},
  });
  expectFailures({{"select Year(adm) from notice", "Type mismatch"}});
}

// A date before 1899-12-30 with a time is Jet's day number on every road:
// 1899-12-29 06:00 is -1.25, its time counting forward from midnight.
TEST_P(TypedSql, DatesBefore1899CountAsJetsDayNumber) {
  expectOk("update notice set d_rcv = #12/29/1899 06:00# where ntc_id = 3");
  expectRows({
      {"select CDbl(d_rcv), d_rcv * 1, -d_rcv, d_rcv / 1, Format(d_rcv, '0.00') from notice where ntc_id = 3",
       {"-1.25|-1.25|1.25|-1.25|-1.25"}},
      {"select d_rcv - #12/30/1899#, #12/30/1899# - d_rcv, d_rcv + 1, d_rcv - #12/29/1899# from notice "
       "where ntc_id = 3",
       {"-1.25|1.25|1899-12-30 06:00:00|-0.25"}},
      {"select ntc_id from notice where d_rcv < -1 and d_rcv > -1.5 and CDbl(d_rcv) = -1.25", {"3"}},
      {"select CDbl(#12/30/1899 06:00#), #1/15/2024 10:30# * 1, CDbl(d_rcv) from notice where ntc_id = 2",
       {"0.25|45306.4375|45306.4375"}},
  });
}

// A date compared with a number column of a table read from another file is
// compared as its day number, on the statement that attaches the file and
// on those after it.
TEST_P(TypedSql, ADateAgainstANumberColumnOfAnotherFileIsItsDayNumber) {
  const fs::path other = m_env.root() / "limits.mdb";
  test::makeDatabase(other,
                     "create table notice (ntc_id integer, d_rcv timestamp);"
                     "insert into notice values (1, '2024-01-15 00:00:00'), (2, '2024-01-15 10:30:00'),"
                     "(3, '2024-02-01 00:00:00'), (4, '2023-12-01 00:00:00');"
                     "create table lim (k integer, since double);"
                     "insert into lim values (1, 45306), (2, 45306.4375);");
  const std::string from = "select n.ntc_id from notice n, lim l in '" + other.string() + "' where ";
  const struct {
    std::string condition;
    Rows ids;
  } cases[] = {
      {"n.d_rcv >= l.since and l.k = 1", {"1", "2", "3"}},
      {"l.since < n.d_rcv and l.k = 2", {"3"}},
      {"n.d_rcv between l.since and l.since + 1 and l.k = 1", {"1", "2"}},
      {"n.d_rcv in (l.since) and l.k = 2", {"2"}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(rows(from + c.condition + " order by n.ntc_id"), c.ids) << c.condition;
}

// DELETE DISTINCTROW, as Access writes a delete when a query's unique
// records are asked for: through an inner join, and of the rows a left join
// finds no match for.
TEST_P(TypedSql, DeleteDistinctRowThroughAJoin) {
  expectOk("insert into grp values (40, 9)");
  expectOk(
      "delete distinctrow g.* from grp g left join notice n on g.ntc_id = n.ntc_id where n.ntc_id is null");
  EXPECT_EQ(rows("select grp_id from grp order by grp_id"), (Rows{"10", "11", "20", "30"}));
  // Notice 1 joins groups 10 and 11; it goes once.
  expectOk(
      "delete distinctrow n.* from notice n inner join grp g on n.ntc_id = g.ntc_id where g.grp_id >= 11 and "
      "g.grp_id < 30");
  expectRows({
      {"select ntc_id from notice order by ntc_id", {"3", "4"}},
      {"select grp_id from grp order by grp_id", {"10", "11", "20", "30"}},
  });
  expectOk(
      "DELETE DISTINCTROW grp.* FROM grp LEFT JOIN notice ON grp.ntc_id = notice.ntc_id WHERE "
      "(((notice.ntc_id) Is Null))");
  EXPECT_EQ(rows("select grp_id from grp order by grp_id"), (Rows{"30"}));
  // Without DISTINCTROW a left join is refused; with it, rows of two tables still are.
  expectRefused("delete n.* from notice n left join grp g on n.ntc_id = g.ntc_id where g.grp_id is null",
                "unsupported Jet construct: DELETE with a LEFT JOIN");
  expectRefused("delete distinctrow notice.*, grp.* from notice inner join grp on notice.ntc_id = grp.ntc_id",
                "unsupported Jet construct: DELETE of the rows of two tables");
  EXPECT_EQ(rows("select ntc_id from notice order by ntc_id"), (Rows{"3", "4"}));
}

// A number an expression computes, compared with text holding a number, is
// compared as a number, wherever the text stands; text compared with text
// stays text, and text holding no number finds nothing.
TEST_P(TypedSql, AComputedNumberMeetsTextHoldingANumberAsANumber) {
  const std::string ids = "select ntc_id from notice where ";
  const struct {
    const char* condition;
    Rows ids;
  } cases[] = {
      {"Year(d_rcv) = '2024'", {"1", "2"}},
      {"Month(d_rcv) = '1'", {"1", "2"}},
      {"Day(d_rcv) > '9'", {"1", "2"}},
      {"'2023' = Year(d_rcv)", {"4"}},
      {"Hour(d_rcv) = '10'", {"2"}},
      {"DatePart('yyyy', d_rcv) = ' 2024 '", {"1", "2"}},
      {"Len(sat_name) = '5'", {"1", "3"}},
      {"ntc_id * 1 = '003'", {"3"}},
      {"-ntc_id < '-2.5'", {"3", "4"}},
      {"Year(d_rcv) = '2.024e3'", {"1", "2"}},
      {"Year(d_rcv) in ('2023', '+2020')", {"4"}},
      {"Year(d_rcv) not in ('2024')", {"4"}},
      {"Year(d_rcv) between '2000' and '2023.5'", {"4"}},
      {"Year(d_rcv) = 'abc'", {}},
      // Text with text: '2' is above '10', '1' is not '01'.
      {"CStr(ntc_id) > '10'", {"2", "3", "4"}},
      {"CStr(ntc_id) = '01'", {}},
      {"sat_name in ('alpha', '5')", {"1"}},
  };
  for (const auto& c : cases) EXPECT_EQ(rows(ids + c.condition + " order by ntc_id"), c.ids) << c.condition;
  expectRows({{"select Year(d_rcv) = '2024', Month(d_rcv) <> '1' from notice where ntc_id = 1", {"-1|0"}}});
}

// Sum, Avg and Abs count a date as its day number (2024-01-15 is 45306,
// 10:30 that day 45306.4375), as the date arithmetic does.
TEST_P(TypedSql, SumAvgAndAbsOfADateCountItsDays) {
  expectRows({
      {"select Avg(d_rcv), Sum(d_rcv) from notice where ntc_id < 3", {"45306.21875|90612.4375"}},
      {"select CDbl(Abs(d_rcv)), Abs(d_rcv) from notice where ntc_id = 2", {"45306.4375|45306.4375"}},
      {"select Sum(d_rcv), Sum(d_rcv + 1), Sum(pwr) from notice", {"135873.4375|135876.4375|32.5"}},
      {"select adm, Sum(d_rcv) from notice group by adm order by adm",
       {"D|45261", "F|90612.4375", "G|<null>"}},
      {"select Abs(#12/29/1899 06:00#), Sum(x.d) from (select d_rcv as d from notice where ntc_id = 1) as x",
       {"1.25|45306"}},
      {"select adm from notice group by adm having Sum(d_rcv) > 90000", {"F"}},
  });
}

// A table made through the layer keeps text as text in its MEMO and STRING
// columns, as in the other text columns: '007' is not 7, '1e3' not 1000.
TEST_P(TypedSql, TextColumnsOfANewTableKeepText) {
  expectOk(
      "create table memos (k integer, m memo, s string(10), t text(10), c char(5), v varchar(10), l "
      "longtext, "
      "n long)");
  expectOk("insert into memos values (1, '007', '1e3', '007', '00', '+5', '.5', '007')");
  expectRows({
      {"select m, s, t, c, v, l, n from memos", {"007|1e3|007|00|+5|.5|7"}},
      {"select k from memos where m = '7' or s = '1000'", {}},
      {"select k from memos where m = '007' and s = '1E3' and Len(m) = 3 and n = 7", {"1"}},
  });
  expectOk("alter table memos add column a memo");
  expectOk("update memos set a = '-0'");
  EXPECT_EQ(rows("select a from memos"), (Rows{"-0"}));
  Select s(m_conn, "select m, s, a from memos");
  ASSERT_TRUE(s.execute()) << s.status().describe();
  ASSERT_TRUE(s.fetch());
  for (std::size_t i = 1; i <= 3; ++i) EXPECT_TRUE(s.field(i).isText()) << i;
}

// Each value of a select as "kind:text", its kind as the value comes.
Rows typedValues(Connection& conn, const std::string& jet, bool asStored = false) {
  Select s(conn, jet);
  if (asStored) s.readStoredValues();
  Rows out;
  if (!s.execute()) {
    ADD_FAILURE() << jet << "\n" << s.status().describe();
    return out;
  }
  while (s.fetch()) {
    for (std::size_t i = 1; i <= s.fieldCount(); ++i) {
      const sql::Value v = s.field(i);
      const char* kind = v.isNull()      ? "null"
                         : v.isReal()    ? "real"
                         : v.isInteger() ? "integer"
                         : v.isText()    ? "text"
                                         : "blob";
      out.push_back(std::string(kind) + ":" + v.asText());
    }
  }
  EXPECT_EQ(s.status().describe(), "") << jet;
  return out;
}

// In a locale that writes a decimal comma (the toolkit sets the process's
// numeric locale from the environment) a real is the same number, of the
// same kind, and its text has a point: on the usual road, read as stored,
// and for a text of digits read as a number.
TEST_P(TypedSql, ARealIsTheSameNumberInACommaDecimalLocale) {
  expectOk("insert into notice (ntc_id, pwr) values (5, 13.5)");
  expectOk("insert into notice (ntc_id, pwr) values (6, 0.3)");
  // Jet's functions that read or write a number as text.
  const std::string functions =
      "select Val('3.5'), CStr(pwr), Str(pwr), Format(pwr, '0.00'), CSng(pwr), CDbl('0.25'), pwr > "
      "CDbl('13.25'), "
      "'1.5' + 1 from notice where ntc_id = 5";
  const Rows functionsInC = typedValues(m_conn, functions);
  EXPECT_EQ(functionsInC, (Rows{"real:3.5", "text:13.5", "text: 13.5", "text:13.50", "real:13.5", "real:0.25",
                                "integer:-1", "real:2.5"}));
  kx::test::CommaDecimalLocale comma;
  ASSERT_TRUE(comma.active()) << comma.problem();
  EXPECT_EQ(typedValues(m_conn, functions), functionsInC);
  const std::string select = "select pwr, pwr / 4, Nz(pwr, 'none') from notice order by ntc_id";
  const Rows expected = {
      "real:10",   "real:2.5",   "real:10",   "real:2.5", "real:0.625", "real:2.5",
      "real:20",   "real:5",     "real:20",   "null:",    "null:",      "text:none",
      "real:13.5", "real:3.375", "real:13.5", "real:0.3", "real:0.075", "real:0.3",
  };
  EXPECT_EQ(typedValues(m_conn, select), expected);
  EXPECT_EQ(typedValues(m_conn, select, true), expected);
  Select s(m_conn, "select pwr from notice where ntc_id = 5");
  ASSERT_TRUE(s.execute()) << s.status().describe();
  ASSERT_TRUE(s.fetch()) << s.status().describe();
  EXPECT_EQ(s.field(1).asReal(), 13.5);
  EXPECT_EQ(s.field(1).asInteger(), 13);
  s.close();
  EXPECT_EQ(sql::Value::text("13.5").asReal(), 13.5);
}

// A real arrives as the double that is stored, every digit of it, in a
// column of a table and in an expression.
TEST_P(TypedSql, ARealArrivesWithEveryDigit) {
  expectOk("insert into notice (ntc_id, pwr) values (5, 123456789.12345679)");
  expectOk("insert into notice (ntc_id, pwr) values (6, 1234567.1234567892)");
  expectOk("insert into notice (ntc_id, pwr) values (7, 0.30000000000000004)");
  EXPECT_EQ(typedValues(m_conn,
                        "select pwr, pwr * 1, IIf(ntc_id > 0, pwr, 'none') from notice where ntc_id > 4 "
                        "order by ntc_id"),
            (Rows{"real:123456789.12345679", "real:123456789.12345679", "real:123456789.12345679",
                  "real:1234567.1234567892", "real:1234567.1234567892", "real:1234567.1234567892",
                  "real:0.30000000000000004", "real:0.30000000000000004", "real:0.30000000000000004"}));
  Select s(m_conn, "select pwr from notice where ntc_id = 5");
  ASSERT_TRUE(s.execute()) << s.status().describe();
  ASSERT_TRUE(s.fetch()) << s.status().describe();
  EXPECT_EQ(s.field(1).asReal(), 123456789.12345679);
}

// Each value comes with its own kind and exact content, whatever the rows
// before it hold: a text of digits stays that text after a number, a whole
// real stays a number after a text, and the same rows in the other order
// give the same values.
TEST_P(TypedSql, AValueDoesNotDependOnTheRowsBeforeIt) {
  expectOk("create table item (id integer, qty double, code varchar(10))");
  for (const char* row : {"1, 7, 'x'", "2, Null, '007'", "3, Null, '00'", "4, Null, '+5'", "5, Null, '1e3'",
                          "6, Null, '.5'", "7, Null, '-0'"})
    expectOk(std::string("insert into item (id, qty, code) values (") + row + ")");
  const Rows texts = {"text:007", "text:00", "text:+5", "text:1e3", "text:.5", "text:-0"};
  auto after = [&](const char* first) {
    Rows all{first};
    all.insert(all.end(), texts.begin(), texts.end());
    return all;
  };
  const struct {
    const char* jet;
    Rows values;
  } cases[] = {
      {"select Nz(qty, code) from item order by id", after("real:7")},
      {"select IIf(id = 1, 0, code) from item order by id", after("integer:0")},
      {"select Switch(id = 1, 2.5, True, code) from item order by id", after("real:2.5")},
      {"select c from (select id, IIf(id = 1, qty, code) as c from item) as d order by id", after("real:7")},
      {"select qty from item where id = 1 union all select code from item where id > 1", after("real:7")},
      {"select Nz(qty, code) from item order by id desc",
       {"text:-0", "text:.5", "text:1e3", "text:+5", "text:00", "text:007", "real:7"}},
  };
  for (const auto& c : cases) EXPECT_EQ(typedValues(m_conn, c.jet), c.values) << c.jet;
  // A whole real after a text is a number, written without a fraction.
  EXPECT_EQ(typedValues(m_conn,
                        "select IIf(ntc_id = 1, 'n/a', pwr), Nz(IIf(ntc_id = 1, 'x', Null), pwr) "
                        "from notice order by ntc_id"),
            (Rows{"text:n/a", "text:x", "real:2.5", "real:2.5", "real:20", "real:20", "null:", "null:"}));
}

}  // namespace
}  // namespace kx::jet
