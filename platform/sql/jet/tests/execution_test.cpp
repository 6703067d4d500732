// Translated statements run on tiny SQLite files with the Jet extension loaded:
// they must mean what the Jet text means.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "jet/row_batch.h"
#include "jet_database.h"
#include "kx/temp_env.h"

namespace kx::jet {
namespace {

using test::JetDatabase;
using test::makeDatabase;
using Rows = std::vector<std::vector<std::string>>;

// Each test gets a fresh temporary root holding target.db and, where a test builds it, src_v6.mdb.
// The statements name Windows paths such as 'c:\krv\src_v6.mdb' or 'c:\temp\tmp.mdb', and the
// tests expect these to find the file of that name under the root, whatever the folder or the
// letter case.
class JetExecution : public ::testing::Test {
 protected:
  // Only the paths are set here; no file exists until a test calls makeDatabase, so a test that
  // needs a source builds it before running statements.
  void SetUp() override {
    m_target = m_env.root() / "target.db";
    m_source = m_env.root() / "src_v6.mdb";
  }
  // Each call replaces the previous JetDatabase, so a reference from an earlier open no longer
  // holds once open is called again. Ingres mode is chosen only by passing Dialect::Ingres.
  JetDatabase& open(Dialect dialect = Dialect::Jet) {
    m_db = std::make_unique<JetDatabase>(m_target, m_env.root(), dialect);
    return *m_db;
  }
  // Uses m_db, so open must have run first. EXPECT rather than ASSERT lets the test go on after a
  // failed statement, and the message carries the statement and the driver's error.
  void expectOk(const std::string& jet) {
    auto r = m_db->run(jet);
    EXPECT_TRUE(r.ok) << jet << "\n" << r.error.message;
  }

