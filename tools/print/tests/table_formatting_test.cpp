/*
 * Checks the print and export formatting helpers against fixed expected strings: padding, date
 * text in the process date format, latitude and longitude, the printed value and heading of each
 * column key, and the Windows-1252 mapping. Each column case builds a one-row ArrayServer that
 * holds only the cells given, so the formatter finds the value by the column's name. Date tests
 * first set the process-wide format to dd.mm.yyyy, and the test that switches formats sets it back
 * at its end, so no later test sees another format.
 */
#include "tools/table_formatting.h"

#include <gtest/gtest.h>

#include "common/prompt.h"
#include "tools/array_server.h"

namespace kx {
namespace {

// These makers of text, integer and real values keep the case tables short; nil is a
// default-constructed FieldValue, which the tests use as an empty cell.
FieldValue T(const char* s) { return FieldValue::text(s); }
FieldValue I(std::int64_t n) { return FieldValue::integer(n); }
FieldValue R(double d) { return FieldValue::real(d); }
const FieldValue nil;

// A one-row server whose columns are the given names and values.
struct OneRow {
  std::shared_ptr<StructArray> structure = std::make_shared<StructArray>();
  // The single row starts with no cells and gets one per column, in the structure's order, so cell
  // i belongs to column i.
  std::shared_ptr<RowArray> rows = std::make_shared<RowArray>(RowArray{Row{}});
  std::unique_ptr<ArrayServer> server;
  OneRow(std::initializer_list<std::pair<const char*, FieldValue>> cells) {
    for (const auto& [name, value] : cells) {
      // The column's type letter follows the value: 'N' for a number, 'D' for a date, otherwise
      // 'C'.
      const char type = value.isNumber() ? 'N' : value.isDate() ? 'D' : 'C';
      structure->push_back({name, type, 0, 0});
      (*rows)[0].push_back(value);
    }
    server = std::make_unique<ArrayServer>(HyperLabel{"row", "", ""}, rows, structure);
  }
  // The source holds the server's raw pointer, so the OneRow must stay alive while the source is
  // used.
  RowSource source() { return server.get(); }
};

class DateFormatted : public ::testing::Test {
 protected:
  // The date tests depend on the process-wide format, so each starts from dd.mm.yyyy, whatever an
  // earlier test left behind.
  void SetUp() override { setProcessDateFormat("dd.mm.yyyy"); }
};

TEST(FillFunctions, WidthsFillsAndNil) {
  // MyPadR cuts a longer value to the width and pads on the right; MyPadL pads on the left with
  // its fill but still keeps the leftmost characters; MyPadLZeros turns an empty text into zeros
  // but a nil into blanks.
  EXPECT_EQ(MyPadR(T("abc"), 5), "abc  ");
  EXPECT_EQ(MyPadR(T("abcdef"), 3), "abc");
  EXPECT_EQ(MyPadR(I(-12), 4), "-12 ");
  EXPECT_EQ(MyPadR(nil, 3), "   ");
  EXPECT_EQ(MyPadL(I(5), 3, '0'), "005");
  EXPECT_EQ(MyPadL(nil, 3, '0'), "000");
  EXPECT_EQ(MyPadL(T("abcdef"), 3, ' '), "abc");
  EXPECT_EQ(MyPadLZeros(I(5), 2), "05");
  EXPECT_EQ(MyPadLZeros(T(""), 2), "00");
  EXPECT_EQ(MyPadLZeros(nil, 2), "  ");
  EXPECT_EQ(MyPadR(T("x"), -1), "") << "a negative width gives nothing, never a crash";
}

TEST_F(DateFormatted, FormatDateReadsYearMonthDayForms) {
  // Year-first text with '-', '/' or no separator, with a time after it or with blanks around it,
  // is read as 31 January 2012.
  for (const char* text : {"2012-01-31", "2012/01/31", "20120131", "2012-01-31 10:20:30.000", " 2012-01-31 "})
    EXPECT_EQ(FormatDate(T(text)), "31.01.2012") << text;
  EXPECT_EQ(FormatDate(FieldValue::date({2012, 1, 31})), "31.01.2012");
  // A blank value gives a blank date with a two-character year, while unreadable text, whether
  // day-first or an impossible 30 February, gives the format's blank date with four.
  for (FieldValue blank : {T(""), T("     "), FieldValue::date({})}) EXPECT_EQ(FormatDate(blank), "  .  .  ");
  EXPECT_EQ(FormatDate(T("31.01.2012")), "  .  .    ")
      << "day first is no date: the blank date of the format";
  EXPECT_EQ(FormatDate(T("2012-02-30")), "  .  .    ");
}

TEST(FormatDateFormats, WrittenInTheProcessFormat) {
  setProcessDateFormat("yyyy.mm.dd");
  EXPECT_EQ(FormatDate(T("2012-01-31")), "2012.01.31");
  setProcessDateFormat("mm/dd/yyyy");
  EXPECT_EQ(FormatDate(T("2012-01-31")), "01/31/2012");
  EXPECT_EQ(FormatDate(T("not a date")), "  .  .  ") << "slashed blank date reads as the dotted one";
  setProcessDateFormat("dd.mm.yyyy");
}

TEST(Coordinates, LatitudeAndLongitude) {
  OneRow row({{"lat_deg", I(5)},
              {"lat_ns", T("N")},
              {"lat_min", I(3)},
              {"lat_sec", nil},
              {"long_deg", I(7)},
              {"long_ew", T("E")},
              {"long_min", I(12)},
              {"long_sec", I(9)}});
  // Degrees are zero-filled to two for latitude and blank-filled to three for longitude, and a nil
  // second leaves blanks: "05"+" N"+" 03"+"   " gives "05 N 03   ".
  EXPECT_EQ(FormatLatitude(*row.server), "05 N 03   ");
  EXPECT_EQ(FormatLongitude(*row.server), "  7 E 12 09");
  // A blank hemisphere letter makes the whole latitude empty, even though degrees, minutes and
  // seconds are set.
  OneRow blank({{"lat_deg", I(5)}, {"lat_ns", T(" ")}, {"lat_min", I(3)}, {"lat_sec", I(1)}});
  EXPECT_EQ(FormatLatitude(*blank.server), "");
}

struct PrintCase {
  const char* name;
  FieldValue value;
  std::string expected;
};

// Each case prints one column alone, and the expected text includes the column's leading blank, so
// the widths are exact. For example, ntc_id is right-aligned in 10 characters, freq_mhz prints six
// decimals in 16, ssn_no zero-fills a zero to four digits, and ssn_no_api prints it as blanks.
TEST_F(DateFormatted, PrintedColumnsByKey) {
  const PrintCase cases[] = {
      {"ntc_id", I(1234), "      1234"},
      {"ntc_id", nil, "          "},
      {"grp_id", R(77.0), "        77"},
      {"pattern_id", I(12), "   12"},
      {"bdwdth", I(5000), "     5000  "},
      {"prd_valid", I(7), "     7    "},
      {"freq_mhz", R(11700.5), "  11700.500000  "},
      {"freq_mhz", nil, std::string(16, ' ')},
      {"freq_min", R(1.25), "      1.250000 "},
      {"long_nom", R(-12.5), "  -12.50"},
      {"long_dec", nil, "          "},
      {"lat_dec", nil, "         "},
      {"lat_dec", R(45.5), "  45.5000"},
      {"ssn_no", I(0), " 0000"},
      {"ssn_no_api", I(0), "     "},
      {"ssn_no_api", I(12), " 0012"},
      {"ssn_no_api", nil, "     "},
      {"d_rcv", T("2012-01-31"), " 31.01.2012"},
      {"d_inuse", T(""), "   .  .     "},
      {"st_cur", T("ABC"), " AB"},
      {"sat_name", T("SAT"), " SAT                 "},
      {"stn_cls", T("FX"), " FX "},
      {"agree_st", T("R"), "  R "},
      {"sever_code", T("F"), "  F "},
      {"fdg_reg", T("Y"), "  Y  "},
      {"in_out", T("IN"), "  IN   "},
      {"stn_clses", T("FX, ML"), " FX,ML      "},
      {"stn_clses", nil, "            "},
      {"val_no", I(42), "    42"},
      {"lat_deg", I(5), "  5"},
      {"lat_ns", T("N"), "N"},
      {"lat_min", I(3), "03"},
      {"lat_sec", I(4), "04 "},
      {"long_deg", I(7), "   7"},
      {"f_highlight", T("Y"), ""},
      {"emi_rcp", T("x"), "    "},
      {"emi_rcp", T("E"), "  E "},
      {"beam_1", T("BEAMNAMELONG"), " BEAMNAME"},
      {"freq_sym", T("G"), " G "},
      {"d_prot", T("2012-01-31"), " 31.01.2012"},
      {"d_other", T("2012-01-31"), " 31.01.2012 "},
      {"sd_x", T("v"), " v          "},
      {"chk_x", T("Y"), "  Y "},
      {"f_x", T("N"), "  N "},
      {"Grp__ID", I(3), "         3"},
      {"grp-id", I(3), "         3"},
  };
  for (const PrintCase& c : cases) {
    OneRow row({{c.name, c.value}});
    EXPECT_EQ(FormatKXField4Print(row.source(), {c.name}), c.expected) << c.name;
  }
}

TEST(PrintedLine, DefaultColumnUsesTheFormattedText) {
  OneRow row({{"remark", I(42)}});
  // A key with no rule of its own prints its formatted text in 11 characters after one blank,
  // padded or cut on the right.
  EXPECT_EQ(FormatKXField4Print(row.source(), {"remark"}), " 42         ");
  OneRow text({{"remark", T("a long remark text")}});
  EXPECT_EQ(FormatKXField4Print(text.source(), {"remark"}), " a long rema");
}

TEST(PrintedLine, PositionDependentColumns) {
  OneRow row({{"action", T("+")}, {"adm", T("F")}, {"ntwk_org", T("EUT")}, {"ctry", T("D")}});
  // The same field prints differently by position: action is three characters first and four after
  // another field; ntwk_org joins adm with '/', follows ctry after a blank, and when empty after
  // adm leaves four blanks.
  EXPECT_EQ(FormatKXField4Print(row.source(), {"action", "adm"}), " + " + std::string(" F  "));
  EXPECT_EQ(FormatKXField4Print(row.source(), {"adm", "action"}), " F  " + std::string("  + "));
  EXPECT_EQ(FormatKXField4Print(row.source(), {"adm", "ntwk_org"}), " F  /EUT");
  EXPECT_EQ(FormatKXField4Print(row.source(), {"ctry", "ntwk_org"}), " D   EUT");
  EXPECT_EQ(FormatKXField4Print(row.source(), {"ntwk_org"}), " EUT");
  OneRow empty({{"adm", T("F")}, {"ntwk_org", T("")}});
  EXPECT_EQ(FormatKXField4Print(empty.source(), {"adm", "ntwk_org"}), " F      ");
}

TEST(PrintedLine, EmptyListsAndBadSource) {
  OneRow row({{"f_highlight", T("Y")}});
  // An empty field list gives an empty line, and f_highlight prints nothing at all.
  EXPECT_EQ(FormatKXField4Print(row.source(), {}), "");
  EXPECT_EQ(FormatKXField4Print(row.source(), {"f_highlight"}), "");

  ScriptedPrompter prompter;
  // A default RowSource is refused with exactly one error box, which is read back from the
  // prompter's record.
  EXPECT_EQ(FormatKXField4Print(RowSource{}, {"adm"}), "");
  ASSERT_EQ(prompter.boxes().size(), 1u);
  EXPECT_EQ(prompter.boxes()[0].kind, BoxKind::Error);
  EXPECT_EQ(prompter.boxes()[0].text,
            "Programming error in function FormatKXField4Print!\nsource parameter is class: not an object! ");
}

TEST(Headings, TitlesAndRulesOfSpecialColumns) {
  struct Case {
    FieldList fields;
    std::string title;
    std::string rule;  // "?": not checked
  };
  // Titles match the printed widths: ntc_id's title is 10 characters, like its values. An unknown
  // key shows its capitalised name in brackets, padded or cut to 11 after a blank; the chk_ and f_
  // prefixes are dropped, and f_highlight has no heading.
  const Case cases[] = {
      {{}, "", ""},
      {{"action"}, "+/-", "---"},
      {{"adm", "action"}, " Adm +/-", " --- ---"},
      {{"adm", "ntwk_org"}, " Adm/Org", " -------"},
      {{"ntwk_org"}, " Org", " ---"},
      {{"ctry", "ntwk_org"}, " Cty Org", " --- ---"},
      {{"remark"}, " [Remark]   ", " -----------"},
      {{"long_field_name"}, " [Long_field", " -----------"},
      {{"chk_abc"}, " Abc", " ---"},
      {{"f_grp"}, " Grp", " ---"},
      {{"f_highlight"}, "", ""},
      {{"Grp__ID"}, "  Group ID", " ---------"},
      {{"grp-id"}, "  Group ID", " ---------"},
      {{"ntc_id"}, "  Ntwk ID ", " ---------"},
      {{"msg_txt"}, " Validation Error Message" + std::string(36, ' '), "?"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FormatPrintHeader(c.fields, false), c.title) << (c.fields.empty() ? "" : c.fields[0]);
    if (c.rule != "?") {
      EXPECT_EQ(FormatPrintHeader(c.fields, true), c.rule);
    }
  }
}

// Every column's heading is exactly as wide as its printed values, apart
// from the few keys whose tables differ.
TEST_F(DateFormatted, HeadingWidthsMatchValueWidths) {
  const char* keys[] = {
      "ntc_type",   "stn_type",   "ntf_rsn",    "d_type",      "pux_part",   "st_cur",       "adm",
      "ctry",       "seq_no",     "seq_no_rec", "stn_cls",     "nat_srv",    "coord_st",     "agree_st",
      "sever_code", "pux_no",     "ssn_no",     "pub_no",      "ssn_rev_no", "ssn_no_api",   "plan_id",
      "pattern_id", "fdg_reg",    "fdg_plan",   "fdg_tex",     "ssn_type",   "rul_id",       "val_no",
      "in_out",     "long_nom",   "lat_dec",    "beam_name",   "oper_id",    "ntc_id",       "ntcid",
      "noticeid",   "tgt_ntc_id", "tgt_grp_id", "grp_id",      "grpid",      "groupid",      "grp_id_val",
      "long_dec",   "prd_valid",  "d_rcv",      "d_hist",      "emircpbeam", "field_name",   "table_name",
      "bdwdth",     "d_inuse",    "stn_clses",  "classes",     "prov",       "coord_prov",   "coordprov",
      "ssn_ref",    "pub_ref",    "value_val",  "freq_min",    "freq_max",   "freq_min_api", "freq_max_api",
      "freq_assgn", "freq_up",    "freq_dn",    "freq_mhz",    "freqmhz",    "adm_ref_id",   "sat_name",
      "stn_name",   "hist_text",  "msg_txt",    "f_highlight", "beam_x",     "emi_rcp",      "freq_sym",
      "d_prot",     "chk_abc",    "f_grp",      "remark"};
  for (const char* key : keys) {
    // Each key is checked with a nil value, so the width comes from the column's rule alone and
    // not from the length of a value.
    OneRow row({{key, nil}});
    const std::string title = FormatPrintHeader({key}, false);
    EXPECT_EQ(title.size(), FormatPrintHeader({key}, true).size()) << key;
    EXPECT_EQ(title.size(), FormatKXField4Print(row.source(), {key}).size()) << key;
  }
  // Latitude: four value columns under one title.
  OneRow lat({{"lat_deg", I(5)}, {"lat_ns", T("N")}, {"lat_min", I(3)}, {"lat_sec", I(4)}});
  const FieldList latFields{"lat_deg", "lat_ns", "lat_min", "lat_sec"};
  // Printed together, the four latitude fields lose their separating blanks: "  5"+"N"+"03"+"04 "
  // gives nine characters, as wide as the title " Latitude".
  EXPECT_EQ(FormatKXField4Print(lat.source(), latFields), "  5N0304 ");
  EXPECT_EQ(FormatPrintHeader(latFields, false), " Latitude");
  // The known differences.
  OneRow res({{"res49ntc", nil}, {"res49ntc_id", nil}, {"d_rcv_api", nil}});
  // res49ntc prints 10 wide under a 12-wide title, and d_rcv_api prints 12 wide under 11, while
  // f_x's title is just the capitalised rest of its name.
  EXPECT_EQ(FormatKXField4Print(res.source(), {"res49ntc"}).size(), 10u);
  EXPECT_EQ(FormatPrintHeader({"res49ntc"}, false).size(), 12u);
  EXPECT_EQ(FormatPrintHeader({"res49ntc_id"}, false).size(), 10u);
  EXPECT_EQ(FormatPrintHeader({"d_rcv_api"}, false).size(), 11u);
  EXPECT_EQ(FormatKXField4Print(res.source(), {"d_rcv_api"}).size(), 12u);
  EXPECT_EQ(FormatPrintHeader({"f_x"}, false), " X");
}

TEST(Windows1252, CodesBecomeTheirCharacters) {
  const std::pair<unsigned char, const char*> cases[] = {
      {'=', "="},       {0x80, "\u20AC"}, {0x96, "\u2013"}, {0x97, "\u2014"}, {0x9F, "\u0178"},
      {0xA0, "\u00A0"}, {0xC4, "\u00C4"}, {0xFF, "\u00FF"}, {0x81, ""},       {0x9D, ""}};
  // Bytes 0x80 to 0x9F map through the Windows-1252 table, bytes from 0xA0 map to the same code
  // point, and codes the table leaves undefined, such as 0x81 and 0x9D, give an empty string.
  for (const auto& [code, utf8] : cases) EXPECT_EQ(windows1252ToUtf8(code), utf8) << int(code);
}

}  // namespace
}  // namespace kx
