/*
 * Turns field values into fixed-width text columns for printed lists, and builds the matching
 * heading and dash lines. Each field name is normalized and lowercased, then looked up first in an
 * exact-name table, then in an ordered prefix table. Anything that matches neither falls back to
 * an 11-character column. Dates are written in a process-wide pattern, computed once from the
 * system locale and cached under a mutex; setProcessDateFormat replaces it. The file also decodes
 * file bytes to UTF-8, passing valid UTF-8 through and converting anything else byte by byte from
 * the Windows-1252 code page.
 */
#include "tools/table_formatting.h"

#include <QLocale>
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <map>
#include <mutex>
#include <optional>

#include "common/prompt.h"
#include "text_helpers.h"

namespace kx {

namespace {

// Guards g_dateFormat, which stays empty until the first processDateFormat or setProcessDateFormat
// call.
std::mutex g_dateFormatMutex;
std::optional<std::string> g_dateFormat;

// The system's short date as a pattern of dd, mm and yyyy.
std::string localeDatePattern() {
  // Each run of one repeated character is handled as a unit. For example, "M/d/yy" becomes
  // "mm/dd/yyyy": a single M gives "mm", a single d gives "dd", any run of y gives "yyyy", and
  // separators are copied.
  const std::string qt = QLocale::system().dateFormat(QLocale::ShortFormat).toStdString();
  std::string out;
  for (std::size_t i = 0; i < qt.size();) {
    const char c = qt[i];
    std::size_t run = 1;
    while (i + run < qt.size() && qt[i + run] == c) ++run;
    if (c == 'd' && run <= 2) {
      out += "dd";
    } else if (c == 'M' && run <= 2) {
      out += "mm";
    } else if (c == 'y') {
      out += "yyyy";
    } else if (c == 'd' || c == 'M') {
      // Day or month names have no place in a short numeric date.
    } else if (c != '\'') {
      out.append(run, c);
    }
    i += run;
  }
  // If any of the three parts is missing, the fixed "dd.mm.yyyy" pattern is used instead.
  if (out.find("dd") == std::string::npos || out.find("mm") == std::string::npos ||
      out.find("yyyy") == std::string::npos)
    return "dd.mm.yyyy";
  return out;
}

std::string writeDate(const std::string& pattern, const DateValue& d) {
  std::string out;
  for (std::size_t i = 0; i < pattern.size();) {
    char buf[16];
    // compare clamps at the end of the pattern, so a shorter tail simply fails to match and is
    // copied as a literal.
    if (pattern.compare(i, 4, "yyyy") == 0) {
      // A blank date keeps the separators and puts spaces in the number slots, so "dd.mm.yyyy"
      // yields "  .  .    " at full width.
      if (d.blank()) {
        out += "    ";
      } else {
        std::snprintf(buf, sizeof buf, "%04d", d.year);
        out += buf;
      }
      i += 4;
    } else if (pattern.compare(i, 2, "dd") == 0 || pattern.compare(i, 2, "mm") == 0) {
      const int n = pattern[i] == 'd' ? d.day : d.month;
      if (d.blank()) {
        out += "  ";
      } else {
        std::snprintf(buf, sizeof buf, "%02d", n);
        out += buf;
      }
      i += 2;
    } else {
      out += pattern[i++];
    }
  }
  return out;
}

bool validDate(int y, int m, int d) {
  if (y < 1 || m < 1 || m > 12 || d < 1) return false;
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  int last = days[m - 1];
  // Gregorian leap rule: 2000 gets 29 days in February, 1900 gets 28.
  if (m == 2 && ((y % 4 == 0 && y % 100 != 0) || y % 400 == 0)) last = 29;
  return d <= last;
}

// Year.month.day with a four-digit year, or the blank date.
DateValue readYmd(const std::string& text) {
  std::vector<std::string> parts;
  std::string cur;
  for (char c : text) {
    if (c == '.') {
      parts.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  parts.push_back(cur);
  // Any malformed input returns the blank DateValue. For example, "2002.09.27" gives 2002, 9, 27,
  // but "02.09.27" fails the four-digit year check and "2002.02.30" fails validDate.
  if (parts.size() != 3 || parts[0].size() != 4) return {};
  int v[3];
  for (int i = 0; i < 3; ++i) {
    // The length cap of 4 keeps stoi within range, and the digit check keeps it from throwing.
    if (parts[i].empty() || parts[i].size() > 4) return {};
    for (char c : parts[i])
      if (!std::isdigit(static_cast<unsigned char>(c))) return {};
    v[i] = std::stoi(parts[i]);
  }
  if (!validDate(v[0], v[1], v[2])) return {};
  return {v[0], v[1], v[2]};
}

std::string fieldText(const FieldValue& value) { return value.asString(); }

std::string whole(const FieldValue& value, int n) {
  if (value.isNil()) return blanks(n);
  // Numbers are right-aligned. One that does not fit is shown as n stars, so 1234567890 at width 9
  // prints "*********".
  std::string s = std::to_string(value.wholeNumber());
  if (static_cast<int>(s.size()) > n) return std::string(static_cast<std::size_t>(n), '*');
  return blanks(n - static_cast<int>(s.size())) + s;
}

std::string frequency(const FieldValue& value) {
  if (value.isNil()) return blanks(13);
  // Six decimals in a 13-character field; anything longer turns into 13 stars.
  const std::string s = fixedNumber(value.number(), 6, 13);
  return s.size() > 13 ? std::string(13, '*') : s;
}

// ---- printed line -------------------------------------------------------

enum class Form {
  Whole,
  Frequency,
  Picture,
  Zeros,
  ZerosApi,
  Date,
  Text,
  Right,
  Classes,
  Action,
  NtwkOrg,
  EmiRcp,
  Nothing
};

// A printed column is lead blanks, then a body of width characters, then trail blanks. Picture
// rules leave width at 0 because formatPicture takes the width from the picture's length.
struct PrintRule {
  Form form;
  int width = 0;
  int lead = 1;
  int trail = 0;
  const char* picture = "";
};

const std::map<std::string, PrintRule>& printRules() {
  static const std::map<std::string, PrintRule> rules = [] {
    std::map<std::string, PrintRule> m;
    auto add = [&m](std::initializer_list<const char*> keys, PrintRule rule) {
      // emplace keeps the first rule when a key appears twice.
      for (const char* k : keys) m.emplace(k, rule);
    };
    add({"ntc_id", "ntcid", "noticeid", "tgt_ntc_id", "res49ntc", "grp_id", "grpid", "groupid", "tgt_grp_id"},
        {Form::Whole, 9});
    add({"pattern_id"}, {Form::Whole, 4});
    add({"seq_no", "seq_no_rec"}, {Form::Whole, 3});
    add({"bdwdth"}, {Form::Whole, 8, 1, 2});
    add({"prd_valid"}, {Form::Whole, 2, 4, 4});
    add({"freq_mhz", "freqmhz", "freq_assgn", "freq_up", "freq_dn"}, {Form::Frequency, 13, 1, 2});
    add({"freq_min", "freq_max", "freq_min_api", "freq_max_api"}, {Form::Frequency, 13, 1, 1});
    add({"long_nom"}, {Form::Picture, 0, 1, 0, "9999.99"});
    add({"long_dec"}, {Form::Picture, 0, 1, 0, "9999.9999"});
    add({"lat_dec"}, {Form::Picture, 0, 1, 0, "999.9999"});
    add({"pux_no", "ssn_no", "pub_no", "ssn_rev_no"}, {Form::Zeros, 4});
    add({"ssn_no_api"}, {Form::ZerosApi, 4});
    add({"d_rcv", "d_hist"}, {Form::Date, 10});
    add({"d_inuse"}, {Form::Date, 11});
    add({"ntc_type", "stn_type", "pux_part", "ntf_rsn", "d_type"}, {Form::Text, 1});
    add({"st_cur"}, {Form::Text, 2});
    add({"adm", "ctry"}, {Form::Text, 3});
    add({"plan_id"}, {Form::Text, 4});
    add({"ssn_type", "rul_id"}, {Form::Text, 5});
    add({"beam_name", "oper_id"}, {Form::Text, 8});
    add({"emircpbeam", "field_name", "table_name"}, {Form::Text, 10});
    add({"prov", "ssn_ref", "pub_ref", "coord_prov", "coordprov", "value_val"}, {Form::Text, 12});
    add({"adm_ref_id"}, {Form::Text, 15});
    add({"sat_name", "stn_name"}, {Form::Text, 20});
    add({"hist_text", "msg_txt"}, {Form::Text, 60});
    add({"stn_cls", "nat_srv"}, {Form::Text, 2, 1, 1});
    add({"coord_st", "agree_st"}, {Form::Text, 1, 2, 1});
    add({"sever_code"}, {Form::Text, 2, 2, 0});
    add({"fdg_reg", "fdg_tex", "fdg_plan"}, {Form::Text, 3, 2, 0});
    add({"in_out"}, {Form::Text, 4, 2, 1});
    add({"stn_clses", "classes"}, {Form::Classes, 11});
    add({"action", "act_code"}, {Form::Action, 1, 0, 1});
    add({"ntwk_org"}, {Form::NtwkOrg, 3, 0});
    add({"val_no"}, {Form::Right, 5});
    add({"grp_id_val"}, {Form::Right, 9});
    add({"lat_deg"}, {Form::Right, 2});
    add({"lat_ns", "long_ew"}, {Form::Right, 1, 0});
    add({"lat_min", "long_min"}, {Form::Zeros, 2, 0});
    add({"lat_sec", "long_sec"}, {Form::Zeros, 2, 0, 1});
    add({"long_deg"}, {Form::Right, 3});
    add({"f_highlight"}, {Form::Nothing, 0, 0});
    return m;
  }();
  return rules;
}

struct PrefixRule {
  const char* prefix;
  PrintRule rule;
};

// Entries are tried in order and the first prefix that matches wins. "d_prot" therefore has to
// stay before "d_" to keep width 10, and exact names in printRules, such as "f_highlight", are
// found before "f_" is tried.
const PrefixRule kPrintPrefixes[] = {
    {"emi_rcp", {Form::EmiRcp, 1, 2, 1}}, {"beam", {Form::Text, 8}},     {"freq_sym", {Form::Text, 2}},
    {"d_prot", {Form::Date, 10}},         {"d_", {Form::Date, 11}},      {"sd_", {Form::Text, 11}},
    {"chk_", {Form::Text, 1, 2, 1}},      {"f_", {Form::Text, 1, 2, 1}},
};

std::string columnText(const PrintRule& rule, const FieldValue& value, std::size_t index,
                       const FieldList& fields) {
  std::string lead = blanks(rule.lead);
  std::string body;
  switch (rule.form) {
    case Form::Whole:
      body = whole(value, rule.width);
      break;
    case Form::Frequency:
      body = frequency(value);
      break;
    case Form::Picture:
      body = formatPicture(value, rule.picture);
      break;
    case Form::Zeros:
      body = MyPadLZeros(value, rule.width);
      break;
    case Form::ZerosApi:
      // A numeric zero prints as blanks rather than as "0000".
      body = value.isNumber() && value.number() == 0 ? blanks(rule.width) : MyPadLZeros(value, rule.width);
      break;
    case Form::Date:
      body = MyPadR(FieldValue::text(FormatDate(value)), rule.width);
      break;
    case Form::Text:
      body = MyPadR(value, rule.width);
      break;
    case Form::Right:
      body = MyPadL(value, rule.width, ' ');
      break;
    case Form::Classes:
      body = value.isNil() ? blanks(rule.width)
                           : MyPadR(FieldValue::text(replaceAll(fieldText(value), ", ", ",")), rule.width);
      break;
    case Form::Action:
      // The first column gets one leading blank and any later column gets two.
      lead = blanks(index == 0 ? 1 : 2);
      body = MyPadR(value, rule.width);
      break;
    case Form::NtwkOrg: {
      const bool filled = !value.isNil() && !trim(fieldText(value)).empty();
      // A filled value right after an "adm" column gets "/" in place of the blank, joining the two
      // columns as adm/org. This matches the "/Org" heading that headRule gives the same position.
      lead = filled && index > 0 && lower(fields[index - 1]) == "adm" ? "/" : " ";
      body = MyPadR(value, rule.width);
      break;
    }
    case Form::EmiRcp:
      body =
          !value.isNil() && upper(fieldText(value)) == "X" ? blanks(rule.width) : MyPadR(value, rule.width);
      break;
    case Form::Nothing:
      // Returns an empty string, so the column takes no space at all, lead and trail included.
      return {};
  }
  return lead + body + blanks(rule.trail);
}

// ---- headings -----------------------------------------------------------

struct HeadRule {
  std::string title;
  std::string rule;
};

// Each title and its dash line are sized to the printed column. For example, "adm" prints as one
// blank plus 3 characters, and its heading " Adm" is 4 characters. " Latitude" (9 characters)
// covers lat_deg, lat_ns, lat_min and lat_sec together (3+1+2+3), which is why those get empty
// headings below.
const std::map<std::string, HeadRule>& headRules() {
  static const std::map<std::string, HeadRule> rules = [] {
    std::map<std::string, HeadRule> m;
    auto add = [&m](std::initializer_list<const char*> keys, std::string title, std::string rule) {
      for (const char* k : keys) m.emplace(k, HeadRule{title, rule});
    };
    auto d = [](int n) { return std::string(static_cast<std::size_t>(n), '-'); };
    auto pad = [](const char* text, int n) { return MyPadR(FieldValue::text(text), n); };
    add({"ntc_type", "stn_type"}, " T", " -");
    add({"ntf_rsn"}, " R", " -");
    add({"d_type"}, " F", " -");
    add({"pux_part"}, "  ", " -");
    add({"st_cur"}, " St", " --");
    add({"adm"}, " Adm", " " + d(3));
    add({"ctry"}, " Cty", " " + d(3));
    add({"seq_no"}, " Seq", " " + d(3));
    add({"seq_no_rec"}, " Row", " " + d(3));
    add({"stn_cls"}, " Cls", " " + d(3));
    add({"nat_srv"}, " Srv", " " + d(3));
    add({"coord_st"}, " CSt", " " + d(3));
    add({"agree_st"}, " R/O", " " + d(3));
    add({"sever_code"}, " F/W", " " + d(3));
    add({"pux_no", "ssn_no", "pub_no"}, " Pub#", " " + d(4));
    add({"ssn_rev_no"}, " SS#r", " " + d(4));
    add({"ssn_no_api"}, " SS# ", " " + d(4));
    add({"plan_id"}, " Plan", " " + d(4));
    add({"pattern_id"}, " P-ID", " " + d(4));
    add({"fdg_reg"}, " 13A1", " " + d(4));
    add({"fdg_plan"}, " 13A2", " " + d(4));
    add({"fdg_tex"}, " 13A3", " " + d(4));
    add({"ssn_type"}, " SSTyp", " " + d(5));
    add({"rul_id"}, " ErrID", " " + d(5));
    add({"val_no"}, " ErrNo", " " + d(5));
    add({"in_out"}, " In/Out", " ------");
    add({"long_nom"}, " OrbLong", " " + d(7));
    add({"lat_dec", "lat_deg"}, " Latitude", " " + d(8));
    add({"beam_name"}, " BeamName", " " + d(8));
    add({"oper_id"}, " Operator", " " + d(8));
    add({"ntc_id", "ntcid", "noticeid"}, "  Ntwk ID ", " " + d(9));
    add({"tgt_ntc_id", "tgt_grp_id"}, " Target ID", " " + d(9));
    add({"res49ntc_id"}, "  Res49 ID", " " + d(9));
    add({"grp_id", "grpid", "groupid", "grp_id_val"}, "  Group ID", " " + d(9));
    add({"long_dec", "long_deg"}, " Longitude", " " + d(9));
    add({"prd_valid"}, " Validity ", " " + d(8) + " ");
    add({"d_rcv"}, " Received  ", " " + d(10));
    add({"d_hist"}, " Date      ", " " + d(10));
    add({"d_rcv_api"}, " Rcvd (API)", " " + d(10));
    add({"emircpbeam"}, " BeamEmiRcp", " " + d(10));
    add({"field_name"}, " Field Name", " " + d(10));
    add({"table_name"}, " Table Name", " " + d(10));
    add({"bdwdth"}, " BandWidth ", " " + d(9) + " ");
    add({"d_inuse", "sd_inuse"}, " Date In Use", " " + d(11));
    add({"stn_clses", "classes"}, " Classes    ", " " + d(11));
    add({"prov"}, " " + pad("Provision", 12), " " + d(12));
    add({"coord_prov", "coordprov"}, " " + pad("Coord-Provn", 12), " " + d(12));
    add({"ssn_ref", "pub_ref"}, " Pub Ref     ", " " + d(12));
    add({"value_val"}, " Field Value ", " " + d(12));
    add({"freq_min"}, " Min Freq(MHz) ", " " + d(13) + " ");
    add({"freq_max"}, " Max Freq(MHz) ", " " + d(13) + " ");
    add({"freq_min_api"}, " Min Freq(API) ", " " + d(13) + " ");
    add({"freq_max_api"}, " Max Freq(API) ", " " + d(13) + " ");
    add({"freq_assgn"}, "   Frequency    ", " " + d(14) + " ");
    add({"freq_up"}, " Uplink Freq.   ", " " + d(14) + " ");
    add({"freq_dn"}, " Downlink Freq. ", " " + d(14) + " ");
    add({"freq_mhz", "freqmhz"}, " Frequency(MHz) ", " " + d(14) + " ");
    add({"adm_ref_id"}, " " + pad("Adm Ref ID", 15), " " + d(15));
    add({"sat_name"}, " " + pad("Satellite Name", 20), " " + d(20));
    add({"stn_name"}, " " + pad("Station Name", 20), " " + d(20));
    add({"hist_text"}, " " + pad("History Text / Operator Comments", 60), " " + d(60));
    add({"msg_txt"}, " Validation Error Message" + blanks(36), " " + d(60));
    add({"lat_ns", "lat_min", "lat_sec", "long_ew", "long_min", "long_sec", "f_highlight"}, "", "");
    return m;
  }();
  return rules;
}

// Characters from..from+2 of the key, the first in capitals (shorter keys give less).
std::string keyLetters(const std::string& key, std::size_t from) {
  // For example, "chk_coord" read from 4 gives "Coo", and a key no longer than from gives an empty
  // string.
  std::string part = from < key.size() ? key.substr(from, 3) : std::string();
  if (!part.empty()) part[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(part[0])));
  return part;
}

HeadRule headRule(const std::string& key, std::size_t index, const FieldList& fields) {
  const std::string k = lower(key);
  // The heading widths here follow the position-dependent lead that columnText uses for the same
  // fields.
  if (k == "action" || k == "act_code") return index == 0 ? HeadRule{"+/-", "---"} : HeadRule{" +/-", " ---"};
  if (k == "ntwk_org") {
    if (index > 0 && lower(fields[index - 1]) == "adm") return {"/Org", "----"};
    return {" Org", " ---"};
  }
  const auto& rules = headRules();
  if (const auto it = rules.find(k); it != rules.end()) return it->second;
  // These prefix headings parallel kPrintPrefixes for keys that headRules does not list.
  if (startsWith(k, "beam")) return {" BeamName", " --------"};
  if (startsWith(k, "emi_rcp")) return {" E/R", " ---"};
  if (startsWith(k, "freq_sym")) return {" Hz", " --"};
  if (startsWith(k, "d_prot")) return {" Protected ", " ----------"};
  if (startsWith(k, "chk_")) return {" " + keyLetters(key, 4), " ---"};
  if (startsWith(k, "f_")) return {" " + keyLetters(key, 2), " ---"};
  // Unknown fields get their name bracketed and capitalized, padded to 11 characters: "remark"
  // becomes " [Remark]    ". This matches the 11-character fallback in FormatKXField4Print.
  std::string name = "[";
  if (!key.empty()) {
    name += static_cast<char>(std::toupper(static_cast<unsigned char>(key[0])));
    name += lower(key.substr(1));
  }
  name += "]";
  return {" " + MyPadR(FieldValue::text(name), 11), " " + std::string(11, '-')};
}

}  // namespace

std::string processDateFormat() {
  std::lock_guard lock(g_dateFormatMutex);
  // The locale is read only once per process unless setProcessDateFormat replaces the pattern.
  if (!g_dateFormat) g_dateFormat = localeDatePattern();
  return *g_dateFormat;
}

// The pattern is stored as given. writeDate treats any text other than yyyy, dd and mm as literal
// characters.
void setProcessDateFormat(std::string pattern) {
  std::lock_guard lock(g_dateFormatMutex);
  g_dateFormat = std::move(pattern);
}

std::string processDate(const DateValue& date) { return writeDate(processDateFormat(), date); }

// Pads with spaces on the right, or cuts to width; a negative width counts as 0.
std::string MyPadR(const FieldValue& value, std::int32_t width) {
  const auto n = static_cast<std::size_t>(std::max<std::int32_t>(width, 0));
  if (value.isNil()) return std::string(n, ' ');
  std::string s = value.asString();
  s.resize(n, ' ');
  return s;
}

std::string MyPadL(const FieldValue& value, std::int32_t width, char fill) {
  const auto n = static_cast<std::size_t>(std::max<std::int32_t>(width, 0));
  if (value.isNil()) return std::string(n, fill);
  std::string s = value.asString();
  // A value that is too long keeps its leftmost characters, so "12345" at width 3 gives "123".
  if (s.size() >= n) return s.substr(0, n);
  return std::string(n - s.size(), fill) + s;
}

std::string MyPadLZeros(const FieldValue& value, std::int32_t width) {
  // A nil value gives blanks rather than zeros.
  if (value.isNil()) return blanks(width);
  return MyPadL(value, width, '0');
}

std::string FormatDate(const FieldValue& value) {
  static const std::string kBlank = "  .  .  ";
  std::string text;
  if (value.isText()) {
    // Text is trimmed and cut to 10 characters, which drops any time part of "2002-09-27
    // 00:00:00".
    text = trim(value.textValue()).substr(0, 10);
  } else if (value.isDate()) {
    text = value.asString();
  } else {
    text = value.asString();
  }
  // Empty text, or text that starts with two spaces as a blank date's text does, prints as the
  // blank mask.
  if (trim(text).empty() || text.compare(0, 2, "  ") == 0) return kBlank;
  text = replaceAll(replaceAll(text, "-", "."), "/", ".");
  // A compact "20020927" is split into "2002.09.27" so that readYmd can read it.
  if (text.size() == 8) {
    text.insert(4, ".");
    text.insert(7, ".");
  }
  // With the pattern "dd.mm.yyyy", "2002-09-27" comes out as "27.09.2002". Text that readYmd
  // rejects is written as a blank date.
  const std::string written = writeDate(processDateFormat(), readYmd(text));
  return written.find("/  /") != std::string::npos ? kBlank : written;
}

std::string FormatLatitude(DataServer& server) {
  const FieldValue ns = server.FieldGet("lat_ns");
  // Without a hemisphere letter the result is empty. Otherwise deg 5, "N", min 3, sec 7 give "05 N
  // 03 07".
  if (ns.isNil() || trim(ns.asString()).empty()) return {};
  return MyPadLZeros(server.FieldGet("lat_deg"), 2) + " " + MyPadL(ns, 1, ' ') + " " +
         MyPadLZeros(server.FieldGet("lat_min"), 2) + " " + MyPadLZeros(server.FieldGet("lat_sec"), 2);
}

std::string FormatLongitude(DataServer& server) {
  const FieldValue ew = server.FieldGet("long_ew");
  if (ew.isNil() || trim(ew.asString()).empty()) return {};
  // Degrees are padded with spaces to width 3, not with zeros as in FormatLatitude.
  return MyPadL(server.FieldGet("long_deg"), 3, ' ') + " " + MyPadL(ew, 1, ' ') + " " +
         MyPadLZeros(server.FieldGet("long_min"), 2) + " " + MyPadLZeros(server.FieldGet("long_sec"), 2);
}

std::string fieldKey(std::string_view fieldName) {
  // Normalizes names before the rule lookups: "-" becomes "_" and a doubled underscore becomes a
  // single one.
  return replaceAll(replaceAll(std::string(fieldName), "__", "_"), "-", "_");
}

std::string formatPicture(const FieldValue& value, std::string_view picture) {
  const int width = static_cast<int>(picture.size());
  if (value.isNil()) return blanks(width);
  const auto dot = picture.find('.');
  // The picture "9999.99" gives width 7 with 2 decimals. A value too wide for it prints as 7
  // stars.
  const int decimals = dot == std::string_view::npos ? 0 : static_cast<int>(picture.size() - dot - 1);
  const std::string s = fixedNumber(value.number(), decimals, width);
  return static_cast<int>(s.size()) > width ? std::string(static_cast<std::size_t>(width), '*') : s;
}

std::string FormatKXField4Print(const RowSource& source, const FieldList& fields) {
  auto* const* server = std::get_if<DataServer*>(&source);
  auto* const* browser = std::get_if<DataBrowser*>(&source);
  // The variant must hold a non-null DataServer or DataBrowser pointer; otherwise an error box is
  // shown and an empty line is returned.
  if ((server == nullptr || *server == nullptr) && (browser == nullptr || *browser == nullptr)) {
    errorBox(
        "", "Programming error in function FormatKXField4Print!\nsource parameter is class: not an object! ");
    return {};
  }
  std::string line;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    const std::string& name = fields[i];
    FieldValue value;
    BrowserColumn* column = nullptr;
    if (server && *server) {
      value = (*server)->FieldGet(name);
    } else {
      column = (*browser)->GetColumn(std::string_view(name));
      // A column the browser does not have leaves value default-constructed.
      if (column) value = column->Value();
    }
    const std::string key = lower(fieldKey(name));
    const auto& rules = printRules();
    if (const auto it = rules.find(key); it != rules.end()) {
      line += columnText(it->second, value, i, fields);
      continue;
    }
    const auto prefix = std::find_if(std::begin(kPrintPrefixes), std::end(kPrintPrefixes),
                                     [&key](const PrefixRule& p) { return startsWith(key, p.prefix); });
    if (prefix != std::end(kPrintPrefixes)) {
      line += columnText(prefix->rule, value, i, fields);
      continue;
    }
    const std::string formatted = server && *server ? (*server)->FieldGetFormatted(name)
                                                    : (column ? column->TextValue() : std::string());
    // Fallback column: one blank plus the source's own formatted text, padded or cut to 11
    // characters.
    line += " " + MyPadR(FieldValue::text(formatted), 11);
  }
  return line;
}

std::string FormatPrintHeader(const FieldList& fields, bool rule) {
  std::string titles;
  std::string rules;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    const HeadRule part = headRule(fieldKey(fields[i]), i, fields);
    titles += part.title;
    rules += part.rule;
  }
  // With rule set, only the dash line is returned; otherwise only the titles. Callers build the
  // two lines with two calls.
  return rule ? rules : titles;
}

