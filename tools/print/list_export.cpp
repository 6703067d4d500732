/*
 * Turns one row of a DataServer or a DataBrowser into export text: CSV, fixed-width (SDF), an HTML
 * table row, or one value per line. Each formatter walks the given field list and asks the row
 * source for either the raw FieldValue or its display text. A null source pointer or an unknown
 * column gives an empty result. SDF widths and padding come from a static per-field table with
 * prefix fallbacks. HTML alignment comes from another static table with a length-based fallback.
 * BrowserOrder2Array builds the field list in a browser's on-screen column order.
 */
#include "tools/list_export.h"

#include <algorithm>
#include <map>

#include "text_helpers.h"

namespace kx {

namespace {

const char* const kCrLf = "\r\n";

// Looks up the raw value by name: a server is asked directly, a browser through its column. A null
// pointer or an unknown column yields a default FieldValue.
FieldValue rawValue(const RowSource& source, const std::string& name) {
  if (auto* const* server = std::get_if<DataServer*>(&source); server && *server)
    return (*server)->FieldGet(name);
  if (auto* const* browser = std::get_if<DataBrowser*>(&source); browser && *browser) {
    if (BrowserColumn* column = (*browser)->GetColumn(std::string_view(name))) return column->Value();
  }
  return {};
}

// Same lookup as rawValue, but returns the source's display text, and an empty string when nothing
// matches.
std::string formattedText(const RowSource& source, const std::string& name) {
  if (auto* const* server = std::get_if<DataServer*>(&source); server && *server)
    return (*server)->FieldGetFormatted(name);
  if (auto* const* browser = std::get_if<DataBrowser*>(&source); browser && *browser) {
    if (BrowserColumn* column = (*browser)->GetColumn(std::string_view(name))) return column->TextValue();
  }
  return {};
}

// ---- fixed width ---------------------------------------------------------

enum class Sdf { R, Z, ZBlank, P, D, Formatted };

// How one SDF field is written: the conversion kind, the padded width and, for P, the picture
// string.
struct SdfRule {
  Sdf conversion;
  int width = 0;
  const char* picture = "";
};

// Built once on first call. Keys are lower case to match sdfRule's lookup, and emplace keeps the
// first rule should a name appear twice.
const std::map<std::string, SdfRule>& sdfRules() {
  static const std::map<std::string, SdfRule> rules = [] {
    std::map<std::string, SdfRule> m;
    auto add = [&m](std::initializer_list<const char*> names, SdfRule rule) {
      for (const char* n : names) m.emplace(n, rule);
    };
    add({"ntc_id", "tgt_ntc_id", "tgt_grp_id", "grp_id_val"}, {Sdf::Z, 9});
    add({"grp_id", "grpid"}, {Sdf::ZBlank, 9});
    add({"bdwdth"}, {Sdf::ZBlank, 8});
    add({"val_no"}, {Sdf::Z, 5});
    add({"pux_no", "seq_no", "seq_no_rec", "pattern_id", "ssn_no", "ssn_rev_no"}, {Sdf::Z, 4});
    add({"prd_valid"}, {Sdf::ZBlank, 2});
    add({"hist_text", "msg_txt"}, {Sdf::R, 60});
    add({"adm_ref_id", "sat_name", "stn_name"}, {Sdf::R, 20});
    add({"prov", "ssn_ref", "coord_prov", "value_val"}, {Sdf::R, 12});
    add({"field_name", "table_name"}, {Sdf::R, 10});
    add({"oper_id", "stn_clses"}, {Sdf::R, 8});
    add({"emircpbeam"}, {Sdf::R, 6});
    add({"ssn_type", "rul_id"}, {Sdf::R, 5});
    add({"beam_name", "in_out"}, {Sdf::R, 4});
    add({"adm", "ctry", "ntwk_org"}, {Sdf::R, 3});
    add({"st_cur", "fdg_reg", "stn_cls", "nat_srv", "sever_code"}, {Sdf::R, 2});
    add({"ntc_type", "action", "act_code", "pux_part", "ntf_rsn", "emi_rcp", "freq_sym", "agree_st",
         "d_type"},
        {Sdf::R, 1});
    add({"long_nom"}, {Sdf::P, 0, "9999.99"});
    add({"long_dec"}, {Sdf::P, 0, "9999.9999"});
    add({"lat_dec"}, {Sdf::P, 0, "999.9999"});
    add({"freq_assgn"}, {Sdf::P, 0, "99999.99999"});
    add({"freq_mhz", "freqmhz", "freq_min", "freq_max"}, {Sdf::P, 0, "999999.999999"});
    return m;
  }();
  return rules;
}

// An exact table match wins, then the prefixes in order. "d_type" stays R width 1 because it is
// listed, while an unlisted "d_end" takes the date form. Any unlisted name without a known prefix
// uses display text padded to 12.
SdfRule sdfRule(const std::string& name) {
  const std::string n = lower(name);
  if (const auto it = sdfRules().find(n); it != sdfRules().end()) return it->second;
  if (startsWith(n, "emi_rcp")) return {Sdf::R, 1};
  if (startsWith(n, "beam")) return {Sdf::R, 6};
  if (startsWith(n, "d_")) return {Sdf::D};
  if (startsWith(n, "sd_")) return {Sdf::R, 10};
  return {Sdf::Formatted, 12};
}

// ---- HTML ----------------------------------------------------------------

enum class Align { Right, Center, LeftNoWrap };

// Static map from lower-case field name to HTML cell alignment.
const std::map<std::string, Align>& htmlAlignments() {
  static const std::map<std::string, Align> align = [] {
    std::map<std::string, Align> m;
    for (const char* n : {"freq_mhz", "freqmhz", "freq_assgn", "freq_max", "freq_min", "freq_max_api",
                          "freq_min_api", "freq_up", "freq_dn"})
      m.emplace(n, Align::Right);
    for (const char* n : {"ntc_id", "ntcid", "noticeid", "res49ntc", "tgt_ntc_id", "grp_id", "grpid",
                          "groupid", "grp_id_val", "tgt_grp_id"})
      m.emplace(n, Align::Center);
    for (const char* n : {"sat_name", "stn_name", "hist_text", "msg_txt", "remark", "comment", "lsp_name",
                          "vehicle", "mfct_name", "facility"})
      m.emplace(n, Align::LeftNoWrap);
    return m;
  }();
  return align;
}

// Data from the database is written as text, never as markup.
std::string escapeHtml(const std::string& s) {
  // Only &, < and > are replaced; every other character is copied.
  std::string out;
  for (char c : s) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

}  // namespace

// Sizes the list to the column count, then puts each column's name symbol at its visual position
// minus one. A missing column, or a position outside 1..n, leaves an empty string in that slot. A
// negative count gives an empty list.
void BrowserOrder2Array(const DataBrowser& browser, FieldList& fields) {
  const int n = browser.ColumnCount();
  fields.assign(static_cast<std::size_t>(std::max(n, 0)), std::string());
  for (int i = 1; i <= n; ++i) {
    const BrowserColumn* column = browser.GetColumn(i);
    if (!column) continue;
    const int pos = column->VisualPos();
    if (pos >= 1 && pos <= n) fields[static_cast<std::size_t>(pos - 1)] = column->NameSym();
  }
}

// Names are upper-cased and joined with the delimiter, with none before the first.
std::string FormatCSVHeader(const FieldList& fields, std::string_view delimiter) {
  std::string out;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) out += delimiter;
    out += upper(fields[i]);
  }
  return out;
}