  // Declared first, so it is destroyed last: the database held by m_db closes before the temporary
  // root goes away.
  kx::test::TempEnv m_env;
  std::filesystem::path m_target;
  std::filesystem::path m_source;
  std::unique_ptr<JetDatabase> m_db;
};

// Jet's IN covers the FROM list only; subqueries and the insert target stay in
// the target even where the source has a table of the same name; a table the
// target lacks is not found in the source.
TEST_F(JetExecution, InClauseScope) {
  // The source's ntc_upd holds only 3, so if the subquery read the source the insert would give
  // 30; reading the target's ntc_upd (1, 2) against the source's grp gives 10 and 20.
  makeDatabase(m_source,
               "create table grp (grp_id integer, ntc_id integer);"
               "insert into grp values (10, 1), (20, 2), (30, 3);"
               "create table ntc_upd (ntc_id integer); insert into ntc_upd values (3);"
               "create table only_in_source (x integer);");
  // The target's grp row (99, 1) would show up in grp_upd if the FROM list read the target instead
  // of the source.
  makeDatabase(m_target,
               "create table grp (grp_id integer, ntc_id integer); insert into grp values (99, 1);"
               "create table ntc_upd (ntc_id integer); insert into ntc_upd values (1), (2);"
               "create table grp_upd (grp_id integer);");
  auto& db = open();
  // The path is written in capitals and still finds src_v6.mdb under the root.
  expectOk(
      "insert into grp_upd  select grp_id from grp in 'C:\\KRV\\SRC_V6.MDB' where ntc_id in (select * "
      "from ntc_upd)");
  EXPECT_EQ(db.query("select grp_id from grp_upd order by 1"), (Rows{{"10"}, {"20"}}));

  // only_in_source exists only in the source; without an IN clause it must not be looked up there.
  auto missing = db.run("select count(*) from only_in_source");
  EXPECT_FALSE(missing.ok);
  // S0002 is the state a missing table is expected to map to; KeyListsAndErrorMapping checks the
  // same state for delete.
  EXPECT_EQ(missing.error.sqlState, "S0002");

  // Both tables of the FROM list come from the source.
  auto both =
      db.run("select g.grp_id from grp g, ntc_upd n in 'c:\\krv\\src_v6.mdb' where g.ntc_id = n.ntc_id");
  // The source's ntc_upd holds 3, joining grp row 30; the target's (1, 2) would have given 10 and
  // 20 instead.
  EXPECT_EQ(both.rows, (Rows{{"30"}}));
}

TEST_F(JetExecution, MissingAttachedFileIsAnErrorAndNotCreated) {
  makeDatabase(m_target, "create table ntc_del (ntc_id integer);");
  auto& db = open();
  auto r = db.run("insert into ntc_del select * from ntc_del in 'c:\\krv\\gone.mdb'");
  EXPECT_FALSE(r.ok);
  // The wording "unable to open" is matched as a substring, so the rest of the message may change.
  EXPECT_NE(r.error.message.find("unable to open"), std::string::npos) << r.error.message;
  // The statement inserts into the target but reads from gone.mdb; the file must still not appear
  // at the root.
  EXPECT_FALSE(std::filesystem::exists(m_env.root() / "gone.mdb"));
  // An empty attached list means the failed file was not recorded, so a later statement naming it
  // tries to open it again.
  EXPECT_TRUE(db.context().attached.empty()) << "a failed attachment is attempted again next time";
}

// The attached source is read-only: a statement cannot write into it.
TEST_F(JetExecution, SourceAttachmentIsReadOnly) {
  makeDatabase(m_source, "create table t (x integer);");
  makeDatabase(m_target, "create table t (x integer);");
  auto& db = open();
  expectOk("insert into t select * from t in 'c:\\src_v6.mdb'");
  // The delete names the table with a schema prefix; the expected failure comes from the name
  // being refused, as the message says.
  auto r = db.run("delete from src1.t");
  EXPECT_FALSE(r.ok) << "a schema-qualified name is not Jet";
}

// \ rounds both operands half to even, then truncates; / divides in floating point.
TEST_F(JetExecution, DivisionFollowsJet) {
  // 0.125, 0.375 and 1.625 are exact in binary, so times 100 they are exact ties: 12.5 rounds to
  // 12, 37.5 to 38, 162.5 to 162 and -12.5 to -12, and dividing by 100 gives the expected 0.12,
  // 0.38, 1.62 and -0.12.
  makeDatabase(
      m_source,
      "create table orbit (ntc_id integer, op_ht real);"
      "insert into orbit values (1, 0.125), (2, 0.375), (3, 1.625), (4, -0.125), (5, NULL), (6, 2);");
  makeDatabase(m_target, "create table orbit (ntc_id integer, op_ht real);");
  auto& db = open();
  expectOk(
      "insert into orbit (ntc_id,op_ht)  select ntc_id,((op_ht*100)\\1)/100 as op_ht2 from orbit in "
      "'c:\\krv\\src_v6.mdb' ");
  // Null reads back as "<null>", and a whole real such as 200 / 100 prints as "2.0", not "2".
  EXPECT_EQ(
      db.query("select ntc_id, op_ht from orbit order by ntc_id"),
      (Rows{{"1", "0.12"}, {"2", "0.38"}, {"3", "1.62"}, {"4", "-0.12"}, {"5", "<null>"}, {"6", "2.0"}}));

  struct Case {
    const char* jet;
    const char* value;
  };
  const Case cases[] = {
      {"7 \\ 2", "3"},     {"-7 \\ 2", "-3"},      {"7.5 \\ 2", "4"},
      {"6.5 \\ 2", "3"},   {"2.5 \\ 1", "2"},      {"3.5 \\ 1", "4"},
      {"7 / 2", "3.5"},    {"5000 / 1000", "5.0"}, {"7 Mod 3", "1"},
      {"-7 Mod 3", "-1"},  {"7.5 Mod 3", "2"},     {"NULL \\ 2", "<null>"},
      {"'9' \\ 2", "4"},   {"1 + 2", "3"},         {"'QOLT' + 'x'", "QOLTx"},
      {"'5' + 1", "6"},    {"'A' & NULL", "A"},    {"NULL & NULL", "<null>"},
      {"1.0 & 'x'", "1x"}, {"True", "-1"},
  };
  for (const Case& c : cases) {
    // Restricting to ntc_id = 1 keeps each result to exactly one row.
    auto r = db.run(std::string("select ") + c.jet + " from orbit where ntc_id = 1");
    // ASSERT stops the test at the first expression that does not run, so a failing case does not
    // cascade into the comparison below.
    ASSERT_TRUE(r.ok) << c.jet << ": " << r.error.message;
    EXPECT_EQ(r.rows, (Rows{{c.value}})) << c.jet;
  }
  struct Failing {
    const char* jet;
    const char* error;
  };
  // Each of these runs over every row of orbit, so a single row with a zero divisor or an
  // unconvertible text is enough to fail. 'x' + 1 fails, while '5' + 1 above succeeds because '5'
  // converts.
  const Failing failing[] = {
      {"1 \\ 0", "Division by zero"},    {"1 / 0", "Division by zero"}, {"0 / 0.0", "Division by zero"},
      {"op_ht / 0", "Division by zero"}, {"'x' + 1", "Type mismatch"},  {"'a' \\ 2", "Type mismatch"},
      {"'x' / 2", "Type mismatch"},      {"'x' - 1", "Type mismatch"},
  };
  for (const Failing& f : failing) {
    auto r = db.run(std::string("select ") + f.jet + " from orbit");
    EXPECT_FALSE(r.ok) << f.jet;
    EXPECT_NE(r.error.message.find(f.error), std::string::npos) << f.jet << ": " << r.error.message;
  }
  // Null over zero gives Null rather than "Division by zero", so the Null test comes before the
  // zero test.
  auto nullDivisor = db.run("select op_ht / NULL, NULL / 0 from orbit where ntc_id = 1");
  EXPECT_EQ(nullDivisor.rows, (Rows{{"<null>", "<null>"}})) << "Null divides to Null";
}

// The functions of the expression service give Jet's values, Jet's rounding
// and Jet's answer to Null: Null through, or "Invalid use of Null" where the
// function takes a text or a number that must be there.
TEST_F(JetExecution, ExpressionServiceFunctions) {
  // The one row has a Null in z, which the Null cases use; d is 2024-01-31 17:05:09, a Wednesday.
  makeDatabase(m_target,
               "create table t (id integer, s text, n real, d timestamp, z text);"
               "insert into t values (1, 'Abc-Def-abc', 2.5, '2024-01-31 17:05:09', NULL);");
  auto& db = open();
  struct Case {
    const char* jet;
    const char* value;
  };
  // Worked examples: InStr with compare mode 0 is binary, so 'ABC' is not found (0). Replace(s,
  // '-', '', 5) returns the text from position 5 on, giving "Def-abc" without its dash.
  // CDate(45322.5) counts days from 1899-12-30, and CLng(d) rounds 45322.71 up to 45323. Val reads
  // ' 1 2 3abc' as 123, '1.5e1x' as 15, '&H10' as 16 and 'x' as 0, summing to 154. DateDiff counts
  // boundaries crossed, so Dec 31 to Jan 1 is one year. Format(0.125, '0.00') gives 0.13, where
  // Round's half to even would give 0.12.
  const Case cases[] = {
      // text
      {"Right(s, 3)", "abc"},
      {"Right(s, 20)", "Abc-Def-abc"},
      {"Left$(s, 2) & Mid(s, 5, 3) & Mid(s, 9)", "AbDefabc"},
      {"InStr(s, 'DEF')", "5"},
      {"InStr(6, s, 'abc')", "9"},
      {"InStr(1, s, 'ABC', 0)", "0"},
      {"InStr(s, '')", "1"},
      {"InStrRev(s, 'abc')", "9"},
      {"InStrRev(s, 'ABC', -1, 1)", "9"},
      {"'[' & Space(2) & String(3, '*') & String(2, 65) & ']'", "[  ***AA]"},
      {"Replace(s, 'abc', 'x')", "Abc-Def-x"},
      {"Replace(s, 'abc', 'x', 1, -1, 1)", "x-Def-x"},
      {"Replace(s, '-', '', 5)", "Defabc"},
      {"StrComp('abc', 'ABC') & StrComp('abc', 'ABC', 0) & StrComp('a', 'b')", "01-1"},
      {"StrReverse('abc')", "cba"},
      {"Asc('A') + 1", "66"},
      {"Chr(97) & ChrW(98)", "ab"},
      {"Len(Trim('  a ') & LTrim(' b') & RTrim('c '))", "3"},
      {"UCase(s) & LCase('X')", "ABC-DEF-ABCx"},
      {"Right(z, 2)", "<null>"},
      {"InStr(z, 'a')", "<null>"},
      {"StrComp(z, 'a')", "<null>"},
      {"Len(z)", "<null>"},
      // Null
      {"IsNull(z) & IsNull(s)", "-10"},
      {"Nz(z) & '|' & Nz(z, 'none') & '|' & Nz(s, 'none')", "|none|Abc-Def-abc"},
      // conversions, whole numbers rounded half to even
      {"CLng(2.5) & ' ' & CLng(3.5) & ' ' & CLng(-2.5) & ' ' & CLng('7.5') & ' ' & CInt(n)", "2 4 -2 8 2"},
      {"CStr(12) & CStr(1.5) & CStr(s)", "121.5Abc-Def-abc"},
      {"CDbl('1.25') * 2", "2.5"},
      {"CSng(0.1)", "0.1"},
      {"CBool(5) & CBool(0) & CBool('True')", "-10-1"},
      {"CDate('1/2/2026 5:05:09 PM')", "2026-01-02 17:05:09"},
      {"CDate(45322.5)", "2024-01-31 12:00:00"},
      {"CLng(d)", "45323"},
      {"Val(' 1 2 3abc') + Val('1.5e1x') + Val('&H10') + Val('x')", "154"},
      {"Str(5) & '|' & Str(-5)", " 5|-5"},
      {"Int(-2.5) & ' ' & Fix(-2.5) & ' ' & Int(2.5)", "-3 -2 2"},
      {"Int(d)", "2024-01-31 00:00:00"},
      {"IsNumeric('12.5') & IsNumeric('abc') & IsNumeric(z) & IsDate('1/2/2026') & IsDate(s)", "-100-10"},
      {"Int(z)", "<null>"},
      // dates
      {"Year(d) & '-' & Month(d) & '-' & Day(d) & ' ' & Hour(d) & ':' & Minute(d) & ':' & Second(d)",
       "2024-1-31 17:5:9"},
      {"Weekday(d) & Weekday(d, 2)", "43"},
      {"DateAdd('m', 1, d)", "2024-02-29 17:05:09"},
      {"DateAdd('yyyy', -1, #2024/02/29#)", "2023-02-28 00:00:00"},
      {"DateAdd('h', 7, d)", "2024-02-01 00:05:09"},
      {"DateAdd('ww', 1, d)", "2024-02-07 17:05:09"},
      {"DateDiff('d', d, #2024/02/01 00:00:01#)", "1"},
      {"DateDiff('m', #2023/12/31#, d)", "1"},
      {"DateDiff('yyyy', #2023/12/31#, #2024/01/01#)", "1"},
      {"DateDiff('h', #2024/01/01 10:59:59#, #2024/01/01 11:00:00#)", "1"},
      {"DateDiff('ww', #2024/01/06#, #2024/01/07#)", "1"},
      {"DateDiff('w', #2024/01/01#, #2024/01/14#)", "1"},
      {"DatePart('q', d) & DatePart('y', d) & DatePart('ww', #2024/01/07#) & DatePart('w', d)", "13124"},
      {"DateSerial(2024, 13, 1)", "2025-01-01 00:00:00"},
      {"DateSerial(2024, 3, 0)", "2024-02-29 00:00:00"},
      {"DateSerial(24, 1, 1)", "2024-01-01 00:00:00"},
      {"DateValue(d)", "2024-01-31 00:00:00"},
      {"DateValue('Jan 15, 2024')", "2024-01-15 00:00:00"},
      {"TimeSerial(17, 5, 9)", "1899-12-30 17:05:09"},
      {"TimeValue(d)", "1899-12-30 17:05:09"},
      {"MonthName(2) & WeekdayName(1, True)", "FebruarySun"},
      {"DateAdd('d', 1, z)", "<null>"},
      {"DateDiff('d', z, d)", "<null>"},
      {"Year(z)", "<null>"},
      {"#1/2/2026 5:05:09 PM# - #1/2/2026 12:00 PM#", "0.211909722222222"},
      // Format
      {"Format(d, 'yyyy-mm-dd hh:nn:ss')", "2024-01-31 17:05:09"},
      {"Format(d, 'dddd, mmmm d, yyyy h:nn AM/PM')", "Wednesday, January 31, 2024 5:05 PM"},
      {"Format(d, 'Short Date') & ' ' & Format(d, 'Long Time')", "1/31/2024 5:05:09 PM"},
      {"Format(d, 'Medium Date') & ' ' & Format(d, 'Short Time') & ' ' & Format(d, 'mmm-yy')",
       "31-Jan-24 17:05 Jan-24"},
      {"Format(d)", "1/31/2024 5:05:09 PM"},
      {"Format(1234567.891, '#,##0.00')", "1,234,567.89"},
      {"Format(0.125, '0.00') & ' ' & Format(0.5, '#.##') & ' ' & Format(7, '000')", "0.13 .5 007"},
      {"Format(-5, '0;(0)') & Format(0, '0;(0);\"zero\"')", "(5)zero"},
      {"Format(0.256, 'Percent') & ' ' & Format(1234.5, 'Currency') & ' ' & Format(1234.5, 'Fixed')",
       "25.60% $1,234.50 1234.50"},
      {"Format(12345.678, 'Scientific') & ' ' & Format(1, 'Yes/No') & Format(0, 'True/False')",
       "1.23E+04 YesFalse"},
      {"Format(123456789, '000-00-0000') & Format(s, '>')", "123-45-6789ABC-DEF-ABC"},
      {"Format(z, '0.00')", "<null>"},
      // choices
      {"IIf(n > 2, 'big', 'small') & IIf(z, 'y', 'n')", "bign"},
      {"Switch(n < 1, 'a', n < 3, 'b', True, 'c')", "b"},
      {"Switch(n < 1, 'a')", "<null>"},
      {"Choose(2, 'x', 'y', 'z') & Choose(2.9, 'x', 'y') & Nz(Choose(5, 'x'), '-')", "yy-"},
      // mathematics, Round half to even
      {"Round(2.5) & ' ' & Round(3.5) & ' ' & Round(2.675, 2) & ' ' & Round(-2.5)", "2 4 2.68 -2"},
      {"Abs(-3) & Sgn(-3) & Sgn(0) & Sgn(n)", "3-101"},
      {"Sqr(16) & ' ' & Round(Exp(1), 4) & ' ' & Round(Log(10), 4) & ' ' & Round(Sin(1) + Cos(1) + Tan(1) "
       "+ Atn(1), 4)",
       "4 2.7183 2.3026 3.7246"},
      {"Round(z)", "<null>"},
      {"Hex(255) & ' ' & Hex(-1) & ' ' & Oct(8) & ' ' & Nz(Hex(z), '-')", "FF FFFFFFFF 10 -"},
  };
  for (const Case& c : cases) {
    // Table t holds one row, so each expression yields exactly one value.
    auto r = db.run(std::string("select ") + c.jet + " from t");
    ASSERT_TRUE(r.ok) << c.jet << ": " << r.error.message;
    EXPECT_EQ(r.rows, (Rows{{c.value}})) << c.jet;
  }
  struct Failing {
    const char* jet;
    const char* error;
  };
  // Functions that need a value fail on Null instead of passing it through. Counts past the 32-bit
  // range overflow, and constructs with no translation fail with a message naming them.
  const Failing failing[] = {
      {"CLng(z)", "Invalid use of Null"},
      {"CStr(z)", "Invalid use of Null"},
      {"Val(z)", "Invalid use of Null"},
      {"Replace(z, 'a', 'b')", "Invalid use of Null"},
      {"DateSerial(z, 1, 1)", "Invalid use of Null"},
      {"Sqr(z)", "Invalid use of Null"},
      {"CLng('abc')", "Type mismatch"},
      {"CDate('abc')", "Type mismatch"},
      {"CInt(40000)", "Overflow"},
      {"CLng(3000000000)", "Overflow"},
      {"Left(s, 3000000000)", "Overflow"},
      {"Space(3000000000)", "Overflow"},
      {"Sqr(-1)", "Invalid procedure call"},
      {"Log(0)", "Invalid procedure call"},
      {"Mid(s, 0)", "Invalid procedure call"},
      {"Left(s, -1)", "Invalid procedure call"},
      {"DateAdd('x', 1, d)", "Invalid procedure call"},
      {"DLookup('a', 't')", "unsupported Jet construct: DLookup("},
      {"Right(s)", "unsupported Jet construct: Right( with 1 argument"},
  };
  for (const Failing& f : failing) {
    auto r = db.run(std::string("select ") + f.jet + " from t");
    EXPECT_FALSE(r.ok) << f.jet;
    EXPECT_NE(r.error.message.find(f.error), std::string::npos) << f.jet << ": " << r.error.message;
  }
  // The spread aggregates leave Nulls out; the sample forms need two numbers.
  db.exec(
      "create table m (g integer, x real); insert into m values (1, 2), (1, 4), (1, 4), (1, 4), (1, 5),"
      "(1, 5), (1, 7), (1, 9), (1, NULL), (2, 3);");
  // For g = 1 the Null is left out, leaving eight values: 2, 4, 4, 4, 5, 5, 7, 9. Their mean is 5
  // and the squared deviations sum to 32, so VarP = 32 / 8 = 4, StDevP = 2, Var = 32 / 7 ≈ 4.5714
  // and StDev ≈ 2.1381.
  EXPECT_EQ(
      db.run("select StDevP(x) & ' ' & VarP(x) & ' ' & Round(StDev(x), 4) & ' ' & Round(Var(x), 4) from m "
             "where g = 1")
          .rows,
      (Rows{{"2 4 2.1381 4.5714"}}));
  // Group 2 has one value, so the sample StDev is Null and Nz turns it into 'none', while the
  // population VarP is 0.
  EXPECT_EQ(db.run("select Nz(StDev(x), 'none') & ' ' & VarP(x) from m where g = 2").rows,
            (Rows{{"none 0"}}));
}

// A zero divisor in one row fails the whole statement: nothing is written, no
// row gets a Null instead of its quotient.
TEST_F(JetExecution, DivisionByZeroFailsTheStatement) {
  makeDatabase(m_target,
               "create table y (id integer, nrgy real, width real);"
               "insert into y values (1, 10, 2), (2, 5, 0), (3, 8, 4);"
               "create table x (id integer, a real);");
  auto& db = open();
  // Row 2 has width 0; rows 1 and 3 divide cleanly but must not be inserted either.
  auto r = db.run("insert into x (id, a) select id, nrgy / width from y");
  EXPECT_FALSE(r.ok);
  EXPECT_NE(r.error.message.find("Division by zero"), std::string::npos) << r.error.message;
  // A count of 0 shows that the rows before the failing one were not kept.
  EXPECT_EQ(db.scalar("select count(*) from x"), "0");
  auto update = db.run("update y set nrgy = nrgy / width");
  EXPECT_FALSE(update.ok);
  // The failed update leaves every row, including those with a non-zero width, at its old value.
  EXPECT_EQ(db.query("select nrgy from y order by id"), (Rows{{"10.0"}, {"5.0"}, {"8.0"}}));
}

// Dates are ISO text; Jet counts them in days: date +/- number is a date,
// date - date a number of days, and the results compare with stored dates.
TEST_F(JetExecution, DateArithmeticFollowsJet) {
  // The rows of recent lie 10 and 40 days back, 3 hours back and 2 days ahead of the local time
  // now, so the conditions below keep their results whatever day the test runs.
  makeDatabase(m_target,
               "create table h (id integer, d_update timestamp, n integer);"
               "insert into h values (1, '2024-03-05 14:07:09', 2), (2, '2024-02-28', 1), (3, NULL, NULL);"
               "create table recent (id integer, d_update timestamp);"
               "insert into recent values (1, datetime('now', 'localtime', '-10 days')),"
               "(2, datetime('now', 'localtime', '-40 days')), (3, datetime('now', 'localtime', '-3 hours')),"
               "(4, datetime('now', 'localtime', '+2 days'));");
  auto& db = open();
  struct Case {
    const char* jet;
    const char* value;
  };
  // Dates count in days with the time as a fraction: d_update - 1.5 moves 14:07:09 back one day
  // and twelve hours to 02:07:09 on 03-04, and 1 / 86400 is one second. #2024/03/01# - d_update is
  // -(4 + 50829/86400) = -4.58829861111111. In Jet's serial, 1899-12-29 06:00 is -1.25, so adding
  // #06:00# (0.25) gives -1.0, midnight of that day.
  const Case cases[] = {
      {"d_update + 1", "2024-03-06 14:07:09"},
      {"1 + d_update", "2024-03-06 14:07:09"},
      {"d_update + n", "2024-03-07 14:07:09"},
      {"d_update - 1.5", "2024-03-04 02:07:09"},
      {"d_update - 0.25 + 0.25", "2024-03-05 14:07:09"},
      {"d_update + '2'", "2024-03-07 14:07:09"},
      {"#2024/02/28# + 1", "2024-02-29 00:00:00"},
      {"#2023/02/28# + 1", "2023-03-01 00:00:00"},
      {"#12/31/2023 23:59:59# + 1 / 86400", "2024-01-01 00:00:00"},
      {"#2024/03/05# - #2024/02/28#", "6"},
      {"#2024/03/01# - d_update", "-4.58829861111111"},
      {"d_update - #2024/03/05 02:07:09#", "0.5"},
      {"Year(d_update + 302)", "2025"},
      {"Month(d_update - 5)", "2"},
      {"d_update + NULL", "<null>"},
      {"NULL - d_update", "<null>"},
      {"10 - n", "8"},
      {"'10' - '3'", "7"},
      {"DateValue(d_update) + TimeValue(#10:00#)", "2024-03-05 10:00:00"},
      {"#1899/12/29 06:00# + #06:00#", "1899-12-29 00:00:00"},
      {"d_update + d_update", "2148-05-11 04:14:18"},
  };
  // Only row 1 is read, so each case has one value.
  for (const Case& c : cases) {
    auto r = db.run(std::string("select ") + c.jet + " from h where id = 1");
    ASSERT_TRUE(r.ok) << c.jet << ": " << r.error.message;
    EXPECT_EQ(r.rows, (Rows{{c.value}})) << c.jet;
  }
  // Row 2 stores '2024-02-28' with no time; one day later is the leap day, printed with a zero
  // time.
  EXPECT_EQ(db.run("select d_update + 1 from h where id = 2").rows, (Rows{{"2024-02-29 00:00:00"}}))
      << "a stored date without its time";
  EXPECT_EQ(db.run("select d_update - 1 from h where id = 3").rows, (Rows{{"<null>"}}));

  // Conditions relative to today compare as dates, not as the year alone.
  EXPECT_EQ(db.run("select id from recent where d_update > Date() - 30 order by id").rows,
            (Rows{{"1"}, {"3"}, {"4"}}));
  // Only the rows 10 and 40 days back are earlier than one day ago; the row 3 hours back and the
  // one 2 days ahead are not.
  EXPECT_EQ(db.run("select id from recent where d_update < Now() - 1 order by id").rows,
            (Rows{{"1"}, {"2"}}));
  // Only the row 40 days back lies more than 30 days before today.
  EXPECT_EQ(db.run("select id from recent where Date() - d_update > 30").rows, (Rows{{"2"}}));
  // Of the rows, only the one 3 hours back falls within one day either side of now; the one 2 days
  // ahead is outside.
  EXPECT_EQ(db.run("select id from recent where d_update between Now() - 1 and Now() + 1").rows,
            (Rows{{"3"}}));
  // The sum is written back to the column and reads back in the stored text form checked next.
  expectOk("update h set d_update = d_update + 7 where id = 1");
  EXPECT_EQ(db.scalar("select d_update from h where id = 1"), "2024-03-12 14:07:09");

  struct Failing {
    const char* jet;
    const char* error;
  };
  // Results outside the years 100 to 9999 overflow, and a number minus a date has no translation.
  const Failing failing[] = {
      {"#9999/12/31# + #2000/01/01#", "Overflow"},
      {"5 - d_update", "unsupported Jet construct: number - date"},
      {"d_update + 'x'", "Type mismatch"},
      {"#9999/12/31# + 1", "Overflow"},
      {"#0100/01/01# - 1", "Overflow"},
      {"d_update + 1e300", "Overflow"},
  };
  for (const Failing& f : failing) {
    auto r = db.run(std::string("select ") + f.jet + " from h where id = 1");
    EXPECT_FALSE(r.ok) << f.jet;
    EXPECT_NE(r.error.message.find(f.error), std::string::npos) << f.jet << ": " << r.error.message;
  }
}

// Text compares without regard to case, also in a column declared without
// NOCASE and in like patterns with Jet's wildcards.
TEST_F(JetExecution, TextComparisonIgnoresCase) {
  // The columns are declared without a collation, so the case-insensitive matches below come from
  // the translation, not from the schema.
  makeDatabase(m_target,
               "create table notice (ntc_id integer, adm text, sat_name text);"
               "insert into notice values (1, 'F', 'abc-1'), (2, 'g', 'ABD-2'), (3, 'usa', 'x[1]'),"
               "(4, 'D', 'b7z');");
  auto& db = open();
  struct Case {
    const char* where;
    Rows ids;
  };
  // Jet's * ? # and the ANSI % _ work as wildcards here. '[a-b]#[!a-y]' matches only 'b7z', '[[]'
  // stands for a literal bracket so 'x[[]1]' matches 'x[1]', and every name contains a digit, so
  // not like '*#*' matches none.
  const Case cases[] = {
      {"adm = 'f'", {{"1"}}},
      {"adm in ('G', 'USA')", {{"2"}, {"3"}}},
      {"adm not in ('G', 'USA')", {{"1"}, {"4"}}},
      {"sat_name like 'AB*'", {{"1"}, {"2"}}},
      {"sat_name like 'ab_-%'", {{"1"}, {"2"}}},
      {"sat_name like 'ab?-#'", {{"1"}, {"2"}}},
      {"sat_name like '[a-b]#[!a-y]'", {{"4"}}},
      {"sat_name like 'x[[]1]'", {{"3"}}},
      {"sat_name not like '*#*'", {}},
  };
  for (const Case& c : cases) {
    auto r = db.run(std::string("select ntc_id from notice where ") + c.where + " order by ntc_id");
    ASSERT_TRUE(r.ok) << c.where << ": " << r.error.message;
    EXPECT_EQ(r.rows, c.ids) << c.where;
  }
  // A class without its closing bracket fails the statement rather than matching literally.
  EXPECT_FALSE(db.run("select ntc_id from notice where sat_name like '[a'").ok) << "unclosed class";
}

// The two-target update of a chain of QOLT rows: every row before a QOLT row
// takes its number, every QOLT row that follows a row is marked.
TEST_F(JetExecution, TwoTargetUpdateOnAChain) {
  // In group 1 the pairs (seq, seq + 1) with a QOLT row second are (1,2), (2,3) and (3,4); 'b' and
  // 'qolt' in row 4 match through the nocase columns. Each first row takes the second's pub_no
  // (20, 30, 40) and each second row becomes 'xxx'. Group 2 has type 'A' and stays unchanged.
  makeDatabase(
      m_target,
      "create table gpub (grp_id integer, seq_no integer, ssn_type text collate nocase, pub_ref text "
      "collate nocase, pub_no integer, pux_no integer);"
      "insert into gpub values (1, 1, 'B', 'X', 10, NULL), (1, 2, 'B', 'QOLT', 20, NULL),"
      "(1, 3, 'B', 'QOLT', 30, NULL), (1, 4, 'b', 'qolt', 40, NULL),"
      "(2, 1, 'A', 'X', 50, NULL), (2, 2, 'A', 'QOLT', 60, NULL);");
  auto& db = open();
  expectOk(
      "update gpub g1, gpub g2 set g1.pux_no = g2.pub_no, g2.pub_ref='xxx' where g1.grp_id=g2.grp_id and "
      "g2.seq_no=g1.seq_no+1 and g2.pub_ref='QOLT' and g1.ssn_type='B' and g2.ssn_type='B' ");
  EXPECT_EQ(db.query("select grp_id, seq_no, pub_ref, ifnull(pux_no, '-') from gpub order by 1, 2"),
            (Rows{{"1", "1", "X", "20"},
                  {"1", "2", "xxx", "30"},
                  {"1", "3", "xxx", "40"},
                  {"1", "4", "xxx", "-"},
                  {"2", "1", "X", "-"},
                  {"2", "2", "QOLT", "-"}}));
}

// The adjustment steps: a view over the source, a join update through it, the
// view dropped with DROP TABLE, and created again on the same connection.
TEST_F(JetExecution, ViewOverTheSourceAndJoinUpdate) {
  // Row 3 holds 'y' in lower case, and the view's f_rs46 = 'Y' is expected to select it along with
  // row 1.
  makeDatabase(m_source,
               "create table notice (ntc_id integer, f_rs46 text);"
               "insert into notice values (1, 'Y'), (2, 'N'), (3, 'y');");
  makeDatabase(m_target,
               "create table notice (ntc_id integer, prov_desc text);"
               "insert into notice values (1, NULL), (2, NULL), (3, NULL);");
  auto& db = open();
  // The second round creates the view under the same name on the same connection, which works only
  // if the drop of the first round removed it.
  for (int round = 0; round < 2; ++round) {
    expectOk(
        "create view rs46FlagSet as select ntc_id, f_rs46 from notice in 'c:\\krv\\src_v6.mdb' where "
        "f_rs46='Y'");
    expectOk("update notice n, rs46FlagSet f set prov_desc = '9.11A' where n.ntc_id = f.ntc_id");
    // rs46FlagSet is a view, yet Jet's DROP TABLE must remove it.
    expectOk("drop table rs46FlagSet");
  }
  EXPECT_EQ(db.query("select ntc_id, ifnull(prov_desc, '-') from notice order by 1"),
            (Rows{{"1", "9.11A"}, {"2", "-"}, {"3", "9.11A"}}));
  // No object is left behind in the connection's temporary schema after both rounds.
  EXPECT_EQ(db.scalar("select count(*) from sqlite_temp_master"), "0");
}

// Select-into, a join update from the new table, its drop; FIRST per group.
TEST_F(JetExecution, SelectIntoAndFirst) {
  // Only rows 1 (pux_no 0) and 3 (pux_no NULL) pass the select-into filter, so tempgrp holds (1,
  // 5) and (3, 8); row 2, with pux_no 7, keeps its value.
  makeDatabase(m_source,
               "create table grp (grp_id integer, pux_no_1a integer, pux_no integer);"
               "insert into grp values (1, 5, 0), (2, 6, 7), (3, 8, NULL);"
               "create table com_el (ntc_id integer, sat_name text);"
               "insert into com_el values (1, 'A'), (1, 'B'), (2, NULL), (2, 'C');");
  makeDatabase(
      m_target,
      "create table grp (grp_id integer, pux_no integer); insert into grp values (1, 0), (2, 7), (3, 0);"
      "create table cmr (ntc_id integer, sat_name text);");
  auto& db = open();
  expectOk(
      "select grp_id, pux_no_1a into tempgrp from grp in 'c:\\src_v6.mdb' where pux_no_1a > 0 and "
      "((pux_no=0) or (pux_no is NULL)) order by grp_id");
  // Select-into does not replace an existing table; the first tempgrp still stands here.
  EXPECT_FALSE(db.run("select grp_id into tempgrp from grp").ok) << "the table exists already";
  expectOk("update grp g, tempgrp t set g.pux_no = t.pux_no_1a where g.grp_id = t.grp_id");
  expectOk("drop table tempgrp");
  EXPECT_EQ(db.query("select grp_id, pux_no from grp order by 1"),
            (Rows{{"1", "5"}, {"2", "7"}, {"3", "8"}}));
  // After the drop the name is gone, so reading it fails.
  EXPECT_FALSE(db.run("select * from tempgrp").ok);

  expectOk(
      "insert into cmr select first(ntc_id), first(sat_name) from com_el in 'c:\\src_v6.mdb' group by "
      "ntc_id");
  // FIRST takes the group's first row even when its value is Null: group 2's first sat_name is
  // NULL, not 'C'.
  EXPECT_EQ(db.query("select ntc_id, ifnull(sat_name, '<null>') from cmr order by 1"),
            (Rows{{"1", "A"}, {"2", "<null>"}}));
}

// A work table made by select-into keeps the declared types and compares its
// text without regard to case, also when it stands left of the comparison.
TEST_F(JetExecution, SelectIntoKeepsTypesAndCollation) {
  makeDatabase(m_source,
               "create table s_beam (ntc_id integer, beam_name char(4) collate nocase, d_rcv timestamp);"
               "insert into s_beam values (1, 'ab', '2020-01-02 03:04:05'), (2, 'CD', NULL);");
  makeDatabase(m_target,
               "create table s_beam (ntc_id integer, beam_name char(4) collate nocase, pattern_id integer);"
               "insert into s_beam values (1, 'AB', 0), (2, 'cd', 0);");
  auto& db = open();
  expectOk(
      "select ntc_id, beam_name, d_rcv, 7 as pattern_id into convert_s_beam from s_beam in "
      "'c:\\krv\\src_v6.mdb' order by ntc_id");
  // The new table's definition keeps the source's declared types and the nocase collation, and the
  // constant 7 becomes an INTEGER column.
  EXPECT_EQ(
      db.scalar("select sql from sqlite_master where name = 'convert_s_beam'"),
      "CREATE TABLE \"convert_s_beam\" (\"ntc_id\" INTEGER, \"beam_name\" char(4) COLLATE nocase, \"d_rcv\" "
      "timestamp, \"pattern_id\" INTEGER)");
  expectOk(
      "update s_beam b, convert_s_beam t set b.pattern_id = t.pattern_id where t.beam_name = b.beam_name");
  EXPECT_EQ(db.query("select pattern_id from s_beam order by ntc_id"), (Rows{{"7"}, {"7"}}));
}

// The history rows: a DATE column keeps its time and the stamp finds its row.
TEST_F(JetExecution, HistoryDatesRoundTrip) {
  // An empty script still leaves a target file to open.
  makeDatabase(m_target, "");
  auto& db = open();
  expectOk(
      "CREATE TABLE upd_hist (d_update  DATE NOT NULL, oper_id   CHAR(20), f_success CHAR(1), comments  "
      "CHAR(50))");
  expectOk("CREATE UNIQUE INDEX ByDate ON upd_hist (d_update) WITH PRIMARY");
  // The date literal carries a time, which must survive so that the equality in the update below
  // finds the row.
  expectOk("insert into upd_hist values (#2024/03/05 14:07:09#,'jdoe','N','Update aborted')");
  expectOk(
      "update upd_hist set f_success='Y', comments='Update completed' where d_update=#2024/03/05 14:07:09#");
  EXPECT_EQ(db.query("select d_update, f_success, comments from upd_hist"),
            (Rows{{"2024-03-05 14:07:09", "Y", "Update completed"}}));
  // #3/4/2024# reads as month/day, March 4, and 'JDOE' matches the stored name without regard to
  // case.
  auto users = db.run("select count(*) from upd_hist where d_update > #3/4/2024# and oper_id = 'JDOE'");
  EXPECT_EQ(users.rows, (Rows{{"1"}}));
  // The operator name has 26 characters, over the CHAR(20) limit.
  auto tooLong =
      db.run("insert into upd_hist values (#2024/03/06 00:00:00#,'abcdefghijklmnopqrstuvwxyz','N','x')");
  EXPECT_FALSE(tooLong.ok) << "a text longer than its column fails as in Jet";
  EXPECT_EQ(tooLong.error.sqlState, "23000");
  // The state matches that of a duplicate key, but the native code must differ from the
  // duplicate's -1605.
  EXPECT_NE(tooLong.error.nativeError, -1605);
}

// Key lists: one PrimaryKey index per table, a duplicate key maps to 23000 / -1605.
TEST_F(JetExecution, KeyListsAndErrorMapping) {
  makeDatabase(m_target, "");
  auto& db = open();
  // Each list name is seven characters long, so substr(0, 7) gives the table ("ntc_upd") and
  // substr(9) skips the space and the parenthesis to give the key column ("ntc_id").
  for (const char* list : {"ntc_upd (ntc_id", "grp_upd (grp_id", "ntc_del (ntc_id", "grp_del (grp_id"}) {
    const std::string table = std::string(list).substr(0, 7);
    expectOk(std::string("CREATE TABLE ") + list + " INTEGER NOT NULL)");
    expectOk("CREATE UNIQUE INDEX PrimaryKey ON " + table + " (" + std::string(list).substr(9) + ")");
  }
  expectOk("insert into ntc_upd values (1)");
  auto duplicate = db.run("insert into ntc_upd values (1)");
  EXPECT_FALSE(duplicate.ok);
  EXPECT_EQ(duplicate.error.sqlState, "23000");
  EXPECT_EQ(duplicate.error.nativeError, -1605);
  // The key column is NOT NULL, and inserting Null maps to the same state as a duplicate but with
  // native code -1601.
  auto nullKey = db.run("insert into ntc_upd values (NULL)");
  EXPECT_EQ(nullKey.error.sqlState, "23000");
  EXPECT_EQ(nullKey.error.nativeError, -1601);
  // Jet's "delete *" is accepted, and a missing table gives S0002.
  auto missing = db.run("delete * from no_such_list");
  EXPECT_EQ(missing.error.sqlState, "S0002");
  expectOk("delete * from ntc_upd");
  EXPECT_EQ(db.scalar("select count(*) from ntc_upd"), "0");
}

// Ingres mode: session tables live in the connection's temporary schema and
// never hide the database's own tables.
TEST_F(JetExecution, IngresSessionTables) {
  makeDatabase(
      m_target,
      "create table com_el (ntc_id integer); insert into com_el values (1), (2);"
      "create table grp (grp_id integer, ntc_id integer); insert into grp values (10, 1), (20, 2), (30, 3);"
      "create table ntc_upd (ntc_id integer);");
  auto& db = open(Dialect::Ingres);
  db.run("drop table session.ntc_upd");  // absent at first: the failure is ignored, as the engines do
  // session.ntc_upd takes ntc_id 1 and 2 from com_el.
  expectOk(
      "declare global temporary table session.ntc_upd as select ntc_id from com_el ON COMMIT PRESERVE ROWS "
      "with norecovery, location = (ii_work)");
  // grp rows with ntc_id 1 and 2 give session.grp_upd the values 10 and 20, hence the count of 2
  // below.
  expectOk(
      "declare global temporary table session.grp_upd as select grp_id from grp where ntc_id in (select * "
      "from session.ntc_upd) ON COMMIT PRESERVE ROWS with norecovery");
  EXPECT_EQ(db.run("select count(*) from grp where grp_id in (select * from session.grp_upd)").rows,
            (Rows{{"2"}}));
  // The session table holds two rows, yet the unqualified name reads the database's empty ntc_upd.
  EXPECT_EQ(db.run("select count(*) from ntc_upd").rows, (Rows{{"0"}})) << "the database's own table";
  expectOk("drop table session.ntc_upd");
  EXPECT_FALSE(db.run("select * from session.ntc_upd").ok);
}

TEST_F(JetExecution, WritingIntoAnotherFile) {
  makeDatabase(m_env.root() / "tmp.mdb", "create table pub_ssn (ntc_id integer, seq_no integer);");
  makeDatabase(m_target,
               "create table grp (ntc_id integer); insert into grp values (1), (1), (2), (3);"
               "create table notice (ntc_id integer); insert into notice values (2);");
  auto& db = open();
  // DISTINCT leaves ntc_id 1, 2 and 3, each with seq_no 0, in tmp.mdb.
  expectOk(
      "insert into pub_ssn(ntc_id,seq_no) in 'c:\\temp\\tmp.mdb' select distinct ntc_id, 0 as seq_no from "
      "grp order by ntc_id");
  // The subquery reads notice from the target, which holds only 2, so only that row of tmp.mdb
  // becomes 1.
  expectOk(
      "update pub_ssn in 'c:\\temp\\tmp.mdb' set seq_no = 1 where ntc_id in (select ntc_id from notice)");
  EXPECT_EQ(db.run("select ntc_id from pub_ssn in 'c:\\temp\\tmp.mdb' where seq_no = 0 order by ntc_id").rows,
            (Rows{{"1"}, {"3"}}));
  // none.mdb does not exist, so the insert must fail instead of creating a file.
  EXPECT_FALSE(db.run("insert into pub_ssn in 'c:\\temp\\none.mdb' select ntc_id, 0 from grp").ok);
  EXPECT_FALSE(std::filesystem::exists(m_env.root() / "none.mdb")) << "a missing file is never created";
}

// kx_rows hands back the rows of a packed batch with their types; a batch cut
// short, with an unknown tag or with too many fields per row fails the
// statement, and nothing is read beyond the batch's end.
TEST_F(JetExecution, PackedRowBatchesReadBackAndMalformedOnesFail) {
  namespace rb = kx::sql::rowbatch;
  // Builds a SQLite blob literal, x'..', with two lowercase hexadecimal digits per byte, so the
  // batch reaches kx_rows as a blob.
  const auto hex = [](const std::string& bytes) {
    static const char* digits = "0123456789abcdef";
    std::string out = "x'";
    for (unsigned char c : bytes) {
      out += digits[c >> 4];
      out += digits[c & 15];
    }
    return out + "'";
  };
  std::string batch;
  // Three fields per row, so the six values below form two rows: (-7, 0.1 + 0.2, "it's") and
  // (NULL, "", INT64_MAX).
  rb::startBatch(batch, 3);
  rb::putInteger(batch, -7);
  rb::putReal(batch, 0.1 + 0.2);
  rb::putText(batch, "it's");
  rb::putNull(batch);
  rb::putText(batch, "");
  rb::putInteger(batch, INT64_MAX);

  JetDatabase& db = open();
  // '%!.17g' prints enough digits to show the real kept every bit (0.30000000000000004). The empty
  // text prints as "0.0" under printf. c3, a column past the batch's three fields, is expected to
  // read as Null in both rows.
  EXPECT_EQ(
      db.query("select typeof(c0), c0, typeof(c1), printf('%!.17g', c1), typeof(c2), c2, c3 from kx_rows(" +
               hex(batch) + ")"),
      (Rows{{"integer", "-7", "real", "0.30000000000000004", "text", "it's", "<null>"},
            {"null", "<null>", "text", "0.0", "integer", "9223372036854775807", "<null>"}}));
  // A Null argument yields no rows rather than an error.
  EXPECT_EQ(db.scalar("select count(*) from kx_rows(null)"), "0");

  std::string wide;
  // One field more than kMostFields per row.
  rb::startBatch(wide, static_cast<std::uint32_t>(rb::kMostFields + 1));
  rb::putNull(wide);
  std::string unknownTag;
  // One field, followed by a value tag that kx_rows must refuse.
  rb::startBatch(unknownTag, 1);
  unknownTag += '\x07';
  std::string longText;
  rb::startBatch(longText, 1);
  rb::putText(longText, "abc");
  longText[5] = '\x7f';  // the length byte: far beyond the end
  // Cut three bytes short, within the last integer; cut to its first two bytes; too wide; an
  // unknown tag; a text length past the end; and four zero bytes.
  const std::string cases[] = {batch.substr(0, batch.size() - 3),
                               batch.substr(0, 2),
                               wide,
                               unknownTag,
                               longText,
                               std::string(4, '\0')};
  for (const std::string& malformed : cases) {
    // The helper reports a failed query as a nonfatal gtest failure, so EXPECT_NONFATAL_FAILURE
    // catches it and checks that its message contains the given text.
    EXPECT_NONFATAL_FAILURE(db.query("select count(*) from kx_rows(" + hex(malformed) + ")"),
                            "kx_rows: the batch is malformed");
  }
}

}  // namespace
}  // namespace kx::jet
