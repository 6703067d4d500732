/*
 * Tests of the list export formatters: the column order taken from a browser, delimited records
 * and their header, fixed-width records, HTML header and data rows, and the one-value-per-line
 * spreadsheet feed. Most tests build a one-row ArrayServer through server and call the formatter
 * once. The last test writes a whole two-row list in every format the way a host does, walking the
 * rows with GoTop and Fetch. FakeBrowser shows that the same formatters also read from a browser's
 * columns at its current row.
 */
#include "tools/list_export.h"

#include <gtest/gtest.h>

#include "fake_browser.h"
#include "tools/array_server.h"

namespace kx {
namespace {

// Short builders for text, integer and real field values, used to keep the row tables readable.
FieldValue T(const char* s) { return FieldValue::text(s); }
FieldValue I(std::int64_t n) { return FieldValue::integer(n); }
FieldValue R(double d) { return FieldValue::real(d); }

// Builds a server holding a single row, with a structure of name and type pairs; the row and
// structure arrays are shared with the server.
std::unique_ptr<ArrayServer> server(StructArray structure, Row row) {
  return std::make_unique<ArrayServer>(HyperLabel{"list", "", ""},
                                       std::make_shared<RowArray>(RowArray{std::move(row)}),
                                       std::make_shared<StructArray>(std::move(structure)));
}

// After the reorder, m has visual position 1, k has 2 and l has 3. The result replaces the list's
// earlier content and is in upper case.
TEST(ColumnOrder, FollowsTheVisualPositions) {
  test::FakeBrowser browser;
  for (const char* n : {"k", "l", "m"}) browser.addColumn(n, {T("")});
  browser.reorder({"m", "k", "l"});
  FieldList fields{"stale"};
  BrowserOrder2Array(browser, fields);
  EXPECT_EQ(fields, (FieldList{"M", "K", "L"}));
}

// Values are trimmed, so " P " gives "P", and an empty value leaves two delimiters side by side. A
// delimiter inside a value ("Q;R") is written unquoted.
TEST(Delimited, RecordsAndHeader) {
  auto s = server({{"a", 'C'}, {"b", 'C'}, {"c", 'C'}}, {T(" P "), T(""), T("Q;R")});
  EXPECT_EQ(FormatAsCSV(s.get(), {"a", "b", "c"}, ";"), "P;;Q;R");
  EXPECT_EQ(FormatAsCSV(s.get(), {"a", "c"}, "<->"), "P<->Q;R") << "a delimiter of several characters";
  EXPECT_EQ(FormatCSVHeader({"ntc_id", "adm"}, ","), "NTC_ID,ADM");
}

// The date format is set first because date fields in fixed-width records are written in the
// process date format.
TEST(FixedWidth, RecordOfTableNamesAndPrefixes) {
  setProcessDateFormat("dd.mm.yyyy");
  auto s = server({{"ntc_id", 'N'}, {"adm", 'C'}, {"sat_name", 'C'}}, {I(1234), T("F"), T("0123456789")});
  const std::string record = FormatAsSDF(s.get(), {"ntc_id", "adm", "sat_name"});
  // ntc_id is 9 digits with leading zeros, adm is 3 wide and sat_name is 20 wide, so 9 + 3 + 20 =
  // 32.
  EXPECT_EQ(record, "000001234F  0123456789          ");
  EXPECT_EQ(record.size(), 32u);

  struct Case {
    const char* name;
    char type;
    FieldValue value;
    std::string expected;
  };
  // Width and fill depend on the field name. A missing ntc_id gives zeros but a missing grp_id
  // gives blanks. freq_mhz is 13 wide with six decimals, and a long_nom too large for its 7 places
  // becomes stars. sat_name is cut to 20 characters. d_rcv "2012-01-31" becomes "31.01.2012",
  // while an empty d_rcv gives an 8-character mask. emi_rcp_1 keeps one character, and an
  // upper-case name such as REMARK still matches its width.
  const Case cases[] = {
      {"ntc_id", 'N', {}, "000000000"},
      {"grp_id", 'N', {}, "         "},
      {"grp_id", 'N', I(12), "000000012"},
      {"freq_mhz", 'N', {}, std::string(13, ' ')},
      {"freq_mhz", 'N', R(11.7), "    11.700000"},
      {"long_dec", 'N', {}, std::string(9, ' ')},
      {"lat_dec", 'N', {}, std::string(8, ' ')},
      {"long_nom", 'N', R(12345.0), "*******"},
      {"sat_name", 'C', T("ABCDEFGHIJKLMNOPQRSTUVWXY"), "ABCDEFGHIJKLMNOPQRST"},
      {"d_rcv", 'C', T(""), "  .  .  "},
      {"d_rcv", 'C', T("2012-01-31"), "31.01.2012"},
      {"sd_x", 'C', T("v"), "v         "},
      {"beam_x", 'C', T("b"), "b     "},
      {"emi_rcp_1", 'C', T("ER"), "E"},
      {"REMARK", 'C', T("text"), "text        "},
  };
  for (const Case& c : cases) {
    // Each case gets its own one-field server, so widths cannot affect one another.
    auto one = server({{c.name, c.type}}, {c.value});
    EXPECT_EQ(FormatAsSDF(one.get(), {c.name}), c.expected) << c.name;
  }
}

// A name flagged true is upper-cased; one flagged false keeps its case, and its line break becomes
// <br>.
TEST(Html, HeaderRow) {
  EXPECT_EQ(FormatHTMLHeader({{"ntc_id", true}, {"Freq\nMHz", false}}),
            "  <tr>\r\n"
            "    <td align=\"center\" bgcolor=\"#E0E0E0\"><font size=\"2\"><b>NTC_ID</b></td>\r\n"
            "    <td align=\"center\" bgcolor=\"#E0E0E0\"><font size=\"2\"><b>Freq<br>MHz</b></td>\r\n");
}

// The numeric ntc_id is centred, while remark and comment2 are left-aligned with NOWRAP. An empty
// value is written as &nbsp; so the cell is not empty.
TEST(Html, RowAlignmentsAndColour) {
  auto s = server({{"ntc_id", 'N'}, {"remark", 'C'}, {"comment2", 'C'}, {"sever_code", 'C'}},
                  {I(7), T(""), T("12345678901234"), T("F")});
  const FieldList fields{"ntc_id", "remark", "comment2"};
  EXPECT_EQ(FormatAsHTML(s.get(), fields, 0),
            "  <tr>\r\n"
            "    <td align=\"center\"><font size=\"2\">7</font></td>\r\n"
            "    <td align=\"left\" NOWRAP><font size=\"2\">&nbsp;</font></td>\r\n"
            "    <td align=\"left\" NOWRAP><font size=\"2\">12345678901234</font></td>\r\n"
            "\r\n  </tr>\r\n");
  // With the third argument 1 and sever_code F, every cell's font gets the red colour, so no plain
  // font tag is left.
  const std::string red = FormatAsHTML(s.get(), fields, 1);
  EXPECT_EQ(red.find("<font size=\"2\">"), std::string::npos);
  EXPECT_NE(red.find("<font size=\"2\" color=\"red\">7<"), std::string::npos);

  // Here sever_code is W, so the same argument 1 leaves the cells uncoloured; the fields x and y
  // are centred.
  auto w = server({{"sever_code", 'C'}, {"x", 'C'}, {"y", 'C'}}, {T("W"), T("1234567890123"), T("")});
  EXPECT_EQ(FormatAsHTML(w.get(), {"x", "y"}, 1),
            "  <tr>\r\n"
            "    <td align=\"center\"><font size=\"2\">1234567890123</font></td>\r\n"
            "    <td align=\"center\"><font size=\"2\">&nbsp;</font></td>\r\n"
            "\r\n  </tr>\r\n");
}

// The characters <, > and & in a value are turned into entities, so the value is shown as text.
TEST(Html, DataIsNotMarkup) {
  auto s = server({{"x", 'C'}}, {T("<b>A&B</b>")});
  EXPECT_NE(FormatAsHTML(s.get(), {"x"}, 0).find(">&lt;b&gt;A&amp;B&lt;/b&gt;</font>"), std::string::npos);
}

// Each value is trimmed and ends with CRLF; an empty value gives a bare CRLF.
TEST(SpreadsheetFeed, OneTrimmedValuePerLine) {
  auto s = server({{"a", 'C'}, {"b", 'N'}, {"c", 'C'}}, {T(" x "), I(5), T("")});
  EXPECT_EQ(FormatAsXL(s.get(), {"a", "b", "c"}), "x\r\n5\r\n\r\n");
}

// With row 1 the second values are read. The delimited record trims " F "-style text to "G", and
// the fixed-width record pads ntc_id 2 to nine digits and adm to three places.
TEST(BrowserSource, FormattedAndRawValuesComeFromTheColumns) {
  test::FakeBrowser browser;
  browser.addColumn("ntc_id", {I(1), I(2)});
  browser.addColumn("adm", {T(" F "), T("G")});
  browser.row = 1;
  EXPECT_EQ(FormatAsCSV(&browser, {"adm", "ntc_id"}, ","), "G,2");
  EXPECT_EQ(FormatAsSDF(&browser, {"ntc_id", "adm"}), "000000002G  ");
}

}  // namespace
}  // namespace kx