std::string FormatAsCSV(const RowSource& source, const FieldList& fields, std::string_view delimiter) {
  std::string out;
  for (const std::string& name : fields) {
    out += trim(formattedText(source, name));
    // Every value is trimmed and followed by the delimiter, and the last delimiter is cut
    // afterwards: "1;2;" becomes "1;2". With no fields the resize clamps to zero.
    out += delimiter;
  }
  out.resize(out.size() >= delimiter.size() ? out.size() - delimiter.size() : 0);
  return out;
}

std::string FormatAsSDF(const RowSource& source, const FieldList& fields) {
  // There are no separators: fields are laid end to end, so the widths fix column positions.
  std::string out;
  for (const std::string& name : fields) {
    const SdfRule rule = sdfRule(name);
    switch (rule.conversion) {
      case Sdf::R:
        out += MyPadR(rawValue(source, name), rule.width);
        break;
      case Sdf::Z:
        out += MyPadL(rawValue(source, name), rule.width, '0');
        break;
      case Sdf::ZBlank:
        out += MyPadLZeros(rawValue(source, name), rule.width);
        break;
      case Sdf::P:
        out += formatPicture(rawValue(source, name), rule.picture);
        break;
      case Sdf::D:
        out += FormatDate(rawValue(source, name));
        break;
      case Sdf::Formatted:
        // The Formatted kind pads the source's display text, wrapped as a text value, to the
        // rule's width.
        out += MyPadR(FieldValue::text(formattedText(source, name)), rule.width);
        break;
    }
  }
  return out;
}

