// Format of numbers: custom formats of up to three sections (positive;
// negative; zero) with digits, thousands, percent, exponent and literals.
#include "jet_number_format.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "c_numbers.h"

namespace kx::jet::ext {
namespace {

// Rounds half away from zero, as Format does, a value within a rounding
// error of the half counting as the half.
double roundAway(double v, int places) {
  // Scales to whole units of the last place, e.g. 2.5 at 0 places is x = 2.5, floor(3.0 + a tiny
  // margin) = 3, and -2.5 gives -3 through copysign; the margin grows with x so that a value just
  // under a half still rounds up.
  const double scale = std::pow(10.0, places);
  const double x = std::fabs(v) * scale;
  const double r = std::floor(x + 0.5 + 1e-9 * std::max(1.0, x));
  return std::copysign(r / scale, v);
}

std::string grouped(const std::string& digits) {
  std::string out;
  const size_t n = digits.size();
  for (size_t i = 0; i < n; ++i) {
    // A comma goes before each digit that has a multiple of three digits after it: "1234567" (n =
    // 7) gets commas before indexes 1 and 4, giving "1,234,567".
    if (i > 0 && (n - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

// One section of a custom number format: 0 and # digits, '.', ',' between
// digits for thousands, % (times 100), E+ E- e+ e- for an exponent, "text"
// and \c literal, other characters as they are.
std::string formatNumber(double value, const std::string& f, bool withSign) {
  struct Item {
    bool digit;
    char ch;
    std::string text;
  };
  std::vector<Item> intItems, fracItems, expItems;
  std::string prefix, suffix;
  bool point = false, grouping = false, percent = false, scientific = false, expPlus = false;
  bool digitsSeen = false;
  std::vector<Item>* current = &intItems;
  // Text before the first placeholder goes to the prefix; text in the integer part, or after a
  // fraction or exponent digit, stays in that part's items; text right after '.' or E+ with no
  // digit yet goes to the suffix.
  auto literal = [&](const std::string& s) {
    if (!digitsSeen)
      prefix += s;
    else if (!current->empty() || current == &intItems)
      current->push_back({false, 0, s});
    else
      suffix += s;
  };
  for (size_t i = 0; i < f.size(); ++i) {
    const char c = f[i];
    if (c == '0' || c == '#') {
      digitsSeen = true;
      current->push_back({true, c, {}});
    } else if (c == '.' && !point && !scientific) {
      point = true;
      digitsSeen = true;
      current = &fracItems;
    } else if (c == ',' && digitsSeen && current == &intItems) {
      grouping = true;
    } else if (c == '%') {
      percent = true;
      literal("%");
    } else if ((c == 'E' || c == 'e') && i + 1 < f.size() && (f[i + 1] == '+' || f[i + 1] == '-') &&
               digitsSeen && !scientific) {
      scientific = true;
      expPlus = f[i + 1] == '+';
      ++i;
      current = &expItems;
    } else if (c == '"') {
      const size_t close = f.find('"', i + 1);
      const size_t end = close == std::string::npos ? f.size() : close;
      literal(f.substr(i + 1, end - i - 1));
      i = end;
    } else if (c == '\\' && i + 1 < f.size()) {
      literal(std::string(1, f[++i]));
    } else {
      literal(std::string(1, c));
    }
  }
  // Literals after the last digit of the integer part belong to the suffix.
  std::vector<Item>& last = point ? fracItems : intItems;
  // Without an exponent, text that follows the last placeholder is moved to the suffix, so "0.00
  // kg" keeps " kg" after the number rather than among the digits.
  if (!scientific) {
    while (!last.empty() && !last.back().digit) {
      suffix = last.back().text + suffix;
      last.pop_back();
    }
  }
  if (percent) value *= 100;
  const bool negative = value < 0;
  double v = std::fabs(value);
  int minFrac = 0, maxFrac = 0, minInt = 0;
  // maxFrac counts every fraction placeholder and minFrac ends at the last '0': "0.0#0#" gives
  // maxFrac 4 and minFrac 3.
  for (const Item& it : fracItems)
    if (it.digit) {
      ++maxFrac;
      if (it.ch == '0') minFrac = maxFrac;
    }
  for (const Item& it : intItems)
    if (it.digit && it.ch == '0') ++minInt;
  int exponent = 0;
  if (scientific && v != 0) {
    int intDigits = 0;
    for (const Item& it : intItems) intDigits += it.digit ? 1 : 0;
    intDigits = std::max(intDigits, 1);
    // The exponent leaves as many digits before the point as the format has: 12345 with one
    // integer digit gives exponent 4 and v = 1.2345.
    exponent = static_cast<int>(std::floor(std::log10(v))) - (intDigits - 1);
    v /= std::pow(10.0, exponent);
    // If rounding would carry into a new digit, as 9.999 at two places becoming 10.00, one more
    // power of ten is taken out so the result reads 1.00E+1.
    if (roundAway(v, maxFrac) >= std::pow(10.0, intDigits)) {
      v /= 10;
      ++exponent;
    }
  }
  v = roundAway(v, maxFrac);
  char buf[400];
  kx::sql::printC(buf, sizeof buf, "%.*f", maxFrac, v);
  std::string all = buf;
  const size_t dot = all.find('.');
  std::string intDigits = all.substr(0, dot);
  std::string frac = dot == std::string::npos ? "" : all.substr(dot + 1);
  while (static_cast<int>(frac.size()) > minFrac && frac.back() == '0') frac.pop_back();
  // With no '0' in the integer part a lone zero is dropped, so "#.00" prints 0.5 as ".50".
  if (intDigits == "0" && minInt == 0) intDigits.clear();
  while (static_cast<int>(intDigits.size()) < minInt) intDigits = "0" + intDigits;

  std::string intText;
  bool interleaved = false;
  for (const Item& it : intItems) interleaved = interleaved || !it.digit;
  // Without text among the integer placeholders, the whole integer part is written at once.
  if (!interleaved) {
    intText = grouping ? grouped(intDigits) : intDigits;
  } else {
    // Digits fill the placeholders from the right; the first takes the rest.
    int firstDigit = -1;
    for (size_t k = 0; k < intItems.size(); ++k)
      if (intItems[k].digit && firstDigit < 0) firstDigit = static_cast<int>(k);
    // Digits are used from the right and the leftmost placeholder takes all that remain:
    // "000-0000" with 1234567 gives "123-4567".
    size_t left = intDigits.size();
    for (int k = static_cast<int>(intItems.size()) - 1; k >= 0; --k) {
      const Item& it = intItems[static_cast<size_t>(k)];
      if (!it.digit) {
        intText = it.text + intText;
      } else if (k == firstDigit) {
        intText = intDigits.substr(0, left) + intText;
        left = 0;
      } else if (left > 0) {
        intText = intDigits[--left] + intText;
      }
    }
  }
  std::string out = prefix;
  // The sign is added only when the printed, rounded value is not zero, so -0.001 with "0.00"
  // gives "0.00".
  if (negative && withSign && (kx::sql::readRealC(all.c_str()) != 0 || v != 0)) out = "-" + out;
  out += intText;
  // The point stays when the format has no fraction placeholders ("0." prints 5 as "5."), but goes
  // when every '#' digit was trimmed away ("0.##" prints 5 as "5").
  if (point && (!frac.empty() || maxFrac == 0)) out += "." + frac;
  if (scientific) {
    int expMin = 0;
    for (const Item& it : expItems) expMin += it.digit && it.ch == '0' ? 1 : 0;
    std::string e = std::to_string(std::abs(exponent));
    while (static_cast<int>(e.size()) < expMin) e = "0" + e;
    out += std::string("E") + (exponent < 0 ? "-" : expPlus ? "+" : "") + e;
    for (const Item& it : expItems)
      if (!it.digit) out += it.text;
  }
  return out + suffix;
}

std::vector<std::string> sections(const std::string& f) {
  std::vector<std::string> out(1);
  bool quoted = false;
  for (size_t i = 0; i < f.size(); ++i) {
    if (f[i] == '"') quoted = !quoted;
    // An escaped character is copied with its backslash, so "\;" does not split sections.
    if (f[i] == '\\' && i + 1 < f.size()) {
      out.back() += f.substr(i, 2);
      ++i;
      continue;
    }
    if (f[i] == ';' && !quoted)
      out.emplace_back();
    else
      out.back() += f[i];
  }
  return out;
}

}  // namespace

std::string formatNumberSections(double value, const std::string& f) {
  const std::vector<std::string> s = sections(f);
  // The negative section formats the value without its sign and prints no minus of its own; any
  // sign must be written in that section.
  if (value < 0 && s.size() > 1 && !s[1].empty()) return formatNumber(-value, s[1], false);
  if (value == 0 && s.size() > 2 && !s[2].empty()) return formatNumber(0, s[2], false);
  return formatNumber(value, s[0], true);
}

}  // namespace kx::jet::ext
