/*
 * Checks the text helpers against worked cases: normalisation with and without keepText, folding
 * and squeezing of blanks, the separator for each keyword on both sides of its column threshold,
 * and the help text's start, end and optional paragraph.
 */
#include "tools/adhoc_sql_text.h"

#include <gtest/gtest.h>

namespace kx {
namespace {

TEST(AdHocSqlText, Normalisation) {
  struct Case {
    const char* text;
    bool keep;
    const char* expected;
  };
  // The "date_from" case shows the line break being put before "from" even inside a word.
  for (const auto& c : {
           Case{"select * from com_el where", false, "select * \r\nfrom com_el \r\nwhere"},
           Case{"", false, "select \r\nfrom \r\nwhere \r\norder by "},
           Case{" \t\r\n", true, "select from where order by "},
           Case{"SELECT * FROM com_el WHERE adm='F'", false, "select * \r\nfrom com_el \r\nwhere adm='f'"},
           Case{"select date_from from t where x=1", false, "select date_\r\nfrom from t \r\nwhere x=1"},
           Case{"Keep As Is", true, "Keep As Is"},
       }) {
    EXPECT_EQ(normaliseStatementText(c.text, c.keep), c.expected) << c.text;
  }
}

TEST(AdHocSqlText, FoldingOntoOneLine) {
  EXPECT_EQ(foldStatement("select * \r\nfrom com_el \r\nwhere"), "select * from com_el where");
  EXPECT_EQ(foldStatement("a" + std::string(17, ' ') + "b"), "a   b");  // 17, 9, 5, then 3 blanks
  EXPECT_EQ(foldStatement("a\n\rb"), "a b");
  EXPECT_EQ(foldStatement(" x "), " x ");  // leading and trailing blanks remain
  // squeezeBlanks alone leaves CRLF in place; only foldStatement turns line ends into blanks.
  EXPECT_EQ(squeezeBlanks("a    b\r\nc"), "a b\r\nc");
}

TEST(AdHocSqlText, SeparatorByLineAndColumn) {
  struct Case {
    const char* line;
    int column;
    const char* separator;
  };
  // The columns sit on both sides of each threshold: 8 and 9 for select, 6 and 7 for from, 10 and
  // 12 for order by.
  for (const auto& c :
       {Case{"select a", 8, " "}, Case{"select ab", 9, ", "}, Case{"SELECT DISTINCT a", 17, ", "},
        Case{"select distinct abcd", 19, ", "}, Case{"select distinct", 8, " "}, Case{"where", 5, ""},
        Case{"from t", 6, " "}, Case{"from t1", 7, ", "}, Case{"order by a", 10, " "},
        Case{"order by ab", 12, ", "}, Case{"group by", 8, " "}}) {
    EXPECT_EQ(insertionSeparator(c.line, c.column), c.separator) << c.line << " @" << c.column;
  }
}

TEST(AdHocSqlText, InfoText) {
  const auto text = adHocInfoText(false);
  EXPECT_EQ(text.rfind("SQL Statement Area:\nThis text-editing field", 0), 0u);
  EXPECT_NE(text.find("name=\u2019smith\u2019 and name=\u2019Smith\u2019"), std::string::npos);
  // 36 is the length of "(magnifying glass) to run the query.", the end of the text when updates
  // are off.
  EXPECT_EQ(text.substr(text.size() - 36), "(magnifying glass) to run the query.");
  EXPECT_NE(adHocInfoText(true).find("\n\nRight clicking the pointing device"), std::string::npos);
}

}  // namespace
}  // namespace kx