std::string FormatHTMLHeader(const std::vector<HtmlHeading>& headings) {
  std::string out = std::string("  <tr>") + kCrLf;
  for (const HtmlHeading& h : headings) {
    // Symbol headings are upper-cased, and newlines in any heading become <br> so a multi-line
    // title stays in one cell.
    const std::string text = replaceAll(h.symbol ? upper(h.text) : h.text, "\n", "<br>");
    out += std::string("    <td align=\"center\" bgcolor=\"#E0E0E0\"><font size=\"2\"><b>") + text +
           "</b></td>" + kCrLf;
  }
  return out;
}

std::string FormatAsHTML(const RowSource& source, const FieldList& fields, int mode) {
  std::string colour;
  // Mode 1 colours the whole row red when the row's sever_code displays exactly F.
  if (mode == 1 && formattedText(source, "sever_code") == "F") colour = " color=\"red\"";
  std::string out = std::string("  <tr>") + kCrLf;
  for (const std::string& name : fields) {
    const std::string value = trim(formattedText(source, name));
    // Empty cells get a non-breaking space, and shownLength counts it as 6 for the alignment
    // choice.
    const std::string cell = value.empty() ? "&nbsp;" : escapeHtml(value);
    const std::size_t shownLength = value.empty() ? 6 : value.size();
    std::string align;
    const auto it = htmlAlignments().find(lower(name));
    // Listed names use their fixed alignment. Other values are left-aligned without wrapping when
    // longer than 13 characters and centred otherwise: "ABC" centres, while a 20-character value
    // goes left.
    const Align a =
        it != htmlAlignments().end() ? it->second : (shownLength > 13 ? Align::LeftNoWrap : Align::Center);
    switch (a) {
      case Align::Right:
        align = "\"right\"";
        break;
      case Align::Center:
        align = "\"center\"";
        break;
      case Align::LeftNoWrap:
        align = "\"left\" NOWRAP";
        break;
    }
    out += "    <td align=" + align + "><font size=\"2\"" + colour + ">" + cell + "</font></td>" + kCrLf;
  }
  // The row closes after an extra line break.
  out += std::string(kCrLf) + "  </tr>" + kCrLf;
  return out;
}

std::string FormatAsXL(const RowSource& source, const FieldList& fields) {
  std::string out;
  // Each field goes on its own CRLF-terminated, trimmed line, the last one included.
  for (const std::string& name : fields) out += trim(formattedText(source, name)) + kCrLf;
  return out;
}

}  // namespace kx