std::string windows1252ToUtf8(unsigned char code) {
  // Code points of 128..159; 0 where the code page assigns nothing.
  static constexpr char32_t kHigh[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                         0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                         0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                         0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};
  // Bytes below 0x80 and from 0xA0 up keep their own value as the code point; only 128..159 go
  // through the table.
  const char32_t point = code >= 0x80 && code < 0xA0 ? kHigh[code - 0x80] : code;
  std::string out;
  // Unassigned bytes produce no output at all.
  if (point == 0) return out;
  if (point < 0x80) {
    out += static_cast<char>(point);
  } else if (point < 0x800) {
    out += static_cast<char>(0xC0 | (point >> 6));
    out += static_cast<char>(0x80 | (point & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (point >> 12));
    out += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (point & 0x3F));
  }
  return out;
}

namespace {

// Whether the bytes are well-formed UTF-8 (no overlong forms, no surrogates,
// nothing above U+10FFFF).
bool validUtf8(std::string_view bytes) {
  std::size_t i = 0;
  while (i < bytes.size()) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    // length counts the continuation bytes that follow the lead byte. low and high narrow the
    // range allowed for the first continuation byte.
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;
    if (c < 0x80) {
      ++i;
      continue;
    } else if (c >= 0xC2 && c <= 0xDF) {
      length = 1;
    } else if (c >= 0xE0 && c <= 0xEF) {
      length = 2;
      // 0xE0 with A0 or above rules out overlong forms, and 0xED capped at 9F rules out
      // surrogates.
      if (c == 0xE0) low = 0xA0;
      if (c == 0xED) high = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      length = 3;
      // 0xF0 with 90 or above rules out overlong forms, and 0xF4 capped at 8F keeps points at or
      // below U+10FFFF.
      if (c == 0xF0) low = 0x90;
      if (c == 0xF4) high = 0x8F;
    } else {
      // 0x80..0xC1 and 0xF5 and above can never start a sequence.
      return false;
    }
    // A sequence cut off by the end of the input counts as invalid.
    if (i + length >= bytes.size()) return false;
    for (std::size_t k = 1; k <= length; ++k) {
      const auto next = static_cast<unsigned char>(bytes[i + k]);
      if (next < (k == 1 ? low : 0x80) || next > (k == 1 ? high : 0xBF)) return false;
    }
    i += length + 1;
  }
  return true;
}

}  // namespace

std::string textFromFileBytes(std::string_view bytes) {
  if (validUtf8(bytes)) {
    // A leading UTF-8 byte order mark is dropped. Pure ASCII also passes as valid and is returned
    // unchanged.
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
    return std::string(bytes);
  }
  std::string text;
  // Room for a quarter more is reserved because bytes at 0x80 and above grow to two or three
  // bytes.
  text.reserve(bytes.size() + bytes.size() / 4);
  for (const char c : bytes) text += windows1252ToUtf8(static_cast<unsigned char>(c));
  return text;
}

}  // namespace kx