namespace kx {
namespace {

// A whole small list in each text format, as a host writes it row by row.
TEST(ListExport, SmallListInEveryFormat) {
  // The date format matters for d_rcv in the fixed-width records only; the other formats keep
  // "2012-01-31".
  setProcessDateFormat("dd.mm.yyyy");
  // The first row has sever_code W and the second has F, so only the second HTML row is red. The
  // second row's missing and empty values test the blank output of each format.
  auto rows = std::make_shared<RowArray>(
      RowArray{{FieldValue::integer(101), FieldValue::text("F"), FieldValue::text("ALPHA SAT"),
                FieldValue::real(11.7), FieldValue::text("2012-01-31"), FieldValue::text("W")},
               {FieldValue::integer(102), FieldValue::text("USA"), FieldValue(), FieldValue(),
                FieldValue::text(""), FieldValue::text("F")}});
  ArrayServer server(HyperLabel{"list", "", ""}, rows,
                     std::make_shared<StructArray>(StructArray{{"ntc_id", 'N', 9, 0},
                                                               {"adm", 'C', 3, 0},
                                                               {"sat_name", 'C', 20, 0},
                                                               {"freq_mhz", 'N', 13, 6},
                                                               {"d_rcv", 'C', 10, 0},
                                                               {"sever_code", 'C', 1, 0}}));
  const FieldList fields{"ntc_id", "adm", "sat_name", "freq_mhz", "d_rcv"};
  std::string csv = FormatCSVHeader(fields, ";") + "\r\n";
  std::string sdf;
  std::string html = FormatHTMLHeader(
      {{"ntc_id", true}, {"adm", true}, {"sat_name", true}, {"Freq\nMHz", false}, {"d_rcv", true}});
  std::string xl;
  // GoTop places the server on the first row, and the do-while formats that row before Fetch moves
  // on; the loop ends when Fetch finds no further row, so each row is written once.
  server.GoTop();
  do {
    csv += FormatAsCSV(&server, fields, ";") + "\r\n";
    sdf += FormatAsSDF(&server, fields) + "\r\n";
    html += FormatAsHTML(&server, fields, 1);
    xl += FormatAsXL(&server, fields);
  } while (server.Fetch());

  EXPECT_EQ(csv,
            "NTC_ID;ADM;SAT_NAME;FREQ_MHZ;D_RCV\r\n"
            "101;F;ALPHA SAT;11.700000;2012-01-31\r\n"
            "102;USA;;;\r\n");
  // The second record has 20 blanks for the missing sat_name and 13 for freq_mhz, then the empty
  // date mask.
  EXPECT_EQ(sdf,
            "000000101F  ALPHA SAT               11.70000031.01.2012\r\n"
            "000000102USA" +
                std::string(20 + 13, ' ') + "  .  .  \r\n");
  EXPECT_EQ(html,
            "  <tr>\r\n"
            "    <td align=\"center\" bgcolor=\"#E0E0E0\"><font size=\"2\"><b>NTC_ID</b></td>\r\n"
            "    <td align=\"center\" bgcolor=\"#E0E0E0\"><font size=\"2\"><b>ADM</b></td>\r\n"
            "    <td align=\"center\" bgcolor=\"#E0E0E0\"><font size=\"2\"><b>SAT_NAME</b></td>\r\n"
            "    <td align=\"center\" bgcolor=\"#E0E0E0\"><font size=\"2\"><b>Freq<br>MHz</b></td>\r\n"
            "    <td align=\"center\" bgcolor=\"#E0E0E0\"><font size=\"2\"><b>D_RCV</b></td>\r\n"
            "  <tr>\r\n"
            "    <td align=\"center\"><font size=\"2\">101</font></td>\r\n"
            "    <td align=\"center\"><font size=\"2\">F</font></td>\r\n"
            "    <td align=\"left\" NOWRAP><font size=\"2\">ALPHA SAT</font></td>\r\n"
            "    <td align=\"right\"><font size=\"2\">11.700000</font></td>\r\n"
            "    <td align=\"center\"><font size=\"2\">2012-01-31</font></td>\r\n"
            "\r\n  </tr>\r\n"
            "  <tr>\r\n"
            "    <td align=\"center\"><font size=\"2\" color=\"red\">102</font></td>\r\n"
            "    <td align=\"center\"><font size=\"2\" color=\"red\">USA</font></td>\r\n"
            "    <td align=\"left\" NOWRAP><font size=\"2\" color=\"red\">&nbsp;</font></td>\r\n"
            "    <td align=\"right\"><font size=\"2\" color=\"red\">&nbsp;</font></td>\r\n"
            "    <td align=\"center\"><font size=\"2\" color=\"red\">&nbsp;</font></td>\r\n"
            "\r\n  </tr>\r\n");
  // The second row adds three empty lines, one each for sat_name, freq_mhz and d_rcv.
  EXPECT_EQ(xl, "101\r\nF\r\nALPHA SAT\r\n11.700000\r\n2012-01-31\r\n102\r\nUSA\r\n\r\n\r\n\r\n");
}

}  // namespace
}  // namespace kx
