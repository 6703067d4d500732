#include "tools/list_export.h"

#include <gtest/gtest.h>

#include "fake_browser.h"
#include "tools/array_server.h"

namespace kx {
namespace {

FieldValue T(const char* s) { return FieldValue::text(s); }
FieldValue I(std::int64_t n) { return FieldValue::integer(n); }
FieldValue R(double d) { return FieldValue::real(d); }

std::unique_ptr<ArrayServer> server(StructArray structure, Row row) {
  return std::make_unique<ArrayServer>(HyperLabel{"list", "", ""},
                                       std::make_shared<RowArray>(RowArray{std::move(row)}),
                                       std::make_shared<StructArray>(std::move(structure)));
}

TEST(ColumnOrder, FollowsTheVisualPositions) {
  test::FakeBrowser browser;
  for (const char* n : {"k", "l", "m"}) browser.addColumn(n, {T("")});
  browser.reorder({"m", "k", "l"});
  FieldList fields{"stale"};
  BrowserOrder2Array(browser, fields);
  EXPECT_EQ(fields, (FieldList{"M", "K", "L"}));
}

TEST(Delimited, RecordsAndHeader) {
  auto s = server({{"a", 'C'}, {"b", 'C'}, {"c", 'C'}}, {T(" P "), T(""), T("Q;R")});
  EXPECT_EQ(FormatAsCSV(s.get(), {"a", "b", "c"}, ";"), "P;;Q;R");
  EXPECT_EQ(FormatAsCSV(s.get(), {"a", "c"}, "<->"), "P<->Q;R") << "a delimiter of several characters";
  EXPECT_EQ(FormatCSVHeader({"ntc_id", "adm"}, ","), "NTC_ID,ADM");
}

TEST(FixedWidth, RecordOfTableNamesAndPrefixes) {
  setProcessDateFormat("dd.mm.yyyy");
  auto s = server({{"ntc_id", 'N'}, {"adm", 'C'}, {"sat_name", 'C'}}, {I(1234), T("F"), T("0123456789")});
  const std::string record = FormatAsSDF(s.get(), {"ntc_id", "adm", "sat_name"});
  EXPECT_EQ(record, "000001234F  0123456789          ");
  EXPECT_EQ(record.size(), 32u);

  struct Case {
    const char* name;
    char type;
    FieldValue value;
    std::string expected;
  };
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
    auto one = server({{c.name, c.type}}, {c.value});
    EXPECT_EQ(FormatAsSDF(one.get(), {c.name}), c.expected) << c.name;
  }
}

TEST(Html, HeaderRow) {
  EXPECT_EQ(FormatHTMLHeader({{"ntc_id", true}, {"Freq\nMHz", false}}),
            "  <tr>\r\n"
            "    <td align=\"center\" bgcolor=\"#E0E0E0\"><font size=\"2\"><b>NTC_ID</b></td>\r\n"
            "    <td align=\"center\" bgcolor=\"#E0E0E0\"><font size=\"2\"><b>Freq<br>MHz</b></td>\r\n");
}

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
  const std::string red = FormatAsHTML(s.get(), fields, 1);
  EXPECT_EQ(red.find("<font size=\"2\">"), std::string::npos);
  EXPECT_NE(red.find("<font size=\"2\" color=\"red\">7<"), std::string::npos);

  auto w = server({{"sever_code", 'C'}, {"x", 'C'}, {"y", 'C'}}, {T("W"), T("1234567890123"), T("")});
  EXPECT_EQ(FormatAsHTML(w.get(), {"x", "y"}, 1),
            "  <tr>\r\n"
            "    <td align=\"center\"><font size=\"2\">1234567890123</font></td>\r\n"
            "    <td align=\"center\"><font size=\"2\">&nbsp;</font></td>\r\n"
            "\r\n  </tr>\r\n");
}

TEST(Html, DataIsNotMarkup) {
  auto s = server({{"x", 'C'}}, {T("<b>A&B</b>")});
  EXPECT_NE(FormatAsHTML(s.get(), {"x"}, 0).find(">&lt;b&gt;A&amp;B&lt;/b&gt;</font>"), std::string::npos);
}

TEST(SpreadsheetFeed, OneTrimmedValuePerLine) {
  auto s = server({{"a", 'C'}, {"b", 'N'}, {"c", 'C'}}, {T(" x "), I(5), T("")});
  EXPECT_EQ(FormatAsXL(s.get(), {"a", "b", "c"}), "x\r\n5\r\n\r\n");
}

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
