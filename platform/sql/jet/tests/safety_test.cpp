// What the layer refuses, what it does not know, and what it never lets out.
#include <gtest/gtest.h>

#include <string>

#include "golden_context.h"
#include "jet/translator.h"

namespace kx::jet {
namespace {

using test::goldenContext;

std::string errorOf(const std::string& jet, Dialect dialect = Dialect::Jet) {
  Context ctx = goldenContext(dialect);
  try {
    translate(jet, ctx);
  } catch (const TranslateError& e) {
    return e.what();
  }
  return "<translated>";
}

TEST(JetSafety, RefusedStatements) {
  struct Case {
    const char* jet;
    const char* error;
  };
  const Case cases[] = {
      {"select * from t; drop table t", "statement refused: more than one statement in one text"},
      {"delete from t where a = 1;delete from u", "statement refused: more than one statement in one text"},
      {"select load_extension('/tmp/x.so')", "statement refused: load_extension is not allowed"},
      {"attach 'x.db' as y", "statement refused: attach is not allowed"},
      {"DETACH src1", "statement refused: detach is not allowed"},
      {"pragma writable_schema=1", "statement refused: pragma is not allowed"},
      {"select * from t where a in (select 1 from pragma_table_info)", "<translated>"},
  };
  for (const Case& c : cases) EXPECT_EQ(errorOf(c.jet), c.error) << c.jet;
  // Inside text the words are data.
  EXPECT_EQ(errorOf("update t set comment = 'attach; pragma'"), "<translated>");
}

// A construct the layer does not know fails whole, naming the piece.
TEST(JetSafety, UnknownConstructsFailWithThePiece) {
  struct Case {
    const char* jet;
    const char* error;
  };
  const Case cases[] = {
      {"select DLookup('a', 't') from t", "unsupported Jet construct: DLookup("},
      {"select top 10 percent a from t order by a", "unsupported Jet construct: TOP 10 PERCENT"},
      {"select distinctrow t.a from t inner join u on t.a = u.a",
       "unsupported Jet construct: DISTINCTROW over more than one table"},
      {"select a from t order by a union select b from u",
       "unsupported Jet construct: ORDER BY before the last select of a UNION"},
      {"select top 1 a from t union select b from u", "unsupported Jet construct: TOP in a UNION"},
      {"select a xor 2 from t", "unsupported Jet construct: xor 2 from t"},
      {"transform count(*) select a from t", "unsupported Jet construct: transform count(*) select a from t"},
      {"select * from t where d = #13/45/2020#", "Syntax error in date in query expression '#13/45/2020#'"},
      {"select * from t where d = #2023/02/29#", "Syntax error in date in query expression '#2023/02/29#'"},
      {"select * from t where d = #2/30/2024#", "Syntax error in date in query expression '#2/30/2024#'"},
      {"select Count(Distinct adm) from t", "unsupported Jet construct: COUNT(DISTINCT ...)"},
      {"select sum(distinct pwr) from t", "unsupported Jet construct: SUM(DISTINCT ...)"},
      {"select * from upd_hist where oper_id = 10",
       "Data type mismatch in criteria expression: the text column oper_id compared with the number 10"},
      {"update grp g right join notice n on g.ntc_id = n.ntc_id set g.beam = n.adm",
       "unsupported Jet construct: UPDATE with a RIGHT JOIN"},
      {"update (select * from grp) as g set g.beam = 1", "unsupported Jet construct: UPDATE of a subquery"},
      {"delete grp.* from notice",
       "unsupported Jet construct: delete grp.* of a table the FROM does not name"},
      {"delete n.* from notice n right join grp g on n.ntc_id = g.ntc_id",
       "unsupported Jet construct: DELETE with a RIGHT JOIN"},
      {"delete n.* from notice n inner join (select * from grp) as g on n.ntc_id = g.ntc_id",
       "unsupported Jet construct: DELETE of a subquery"},
      {"delete from notice n inner join grp g on n.ntc_id = g.ntc_id",
       "statement refused: specify the table containing the records you want to delete (delete t.* from t "
       "inner join ...)"},
      {"delete n.*, g.* from notice n inner join grp g on n.ntc_id = g.ntc_id",
       "unsupported Jet construct: DELETE of the rows of two tables of a join"},
      {"delete p.* from notice n inner join grp g on n.ntc_id = g.ntc_id",
       "unsupported Jet construct: delete p.* of a table the FROM does not name"},
      {"select 'open from t", "unsupported Jet construct: unterminated text 'open from t"},
      {"select * from main.t", "unsupported Jet construct: .t"},
      {"create table t (c counter)", "unsupported Jet construct: c counter"},
      {"update gpub g1, notice n set g1.pux_no = 1, n.adm = 'x'",
       "unsupported Jet construct: update with two target tables"},
      {"update gpub g1, gpub g2 set g1.pub_ref = g2.pub_no, g2.pub_ref = 'x' where g1.pub_ref = 'Q'",
       "unsupported Jet construct: update with two target tables"},
      {"select", "unsupported Jet construct: end of statement"},
      {"select grp_id from grp where ntc_id in ()", "unsupported Jet construct: )"},
  };
  for (const Case& c : cases) EXPECT_EQ(errorOf(c.jet), c.error) << c.jet;
}

// Deep nesting from a user's text is refused, not a stack overflow.
TEST(JetSafety, DeepNestingIsRefused) {
  const std::string parens =
      "select * from t where " + std::string(100000, '(') + "a = 1" + std::string(100000, ')');
  EXPECT_EQ(errorOf(parens), "unsupported Jet construct: nesting deeper than 200 levels");
  EXPECT_EQ(errorOf("select " + std::string(100000, '-') + "1 from t"),
            "unsupported Jet construct: nesting deeper than 200 levels");
  std::string nots = "select * from t where ";
  for (int i = 0; i < 50000; ++i) nots += "not ";
  EXPECT_EQ(errorOf(nots + "a = 1"), "unsupported Jet construct: nesting deeper than 200 levels");
  std::string subqueries = "select a from t where a in ";
  for (int i = 0; i < 20000; ++i) subqueries += "(select a from t where a in ";
  EXPECT_EQ(errorOf(subqueries + "(1)"), "unsupported Jet construct: nesting deeper than 200 levels");
  std::string ors = "select * from t where a = 0";
  for (int i = 1; i < 200000; ++i) ors += " or a = " + std::to_string(i);
  EXPECT_EQ(errorOf(ors), "unsupported Jet construct: more than 1000 operands in a row");
  std::string derived = "select * from ";
  for (int i = 0; i < 20000; ++i) derived += "(select * from ";
  EXPECT_EQ(errorOf(derived + "t"), "unsupported Jet construct: nesting deeper than 200 levels");
  EXPECT_EQ(errorOf("select * from t where " + std::string(150, '(') + "a = 1" + std::string(150, ')')),
            "<translated>");
}

TEST(JetSafety, TranslationFailureLeavesTheConnectionUnchanged) {
  Context ctx = goldenContext();
  EXPECT_THROW(translate("insert into t select DLookup(x) from t in 'c:\\src.mdb'", ctx), TranslateError);
  EXPECT_TRUE(ctx.attached.empty());
  EXPECT_THROW(translate("create view v as select DLookup(x) from t", ctx), TranslateError);
  EXPECT_TRUE(ctx.views.empty());
}

TEST(JetSafety, PasswordsNeverLeaveTheLayer) {
  EXPECT_EQ(maskPasswords("ODBC;DSN=x;UID=u;PWD=secret;"), "ODBC;DSN=x;UID=u;PWD=***;");
  EXPECT_EQ(maskPasswords("[ODBC;DSN=x;pwd=secret] and Pwd={a;b}x"), "[ODBC;DSN=x;pwd=***] and Pwd=***x");
  EXPECT_EQ(maskPasswords("NEWPWD=keep"), "NEWPWD=keep");

  const std::string e = errorOf("select a xor b from s in '' [ODBC;DSN=x;PWD=secret]");
  EXPECT_EQ(e.find("secret"), std::string::npos) << e;
  EXPECT_NE(e.find("PWD=***"), std::string::npos) << e;

  Context ctx = goldenContext();
  ctx.resolveDataSource = [](const std::string& c) -> std::string {
    throw TranslateError("data source in " + c + " is not a SQLite database file");
  };
  try {
    translate("insert into t select t.* from t in '' [ODBC;DSN=ora;UID=u;PWD=tiger;]", ctx);
    ADD_FAILURE() << "translated";
  } catch (const TranslateError& err) {
    EXPECT_EQ(std::string(err.what()).find("tiger"), std::string::npos) << err.what();
  }

  const MappedError m = mapSqliteError("HY000", 1, "cannot open ODBC;DSN=x;PWD=tiger");
  EXPECT_EQ(m.message, "cannot open ODBC;DSN=x;PWD=***");
}

TEST(JetSafety, ErrorMapping) {
  struct Case {
    const char* message;
    int native;
    const char* state;
    int mappedNative;
  };
  const Case cases[] = {
      {"no such table: main.ntc_upd", 1, "S0002", 1},
      {"UNIQUE constraint failed: ntc_upd.ntc_id", 19, "23000", -1605},
      {"PRIMARY KEY must be unique", 19, "23000", -1605},
      {"column ntc_id is not unique", 19, "23000", -1605},
      {"NOT NULL constraint failed: ntc_upd.ntc_id", 19, "23000", -1601},
      {"CHECK constraint failed: length(oper_id) <= 20", 19, "23000", -1601},
      {"near \"form\": syntax error", 1, "HY000", 1},
      {"database is locked", 5, "HY000", 5},
  };
  for (const Case& c : cases) {
    const MappedError m = mapSqliteError("HY000", c.native, c.message);
    EXPECT_EQ(m.sqlState, c.state) << c.message;
    EXPECT_EQ(m.nativeError, c.mappedNative) << c.message;
    EXPECT_EQ(m.message, c.message);
  }
}

TEST(JetSafety, AttachUriNeverCreatesAndEscapes) {
  EXPECT_EQ(attachUri({"src1", "/data/a b/x.mdb", false}), "file:/data/a b/x.mdb?mode=ro");
  EXPECT_EQ(attachUri({"src2", "/data/50%?#.mdb", true}), "file:/data/50%25%3F%23.mdb?mode=rw");
}

}  // namespace
}  // namespace kx::jet
